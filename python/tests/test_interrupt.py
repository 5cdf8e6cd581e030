"""Ctrl-C in the interpreter stops an in-process walk at its checkpoint
(SIGTERM too, then ends the interpreter), and the stopped run resumes to the
files of a run never stopped."""

import filecmp
import os
import signal
import subprocess
import sys
import time

import ombrel
from conftest import run_cli

ARGS = dict(seed=1, chains=2, threads=2)
SIZE = (30, 3000, 1000)  # n, n_samples, n_its: a few seconds of walk

SCRIPT = f"""
import sys, ombrel
print("walking", flush=True)
try:
    ombrel.sample(*{SIZE!r}, path=sys.argv[1], **{ARGS!r})
    print("not stopped", flush=True)
except KeyboardInterrupt as stop:
    print("stopped:", stop, flush=True)
    run = ombrel.sample(*{SIZE!r}, path=sys.argv[1], resume=True, **{ARGS!r})
    print("resumed:", len(run.graphs), flush=True)
"""


def start_walk(prefix):
    """A child interpreter in the walk of SCRIPT, once its traces exist."""
    child = subprocess.Popen([sys.executable, "-c", SCRIPT, prefix], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "walking"
    deadline = time.monotonic() + 60
    trace = prefix + "Trace.n30.i1000.chain1.csv"
    while not os.path.exists(trace) and time.monotonic() < deadline:
        time.sleep(0.02)
    return child


def assert_files_of_a_run_never_stopped(tmp_path, prefix):
    whole = os.path.join(str(tmp_path / "cli"), "")
    os.makedirs(whole)
    n, n_samples, n_its = SIZE
    run_cli(["--seed", "1", "--chains", "2", "--threads", "2", "--trace", "--quiet",
             n, n_its, n_samples, whole])
    names = sorted(f for f in os.listdir(whole) if not f.startswith("TessivarSummary"))
    assert sorted(f for f in os.listdir(prefix) if not f.startswith("TessivarSummary")) == names
    match, mismatch, errors = filecmp.cmpfiles(prefix, whole, names, shallow=False)
    assert mismatch == [] and errors == []


def test_sigint_stops_the_walk_and_the_run_resumes_to_the_same_files(tmp_path):
    prefix = os.path.join(str(tmp_path / "python"), "")
    os.makedirs(prefix)
    child = start_walk(prefix)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=300)
    assert child.returncode == 0, err
    assert "stopped: ombrel: stopped chain" in out and "stopped by SIGINT" in out
    assert "resumed: 6000" in out
    assert_files_of_a_run_never_stopped(tmp_path, prefix)


def test_sigterm_ends_the_interpreter_after_the_checkpoints(tmp_path):
    prefix = os.path.join(str(tmp_path / "python"), "")
    os.makedirs(prefix)
    child = start_walk(prefix)
    child.send_signal(signal.SIGTERM)
    out, err = child.communicate(timeout=300)
    # SIGTERM does to the interpreter what it does without a run: it ends it.
    assert child.returncode == -signal.SIGTERM, err
    assert "stopped" not in out
    for c in (0, 1):
        assert os.path.exists(f"{prefix}Checkpoint.n30.i1000.chain{c}.txt")
    ombrel.sample(*SIZE, path=prefix, resume=True, **ARGS)
    assert_files_of_a_run_never_stopped(tmp_path, prefix)
