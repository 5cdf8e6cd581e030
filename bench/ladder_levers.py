#!/usr/bin/env python3
"""The levers of the replica ladder, measured from the empty graph.

For each n: `ombrel --replicas auto` with exchanges every 1000 iterations
(today's defaults), against fewer copies (auto's count times 0.75 and 0.5,
the lowest weight kept by the rule) and against exchanges every 250 and 100
iterations; every run with `--trace --no-samples` from the empty graph,
followed by `ombrel-stats` (its default burn-in: the first half). Prints,
per run: the wall time of the whole command, the lowest exchange rate of a
pair of neighbouring copies (pooled over the chains), the round trips in all
and per copy per second of a chain's time, the largest R-hat and the
smallest bulk and tail ESS over the measures, and the ESS per second of the
slowest measure (its bulk ESS over the wall time). A whole-command timing:
run it on a machine otherwise idle, and give the chains and threads with
the figures.

  python3 bench/ladder_levers.py --build build/default --chains 6 --threads 6 --nodes 50 100
"""
import argparse
import csv
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

MEASURES = ["arrows", "lines", "edges", "components", "largest_component",
            "undirected", "directed", "dag_model"]

LEVERS = ["auto", "x0.75", "x0.5", "swap250", "swap100"]

# Samples of 1000 iterations, as in the comparison with independent samples.
SAMPLES = {16: 2000, 30: 2000, 50: 2000, 75: 4000, 100: 4000, 200: 4000}


def run(cmd):
    began = time.monotonic()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return done, time.monotonic() - began


def lowest_exchange_rate(folder):
    """The lowest rate of a pair of neighbouring copies, its proposals and
    acceptances summed over the chains."""
    tried, taken = {}, {}
    for name in glob.glob(os.path.join(folder, "Exchange.*.csv")):
        with open(name) as f:
            for row in csv.DictReader(f):
                k = int(row["pair"])
                tried[k] = tried.get(k, 0) + int(row["proposed"])
                taken[k] = taken.get(k, 0) + int(row["accepted"])
    return min(taken[k] / tried[k] for k in tried if tried[k] > 0)


def round_trips(folder):
    (name,) = glob.glob(os.path.join(folder, "Run.*.json"))
    with open(name) as f:
        record = json.load(f)
    copies = record["replicas"]["copies"]
    chains = record["chain_results"]
    trips = sum(c["round_trips"] for c in chains)
    seconds = sum(c["seconds"] for c in chains)
    return copies, trips, trips / (copies * seconds)


def stats(build, folder):
    out = os.path.join(folder, "stats.json")
    done, _ = run([os.path.join(build, "ombrel-stats"), "--json", out, folder])
    if done.returncode not in (0, 1):
        sys.exit("ombrel-stats failed: " + done.stderr)
    with open(out) as f:
        measures = json.load(f)["runs"][0]["measures"]
    found = [measures[m] for m in MEASURES if measures.get(m, {}).get("r_hat") is not None]
    return (max(m["r_hat"] for m in found), min(m["ess_bulk"] for m in found),
            min(m["ess_tail"] for m in found))


def lever(build, n, copies, swap_every, a):
    samples = a.samples or SAMPLES.get(n, 4000)
    with tempfile.TemporaryDirectory() as d:
        cmd = [os.path.join(build, "ombrel"), "--replicas", str(copies), "--swap-every",
               str(swap_every), "--chains", str(a.chains), "--threads", str(a.threads),
               "--seed", str(a.seed), "--trace", "--no-samples", "--quiet", str(n), "1000",
               str(samples), d + "/"]
        done, wall = run(cmd)
        if done.returncode != 0:
            sys.exit(f"{' '.join(cmd)}: {done.stderr}")
        trips_copies, trips, rate = round_trips(d)
        r_hat, bulk, tail = stats(build, d)
        return {"copies": trips_copies, "swap_every": swap_every, "wall": wall,
                "lowest_rate": lowest_exchange_rate(d), "trips": trips, "trip_rate": rate,
                "r_hat": r_hat, "bulk": bulk, "tail": tail, "ess_per_s": bulk / wall,
                "warned": "hardly pass" in done.stderr}


def auto_copies(build, n):
    """The copies of --replicas auto on n nodes, as the run says them."""
    with tempfile.TemporaryDirectory() as d:
        done, _ = run([os.path.join(build, "ombrel"), "--replicas", "auto", "--trace",
                       "--no-samples", "--quiet", str(n), "0", "1", d + "/"])
    return next(int(line.split()[1]) for line in done.stdout.splitlines()
                if line.startswith("Replicas: "))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build/default")
    p.add_argument("--nodes", type=int, nargs="+", default=[50, 100])
    p.add_argument("--chains", type=int, default=6)
    p.add_argument("--threads", type=int, default=6)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--samples", type=int, help="samples per chain (default: by n, as above)")
    p.add_argument("--levers", nargs="+", default=LEVERS, choices=LEVERS,
                   help="the runs, each against today's auto ladder and swap interval")
    a = p.parse_args()
    print(f"{a.chains} chains on {a.threads} threads, samples of 1000 "
          f"iterations from the empty graph; ESS/s: the slowest measure's bulk ESS over "
          f"the wall time")
    print("| n | seed | copies | swap every | wall s | lowest exchange rate | round trips | "
          "per copy per s | max R-hat | min bulk ESS | min tail ESS | ESS/s |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for n in a.nodes:
        auto = auto_copies(a.build, n)
        levers = {"auto": (auto, 1000), "x0.75": (round(auto * 0.75), 1000),
                  "x0.5": (round(auto * 0.5), 1000), "swap250": (auto, 250),
                  "swap100": (auto, 100)}
        for name in a.levers:
            copies, swap_every = levers[name]
            f = lever(a.build, n, copies, swap_every, a)
            label = f"{f['copies']}" + (" (auto)" if copies == auto else "")
            warned = " (warned)" if f["warned"] else ""
            print(f"| {n} | {a.seed} | {label} | {swap_every} | {f['wall']:.1f} | "
                  f"{100 * f['lowest_rate']:.1f}%{warned} | {f['trips']} | "
                  f"{f['trip_rate']:.3g} | {f['r_hat']:.3f} | {f['bulk']:.0f} | "
                  f"{f['tail']:.0f} | {f['ess_per_s']:.3g} |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
