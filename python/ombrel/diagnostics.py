"""ombrel-stats's figures in Python: the program's own JSON, parsed."""

import json
import os
import subprocess
import tempfile
import warnings

import numpy as np

from . import readers
from .programs import options, program


def diagnostics(source, burn_in=None, **keywords):
    """Runs `ombrel-stats --json` on `source` and returns its JSON as a dict:
    {"runs": [{"n", "n_its", "chains", "burn_in", "kept_per_chain",
    "suggested_burn_in": {"burn_in", "step", "last"} or None,
    "measures": {name: {"mean", "sd", "mcse_mean", "ess_mean", "ess_bulk",
    "ess_tail", "r_hat", "tau_samples", "tau_iterations"}}, "estimates":
    [...], "good", "warnings", "notes"}]}. `source` is a path (folder,
    prefix or files' list) or a readers.Run with measures (its traces are
    written to a temporary folder first, with its record; for a Run of
    ombrel.independent, none of whose samples is warm-up, burn_in defaults
    to 0 instead of ombrel-stats's half, and the effective sizes are held to
    what as many independent draws show). A list of folders (the tasks of a
    job array) is read as one run whose chains are distinct. Other keywords are ombrel-stats's options
    (max_degree=3, ...). A file the program skipped is a warning."""
    if burn_in is None and isinstance(source, readers.Run) and source.spacing is not None:
        burn_in = 0
    with tempfile.TemporaryDirectory(prefix="ombrel-stats-") as folder:
        if isinstance(source, readers.Run):
            paths = _write_traces(source, folder)
        elif isinstance(source, (list, tuple)):
            paths = [str(p) for p in source]
        else:
            paths = [str(source)]
        out = os.path.join(folder, "figures.json")
        args = [program("ombrel-stats"), "--json", out] + options(
            dict(keywords, burn_in=burn_in)) + ["--"] + paths
        done = subprocess.run(args, capture_output=True, text=True)
        if not os.path.exists(out) or done.returncode == 2:
            raise RuntimeError(f"ombrel-stats exited with status {done.returncode}: "
                               f"{done.stderr.strip()}")
        if done.returncode != 0:
            warnings.warn(done.stderr.strip())
        with open(out) as f:
            return json.load(f)


def _write_traces(run, folder):
    """The traces of an in-memory run, as ombrel writes them (named chains)."""
    if not run.measures:
        raise ValueError("the run has no measures (it was made without --trace)")
    names = ["iteration", "accepted"] + [h for h in run.measures if h not in
                                         ("iteration", "accepted")]
    for c in np.unique(run.chain):
        rows = run.chain == c
        name = os.path.join(folder, f"Trace.n{run.n}.i{run.n_its}.chain{c}.csv")
        with open(name, "w") as f:
            f.write(",".join(["sample"] + names) + "\n")
            columns = [run.sample[rows]] + [run.measures[h][rows] for h in names]
            for values in zip(*columns):
                f.write(",".join(str(int(v)) for v in values) + "\n")
    # The run's record says how it was made (bounds, weight, replicas, or
    # independent samples, judged against independent draws). A Run cut
    # after it was read holds fewer samples than the record counts: the
    # copy here counts those written here.
    if run.record is not None:
        record = dict(run.record)
        chains = range(int(run.chain.max(initial=-1)) + 1)
        if run.spacing is not None:
            record["written"] = [int((run.chain == c).sum()) for c in chains]
            name = f"Independent.n{run.n}.json"
        else:
            record.pop("chain_results", None)
            name = f"Run.n{run.n}.i{run.n_its}.json"
        with open(os.path.join(folder, name), "w") as f:
            json.dump(record, f)
    return [folder]
