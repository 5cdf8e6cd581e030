#!/usr/bin/env python3
"""Coverage of ombrel-stats' intervals for rare indicators, on 7 nodes.

Over many seeds, runs of 7 nodes are analysed by ombrel-stats --json, and
each 95% interval is held to the exact figure `ombrel-count 7 --stats`
gives: the Wilson interval of the fraction of undirected graphs, of
directed graphs (no line) and of DAG models, and the interval of the
number of valid graphs estimated from the first and the last (a zero-hit
fraction gives only a lower bound on the count, which then must hold). The
old interval, the mean plus or minus 1.96 MCSE, is counted beside it (no
interval at all when no kept sample is a hit).

Two kinds of run: `ombrel --independent 400 --chains 4` (about one
undirected graph in 400: mostly zero to three hits) and plain chains from
the empty graph, `--chains 4 7 1000 1000` with half dropped (about six).

  python3 bench/rare_coverage.py --build build/default --seeds 200 --jobs 4

Prints, per kind and measure, the seeds, the hits (mean, and how many runs
had none), and the coverage of both intervals; about 95% is right, and
with S seeds a coverage below 95% - 2 sqrt(0.95 * 0.05 / S) is a miss.
Then how many of the runs the verdict calls not good enough, and the
warnings by measure; for the independent runs also the same for their
kept values shuffled among chains and positions (independent draws of the
same values: what the verdict says of samples each truly worth one draw).
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

INDICATORS = ["undirected", "directed", "dag_model"]
ESTIMATES = {"undirected graphs": "undirected", "DAG models": "dag_model"}

KINDS = {
    "independent 400, 4 chains": ["--independent", "400", "--chains", "4"],
    "plain 4 chains x 1000 samples, 1000 its": ["--trace", "--no-samples", "--chains", "4"],
}


def exact(build):
    """The exact fractions of the indicators, and the number of valid graphs."""
    out = subprocess.run([os.path.join(build, "ombrel-count"), "--threads", "4", "7", "--stats"],
                         capture_output=True, text=True, check=True).stdout
    fractions = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[0] in INDICATORS:
            fractions[parts[0]] = float(Fraction(parts[1]))
    valid = int(re.search(r"valid and free of cycles through an arrow: (\d+)", out).group(1))
    return fractions, valid


def one_run(build, kind, seed):
    with tempfile.TemporaryDirectory() as d:
        path = d + "/"
        args = [os.path.join(build, "ombrel")] + KINDS[kind] + ["--threads", "1", "--seed",
                                                               str(seed), "7"]
        if "--independent" not in args:
            args += ["1000", "1000"]
        done = subprocess.run(args + [path], capture_output=True, text=True)
        # 4: independent samples all written whose verdict failed: counted.
        if done.returncode not in (0, 4):
            sys.exit(f"{' '.join(args)}: {done.stderr}")
        figures = analyse(build, path, seed)
        if "--independent" in args:
            figures["shuffled"] = analyse(build, shuffled_copy(path, seed), seed)
        return figures


def analyse(build, path, seed):
    out = os.path.join(path, "figures.json")
    stats = subprocess.run([os.path.join(build, "ombrel-stats"), "--json", out, path],
                           capture_output=True, text=True)
    if stats.returncode not in (0, 1):
        sys.exit(f"ombrel-stats on seed {seed}: {stats.stderr}")
    with open(out) as f:
        return json.load(f)["runs"][0]


def shuffled_copy(path, seed):
    """The run's traces with their rows' measures shuffled among chains and
    positions, beside its record: truly independent draws of the same
    values, which the verdict should call good but 1 - (0.99)^k of the time."""
    copy = os.path.join(path, "shuffled", "")
    os.makedirs(copy)
    names = sorted(n for n in os.listdir(path) if n.startswith("Trace."))
    tables = []
    for name in names:
        with open(os.path.join(path, name)) as f:
            tables.append([line.rstrip("\n").split(",") for line in f])
    values = [row[3:] for t in tables for row in t[1:]]
    random.Random(seed).shuffle(values)
    i = 0
    for name, t in zip(names, tables):
        with open(os.path.join(copy, name), "w") as f:
            f.write(",".join(t[0]) + "\n")
            for row in t[1:]:
                f.write(",".join(row[:3] + values[i]) + "\n")
                i += 1
    record = next(n for n in os.listdir(path) if n.startswith("Independent."))
    shutil.copy(os.path.join(path, record), copy)
    return copy


def tally(runs, fractions, valid):
    rows = {}
    for r in runs:
        kept = r["kept_per_chain"] * len(r["chains"])
        for m in INDICATORS:
            f = r["measures"][m]
            row = rows.setdefault(m, {"hits": 0, "none": 0, "wilson": 0, "mcse": 0, "n": 0})
            hits = round(f["mean"] * kept)
            row["n"] += 1
            row["hits"] += hits
            row["none"] += hits == 0
            p = fractions[m]
            row["wilson"] += f["interval_lo"] <= p <= f["interval_hi"]
            if f["mcse_mean"] is not None:
                row["mcse"] += abs(f["mean"] - p) <= 1.96 * f["mcse_mean"]
        for e in r["estimates"]:
            name = "count from " + e["from"]
            row = rows.setdefault(name, {"hits": 0, "none": 0, "wilson": 0, "mcse": 0, "n": 0})
            row["n"] += 1
            row["hits"] += e["hits"]
            row["none"] += e["hits"] == 0
            lo = e.get("count_lo")
            hi = e.get("count_hi") if e.get("count") is not None else float("inf")
            row["wilson"] += lo is not None and lo <= valid <= hi
            m = r["measures"][ESTIMATES[e["from"]]]
            if m["mcse_mean"] is not None and e["hits"] > 0:
                low = m["mean"] - 1.96 * m["mcse_mean"]
                high = m["mean"] + 1.96 * m["mcse_mean"]
                size = e["class_size"]
                row["mcse"] += low > 0 and size / min(high, 1) <= valid <= size / low
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build/default")
    p.add_argument("--seeds", type=int, default=200)
    p.add_argument("--jobs", type=int, default=4)
    a = p.parse_args()
    fractions, valid = exact(a.build)
    print(f"7 nodes: exact fractions {fractions}; {valid} valid graphs")
    for kind in KINDS:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            runs = list(pool.map(lambda s: one_run(a.build, kind, s), range(1, a.seeds + 1)))
        print(f"\n{kind}: seeds 1 to {a.seeds}")
        print(f"{'measure':<28}{'mean hits':>10}{'no hit':>8}{'Wilson':>9}{'+-1.96 MCSE':>13}")
        for m, row in tally(runs, fractions, valid).items():
            n = row["n"]
            print(f"{m:<28}{row['hits'] / n:>10.2f}{row['none']:>8}"
                  f"{100 * row['wilson'] / n:>8.1f}%{100 * row['mcse'] / n:>12.1f}%")
        # How often the verdict calls such a run not good enough, and on what.
        failing = {}
        for r in runs:
            for w in r["warnings"]:
                failing[w.split(":")[0]] = failing.get(w.split(":")[0], 0) + 1
        bad = sum(not r["good"] for r in runs)
        print(f"verdict: NOT GOOD ENOUGH on {bad} of {len(runs)} seeds; warnings by measure: "
              + ", ".join(f"{m} {k}" for m, k in sorted(failing.items())))
        if all("shuffled" in r for r in runs):
            failing = {}
            for r in runs:
                for w in r["shuffled"]["warnings"]:
                    failing[w.split(":")[0]] = failing.get(w.split(":")[0], 0) + 1
            bad = sum(not r["shuffled"]["good"] for r in runs)
            print(f"the same values shuffled (independent draws): NOT GOOD ENOUGH on {bad} of "
                  f"{len(runs)}; warnings by measure: "
                  + ", ".join(f"{m} {k}" for m, k in sorted(failing.items())))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
