#!/usr/bin/env python3
"""Whether the independent mode's samples are each worth one draw.

Calibration (small n, default 7 nodes): runs `ombrel --independent N` for
many seeds and prints, per measure, the spread (standard deviation) of the
runs' means over the exact standard error sqrt(var / N) of N independent
draws, the variance from `ombrel-count n --stats`. A ratio of 1 is right;
above it the samples are worth 1 / ratio^2 draws each. Beside it, the
interval in which the ratio of samples that are worth one draw each falls
95 times in 100 with that many seeds, and the mean of the means against the
exact mean (in standard errors of that mean, from the spread).

  python3 bench/spacing_calibration.py --build build/default --seeds 300

With --reference (larger n, a few seeds): each run's kept bulk and tail ESS
from `ombrel-stats --burn-in 0` against the 1% point of what the same kept
values shuffled among chains and positions show (independent draws by
construction), and the warm-up's autocorrelation time beside the kept
samples' one, per measure.

  python3 bench/spacing_calibration.py --build build/default --nodes 30 --chains 8 \\
      --seeds 5 --reference
"""
import argparse
import csv
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from independent_samples import MEASURES, shuffled_reference, stats  # noqa: E402


def exact_moments(build, n):
    """Mean and variance of every measure under the uniform target."""
    done = subprocess.run([os.path.join(build, "ombrel-count"), str(n), "--stats"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"ombrel-count {n} --stats failed: {done.stderr}")
    moments, table = {}, False
    for line in done.stdout.splitlines():
        cells = line.split()
        if cells[:2] == ["measure", "mean"]:
            table = True
        elif table and len(cells) == 5 and cells[0] in MEASURES:
            moments[cells[0]] = (float(cells[3]), float(cells[4]))
    return moments


def one_run(build, n, samples, chains, seed, threads=1, folder=None):
    """A run's record and its kept measures, one list per chain; in `folder`
    when given (and left there for the caller), else in one removed after."""
    d = folder or tempfile.mkdtemp(prefix="ombrel-calibration-")
    try:
        cmd = [os.path.join(build, "ombrel"), "--independent", str(samples), "--chains",
               str(chains), "--threads", str(threads), "--seed", str(seed), str(n), d + "/"]
        done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # 4: every sample written, their verdict failed: a seed to count.
        if done.returncode not in (0, 4):
            sys.exit(f"{' '.join(cmd)}: exit {done.returncode}: {done.stderr}")
        with open(os.path.join(d, f"Independent.n{n}.json")) as f:
            record = json.load(f)
        kept = []
        for name in sorted(x for x in os.listdir(d) if x.startswith("Trace.")):
            with open(os.path.join(d, name)) as f:
                kept.append([{m: float(row[m]) for m in MEASURES} for row in csv.DictReader(f)])
        return record, kept
    finally:
        if not folder:
            for x in os.listdir(d):
                os.remove(os.path.join(d, x))
            os.rmdir(d)


def chi2_quantile(p, k):
    """Wilson-Hilferty: the p quantile of chi-square with k degrees of freedom."""
    z = statistics.NormalDist().inv_cdf(p)
    return k * (1 - 2 / (9 * k) + z * math.sqrt(2 / (9 * k))) ** 3


def ratio_band(s, samples, mean, var):
    """The 95% band of the ratio for S runs of N independent draws. The
    sample variance of S means is sigma^2/N times about chi-square(nu)/nu,
    nu = S - 1 for means that spread normally; for a 0/1 measure the means
    of N draws are skewed (at 1 in 360 and N = 400, about one hit a run),
    their excess kurtosis (1 - 6 p (1 - p)) / (p (1 - p) N), so nu =
    2 / (2 / (S - 1) + kurtosis / S), which matches N Bernoulli draws
    simulated."""
    nu = s - 1
    if var > 0 and abs(var - mean * (1 - mean)) <= 1e-9 * max(var, 1e-300):
        kurtosis = (1 - 6 * var) / (var * samples)
        nu = 2 / (2 / (s - 1) + kurtosis / s)
    return (math.sqrt(chi2_quantile(0.025, nu) / nu), math.sqrt(chi2_quantile(0.975, nu) / nu))


def calibrate(a):
    moments = exact_moments(a.build, a.nodes)
    seeds = range(a.first_seed, a.first_seed + a.seeds)
    with ThreadPoolExecutor(a.jobs) as pool:
        runs = list(pool.map(lambda s: one_run(a.build, a.nodes, a.samples, a.chains, s),
                             seeds))
    spacings = [r["spacing"] for r, _ in runs]
    warm = [r["warm_up_iterations"] for r, _ in runs]
    seconds = [r["seconds"] for r, _ in runs]
    print(f"{a.nodes} nodes, --independent {a.samples} --chains {a.chains}, "
          f"{len(runs)} seeds from {a.first_seed}")
    print(f"spacing: median {statistics.median(spacings):.0f} "
          f"(from {min(spacings)} to {max(spacings)}); warm-up iterations per chain: median "
          f"{statistics.median(warm):.0f}, mean {statistics.mean(warm):.0f}; seconds per run (1 thread): median "
          f"{statistics.median(seconds):.2f}")
    s = len(runs)
    # The sample variance of S means of N independent draws is sigma^2/N
    # times chi-square(S-1)/(S-1): the 95% band of the ratio for draws.
    low, high = ratio_band(s, a.samples, 0, 0)
    print(f"ratio of independent draws, 95 times in 100 with {s} seeds: {low:.3f} to {high:.3f} "
          f"(of a 0/1 measure: its band column)")
    # Where the excess comes from: the runs whose spacing is below the
    # median, and the others.
    middle = statistics.median(spacings)
    short = [r["spacing"] < middle for r, _ in runs]
    print(f"{'measure':<18}{'exact mean':>12}{'mean of means':>15}{'bias z':>8}"
          f"{'exact se':>10}{'spread':>10}{'ratio':>8}{'band':>14}{'draws/sample':>14}"
          f"{'ratio, spacing < median':>26}{'>= median':>11}")
    for m in MEASURES:
        if m not in moments:
            continue
        mean, var = moments[m]
        means = []
        for _, kept in runs:
            values = [row[m] for chain in kept for row in chain]
            means.append(sum(values) / len(values))
        se = math.sqrt(var / a.samples)
        spread = statistics.stdev(means)
        grand = statistics.fmean(means)
        z = (grand - mean) / (spread / math.sqrt(s)) if spread > 0 else 0.0
        ratio = spread / se
        band = ratio_band(s, a.samples, mean, var)
        # About the exact mean, which the run's means share.
        part = [math.sqrt(statistics.fmean([(x - mean) ** 2 for x, s_ in zip(means, short)
                                            if s_ == want])) / se
                if short.count(want) > 0 else float("nan") for want in (True, False)]
        print(f"{m:<18}{mean:>12.5f}{grand:>15.5f}{z:>8.2f}{se:>10.5f}{spread:>10.5f}"
              f"{ratio:>8.3f}{band[0]:>8.3f}-{band[1]:.3f}{1 / ratio ** 2:>14.3f}"
              f"{part[0]:>26.3f}{part[1]:>11.3f}")
    missed_rare(runs, moments, a.samples)


def missed_rare(runs, moments, samples):
    """The runs whose window that ended the warm-up held no undirected graph,
    and the others: a window that misses the rare value looks fast."""
    if "undirected" not in moments:
        return
    held = [r["warm_up"]["undirected"]["mean"] > 0 for r, _ in runs]
    # The longest window: all but the first eighth of the records.
    longest = [r["window_iterations"] >= 0.8 * r["warm_up_iterations"] for r, _ in runs]
    none_longest = sum(1 for h, l in zip(held, longest) if l and not h)
    print(f"passed on the longest window: {sum(longest)} runs, {none_longest} of them "
          f"without an undirected graph in it")
    print(f"{'window that passed':<20}{'runs':>6}{'median spacing':>16}"
          + "".join(f"{m:>19}" for m in ("undirected", "largest_component", "lines")))
    for want, name in ((False, "held no undirected"), (True, "held undirected")):
        part = [x for x, h in zip(runs, held) if h == want]
        if not part:
            continue
        row = f"{name:<20}{len(part):>6}{statistics.median(r['spacing'] for r, _ in part):>16.0f}"
        for m in ("undirected", "largest_component", "lines"):
            mean, var = moments[m]
            means = [statistics.fmean(row_[m] for chain in kept for row_ in chain)
                     for _, kept in part]
            # About the exact mean, as the split by spacing above.
            row += f"{math.sqrt(statistics.fmean([(x - mean) ** 2 for x in means]) / (var / samples)):>19.3f}"
        print(row)


def reference(a):
    print(f"{a.nodes} nodes, --independent {a.samples} --chains {a.chains}; kept ESS "
          f"bulk/tail against the 1% point of the same values shuffled (in brackets); "
          f"autocorrelation time in iterations, warm-up window vs kept samples")
    for seed in range(a.first_seed, a.first_seed + a.seeds):
        with tempfile.TemporaryDirectory() as d:
            record, _ = one_run(a.build, a.nodes, a.samples, a.chains, seed, a.threads, d)
            kept = stats(a.build, d, 0)
            ref = shuffled_reference(a.build, d)
        print(f"seed {seed}: warm-up {record['warm_up_iterations']} its, spacing "
              f"{record['spacing']}, {record['seconds']:.1f} s on {a.threads} threads")
        for m in MEASURES:
            f, r = kept.get(m, {}), ref.get(m)
            if f.get("ess_bulk") is None or r is None:
                continue
            flag = " BELOW" if f["ess_bulk"] < r[0] or f["ess_tail"] < r[1] else ""
            print(f"    {m:<18} bulk {f['ess_bulk']:5.0f} [{r[0]:4.0f}]  tail "
                  f"{f['ess_tail']:5.0f} [{r[1]:4.0f}]  tau {record['warm_up'][m]['tau_iterations']:>10.0f}"
                  f" vs {record['kept'][m]['tau_iterations']:>10.0f}{flag}")
        sys.stdout.flush()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build/default")
    p.add_argument("--nodes", type=int, default=7)
    p.add_argument("--samples", type=int, default=400)
    p.add_argument("--chains", type=int, default=4)
    p.add_argument("--seeds", type=int, default=300)
    p.add_argument("--first-seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=4, help="calibration runs at once, one thread each")
    p.add_argument("--threads", type=int, default=4, help="threads of each --reference run")
    p.add_argument("--reference", action="store_true",
                   help="kept ESS against the shuffled reference instead of the exact moments")
    a = p.parse_args()
    if a.reference:
        reference(a)
    else:
        calibrate(a)


if __name__ == "__main__":
    main()
