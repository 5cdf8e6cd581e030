#!/usr/bin/env python3
"""The independent mode's means under bounds and an edge weight against the
exact means of the same target (`ombrel-count --stats` with its options).

For each target and each seed: `ombrel --independent N --chains K` on n
nodes; the mean of every measure over the seeds' samples pooled, and its
z against the exact mean with the exact variance over all the samples, as
if each were one independent draw. |z| beyond 3 is a finding.

  python3 bench/independent_bounded.py --build build/default --nodes 7 --seeds 10
"""
import argparse
import csv
import glob
import math
import os
import subprocess
import sys
import tempfile

MEASURES = ["arrows", "lines", "edges", "components", "largest_component",
            "undirected", "directed", "dag_model"]

TARGETS = [
    ["--max-parents", "2"],
    ["--max-degree", "3"],
    ["--max-edges", "8"],
    ["--edge-weight", "0.3"],
    ["--max-degree", "4", "--max-parents", "1"],
]


def exact(build, n, target):
    out = subprocess.run([os.path.join(build, "ombrel-count"), "--stats"] + target + [str(n)],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    figures = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[0] in MEASURES:
            figures[parts[0]] = (float(parts[3]), float(parts[4]))
    return figures


def sampled(build, n, target, seed, samples, chains, threads):
    with tempfile.TemporaryDirectory() as d:
        cmd = [os.path.join(build, "ombrel"), "--independent", str(samples), "--chains",
               str(chains), "--threads", str(threads), "--seed", str(seed)] + target
        done = subprocess.run(cmd + [str(n), d + "/"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
        # 4: every sample written, their verdict failed; the means still count.
        if done.returncode not in (0, 4):
            sys.exit(" ".join(cmd) + ": status %d: %s" % (done.returncode, done.stderr))
        rows = []
        for name in glob.glob(d + "/Trace.*.csv"):
            with open(name) as f:
                rows += list(csv.DictReader(f))
        return rows


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default="build/default")
    p.add_argument("--nodes", type=int, default=7)
    p.add_argument("--seeds", type=int, default=10)
    p.add_argument("--samples", type=int, default=400)
    p.add_argument("--chains", type=int, default=4)
    p.add_argument("--threads", type=int, default=4)
    a = p.parse_args()
    print("| target | measure | exact mean | sampled mean | z |")
    print("|---|---|---:|---:|---:|")
    for target in TARGETS:
        truth = exact(a.build, a.nodes, target)
        rows = []
        for seed in range(1, a.seeds + 1):
            rows += sampled(a.build, a.nodes, target, seed, a.samples, a.chains, a.threads)
        for m in MEASURES:
            mean, var = truth[m]
            seen = sum(float(r[m]) for r in rows) / len(rows)
            z = (seen - mean) / math.sqrt(var / len(rows)) if var > 0 else float("nan")
            print("| %s | %s | %.4f | %.4f | %+.2f |" % (" ".join(target), m, mean, seen, z))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
