#!/usr/bin/env bash
# The test command: installs the dependencies, builds, fuzzes every libFuzzer target
# for about a minute in all (tools/fuzz.sh), runs the tests that exercise threads under
# the thread sanitizer (tools/tsan.sh, build-tsan/), then runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"
# A short run of every libFuzzer target in its own clang tree (build-fuzz/).
"$root/tools/fuzz.sh"
# The tests labelled "concurrency" in a thread-sanitizer tree of their own (build-tsan/).
"$root/tools/tsan.sh"
cd "$build"
ctest --output-on-failure -j "${TAVRIN_JOBS:-$(nproc)}" --timeout 600
