"""Independent samples in-process: `ombrel --independent` runs inside the
interpreter, and what it wrote is read back by its record, which names the
spacing it chose and the samples each chain wrote."""

import numpy as np

from . import _ombrel, readers
from .programs import options
from .sampling import OmbrelError, in_prefix, record_name, run_for_record


def independent(n, n_samples, path=None, **keywords):
    """Draws n_samples graphs on n nodes worth about one independent draw
    each, as `ombrel --independent n_samples n PATH` would, with that mode's
    options as keyword arguments (seed=7, chains=4, threads=2,
    max_iterations=10**7, max_seconds=60, replicas="auto", ladder=[1, 0.5],
    max_degree=4, max_parents=2, max_edges=100, edge_weight=0.5,
    samples="digraph6", ...; see `ombrel --independent --help`). Files go to a temporary folder
    removed afterwards, or to `path` (a prefix, as on the command line; an
    existing folder is taken as that folder), where they stay.

    Returns a readers.Run of exactly the samples this run wrote, none of them
    warm-up: `spacing` (and n_its) is the spacing it chose, `record` its
    record (Independent.n<n>.json) as a dict, `seed` its seed. A run stopped
    by a limit (exit status 3) or by a file it could not write raises
    OmbrelError whose `partial` is the Run of the samples written before,
    with the record saying how far it got; a run whose samples are all
    written but fail their verdict (exit status 4: not each worth one draw,
    which sound runs show about 1 time in 100) raises OmbrelError whose
    `partial` holds every sample, its record the verdict; a run refused
    outright raises OmbrelError with `partial` None. Ctrl-C stops the chains and raises
    KeyboardInterrupt, as in ombrel.sample.
    """
    if "independent" in keywords:
        raise TypeError("independent() takes the number of samples as n_samples")
    args = ["--independent", str(n_samples)] + options(keywords) + ["--", str(n)]
    return in_prefix(path, lambda prefix: _independent_into(prefix, n, args))


def _independent_into(prefix, n, args):
    status, err, record = run_for_record(
        args + [prefix], record_name(_ombrel.names.independent_record, prefix, n))
    run = None if record is None else _written(prefix, record, int(record["seed"]))
    if status != 0:
        raise OmbrelError(status, f"ombrel exited with status {status}: {err.strip()}",
                          partial=run)
    return run


def _written(prefix, record, seed):
    """The samples the record says were written, chain k's samples 1 to
    written[k]: files left under the prefix by an earlier run of the same n
    and spacing (more samples, more chains) are not this run's."""
    n, spacing, written = record["n"], record["spacing"], np.asarray(record["written"])
    if written.sum() == 0:
        nothing = np.zeros(0, np.int64)
        run = readers.Run(n, spacing, np.zeros((0, n, n), np.uint8), nothing, nothing.copy(), {})
    else:
        # The files beyond the record's are an earlier run's: left out here,
        # where ombrel.read refuses them.
        run = readers._read_one(prefix, 0, n, spacing,
                                ours={k: int(w) for k, w in enumerate(written)})
    run.record, run.seed, run.spacing = record, seed, spacing
    return run
