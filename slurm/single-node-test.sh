#!/usr/bin/env bash
# Runs ombrel-array.sbatch on a real single-node Slurm cluster started just
# for this test, and checks that the chains the array tasks wrote are byte for
# byte the files the same binary writes when run here directly; then that a
# task requeued by `scontrol requeue` while it runs resumes from its
# checkpoint and ends with the files of a task never stopped. Then the same
# for ombrel-independent.sbatch: an array of independent runs, one task
# requeued in its warm-up and one among its samples, each task's files (its
# record compared by the first python3 on PATH that has numpy, else
# /usr/bin/python3) those of its seed run here without stopping, and all
# tasks' folders read together by ombrel-stats and by ombrel.read (the
# Python package built beside the binary).
#
#   bash slurm/single-node-test.sh [OMBREL_BINARY]
#
# OMBREL_BINARY: the ombrel to test; default build/default/ombrel of this
# repository (a relative path given here is taken from the current directory).
# Needs root on Debian 12; installs slurmctld, slurmd and slurm-client when
# missing. Every file of the cluster (config, state, spool, pid files, logs,
# outputs) lives in a fresh folder ${TMPDIR:-/tmp}/ombrel-slurm.XXXXXX:
# nothing is written under /etc, every Slurm command gets SLURM_CONF. The
# cluster is taken down on every exit, also on INT, TERM and HUP. The folder
# is removed after a pass and kept after a failure (its path is printed).
#
# Environment:
#   OMBREL_SLURM_KEEP=1    keep the folder after a pass too
#   TMPDIR                 where the folder goes (default /tmp)
#
# Exit status: 0 when all array tasks of both scripts completed with exit
# code 0 and wrote the same files as the direct runs, the requeued ones too,
# and the independent tasks' chains were all read together as one run;
# non-zero on any other outcome (1, or 128+N when stopped by signal N).
set -euo pipefail

readonly SEED=7 N_VARS=7 N_ITS=2000 N_SAMPLES=25 # fixed: the files must repeat
readonly TASKS=4                                # array tasks 0..TASKS-1
# The task requeued while it runs: about 80 million iterations, several
# seconds on one core.
readonly REQUEUE_TASK=1 REQUEUE_ITS=20000 REQUEUE_SAMPLES=4000
# The array of independent runs: task I is seed SEED+I, a few seconds each.
# Task IND_WARM_UP_TASK is requeued in its warm-up, IND_SAMPLES_TASK among
# its samples.
readonly IND_TASKS=3 IND_N=400 IND_CHAINS=2 IND_VARS=6 IND_WARM_UP_TASK=1 IND_SAMPLES_TASK=2
readonly DAEMON_TIMEOUT=30 NODE_TIMEOUT=60 JOB_TIMEOUT=120 # seconds


here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
sbatch_script=$here/ombrel-array.sbatch

say() { echo "single-node-test: $*"; }
die() {
  echo "single-node-test: FAILED: $*" >&2
  exit 1
}
now_ns() { date +%s%N; }

[ $# -le 1 ] || die "usage: $0 [OMBREL_BINARY]"

if [ -z "${_OMBREL_SLURM_T0:-}" ]; then
  t0=$(now_ns)
  [ "$(id -u)" = 0 ] || die "must run as root (it installs Slurm and starts its daemons)"
  bin=${1:-$repo/build/default/ombrel}
  [ -f "$bin" ] && [ -x "$bin" ] || die "ombrel binary '$bin' is missing or not executable (build it, or pass its path)"
  bin=$(realpath -- "$bin")
  [ -r "$sbatch_script" ] || die "missing $sbatch_script"

  missing=()
  for pkg in slurmctld slurmd slurm-client; do
    [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" = "install ok installed" ] || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || die "apt-get update failed"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
      die "apt-get install ${missing[*]} failed"
  fi

  # With auth/none anyone who reaches the daemons' ports may act as root, so
  # the cluster gets a network of its own (loopback only) where the kernel
  # allows it. Installing needs the real network, so this comes after it.
  if command -v unshare >/dev/null && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
    export _OMBREL_SLURM_T0=$t0
    exec unshare --net -- "$BASH" "${BASH_SOURCE[0]}" "$bin"
  fi
  say "WARNING: no private network namespace; for this test the Slurm daemons listen on every address of this machine without authentication"
else
  t0=$_OMBREL_SLURM_T0
  unset _OMBREL_SLURM_T0
  bin=$1
  # Slurm resolves addresses with AI_ADDRCONFIG, which finds no IPv4 at all
  # while 127.0.0.1 is the only one: a second loopback address counts.
  ip link set lo up && ip addr add 127.0.0.2/8 dev lo ||
    die "cannot set up loopback in the private network namespace"
fi

# Variables from a surrounding Slurm job or the caller's sbatch defaults would
# redirect the commands below; this cluster is configured only by its file.
while IFS= read -r var; do
  case $var in SLURM_* | SBATCH_* | SQUEUE_* | SINFO_* | SCANCEL_* | SCONTROL_*) unset "$var" ;; esac
done < <(compgen -e)

# ---- processes of a cluster, found by pid file or by its own config path ----

# Arguments of process $1, one a line ("" when it is gone).
cmdline_of() { tr '\0' '\n' 2>/dev/null <"/proc/$1/cmdline" || true; }

# Is process $1 a slurmctld/slurmd started with config file $2?
is_daemon_of() {
  local pid=$1 conf=$2 args
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  args=$(cmdline_of "$pid")
  [ -n "$args" ] || return 1
  case $(head -n1 <<<"$args") in */slurmctld | slurmctld | */slurmd | slurmd) ;; *) return 1 ;; esac
  grep -qxF -- "$conf" <<<"$args"
}

# Pids of every slurmctld, slurmd and slurmstepd of the cluster whose config
# is $1 (the daemons carry it on their command line, slurmstepd inherits
# SLURM_CONF from slurmd), and of the job processes below the slurmstepds.
processes_of() {
  local conf=$1 p pid comm stat fields changed
  local -A parent=() mine=() steps=()
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    read -r stat 2>/dev/null <"$p/stat" || continue
    read -r -a fields <<<"${stat##*) }" # state ppid ...
    parent[$pid]=${fields[1]}
    read -r comm 2>/dev/null <"$p/comm" || continue
    case $comm in
      slurmctld | slurmd) is_daemon_of "$pid" "$conf" && mine[$pid]=1 ;;
      slurmstepd)
        if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF -- "SLURM_CONF=$conf"; then
          mine[$pid]=1 steps[$pid]=1
        fi
        ;;
    esac
  done
  changed=${#steps[@]}
  while [ "$changed" != 0 ]; do
    changed=0
    for pid in "${!parent[@]}"; do
      if [ -z "${steps[$pid]-}" ] && [ -n "${steps[${parent[$pid]}]-}" ]; then
        mine[$pid]=1 steps[$pid]=1 changed=1
      fi
    done
  done
  [ ${#mine[@]} = 0 ] || printf '%s\n' "${!mine[@]}"
}

# Stops processes "$@": TERM to all, KILL after 10 s to those left; true when
# all are gone.
stop_pids() {
  local i pid left
  [ $# -gt 0 ] || return 0
  kill -TERM "$@" 2>/dev/null || true
  for ((i = 0; i < 130; i++)); do
    left=()
    for pid in "$@"; do
      [ -e "/proc/$pid" ] && left+=("$pid")
    done
    [ ${#left[@]} -gt 0 ] || return 0
    [ "$i" != 100 ] || kill -KILL "${left[@]}" 2>/dev/null || true
    sleep 0.1
  done
  return 1
}

# Stops the cluster of folder $1: slurmd and slurmctld by their pid files,
# and anything else still running with its config (a daemon killed before it
# wrote its pid file, a job step). False if one survives.
stop_cluster() {
  local dir=$1 conf=$1/slurm.conf name pid pids=()
  for name in slurmd slurmctld; do
    pid=$(cat "$dir/$name.pid" 2>/dev/null || true)
    if is_daemon_of "$pid" "$conf"; then
      pids+=("$pid")
    fi
  done
  for pid in $(processes_of "$conf"); do
    [[ " ${pids[*]} " == *" $pid "* ]] || pids+=("$pid")
  done
  # A job step ignores TERM and waits for a slurmd that is going away; the
  # job's own processes below it still get TERM.
  for pid in "${pids[@]}"; do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != slurmstepd ] || kill -KILL "$pid" 2>/dev/null || true
  done
  stop_pids "${pids[@]}" || true
  [ -z "$(processes_of "$conf")" ]
}

# Start time of process $1 (field 22 of its stat), to tell it from a reused pid.
start_time_of() { awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null || true; }

# A run killed before its cleanup (kill -9, a lost machine) leaves daemons:
# stop those whose run is over, never those of a run still going on.
tmp_root=${TMPDIR:-/tmp}
for dir in "$tmp_root"/ombrel-slurm.*; do
  [ -d "$dir" ] && [ -f "$dir/slurm.conf" ] || continue
  read -r owner owner_start 2>/dev/null <"$dir/owner" || owner=
  if [ -n "$owner" ] && [ "$(start_time_of "$owner")" = "$owner_start" ]; then
    continue
  fi
  stale=$(processes_of "$dir/slurm.conf")
  if [ -n "$stale" ]; then
    say "stopping Slurm processes left by an earlier run in $dir (pids $(sort -n <<<"$stale" | tr '\n' ' '))"
    stop_cluster "$dir" || die "cannot stop the Slurm processes left in $dir"
  fi
done

# ---- the cluster ------------------------------------------------------------

run=$(mktemp -d "$tmp_root/ombrel-slurm.XXXXXX")
echo "$$ $(start_time_of $$)" >"$run/owner"
conf=$run/slurm.conf
export SLURM_CONF=$conf
job_id=
job_over=0
passed=0

cleanup() {
  local status=$? line
  trap - EXIT
  trap '' INT TERM HUP # a second Ctrl-C must not leave the daemons behind
  set +e
  if [ -n "$job_id" ] && [ "$job_over" = 0 ] && [ -n "$(processes_of "$conf")" ]; then
    scancel "$job_id" >/dev/null 2>&1
    for ((line = 0; line < 50; line++)); do
      [ -z "$(squeue -h -j "$job_id" 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  if ! stop_cluster "$run"; then
    echo "single-node-test: FAILED: Slurm processes of $run survived: $(processes_of "$conf" | tr '\n' ' ')" >&2
    passed=0
  fi
  if [ "$passed" = 1 ]; then
    status=0
  elif [ "$status" = 0 ]; then
    status=1
  fi
  if [ "$status" = 0 ] && [ "${OMBREL_SLURM_KEEP:-0}" != 1 ]; then
    rm -rf -- "$run"
  else
    echo "single-node-test: cluster files kept in $run" >&2
  fi
  local ms=$((($(now_ns) - t0) / 1000000))
  if [ "$status" = 0 ]; then
    printf 'single-node-test: passed in %d.%03d s\n' $((ms / 1000)) $((ms % 1000))
  else
    printf 'single-node-test: FAILED after %d.%03d s\n' $((ms / 1000)) $((ms % 1000)) >&2
  fi
  exit "$status"
}
trap cleanup EXIT
for sig in INT:130 TERM:143 HUP:129; do
  # shellcheck disable=SC2064 # the signal's name and status are fixed here
  trap "echo 'single-node-test: FAILED: stopped by SIG${sig%:*}' >&2; exit ${sig#*:}" "${sig%:*}"
done

# Two ports nobody on this network uses (all are free in a namespace of our own).
port_in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p=":$hex" '$2 ~ p"$" { found = 1 } END { exit !found }'
}
ctld_port=
for ((try = 0; try < 200; try++)); do
  p=$((20000 + RANDOM % 40000))
  if ! port_in_use "$p" && ! port_in_use $((p + 1)); then
    ctld_port=$p
    break
  fi
done
[ -n "$ctld_port" ] || die "no free pair of TCP ports found"
slurmd_port=$((ctld_port + 1))

node=$(hostname -s)
hw=$(slurmd -C 2>/dev/null | sed -n 's/^NodeName=[^ ]* //p' | head -n1)
[[ $hw == *CPUs=* ]] || die "slurmd -C did not describe this machine: '$(slurmd -C 2>&1)'"
mkdir -p "$run/state" "$run/spool" "$run/logs" "$run/cluster" "$run/local"

# Root runs everything, so the folder needs no other owner; auth/none and
# cred/none avoid munge; a requeued job waits cred_expire seconds before it
# runs again (120 by default); linuxproc and task/none need no cgroups; jobcomp
# keeps the final state and exit code of every task even after Slurm forgets
# the job.
cat >"$conf" <<EOF
ClusterName=ombreltest
SlurmctldHost=${node}(127.0.0.1)
SlurmctldPort=${ctld_port}
SlurmdPort=${slurmd_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/none
CredType=cred/none
AuthInfo=cred_expire=5
StateSaveLocation=${run}/state
SlurmdSpoolDir=${run}/spool
SlurmctldPidFile=${run}/slurmctld.pid
SlurmdPidFile=${run}/slurmd.pid
SlurmctldLogFile=${run}/slurmctld.log
SlurmdLogFile=${run}/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0
JobCompType=jobcomp/filetxt
JobCompLoc=${run}/jobcomp.txt
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
NodeName=${node} NodeAddr=127.0.0.1 ${hw} State=UNKNOWN
PartitionName=test Nodes=${node} Default=YES MaxTime=INFINITE State=UP
EOF

show_log() { # file [lines]
  [ -f "$1" ] || return 0
  echo "---- last lines of $1" >&2
  tail -n "${2:-20}" "$1" >&2
}

# The daemons detach before they write their pid files: wait for the file,
# or for a fatal line in the log.
wait_daemon() {
  local name=$1 pid deadline=$(($(date +%s) + DAEMON_TIMEOUT))
  while :; do
    pid=$(cat "$run/$name.pid" 2>/dev/null || true)
    if is_daemon_of "$pid" "$conf"; then
      return 0
    fi
    if grep -q 'fatal' "$run/$name.log" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
      show_log "$run/$name.log"
      die "$name did not start"
    fi
    sleep 0.1
  done
}

say "starting slurmctld and slurmd for node $node on 127.0.0.1:$ctld_port/$slurmd_port in $run"
slurmctld -f "$conf" || die "slurmctld refused to start"
wait_daemon slurmctld
slurmd -f "$conf" -N "$node" || die "slurmd refused to start"
wait_daemon slurmd

deadline=$(($(date +%s) + NODE_TIMEOUT))
until [ "$(sinfo -h -N -n "$node" -o %T 2>/dev/null)" = idle ]; do
  if [ "$(date +%s)" -ge "$deadline" ]; then
    sinfo -N -l >&2 || true
    show_log "$run/slurmctld.log"
    show_log "$run/slurmd.log"
    die "node $node did not become idle within ${NODE_TIMEOUT} s"
  fi
  sleep 0.2
done

# ---- the array job ----------------------------------------------------------

say "submitting $TASKS array tasks of $sbatch_script"
submitted=$(OMBREL=$bin sbatch --parsable \
  --array=0-$((TASKS - 1)) --chdir="$run" --output="$run/logs/ombrel-%A_%a.log" \
  "$sbatch_script" "$SEED" "$N_VARS" "$N_ITS" "$N_SAMPLES" "$run/cluster/" 2>&1) ||
  die "sbatch failed: $submitted"
job_id=${submitted%%;*}
[[ $job_id =~ ^[0-9]+$ ]] || die "sbatch printed '$submitted' instead of a job id"

# The reference files, written while the cluster works.
"$bin" --seed "$SEED" --chains "$TASKS" "$N_VARS" "$N_ITS" "$N_SAMPLES" "$run/local/" >"$run/local.log" 2>&1 ||
  { show_log "$run/local.log"; die "direct run of $bin with --chains $TASKS failed"; }

# Slurm may forget a finished job (MinJobAge) and sbatch --wait may then
# report success for a failed task, so: wait until squeue shows none of the
# job's tasks and the completion log has a record of every task.
records() { grep -F " ArrayJobId=$job_id " "$run/jobcomp.txt" 2>/dev/null || true; }
# Waits until job $job_id has no task in the queue and $1 tasks recorded.
wait_for_job() {
  local tasks=$1 queue active done_tasks deadline=$(($(date +%s) + JOB_TIMEOUT))
  while :; do
    if queue=$(squeue -h -j "$job_id" -o '%i %T %r' 2>&1); then
      active=$queue
    elif [[ $queue == *"Invalid job id"* ]]; then
      active=
    else
      active="squeue failed: $queue"
    fi
    done_tasks=$(records | sed -n 's/.* ArrayTaskId=\([0-9]*\) .*/\1/p' | sort -u | wc -l)
    [ -n "$active" ] || [ "$done_tasks" -lt "$tasks" ] || break
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "---- squeue: ${active:-(empty)}" >&2
      show_log "$run/slurmctld.log"
      die "job $job_id not finished within ${JOB_TIMEOUT} s ($done_tasks of $tasks tasks recorded)"
    fi
    sleep 0.2
  done
  job_over=1
}

# The final state and exit code of every task of job $job_id, in state[]
# and exit_code[]: the last record of a task is its final one.
declare -A state=() exit_code=()
final_states() {
  local rec t
  state=() exit_code=()
  while IFS= read -r rec; do
    [[ $rec =~ \ ArrayTaskId=([0-9]+)\  ]] || continue
    t=${BASH_REMATCH[1]}
    [[ $rec =~ \ JobState=([A-Z_]+)\  ]] && state[$t]=${BASH_REMATCH[1]} || state[$t]='?'
    [[ $rec =~ \ ExitCode=([0-9]+:[0-9]+) ]] && exit_code[$t]=${BASH_REMATCH[1]} || exit_code[$t]='?'
  done < <(records)
}

# Waits for tasks 0..$1-1 of job $job_id and dies unless each completed
# with exit code 0; $2 names a task in the messages, $3 is the stem of the
# tasks' logs.
all_completed() {
  local tasks=$1 label=$2 stem=$3 i s e bad=()
  wait_for_job "$tasks"
  final_states
  for ((i = 0; i < tasks; i++)); do
    s=${state[$i]-none} e=${exit_code[$i]-none}
    say "$label $i: $s, exit code $e"
    if [ "$s" != COMPLETED ] || [ "$e" != 0:0 ]; then
      bad+=("$i")
      show_log "$run/logs/$stem-${job_id}_$i.log"
    fi
  done
  [ ${#bad[@]} -eq 0 ] || die "${label}s ${bad[*]} of job $job_id did not complete with exit code 0"
}
all_completed "$TASKS" task ombrel

# ---- same files as the direct runs ------------------------------------------

# The runs' records are left out: each task keeps one of its own
# (Run.n<n>.i<its>.chain<I>.json) where the direct run keeps one for all, and
# they hold the command, the times and the paths.
list_files() { (cd "$1" && find . -type f ! -name 'Run.n*.json' | LC_ALL=C sort); }
# Dies unless folder $2 (the tasks') holds the files of folder $1 (the
# direct runs') byte for byte, the summaries' run time aside.
same_files() {
  local direct=$1 tasks=$2 direct_files task_files f differ=()
  direct_files=$(list_files "$direct")
  task_files=$(list_files "$tasks")
  if [ "$task_files" != "$direct_files" ]; then
    diff <(echo "$direct_files") <(echo "$task_files") | sed 's/^/  /' >&2 || true
    die "the tasks wrote other file names than the direct runs (< direct, > tasks)"
  fi
  while IFS= read -r f; do
    case $f in *TessivarSummary*) continue ;; esac # holds the run time
    cmp -s "$direct/$f" "$tasks/$f" || differ+=("${f#./}")
  done <<<"$task_files"
  [ ${#differ[@]} -eq 0 ] || die "${#differ[@]} files differ from the direct runs, first: ${differ[0]}"
}
same_files "$run/local" "$run/cluster"
cluster_files=$(list_files "$run/cluster")
samples=$(grep -c '\.rNet$' <<<"$cluster_files" || true)
summaries=$(grep -c 'TessivarSummary' <<<"$cluster_files" || true)
[ "$samples" -gt 0 ] && [ "$summaries" -gt 0 ] || die "the tasks wrote no sample or no summary file"
[ "$samples" -eq $((TASKS * N_SAMPLES)) ] && [ "$summaries" -eq "$TASKS" ] ||
  die "expected $((TASKS * N_SAMPLES)) samples and $TASKS summaries, found $samples and $summaries"
say "$samples sample files of $TASKS tasks identical to the direct run with --chains $TASKS; $summaries summaries present"

# ---- a task requeued while it runs ------------------------------------------

# Long enough to be stopped in its middle: once its checkpoint stands, the
# task is requeued (Slurm sends it SIGTERM, it writes its checkpoint and
# stops), runs again with --resume, and must end with the files of a task
# never stopped. Its log is appended to, so it holds both runs.
say "submitting task $REQUEUE_TASK with --trace, to requeue it while it runs"
mkdir -p "$run/requeued" "$run/requeue-local"
submitted=$(OMBREL=$bin sbatch --parsable --array="$REQUEUE_TASK" --chdir="$run" \
  --open-mode=append --output="$run/logs/requeue-%A_%a.log" \
  "$sbatch_script" "$SEED" "$N_VARS" "$REQUEUE_ITS" "$REQUEUE_SAMPLES" "$run/requeued/" \
  -- --trace 2>&1) || die "sbatch failed: $submitted"
job_id=${submitted%%;*} job_over=0
[[ $job_id =~ ^[0-9]+$ ]] || die "sbatch printed '$submitted' instead of a job id"
log=$run/logs/requeue-${job_id}_$REQUEUE_TASK.log
checkpoint=$run/requeued/Checkpoint.n$N_VARS.i$REQUEUE_ITS.chain$REQUEUE_TASK.txt
summary=$run/requeued/TessivarSummary.n$N_VARS.i$REQUEUE_ITS.chain$REQUEUE_TASK.txt
deadline=$(($(date +%s) + JOB_TIMEOUT))
until [ -f "$checkpoint" ]; do
  [ ! -f "$summary" ] || die "task $REQUEUE_TASK finished before it could be requeued: make it longer"
  [ "$(date +%s)" -lt "$deadline" ] || { show_log "$log"; die "task $REQUEUE_TASK wrote no checkpoint within ${JOB_TIMEOUT} s"; }
  sleep 0.1
done
scontrol requeue "${job_id}_$REQUEUE_TASK" || die "scontrol requeue ${job_id}_$REQUEUE_TASK failed"
say "requeued task $REQUEUE_TASK of job $job_id while it ran"
"$bin" --seed "$SEED" --chain "$REQUEUE_TASK" --trace "$N_VARS" "$REQUEUE_ITS" "$REQUEUE_SAMPLES" \
  "$run/requeue-local/" >"$run/requeue-local.log" 2>&1 ||
  { show_log "$run/requeue-local.log"; die "direct run of chain $REQUEUE_TASK failed"; }
wait_for_job 1
final_states
s=${state[$REQUEUE_TASK]-none} e=${exit_code[$REQUEUE_TASK]-none}
say "requeued task $REQUEUE_TASK: $s, exit code $e"
[ "$s" = COMPLETED ] && [ "$e" = 0:0 ] || { show_log "$log"; die "the requeued task did not complete with exit code 0"; }
grep -q "^ombrel: stopped chain $REQUEUE_TASK at sample " "$log" ||
  { show_log "$log"; die "the requeued task was not stopped at a checkpoint"; }
[ "$(grep -c '^ombrel-array: running ' "$log")" -ge 2 ] ||
  { show_log "$log"; die "the requeued task did not run again"; }
same_files "$run/requeue-local" "$run/requeued"
say "requeued task: $(grep '^ombrel: stopped chain' "$log" | head -n1 | sed 's/;.*//'), then resumed to the files of a task never stopped"

# ---- an array of independent runs, two tasks requeued while they run -------

# Task I is a whole independent run of seed SEED+I in independent/task<I>/.
# Two tasks are requeued while they run, one in its warm-up and one among
# its samples; every task must end with the files the same seed writes here
# without stopping, and ombrel-stats and ombrel.read must read the tasks'
# folders together as IND_TASKS * IND_CHAINS distinct chains.
ind_script=$here/ombrel-independent.sbatch
[ -r "$ind_script" ] || die "missing $ind_script"
say "submitting $IND_TASKS independent runs of $ind_script, to requeue tasks $IND_WARM_UP_TASK and $IND_SAMPLES_TASK while they run"
submitted=$(OMBREL=$bin sbatch --parsable --array=0-$((IND_TASKS - 1)) --cpus-per-task=1 --chdir="$run" \
  --open-mode=append --output="$run/logs/independent-%A_%a.log" \
  "$ind_script" "$SEED" "$IND_N" "$IND_VARS" "$run/independent" -- --chains "$IND_CHAINS" 2>&1) ||
  die "sbatch failed: $submitted"
job_id=${submitted%%;*} job_over=0
[[ $job_id =~ ^[0-9]+$ ]] || die "sbatch printed '$submitted' instead of a job id"
# Requeues independent task $1 of job $job_id once file pattern $2 (in its
# folder) matches, dying if the task ends first.
requeue_independent() {
  local task=$1 pattern=$2 log=$run/logs/independent-${job_id}_$1.log
  local deadline=$(($(date +%s) + JOB_TIMEOUT))
  until compgen -G "$run/independent/task$task/$pattern" >/dev/null; do
    ! grep -q '^Done: ' "$log" 2>/dev/null || die "independent task $task finished before it could be requeued: make it longer"
    [ "$(date +%s)" -lt "$deadline" ] || { show_log "$log"; die "independent task $task wrote no $pattern within ${JOB_TIMEOUT} s"; }
    sleep 0.05
  done
  scontrol requeue "${job_id}_$task" || die "scontrol requeue ${job_id}_$task failed"
  say "requeued independent task $task of job $job_id once it had written $pattern"
}
# One in its warm-up, once its checkpoint stands; one among its samples.
requeue_independent "$IND_WARM_UP_TASK" "Independent.n$IND_VARS.checkpoint"
requeue_independent "$IND_SAMPLES_TASK" "Vorn.n$IND_VARS.it*.chain0.sample1.rNet"

# The reference runs, here and never stopped, while the cluster works; one
# thread as in the tasks (--cpus-per-task=1), since the record names it.
for ((i = 0; i < IND_TASKS; i++)); do
  mkdir -p "$run/independent-local/task$i"
  "$bin" --independent "$IND_N" --seed $((SEED + i)) --chains "$IND_CHAINS" --threads 1 \
    "$IND_VARS" "$run/independent-local/task$i/" >"$run/independent-local/task$i.log" 2>&1 ||
    { show_log "$run/independent-local/task$i.log"; die "direct independent run of seed $((SEED + i)) failed"; }
done

all_completed "$IND_TASKS" "independent task" independent
for what in "$IND_WARM_UP_TASK:during the warm-up" "$IND_SAMPLES_TASK:after "; do
  i=${what%%:*} log=$run/logs/independent-${job_id}_${what%%:*}.log
  grep -q "^ombrel: stopped by SIGTERM reached ${what#*:}" "$log" ||
    { show_log "$log"; die "independent task $i was not stopped by SIGTERM ${what#*:}"; }
  [ "$(grep -c '^ombrel-independent: running ' "$log")" -ge 2 ] ||
    { show_log "$log"; die "the requeued independent task $i did not run again"; }
  say "independent task $i: $(grep '^ombrel: stopped by SIGTERM' "$log" | head -n1 | sed 's/^ombrel: //; s/:.*//; s/;.*//'), then resumed"
done

# The same files as the direct runs: samples and traces byte for byte; the
# record too, but for what tells the runs apart (the command, --resume, the
# time taken).
python=
for candidate in $(type -P -a python3 || true) /usr/bin/python3; do
  if "$candidate" -c 'import numpy' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || die "no python3 with numpy (python3-numpy), needed to read the records and ombrel.read"
for ((i = 0; i < IND_TASKS; i++)); do
  direct=$run/independent-local/task$i tasks=$run/independent/task$i
  direct_files=$(cd "$direct" && find . -type f | LC_ALL=C sort)
  task_files=$(cd "$tasks" && find . -type f | LC_ALL=C sort)
  if [ "$task_files" != "$direct_files" ]; then
    diff <(echo "$direct_files") <(echo "$task_files") | sed 's/^/  /' >&2 || true
    die "independent task $i wrote other file names than the direct run of seed $((SEED + i)) (< direct, > task)"
  fi
  differ=()
  while IFS= read -r f; do
    case $f in */Independent.n*.json) continue ;; esac
    cmp -s "$direct/$f" "$tasks/$f" || differ+=("${f#./}")
  done <<<"$task_files"
  [ ${#differ[@]} -eq 0 ] || die "${#differ[@]} files of independent task $i differ from the direct run, first: ${differ[0]}"
  "$python" - "$direct/Independent.n$IND_VARS.json" "$tasks/Independent.n$IND_VARS.json" <<'PY' ||
import json, sys
def fields(name):
    with open(name) as f:
        record = json.load(f)
    for key in ("command", "resume", "seconds"):
        record.pop(key, None)
    return record
a, b = fields(sys.argv[1]), fields(sys.argv[2])
for key in sorted(set(a) | set(b)):
    if a.get(key) != b.get(key):
        sys.exit(f"the records differ in {key!r}: {a.get(key)!r} directly, {b.get(key)!r} in the task")
PY
    die "the record of independent task $i differs from that of the direct run"
  samples=$(grep -c '\.rNet$' <<<"$task_files" || true)
  traces=$(grep -c '/Trace\.n.*\.csv$' <<<"$task_files" || true)
  [ "$samples" -eq "$IND_N" ] && [ "$traces" -eq "$IND_CHAINS" ] ||
    die "independent task $i: expected $IND_N samples and $IND_CHAINS traces, found $samples and $traces"
done
say "$IND_TASKS independent tasks (the requeued ones too) wrote the samples, traces and record of the same seeds run here"

# All tasks' folders together: ombrel-stats reads every chain of every
# task, each its own (none taken for another's).
chains=$((IND_TASKS * IND_CHAINS))
stats=$("$(dirname "$bin")/ombrel-stats" "$run"/independent/task*/ 2>&1) ||
  { echo "$stats" >&2; die "ombrel-stats over the independent tasks' folders failed"; }
read_chains=$(sed -n 's/^run: .*, \([0-9]*\) chains of .*/\1/p' <<<"$stats" | awk '{ t += $1 } END { print t + 0 }')
if [ "$read_chains" != "$chains" ] || grep -q 'counted once' <<<"$stats"; then
  grep -e '^run: ' -e '^note: ' <<<"$stats" >&2 || true
  die "ombrel-stats read $read_chains chains of the $IND_TASKS tasks' folders, $chains expected"
fi
say "ombrel-stats: the $chains chains of the $IND_TASKS tasks, in $(grep -c '^run: ' <<<"$stats") runs"

# And as one run of those chains, by both readers (both tried before a
# failure is reported): the tasks' spacings differ, each measured by its own
# warm-up, and each task's samples are still each worth one draw.
combined=()
runs=$(grep '^run: ' <<<"$stats" || true)
if [ "$(wc -l <<<"$runs")" = 1 ] && [[ $runs == *" $chains chains of "* ]]; then
  say "ombrel-stats: ${runs#run: }"
else
  sed 's/^/  /' <<<"$runs" >&2
  combined+=("ombrel-stats read them as $(wc -l <<<"$runs") runs (above), not one of $chains chains")
fi
package=$(dirname "$bin")/python
[ -d "$package/ombrel" ] || die "no Python package beside $bin ($package): build it (python3-dev, pybind11-dev)"
PYTHONPATH=$package "$python" - "$chains" $((IND_TASKS * IND_N)) "$run"/independent/task*/ <<'PY' ||
import sys
import ombrel
chains, samples, folders = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
try:
    run = ombrel.read(folders)
except ValueError as e:
    sys.exit(f"  ombrel.read: {e}")
if len(run.sources) != chains or len(run.chain) != samples:
    sys.exit(f"  ombrel.read: {len(run.sources)} chains and {len(run.chain)} samples, "
             f"{chains} and {samples} expected")
print(f"single-node-test: ombrel.read: {len(run.sources)} chains, {len(run.chain)} samples")
PY
  combined+=("ombrel.read did not read them as $chains chains (above)")
[ ${#combined[@]} -eq 0 ] ||
  die "the $IND_TASKS independent tasks' folders together: $(IFS=';' && echo "${combined[*]}" | sed 's/;/; /g')"
passed=1
