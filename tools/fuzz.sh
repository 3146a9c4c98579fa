#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $TAVRIN_FUZZ_BUILD_DIR) and
# runs each one on its seed corpus. The time budget ($TAVRIN_FUZZ_SECONDS, default 60) is
# shared by all targets, at least $TAVRIN_FUZZ_MIN_SECONDS (default 10) each. Any crash,
# leak, sanitizer report or timeout fails the script; its reproducer is kept in
# <build>/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_FUZZ_BUILD_DIR:-$root/build-fuzz}
total=${TAVRIN_FUZZ_SECONDS:-60}
min=${TAVRIN_FUZZ_MIN_SECONDS:-10}
jobs=${TAVRIN_JOBS:-$(nproc)}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_all

manifest=$build/fuzz/fuzzers.txt
mapfile -t targets < <(grep -v '^$' "$manifest" || true)
count=${#targets[@]}
if [ "$count" -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
seconds=$((total / count))
[ "$seconds" -ge "$min" ] || seconds=$min

failed=()
for line in "${targets[@]}"; do
  IFS=$'\t' read -r name exe seeds <<<"$line"
  corpus=$build/fuzz/corpus/$name
  artifacts=$build/fuzz/artifacts
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $name for ${seconds}s"
  # New inputs go to the working corpus in the build tree; the seeds stay untouched.
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$corpus" ${seeds:+"$seeds"} >"$build/fuzz/$name.log" 2>&1; then
    tail -n 40 "$build/fuzz/$name.log"
    failed+=("$name")
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/fuzz/$name.log" | sed 's/^/  /' || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: FAILED ${failed[*]} (logs and reproducers in $build/fuzz/)"
  exit 1
fi
echo "fuzz: $count target(s), ${seconds}s each, no failures"
