"""The measures as an xarray Dataset of (chain, draw), and the core's file
names as Python sees them."""

import os

import numpy as np
import pytest

import ombrel
from conftest import run_cli


def test_the_dataset_holds_each_chain_s_draws_in_order(folder):
    xr = pytest.importorskip("xarray")
    run_cli(["--seed", "6", "--chains", "3", "--trace", "5", "20", "7", folder])
    run = ombrel.read(folder, burn_in=2)
    data = ombrel.to_xarray(run, graphs=True)
    assert isinstance(data, xr.Dataset)
    assert data["edges"].dims == ("chain", "draw") and data["edges"].shape == (3, 5)
    assert data["chain"].values.tolist() == [0, 1, 2]
    for c in range(3):
        rows = run.chain == c
        np.testing.assert_array_equal(data["edges"].sel(chain=c).values, run.measures["edges"][rows])
        np.testing.assert_array_equal(data["sample"].sel(chain=c).values, [3, 4, 5, 6, 7])
        np.testing.assert_array_equal(data["graph"].sel(chain=c).values, run.graphs[rows])
    assert data.attrs["n"] == 5 and data.attrs["n_its"] == 20


def test_chains_of_unequal_length_are_padded_and_a_run_without_trace_has_its_counts(folder):
    pytest.importorskip("xarray")
    run_cli(["--seed", "2", "--chain", "0", "4", "10", "3", folder])
    run_cli(["--seed", "2", "--chain", "1", "4", "10", "5", folder])
    run = ombrel.read(folder)
    data = ombrel.to_xarray(run)
    arrows, lines = ombrel.counts(run.graphs)
    assert data["arrows"].shape == (2, 5)
    np.testing.assert_array_equal(data["arrows"].values[0, :3], arrows[:3])
    assert np.isnan(data["arrows"].values[0, 3:]).all()
    np.testing.assert_array_equal(data["lines"].values[1], lines[3:])
    assert data["sample"].values[0].tolist() == [1, 2, 3, 0, 0]


def test_without_xarray_the_error_names_the_package(monkeypatch):
    import builtins
    real = builtins.__import__

    def no_xarray(name, *args, **kwargs):
        if name == "xarray":
            raise ImportError("no xarray here")
        return real(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", no_xarray)
    run = ombrel.Run(2, 1, None, np.zeros(0, np.int64), np.zeros(0, np.int64), {})
    with pytest.raises(ImportError, match="python3-xarray"):
        ombrel.to_xarray(run)


@pytest.mark.parametrize("options, chain", [([], None), (["--chain", "3"], 3)])
def test_the_names_are_those_of_the_files_a_run_writes(folder, options, chain):
    run_cli(["--seed", "1", "--trace", "--replicas", "2"] + options +
            ["4", "10", "2", folder])
    names = ombrel.names
    expected = {names.sample(folder, 4, 10, chain, 1), names.sample(folder, 4, 10, chain, 2),
                names.trace(folder, 4, 10, chain), names.summary(folder, 4, 10, chain),
                names.exchange(folder, 4, 10, chain), names.run_record(folder, 4, 10, chain)}
    written = {os.path.join(folder, f) for f in os.listdir(folder)}
    assert expected <= written, written - expected
    for name in written - expected:
        assert names.is_run_file(name), name
    role = names.role(names.sample(folder, 4, 10, chain, 2))
    assert role == {"kind": "sample", "n": 4, "n_its": 10, "chain": chain, "sample": 2}


def test_the_names_of_the_other_modes(folder):
    run_cli(["--independent", "4", "--chains", "2", "--seed", "4", "4", folder])
    assert os.path.exists(ombrel.names.independent_record(folder, 4))
    run_cli(["--count", "--seed", "5", "--threads", "2", "--target-se", "0.03", "4", folder])
    assert os.path.exists(ombrel.names.count_record(folder, 4))
    assert os.path.exists(ombrel.names.count_histograms(folder, 4))
