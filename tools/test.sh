#!/usr/bin/env bash
# The test command: installs the dependencies, builds, runs every test, then fuzzes
# every libFuzzer target for about a minute in all (tools/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"
cd "$build"
ctest --output-on-failure -j "${TAVRIN_JOBS:-$(nproc)}" --timeout 600
# A short run of every libFuzzer target in its own clang tree (build-fuzz/).
"$root/tools/fuzz.sh"
