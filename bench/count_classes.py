#!/usr/bin/env python3
"""The number of LWF classes by ombrel --count: the table of docs/counting.md
and the coverage of its interval over seeds where the count is exact.

  count_classes.py table OMBREL OUT_DIR [--nodes 9,10,12] [--seeds 1,2]
                   [--threads T] [--max-seconds S] [--target-se E]
  count_classes.py coverage OMBREL OUT_DIR [--nodes 6,7] [--seeds 1-40]
                   [--threads T] [--parallel P] [--target-se E]
  count_classes.py compare BASE_OMBREL OMBREL OUT_DIR [--nodes 7,8,10,12]
                   [--seeds 1,2] [--threads T] [--max-seconds S] [--target-se E]
  count_classes.py alternate BASE_OMBREL OMBREL OUT_DIR --max-iterations M
                   [--nodes 15] [--seeds 1] [--threads T] [--repeats R]
  count_classes.py groups COUNT_DIR... [--per 1,2,4,8,16]
  count_classes.py variance COUNT_DIR [--per G]
  count_classes.py edges COUNT_DIR...
  count_classes.py by-edges COUNT_DIR... [--per G]

`table` runs one count per size and seed, one after another, and prints a
Markdown table: ln count with its standard error, the count with its 95%
interval, the share of DAG models (exact essential graphs over the count up
to 13 nodes, the sampled share beside it), the agreement with the DAG-model
route (essential graphs over the sampled share, in combined standard
errors), the difference between the two seeds in combined standard errors,
and the time. `coverage` runs many seeds (P at a time) and counts how
often the 95% interval holds the exact count and how many estimates lie
beyond 3 standard errors. `compare` runs a baseline build and this one on
the same size, seed, threads and time limit, both at once (so that both see
the same load), and prints the ratio of their standard errors: its square
is the ratio of the times they would take to the same error. The machine's
load average is printed before and after each run. `alternate` runs a
baseline build and this one for the same iterations, one after the other
and R times in turn (so that each has the threads to itself and both see
the load's drift alike), and prints the ratio of their times, the
baseline's over this one's, and whether their histograms and estimates are
the same (a change of speed alone leaves them so).

The last three read counts already run (the folders `table` and `coverage`
leave, each holding one record and its histograms) and make the estimate
again from the histograms (count_records.py): `groups` the error from G
groups a chain for each G, and over the folders the root mean square of
the errors, and where the count is exact the spread of the estimates over
it and the mean z^2 (errors that grow with longer groups would mean
correlations that outlast them); `variance` the share of the variance of
ln count that each copy's samples carry; `edges` each copy's mean edges
over the folders against the exact mean where the classes by edges are
known, over all the samples and over each half of them; `by-edges` the
coverage of the classes by number of edges alone where they are known
(up to 7 nodes): for each number of edges not held fixed, over the folders,
how often the interval (Student's t over the record's groups) holds the
exact number, the mean z and z^2 and how many lie beyond 3 standard
errors; with --per G, from the histograms made again in G groups a chain
instead of the record's numbers (longer groups giving larger z^2 than
Student's t over them would mean errors that miss a correlation)."""
import json
import math
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import count_records

EXACT = {2: 2, 3: 11, 4: 200, 5: 11519, 6: 1853976, 7: 757557039, 8: 742204135472}


def exact_by_edges():
    """The exact numbers of classes by number of edges, from the tests' table."""
    import os
    import re
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                        "known_edge_counts.h")
    with open(path) as f:
        text = f.read()
    return {int(n): [int(v) for v in body.split(",")]
            for n, body in re.findall(r"\{(\d+), \{([\d,\s]+)\}\}", text)}


def by_edges_check(r):
    """The largest |estimate - exact| / se over the classes by number of
    edges, and how many numbers of edges had an error; None without exact."""
    exact = exact_by_edges().get(r["n"])
    if exact is None or r["log_graphs_by_edges"] is None:
        return None
    z = [abs(v - math.log(exact[r["first_edges"] + k])) / se
         for k, (v, se) in enumerate(zip(r["log_graphs_by_edges"], r["log_graphs_by_edges_se"]))
         if se]
    return max(z), len(z)


def t_975(dof):
    """Student's t's 97.5 % quantile, as the count's intervals take it."""
    few = [12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469, 2.3646, 2.3060, 2.2622, 2.2281]
    dof = max(1, dof)
    if dof < 11:
        return few[int(dof) - 1]
    z = 1.959963984540054
    return (z + (z ** 3 + z) / (4 * dof) + (5 * z ** 5 + 16 * z ** 3 + 3 * z) / (96 * dof ** 2)
            + (3 * z ** 7 + 19 * z ** 5 + 17 * z ** 3 - 15 * z) / (384 * dof ** 3))


def parse_list(text):
    out = []
    for part in text.split(","):
        if "-" in part:
            lo, hi = part.split("-")
            out.extend(range(int(lo), int(hi) + 1))
        else:
            out.append(int(part))
    return out


def options(argv):
    o = {"--nodes": None, "--seeds": "1,2", "--threads": "6", "--max-seconds": None,
         "--target-se": None, "--parallel": "1", "--max-iterations": None, "--repeats": "2"}
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] in o:
            o[argv[i]] = argv[i + 1]
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    return o, rest


def count(ombrel, out_dir, n, seed, threads, max_seconds, target_se, max_iterations=None):
    prefix = f"{out_dir}/n{n}.seed{seed}/"
    subprocess.run(["mkdir", "-p", prefix], check=True)
    cmd = [ombrel, "--count", "--seed", str(seed), "--threads", str(threads)]
    if max_seconds:
        cmd += ["--max-seconds", str(max_seconds)]
    if target_se:
        cmd += ["--target-se", str(target_se)]
    if max_iterations:
        cmd += ["--max-iterations", str(max_iterations)]
    cmd += [str(n), prefix]
    start = time.monotonic()
    run = subprocess.run(cmd, capture_output=True, text=True)
    seconds = time.monotonic() - start
    # Kept beside the record: a count with no estimate says why on its console.
    with open(f"{prefix}console.txt", "w") as f:
        f.write(run.stdout + run.stderr)
    if run.returncode not in (0, 3):
        sys.exit(f"{' '.join(cmd)} failed ({run.returncode}):\n{run.stderr}")
    with open(f"{prefix}Count.n{n}.json") as f:
        record = json.load(f)
    record["wall_seconds"] = seconds
    record["command"] = " ".join(cmd)
    return record


def sci(log_value):
    if log_value is None:
        return "-"
    e = math.floor(log_value / math.log(10))
    return f"{math.exp(log_value - e * math.log(10)):.3f}e{e}"


def share_text(r):
    d = r["dag_models"]
    exact = d["log_share"]
    sampled = f"{d['sampled']:.4g} ({d['sampled_low']:.3g} to {d['sampled_high']:.3g})"
    if exact is not None:
        return f"{math.exp(exact):.4g}", sampled
    return "-", sampled


def load():
    return f"{os.getloadavg()[0]:.1f}"


def header(o, note, columns):
    """The runs' settings, then the head of a Markdown table."""
    print(f"threads per run: {o['--threads']}; target se: {o['--target-se'] or 'default'};"
          f" time limit: {o['--max-seconds'] or 'none'} s; {note}")
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))


def compare(argv):
    o, (base, ombrel, out_dir) = options(argv)
    nodes = parse_list(o["--nodes"] or "7,8,10,12")
    seeds = parse_list(o["--seeds"])
    header(o, "both builds at once",
           ["n", "seed", "baseline ln count ± se", "ln count ± se", "se ratio (baseline / this)",
            "time ratio (its square)", "exact: z baseline, z this",
            "rounds a chain, baseline / this", "load before / after"])
    for n in nodes:
        for seed in seeds:
            before = load()
            with ThreadPoolExecutor(2) as pool:
                a, b = pool.map(lambda x: count(x[0], f"{out_dir}/{x[1]}", n, seed, o["--threads"],
                                                o["--max-seconds"], o["--target-se"]),
                                [(base, "baseline"), (ombrel, "this")])
            if None in (a["log_count"], b["log_count"]):
                print(f"| {n} | {seed} | {a['status']} | {b['status']} | - | - | - | - |"
                      f" {before} / {load()} |", flush=True)
                continue
            ratio = a["log_count_se"] / b["log_count_se"]
            zs = "-"
            if n in EXACT:
                t = math.log(EXACT[n])
                zs = (f"{(a['log_count'] - t) / a['log_count_se']:+.2f},"
                      f" {(b['log_count'] - t) / b['log_count_se']:+.2f}")
            print(f"| {n} | {seed} | {a['log_count']:.4f} ± {a['log_count_se']:.4f} |"
                  f" {b['log_count']:.4f} ± {b['log_count_se']:.4f} | {ratio:.2f} |"
                  f" {ratio * ratio:.2f} | {zs} | {a['warm_up_rounds'] + a['sample_rounds']} /"
                  f" {b['warm_up_rounds'] + b['sample_rounds']} | {before} / {load()} |", flush=True)


def alternate(argv):
    o, (base, ombrel, out_dir) = options(argv)
    nodes = parse_list(o["--nodes"] or "15")
    seeds = parse_list(o["--seeds"] if o["--seeds"] != "1,2" else "1")
    header(o, f"{o['--max-iterations']} iterations a chain, each build {o['--repeats']} times in"
              " turn, one after the other",
           ["n", "seed", "baseline times (s)", "this build's (s)", "time ratio (baseline / this)",
            "same histograms and estimate", "load before / after"])
    for n in nodes:
        for seed in seeds:
            before = load()
            times = {base: [], ombrel: []}
            same = True
            for i in range(int(o["--repeats"])):
                out = {}
                for build, name in ((base, "baseline"), (ombrel, "this")):
                    r = count(build, f"{out_dir}/{name}{i}", n, seed, o["--threads"], None,
                              o["--target-se"], o["--max-iterations"])
                    times[build].append(r["wall_seconds"])
                    with open(f"{out_dir}/{name}{i}/n{n}.seed{seed}/Count.n{n}.histograms.csv") as f:
                        out[name] = (f.read(), r["log_count"], r["log_count_se"])
                same = same and out["baseline"] == out["this"]
            ratio = sum(times[base]) / sum(times[ombrel])
            print(f"| {n} | {seed} | {', '.join(f'{t:.1f}' for t in times[base])} |"
                  f" {', '.join(f'{t:.1f}' for t in times[ombrel])} | {ratio:.3f} |"
                  f" {'yes' if same else 'NO'} | {before} / {load()} |", flush=True)


def table(argv):
    o, (ombrel, out_dir) = options(argv)
    nodes = parse_list(o["--nodes"] or "9,10,12,15,20,25,30")
    seeds = parse_list(o["--seeds"])
    header(o, f"load average {load()}",
           ["n", "seed", "ln count ± se", "count (95% interval)", "DAG share: exact / count",
            "DAG share sampled (95%)", "DAG route vs estimate", "seeds apart",
            "by edges: largest |z|", "time (s)", "status"])
    for n in nodes:
        records = []
        for seed in seeds:
            r = count(ombrel, out_dir, n, seed, o["--threads"], o["--max-seconds"],
                      o["--target-se"])
            records.append(r)
            lc, se = r["log_count"], r["log_count_se"]
            apart = "-"
            if len(records) == 2 and None not in (lc, records[0]["log_count"]):
                a, b = records
                apart = f"{(a['log_count'] - b['log_count']) / math.hypot(a['log_count_se'], b['log_count_se']):.2f}"
            exact_share, sampled_share = share_text(r)
            agreement = r["dag_models"]["agreement"]
            if lc is None:
                print(f"| {n} | {seed} | - | - | - | - | - | - | - | {r['wall_seconds']:.0f} |"
                      f" {r['status']} |")
                continue
            check = by_edges_check(r)
            edges = "-" if check is None else f"{check[0]:.2f} of {check[1]}"
            truth = f" (exact {math.log(EXACT[n]):.4f})" if n in EXACT else ""
            print(f"| {n} | {seed} | {lc:.4f} ± {se:.4f}{truth} | {sci(lc)} ({sci(lc - 1.96 * se)} to"
                  f" {sci(lc + 1.96 * se)}) | {exact_share} | {sampled_share} |"
                  f" {'-' if agreement is None else f'{agreement:.2f}'} | {apart} |"
                  f" {edges} | {r['wall_seconds']:.0f} | {r['status']} |", flush=True)


def coverage(argv):
    o, (ombrel, out_dir) = options(argv)
    nodes = parse_list(o["--nodes"] or "6,7")
    seeds = parse_list(o["--seeds"] if o["--seeds"] != "1,2" else "1-40")
    for n in nodes:
        truth = math.log(EXACT[n])
        with ThreadPoolExecutor(int(o["--parallel"])) as pool:
            records = list(pool.map(lambda s: count(ombrel, out_dir, n, s, o["--threads"],
                                                    o["--max-seconds"], o["--target-se"]), seeds))
        done = [r for r in records if r["log_count"] is not None]
        z = [(r["log_count"] - truth) / r["log_count_se"] for r in done]
        # The record's own interval (Student's t over its groups), and the
        # normal's beside it.
        inside = sum(1 for r in done if r["log_count_low"] <= truth <= r["log_count_high"])
        inside_normal = sum(1 for v in z if abs(v) <= 1.96)
        beyond3 = sum(1 for v in z if abs(v) > 3)
        mean_z = sum(z) / len(z)
        mean_se = sum(r["log_count_se"] for r in done) / len(z)
        # The spread of the estimates about the truth against the errors
        # they claim: near 1 when the errors are right, whatever their noise.
        rms_error = math.sqrt(sum((r["log_count"] - truth) ** 2 for r in done) / len(done))
        rms_se = math.sqrt(sum(r["log_count_se"] ** 2 for r in done) / len(done))
        seconds = sum(r["wall_seconds"] for r in records) / len(records)
        print(f"n = {n}: {inside} of {len(z)} intervals hold the exact count"
              f" ({100 * inside / len(z):.0f}%; {inside_normal} within 1.96 se),"
              f" {beyond3} beyond 3 se, mean z {mean_z:+.2f},"
              f" mean z^2 {sum(v * v for v in z) / len(z):.2f}, mean se {mean_se:.4f},"
              f" root mean square of the errors against that of the se {rms_error / rms_se:.2f},"
              f" mean time {seconds:.0f} s on {o['--threads']} threads each", flush=True)
        print("  z by seed: " + " ".join(f"{v:+.2f}" for v in z), flush=True)
        edges = [by_edges_check(r) for r in records if r["log_count"] is not None]
        if edges and edges[0] is not None:
            print("  classes by number of edges, largest |z| by seed: " +
                  " ".join(f"{e[0]:.2f}/{e[1]}" for e in edges), flush=True)


def folders_and_per(argv, default):
    per = default
    if "--per" in argv:
        i = argv.index("--per")
        per = argv[i + 1]
        argv = argv[:i] + argv[i + 2:]
    return [d.rstrip("/") + "/" for d in argv], parse_list(per)


def groups(argv):
    folders, per = folders_and_per(argv, "1,2,4,8,16")
    rows = []
    for d in folders:
        record, known, chains = count_records.load(d)
        rows.append((record, [count_records.estimate(record["weights"], known,
                                                     count_records.groups_of(chains, g))
                              for g in per]))
    n = rows[0][0]["n"]
    truth = math.log(EXACT[n]) if n in EXACT else None
    print(f"{len(rows)} counts on {n} nodes; the record's error from"
          f" {', '.join(str(r['error_groups']) for r, _ in rows[:8])}{' ...' if len(rows) > 8 else ''}"
          " groups")
    print("| groups a chain | root mean square of the errors | spread / se | mean z^2 |")
    print("|---|---|---|---|")
    for i, g in enumerate(per):
        se = [e[i][1] for _, e in rows]
        rms = math.sqrt(sum(v * v for v in se) / len(se))
        spread = z2 = "-"
        if truth is not None:
            err = [e[i][0] - truth for _, e in rows]
            spread = f"{math.sqrt(sum(v * v for v in err) / len(err)) / rms:.3f}"
            z2 = f"{sum((a / b) ** 2 for a, b in zip(err, se)) / len(se):.3f}"
        print(f"| {g} | {rms:.5f} | {spread} | {z2} |", flush=True)


def variance(argv):
    folders, per = folders_and_per(argv, "16")
    record, known, chains = count_records.load(folders[0])
    parts, anchor, whole = count_records.variance_by_copy(
        record["weights"], known, count_records.groups_of(chains, per[0]))
    total = sum(parts) + anchor
    print(f"ln count {record['log_count']:.4f} +- {record['log_count_se']:.4f}; by thermodynamic"
          f" integration over the same {per[0]} groups a chain +- {whole:.4f}, the terms'"
          f" variances alone adding up to +- {math.sqrt(total):.4f}")
    print("| copy | weight | iterations a round | share of the variance |")
    print("|---|---|---|---|")
    for c, v in enumerate(parts):
        print(f"| {c} | {record['weights'][c]:.4g} | {record['round_iterations'][c]} |"
              f" {v / total:.3f} |")
    print(f"| anchor | {record['weights'][-1]:.4g} | | {anchor / total:.3f} |")


def edges(argv):
    folders, _ = folders_and_per(argv, "1")
    runs = [count_records.load(d) for d in folders]
    record = runs[0][0]
    exact = exact_by_edges().get(record["n"])
    print(f"{len(runs)} counts on {record['n']} nodes: each copy's mean edges, the mean over"
          " the counts with its standard error from their spread, and z against the exact mean")
    print("| weight | exact | all samples | z | first half | z | second half | z |")
    print("|---|---|---|---|---|---|---|---|")
    halves = [[count_records.mean_edges(chains, part) for _, _, chains in runs]
              for part in ((0, 1), (0, 0.5), (0.5, 1))]
    for c, w in enumerate(record["weights"]):
        truth = None
        if exact is not None:
            z = sum(g * w ** k for k, g in enumerate(exact))
            truth = sum(k * g * w ** k for k, g in enumerate(exact)) / z
        cells = [f"{w:.4g}", "-" if truth is None else f"{truth:.5f}"]
        for means in halves:
            xs = [m[c] for m in means]
            mean = sum(xs) / len(xs)
            se = math.sqrt(sum((x - mean) ** 2 for x in xs) / (len(xs) - 1) / len(xs))
            cells += [f"{mean:.5f} ± {se:.5f}",
                      "-" if truth is None else f"{(mean - truth) / se:+.2f}"]
        print("| " + " | ".join(cells) + " |", flush=True)


def by_edges(argv):
    regroup = "--per" in argv
    folders, per = folders_and_per(argv, "0")
    # By number of edges: (z, held) of every count that saw it in every group.
    rows = {}
    for d in folders:
        record, known, chains = count_records.load(d)
        if regroup:
            groups = count_records.groups_of(chains, per[0])
            t = t_975(len(groups) - 1)
            numbers = count_records.by_edges(record["weights"], known, groups)
        else:
            t = t_975(record["error_groups"] - 1)
            numbers = {record["first_edges"] + i: (v, se) for i, (v, se) in enumerate(
                zip(record["log_graphs_by_edges"], record["log_graphs_by_edges_se"]))}
        n = record["n"]
        exact = exact_by_edges()[n]
        for k, (v, se) in numbers.items():
            if k <= record["anchor_edges"] or v is None or not se:
                continue
            z = (v - math.log(exact[k])) / se
            rows.setdefault(k, []).append((z, abs(z) <= t))
    how = f"{per[0]} groups a chain" if regroup else "the records' groups"
    print(f"{len(folders)} counts on {n} nodes, {how}: the classes with k edges, k not held fixed")
    print("| k | exact | counts with an error | intervals holding it | mean z | mean z^2 |"
          " beyond 3 se |")
    print("|---|---|---|---|---|---|---|")
    every = []
    for k in sorted(rows):
        zs = rows[k]
        every += zs
        m = len(zs)
        print(f"| {k} | {exact[k]} | {m} | {sum(h for _, h in zs)} |"
              f" {sum(z for z, _ in zs) / m:+.2f} | {sum(z * z for z, _ in zs) / m:.2f} |"
              f" {sum(1 for z, _ in zs if abs(z) > 3)} |")
    m = len(every)
    print(f"| all | | {m} | {sum(h for _, h in every)} ({100 * sum(h for _, h in every) / m:.1f} %)"
          f" | {sum(z for z, _ in every) / m:+.2f} | {sum(z * z for z, _ in every) / m:.2f} |"
          f" {sum(1 for z, _ in every if abs(z) > 3)} |", flush=True)


if __name__ == "__main__":
    commands = {"table": table, "coverage": coverage, "compare": compare, "alternate": alternate,
                "groups": groups,
                "variance": variance, "edges": edges, "by-edges": by_edges}
    if len(sys.argv) < 3 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    if "--help" in sys.argv[2:] or "-h" in sys.argv[2:]:
        print(__doc__)
    else:
        commands[sys.argv[1]](sys.argv[2:])
