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


# The core's analysis in this process against ombrel-stats on the run's
# files: the walk's bounds and weight from the record, a burn-in given,
# options of ombrel-stats, and independent samples (no burn-in).
@pytest.mark.parametrize("run_options, stats_options", [
    (dict(chains=3), {}),
    (dict(chains=2, max_degree=2), {}),
    (dict(chains=2, edge_weight=0.5), {"burn_in": 40}),
])
def test_a_run_in_memory_gives_the_figures_of_its_files(folder, run_options, stats_options):
    run = ombrel.sample(5, n_samples=300, n_its=50, seed=9, path=folder, **run_options)
    assert ombrel.diagnostics(run, **stats_options) == ombrel.diagnostics(folder, **stats_options)


def test_bounds_that_are_not_the_run_s_are_refused_in_memory_as_on_its_files(folder):
    run = ombrel.sample(5, n_samples=20, n_its=50, seed=9, path=folder)
    message = r"the bounds and weight given \(.*max-edges 6.*\) are not the run's"
    with pytest.raises(RuntimeError, match=message):
        ombrel.diagnostics(folder, max_edges=6)
    with pytest.raises(RuntimeError, match=message):
        ombrel.diagnostics(run, max_edges=6)


def test_independent_samples_in_memory_keep_every_sample_as_ombrel_stats_does(folder):
    run = ombrel.independent(5, 40, path=folder, seed=4, chains=4)
    figures = ombrel.diagnostics(run)
    assert figures == ombrel.diagnostics(folder, burn_in=0)
    assert figures["runs"][0]["burn_in"] == 0 and figures["runs"][0]["kept_per_chain"] == 10


def test_nothing_to_read_is_an_error(tmp_path):
    with pytest.raises(RuntimeError, match="no run found"):
        ombrel.diagnostics(str(tmp_path))


def program_report(tmp_path, args):
    """ombrel-stats's exit status, JSON (None when it writes none) and
    standard error on `args`."""
    out = str(tmp_path / "program.json")
    done = subprocess.run([os.environ["OMBREL_STATS_BINARY"], "--json", out] + args,
                          capture_output=True, text=True)
    if not os.path.exists(out):
        return done.returncode, None, done.stderr
    with open(out) as f:
        return done.returncode, json.load(f), done.stderr


def drop_last_row(name):
    with open(name) as f:
        lines = f.readlines()
    with open(name, "w") as f:
        f.writelines(lines[:-1])


# The files of a run read in this process against ombrel-stats on them: two
# folders read as one run, a chain whose trace lost a row (skipped, and a
# warning with the program's words), and a run whose every chain is skipped.
@pytest.mark.parametrize("case", ["two_folders", "one_chain_cut", "every_chain_cut"])
def test_damaged_and_combined_files_give_the_program_s_figures_and_words(tmp_path, case):
    folders = []
    for seed in (3, 4) if case == "two_folders" else (3,):
        f = os.path.join(str(tmp_path), f"run{seed}", "")
        os.makedirs(f)
        run_cli(["--seed", seed, "--trace", "--no-samples", "--chains", "2", "5", "20", "200", f])
        folders.append(f)
    traces = sorted(os.path.join(folders[0], t) for t in os.listdir(folders[0])
                    if t.startswith("Trace"))
    for trace in {"one_chain_cut": traces[:1], "every_chain_cut": traces}.get(case, []):
        drop_last_row(trace)
    status, expected, err = program_report(tmp_path, ["--"] + folders)
    assert (status != 0) == (case != "two_folders"), err
    if status == 0:
        assert ombrel.diagnostics(folders) == expected
        return
    with pytest.warns(UserWarning) as said:
        assert ombrel.diagnostics(folders) == expected
    assert str(said[0].message) == err.strip()
