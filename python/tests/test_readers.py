import os
import re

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
    ("V1,V2\n0,1\n", "file ends after 1 of 2 rows"),
    ("V1,V2\n0,2\n0,0\n", "line 2: entry '2' is not 0 or 1"),
    ("V1,V2\n0;1\n0,0\n", "line 2: expected 2 entries, found 1"),
    ("V1,V2\n1,0\n0,0\n", "line 2: a node has an edge to itself"),
    ("", "the file is empty"),
    ("V1,V2,V3\n0,0,0\n0,0,0\n0,0,0\n", "line 1: 3 labels, but the name says 2 nodes"),
    ("V1,V2\n1,0\n0,1\n", "line 2: a node has an edge to itself"),
])
def test_a_damaged_sample_file_is_refused_with_its_name(tmp_path, content, problem):
    name = tmp_path / "Vorn.n2.it1.sample1.rNet"
    name.write_text(content)
    with pytest.raises(ValueError, match=re.escape(f"{name}: {problem}")):
        ombrel.read(str(tmp_path))


# The table of the core's sample reader (tests/sample_reader_test.cc,
# SampleReader.RefusesBadFiles): Python reads through it, so it refuses
# each file with the core's own message.
CORE_SAMPLE_DAMAGE = [
    ("", "the file is empty"),
    ("\n0\n", "line 1: not a header of labels"),
    ("V1,,V3\n", "line 1: not a header of labels"),
    ("V1,V2,\n", "line 1: not a header of labels"),
    (",V1\n", "line 1: not a header of labels"),
    ("V1,V\t2\n0,0\n0,0\n", "line 1: not a header of labels"),
    ("V1,V2\r0,0\n", "line 1: not a header of labels"),
    ("V1,V2,V1\n", "line 1: label 'V1' stands twice"),
    ("V1,V2,V3\n0,0,0\n0,0\n0,0,0\n", "line 3: expected 3 entries, found 2"),
    ("V1,V2,V3\n0,0,0\n0,0,0,0\n0,0,0\n", "line 3: expected 3 entries, found 4"),
    ("V1,V2\n0,0\n\n0,0\n", "line 3: expected 2 entries, found 0"),
    ("V1,V2\n0;1\n0,0\n", "line 2: expected 2 entries, found 1"),
    ("V1,V2\n0,x\n0,0\n", "line 2: entry 'x' is not 0 or 1"),
    ("V1,V2\n0,0\n2,0\n", "line 3: entry '2' is not 0 or 1"),
    ("V1,V2\n0, 1\n0,0\n", "line 2: entry ' 1' is not 0 or 1"),
    ("V1,V2\n00,1\n0,0\n", "line 2: entry '00' is not 0 or 1"),
    ("V1,V2\n0,\n0,0\n", "line 2: entry '' is not 0 or 1"),
    ("V1,V2\n0,0\r\r\n0,0\n", "line 2: entry '0?' is not 0 or 1"),
    ("V1,V2\n0,11111111111111111111\n", "line 2: entry '111111111111...' is not 0 or 1"),
    ("V1,V2,V3\n0,0,0\n0,1,x\n0,0,0\n", "line 3: entry 'x' is not 0 or 1"),
    ("V1,V2\n0,0\n1,1\n", "line 3: a node has an edge to itself"),
    ("V1\n1", "line 2: a node has an edge to itself"),
    ("V1,V2\n", "file ends after 0 of 2 rows"),
    ("V1,V2,V3,V4,V5\n0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n", "file ends after 3 of 5 rows"),
    ("V1\n0\n0\n", "line 3: expected the end of the file after the last row"),
    ("V1\n0\n\n", "line 3: expected the end of the file after the last row"),
    ("V1\n0\r\n\r\n", "line 3: expected the end of the file after the last row"),
    ("&DMI^I?\n&DGIZR?\n",
     "line 1: a digraph6 line (5 nodes), not the header of a sample file: a file of ombrel "
     "--samples digraph6 is read by its name's .d6 ending"),
]


@pytest.mark.parametrize("content, problem", CORE_SAMPLE_DAMAGE)
def test_the_core_s_damaged_sample_files_are_refused_alike(tmp_path, content, problem):
    name = tmp_path / "bad.rNet"
    name.write_bytes(content.encode())
    with pytest.raises(ValueError) as caught:
        ombrel.read_sample_file(str(name))
    assert str(caught.value) == f"{name}: {problem}"


def test_what_the_core_s_sample_reader_takes_python_takes(tmp_path):
    # Line ends of "\r\n", no final line end, any distinct labels.
    expected = np.array([[0, 1, 0], [0, 0, 0], [0, 1, 0]], np.uint8)
    for content in ("V1,V2,V3\r\n0,1,0\r\n0,0,0\r\n0,1,0\r\n",
                    "rain,wet,C:\\x\n0,1,0\n0,0,0\n0,1,0"):
        name = tmp_path / "good.rNet"
        name.write_bytes(content.encode())
        np.testing.assert_array_equal(ombrel.read_sample_file(str(name)), expected)


def _sparse(name):
    with open(name, "wb") as f:
        f.truncate(1 << 31)


def _cut(name):
    with open(name, "rb") as f:
        data = f.read()
    with open(name, "wb") as f:
        f.write(data[:-3])


# (file of a run, what stands under its name, the core's message): a FIFO,
# /dev/zero or a folder is refused at once, never waited on; a huge sparse
# file is never read in; a file cut short is named.
NOT_A_FILE = [(make, "not a regular file") for make in ("fifo", "zero", "folder")]


@pytest.mark.parametrize("kind, make, problem", [
    (kind, make, problem)
    for kind, cases in {
        "sample": NOT_A_FILE + [("sparse", "line 1: a line longer than 67108864 bytes"),
                                ("cut", "line 5: expected 4 entries, found 3")],
        "digraph6": NOT_A_FILE + [("sparse", "line 1: a line longer than 6 bytes, where a sample "
                                             "of 4 nodes takes 6 bytes"),
                                  ("cut", "line 3: ends without a line end (cut short?)")],
        "trace": NOT_A_FILE + [("sparse", "line 1: a line longer than 4096 bytes"),
                               ("cut", "line 4: ends without a line end (truncated?)")],
        "record": NOT_A_FILE + [("sparse", "2147483648 bytes, more than the 16777216 bytes a "
                                           "record can hold")],
    }.items() for make, problem in cases])
def test_what_is_not_a_whole_file_of_a_run_is_refused_at_once(folder, kind, make, problem):
    d6 = kind == "digraph6"
    run_cli(["--seed", "3", "--trace"] + (["--samples", "digraph6"] if d6 else []) +
            ["4", "10", "3", folder + "r_"])
    name = {"sample": f"{folder}r_Vorn.n4.it10.sample2.rNet",
            "digraph6": f"{folder}r_Samples.n4.i10.d6",
            "trace": f"{folder}r_Trace.n4.i10.csv",
            "record": f"{folder}r_Run.n4.i10.json"}[kind]
    if make != "cut":
        os.remove(name)
    {"fifo": os.mkfifo, "zero": lambda p: os.symlink("/dev/zero", p), "folder": os.mkdir,
     "sparse": _sparse, "cut": _cut}[make](name)
    with pytest.raises(ValueError) as caught:
        ombrel.read(folder + "r_")
    assert f"{name}: {problem}" in str(caught.value)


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


def test_several_folders_are_one_run_of_distinct_chains(tmp_path):
    folders = []
    for seed in (1, 2):
        folder = os.path.join(str(tmp_path), f"task{seed}", "")
        os.makedirs(folder)
        run_cli(["--seed", str(seed), "--chains", "2", "--trace", "4", "10", "6", folder])
        folders.append(folder)
    both = ombrel.read(folders)
    assert both.graphs.shape == (24, 4, 4)
    assert both.chain.tolist() == [c for c in range(4) for _ in range(6)]
    assert both.sources == [(folders[0], 0), (folders[0], 1), (folders[1], 0), (folders[1], 1)]
    one = ombrel.read(folders[1])
    np.testing.assert_array_equal(both.graphs[12:], one.graphs)
    np.testing.assert_array_equal(both.measures["edges"][12:], one.measures["edges"])
    # The same folder twice, under two spellings, counts once.
    again = ombrel.read([folders[0], folders[0].rstrip(os.sep)])
    assert len(again) == 12 and again.sources == [(folders[0], 0), (folders[0], 1)]


def test_independent_runs_of_other_spacings_are_one_run_of_all_their_chains(tmp_path):
    folders = []
    for seed in (7, 8, 9):
        folder = os.path.join(str(tmp_path), f"task{seed}", "")
        os.makedirs(folder)
        run_cli(["--independent", "100", "--chains", "2", "--seed", seed, "--threads", "1",
                 "--quiet", "5", folder])
        folders.append(folder)
    alone = [ombrel.read(f) for f in folders]
    assert len({r.spacing for r in alone}) == 3, "the seeds no longer give three spacings"
    run = ombrel.read(folders)
    assert len(run.sources) == 6 and len(run) == 300
    assert run.sources == [(f, c) for f in folders for c in (0, 1)]
    assert run.chain.tolist() == [c for c in range(6) for _ in range(50)]
    # Each chain keeps the spacing of its own run.
    assert np.asarray(run.spacing).tolist() == [r.spacing for r in alone for _ in (0, 1)]
    for k, r in enumerate(alone):
        np.testing.assert_array_equal(run.graphs[100 * k:100 * (k + 1)], r.graphs)
    # Judged in memory, the combined run gives the figures ombrel-stats gives
    # on its folders: one independent run of six chains, each its spacing.
    in_memory = ombrel.diagnostics(run)["runs"][0]
    on_files = ombrel.diagnostics(folders)["runs"][0]
    assert in_memory["independent"] and on_files["independent"]
    for key in ("spacings", "measures", "kept_per_chain", "good"):
        assert in_memory.get(key) == on_files.get(key), key
    # Another target is another run, whatever its spacing.
    other = os.path.join(str(tmp_path), "bounded", "")
    os.makedirs(other)
    run_cli(["--independent", "100", "--chains", "2", "--seed", "10", "--max-parents", "2",
             "--quiet", "5", other])
    with pytest.raises(ValueError, match="made differently"):
        ombrel.read(folders + [other])


def test_an_independent_folder_read_alone_knows_its_spacing(folder):
    run_cli(["--independent", "8", "--chains", "2", "--seed", "4", "5", folder])
    run = ombrel.read(folder)
    assert run.spacing == run.n_its == run.record["spacing"] and len(run) == 8


# A cycle through an arrow (0 -> 1 -> 2 -> 0) is no graph a run holds.
THREE_CYCLE_D6 = "&DOQ???"
THREE_CYCLE = "V1,V2,V3,V4,V5\n0,1,0,0,0\n0,0,1,0,0\n1,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n"


@pytest.mark.parametrize("damage, message", [
    ("cycle in a sample file",
     "Vorn.n5.it10.chain1.sample3.rNet: the graph has a cycle through an arrow"),
    ("cycle in a digraph6 line",
     "Samples.n5.i10.chain1.d6: line 10: the graph has a cycle through an arrow"),
    ("digraph6 line removed", "chain 1: 29 samples, but the run's record says it wrote 30"),
    ("digraph6 line repeated", "chain 1: 31 samples, but the run's record says it wrote 30"),
    ("sample file removed",
     r"Vorn.n5.it10.chain1.sample8.rNet: sample 8 where sample 7 belongs \(a sample file is "
     r"missing\)"),
])
def test_a_sample_set_that_disagrees_with_its_record_is_refused(folder, damage, message):
    d6 = "digraph6" in damage
    run_cli(["--seed", "3", "--chains", "2"] + (["--samples", "digraph6"] if d6 else []) +
            ["5", "10", "30", folder])
    if d6:
        name = f"{folder}Samples.n5.i10.chain1.d6"
        with open(name) as f:
            lines = f.read().splitlines()
        if "cycle" in damage:
            lines[9] = THREE_CYCLE_D6
        elif "removed" in damage:
            del lines[5]
        else:
            lines.insert(5, lines[5])
        with open(name, "w") as f:
            f.write("\n".join(lines) + "\n")
    elif "cycle" in damage:
        with open(f"{folder}Vorn.n5.it10.chain1.sample3.rNet", "w") as f:
            f.write(THREE_CYCLE)
    else:
        os.remove(f"{folder}Vorn.n5.it10.chain1.sample7.rNet")
    with pytest.raises(ValueError, match=message):
        ombrel.read(folder)


DAMAGED = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "fixtures",
                       "damaged_samples")


def _damaged_cases():
    with open(os.path.join(DAMAGED, "errors.txt")) as f:
        rows = [line.rstrip("\n").partition("\t") for line in f if not line.startswith("#")]
    return [(name, message) for name, _, message in rows if name]


@pytest.mark.parametrize("name, message", _damaged_cases())
def test_the_shared_table_of_damaged_samples_reads_as_the_core_and_r_read_it(name, message):
    # The same files and messages the C++ and R readers are held to.
    path = os.path.join(DAMAGED, name)
    if not message:
        assert ombrel.read_sample_file(path) is not None
        return
    with pytest.raises(Exception) as caught:
        ombrel.read_sample_file(path)
    assert str(caught.value).replace(path + ": ", "") == message
