"""The examples of docs/python.md run as written and print what they say."""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

import ombrel


def example(heading="## An example"):
    """The first Python block under `heading` in docs/python.md."""
    with open(os.path.join(os.environ["OMBREL_SOURCE_DIR"], "docs", "python.md")) as f:
        text = f.read()
    section = text[text.index(heading):]
    return re.search(r"```python\n(.*?)```", section, re.DOTALL).group(1)


def test_the_example_prints_the_shape_and_the_means_of_its_run():
    pytest.importorskip("networkx")
    done = subprocess.run([sys.executable, "-c", example()], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "(1000, 10, 10) uint8"
    run = ombrel.sample(10, n_its=1000, n_samples=1000, seed=1)
    arrows, lines_ = ombrel.counts(run.graphs)
    assert lines[1] == f"last sample: {arrows[-1]} arrows, {lines_[-1]} lines"
    assert lines[2] == f"mean arrows {np.mean(arrows)}"
    assert lines[3] == f"mean lines {np.mean(lines_)}"


def test_the_independent_example_prints_its_shape_and_the_record_s_figures():
    done = subprocess.run([sys.executable, "-c", example("## Independent samples in")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "(200, 8, 8) True"
    run = ombrel.independent(8, 200, seed=3)
    edges = run.record["kept"]["edges"]
    assert lines[1] == f"edges: mean {run.measures['edges'].mean()} ESS {edges['ess_bulk']}"
