#!/usr/bin/env bash
# What an idle window costs: each screen of the shopkeeper's road is opened in
# the real window (tools/idle) under Xvfb against the stand-in service's demo,
# left alone until it settles, and the process's CPU time over the next
# seconds is read from /proc. Every screen is measured with every animation on
# and again in lite mode.
#
#   scripts/idle-cpu.sh [--seconds N] [--screens "signin home ..."] [--modes "full lite"]
#
# Prints one line per screen and mode, as a percentage of one core, and exits 1
# when a figure is at or above its goal (10 % with the animations, 1 % in lite mode).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_IDLE=20
SCREENS="signin home kassa kassa-cart customers stock"
MODES="full lite"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_IDLE="$2"; shift 2 ;;
    --screens) SCREENS="$2"; shift 2 ;;
    --modes) MODES="$2"; shift 2 ;;
    *) echo "idle-cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh
BUILD="${BUILD_DIR:-build}"
if [ -z "${IDLE_NO_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" --parallel "${IDLE_JOBS:-$(nproc)}" --target zelmora-idle zelmora-stub-service
fi
APP="$BUILD/tools/idle/zelmora-idle"
STUB_BIN="$BUILD/tests/zelmora-stub-service"

WORK="$(mktemp -d)"
STUB=""
CHILD=""
cleanup() {
  [ -n "$CHILD" ] && kill "$CHILD" 2>/dev/null || true
  [ -n "$STUB" ] && kill "$STUB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The stand-in service on a free port; it prints its address first.
"$STUB_BIN" --port 0 --demo >"$WORK/stub.out" 2>&1 &
STUB=$!
for _ in $(seq 100); do
  grep -q 'http://' "$WORK/stub.out" 2>/dev/null && break
  sleep 0.1
done
BASE="$(grep -o 'http://[^ ]*' "$WORK/stub.out" | head -n1)"
[ -n "$BASE" ] || { echo "idle-cpu: the stand-in service did not start" >&2; cat "$WORK/stub.out" >&2; exit 2; }

TICKS="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

over=0
printf '%-11s %-5s %8s\n' screen mode "% core"
for mode in $MODES; do
  for screen in $SCREENS; do
    log="$WORK/$screen-$mode.log"
    flags=(--api "$BASE" --screen "$screen")
    [ "$mode" = lite ] && flags+=(--lite)
    # A home of its own: nothing stored from an earlier run.
    HOME="$WORK/home-$screen-$mode" XDG_DATA_HOME="" XDG_CONFIG_HOME="" \
      xvfb-run -a -s "-screen 0 1280x800x24" "$APP" "${flags[@]}" >"$log" 2>&1 &
    CHILD=$!
    pid=""
    for _ in $(seq 600); do
      pid="$(sed -n 's/^idle: ready .* pid=\([0-9]*\).*/\1/p' "$log" | head -n1)"
      [ -n "$pid" ] && break
      kill -0 "$CHILD" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$pid" ]; then
      echo "idle-cpu: $screen ($mode) did not get ready:" >&2
      cat "$log" >&2
      exit 2
    fi
    before="$(cpu_ticks "$pid")"
    sleep "$SECONDS_IDLE"
    after="$(cpu_ticks "$pid")"
    kill "$CHILD" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$CHILD" 2>/dev/null || true
    CHILD=""
    pct="$(awk -v d="$((after - before))" -v t="$TICKS" -v s="$SECONDS_IDLE" 'BEGIN { printf "%.1f", 100 * d / t / s }')"
    goal=10
    [ "$mode" = lite ] && goal=1
    mark="below $goal %"
    if awk -v p="$pct" -v g="$goal" 'BEGIN { exit !(p >= g) }'; then
      mark="AT OR ABOVE $goal %"
      over=1
    fi
    printf '%-11s %-5s %8s   %s\n' "$screen" "$mode" "$pct" "$mark"
  done
done
exit "$over"
