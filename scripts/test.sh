#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
# With ZELMORA_PHASE_LOG=FILE each phase appends "name wall user sys" (seconds,
# CPU of all its children) to FILE: scripts/ci-time.sh reads it.
set -euo pipefail
cd "$(dirname "$0")/.."

phase() {
  local name="$1"
  shift
  if [ -z "${ZELMORA_PHASE_LOG:-}" ]; then
    "$@"
    return
  fi
  # `times` in this shell itself (not in a $(...) subshell) holds the CPU of
  # every child it has waited for.
  local t0 t1 before after rc=0
  before="$(mktemp)"
  after="$(mktemp)"
  t0="$(date +%s.%N)"
  times >"$before"
  "$@" || rc=$?
  times >"$after"
  t1="$(date +%s.%N)"
  awk -v name="$name" -v t0="$t0" -v t1="$t1" '
    function sec(x, a) { split(x, a, /[ms]/); return a[1] * 60 + a[2] }
    FNR == 2 { u[NR > FNR] = sec($1); s[NR > FNR] = sec($2) }
    END { printf "%s %.1f %.1f %.1f\n", name, t1 - t0, u[1] - u[0], s[1] - s[0] }' "$before" "$after" >>"$ZELMORA_PHASE_LOG"
  rm -f "$before" "$after"
  return "$rc"
}

phase deps bash scripts/deps.sh
BUILD="${BUILD_DIR:-build-test}"
# Optimised as the shipping build is (-O2), since some faults show only there,
# but with assertions and the libraries' internal checks on and without debug
# information. ZELMORA_TEST_OPT sets another optimisation (-O0 builds quickest
# for a change-and-rerun loop); scripts/ci-time.sh --opt measures one.
OPT="${ZELMORA_TEST_OPT:--O2}"
# The tests' own code runs once: -O1 compiles it a quarter faster than -O2 and
# still builds it optimised (ZELMORA_TEST_CODE_OPT sets another level).
TEST_CODE_OPT="${ZELMORA_TEST_CODE_OPT:--O1}"
# The modules themselves (tests/<layer>/tst_*.cpp) at -O0: they run once and
# mostly wait, while the support and the gallery keep TEST_CODE_OPT.
TEST_MODULE_OPT="${ZELMORA_TEST_MODULE_OPT:--O0}"
phase configure cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$OPT" \
  -DZELMORA_TEST_CODE_OPT="$TEST_CODE_OPT" -DZELMORA_TEST_MODULE_OPT="$TEST_MODULE_OPT" >/dev/null
phase build cmake --build "$BUILD" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
# Outside the gallery most of a test's time is spent waiting (on the stand-in
# service, timers, child programs): twice as many tests as cores keeps the cores
# busy (on two cores a seventh quicker than half as many again).
cores="$(nproc)"
phase tests ctest --no-tests=error --output-on-failure --parallel "$((cores * 2))" --timeout 600
