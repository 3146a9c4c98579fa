#!/usr/bin/env bash
# Builds the executables of the tests labelled "concurrency" with the thread sanitizer into
# build-tsan/ (or $TAVRIN_TSAN_BUILD_DIR) and runs those tests. The first race report ends
# its test program with a failure; tools/tsan.supp holds the explained suppressions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TAVRIN_JOBS:-$(nproc)}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_SANITIZE=thread -DTAVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target concurrency_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp ${TSAN_OPTIONS:-}"
cd "$build"
ctest -L concurrency --output-on-failure -j "$jobs" --timeout 600
