#!/usr/bin/env bash
# Runs a command under a window manager (openbox) on the X server DISPLAY
# names (under xvfb-run), so that its windows get real frames; the command
# is told by VESK_TEST_WINDOW_MANAGER=1. Its exit status is the command's.
#
#   with_window_manager.sh COMMAND [ARGS...]
#
# Skipped (exit 77) where openbox or wmctrl is not installed.
set -euo pipefail
if ! command -v openbox >/dev/null || ! command -v wmctrl >/dev/null; then
  echo "skipped: needs openbox and wmctrl"
  exit 77
fi
openbox --sm-disable &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT
deadline=$((SECONDS + 120))
until wmctrl -m >/dev/null 2>&1; do
  if ((SECONDS >= deadline)); then
    echo "the window manager did not start" >&2
    exit 1
  fi
  sleep 0.05
done
status=0
VESK_TEST_WINDOW_MANAGER=1 "$@" || status=$?
exit "$status"
