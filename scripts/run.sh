#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in service with demo data
# on 127.0.0.1 and the application pointed at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target zelmora zelmora-stub-service

PORT="${ZELMORA_STUB_PORT:-18080}"
"$BUILD/tests/zelmora-stub-service" --port "$PORT" --demo &
STUB=$!
trap 'kill $STUB 2>/dev/null || true' EXIT
sleep 0.5

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting under the offscreen platform (nothing will be shown)."
  export QT_QPA_PLATFORM=offscreen
fi
echo "run: stand-in service on http://127.0.0.1:$PORT (demo shop: any 6-digit code, or any 4-digit PIN)"
"$BUILD/src/zelmora" --api "http://127.0.0.1:$PORT" "$@"
