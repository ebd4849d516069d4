#!/usr/bin/env bash
# Four shards of one seed range run by GNU parallel on the local cores, as the
# README shows it, on a program whose bug shows only on seeds 77, 177, ...
# (all shard 1's): the first failure must stop the other shards (which would
# otherwise run for ever), `vesk report` must name seed 77, and the command
# it prints must repeat the difference alone.
#
#   parallel_shards_test.sh VESK FIXTURE_DIR
#
# Exit status 77 (skipped) when GNU parallel is not installed.
set -uo pipefail
vesk=$1 fixtures=$2
command -v parallel >/dev/null || { echo "SKIP: GNU parallel is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
cp "$fixtures/fx_seed_gen" gen
cp "$fixtures/fx_copy" brute
cp "$fixtures/fx_seed_differ_rare" fast
mkdir reports

N=4 S=0
started=$(date +%s.%N)
parallel --will-cite --halt now,fail=1 --termseq TERM,5000,KILL,25 -j $N \
  'mkdir -p shard{} && cd shard{} && '"$vesk"' run -q --seed-arg --seed '$S' --shard {}/'$N \
  '--report ../reports/{}.json -g ../gen -s ../brute -p ../fast' ::: $(seq 0 $((N - 1)))
status=$?
ended=$(date +%s.%N)
[ "$status" -eq 1 ] || fail "parallel exited with $status, not the failing shard's 1"

for k in 0 1 2 3; do [ -f "reports/$k.json" ] || fail "shard $k wrote no report"; done
grep -q '"failing_seed": 77,' reports/1.json || fail "shard 1 did not find 77: $(cat reports/1.json)"
for k in 0 2 3; do
  grep -q '"exit_status": 130' "reports/$k.json" || fail "shard $k was not stopped: $(cat "reports/$k.json")"
done
# How long the others ran on after the difference: a figure, not a check.
found=$(stat -c %.3Y reports/1.json)
awk -v a="$started" -v f="$found" -v b="$ended" \
  'BEGIN { printf "difference reported %.2f s after the start; all shards ended %.2f s after it\n", f - a, b - f }'

summary=$("$vesk" report reports/*.json)
status=$?
echo "$summary"
[ "$status" -eq 1 ] || fail "vesk report exited with $status"
grep -qx 'seed: 77' <<<"$summary" || fail "vesk report does not name seed 77"
grep -q '^outcome: 3 Aborted$' <<<"$summary" || fail "the other shards are not counted as stopped"
repeat=$(sed -n 's/^repeat: //p' <<<"$summary")
[ -n "$repeat" ] || fail "no repeat command"
rm -f shard1/input.txt
again=$(PATH="$(dirname "$vesk"):$PATH" sh -c "$repeat")
status=$?
echo "$again"
[ "$status" -eq 1 ] || fail "the repeat command exited with $status"
[ "$again" = $'trials: 1\nseed: 77\nDifference Data Found!' ] || fail "the repeat did not repeat it"
[ "$(cat shard1/input.txt)" = 77 ] || fail "the repeated input is not seed 77's"
echo "PASS"
