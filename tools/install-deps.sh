#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: runs apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-dev
  juce-modules-source
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-log-dev
  libboost-thread-dev libboost-serialization-dev libboost-program-options-dev
  libpoco-dev libssl-dev openssl curl
  librapidxml-dev
  libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev
  xvfb xauth x11-utils
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev
  fonts-dejavu-core
  zip unzip
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
