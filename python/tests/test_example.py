"""The example of docs/python.md runs as written and prints what it says."""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

import ombrel


def example():
    with open(os.path.join(os.environ["OMBREL_SOURCE_DIR"], "docs", "python.md")) as f:
        text = f.read()
    section = text[text.index("## An example"):]
    return re.search(r"```python\n(.*?)```", section, re.DOTALL).group(1)


def test_the_example_prints_the_shape_and_the_means_of_its_run():
    pytest.importorskip("networkx")
    done = subprocess.run([sys.executable, "-c", example()], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "(1000, 10, 10) uint8"
    run = ombrel.sample(10, 1000, 1000, seed=1)
    arrows, lines_ = ombrel.counts(run.graphs)
    assert lines[1] == f"last sample: {arrows[-1]} arrows, {lines_[-1]} lines"
    assert lines[2] == f"mean arrows {np.mean(arrows)}"
    assert lines[3] == f"mean lines {np.mean(lines_)}"
