#!/bin/bash
# One whole independent run of ombrel (--independent N) per Slurm array task,
# each of its own seed and in its own folder.
#
#   sbatch --array=0-3 slurm/ombrel-independent.sbatch SEED N N_VARS DIR [-- OPTION...]
#
# Array task I runs
#   "$OMBREL" --resume --independent N --seed SEED+I [--threads C] OPTION... -- N_VARS DIR/task<I>/
# so task I warms up its own chains (--chains K, 4 by default) from seed
# SEED+I and writes its N samples, its traces and its record
# (Independent.n<N_VARS>.json) into DIR/task<I>/, a folder the script makes.
# Read all tasks together, each task's chains distinct from the others':
#   ombrel-stats DIR/task*/        or, in Python, ombrel.read([...])
# Each task measures its own spacing (the .it<G> of its file names): both
# readers take the tasks as one run, each chain with its task's spacing,
# and ombrel-stats judges all their kept samples together.
# The options after "--" (--chains 8, --max-parents 2, --samples digraph6,
# ...) go to ombrel as they are. C is the task's cores (SLURM_CPUS_PER_TASK,
# sbatch --cpus-per-task), given only when the options hold no --threads.
#
# A task stopped and run again resumes: --resume continues the run from its
# checkpoint (in the warm-up or among the samples) and starts it afresh when
# there is none, and the files are those of a task never stopped. A task is
# requeued (--requeue) when its node fails or preempts it, or by
# `scontrol requeue`; Slurm sends SIGTERM to the task on a requeue, and
# (--signal) 5 minutes before its time limit, and ombrel writes its
# checkpoint and stops on SIGTERM. Submit it again with the same arguments
# to go on after a time limit; a task already complete then says "nothing to
# resume", exits with status 2 and leaves its files as they are (resubmit
# only the others: sbatch --array=1,3 ...).
#
# Each argument left out is read from the environment instead (sbatch passes
# the submitter's environment on): SEED, N_SAMPLES, N_VARS, OUT_DIR. OMBREL
# is the binary, `ombrel` on PATH by default. DIR is a folder, made when
# missing; relative paths are taken from the job's working directory (the
# submit directory unless sbatch --chdir says otherwise). SEED+I must stay
# within ombrel's seeds (at most 4294967295).
#
# The log of each task (stdout and stderr) goes to ombrel-<job>_<task>.log in
# the job's working directory; put the logs elsewhere with
#   sbatch --output=DIR/ombrel-%A_%a.log ...   or   SBATCH_OUTPUT=DIR/ombrel-%A_%a.log
# (Slurm does not create DIR).
#
#SBATCH --job-name=ombrel-independent
#SBATCH --output=ombrel-%A_%a.log
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --requeue
#SBATCH --signal=B:TERM@300
set -euo pipefail

fail() {
  echo "ombrel-independent: $*" >&2
  exit 2
}

# The arguments up to "--" are the script's; those after it are ombrel's.
args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  args+=("$1")
  shift
done
options=()
if [ $# -gt 0 ]; then
  shift
  options=("$@")
fi
set -- "${args[@]+"${args[@]}"}"
[ $# -le 4 ] || fail "at most 4 arguments (seed n n_vars dir) before --, got $#"
threads_given=0
for option in "${options[@]+"${options[@]}"}"; do
  case $option in
    --seed | --independent | --resume | --)
      fail "$option is the script's to give (SEED plus the array task, N, --resume); leave it out" ;;
    --threads) threads_given=1 ;;
  esac
done

# Positional argument first, then the environment.
seed=${1-${SEED-}}
n_samples=${2-${N_SAMPLES-}}
n_vars=${3-${N_VARS-}}
dir=${4-${OUT_DIR-}}
[ -n "$seed" ] || fail "no seed: give it as 1st argument or set SEED (a task must be repeatable)"
[ -n "$n_samples" ] || fail "no number of samples: give it as 2nd argument or set N_SAMPLES"
[ -n "$n_vars" ] || fail "no n_vars: give it as 3rd argument or set N_VARS"
[ -n "$dir" ] || fail "no output folder: give it as 4th argument or set OUT_DIR"
ombrel=${OMBREL:-ombrel}

task=${SLURM_ARRAY_TASK_ID-}
[[ $task =~ ^[0-9]+$ ]] || fail "SLURM_ARRAY_TASK_ID is '${task}': submit with sbatch --array=..."
# The seed is summed here, so it is checked here; 10# reads "007" as 7, not
# as octal. Eleven digits or more are out of range anyway.
[[ $seed =~ ^[0-9]{1,10}$ ]] || fail "invalid seed '$seed': an integer from 0 to 4294967295"
task_seed=$((10#$seed + 10#$task))
[ "$task_seed" -le 4294967295 ] ||
  fail "seed $seed plus array task $task is $task_seed, above the largest seed 4294967295"

if [ "$threads_given" = 0 ] && [[ ${SLURM_CPUS_PER_TASK-} =~ ^[0-9]+$ ]]; then
  options=(--threads "$SLURM_CPUS_PER_TASK" "${options[@]+"${options[@]}"}")
fi

folder=${dir%/}/task$task/
# --resume first, so that it stays an option whatever follows; "--" before
# the arguments, so that a path that begins with "-" stays a path.
set -- "$ombrel" --resume --independent "$n_samples" --seed "$task_seed" \
  "${options[@]+"${options[@]}"}" -- "$n_vars" "$folder"

mkdir -p -- "$folder"

echo "ombrel-independent: job ${SLURM_ARRAY_JOB_ID-?} task ${task} on $(hostname -s) in $(pwd)"
printf 'ombrel-independent: running'
printf ' %q' "$@"
printf '\n'
# exec: ombrel itself gets the signals Slurm sends the batch script.
exec "$@"
