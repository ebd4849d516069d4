#!/usr/bin/env bash
# Sets everything up and runs every check that CI runs:
#   1. the whole suite on the normal build (build/);
#   2. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/, compiled by clang), but the tests labelled "slow" and those
#      on a real X server ("x11");
#   3. the threaded tests under ThreadSanitizer (build-tsan/, compiled by clang);
#   4. the comparison's fuzzer for a bounded time (fuzz/run.sh).
#   test.sh --quick   only step 1
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
quick=false
[ "${1:-}" = "--quick" ] && quick=true

# The sanitizer runtimes come with clang's own version, whichever the system
# installs, so clang goes first and names the runtime package.
clang_runtime_package() {
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  if [ -z "$major" ]; then
    echo "cannot tell clang's version from: $(clang --version | head -n 1)" >&2
    return 1
  fi
  echo "libclang-rt-$major-dev"
}

# What the tests need beyond building and running (setup.sh's own list):
# GoogleTest; a real X server, a window manager and tools to drive and read
# windows (the "x11" tests); the validators of the menu entry and the
# metainfo, and man (the "install" tests); CPack's tools for the .deb and
# lintian to check it ("deb"); GNU parallel and a one-node Slurm cluster
# ("cluster"); the compilers and interpreters of every row of the language
# table, so that each row's test runs.
test_packages=(libgtest-dev xvfb xauth xdotool openbox wmctrl x11-utils
               desktop-file-utils appstream man-db dpkg-dev file lintian
               parallel slurm-wlm munge
               default-jdk-headless kotlin rustc golang-go nodejs)
if $quick; then
  bash scripts/setup.sh "${test_packages[@]}"
else
  bash scripts/setup.sh "${test_packages[@]}" clang lld
  runtime=$(clang_runtime_package)
  bash scripts/setup.sh "${test_packages[@]}" "$runtime"
fi

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# ctest starts the longest tests first when it knows their times: a fresh
# tree starts from the times kept in tests/ctest_cost_data.txt, and keeps
# its own after that.
run_suite() {  # run_suite BUILD_DIR [ctest arguments...]
  local dir=$1
  shift
  echo "=== ctest in $dir"
  if [ ! -f "$dir/Testing/Temporary/CTestCostData.txt" ]; then
    mkdir -p "$dir/Testing/Temporary"
    cp tests/ctest_cost_data.txt "$dir/Testing/Temporary/CTestCostData.txt"
  fi
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

run_suite build
$quick && exit 0

# The sanitizer trees are compiled by clang, whose sanitizers are the
# reference ones and which compiles them in about two thirds of GCC's time;
# build/ stays with the system's compiler, which the package is built with.
# They run the normal build's fixture programs (plain builds in every tree)
# rather than building them again. Their debugging information is line
# tables only: what a sanitizer's report needs to name files and lines; the
# rest only takes compiling. They link with lld, in a third of the time of
# the system's linker; build/ keeps the system's, which the package is
# linked with.
sanitized_build() {  # sanitized_build DIR SANITIZERS UNITY [build arguments...]
  local dir=$1 sanitizers=$2 unity=$3
  shift 3
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$dir/CMakeCache.txt"; then
    echo "$dir was configured with another compiler than clang: configuring it anew"
    rm -rf "$dir"
  fi
  [ -f "$dir/build.ninja" ] ||
    cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVESK_BUILD_BENCH=OFF \
      -DVESK_SANITIZE="$sanitizers" -DVESK_FIXTURES_FROM="$PWD/build/tests/fixtures/bin" \
      -DVESK_UNITY_BUILD="$unity" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
  cmake --build "$dir" "$@"
}

# Batches of files here as in build/; the ThreadSanitizer tree compiles file
# by file, so that a file which builds only thanks to its batch-mates'
# includes is still caught.
sanitized_build build-asan address,undefined ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -LE "slow|x11"

# Only what the threaded tests need is built in the ThreadSanitizer tree.
sanitized_build build-tsan thread OFF --target vesk_threaded_tests
TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
  run_suite build-tsan -L threaded

echo "=== fuzzing the comparison"
if [ ! -f fuzz/run.sh ]; then
  echo "fuzz/run.sh is missing: the fuzzer cannot run" >&2
  exit 1
fi
bash fuzz/run.sh 60
echo "All checks passed."
