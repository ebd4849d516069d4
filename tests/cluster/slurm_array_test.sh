#!/usr/bin/env bash
# Starts a one-node Slurm cluster on this machine (munged, slurmctld and
# slurmd on localhost, each with a configuration, socket, state and logs of
# its own in a temporary folder, so nothing of a system's Slurm is touched),
# runs examples/slurm/stress.sbatch as an array of 4 shards on a program
# with a bug hidden behind many seeds, checks that the failing task
# cancelled the rest, that `vesk report` names the failing seed and that its
# command repeats the difference, and stops every daemon it started.
#
#   slurm_array_test.sh VESK FIXTURE_DIR SBATCH_FILE
#
# Needs root (slurmd runs jobs as their users) and Debian's slurm-wlm and
# munge. Exit status 77 (skipped) when either is missing or not root.
set -uo pipefail
vesk=$1 fixtures=$2 sbatch_file=$3

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "not root"
for tool in munged slurmctld slurmd sbatch squeue sinfo scancel; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian slurm-wlm, munge)"
done

# Job steps of a Slurm this machine already runs are not this test's to count.
other_steps=$(pgrep -x slurmstepd | wc -l)
work=$(mktemp -d /tmp/vesk-slurm.XXXXXX)
chmod 755 "$work"
pids=()
stop_daemons() {
  # Only the daemons this script started, by their process ids: each is
  # asked to end, given ten seconds, then killed, and reaped.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  pids=()
}
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $log"; tail -n 30 "$log"; done
  exit 1
}
trap 'stop_daemons; rm -rf "$work"' EXIT

node=$(hostname -s)
cpus=$(nproc)
# Ports of this cluster's own, away from a system Slurm's 6817/6818.
port=$((20000 + RANDOM % 20000))
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/run"
chmod 700 "$work/munge"

# munge: a key of this cluster's own, and a socket in the temporary folder.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
munged --foreground --force --key-file="$work/munge/munge.key" \
  --socket="$work/munge/munge.socket" --pid-file="$work/munge/munged.pid" \
  --log-file="$work/munge.log" --seed-file="$work/munge/seed" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/munge/munge.socket" ] && break; sleep 0.1; done
[ -S "$work/munge/munge.socket" ] || fail "munged did not start"

cat > "$work/slurm.conf" <<CONF
ClusterName=veskci
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
KillWait=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=ALL Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:4
CONF
export SLURM_CONF=$work/slurm.conf

slurmctld -D -c -f "$SLURM_CONF" > "$work/slurmctld.out.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" > "$work/slurmd.out.log" 2>&1 &
pids+=($!)
ready=
for _ in $(seq 300); do
  if sinfo -h -N -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then ready=1; break; fi
  sleep 0.1
done
[ -n "$ready" ] || fail "the node did not come up: $(sinfo -N 2>&1)"

# The job: the programs in a folder every "node" sees, four shards from
# seed 0. seed_differ_rare fails only on seeds 77, 177, ...: shard 1's.
job_dir=$work/job
mkdir -p "$job_dir"
cp "$fixtures/fx_seed_gen" "$job_dir/gen"
cp "$fixtures/fx_copy" "$job_dir/brute"
cp "$fixtures/fx_seed_differ_rare" "$job_dir/fast"
cd "$job_dir" || fail "no job folder"
job=$(VESK=$vesk sbatch --parsable --array=0-3 "$sbatch_file" 0 gen brute fast) ||
  fail "sbatch refused the array"
job=${job%%;*}
echo "array job $job submitted"

# The array ends: every task done, the failing one having cancelled the rest
# (which, with no failure of their own, would run for ever).
for _ in $(seq 1200); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -j "$job" 2>/dev/null)" ] || fail "the array still runs: $(squeue -j "$job")"

for k in 0 1 2 3; do [ -f "reports/$k.json" ] || fail "task $k wrote no report"; done
grep -q '"failing_seed": 77,' reports/1.json || fail "shard 1 did not find seed 77: $(cat reports/1.json)"
for k in 0 2 3; do
  grep -q '"exit_status": 130' "reports/$k.json" || fail "task $k was not cancelled: $(cat "reports/$k.json")"
done
grep -q "cancelling array job $job" "slurm-${job}_1.out" || fail "task 1 did not cancel the array"

summary=$("$vesk" report reports/*.json)
status=$?
echo "$summary"
[ "$status" -eq 1 ] || fail "vesk report exited with $status"
grep -qx 'seed: 77' <<<"$summary" || fail "vesk report does not name seed 77"
repeat=$(sed -n 's/^repeat: //p' <<<"$summary")
[ -n "$repeat" ] || fail "no repeat command"
again=$(PATH="$(dirname "$vesk"):$PATH" sh -c "$repeat")
status=$?
echo "$again"
[ "$status" -eq 1 ] && grep -qx 'Difference Data Found!' <<<"$again" ||
  fail "the repeat command did not repeat the difference ($status)"
# No daemon of this cluster is left, nor a job step of it.
started=("${pids[@]}")
stop_daemons
for pid in "${started[@]}"; do kill -0 "$pid" 2>/dev/null && fail "daemon $pid still runs"; done
if [ "$other_steps" -eq 0 ]; then
  for _ in $(seq 100); do pgrep -x slurmstepd >/dev/null || break; sleep 0.1; done
  pgrep -x slurmstepd >/dev/null && fail "a job step outlived the cluster"
fi
echo "PASS"
