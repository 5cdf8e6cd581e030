"""ombrel-stats's figures in Python, computed in this process by the core's
own analysis: for a Run in memory, and for a run's files (the same
figures, verdict and JSON as the program gives on them)."""

import json
import os
import tempfile
import warnings

import numpy as np

from . import _ombrel, readers
from .programs import options


def diagnostics(source, burn_in=None, **keywords):
    """ombrel-stats's figures of `source` as a dict, the JSON of
    `ombrel-stats --json`:
    {"runs": [{"n", "n_its", "chains", "burn_in", "kept_per_chain",
    "suggested_burn_in": {"burn_in", "step", "last"} or None,
    "measures": {name: {"mean", "sd", "mcse_mean", "ess_mean", "ess_bulk",
    "ess_tail", "r_hat", "tau_samples", "tau_iterations"}}, "estimates":
    [...], "good", "warnings", "notes"}]}. `source` is a readers.Run with
    measures, analysed in this process (for a Run of ombrel.independent,
    none of whose samples is warm-up, burn_in defaults to 0 instead of
    ombrel-stats's half, and the effective sizes are held to what as many
    independent draws show), or a path (folder, prefix or files' list),
    read and reported on as ombrel-stats does, a list of folders (the tasks
    of a job array) being read as one run whose chains are distinct; a file
    the program would skip is a warning. Other keywords are ombrel-stats's
    options (max_degree=3, ...)."""
    if isinstance(source, readers.Run):
        if burn_in is None and source.spacing is not None:
            burn_in = 0
        return _analyse_run(source, -1 if burn_in is None else burn_in, options(keywords))
    paths = [str(p) for p in source] if isinstance(source, (list, tuple)) else [str(source)]
    args = options(dict(keywords, burn_in=burn_in)) + ["--"] + paths
    status, text, err = _ombrel.report_files(args)
    if text is None or status == 2:
        raise RuntimeError(f"ombrel-stats exited with status {status}: {err.strip()}")
    if status != 0:
        warnings.warn(err.strip())
    return json.loads(text)


def _analyse_run(run, burn_in, flags):
    """The core's analysis of the chains of an in-memory run, with its
    record (copied to a file, which the core reads as it reads a run's)."""
    if not run.measures:
        raise ValueError("the run has no measures (it was made without --trace)")
    chains = []
    for c in np.unique(run.chain):
        rows = run.chain == c
        # Combined independent runs of other spacings keep one per chain.
        spacing = run.n_its if run.n_its is not None else np.asarray(run.spacing)[int(c)]
        chains.append((f"chain {int(c)}", run.sample[rows].tolist(),
                       {h: np.asarray(v[rows], np.float64) for h, v in run.measures.items()},
                       int(spacing)))
    with tempfile.TemporaryDirectory(prefix="ombrel-stats-") as folder:
        run_records, independent_records = _write_record(run, folder)
        try:
            text = _ombrel.analyse_chains(run.n, run.n_its or 0, chains, burn_in, flags, run_records,
                                          independent_records)
        except ValueError as e:
            # What ombrel-stats refuses on the run's files (exit status 2).
            raise RuntimeError(f"ombrel-stats: {e}") from None
    return json.loads(text)


def _write_record(run, folder):
    """The run's record, which says how it was made (bounds, weight,
    replicas, or independent samples, judged against independent draws),
    as a file in `folder`: ([run records], [independent records]). A Run cut
    after it was read holds fewer samples than the record counts: the copy
    counts those it holds."""
    if run.record is None:
        return [], []
    record = dict(run.record)
    chains = range(int(run.chain.max(initial=-1)) + 1)
    if run.spacing is not None:
        record["written"] = [int((run.chain == c).sum()) for c in chains]
        name = _ombrel.names.independent_record(os.path.join(folder, ""), run.n)
    else:
        record.pop("chain_results", None)
        name = _ombrel.names.run_record(os.path.join(folder, ""), run.n, run.n_its)
    with open(name, "w") as f:
        json.dump(record, f)
    return ([], [name]) if run.spacing is not None else ([name], [])
