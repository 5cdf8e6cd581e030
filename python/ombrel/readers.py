"""Reading a run's files: its sample files, digraph6 files, traces and
record, found and read by the core's own readers (the module _ombrel), so
that Python takes exactly the files the programs take and refuses the
rest with the same messages. The names are the core's too: ombrel.names.

Several folders (the tasks of a job array, each its own run and seed) are
read together by giving a list: their chains are distinct chains, the same
folder given twice counts once.
"""

import dataclasses
import json
import os

import numpy as np

from . import _ombrel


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


def read_sample_file(name):
    """One sample file as an (n, n) uint8 matrix; a file the core's reader
    refuses (bad header, row, entry, diagonal, not a regular file) is a
    ValueError naming it and its line."""
    return _ombrel.read_sample_file(os.fspath(name))


def load_record(name):
    """A record's JSON, read as the core reads a record: a regular file of
    at most a record's size."""
    return json.loads(_ombrel.read_record_text(name))


def _found(path):
    """What the core finds at `path` (a folder, or a prefix: the files of
    its folder that begin with its last part), and the prefix itself. Every
    name the core takes for a run's file is handed to it, whatever stands
    there, so that a FIFO or a folder in the place of a run's file is
    refused by name rather than passed over."""
    if os.path.isdir(path):
        folder, prefix = path, ""
    else:
        folder, prefix = os.path.split(path)
        folder = folder or "."
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        names = []
    files = [os.path.join(folder, f) for f in names
             if f.startswith(prefix) and _ombrel.names.role(f) is not None]
    for name in files:
        if os.path.isdir(name):
            raise ValueError(f"{name}: not a regular file")
    return (_ombrel.gather(files)["runs"] if files else []), os.path.join(folder, prefix)


def _runs_by_origin(runs):
    """The runs found, one per (origin, n, n_its): the core groups the
    files of every prefix of a folder by n and n_its, a run here is one
    prefix's."""
    by_key = {}
    for run in runs:
        for o, origin in enumerate(run["origins"]):
            by_key[(origin, run["n"], run["n_its"])] = {
                "chains": [c for c in run["chains"] if c["origin"] == o],
                "run_records": sorted(r for k, r in run["run_records"] if k == o),
                "independent": [r for k, r in run["independent_records"] if k == o]}
    return by_key


def _pick(found, path, exact, n, n_its):
    keys = [k for k in found if (n is None or k[1] == n) and (n_its is None or k[2] == n_its)]
    # The run given exactly this prefix comes before runs of longer ones.
    keys = [k for k in keys if k[0] == exact] or keys
    if not keys:
        raise FileNotFoundError(f"no run of ombrel found at {path!r}")
    if len(keys) > 1:
        runs = ", ".join(f"{p!r} n={a} n_its={b}" for p, a, b in sorted(keys))
        raise ValueError(f"{path!r} holds several runs ({runs}): give n= and n_its=, "
                         "or the run's prefix")
    return keys[0]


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

    A file the core's readers refuse (a damaged sample file, digraph6 line
    or trace row; a FIFO, a device or a file larger than its format holds),
    a sample set that disagrees with its record (a sample file or digraph6
    line lost, added or repeated), a gap in a chain's samples, or a graph
    the walk cannot hold is a ValueError naming the file."""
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


def _chain_graphs(files, n, most):
    """A chain's graphs and their sample numbers, from its digraph6 file or
    its sample files (None without either), samples past `most` left out."""
    if files["digraph6"]:
        graphs = _ombrel.digraph6.read_file(files["digraph6"], n)[:most]
        return graphs, np.arange(1, len(graphs) + 1, dtype=np.int64)
    if not files["samples"]:
        return None, None
    numbers = [s for s in sorted(files["samples"]) if most is None or s <= most]
    for k, s in enumerate(numbers, start=1):
        if s != k:
            raise ValueError(f"{files['samples'][s]}: sample {s} where sample {k} belongs "
                             "(a sample file is missing)")
    graphs = _ombrel.read_samples([files["samples"][s] for s in numbers], n)
    return graphs, np.array(numbers, np.int64)


def _agree(files, trace, sample):
    """Beside a trace, every sample it counts has its file, and no other,
    and a digraph6 file holds a line for every row (as ombrel-stats holds
    them, in its words)."""
    if sample is None or np.array_equal(trace["sample"], sample):
        return
    rows = len(trace["sample"])
    if files["digraph6"]:
        raise ValueError(f"{files['digraph6']}: {len(sample)} lines, but {rows} rows in its "
                         f"trace {files['trace']}")
    raise ValueError(f"{files['trace']}: {rows} samples, but {len(sample)} sample files "
                     "beside it")


def _written_by_records(files):
    """The record (a dict, or None), whether it is an independent run's,
    and the samples each chain wrote where the records say so."""
    written = {}
    if files["independent"]:
        name = files["independent"][0]
        written.update(_ombrel.recorded_samples(name, True))
        return load_record(name), True, written
    for name in files["run_records"]:
        # Each task of a job array has a record of its own chain.
        written.update(_ombrel.recorded_samples(name, False))
    record = load_record(files["run_records"][0]) if files["run_records"] else None
    return record, False, written


def _check_against_record(chain, sample, written, where):
    """Every chain's samples are 1, 2, ... and, where the record says, as
    many as it wrote: else the sample set is damaged (a file or line lost,
    added or repeated)."""
    for c in sorted(set(chain.tolist())):
        numbers = sample[chain == c]
        if not np.array_equal(numbers, np.arange(1, len(numbers) + 1)):
            gap = int(np.nonzero(numbers != np.arange(1, len(numbers) + 1))[0][0]) + 1
            raise ValueError(f"{where}: chain {c}: sample {gap} is missing")
        if c in written and written[c] != len(numbers):
            raise ValueError(f"{where}: chain {c}: {len(numbers)} samples, but the run's record "
                             f"says it wrote {written[c]}")


def _read_one(path, burn_in, n, n_its, ours=None):
    """One run at `path`; with `ours` ({chain: samples}, what a record of
    this process's run says it wrote), only those samples of each chain,
    the files past them being an earlier run's, and no check against the
    record."""
    role = _ombrel.names.role(os.path.basename(path))
    if os.path.isfile(path) and path.endswith(".rNet"):
        m = read_sample_file(path)
        sample = role["sample"] if role and role["kind"] == "sample" else 1
        chain = role["chain"] if role and role["kind"] == "sample" else None
        return Run(m.shape[0], role["n_its"] if role else 0, m[None],
                   np.array([chain or 0]), np.array([sample]), {})
    runs, exact = _found(path)
    found = _runs_by_origin(runs)
    key = _pick(found, path, exact, n, n_its)
    files, n, n_its = found[key], key[1], key[2]
    numbered = {c["chain"] for c in files["chains"]}
    if None in numbered and len(numbered) > 1:
        raise ValueError(f"{path}: files of a plain run and of named chains mixed")
    pieces, chain, sample, measures = [], [], [], {}
    for c in sorted(files["chains"], key=lambda c: c["chain"] or 0):
        number = c["chain"] or 0
        most = None if ours is None else ours.get(number, 0)
        graphs, numbers = _chain_graphs(c, n, most)
        if c["trace"]:
            trace = {h: v[:most] for h, v in _ombrel.read_trace(c["trace"], n, n_its).items()}
            _agree(c, trace, numbers)
            numbers = trace.pop("sample")
            for h, v in trace.items():
                measures.setdefault(h, []).append(v)
        if numbers is None:
            continue
        if graphs is None and len(numbers) == 0:
            graphs = np.zeros((0, n, n), np.uint8)  # a trace of no sample yet
        if graphs is not None:
            pieces.append(graphs)
        chain.append(np.full(len(numbers), number, np.int64))
        sample.append(numbers)
    if pieces and len(pieces) != len(chain):
        raise ValueError(f"{path}: some chains have samples, others only a trace")
    if measures and len(next(iter(measures.values()))) != len(chain):
        raise ValueError(f"{path}: some chains have traces, others none")
    graphs = np.concatenate(pieces) if pieces else None
    chain = np.concatenate(chain) if chain else np.zeros(0, np.int64)
    sample = np.concatenate(sample) if sample else np.zeros(0, np.int64)
    measures = {h: np.concatenate(v) for h, v in measures.items()}
    record, independent, written = _written_by_records(files)
    if -1 in written:  # a plain run's chain is numbered 0 here
        written[0] = written.pop(-1)
    if ours is None:
        _check_against_record(chain, sample, written, path)
    keep = sample > burn_in
    return Run(n, n_its, None if graphs is None else graphs[keep], chain[keep], sample[keep],
               {h: v[keep] for h, v in measures.items()}, record,
               spacing=n_its if independent else None)
