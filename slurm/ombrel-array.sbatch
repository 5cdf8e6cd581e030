#!/bin/bash
# One chain of an ombrel seed per Slurm array task.
#
#   sbatch --array=0-3 slurm/ombrel-array.sbatch SEED N_VARS N_ITS N_SAMPLES PATH [-- OPTION...]
#
# Array task I runs
#   "$OMBREL" --resume --seed SEED --chain I OPTION... -- N_VARS N_ITS N_SAMPLES PATH
# so the files of chain I carry ".chain<I>" before ".sample" and every task
# writes names of its own under the same PATH prefix. The options after "--"
# (--trace, --replicas 8, --max-degree 3, ...) go to ombrel as they are.
#
# A task stopped and run again resumes: --resume continues a chain from its
# checkpoint and starts it afresh when there is none, and the files are
# those of a task never stopped. A task is requeued (--requeue) when its
# node fails or preempts it, or by `scontrol requeue`; Slurm sends SIGTERM
# to the task on a requeue, and (--signal) 5 minutes before its time limit,
# and ombrel writes its checkpoint and stops on SIGTERM. Submit it again
# with the same arguments to go on after a time limit.
#
# Each argument left out is read from the environment instead (sbatch passes
# the submitter's environment on): SEED, N_VARS, N_ITS, N_SAMPLES, OUT_PREFIX.
# OMBREL is the binary, `ombrel` on PATH by default. PATH is used verbatim as
# ombrel's prefix; a directory must end with its separator and is created when
# missing. Relative paths are taken from the job's working directory (the
# submit directory unless sbatch --chdir says otherwise).
#
# The log of each task (stdout and stderr) goes to ombrel-<job>_<task>.log in
# the job's working directory; put the logs elsewhere with
#   sbatch --output=DIR/ombrel-%A_%a.log ...   or   SBATCH_OUTPUT=DIR/ombrel-%A_%a.log
# (Slurm does not create DIR).
#
#SBATCH --job-name=ombrel
#SBATCH --output=ombrel-%A_%a.log
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --requeue
#SBATCH --signal=B:TERM@300
set -euo pipefail

fail() {
  echo "ombrel-array: $*" >&2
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
[ $# -le 5 ] || fail "at most 5 arguments (seed n_vars n_its n_samples path) before --, got $#"
for option in "${options[@]+"${options[@]}"}"; do
  case $option in
    --seed | --chain | --chains | --resume | --)
      fail "$option is the script's to give (SEED, the array task, --resume); leave it out" ;;
  esac
done

# Positional argument first, then the environment; an empty path is a valid
# prefix (the current directory), so only an absent one is an error.
seed=${1-${SEED-}}
n_vars=${2-${N_VARS-}}
n_its=${3-${N_ITS-}}
n_samples=${4-${N_SAMPLES-}}
if [ $# -ge 5 ]; then
  prefix=$5
elif [ -n "${OUT_PREFIX+set}" ]; then
  prefix=$OUT_PREFIX
else
  fail "no output path: give it as 5th argument or set OUT_PREFIX"
fi
[ -n "$seed" ] || fail "no seed: give it as 1st argument or set SEED (a chain must be repeatable)"
[ -n "$n_vars" ] || fail "no n_vars: give it as 2nd argument or set N_VARS"
[ -n "$n_its" ] || fail "no n_its: give it as 3rd argument or set N_ITS"
[ -n "$n_samples" ] || fail "no n_samples: give it as 4th argument or set N_SAMPLES"
ombrel=${OMBREL:-ombrel}

task=${SLURM_ARRAY_TASK_ID-}
[[ $task =~ ^[0-9]+$ ]] || fail "SLURM_ARRAY_TASK_ID is '${task}': submit with sbatch --array=..."

# --resume first, so that it stays an option whatever follows; "--" before
# the arguments, so that a path that begins with "-" stays a path.
set -- "$ombrel" --resume --seed "$seed" --chain "$task" "${options[@]+"${options[@]}"}" -- \
  "$n_vars" "$n_its" "$n_samples" "$prefix"

# The tasks of one array share the prefix's directory: make it once, racing
# tasks are fine with -p.
case $prefix in
  */*) mkdir -p -- "${prefix%/*}/" ;;
esac

echo "ombrel-array: job ${SLURM_ARRAY_JOB_ID-?} task ${task} on $(hostname -s) in $(pwd)"
printf 'ombrel-array: running'
printf ' %q' "$@"
printf '\n'
# exec: ombrel itself gets the signals Slurm sends the batch script.
exec "$@"
