#!/bin/bash
# One shard of a stress job a task: an array of N tasks covers the seed range
# from SEED without overlap, and the first task that finds a failure cancels
# the rest of the array.
#
#   sbatch --array=0-99 stress.sbatch SEED GENERATOR PROGRAM1 PROGRAM2 [vesk run options]
#   vesk report reports/*.json
#
# Submit from the folder that holds the programs (or name them by absolute
# paths on a folder every node sees). Task K writes reports/K.json there and
# runs its trials in SHARD_DIR/K (default: shards/K beside the reports; a
# folder on the node's own disk, such as /tmp/vesk, spares a shared
# filesystem the trials' files). VESK names the vesk binary (default: vesk on
# the PATH).
#SBATCH --job-name=vesk-stress
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=slurm-%A_%a.out
set -u
if [ $# -lt 4 ]; then
  echo "usage: sbatch --array=0-(N-1) stress.sbatch SEED GENERATOR PROGRAM1 PROGRAM2 [OPTIONS]" >&2
  exit 3
fi
seed=$1
shift
programs=()
for program in "$1" "$2" "$3"; do programs+=("$(realpath -- "$program")"); done
shift 3
vesk=${VESK:-vesk}
shard=${SLURM_ARRAY_TASK_ID:?not an array task: submit with --array=0-N}
shards=${SLURM_ARRAY_TASK_COUNT:?not an array task: submit with --array=0-N}
top=${SLURM_SUBMIT_DIR:-$PWD}
work=${SHARD_DIR:-$top/shards}/$shard
mkdir -p "$top/reports" "$work"
cd "$work" || exit 3

# A cancel sends SIGTERM to every process of the task: vesk halts and writes
# its report. The shell waits for it rather than die first (a trap, not an
# ignored signal, so that vesk still receives it).
trap 'cancelled=1' TERM
"$vesk" run -q --seed-arg --seed "$seed" --shard "$shard/$shards" \
  --report "$top/reports/$shard.json" \
  -g "${programs[0]}" -s "${programs[1]}" -p "${programs[2]}" "$@" &
wait $!
status=$?
# wait returns early when the trap runs: wait again for vesk's own status.
while kill -0 $! 2>/dev/null; do wait $!; status=$?; done
# A difference (1) or a failing program (2) ends the whole search.
if [ "$status" -eq 1 ] || [ "$status" -eq 2 ]; then
  echo "shard $shard/$shards failed: cancelling array job $SLURM_ARRAY_JOB_ID" >&2
  scancel "$SLURM_ARRAY_JOB_ID"
fi
exit "$status"
