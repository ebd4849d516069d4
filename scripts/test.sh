#!/usr/bin/env bash
# Sets everything up and runs every check that CI runs:
#   1. the whole suite on the normal build (build/);
#   2. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/), but the tests labelled "slow";
#   3. the threaded tests under ThreadSanitizer (build-tsan/);
#   4. the comparison's fuzzer for a bounded time (fuzz/run.sh).
#   test.sh --quick   only step 1
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
quick=false
[ "${1:-}" = "--quick" ] && quick=true

extra=()
$quick || extra=(clang libclang-rt-14-dev)
bash scripts/setup.sh "${extra[@]}"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
run_suite() {  # run_suite BUILD_DIR [ctest arguments...]
  local dir=$1
  shift
  echo "=== ctest in $dir"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

run_suite build
$quick && exit 0

sanitized_build() {  # sanitized_build DIR SANITIZERS
  [ -f "$1/build.ninja" ] ||
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_BUILD_BENCH=OFF \
      -DVESK_SANITIZE="$2" >/dev/null
  cmake --build "$1"
}

sanitized_build build-asan address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -LE slow

sanitized_build build-tsan thread
TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
  run_suite build-tsan -L threaded

if [ -x fuzz/run.sh ]; then
  echo "=== fuzzing the comparison"
  bash fuzz/run.sh 60
fi
echo "All checks passed."
