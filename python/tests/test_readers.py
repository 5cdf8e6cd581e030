import os

import numpy as np
import pytest

import ombrel
from conftest import run_cli


def file_matrix(name):
    with open(name) as f:
        rows = f.read().splitlines()[1:]
    return np.array([[int(v) for v in r.split(",")] for r in rows], dtype=np.uint8)


@pytest.mark.parametrize("options, chains", [
    ([], [None]),
    (["--chains", "3"], [0, 1, 2]),
    (["--chain", "4"], [4]),
])
def test_read_gives_every_sample_file_in_chain_and_number_order(folder, options, chains):
    run_cli(["--seed", "11", "--trace"] + options + ["5", "30", "12", folder])
    run = ombrel.read(folder)
    assert run.graphs.shape == (12 * len(chains), 5, 5) and run.graphs.dtype == np.uint8
    assert (run.n, run.n_its) == (5, 30)
    for i, (c, s) in enumerate(zip(run.chain, run.sample)):
        part = "" if chains == [None] else f".chain{c}"
        name = f"{folder}Vorn.n5.it30{part}.sample{s}.rNet"
        np.testing.assert_array_equal(run.graphs[i], file_matrix(name))
    expected_chains = [0 if c is None else c for c in chains]
    assert run.chain.tolist() == [c for c in expected_chains for _ in range(12)]
    # Sample 10 comes after 9, not after 1.
    assert run.sample.tolist() == list(range(1, 13)) * len(chains)
    arrows, lines = ombrel.counts(run.graphs)
    np.testing.assert_array_equal(arrows, run.measures["arrows"])
    np.testing.assert_array_equal(lines, run.measures["lines"])


def test_one_damaged_file_among_a_run_s_is_named(folder):
    run_cli(["--seed", "2", "--chains", "2", "5", "10", "30", folder])
    damaged = f"{folder}Vorn.n5.it10.chain1.sample17.rNet"
    with open(damaged, "r+b") as f:
        f.seek(len("V1,V2,V3,V4,V5\n") + 4)  # the third entry of the first row
        f.write(b"7")
    with pytest.raises(ValueError, match="not 0 or 1") as caught:
        ombrel.read(folder)
    assert damaged in str(caught.value)


def test_burn_in_drops_the_first_samples_of_every_chain(folder):
    run_cli(["--seed", "2", "--chains", "2", "--trace", "4", "10", "8", folder])
    whole = ombrel.read(folder)
    kept = ombrel.read(folder, burn_in=3)
    assert kept.sample.tolist() == list(range(4, 9)) * 2
    np.testing.assert_array_equal(kept.graphs, whole.graphs[whole.sample > 3])
    np.testing.assert_array_equal(kept.measures["edges"], whole.measures["edges"][whole.sample > 3])


def test_a_run_of_traces_alone_gives_measures_without_graphs(folder):
    run_cli(["--seed", "2", "--chains", "2", "--trace", "--no-samples", "4", "10", "6", folder])
    run = ombrel.read(folder)
    assert run.graphs is None
    assert run.chain.tolist() == [0] * 6 + [1] * 6 and len(run.measures["edges"]) == 12


def test_a_prefix_picks_its_run_and_several_runs_need_n(folder):
    run_cli(["--seed", "1", "3", "10", "2", folder + "a_"])
    run_cli(["--seed", "1", "4", "10", "2", folder + "b_"])
    assert ombrel.read(folder + "a_").n == 3
    with pytest.raises(ValueError, match="several runs"):
        ombrel.read(folder)
    assert ombrel.read(folder, n=4).n == 4
    with pytest.raises(FileNotFoundError):
        ombrel.read(folder + "c_")
    # A run given the folder itself comes before those of longer prefixes.
    run_cli(["--seed", "1", "5", "10", "3", folder])
    assert ombrel.read(folder).n == 5 and len(ombrel.read(folder)) == 3


@pytest.mark.parametrize("content, problem", [
    ("V1,V2\n0,1\n", "bytes of rows"),
    ("V1,V2\n0,2\n0,0\n", "not 0 or 1"),
    ("V1,V2\n0;1\n0,0\n", "comma-separated"),
    ("V1,V2\n1,0\n0,0\n", "joined to itself"),
    ("", "no header"),
    ("V1,V2,V3\n0,0,0\n0,0,0\n0,0,0\n", "on 3 nodes in a run of 2"),
])
def test_a_damaged_sample_file_is_refused_with_its_name(tmp_path, content, problem):
    name = tmp_path / "Vorn.n2.it1.sample1.rNet"
    name.write_text(content)
    with pytest.raises(ValueError, match=problem) as caught:
        ombrel.read(str(tmp_path))
    assert str(name) in str(caught.value)


# a -> b, b - c, d alone.
FIXTURE = np.array([[0, 1, 0, 0],
                    [0, 0, 1, 0],
                    [0, 1, 0, 0],
                    [0, 0, 0, 0]], dtype=np.uint8)


def test_pcalg_amat_puts_the_head_of_an_arrow_in_the_row():
    amat = ombrel.to_pcalg_amat(FIXTURE)
    assert amat[1, 0] == 1 and amat[0, 1] == 0
    assert amat[1, 2] == 1 and amat[2, 1] == 1
    stack = ombrel.to_pcalg_amat(np.stack([FIXTURE, FIXTURE.T]))
    np.testing.assert_array_equal(stack[1], FIXTURE)


def test_edge_list_names_arrows_by_tail_and_head_and_lines_once():
    assert ombrel.to_edge_list(FIXTURE) == [(0, 1, "arrow"), (1, 2, "line")]
    assert ombrel.to_edge_list(FIXTURE, labels="abcd") == [("a", "b", "arrow"), ("b", "c", "line")]


def test_networkx_graph_carries_the_kind_and_gives_the_matrix_back():
    nx = pytest.importorskip("networkx")
    g = ombrel.to_networkx(FIXTURE)
    assert sorted(g.nodes) == [0, 1, 2, 3]
    assert g.edges[0, 1]["kind"] == "arrow" and not g.has_edge(1, 0)
    assert g.edges[1, 2]["kind"] == "line" and g.edges[2, 1]["kind"] == "line"
    np.testing.assert_array_equal(nx.to_numpy_array(g, nodelist=range(4)), FIXTURE)
