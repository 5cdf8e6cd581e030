#!/bin/bash
# One chain of an ombrel seed per Slurm array task.
#
#   sbatch --array=0-3 slurm/ombrel-array.sbatch SEED N_VARS N_ITS N_SAMPLES PATH
#
# Array task I runs
#   "$OMBREL" --seed SEED --chain I N_VARS N_ITS N_SAMPLES PATH
# so the files of chain I carry ".chain<I>" before ".sample" and every task
# writes names of its own under the same PATH prefix.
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
set -euo pipefail

fail() {
  echo "ombrel-array: $*" >&2
  exit 2
}

[ $# -le 5 ] || fail "at most 5 arguments (seed n_vars n_its n_samples path), got $#"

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

set -- "$ombrel" --seed "$seed" --chain "$task" "$n_vars" "$n_its" "$n_samples" "$prefix"

# The tasks of one array share the prefix's directory: make it once, racing
# tasks are fine with -p.
case $prefix in
  */*) mkdir -p -- "${prefix%/*}/" ;;
esac

echo "ombrel-array: job ${SLURM_ARRAY_JOB_ID-?} task ${task} on $(hostname -s) in $(pwd)"
printf 'ombrel-array: running'
printf ' %q' "$@"
printf '\n'
exec "$@"
