"""A count's record and histograms read back, and its estimate made again
from them: multistate reweighting with the record's anchor held fixed, the
jackknife over any number of groups a chain, and the part of the variance
that each copy's samples carry. Used by count_classes.py (`groups`,
`variance`, `edges`) to ask where an error comes from without running the
count again; on the record's own groups it gives the record's estimate
and error to rounding."""
import csv
import json
import math
import os
from collections import defaultdict


def log_sum_exp(xs):
    xs = [x for x in xs if x != -math.inf]
    if not xs:
        return -math.inf
    top = max(xs)
    return top + math.log(sum(math.exp(x - top) for x in xs))


def multistate(weights, hists, known, start=None):
    """ln count and ln Z by copy; hists[c] maps edges to samples of copy c,
    known[k] is the exact ln g(k) for k = 0 .. K, held fixed."""
    r = len(weights)
    top = max([len(known)] + [max(h) + 1 for h in hists if h])
    pooled = [0.0] * top
    for h in hists:
        for k, v in h.items():
            pooled[k] += v
    log_h = [math.log(v) if v > 0 else -math.inf for v in pooled]
    log_w = [math.log(w) for w in weights]
    log_n = [math.log(sum(h.values())) for h in hists]
    f = list(start) if start else [0.0] * r
    log_g = [-math.inf] * top
    log_g[:len(known)] = known
    for _ in range(100000):
        for k in range(len(known), top):
            if log_h[k] != -math.inf:
                log_g[k] = log_h[k] - log_sum_exp([log_n[j] + k * log_w[j] - f[j]
                                                   for j in range(r)])
        moved = 0
        for j in range(r):
            z = log_sum_exp([log_g[k] + k * log_w[j] for k in range(top)])
            moved = max(moved, abs(z - f[j]))
            f[j] = z
        if moved < 1e-10:
            break
    return log_sum_exp(log_g), f


def load(prefix):
    """The record, the anchor's ln g(k), and by chain its blocks in order,
    each a list by copy of {edges: samples}."""
    [name] = [p for p in os.listdir(prefix) if p.startswith("Count.n") and p.endswith(".json")]
    with open(prefix + name) as f:
        record = json.load(f)
    copies = len(record["weights"])
    blocks = defaultdict(lambda: defaultdict(lambda: [defaultdict(float) for _ in range(copies)]))
    with open(prefix + name[:-len(".json")] + ".histograms.csv") as f:
        for row in csv.DictReader(f):
            block = blocks[int(row["chain"])][int(row["block"])]
            block[int(row["copy"])][int(row["edges"])] += float(row["samples"])
    known = [math.log(v) for v in record["anchor_graphs_by_edges"]]
    chains = [[blocks[k][b] for b in sorted(blocks[k])] for k in sorted(blocks)]
    return record, known, chains


def groups_of(chains, per_chain):
    """Contiguous groups of each chain's blocks, as the count makes them."""
    out = []
    for chain in chains:
        g = min(per_chain, len(chain))
        for i in range(g):
            group = [defaultdict(float) for _ in chain[0]]
            for block in chain[i * len(chain) // g:(i + 1) * len(chain) // g]:
                for c, h in enumerate(block):
                    for k, v in h.items():
                        group[c][k] += v
            out.append(group)
    return out


def pooled(groups):
    total = [defaultdict(float) for _ in groups[0]]
    for g in groups:
        for c, h in enumerate(g):
            for k, v in h.items():
                total[c][k] += v
    return total


def jackknife_se(left_out):
    b = len(left_out)
    mean = sum(left_out) / b
    return math.sqrt((b - 1) / b * sum((v - mean) ** 2 for v in left_out))


def estimate(weights, known, groups):
    """ln count and its jackknife error over `groups`."""
    total = pooled(groups)
    est, f = multistate(weights, total, known)
    left_out = []
    for g in groups:
        rest = [{k: v - g[c].get(k, 0) for k, v in h.items()} for c, h in enumerate(total)]
        left_out.append(multistate(weights, rest, known, f)[0])
    return est, jackknife_se(left_out)


def log_graphs(weights, hists, known):
    """ln g(k) for every k past the anchor seen at all, from the solution."""
    _, f = multistate(weights, hists, known)
    top = max(max(h) + 1 for h in hists if h)
    seen = [0.0] * top
    for h in hists:
        for k, v in h.items():
            seen[k] += v
    log_w = [math.log(w) for w in weights]
    log_n = [math.log(sum(h.values())) for h in hists]
    return {k: math.log(seen[k]) - log_sum_exp([log_n[j] + k * log_w[j] - f[j]
                                                for j in range(len(weights))])
            for k in range(len(known), top) if seen[k] > 0}


def by_edges(weights, known, groups):
    """{k: (ln g(k), its jackknife error over `groups`)}, for the k that
    every group left out still saw."""
    total = pooled(groups)
    whole = log_graphs(weights, total, known)
    left_out = [log_graphs(weights, [{k: v - g[c].get(k, 0) for k, v in h.items()}
                                     for c, h in enumerate(total)], known) for g in groups]
    return {k: (v, jackknife_se([x[k] for x in left_out])) for k, v in whole.items()
            if all(k in x for x in left_out)}


def variance_by_copy(weights, known, groups):
    """Where the variance of ln count comes from, by copy, in the picture of
    thermodynamic integration: ln Z(1) = ln Z(W_min) + the integral of the
    mean edges over ln W, the trapezoid over the ladder. Each copy's mean
    edges times its width of the ladder is one term, the anchor's
    -ln P_(W_min)(edges <= K) another; each term's jackknife variance over
    the groups is the copy's part (no solve: fast on any number of nodes).
    Returns the parts by copy, the anchor's part, and the standard error of
    the whole sum, to hold against the record's (the copies exchange
    graphs, so their parts need not add up to the whole)."""
    r = len(weights)
    x = [math.log(w) for w in weights]
    width = [((x[j - 1] if j > 0 else x[j]) - (x[j + 1] if j + 1 < r else x[j])) / 2
             for j in range(r)]
    sums = [[sum(k * v for k, v in g[c].items()) for c in range(r)] for g in groups]
    draws = [[sum(g[c].values()) for c in range(r)] for g in groups]
    low = [sum(v for k, v in g[r - 1].items() if k < len(known)) for g in groups]
    total_sums = [sum(s[c] for s in sums) for c in range(r)]
    total_draws = [sum(d[c] for d in draws) for c in range(r)]
    total_low = sum(low)
    terms = []  # by group left out: each copy's term, then the anchor's
    for s, d, lo in zip(sums, draws, low):
        row = [width[c] * (total_sums[c] - s[c]) / (total_draws[c] - d[c]) for c in range(r)]
        row.append(-math.log((total_low - lo) / (total_draws[r - 1] - d[r - 1])))
        terms.append(row)
    parts = [jackknife_se([t[c] for t in terms]) ** 2 for c in range(r + 1)]
    whole = jackknife_se([sum(t) for t in terms])
    return parts[:r], parts[r], whole


def mean_edges(chains, part=(0.0, 1.0)):
    """Each copy's mean edges over the blocks in `part` of every chain."""
    sums = None
    for chain in chains:
        lo, hi = int(part[0] * len(chain)), int(part[1] * len(chain))
        for block in chain[lo:hi]:
            if sums is None:
                sums = [[0.0, 0.0] for _ in block]
            for c, h in enumerate(block):
                sums[c][0] += sum(k * v for k, v in h.items())
                sums[c][1] += sum(h.values())
    return [s / n for s, n in sums]
