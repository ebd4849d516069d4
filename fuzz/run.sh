#!/usr/bin/env bash
# Fuzzes the comparison for a bounded time.
#   fuzz/run.sh [SECONDS]      (default 60)
# Configures a clang build in build-fuzz/, builds the fuzzer, runs it with the
# seeds in fuzz/corpus and the kept cases in fuzz/regressions, and prints how
# many inputs it ran. Any input that crashed it is copied into
# fuzz/regressions/ (so that every test run replays it) and the script fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
build=build-fuzz

# lld links in a third of the time of the system's linker, where it is there.
linker=()
command -v ld.lld >/dev/null && linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_BUILD_FUZZ=ON -DVESK_BUILD_UI=OFF -DVESK_BUILD_CLI=OFF -DVESK_BUILD_BENCH=OFF \
  -DBUILD_TESTING=OFF "${linker[@]}" >/dev/null
cmake --build "$build" --target vesk_compare_fuzz

# New inputs go to a working corpus in the build; the seeds stay as they are.
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
log=$build/fuzz.log
mkdir -p "$corpus" "$artifacts" fuzz/regressions
rm -f "$artifacts"/*

# ASan fills the start of every new allocation with garbage by default; the
# comparison's buffers are fresh memory in each call, and in a virtual
# machine the page faults of that fill made small cases twice as slow.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_malloc_fill_size=0

status=0
"$build/fuzz/vesk_compare_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -timeout=20 -artifact_prefix="$artifacts/" "$corpus" fuzz/corpus fuzz/regressions \
  >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "fuzz: ${executions:-unknown} executions in $seconds s (log: $log)"

kept=0
for found in "$artifacts"/*; do
  [ -f "$found" ] || continue
  cp "$found" fuzz/regressions/
  echo "fuzz: kept $(basename "$found") in fuzz/regressions/"
  kept=$((kept + 1))
done
if [ "$status" -ne 0 ] || [ "$kept" -ne 0 ]; then
  tail -n 40 "$log"
  echo "fuzz: FAILED (exit status $status, $kept input(s) kept)"
  exit 1
fi
echo "fuzz: nothing found"
