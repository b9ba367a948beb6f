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
echo "run: stand-in service on http://127.0.0.1:$PORT"
echo "run: owner 90 123 45 67 with any 6-digit code (000000 is refused); new shop 93 555 00 11;"
echo "run: employee: shop phone 90 123 45 67, PIN 1234; owner with new terms to accept or postpone: 97 777 00 22"
echo "run: jewellery shop 91 333 00 44; a cashier new to the app: shop phone 97 777 00 33, PIN 4321"
"$BUILD/src/zelmora" --api "http://127.0.0.1:$PORT" "$@"
