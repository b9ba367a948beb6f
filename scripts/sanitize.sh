#!/usr/bin/env bash
# An optimised build with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the chosen tests run on it: faults that only -O2 shows (a temporary of a
# coroutine frame destroyed twice, say) crash or are reported here, with the
# stack of the first bad access. Not part of scripts/test.sh: it takes a build
# of its own and runs several times slower.
#
#   scripts/sanitize.sh [-B DIR] [-j N] [-E EXCLUDE_REGEX] [CTEST_REGEX]
#
# DIR defaults to build-asan, N to 2, the tests to the core, shell and screens
# layers ("^(core|shell|screens)/"); -E leaves out the tests it matches (the
# galleries, say). Assertions stay on (no NDEBUG). Exit code: that of ctest; a
# sanitizer report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build-asan
JOBS=2
EXCLUDE=()
while [ $# -gt 0 ]; do
  case "$1" in
    -B) BUILD="$2"; shift 2 ;;
    -j) JOBS="$2"; shift 2 ;;
    -E) EXCLUDE=(-E "$2"); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "sanitize: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
TESTS="${1:-^(core|shell|screens)/}"

# Line tables only (-g1) and no vptr check: full debug information and the
# vptr check on every Qt call double the build, and the reports still name
# file and line.
SAN="-fsanitize=address,undefined"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="$SAN -fno-sanitize=vptr" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN" >/dev/null

# Only the programs of the chosen tests (and what they start). Modules share
# their layer's executable (core_tests, screens_tests_2, ...), and ctest tells
# a test's program only once it is built: the names come from the test list.
targets=()
while IFS= read -r target; do
  [ -n "$target" ] && targets+=("$target")
done < <(ctest --test-dir "$BUILD" -N -R "$TESTS" "${EXCLUDE[@]}" 2>/dev/null |
  sed -n 's/^ *Test *#[0-9]*: \([a-z_]*\/[a-z0-9_]*\)$/\1/p' |
  while IFS= read -r name; do
    grep -F "add_test([=[$name]=] " "$BUILD/tests/CTestTestfile.cmake" | sed 's/^[^"]*"\([^"]*\)".*/\1/'
  done | xargs -r -n1 basename | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "sanitize: no test matches $TESTS" >&2
  exit 2
fi
cmake --build "$BUILD" --parallel "$JOBS" --target "${targets[@]}" zelmora-stub-service offline_crash_child

# Qt's own allocations at exit are no fault of ours; every other report stops
# the program, so the test fails on the first one. Frames of returned
# functions are kept poisoned for a while: a lambda or a resumed coroutine
# that writes through a reference to an earlier test's locals is caught there,
# not left to corrupt whatever the next function keeps at that address.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:detect_stack_use_after_return=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --no-tests=error --output-on-failure -R "$TESTS" "${EXCLUDE[@]}" --parallel "$JOBS" --timeout 1200
