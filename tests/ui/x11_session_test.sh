#!/usr/bin/env bash
# The real program on a real X server, driven by real key presses and mouse
# clicks through xdotool, as a user drives it:
#   1. Options, a wall-clock limit and Keep answers; programs and the time
#      limit typed in; the window moved; Enter in a field starts a job, which
#      is held, resumed and halted by Escape; Control, Exit.
#   2. A restart shows the same programs, options and position; a job with a
#      different program 2 finds a difference and opens the Difference
#      window, which it does only with Keep answers, remembered; Ctrl+Q.
#   3. A second restart: the window is where it was; Ctrl+Q.
#
#   x11_session_test.sh VESKCOMPARE FIXTURE_DIR    (under xvfb-run)
#
# Every wait is for something to happen, polled with a generous upper bound.
set -euo pipefail

app=$1
fixtures=$2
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
settings=$XDG_CONFIG_HOME/VeskCompare/VeskCompare.conf
mkdir -p "$work/job"
cd "$work/job"
mkfifo gen.fifo

step=starting
fail() {
  echo "FAILED at: $step: $*" >&2
  echo "visible windows:" >&2
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $w $(xdotool getwindowname "$w" 2>/dev/null)" >&2
  done
  exit 1
}

# until COMMAND succeeds, or fail after the patience runs out.
until_true() {
  local deadline=$((SECONDS + patience))
  until "$@"; do
    ((SECONDS < deadline)) || fail "gave up waiting for: $*"
    sleep 0.05
  done
}

# The window of ours titled exactly TITLE, once it is mapped.
window() {
  timeout "$patience" xdotool search --all --sync --onlyvisible --pid "$pid" --name "^$1\$" |
    head -n 1 || fail "no window \"$1\""
}
gone() { ! xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" >/dev/null 2>&1; }
visible_count() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }

focus() { xdotool windowfocus --sync "$1"; }
keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
# Replaces the text of the focused field.
type_into_field() {
  keys ctrl+a
  xdotool type --clearmodifiers --delay 5 "$1"
}

# Lets the gate generator write one input: it opens the FIFO and waits until
# a writer has opened and closed it.
open_gate() { timeout "$patience" bash -c 'exec 3>gen.fifo' || fail "the generator never came"; }

start_program() {
  "$app" &
  pid=$!
  main=$(window VeskCompareMain)
  focus "$main"
}

# A message box (captioned with the program's name) comes, and OK ends it.
answer_message() {
  local box
  box=$(window "Vesk Compare")
  focus "$box"
  keys Return
  until_true gone "Vesk Compare"
}

no_children() { ! pgrep -P "$pid" >/dev/null; }
# The program has ended (a zombie until it is waited for).
ended() { ! ps -o stat= -p "$pid" | grep -qv Z; }

# Clicks "Control" in the main window's menu bar, waits for the menu, and
# presses KEYS in it.
control_menu() {
  local before
  before=$(visible_count)
  focus "$main"
  xdotool mousemove --window "$main" 12 6 click 1
  until_true test "$(visible_count)" -gt "$before"
  keys "$@"
}

# --- 1. the first start --------------------------------------------------
step="first start"
start_program

step="Control, Options..., a wall-clock limit, Keep answers"
control_menu Down Return
options=$(window Options)
focus "$options"
# From Lanes, past "Standard input and output", the runtime errors and the
# memory limit, to the wall-clock limit: 600 s, far more than any trial here
# takes.
keys Tab Tab Tab Tab
type_into_field 600
# Past the output limit and the comparison (its EPS and checker fields, and
# the checker's "...", are disabled for exact comparison) to Keep answers. Space checks it at once, where its mnemonic
# would only after a delay.
keys Tab Tab Tab space Return
until_true gone Options

step="typing the programs"
focus "$main"
# Each program's "..." comes right after its field.
type_into_field "$fixtures/fx_gate_gen"
keys Tab Tab
type_into_field "$fixtures/fx_copy"
keys Tab Tab
type_into_field "$fixtures/fx_copy"

step="typing the time limit"
# From Prog2Name past its "...", the input and output names.
keys Tab Tab Tab Tab
type_into_field 3

step="moving the window"
xdotool windowmove --sync "$main" 200 150

step="Enter in the time limit: Go~~!"
focus "$main"
keys Return
comparing=$(window Comparing)
focus "$comparing"

step="Go!! and the first trial"
keys space
open_gate
open_gate  # the second trial's input: the first trial passed

step="Pause, then Resume"
keys space
# The third trial's generator may have started before the hold took effect,
# or will start after Resume: let it through whenever it comes.
open_gate &
gate=$!
keys space
wait "$gate" || fail "the third trial never came"
open_gate  # the fourth trial: the job went on after Resume

step="Escape: Halt"
keys Escape
until_true gone Comparing
# Said in the main window's status line: no box to answer.
until_true no_children
for name in *; do
  # A halt leaves the trial's files as they were at its step (an answer
  # renamed aside among them), but no scratch directory.
  case $name in [0-9][0-9][0-9][0-9][0-9][0-9][0-9]) [ -d "$name" ] && fail "scratch directory $name left" ;; esac
done

step="Control, Exit"
control_menu Down Down Return
until_true ended
wait "$pid" || fail "the program ended with status $?"
pid=

step="what was remembered"
grep -q "^keepAnswers=true" "$settings" || fail "Keep answers was not saved: $(cat "$settings")"
grep -q "^wallSecs=600\$" "$settings" || fail "the wall-clock limit was not saved: $(cat "$settings")"
grep -q "^prog1=$fixtures/fx_copy\$" "$settings" || fail "program 1 was not saved"
grep -q "^timeLimitSecs=3\$" "$settings" || fail "the typed time limit was not saved"

# --- 2. the restart -------------------------------------------------------
step="restart"
start_program
geometry=$(xdotool getwindowgeometry "$main")
grep -q "Position: 200,150" <<<"$geometry" || fail "the window came back elsewhere: $geometry"

step="program 2 that differs"
# The fields are back: only program 2 changes.
keys Tab Tab Tab Tab
type_into_field "$fixtures/fx_differ"
# From Prog2Name to Go~~!: its "...", the two names, the limit and its
# arrows, Ignore Spaces.
keys Tab Tab Tab Tab Tab Tab Tab space
comparing=$(window Comparing)
focus "$comparing"
keys space
open_gate
until_true gone Comparing
answer_message
step="the Difference window"
window Difference >/dev/null
[ -f output.txt.1 ] && [ -f output.txt.2 ] || fail "the answers were not kept"
until_true no_children

step="Ctrl+Q, with the Difference window up"
focus "$main"
keys ctrl+q
until_true ended
wait "$pid" || fail "the program ended with status $?"
pid=

# --- 3. the second restart -------------------------------------------------
step="second restart"
start_program
geometry=$(xdotool getwindowgeometry "$main")
grep -q "Position: 200,150" <<<"$geometry" || fail "the window came back elsewhere: $geometry"
grep -q "^timeLimitSecs=3\$" "$settings" || fail "the time limit was not kept"

step="ending"
focus "$main"
keys ctrl+q
until_true ended
wait "$pid" || fail "the program ended with status $?"
pid=
echo "x11 session: every step passed"
