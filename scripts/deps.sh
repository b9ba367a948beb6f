#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the checks need.
# Idempotent: does nothing when everything is present; runs apt-get update at most once.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config ccache lld python3
  g++-mingw-w64-x86-64-posix
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev libqt6svg6 libqt6pdf6
  qt6-image-formats-plugins qt6-translations-l10n
  qcoro-qt6-dev nlohmann-json3-dev libquazip1-qt6-dev libsodium-dev libcpp-httplib-dev
  libbenchmark-dev libgl-dev libpng-dev
  fonts-dejavu-core fonts-material-design-icons-iconfont fonts-noto-color-emoji
  poppler-utils zbar-tools xvfb xauth
  libxlsxwriter-dev python3-openpyxl
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
