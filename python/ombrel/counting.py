"""The number of LWF classes in-process: `ombrel --count` runs inside the
interpreter and its record is handed back."""

from . import _ombrel
from .programs import options
from .sampling import OmbrelError, in_prefix, record_name, run_for_record


def count(n, path=None, **keywords):
    """Estimates the number of LWF classes of chain graphs on n nodes, as
    `ombrel --count n PATH` would, with that mode's options as keyword
    arguments (seed=7, chains=4, threads=2, max_seconds=60, target_se=0.01;
    see `ombrel --count --help`). Files go to a temporary folder removed
    afterwards, or to `path` (a prefix, as on the command line; an existing
    folder is taken as that folder), where they stay.

    Returns the record (Count.n<n>.json) as a dict: log_count and
    log_count_se (natural logs), the classes by number of edges
    (log_graphs_by_edges from first_edges on), dag_models and undirected
    (their shares, exact over the count and sampled), the ladder, the
    warm-up and the exchanges. A count stopped by --max-seconds or
    --max-iterations (exit status 3) or a file it could not write raises
    OmbrelError whose `partial` is the record so far, and leaves its
    checkpoint under `path`: count(n, path=..., resume=True) goes on from
    it (the seed taken from the checkpoint) and returns the record of a
    count never stopped. A count refused outright raises OmbrelError with
    `partial` None.
    """
    if "count" in keywords:
        raise TypeError("count() takes the number of nodes as n")
    args = ["--count"] + options(keywords) + ["--", str(n)]
    return in_prefix(path, lambda prefix: _count_into(prefix, n, args))


def _count_into(prefix, n, args):
    status, err, record = run_for_record(
        args + [prefix], record_name(_ombrel.names.count_record, prefix, n))
    if status != 0:
        raise OmbrelError(status, f"ombrel exited with status {status}: {err.strip()}",
                          partial=record)
    return record
