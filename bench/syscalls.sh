#!/usr/bin/env bash
# System calls per trial, counted by strace: the engine as vesk run hosts it
# (a), the bare loop doing the same work with nothing around it (b), the
# engine with two lanes (d) and with --stdio (f), on trial_bench's tiny
# programs. Everything is
# counted, the tool's threads and the programs alike; each figure is the
# difference between runs of 100 and 300 trials, over 200, so that what a
# run does once drops out.
#   bench/syscalls.sh [BUILD_DIR]     (default build)
# rt_sigaction is shown apart: the child resets every signal's handler
# between its start and its exec (glibc's posix_spawn in the bare loop does
# the same, twice over), a cost of the platform rather than of either loop.
set -euo pipefail
build=${1:-build}
bench=$build/bench/trial_bench
command -v strace >/dev/null || { echo "strace is not installed (apt install strace)" >&2; exit 1; }
[ -x "$bench" ] || { echo "$bench is not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {  # count CONTENDER TRIALS -> strace's summary file
  strace -f -qq -c -o "$work/$1-$2" "$bench" --only "$1" "$2" >/dev/null
}
for contender in a b d f; do
  count "$contender" 100
  count "$contender" 300
done
python3 - "$work" <<'PY'
import sys

def calls(path):
    counts = {}
    for line in open(path):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    return counts

names = {"a": "(a) engine, as vesk run", "b": "(b) bare spawn loop", "d": "(d) engine, 2 lanes", "f": "(f) engine, --stdio"}
print(f"{'system calls per trial':28} {'all':>5} {'but rt_sigaction':>17}  the most frequent others")
for contender in "abdf":
    few, many = calls(f"{sys.argv[1]}/{contender}-100"), calls(f"{sys.argv[1]}/{contender}-300")
    per = {k: (many.get(k, 0) - few.get(k, 0)) / 200 for k in set(few) | set(many)}
    total = sum(per.values())
    others = sorted(((v, k) for k, v in per.items() if k != "rt_sigaction"), reverse=True)
    top = " ".join(f"{k} {v:.0f}" for v, k in others[:6])
    print(f"{names[contender]:28} {total:5.0f} {total - per.get('rt_sigaction', 0):17.0f}  {top}")
PY
