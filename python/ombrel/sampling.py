"""Sampling in-process: the ombrel program itself runs inside the
interpreter (without its lock), into a folder, and the run is read back
with the core's readers, so its samples are the command line's bytes; its
seed and record come from the record it wrote, found by the core's name."""

import operator
import os
import signal
import tempfile

from . import _ombrel, readers
from .programs import flag_hints, options, whole_number


class OmbrelError(RuntimeError):
    """A run that ended with a non-zero exit status (its standard error in
    the message; `status` holds the status). `partial` is what such a run
    wrote, as a readers.Run, when it could be read (ombrel.independent
    stopped by a limit), else None."""

    def __init__(self, status, message, partial=None):
        super().__init__(message)
        self.status = status
        self.partial = partial


def run_command(args):
    """Runs ombrel in this process with the command-line arguments `args`
    (without the program name); returns (status, stdout, stderr). SIGINT
    during the run stops it at a checkpoint and raises KeyboardInterrupt."""
    from . import _ombrel

    status, out, err = _ombrel.run([str(a) for a in args])
    if status == 128 + signal.SIGINT:
        raise KeyboardInterrupt(err.strip())
    if status == 128 + signal.SIGTERM:
        # What the interpreter does with SIGTERM, now that the run is stopped.
        signal.raise_signal(signal.SIGTERM)
    return status, out, err


def sample(n, *positional, n_its=None, n_samples=None, path=None, burn_in=0, **keywords):
    """Draws n_samples graphs on n nodes, n_its iterations apart, as
    `ombrel n n_its n_samples PATH` would, with the program's options as
    keyword arguments (seed=7, chains=4, threads=2, replicas="auto",
    max_degree=3, edge_weight=0.5, ladder=[1, 0.5, 0.25], ...; see
    `ombrel --help`). The measures of every sample come from the trace,
    which is always written. Files go to a temporary folder removed
    afterwards, or to `path` (a prefix, as on the command line; an existing
    folder is taken as that folder), where they stay and --resume works.

    Returns a readers.Run (graphs, chain, sample, measures, seed) with
    samples 1..burn_in of every chain dropped. A failed run raises
    OmbrelError; Ctrl-C stops the walk cleanly and raises KeyboardInterrupt.
    """
    if positional or n_its is None or n_samples is None:
        # By name: the command line's order (n_vars n_its n_samples) and this
        # function's earlier one (n, n_samples, n_its) differ, and a swap
        # would run silently.
        raise TypeError("ombrel.sample takes n_its and n_samples by name, as in "
                        "ombrel.sample(10, n_its=1000, n_samples=500)")
    n = whole_number("n (the number of nodes)", n, 1)
    n_samples = whole_number("n_samples", n_samples, 0)
    n_its = whole_number("n_its", n_its, 0)
    burn_in = whole_number("burn_in (samples dropped from each chain)", burn_in, 0)
    keywords.setdefault("trace", True)
    keywords.setdefault("quiet", True)
    options(keywords)  # refused keywords are refused before any folder is made
    return in_prefix(path, lambda prefix: _sample_into(prefix, n, n_samples, n_its, burn_in,
                                                       keywords))


def in_prefix(path, run):
    """run(prefix) for the prefix of `path`: a temporary folder removed once
    run returns when path is None, an existing folder taken as that folder,
    else path as given."""
    if path is None:
        with tempfile.TemporaryDirectory(prefix="ombrel-") as folder:
            return run(os.path.join(folder, ""))
    path = os.fspath(path)
    if os.path.isdir(path) and not path.endswith(os.sep):
        path = os.path.join(path, "")
    return run(path)


def _identity(name):
    """What tells a file written anew from the one before: a record is
    written whole under a temporary name and renamed, so a new one is a new
    file. None when there is none."""
    try:
        st = os.stat(name)
    except OSError:
        return None
    return st.st_dev, st.st_ino, st.st_mtime_ns, st.st_size


def run_for_record(args, record_name):
    """Runs ombrel in this process with `args`; returns (status, stderr,
    the record it wrote at `record_name` as a dict, or None when it wrote
    none: a run refused before it began leaves an earlier run's record as
    it was, which is not this run's)."""
    before = _identity(record_name) if record_name else None
    status, _, err = run_command(args)
    after = _identity(record_name) if record_name else None
    record = None
    if after is not None and after != before:
        try:
            record = readers.load_record(record_name)
        except ValueError:
            record = None
    return status, err, record


def record_name(name, *args):
    """The record's name `name(*args)` (one of ombrel.names) for the
    arguments of a run, or None when they make no name (not whole numbers
    in range): the program then names the bad value itself."""
    try:
        if any(isinstance(a, bool) for a in args):
            return None
        return name(*[a if isinstance(a, str) or a is None else operator.index(a) for a in args])
    except (TypeError, ValueError, OverflowError):
        return None


def _sample_into(prefix, n, n_samples, n_its, burn_in, keywords):
    args = options(keywords) + ["--", str(n), str(n_its), str(n_samples), prefix]
    status, err, record = run_for_record(
        args, record_name(_ombrel.names.run_record, prefix, n, n_its, keywords.get("chain")))
    if status != 0:
        raise OmbrelError(status, f"ombrel exited with status {status}: {err.strip()}"
                                  f"{flag_hints(keywords, err)}")
    run = readers.read(prefix, burn_in=burn_in, n=n, n_its=n_its)
    run.record = record if record is not None else run.record
    run.seed = None if run.record is None else int(run.record["seed"])
    return run
