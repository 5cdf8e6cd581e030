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
SIZE = dict(n=30, n_samples=3000, n_its=1000)  # a few seconds of walk

SCRIPT = f"""
import sys, ombrel
print("walking", flush=True)
try:
    ombrel.sample(**{SIZE!r}, path=sys.argv[1], **{ARGS!r})
    print("not stopped", flush=True)
except KeyboardInterrupt as stop:
    print("stopped:", stop, flush=True)
    run = ombrel.sample(**{SIZE!r}, path=sys.argv[1], resume=True, **{ARGS!r})
    print("resumed:", len(run.graphs), flush=True)
"""


def stopped_walk(tmp_path, stop):
    """Runs SCRIPT in a child interpreter, sends it `stop` once the walk has
    begun (its traces exist); returns the prefix, the child's exit code and
    what it printed."""
    prefix = os.path.join(str(tmp_path / "python"), "")
    os.makedirs(prefix)
    child = subprocess.Popen([sys.executable, "-c", SCRIPT, prefix], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "walking"
    deadline = time.monotonic() + 60
    trace = prefix + "Trace.n30.i1000.chain1.csv"
    while not os.path.exists(trace) and time.monotonic() < deadline:
        time.sleep(0.02)
    child.send_signal(stop)
    out, err = child.communicate(timeout=300)
    return prefix, child.returncode, out, err


def assert_files_of_a_run_never_stopped(tmp_path, prefix):
    whole = os.path.join(str(tmp_path / "cli"), "")
    os.makedirs(whole)
    n, n_samples, n_its = SIZE["n"], SIZE["n_samples"], SIZE["n_its"]
    run_cli(["--seed", "1", "--chains", "2", "--threads", "2", "--trace", "--quiet",
             n, n_its, n_samples, whole])
    # The summaries and the run's record hold times.
    timed = ("TessivarSummary", "Run.")
    names = sorted(f for f in os.listdir(whole) if not f.startswith(timed))
    assert sorted(f for f in os.listdir(prefix) if not f.startswith(timed)) == names
    match, mismatch, errors = filecmp.cmpfiles(prefix, whole, names, shallow=False)
    assert mismatch == [] and errors == []


def test_sigint_stops_the_walk_and_the_run_resumes_to_the_same_files(tmp_path):
    prefix, status, out, err = stopped_walk(tmp_path, signal.SIGINT)
    assert status == 0, err
    assert "stopped: ombrel: stopped chain" in out and "stopped by SIGINT" in out
    assert "resumed: 6000" in out
    assert_files_of_a_run_never_stopped(tmp_path, prefix)


def test_sigterm_ends_the_interpreter_after_the_checkpoints(tmp_path):
    prefix, status, out, err = stopped_walk(tmp_path, signal.SIGTERM)
    # SIGTERM does to the interpreter what it does without a run: it ends it.
    assert status == -signal.SIGTERM, err
    assert "stopped" not in out
    for c in (0, 1):
        assert os.path.exists(f"{prefix}Checkpoint.n30.i1000.chain{c}.txt")
    ombrel.sample(**SIZE, path=prefix, resume=True, **ARGS)
    assert_files_of_a_run_never_stopped(tmp_path, prefix)
