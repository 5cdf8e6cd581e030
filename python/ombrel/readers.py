"""Reading a run's files: its sample files, digraph6 files, traces and run
record, gathered by their names.

Names (path is the run's prefix, k a chain, s a sample number from 1):
  path Vorn.n<n>.it<its>[.chain<k>].sample<s>.rNet   one sample
  path Samples.n<n>.i<its>[.chain<k>].d6             every sample of a chain,
                                                     one digraph6 line each
  path Trace.n<n>.i<its>[.chain<k>].csv              the measures per sample
  path Run.n<n>.i<its>[.chain<I>].json              the run's record (the first found)
"""

import csv
import dataclasses
import json
import os
import re

import numpy as np

from . import digraph6

# Each name: the run's prefix, n, n_its, then the chain and sample if any.
_SAMPLE = re.compile(r"(.*)Vorn\.n(\d+)\.it(\d+)(?:\.chain(\d+))?\.sample(\d+)\.rNet")
_D6 = re.compile(r"(.*)Samples\.n(\d+)\.i(\d+)(?:\.chain(\d+))?\.d6")
_TRACE = re.compile(r"(.*)Trace\.n(\d+)\.i(\d+)(?:\.chain(\d+))?\.csv")
_RECORD = re.compile(r"(.*)Run\.n(\d+)\.i(\d+)(?:\.chain\d+)?\.json")


@dataclasses.dataclass
class Run:
    """The samples of one run (n nodes, n_its iterations between samples).

    graphs   (samples, n, n) uint8, ombrel's convention: [r, c] = 1 and
             [c, r] = 0 an arrow r -> c, both 1 a line (None when the run
             wrote only traces)
    chain    (samples,) the chain of each row (0 for a run of one unnamed chain)
    sample   (samples,) its sample number within the chain, from 1
    measures name -> (samples,) array, from the traces (iteration, accepted,
             arrows, lines, edges, ...), row for row with graphs; empty
             without traces
    record   the run record (a dict) when the run wrote one, else None
    seed     the seed the run used, for a run made in this process
    spacing  for a run of ombrel --independent, the iterations between its
             samples (n_its, chosen by the run); None for any other run
    """

    n: int
    n_its: int
    graphs: object
    chain: np.ndarray
    sample: np.ndarray
    measures: dict
    record: object = None
    seed: object = None
    spacing: object = None

    def __len__(self):
        return len(self.chain)


def _matrices(data, n, header):
    """The matrices of sample files' bytes `data` (files, size) that share
    one header of n labels, or None when any is not a good sample file."""
    body = data[:, header:].reshape(len(data), n, 2 * n)
    digits, seps = body[:, :, 0::2], body[:, :, 1::2]
    good = (np.all((digits == 48) | (digits == 49)) and np.all(seps[:, :, :-1] == 44)
            and np.all(seps[:, :, -1] == 10))
    if not good:
        return None
    m = digits - 48
    if np.any(np.diagonal(m, axis1=1, axis2=2)):
        return None
    return m


def read_sample_file(name):
    """One sample file as an (n, n) uint8 matrix; a file that is not one (bad
    header, row, entry, diagonal) is a ValueError naming it."""
    with open(name, "rb") as f:
        data = f.read()
    end = data.find(b"\n")
    if end < 0:
        raise ValueError(f"{name}: no header line")
    n = len(data[:end].split(b","))
    body = np.frombuffer(data, dtype=np.uint8, offset=end + 1)
    if body.size != 2 * n * n:
        raise ValueError(f"{name}: {body.size} bytes of rows, {2 * n * n} expected "
                         f"for {n} labels")
    rows = body.reshape(n, 2 * n)
    digits, seps = rows[:, 0::2], rows[:, 1::2]
    if not np.all((digits == 48) | (digits == 49)):
        raise ValueError(f"{name}: an entry is not 0 or 1")
    if not (np.all(seps[:, :-1] == 44) and np.all(seps[:, -1] == 10)):
        raise ValueError(f"{name}: a row is not n comma-separated entries")
    m = (digits - 48).astype(np.uint8)
    if np.any(np.diagonal(m)):
        raise ValueError(f"{name}: a node is joined to itself")
    return m


def read_sample_files(names, n):
    """The sample files `names` of n nodes as one (files, n, n) uint8 array:
    checked all together when they share one header and size (as a run's
    do), else one by one; a bad file is a ValueError naming it."""
    contents = []
    for name in names:
        with open(name, "rb") as f:
            contents.append(f.read())
    if contents:
        first = contents[0]
        header = first.find(b"\n") + 1
        size = header + 2 * n * n
        if (header > 0 and len(first.split(b"\n", 1)[0].split(b",")) == n
                and all(len(c) == size and c[:header] == first[:header] for c in contents)):
            m = _matrices(np.frombuffer(b"".join(contents), dtype=np.uint8).reshape(-1, size),
                          n, header)
            if m is not None:
                return m
    graphs = np.empty((len(names), n, n), np.uint8)
    for i, name in enumerate(names):
        g = read_sample_file(name)
        if g.shape != (n, n):
            raise ValueError(f"{name}: a sample on {g.shape[0]} nodes in a run of {n}")
        graphs[i] = g
    return graphs


def _read_trace(name):
    with open(name, newline="") as f:
        rows = list(csv.reader(f))
    if not rows or rows[0][:1] != ["sample"]:
        raise ValueError(f"{name}: not a trace (no header starting with 'sample')")
    header = rows[0]
    body = [r for r in rows[1:] if r]
    # A row cut by a run that was killed while it wrote is left out.
    body = [r for r in body if len(r) == len(header)]
    table = np.array(body, dtype=np.float64).reshape(-1, len(header))
    return {h: table[:, i] for i, h in enumerate(header)}


def _candidates(path):
    """(folder, prefix of the names) for a folder or a run's prefix."""
    if os.path.isdir(path):
        return path, ""
    folder, prefix = os.path.split(path)
    return folder or ".", prefix


def _chain(text):
    return None if text is None else int(text)


def _gather(path):
    """The run files under `path`, by (prefix, n, n_its) and kind."""
    folder, prefix = _candidates(path)
    found = {}
    for name in sorted(os.listdir(folder)):
        if not name.startswith(prefix):
            continue
        full = os.path.join(folder, name)
        for kind, pattern in (("sample", _SAMPLE), ("d6", _D6), ("trace", _TRACE),
                              ("record", _RECORD)):
            match = pattern.fullmatch(name)
            if not match:
                continue
            key = (match.group(1), int(match.group(2)), int(match.group(3)))
            run = found.setdefault(key, {"sample": [], "d6": [], "trace": [], "record": []})
            if kind == "sample":
                run[kind].append((_chain(match.group(4)), int(match.group(5)), full))
            elif kind == "record":
                run[kind].append(full)
            else:
                run[kind].append((_chain(match.group(4)), full))
            break
    return found


def _pick(found, path, n, n_its):
    keys = [k for k in found if (n is None or k[1] == n) and (n_its is None or k[2] == n_its)]
    # The run given exactly this prefix comes before runs of longer ones.
    keys = [k for k in keys if k[0] == ""] or keys
    if not keys:
        raise FileNotFoundError(f"no run of ombrel found at {path!r}")
    if len(keys) > 1:
        runs = ", ".join(f"{p!r} n={a} n_its={b}" for p, a, b in sorted(keys))
        raise ValueError(f"{path!r} holds several runs ({runs}): give n= and n_its=, "
                         "or the run's prefix")
    return keys[0]


def _chain_numbers(chains, what):
    if None in chains and len(chains) > 1:
        raise ValueError(f"{what}: files of a plain run and of named chains mixed")


def read(path, burn_in=0, n=None, n_its=None):
    """Reads a run: `path` is a folder or the prefix a run was given (also a
    single sample file). Returns a Run whose rows are ordered by chain, then
    sample number; `burn_in=K` drops samples 1..K of every chain. A run
    given exactly `path` as its prefix comes first; otherwise, with several
    runs under `path` (other prefixes, n or n_its), n= and n_its= or the
    run's prefix choose one."""
    if os.path.isfile(path) and path.endswith(".rNet"):
        m = read_sample_file(path)
        match = _SAMPLE.fullmatch(os.path.basename(path))
        sample = int(match.group(5)) if match else 1
        chain = _chain(match.group(4)) if match else None
        return Run(m.shape[0], int(match.group(3)) if match else 0, m[None],
                   np.array([chain or 0]), np.array([sample]), {})
    found = _gather(path)
    key = _pick(found, path, n, n_its)
    files = found[key]
    graphs, chain, sample = None, [], []
    if files["d6"]:
        # One file per chain: its k-th line is sample k.
        pieces = []
        _chain_numbers({c for c, _ in files["d6"]}, path)
        for number, name in sorted((0 if c is None else c, f) for c, f in files["d6"]):
            g = digraph6.read_file(name)
            if len(g) == 0:
                continue
            if isinstance(g, list) or g.shape[1:] != (key[1], key[1]):
                raise ValueError(f"{name}: a graph is not on {key[1]} nodes")
            pieces.append(g)
            chain.extend([number] * len(g))
            sample.extend(range(1, len(g) + 1))
        graphs = np.concatenate(pieces) if pieces else np.zeros((0, key[1], key[1]), np.uint8)
    elif files["sample"]:
        _chain_numbers({c for c, _, _ in files["sample"]}, path)
        order = sorted((0 if c is None else c, s, name) for c, s, name in files["sample"])
        graphs = read_sample_files([name for _, _, name in order], key[1])
        chain = [c for c, _, _ in order]
        sample = [s for _, s, _ in order]
    measures = {}
    traces = sorted((0 if c is None else c, name) for c, name in files["trace"])
    if traces:
        _chain_numbers({c for c, _ in files["trace"]}, path)
        tables = {c: _read_trace(name) for c, name in traces}
        names = [h for h in next(iter(tables.values())) if h != "sample"]
        if graphs is None:
            for c, t in tables.items():
                chain.extend([c] * len(t["sample"]))
                sample.extend(t["sample"].astype(np.int64).tolist())
        # Each row's trace row, found by (chain, sample number).
        trace_keys = np.concatenate([c * 2**32 + t["sample"].astype(np.int64)
                                     for c, t in tables.items()])
        order = np.argsort(trace_keys, kind="stable")
        trace_keys = trace_keys[order]
        keys = np.array(chain, np.int64) * 2**32 + np.array(sample, np.int64)
        at = np.minimum(np.searchsorted(trace_keys, keys), max(len(trace_keys) - 1, 0))
        hit = (trace_keys[at] == keys) if len(trace_keys) else np.zeros(len(keys), bool)
        for h in names:
            values = np.concatenate([t[h] for t in tables.values()])[order]
            column = np.full(len(keys), np.nan)
            column[hit] = values[at[hit]]
            measures[h] = column
    record = None
    if files["record"]:
        with open(files["record"][0]) as f:
            record = json.load(f)
    chain = np.array(chain, dtype=np.int64)
    sample = np.array(sample, dtype=np.int64)
    keep = sample > burn_in
    if graphs is not None:
        graphs = graphs[keep]
    return Run(key[1], key[2], graphs, chain[keep], sample[keep],
               {h: v[keep] for h, v in measures.items()}, record)
