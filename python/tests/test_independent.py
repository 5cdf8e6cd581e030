"""ombrel.independent returns exactly the samples `ombrel --independent`
writes, with its record and spacing; a refused run is an error with
nothing (limits and Ctrl-C: test_independent_stops.py)."""

import filecmp
import os

import numpy as np
import pytest

import ombrel
from conftest import run_independent_cli

# At least four samples a chain, the fewest the record's figures of the kept
# samples are computed on.
CASES = {
    "plain": (dict(seed=1, threads=2), (5, 16)),
    "uneven_shares": (dict(seed=2, chains=3, threads=2), (6, 13)),
    "replicas": (dict(seed=3, replicas=3, chains=2, threads=2), (5, 9)),
    "bounded_digraph6": (dict(seed=4, chains=2, threads=2, max_degree=3, samples="digraph6"),
                         (5, 10)),
}


def timeless(record):
    """The record without what only its invocation says: its time and its
    command line (Python's holds the program's full path and a --)."""
    return {k: v for k, v in record.items() if k not in ("seconds", "command")}


@pytest.mark.parametrize("name", sorted(CASES))
def test_independent_returns_the_samples_the_command_line_writes(tmp_path, name):
    options, (n, n_samples) = CASES[name]
    ours, theirs = (os.path.join(str(tmp_path / d), "") for d in ("python", "cli"))
    os.makedirs(ours)
    os.makedirs(theirs)
    run = ombrel.independent(n, n_samples, path=ours, **options)
    record = run_independent_cli(options, n, n_samples, theirs)
    names = sorted(os.listdir(theirs))
    assert sorted(os.listdir(ours)) == names
    same = [f for f in names if not f.startswith("Independent.")]
    match, mismatch, errors = filecmp.cmpfiles(ours, theirs, same, shallow=False)
    assert mismatch == [] and errors == []
    assert timeless(run.record) == timeless(record)
    expected = ombrel.read(theirs)
    assert run.graphs.shape == (n_samples, n, n)
    np.testing.assert_array_equal(run.graphs, expected.graphs)
    np.testing.assert_array_equal(run.chain, expected.chain)
    np.testing.assert_array_equal(run.sample, expected.sample)
    np.testing.assert_array_equal(run.measures["arrows"], ombrel.counts(run.graphs)[0])
    assert run.spacing == run.n_its == record["spacing"] > 0
    assert run.seed == options["seed"]
    assert run.record["status"] == "done" and run.record["warmed_up"]
    assert sum(run.record["written"]) == n_samples
    assert run.record["kept_per_chain"] == n_samples // run.record["chains"]
    for figures in ("warm_up", "kept"):
        assert set(run.record[figures]) >= {"arrows", "lines", "edges", "dag_model"}
    assert run.record["warm_up"]["edges"]["r_hat"] <= 1.01


def test_samples_left_by_an_earlier_run_in_the_folder_are_not_returned(folder):
    # The same seed and chains choose the same spacing, so the earlier run's
    # files carry the names of this run's and more.
    first = ombrel.independent(5, 8, path=folder, seed=1, threads=2)
    run = ombrel.independent(5, 4, path=folder, seed=1, threads=2)
    # Read on its own, the folder holds more samples than this run's trace
    # counts, which ombrel-stats refuses in the same words.
    with pytest.raises(ValueError, match=r"Trace\.n5\.i\d+\.chain0\.csv: 1 samples, but 2 sample "
                                         "files beside it"):
        ombrel.read(folder)
    assert len(run) == 4 and run.graphs.shape == (4, 5, 5)
    np.testing.assert_array_equal(run.chain, [0, 1, 2, 3])
    np.testing.assert_array_equal(run.sample, [1, 1, 1, 1])
    np.testing.assert_array_equal(run.graphs, first.graphs[first.sample == 1])


def test_a_temporary_run_draws_a_seed_and_its_diagnostics_keep_every_sample():
    run = ombrel.independent(4, 12, threads=2)
    assert run.graphs.shape == (12, 4, 4) and run.seed == run.record["seed"]
    figures = ombrel.diagnostics(run)["runs"][0]
    assert figures["burn_in"] == 0 and figures["kept_per_chain"] == 3


@pytest.mark.parametrize("arguments, options, status, message", [
    ((5, 0), {}, 2, "invalid --independent '0'"),
    ((0, 5), {}, 2, "invalid n_vars '0'"),
    ((5, 5), dict(chains=1), 2, "invalid --chains '1'"),
    ((5, 5), dict(anneal=True), 2, "--anneal does not go with --independent"),
    ((5, 5), dict(trace=True), 2, "unknown option '--trace'"),
    ((5, 5), dict(max_seconds=0), 2, "invalid --max-seconds '0'"),
])
def test_a_refused_run_raises_with_the_program_s_message(arguments, options, status, message):
    with pytest.raises(ombrel.OmbrelError, match=message) as caught:
        ombrel.independent(*arguments, **options)
    assert caught.value.status == status and caught.value.partial is None


def test_a_path_that_cannot_take_files_fails_with_status_1(tmp_path):
    with pytest.raises(ombrel.OmbrelError, match="Cannot open the output file") as caught:
        ombrel.independent(5, 5, path=str(tmp_path / "missing" / "run_"))
    assert caught.value.status == 1 and caught.value.partial is None


def test_the_number_of_samples_is_not_also_a_keyword():
    with pytest.raises(TypeError, match="n_samples"):
        ombrel.independent(5, 5, independent=6)
