import os
import subprocess

import pytest


def ombrel_binary():
    return os.environ["OMBREL_BINARY"]


def run_cli(args):
    """Runs the ombrel program; returns its completed process."""
    done = subprocess.run([ombrel_binary()] + [str(a) for a in args], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return done


@pytest.fixture
def folder(tmp_path):
    """A fresh folder as a run's prefix (ending with its separator)."""
    return os.path.join(str(tmp_path), "")
