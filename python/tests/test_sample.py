"""ombrel.sample writes the command line's bytes for the same arguments."""

import filecmp
import os

import numpy as np
import pytest

import ombrel
from conftest import run_cli

CASES = {
    "plain": (dict(seed=1), (6, 40, 300)),
    "plain_other_seed": (dict(seed=4294967295), (7, 25, 200)),
    "chains": (dict(seed=2, chains=3, threads=2), (8, 30, 200)),
    "replicas": (dict(seed=3, replicas="auto", chains=2, threads=2), (12, 20, 100)),
    "ladder": (dict(seed=5, ladder=[1, 0.6, 0.3], swap_every=50), (9, 20, 200)),
    "bounds": (dict(seed=6, max_degree=2, max_edges=6, edge_weight=0.5), (8, 30, 200)),
    "parents_chain": (dict(seed=8, max_parents=1, chain=3), (6, 20, 100)),
}


def cli_arguments(options, positional, folder):
    args = ombrel.programs.options(dict(options, trace=True, quiet=True))
    n, n_samples, n_its = positional
    return args + [str(n), str(n_its), str(n_samples), folder]


@pytest.mark.parametrize("name", sorted(CASES))
def test_sample_writes_the_bytes_of_the_command_line(tmp_path, name):
    options, (n, n_samples, n_its) = CASES[name]
    ours = os.path.join(str(tmp_path / "python"), "")
    theirs = os.path.join(str(tmp_path / "cli"), "")
    os.makedirs(ours)
    os.makedirs(theirs)
    run = ombrel.sample(n, n_samples=n_samples, n_its=n_its, path=ours, **options)
    run_cli(cli_arguments(options, (n, n_samples, n_its), theirs))
    names = sorted(os.listdir(theirs))
    assert sorted(os.listdir(ours)) == names
    # The summary and the run's record hold times (the record also the
    # command); everything else is the walk's.
    same = [f for f in names if not f.startswith(("TessivarSummary", "Run."))]
    match, mismatch, errors = filecmp.cmpfiles(ours, theirs, same, shallow=False)
    assert mismatch == [] and errors == []
    expected = ombrel.read(theirs)
    np.testing.assert_array_equal(run.graphs, expected.graphs)
    np.testing.assert_array_equal(run.chain, expected.chain)
    assert run.seed == options["seed"]
    assert len(run.graphs) > 0


def test_a_temporary_run_returns_arrays_measures_and_the_drawn_seed():
    first = ombrel.sample(5, n_samples=30, n_its=20, chains=2, burn_in=10)
    assert first.graphs.shape == (40, 5, 5) and first.sample.min() == 11
    arrows, lines = ombrel.counts(first.graphs)
    np.testing.assert_array_equal(arrows, first.measures["arrows"])
    np.testing.assert_array_equal(lines, first.measures["lines"])
    again = ombrel.sample(5, n_samples=30, n_its=20, chains=2, burn_in=10, seed=first.seed)
    np.testing.assert_array_equal(again.graphs, first.graphs)


@pytest.mark.parametrize("options, status, message", [
    (dict(max_degree="x"), 2, "invalid --max-degree"),
    (dict(no_such_option=1), 2, "no-such-option"),
    (dict(chain=1, chains=2), 2, "give one of them"),
])
def test_a_refused_run_raises_with_the_program_s_message(options, status, message):
    with pytest.raises(ombrel.OmbrelError, match=message) as caught:
        ombrel.sample(4, n_samples=2, n_its=2, **options)
    assert caught.value.status == status


# (arguments, keywords, error, message): refused before anything runs,
# with a message naming the argument, not "no run of ombrel found".
@pytest.mark.parametrize("args, keywords, error, message", [
    (("5", 2, 2), {}, TypeError, r"n \(the number of nodes\) must be a whole number from 1, not '5'"),
    ((4.0, 2, 2), {}, TypeError, "n .* not 4.0"),
    ((0, 2, 2), {}, ValueError, "n .* from 1, not 0"),
    ((4, True, 2), {}, TypeError, "n_samples must be a whole number"),
    ((4, 2, -1), {}, ValueError, "n_its must be a whole number from 0, not -1"),
    ((4, 2, 2), dict(burn_in=-1), ValueError, "burn_in .* from 0, not -1"),
    ((4, 2, 2), dict(burn_in=1.5), TypeError, "burn_in .* not 1.5"),
    ((4, 2, 2), dict(help=True), TypeError, "help= asks for no run"),
    ((4, 2, 2), dict(version=True), TypeError, "version= asks for no run"),
])
def test_bad_arguments_are_named(tmp_path, args, keywords, error, message):
    with pytest.raises(error, match=message):
        n, n_samples, n_its = args
        ombrel.sample(n, n_samples=n_samples, n_its=n_its, path=tmp_path, **keywords)
    assert os.listdir(tmp_path) == []


def test_a_numpy_integer_is_a_whole_number():
    assert ombrel.sample(np.int64(4), n_samples=np.int32(2), n_its=np.uint8(3), seed=1).graphs.shape == (2, 4, 4)


def test_an_option_given_true_without_its_value_is_named():
    with pytest.raises(ombrel.OmbrelError,
                       match=r"(?s)option --chains needs a number of chains, found the option "
                             r"--trace.*chains=True gives --chains no value"):
        ombrel.sample(4, n_samples=2, n_its=2, chains=True)


def test_a_path_that_cannot_take_files_fails_with_status_1(tmp_path):
    with pytest.raises(ombrel.OmbrelError) as caught:
        ombrel.sample(4, n_samples=2, n_its=2, path=str(tmp_path / "missing" / "run_"))
    assert caught.value.status == 1


def test_a_folder_given_as_a_path_object_takes_the_run(tmp_path):
    run = ombrel.sample(4, n_samples=3, n_its=10, path=tmp_path, seed=1)
    assert len(run) == 3
    assert sorted(f for f in os.listdir(tmp_path) if f.startswith("Vorn.")) == [
        f"Vorn.n4.it10.sample{s}.rNet" for s in (1, 2, 3)]


@pytest.mark.parametrize("args, keywords", [
    ((10, 1000, 1000), {}),          # the old order, or the command line's: either would swap
    ((10,), dict(n_its=1000)),       # n_samples missing
])
def test_n_its_and_n_samples_are_given_by_name(tmp_path, args, keywords):
    with pytest.raises(TypeError, match=r"takes n_its and n_samples by name"):
        ombrel.sample(*args, path=tmp_path, **keywords)
    assert os.listdir(tmp_path) == []


def test_seed_and_record_are_the_run_s_own_and_a_refused_run_has_none(folder):
    first = ombrel.sample(4, n_its=10, n_samples=3, path=folder, seed=8)
    assert first.seed == 8 and first.record["seed"] == 8
    second = ombrel.sample(4, n_its=20, n_samples=3, path=folder, chains=2)
    assert second.seed == second.record["seed"] != 8
    again = ombrel.independent(4, 4, path=folder, seed=2, chains=2)
    assert again.seed == 2 and again.record["seed"] == 2
    # Refused before it began, a run leaves the earlier record as it was:
    # that record is not this run's.
    with pytest.raises(ombrel.OmbrelError) as caught:
        ombrel.independent(4, 4, path=folder, seed=3, chains=1)
    assert caught.value.status == 2 and caught.value.partial is None
    assert ombrel.count(4, path=folder, seed=5, threads=2, target_se=0.03)["seed"] == 5
    with pytest.raises(ombrel.OmbrelError) as caught:
        ombrel.count(4, path=folder, seed=3, chains=1)
    assert caught.value.status == 2 and caught.value.partial is None
