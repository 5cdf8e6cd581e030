"""The digraph6 codec against nauty's own programs."""

import glob
import os
import shutil
import subprocess

import numpy as np
import pytest

import ombrel
from ombrel import digraph6
from conftest import run_cli


def nauty(name):
    found = shutil.which("nauty-" + name) or shutil.which(name)
    if found is None:
        pytest.skip(f"nauty's {name} not found (Debian's nauty package)")
    return found


def showg_matrices(text):
    """The adjacency matrices nauty's showg -a prints for digraph6 input."""
    done = subprocess.run([nauty("showg"), "-aq"], input=text, capture_output=True,
                          text=True, check=True)
    # With -q each graph is its order on a line, then its rows.
    lines = [line.strip() for line in done.stdout.splitlines() if line.strip()]
    graphs = []
    while lines:
        order = int(lines.pop(0))
        rows, lines = lines[:order], lines[order:]
        graphs.append(np.array([[int(ch) for ch in r] for r in rows],
                               dtype=np.uint8).reshape(order, order))
    return graphs


def test_nauty_decodes_our_lines_of_a_run_to_its_sample_files(folder):
    run_cli(["--seed", "9", "--chains", "2", "12", "200", "15", folder])
    run = ombrel.read(folder)
    lines = [digraph6.encode(g) for g in run.graphs]
    decoded = showg_matrices("\n".join(lines) + "\n")
    assert len(decoded) == len(run.graphs)
    for ours, theirs in zip(run.graphs, decoded):
        np.testing.assert_array_equal(ours, theirs)
    for line, g in zip(lines, run.graphs):
        np.testing.assert_array_equal(digraph6.decode(line), g)


def test_we_decode_nauty_s_own_digraph6_lines():
    graphs = subprocess.run([nauty("geng"), "-q", "4"], capture_output=True, check=True).stdout
    lines = subprocess.run([nauty("directg"), "-q"], input=graphs, capture_output=True,
                           check=True).stdout.decode().split()
    assert len(lines) > 100 and all(line.startswith("&") for line in lines)
    theirs = showg_matrices("\n".join(lines) + "\n")
    for line, m in zip(lines, theirs):
        np.testing.assert_array_equal(digraph6.decode(line), m)
        assert digraph6.encode(m) == line


@pytest.mark.parametrize("n", [1, 2, 62, 63, 100])
def test_sizes_across_the_one_and_four_character_counts(n):
    rng = np.random.default_rng(n)
    m = (rng.random((n, n)) < 0.3).astype(np.uint8)
    np.fill_diagonal(m, 0)
    line = digraph6.encode(m)
    np.testing.assert_array_equal(digraph6.decode(line), m)
    if n > 0:
        np.testing.assert_array_equal(showg_matrices(line + "\n")[0], m)


def test_a_d6_file_is_read_as_a_run(folder):
    run_cli(["--seed", "4", "--chains", "2", "5", "20", "6", folder])
    expected = ombrel.read(folder)
    for c in (0, 1):
        with open(f"{folder}Samples.n5.i20.chain{c}.d6", "w") as f:
            for g in expected.graphs[expected.chain == c]:
                f.write(digraph6.encode(g) + "\n")
    for name in glob.glob(folder + "Vorn.*.rNet"):
        os.remove(name)
    run = ombrel.read(folder, burn_in=2)
    np.testing.assert_array_equal(run.graphs, expected.graphs[expected.sample > 2])
    assert run.chain.tolist() == expected.chain[expected.sample > 2].tolist()


# The core's messages (tests/digraph6_test.cc, Digraph6.RefusesWhatIsNotASampleLine).
@pytest.mark.parametrize("line, problem", [
    ("Bw", "it does not begin with '&'"),
    ("&C~", "the matrix of 4 nodes takes 3 characters, not 1"),
    ("&@@", "padding bits that are not zero"),
    ("&@\x7f", "a character outside '?' to '~'"),
    ("&?", "0 nodes, not 1 to 16777216"),
    ("&@_", "a node joined to itself"),
    ("&~", "it ends within the number of nodes"),
])
def test_bad_lines_are_refused(line, problem):
    with pytest.raises(ValueError) as caught:
        digraph6.decode(line)
    assert str(caught.value) == "not a digraph6 line: " + problem


def test_a_file_decodes_as_its_lines_do(folder, tmp_path):
    run_cli(["--seed", "3", "9", "50", "40", folder])
    graphs = ombrel.read(folder).graphs
    name = tmp_path / "g.d6"
    name.write_text("\n".join(digraph6.encode(g) for g in graphs) + "\n")
    np.testing.assert_array_equal(digraph6.read_file(str(name)), graphs)
    lines = name.read_text().splitlines()
    # A padding bit set on line 3 is named.
    padded = lines[:2] + [lines[2][:-1] + chr(((ord(lines[2][-1]) - 63) | 1) + 63)]
    name.write_text("\n".join(padded) + "\n")
    with pytest.raises(ValueError, match="line 3: not a digraph6 line: padding bits"):
        digraph6.read_file(str(name))
    # A file holds the graphs of one run, all on its nodes.
    name.write_text(lines[0] + "\n" + digraph6.encode(graphs[0][:4, :4]) + "\n")
    with pytest.raises(ValueError, match="line 2: a graph of 4 nodes, the run's have 9"):
        digraph6.read_file(str(name))
    # A digraph with a loop is none a run holds.
    loop = graphs[0].copy()
    loop[2, 2] = 1
    name.write_text(lines[0] + "\n" + digraph6.encode(loop) + "\n")
    with pytest.raises(ValueError, match="line 2: not a digraph6 line: a node joined to itself"):
        digraph6.read_file(str(name))


def _lines_of_a_run(folder):
    """The lines of a digraph6 run of 5 nodes, 12 samples."""
    run_cli(["--seed", "5", "--samples", "digraph6", "5", "100", "12", folder])
    name = os.path.join(folder, "Samples.n5.i100.d6")
    with open(name, "rb") as f:
        return name, f.read().split(b"\n")[:-1]


def _flip_diagonal(line, node, n=5):
    e = node * n + node
    b = bytearray(line)
    b[2 + e // 6] = ((b[2 + e // 6] - 63) ^ (1 << (5 - e % 6))) + 63
    return bytes(b)


# (damage, expected error): what the C++ readers refuse, refused alike.
@pytest.mark.parametrize("damage, problem", [
    (lambda lines: lines[:4] + [b""] + lines[4:],
     "line 5: not a digraph6 line: it does not begin with '&'"),
    (lambda lines: lines[:4] + [b"   "] + lines[4:],
     "line 5: not a digraph6 line: it does not begin with '&'"),
    (lambda lines: lines[:2] + [_flip_diagonal(lines[2], 3)] + lines[3:],
     "line 3: not a digraph6 line: a node joined to itself"),
    (lambda lines: [_flip_diagonal(lines[0], 0)] + lines[1:],
     "line 1: not a digraph6 line: a node joined to itself"),
    (lambda lines: lines[:3] + [lines[3][:-1]] + lines[4:],
     "line 4: not a digraph6 line: the matrix of 5 nodes takes 5 characters, not 4"),
    (lambda lines: lines[:3] + [lines[3] + lines[4]] + lines[5:],
     "line 4: a line longer than 8 bytes, where a sample of 5 nodes takes 8 bytes"),
    (lambda lines: lines[:-1] + [lines[-1][:-2]],
     "line 12: not a digraph6 line: the matrix of 5 nodes takes 5 characters, not 3"),
])
def test_a_run_s_file_with_a_blank_line_or_a_loop_is_refused(folder, damage, problem):
    name, lines = _lines_of_a_run(folder)
    with open(name, "wb") as f:
        f.write(b"\n".join(damage(lines)) + b"\n")
    with pytest.raises(ValueError, match=problem):
        digraph6.read_file(name)


# (what stands under the name, expected error): read without blocking,
# and no more than a digraph6 line of its nodes can hold.
@pytest.mark.parametrize("make, problem", [
    (lambda p: os.mkfifo(p), "not a regular file"),
    (lambda p: os.symlink("/dev/zero", p), "not a regular file"),
    (lambda p: os.mkdir(p), "not a regular file"),
    (lambda p: open(p, "wb").truncate(1 << 31), "line 1: a line longer than 8 bytes, where a "
                                                "sample of 5 nodes takes 8 bytes"),
    (lambda p: open(p, "wb").write(b"&D" + b"?" * (1 << 21)), "line 1: a line longer than 8"),
])
def test_what_is_not_a_digraph6_file_is_refused_at_once(tmp_path, make, problem):
    name = str(tmp_path / "Samples.n5.i100.d6")
    make(name)
    with pytest.raises(ValueError, match=problem):
        digraph6.read_file(name)
