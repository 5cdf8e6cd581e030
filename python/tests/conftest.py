import json
import os
import subprocess

import pytest


def ombrel_binary():
    return os.environ["OMBREL_BINARY"]


def run_cli(args, statuses=(0,)):
    """Runs the ombrel program; returns its completed process, whose exit
    status must be one of `statuses`."""
    done = subprocess.run([ombrel_binary()] + [str(a) for a in args], capture_output=True,
                          text=True)
    assert done.returncode in statuses, done.stderr
    return done


def run_independent_cli(options, n, n_samples, prefix, statuses=(0,)):
    """Runs `ombrel --independent` as a user would, with the options of a
    call of ombrel.independent; returns its record."""
    from ombrel.programs import options as flags
    run_cli(["--independent", n_samples] + flags(options) + [n, prefix], statuses)
    with open(f"{prefix}Independent.n{n}.json") as f:
        return json.load(f)


@pytest.fixture
def folder(tmp_path):
    """A fresh folder as a run's prefix (ending with its separator)."""
    return os.path.join(str(tmp_path), "")
