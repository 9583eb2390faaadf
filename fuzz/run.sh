#!/bin/bash
# Builds the fuzz targets in build-fuzz/ (Clang 14, libFuzzer, ASan and
# UBSan) and runs all of them at once, each for SECONDS seconds (default
# 60), from a fresh copy of its seeds in fuzz/corpus/TARGET/.
#
#   fuzz/run.sh 60      # what CI runs
#   fuzz/run.sh 3600    # an hour each
#
# Prints one line per target. Fails when a target finds a crash, a leak, a
# hang (a unit slower than 25 s) or runs out of memory; its input is then
# kept in build-fuzz/fuzz-artifacts/TARGET/ and the end of its log printed.
# The grown corpora and the logs stay in build-fuzz/fuzz-corpus/ and
# build-fuzz/fuzz-logs/ until the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: fuzz/run.sh SECONDS" >&2
  exit 2
fi

scripts/setup.sh clang

dir=build-fuzz
mkdir -p "$dir"
log="$dir/build.log"
targets=()
for src in fuzz/*_fuzzer.cc; do
  targets+=("$(basename "$src" .cc)")
done
if ! { cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DBOTWIRE_FUZZ=ON \
         -DBOTWIRE_TESTS=OFF -DBOTWIRE_BENCH=OFF &&
       cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

rm -rf "$dir/fuzz-corpus" "$dir/fuzz-logs"
mkdir -p "$dir/fuzz-logs"
pids=()
for t in "${targets[@]}"; do
  corpus="$dir/fuzz-corpus/$t"
  artifacts="$dir/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$t"/* "$corpus"/
  args=(-max_total_time="$seconds" -max_len=4096 -timeout=25 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ -f "fuzz/$t.dict" ]; then
    args+=(-dict="fuzz/$t.dict")
  fi
  "$dir/bin/$t" "${args[@]}" "$corpus" </dev/null >"$dir/fuzz-logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  tlog="$dir/fuzz-logs/$t.log"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$tlog" | tail -n 1)
    echo "$t: ok, ${runs:-?} runs in ${seconds} s"
  else
    failed=1
    echo "$t: FAILED, input kept in $dir/fuzz-artifacts/$t/, log $tlog"
    tail -n 40 "$tlog" >&2
  fi
done
exit "$failed"
