#!/bin/bash
# Writes cmake/first-frame.order: the functions of the program that a start
# from a fresh home runs until its first frame, one linker symbol a line, so
# that the link lays them out side by side: first what a signed-out start
# runs (the sign-in), then what a signed-in start adds (the shell). Run it
# after a change to what the start does, with a release build of the probe:
#   scripts/first-frame-order.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
probe=$build/bench/bench_startup_probe
[ -x "$probe" ] || { echo "no $probe: build the target bench_startup_probe first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The probe's own functions that one start runs; callgrind marks recursion
# levels with 'N.
functions() { # name, signed in (0/1)
  local home=$work/home-$1
  if [ "$2" = 1 ]; then
    mkdir -p "$home/data/Zelmora/Zelmora"
    echo '{"token":"tok-owner"}' > "$home/data/Zelmora/Zelmora/preferences.json"
  fi
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data \
  QT_QPA_PLATFORM=offscreen ZELMORA_API_BASE=http://127.0.0.1:9 \
    valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$work/calls-$1" "$probe" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  awk -v me="$(basename "$probe")" '
    /^ob=/ { ob = substr($0, 4); next }
    /^fn=/ { n = split(ob, p, "/"); if (p[n] == me) { f = substr($0, 4); sub(/\047[0-9]+$/, "", f); print f } }
  ' "$work/calls-$1" | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$' | grep -vx 'main' || true
}

# Threads race the frame, so what runs before it varies a little: three starts of each.
for run in 1 2 3; do functions out$run 0; done | sort -u > "$work/out"
for run in 1 2 3; do functions in$run 1; done | sort -u | comm -23 - "$work/out" > "$work/in"
cat "$work/out" "$work/in" > "$root/cmake/first-frame.order"
echo "$(wc -l < "$work/out") functions of a signed-out start, $(wc -l < "$work/in") more of a signed-in one"
