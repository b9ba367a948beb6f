#!/usr/bin/env bash
# Times the README's test command as CI runs it: a fresh clone of a commit in a
# temporary folder, pinned to two cores, one line per phase with wall and CPU
# time (user + system of all children), then the slowest build steps and tests.
#
#   scripts/ci-time.sh [--cold] [--warm] [--ref REV] [--cores LIST] [--opt FLAGS] [--keep]
#
# The clones share one ccache folder of this script's own (ZELMORA_CI_CCACHE,
# default ~/.cache/zelmora-ci-ccache), so the user's cache is left alone:
# --cold empties it first; a run without --cold after another shows the warm
# figure; --cold --warm runs both in a row. --cores "" runs unpinned.
# --opt "-O0" builds the tests at that optimisation instead of the test
# command's -O2 (give such a run its own ZELMORA_CI_CCACHE so it neither
# empties nor fills the cache of the usual one).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
REF=HEAD
CORES=0,1
COLD=0
WARM=0
KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cold) COLD=1 ;;
    --warm) WARM=1 ;;
    --ref) REF="$2"; shift ;;
    --cores) CORES="$2"; shift ;;
    --opt) export ZELMORA_TEST_OPT="$2"; shift ;;
    --keep) KEEP=1 ;;
    *) echo "usage: $0 [--cold] [--warm] [--ref REV] [--cores LIST] [--opt FLAGS] [--keep]" >&2; exit 2 ;;
  esac
  shift
done
[ "$COLD" = 0 ] && WARM=1
COMMIT="$(git -C "$ROOT" rev-parse --verify "$REF^{commit}")"
export CCACHE_DIR="${ZELMORA_CI_CCACHE:-$HOME/.cache/zelmora-ci-ccache}"
mkdir -p "$CCACHE_DIR"
PIN=()
if [ -n "$CORES" ] && command -v taskset >/dev/null; then PIN=(taskset -c "$CORES"); fi

run_once() {
  local label="$1" dir log rc
  dir="$(mktemp -d "${TMPDIR:-/tmp}/zelmora-ci.XXXXXX")"
  git clone -q --no-hardlinks "$ROOT" "$dir/zelmora"
  git -C "$dir/zelmora" checkout -q "$COMMIT"
  log="$dir/phases"
  : >"$log"
  ccache -z >/dev/null 2>&1 || true
  echo "== $label: ${COMMIT:0:12} in $dir, cores ${CORES:-all}, ${ZELMORA_TEST_OPT:--O2}, ccache $CCACHE_DIR"
  set +e
  ZELMORA_PHASE_LOG="$log" "${PIN[@]}" bash "$dir/zelmora/scripts/test.sh" >"$dir/output.log" 2>&1
  rc=$?
  set -e
  awk '{ printf "  %-10s wall %7.1f s   cpu %8.1f s (user %.1f, sys %.1f)\n", $1, $2, $3+$4, $3, $4; w+=$2; c+=$3+$4 }
       END { printf "  %-10s wall %7.1f s   cpu %8.1f s\n", "total", w, c }' "$log"
  echo "  exit status $rc (output in $dir/output.log)"
  if command -v ccache >/dev/null; then
    ccache -s 2>/dev/null | grep -E "^ *(Cacheable calls|Hits|Direct|Preprocessed|Misses):" | sed "s/^/  ccache: /" || true
  fi
  local b="$dir/zelmora/build-test"
  if [ -f "$b/.ninja_log" ]; then
    echo "  slowest build steps (s):"
    # Columns: start ms, end ms, mtime, output, command hash. A step with
    # several outputs has a line for each: it is named by its first.
    awk 'NR > 1 && !(($5 " " $1) in seen) { seen[$5 " " $1] = 1; printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$b/.ninja_log" |
      sort -rn | head -10
  fi
  if [ -f "$b/Testing/Temporary/CTestCostData.txt" ]; then
    echo "  slowest tests (s):"
    awk '/^---/ { exit } { printf "%8.1f  %s\n", $3, $1 }' "$b/Testing/Temporary/CTestCostData.txt" |
      sort -rn | head -10
  fi
  [ "$KEEP" = 1 ] || [ "$rc" != 0 ] || rm -rf "$dir"
  return "$rc"
}

status=0
if [ "$COLD" = 1 ]; then
  ccache -C >/dev/null 2>&1 || rm -rf "${CCACHE_DIR:?}"/*
  run_once cold || status=$?
fi
if [ "$WARM" = 1 ]; then
  run_once warm || status=$?
fi
exit "$status"
