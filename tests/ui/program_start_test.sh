#!/usr/bin/env bash
# The program's start before and without a window:
#   1. --version and --help print and exit 0 with no display;
#   2. with no display (DISPLAY unset, the xcb platform) it says so and
#      exits 1, not Qt's abort (134);
#   3. with "x11" (under xvfb-run): the window's class (WM_CLASS) is the one
#      the desktop entry's StartupWMClass names, so that a desktop matches
#      the window to its entry.
#
#   program_start_test.sh VESKCOMPARE DESKTOP_FILE VERSION [x11]
set -euo pipefail

app=$1
desktop=$2
version=$3
on_x11=${4:-}
patience=120  # seconds any one wait may take before the test fails

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Runs the program with no display on the xcb platform, as a terminal
# without X would; its output in $work/out and $work/err, its status in
# $status.
without_display() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$app" "$@" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
}

# --- 1. --version and --help -------------------------------------------------
without_display --version
[ "$status" = 0 ] || fail "--version exited $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$version" ] || fail "--version printed: $(cat "$work/out")"
for flag in --help -h; do
  without_display "$flag"
  [ "$status" = 0 ] || fail "$flag exited $status: $(cat "$work/err")"
  head -n 1 "$work/out" | grep -q '^Usage: VeskCompare ' || fail "$flag printed: $(cat "$work/out")"
  grep -q -- '--version' "$work/out" || fail "$flag does not name --version"
done

# --- 2. no display -----------------------------------------------------------
without_display
[ "$status" = 1 ] || fail "with no display it exited $status: $(cat "$work/err")"
grep -qF 'VeskCompare: no display to open the window on (DISPLAY is not set)' "$work/err" ||
  fail "with no display it said: $(cat "$work/err")"
grep -q 'Reinstalling' "$work/err" && fail "Qt's advice to reinstall is still printed"
[ ! -e "$XDG_CONFIG_HOME/VeskCompare/VeskCompare.conf" ] || fail "it saved the fields"

# --- 3. the window's class ---------------------------------------------------
if [ "$on_x11" = x11 ]; then
  wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  [ -n "$wanted" ] || fail "the desktop entry has no StartupWMClass"
  "$app" &
  pid=$!
  window=$(timeout "$patience" xdotool search --all --sync --onlyvisible --pid "$pid" \
    --name '^VeskCompareMain$' | head -n 1) || fail "no main window"
  # WM_CLASS(STRING) = "instance", "class"
  class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
  [ "$class" = "$wanted" ] || fail "the window's class is \"$class\", StartupWMClass \"$wanted\""
  echo "the window's class is \"$class\""
fi
echo "program start: every step passed"
