#!/usr/bin/env bash
# Sets everything up (see setup.sh) and runs the demo: the main window opens in
# the demo folder, where Generator.exe, Standard.exe and Yourprog.exe wait
# under their default names. With no display, the same demo job runs in the
# terminal with `vesk run` and prints its outcome.
# Builds only what it runs: the two programs and the demo, not the tests and
# benchmarks (scripts/test.sh builds those).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
VESK_BUILD_TARGETS="VeskCompare vesk vesk_demo" bash scripts/setup.sh
root=$PWD
cd build/demo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/ui/VeskCompare"
fi
echo "No display: running the demo job in the terminal (vesk run)."
status=0
"$root/build/cli/vesk" run || status=$?
# A difference found is what the demo is for.
[ "$status" -eq 1 ] && exit 0
exit "$status"
