#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $TAVRIN_FUZZ_BUILD_DIR) and
# runs each one on its seed corpus. The time budget ($TAVRIN_FUZZ_SECONDS, default 60) is
# shared by all targets, at least $TAVRIN_FUZZ_MIN_SECONDS (default 10) each, with up to
# $TAVRIN_FUZZ_PARALLEL (default 4) targets running at once. A long run is the same script
# with a larger TAVRIN_FUZZ_SECONDS (and TAVRIN_FUZZ_RUNS to cap each target's executions). Any crash, leak, sanitizer report or timeout fails the
# script; its reproducer is kept in <build>/fuzz/artifacts/.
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
# Targets run $parallel at a time, so the budget is shared among the rounds of them.
parallel=${TAVRIN_FUZZ_PARALLEL:-4}
rounds=$(((count + parallel - 1) / parallel))
seconds=$((total / rounds))
[ "$seconds" -ge "$min" ] || seconds=$min
# An optional cap on the executions of each target (for long runs: 10000000).
runs=${TAVRIN_FUZZ_RUNS:+-runs=$TAVRIN_FUZZ_RUNS}

# One target: its log in <build>/fuzz/<name>.log, its exit status in <name>.status.
run_target() {
  local name=$1 exe=$2 seeds=$3
  local corpus=$build/fuzz/corpus/$name artifacts=$build/fuzz/artifacts
  mkdir -p "$corpus" "$artifacts"
  # New inputs go to the working corpus in the build tree; the seeds stay untouched.
  local status=0
  "$exe" -max_total_time="$seconds" $runs -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$corpus" ${seeds:+"$seeds"} >"$build/fuzz/$name.log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz/$name.status"
}

# Up to $parallel targets at once, each single-threaded.
running=0
for line in "${targets[@]}"; do
  IFS=$'\t' read -r name exe seeds <<<"$line"
  echo "fuzz: $name for ${seconds}s"
  run_target "$name" "$exe" "$seeds" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for line in "${targets[@]}"; do
  IFS=$'\t' read -r name exe seeds <<<"$line"
  log=$build/fuzz/$name.log
  if [ "$(cat "$build/fuzz/$name.status" 2>/dev/null || echo 1)" != 0 ]; then
    echo "fuzz: $name FAILED"
    tail -n 40 "$log"
    failed+=("$name")
  else
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
    echo "fuzz: $name ${execs:-?} executions, ${rate:-?}/s, ${added:-?} new inputs"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: FAILED ${failed[*]} (logs and reproducers in $build/fuzz/)"
  exit 1
fi
echo "fuzz: $count target(s), ${seconds}s each, $parallel at a time, no failures"
