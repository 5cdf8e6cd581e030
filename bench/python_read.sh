#!/usr/bin/env bash
# Size and read time of a run's samples as sample files, as one digraph6
# file and through ombrel.read; and the in-process run against the CLI's.
# usage: bench/python_read.sh BUILD_DIR [N_VARS N_SAMPLES N_ITS]
set -euo pipefail
build=${1:?usage: bench/python_read.sh BUILD_DIR [N_VARS N_SAMPLES N_ITS]}
n=${2:-30} samples=${3:-10000} its=${4:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cli"
export PYTHONPATH="$build/python"
python=$(sed -n 's/^_Python3_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
"$python" - "$build/ombrel" "$work" "$n" "$samples" "$its" <<'PY'
import os, shutil, subprocess, sys, time
import numpy as np
import ombrel

binary, work, n, samples, its = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
args = ["--seed", "1", "--trace", "--quiet", str(n), str(its), str(samples)]

def best(f, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]

def fresh(run, runs=5):
    """The median time of run(folder), each time into a new empty folder."""
    times = []
    for k in range(runs):
        folder = os.path.join(work, "run%d" % k, "")
        os.makedirs(folder)
        start = time.perf_counter()
        run(folder)
        times.append(time.perf_counter() - start)
        shutil.rmtree(folder)
    return sorted(times)[len(times) // 2]

cli = fresh(lambda folder: subprocess.run([binary] + args + [folder], check=True,
                                          stdout=subprocess.DEVNULL))
inproc = fresh(lambda folder: ombrel.run_command(args + [folder]))
subprocess.run([binary] + args + [work + "/cli/"], check=True, stdout=subprocess.DEVNULL)
names = [f for f in os.listdir(work + "/cli") if f.endswith(".rNet")]
size = sum(os.path.getsize(os.path.join(work, "cli", f)) for f in names)
read = best(lambda: ombrel.read(work + "/cli/"))
run = ombrel.read(work + "/cli/")
d6 = os.path.join(work, "Samples.n%d.i%d.d6" % (n, its))
with open(d6, "w") as f:
    f.write("".join(ombrel.digraph6.encode(g) + "\n" for g in run.graphs))
read_d6 = best(lambda: ombrel.digraph6.read_file(d6))
sample = best(lambda: ombrel.sample(n, n_its=its, n_samples=samples, seed=1))
print(f"{samples} samples on {n} nodes, {its} iterations apart (medians of 5)")
print(f"  sample files: {len(names)} files, {size / 1e6:.1f} MB; ombrel.read {read:.3f} s")
print(f"  one .d6 file: {os.path.getsize(d6) / 1e6:.2f} MB; digraph6.read_file {read_d6:.3f} s")
print(f"  run: CLI {cli:.3f} s, in-process {inproc:.3f} s (ratio {inproc / cli:.2f}); "
      f"ombrel.sample with the read-back {sample:.3f} s")
PY
