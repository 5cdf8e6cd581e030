"""Reading a run's files: its sample files, digraph6 files, traces and run
record, gathered by their names.

Names (path is the run's prefix, k a chain, s a sample number from 1):
  path Vorn.n<n>.it<its>[.chain<k>].sample<s>.rNet   one sample
  path Samples.n<n>.i<its>[.chain<k>].d6             every sample of a chain,
                                                     one digraph6 line each
  path Trace.n<n>.i<its>[.chain<k>].csv              the measures per sample
  path Run.n<n>.i<its>[.chain<I>].json              the run's record (the first found)
  path Independent.n<n>.json                         the record of ombrel --independent,
                                                     whose spacing is the samples' its

Several folders (the tasks of a job array, each its own run and seed) are
read together by giving a list: their chains are distinct chains, the same
folder given twice counts once.
"""

import csv
import dataclasses
import io
import json
import os
import re

import numpy as np

from . import digraph6
from .files import open_regular_file, read_regular_file

# Each name: the run's prefix, n, n_its, then the chain and sample if any.
_SAMPLE = re.compile(r"(.*)Vorn\.n(\d+)\.it(\d+)(?:\.chain(\d+))?\.sample(\d+)\.rNet")
_D6 = re.compile(r"(.*)Samples\.n(\d+)\.i(\d+)(?:\.chain(\d+))?\.d6")
_TRACE = re.compile(r"(.*)Trace\.n(\d+)\.i(\d+)(?:\.chain(\d+))?\.csv")
_RECORD = re.compile(r"(.*)Run\.n(\d+)\.i(\d+)(?:\.chain\d+)?\.json")
_INDEPENDENT = re.compile(r"(.*)Independent\.n(\d+)\.json")
# A record is a few kilobytes; anything far larger is not one.
_LARGEST_RECORD = 1 << 24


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
             samples (n_its, chosen by the run); for independent runs of
             several spacings read together, each chain's (an array by
             chain number, n_its then None); None for any other run
    sources  for several folders read together, (folder, chain in that
             folder) of each chain number 0, 1, ... of `chain`; else None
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
    sources: object = None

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
    with open_regular_file(name) as f:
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
        with open_regular_file(name, 2 * n * n + (1 << 26), "a sample file") as f:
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
    with io.TextIOWrapper(open_regular_file(name), newline="") as f:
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
        else:
            match = _INDEPENDENT.fullmatch(name)
            if match:
                record = _load_record(full)
                spacing = record.get("spacing") if isinstance(record, dict) else None
                if not isinstance(spacing, int) or spacing < 1:
                    raise ValueError(f"{full}: not a record of independent samples "
                                     "(no spacing)")
                key = (match.group(1), int(match.group(2)), spacing)
                run = found.setdefault(key, {"sample": [], "d6": [], "trace": [], "record": []})
                run["independent"] = full
    return found


def _load_record(name):
    """A record's JSON; a FIFO or a file far larger than a record is refused
    without reading it."""
    return json.loads(read_regular_file(name, _LARGEST_RECORD, "a run's record"))


def _written_by_record(record, independent):
    """Samples each chain wrote, by chain (None for a plain run's), where the
    record says so: an independent record always, a run's once it ended."""
    if independent:
        return {k: int(w) for k, w in enumerate(record.get("written", []))}
    if not isinstance(record, dict) or record.get("finished") is None:
        return {}
    plain = record.get("chains_named") is False
    return {None if plain else int(r["chain"]): int(r["samples"])
            for r in record.get("chain_results", [])}


def _check_against_record(chain, sample, written, where):
    """Every chain's samples are 1, 2, ... and, where the record says, as
    many as it wrote: else the sample set is damaged (a file or line lost,
    added or repeated)."""
    for c in sorted(set(chain)):
        numbers = [s for k, s in zip(chain, sample) if k == c]
        label = f"chain {c}"
        if numbers != list(range(1, len(numbers) + 1)):
            gap = next(k for k, s in enumerate(numbers, start=1) if s != k)
            raise ValueError(f"{where}: {label}: sample {gap} is missing")
        if c in written and written[c] != len(numbers):
            raise ValueError(f"{where}: {label}: {len(numbers)} samples, but the run's record "
                             f"says it wrote {written[c]}")


def _check_cycles(graphs, where, first_sample=None):
    """No graph has a cycle through an arrow (a run holds none): the reach
    of every node, squared until it stops growing, must never lead back
    along an arrow."""
    if graphs is None or len(graphs) == 0:
        return
    n = graphs.shape[1]
    looped = np.nonzero(np.diagonal(graphs, axis1=1, axis2=2).any(axis=1))[0]
    if len(looped):
        k = int(looped[0])
        which = f"sample {k + 1}" if first_sample is None else first_sample(k)
        raise ValueError(f"{where}: {which}: a node is joined to itself")
    step = 256
    for lo in range(0, len(graphs), step):
        g = graphs[lo:lo + step].astype(bool)
        reach = g | np.eye(n, dtype=bool)
        while True:
            wider = np.matmul(reach.astype(np.float32), reach.astype(np.float32)) > 0
            if np.array_equal(wider, reach):
                break
            reach = wider
        arrows = g & ~np.transpose(g, (0, 2, 1))
        # An arrow r -> c with c reaching r closes a cycle through it.
        bad = np.nonzero((arrows & np.transpose(reach, (0, 2, 1))).any(axis=(1, 2)))[0]
        if len(bad):
            k = lo + int(bad[0])
            which = f"sample {k + 1}" if first_sample is None else first_sample(k)
            raise ValueError(f"{where}: {which}: the graph has a cycle through an arrow")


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
    run's prefix choose one.

    `path` a list of folders or prefixes (the tasks of a job array): their
    runs, of one n and n_its, are read as one whose chains are numbered
    0, 1, ... in the order given (Run.sources says which is which); the
    same folder given twice counts once. Independent runs of one n and one
    target combine whatever their spacings: when these differ, n_its is
    None and Run.spacing holds each chain's. burn_in defaults to none for
    independent samples, as for one folder.

    A sample set that disagrees with its record (a sample file or digraph6
    line lost, added or repeated), a gap in a chain's samples, or a graph
    with a cycle through an arrow is a ValueError naming the file."""
    if isinstance(path, (list, tuple)):
        return _read_several([os.fspath(p) for p in path], burn_in, n, n_its)
    return _read_one(os.fspath(path), burn_in, n, n_its)


def _read_several(paths, burn_in, n, n_its):
    seen, runs, given = set(), [], []
    for p in paths:
        real = os.path.realpath(p)
        if real in seen:
            continue
        seen.add(real)
        runs.append(_read_one(p, burn_in, n, n_its))
        given.append(p)
    if not runs:
        raise FileNotFoundError("no folder given")
    first = runs[0]
    for p, r in zip(given, runs):
        if (r.spacing is None) != (first.spacing is None):
            raise ValueError(f"{p!r} and {given[0]!r}: independent samples mixed with a walk's")
        # Each independent run measures its own spacing: only a walk's n_its must agree.
        if r.n != first.n or (r.spacing is None and r.n_its != first.n_its):
            raise ValueError(f"{p!r} holds a run of n={r.n} n_its={r.n_its}, {given[0]!r} one of "
                             f"n={first.n} n_its={first.n_its}: give n= and n_its=")
        if r.spacing is not None and _target(r.record) != _target(first.record):
            raise ValueError(f"{p!r} and {given[0]!r}: the runs of these files were made "
                             "differently (other bounds or edge weight): give them apart")
    sources, chain = [], []
    for p, r in zip(given, runs):
        numbers = {int(c): len(sources) + k for k, c in enumerate(np.unique(r.chain))}
        sources.extend((p, int(c)) for c in np.unique(r.chain))
        chain.append(np.array([numbers[int(c)] for c in r.chain], np.int64))
    with_graphs = all(r.graphs is not None for r in runs)
    names = set.intersection(*[set(r.measures) for r in runs])
    # Several spacings: n_its is None and spacing holds each chain's.
    spacing, n_its = first.spacing, first.n_its
    if len({r.n_its for r in runs}) > 1:
        spacing = np.array([r.spacing for r in runs for _ in np.unique(r.chain)], np.int64)
        n_its = None
    return Run(first.n, n_its,
               np.concatenate([r.graphs for r in runs]) if with_graphs else None,
               np.concatenate(chain), np.concatenate([r.sample for r in runs]),
               {h: np.concatenate([r.measures[h] for r in runs]) for h in names},
               record=first.record, spacing=spacing, sources=sources)


def _target(record):
    """What an independent record sampled: its bounds and edge weight."""
    return (record.get("bounds"), record.get("edge_weight", 1)) if isinstance(record, dict) else None


def _read_one(path, burn_in, n, n_its, check_record=True):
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
    record, written = None, {}
    if files.get("independent"):
        record = _load_record(files["independent"])
        written = _written_by_record(record, True)
    elif files["record"]:
        record = _load_record(sorted(files["record"])[0])
        # Each task of a job array has a record of its own chain.
        for name in files["record"]:
            written.update(_written_by_record(_load_record(name), False))
    if None in written:  # a plain run's chain is numbered 0 here
        written[0] = written.pop(None)
    if check_record and (graphs is not None or traces):
        _check_against_record(chain, sample, written, path)
    if graphs is not None:
        _check_cycles(graphs, path, lambda k: f"chain {chain[k]}, sample {sample[k]}")
    spacing = record.get("spacing") if files.get("independent") else None
    chain = np.array(chain, dtype=np.int64)
    sample = np.array(sample, dtype=np.int64)
    keep = sample > burn_in
    if graphs is not None:
        graphs = graphs[keep]
    return Run(key[1], key[2], graphs, chain[keep], sample[keep],
               {h: v[keep] for h, v in measures.items()}, record, spacing=spacing)
