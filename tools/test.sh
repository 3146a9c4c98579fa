#!/usr/bin/env bash
# The test command: installs the dependencies, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"
cd "$build"
ctest --output-on-failure -j "${TAVRIN_JOBS:-$(nproc)}" --timeout 600
