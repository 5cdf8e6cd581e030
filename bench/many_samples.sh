#!/usr/bin/env bash
# Many small samples: whole runs of two builds of ombrel in turn on one core,
# each into a fresh folder, and the median ratio of their wall times (this
# build over the other, run next to it), with the medians of each one's wall,
# user and system time.
# usage: bench/many_samples.sh NEW_OMBREL OLD_OMBREL [CORE PAIRS N_VARS N_ITS N_SAMPLES]
# e.g.   bench/many_samples.sh build/default/ombrel old/build/ombrel 13 11 200 100 2000
set -euo pipefail
new=${1:?usage: bench/many_samples.sh NEW_OMBREL OLD_OMBREL [CORE PAIRS N_VARS N_ITS N_SAMPLES]}
old=${2:?usage: bench/many_samples.sh NEW_OMBREL OLD_OMBREL [CORE PAIRS N_VARS N_ITS N_SAMPLES]}
core=${3:-0} pairs=${4:-11} n=${5:-200} its=${6:-100} samples=${7:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "wall user system" of one run into an empty folder.
run() {
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f '%e %U %S' -o "$work/time" \
    taskset -c "$core" "$1" --seed 1 --quiet "$n" "$its" "$samples" "$work/out/" >/dev/null
  cat "$work/time"
}

for _ in $(seq "$pairs"); do
  read -r nw nu ns < <(run "$new")
  read -r ow ou os < <(run "$old")
  echo "$nw $nu $ns $ow $ou $os"
done | python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin]
med = lambda k: statistics.median(r[k] for r in rows)
ratio = statistics.median(r[0] / r[3] for r in rows if r[3] > 0)
print(f"pairs {len(rows)}")
print(f"this build:  wall {med(0):.3f} s, user {med(1):.2f} s, system {med(2):.2f} s")
print(f"other build: wall {med(3):.3f} s, user {med(4):.2f} s, system {med(5):.2f} s")
print(f"median wall ratio (this / other): {ratio:.3f}")
'
