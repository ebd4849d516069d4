#!/usr/bin/env bash
# The real program under a real window manager (openbox, on Xvfb), where
# windows get frames and the window manager's close reaches them:
#   1. the window moved, then two restarts by Ctrl+Q: it comes back exactly
#      where it was each time, not moved by its frame;
#   2. the window manager's close of the Comparing window halts the job;
#   3. the window manager's close of the main window during a job halts the
#      job and quits, leaving no child and no scratch directory.
#
#   x11_window_manager_test.sh VESKCOMPARE FIXTURE_DIR    (under xvfb-run)
#
# Skipped (exit 77) where openbox or wmctrl is not installed.
set -euo pipefail

app=$1
fixtures=$2
patience=120  # seconds any one wait may take before the test fails
if ! command -v openbox >/dev/null || ! command -v wmctrl >/dev/null; then
  echo "skipped: needs openbox and wmctrl"
  exit 77
fi

work=$(mktemp -d)
pid=
wm=
cleanup() {
  for p in $pid $wm; do
    if kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/job" "$XDG_CONFIG_HOME/VeskCompare"
cd "$work/job"
mkfifo gen.fifo
# A job that waits in its first trial until the test lets it go: the gate
# generator never gets its gate here.
cat >"$XDG_CONFIG_HOME/VeskCompare/VeskCompare.conf" <<CONF
[programs]
generator=$fixtures/fx_gate_gen
prog1=$fixtures/fx_copy
prog2=$fixtures/fx_copy

[files]
input=input.txt
output=output.txt
CONF

step=starting
fail() {
  echo "FAILED at: $step: $*" >&2
  exit 1
}
until_true() {
  local deadline=$((SECONDS + patience))
  until "$@"; do
    ((SECONDS < deadline)) || fail "gave up waiting for: $*"
    sleep 0.05
  done
}
window() {
  timeout "$patience" xdotool search --all --sync --onlyvisible --pid "$pid" --name "^$1\$" |
    head -n 1 || fail "no window \"$1\""
}
gone() { ! xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" >/dev/null 2>&1; }
keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
ended() { ! ps -o stat= -p "$pid" | grep -qv Z; }
no_children() { ! pgrep -P "$pid" >/dev/null; }
# No scratch directory (a seven-digit folder) is left. A halt leaves the
# trial's files as they were at its step, an answer renamed aside among them.
no_scratch() {
  local name
  for name in *; do
    [[ $name =~ ^[0-9]{7}$ && -d $name ]] && return 1
  done
  return 0
}
# Where the window's client area is on the screen, once the window manager
# has framed it (its frame extents are set then).
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
position() { xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p'; }

openbox --sm-disable &
wm=$!
until_true wmctrl -m

start_program() {
  "$app" &
  pid=$!
  main=$(window VeskCompareMain)
  until_true framed "$main"
  xdotool windowactivate --sync "$main"
}
quit_by_ctrl_q() {
  xdotool windowactivate --sync "$main"
  keys ctrl+q
  until_true ended
  wait "$pid" || fail "the program ended with status $?"
  pid=
}

# --- 1. the position over two restarts --------------------------------------
step="first start, moving the window"
start_program
xdotool windowmove --sync "$main" 300 200 || true
# Wherever the window manager put it, that is where it must come back.
until_true test -n "$(position "$main")"
wanted=$(position "$main")
echo "the window is at $wanted"
quit_by_ctrl_q
for restart in 1 2; do
  step="restart $restart"
  start_program
  got=$(position "$main")
  [ "$got" = "$wanted" ] || fail "the window came back at $got, not $wanted"
  [ "$restart" = 2 ] || quit_by_ctrl_q
done

# --- 2. closing the Comparing window -----------------------------------------
step="the window manager's close of the Comparing window"
keys Return  # Enter in the first field: Go~~!
comparing=$(window Comparing)
xdotool windowactivate --sync "$comparing"
keys space  # Go!!
until_true test -n "$(pgrep -P "$pid")"
wmctrl -i -c "$comparing"
until_true gone Comparing
until_true no_children
no_scratch || fail "a scratch directory was left"

# --- 3. closing the main window during a job --------------------------------
step="the window manager's close of the main window during a job"
xdotool windowactivate --sync "$main"
keys Return
comparing=$(window Comparing)
xdotool windowactivate --sync "$comparing"
keys space
until_true test -n "$(pgrep -P "$pid")"
wmctrl -i -c "$main"
until_true ended
wait "$pid" || fail "the program ended with status $?"
pid=
no_scratch || fail "a scratch directory was left"
echo "window manager session: every step passed"
