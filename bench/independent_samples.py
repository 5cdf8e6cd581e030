#!/usr/bin/env python3
"""Independent samples against today's replica exchange, per number of nodes.

For each n: `ombrel --independent N` (K chains from random-DAG starts) and
`ombrel --replicas auto` from the empty graph with the same chains and
threads, each followed by `ombrel-stats`. Prints the method, warm-up
iterations, spacing, iterations per second per thread, R-hat and bulk and
tail ESS of every measure, and the wall time from the first iteration to
the last sample. A whole-command timing: run it on a machine otherwise
idle, and give the thread count with the figures.

  python3 bench/independent_samples.py --build build/default --threads 8 --nodes 50 100

With --agree, each n is also checked against an independent route: replica
runs from the empty graph and from the complete undirected graph (every
pair a line), long enough to leave their poor starts (--agree-samples
n:S, samples of 1000 iterations, half dropped), and every mean of the
independent samples must lie within 4 combined MCSE of each.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

MEASURES = ["arrows", "lines", "edges", "components", "largest_component",
            "undirected", "directed", "dag_model"]

# The replica runs of the comparison: samples of 1000 iterations, as in the
# runs from the empty graph they stand for; half dropped by ombrel-stats.
REPLICA_SAMPLES = {16: 2000, 30: 2000, 50: 2000, 75: 4000, 100: 4000, 200: 4000}


def run(cmd):
    began = time.monotonic()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return done, time.monotonic() - began


def stats(build, folder, burn_in):
    out = os.path.join(folder, "stats.json")
    cmd = [os.path.join(build, "ombrel-stats"), "--json", out, folder]
    if burn_in is not None:
        cmd[1:1] = ["--burn-in", str(burn_in)]
    done, _ = run(cmd)
    if done.returncode not in (0, 1):
        sys.exit("ombrel-stats failed: " + done.stderr)
    with open(out) as f:
        return json.load(f)["runs"][0]["measures"]


def figures(measures):
    cells = []
    for m in MEASURES:
        f = measures.get(m, {})
        r, b, t = f.get("r_hat"), f.get("ess_bulk"), f.get("ess_tail")
        if r is None:
            cells.append(f"{m} const")
        else:
            cells.append(f"{m} {r:.3f}/{b:.0f}/{t:.0f}")
    return cells


def shuffled_reference(build, folder, reps=100):
    """The 1% point of bulk and tail ESS and the 99% point of R-hat, by
    measure, that ombrel-stats gives the same kept values shuffled among
    chains and positions: what independent draws of that distribution would
    show. Kept samples beyond them are correlated, not unlucky."""
    names = sorted(f for f in os.listdir(folder) if f.startswith("Trace."))
    tables = []
    for name in names:
        with open(os.path.join(folder, name)) as f:
            tables.append([line.rstrip("\n").split(",") for line in f])
    header = tables[0][0]
    values = [row[3:] for t in tables for row in t[1:]]
    rng = random.Random(1)
    found = {}
    for _ in range(reps):
        rng.shuffle(values)
        with tempfile.TemporaryDirectory() as d:
            i = 0
            for name, t in zip(names, tables):
                with open(os.path.join(d, name), "w") as f:
                    f.write(",".join(header) + "\n")
                    for row in t[1:]:
                        f.write(",".join(row[:3] + values[i]) + "\n")
                        i += 1
            for m, fig in stats(build, d, 0).items():
                if fig.get("ess_tail") is not None:
                    found.setdefault(m, []).append((fig["ess_bulk"], fig["ess_tail"],
                                                    fig["r_hat"]))
    low = lambda xs: sorted(xs)[len(xs) // 100]
    high = lambda xs: sorted(xs)[len(xs) - 1 - len(xs) // 100]
    return {m: (low([x[0] for x in v]), low([x[1] for x in v]), high([x[2] for x in v]))
            for m, v in found.items()}


def independent(build, n, samples, chains, threads, seed):
    with tempfile.TemporaryDirectory() as d:
        path = d + "/"
        done, wall = run([os.path.join(build, "ombrel"), "--independent", str(samples),
                          "--chains", str(chains), "--threads", str(threads), "--seed",
                          str(seed), str(n), path])
        # 4: every sample written, their verdict failed (the record says so).
        if done.returncode not in (0, 4):
            sys.exit(f"ombrel --independent on {n} nodes: {done.stderr}")
        with open(os.path.join(d, f"Independent.n{n}.json")) as f:
            rec = json.load(f)
        measures = stats(build, d, 0)
        reference = shuffled_reference(build, d)
    per_chain = rec["warm_up_iterations"] + max(rec["written"]) * rec["spacing"]
    return {"method": rec["method"], "warm_up": rec["warm_up_iterations"],
            "spacing": rec["spacing"], "rate": chains * per_chain / wall / threads,
            "wall": wall, "measures": measures, "reference": reference}


def complete_undirected(n, folder):
    """A sample file holding the complete undirected graph on n nodes."""
    name = os.path.join(folder, "complete.rNet")
    with open(name, "w") as f:
        f.write(",".join(f"V{i + 1}" for i in range(n)) + "\n")
        for i in range(n):
            f.write(",".join("0" if i == j else "1" for j in range(n)) + "\n")
    return name


def replicas(build, n, chains, threads, seed, samples=None, complete=False):
    samples = samples or REPLICA_SAMPLES.get(n, 4000)
    with tempfile.TemporaryDirectory() as d:
        path = d + "/"
        start = ["--start", complete_undirected(n, d)] if complete else []
        done, wall = run([os.path.join(build, "ombrel"), "--replicas", "auto", "--chains",
                          str(chains), "--threads", str(threads), "--seed", str(seed),
                          "--trace", "--no-samples", "--quiet"] + start +
                         [str(n), "1000", str(samples), path])
        if done.returncode != 0:
            sys.exit(f"ombrel --replicas auto on {n} nodes: {done.stderr}")
        copies = next(int(line.split()[1]) for line in done.stdout.splitlines()
                      if line.startswith("Replicas: "))
        measures = stats(build, d, None)
    where = "complete undirected" if complete else "empty"
    return {"method": f"replicas auto ({copies} copies), {where} start, {samples} samples",
            "warm_up": samples // 2 * 1000, "spacing": 1000,
            "rate": chains * copies * samples * 1000 / wall / threads, "wall": wall,
            "measures": measures}


def agreement(ours, theirs):
    """Every measure's |difference of means| in combined MCSE; the largest."""
    cells, worst = [], 0.0
    for m in MEASURES:
        a, b = ours["measures"].get(m, {}), theirs["measures"].get(m, {})
        if a.get("mcse_mean") is None or b.get("mcse_mean") is None:
            continue
        z = abs(a["mean"] - b["mean"]) / (a["mcse_mean"] ** 2 + b["mcse_mean"] ** 2) ** 0.5
        worst = max(worst, z)
        cells.append(f"{m} {a['mean']:.3f} vs {b['mean']:.3f} ({z:.2f})")
    return cells, worst


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build/default")
    p.add_argument("--nodes", type=int, nargs="+", default=[50, 100])
    p.add_argument("--chains", type=int, default=8)
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--samples", type=int, default=400)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--no-replicas", action="store_true", help="skip the comparison runs")
    p.add_argument("--agree", action="store_true",
                   help="check the means against replica runs from the empty and the "
                        "complete undirected graph")
    p.add_argument("--agree-samples", nargs="+", default=["50:4000", "100:12000"],
                   help="n:S, the replica runs' samples for --agree")
    a = p.parse_args()
    agree_samples = dict(tuple(int(x) for x in item.split(":")) for item in a.agree_samples)
    print(f"{a.chains} chains on {a.threads} threads, seed {a.seed}; "
          f"R-hat/bulk ESS/tail ESS per measure")
    for n in a.nodes:
        rows = [independent(a.build, n, a.samples, a.chains, a.threads, a.seed)]
        if not a.no_replicas:
            rows.append(replicas(a.build, n, a.chains, a.threads, a.seed))
        for r in rows:
            print(f"n {n}: {r['method']}: warm-up {r['warm_up']} its, spacing {r['spacing']}, "
                  f"{r['rate']:.3g} its/s per thread, wall {r['wall']:.1f} s")
            print("    " + "; ".join(figures(r["measures"])))
            if "reference" in r:
                beyond = []
                for m, (bulk, tail, rhat) in r["reference"].items():
                    f = r["measures"][m]
                    if f.get("ess_bulk") is not None and f["ess_bulk"] < bulk:
                        beyond.append(f"{m} bulk ESS {f['ess_bulk']:.0f} < {bulk:.0f}")
                    if f.get("ess_tail") is not None and f["ess_tail"] < tail:
                        beyond.append(f"{m} tail ESS {f['ess_tail']:.0f} < {tail:.0f}")
                    if f.get("r_hat") is not None and f["r_hat"] > rhat:
                        beyond.append(f"{m} R-hat {f['r_hat']:.3f} > {rhat:.3f}")
                print("    beyond what the same values shuffled show 99 times in 100: " +
                      ("; ".join(beyond) if beyond else "nothing"))
        sys.stdout.flush()
        if a.agree:
            for complete in (False, True):
                other = replicas(a.build, n, a.chains, a.threads, a.seed + 1,
                                 agree_samples.get(n), complete)
                print(f"n {n}: {other['method']}: wall {other['wall']:.1f} s")
                print("    " + "; ".join(figures(other["measures"])))
                cells, worst = agreement(rows[0], other)
                verdict = "agree" if worst <= 4 else "DISAGREE"
                print(f"    means (independent vs replicas, |difference| in combined MCSE): "
                      f"{verdict}, largest {worst:.2f}")
                print("    " + "; ".join(cells))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
