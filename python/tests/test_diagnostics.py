"""ombrel.diagnostics gives ombrel-stats's own JSON."""

import json
import os
import subprocess

import pytest

import ombrel
from conftest import run_cli


def program_json(tmp_path, args):
    out = str(tmp_path / "program.json")
    subprocess.run([os.environ["OMBREL_STATS_BINARY"], "--json", out] + args,
                   capture_output=True, check=True)
    with open(out) as f:
        return json.load(f)


@pytest.mark.parametrize("run_options, stats_options", [
    (["--chains", "4"], {}),
    (["--chains", "3"], {"burn_in": 50}),
    (["--max-degree", "2"], {"max_degree": 2}),
])
def test_the_figures_equal_the_program_s(tmp_path, folder, run_options, stats_options):
    run_cli(["--seed", "3", "--trace"] + run_options + ["5", "50", "400", folder])
    figures = ombrel.diagnostics(folder, **stats_options)
    args = ombrel.programs.options(stats_options) + [folder]
    assert figures == program_json(tmp_path, args)
    edges = figures["runs"][0]["measures"]["edges"]
    assert {"r_hat", "ess_bulk", "ess_tail", "mcse_mean"} <= set(edges)
    if not stats_options.get("max_degree"):
        assert any(e["count"] is not None for e in figures["runs"][0]["estimates"])


def test_a_run_in_memory_gives_the_figures_of_its_files(tmp_path, folder):
    run = ombrel.sample(5, n_samples=300, n_its=50, seed=9, chains=3, path=folder)
    assert ombrel.diagnostics(run) == ombrel.diagnostics(folder)


def test_nothing_to_read_is_an_error(tmp_path):
    with pytest.raises(RuntimeError, match="no run found"):
        ombrel.diagnostics(str(tmp_path))
