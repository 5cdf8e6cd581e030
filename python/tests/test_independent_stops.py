"""ombrel.independent stopped by a limit, or whose samples fail their
verdict, raises OmbrelError whose `partial` holds what was written; stopped
by Ctrl-C it raises KeyboardInterrupt and leaves the files under its path."""

import json
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import ombrel
from conftest import run_independent_cli


def test_a_limit_in_the_warm_up_is_an_error_with_the_record_and_no_samples():
    with pytest.raises(ombrel.OmbrelError, match="nothing sampled") as caught:
        ombrel.independent(5, 8, seed=1, threads=2, max_iterations=1000)
    assert caught.value.status == 3
    partial = caught.value.partial
    assert partial.graphs.shape == (0, 5, 5) and len(partial) == 0
    assert partial.record["status"] == "iteration limit" and not partial.record["warmed_up"]
    assert partial.seed == 1


def test_a_time_limit_while_sampling_keeps_the_samples_written_so_far(tmp_path):
    # Far more samples than a second allows. The limit must come while the
    # samples are written, however loaded the machine: a limit that comes
    # in the warm-up, or before the first sample is written, leaves a
    # checkpoint, and the run is resumed under the same limit until it has
    # written some.
    options = dict(seed=4, chains=2, threads=2)
    stopped = os.path.join(str(tmp_path), "stopped", "")
    os.makedirs(stopped)
    caught = None
    for attempt in range(60):
        with pytest.raises(ombrel.OmbrelError) as caught:
            ombrel.independent(4, 10**9, path=stopped, max_seconds=1, resume=attempt > 0,
                               **options)
        if "nothing sampled" in str(caught.value):
            continue
        partial = caught.value.partial
        if partial is None or sum(partial.record["written"]) > 0:
            break
    assert "those written are kept" in str(caught.value)
    assert caught.value.status == 3
    partial = caught.value.partial
    written = partial.record["written"]
    assert partial.record["status"] == "time limit" and sum(written) > 0
    assert len(partial) == sum(written) and partial.graphs.shape == (sum(written), 4, 4)
    # Each chain's samples are those of a run that was not stopped.
    whole = os.path.join(str(tmp_path), "whole", "")
    os.makedirs(whole)
    # How many samples that is depends on how far the stopped run got, and
    # the verdict on a few dozen samples may fail (exit status 4) with every
    # sample written: what is compared here is the samples, not the verdict.
    record = run_independent_cli(options, 4, len(written) * max(written), whole, (0, 4))
    assert record["status"] == "done"
    full = ombrel.read(whole)
    keep = full.sample <= np.asarray(written)[full.chain]
    np.testing.assert_array_equal(partial.graphs, full.graphs[keep])
    np.testing.assert_array_equal(partial.measures["edges"], full.measures["edges"][keep])


def test_a_run_stopped_by_a_limit_resumes_to_the_run_never_stopped(tmp_path):
    stopped = os.path.join(str(tmp_path), "stopped", "")
    whole = os.path.join(str(tmp_path), "whole", "")
    os.makedirs(stopped)
    os.makedirs(whole)
    options = dict(seed=6, chains=3, threads=2)
    with pytest.raises(ombrel.OmbrelError) as caught:
        ombrel.independent(6, 90, path=stopped, max_iterations=5000, **options)
    assert caught.value.status == 3
    resumed = ombrel.independent(6, 90, path=stopped, resume=True, chains=3, threads=3)
    full = ombrel.independent(6, 90, path=whole, **options)
    assert resumed.seed == 6 and resumed.spacing == full.spacing
    np.testing.assert_array_equal(resumed.graphs, full.graphs)
    np.testing.assert_array_equal(resumed.chain, full.chain)
    assert not os.path.exists(stopped + "Independent.n6.checkpoint")


SCRIPT = """
import sys, ombrel
print("walking", flush=True)
try:
    ombrel.independent(5, 10**9, path=sys.argv[1], seed=1, threads=2)
    print("not stopped", flush=True)
except KeyboardInterrupt as stop:
    print("stopped:", stop, flush=True)
"""


def test_sigint_while_sampling_raises_keyboard_interrupt_and_keeps_the_files(tmp_path):
    prefix = os.path.join(str(tmp_path), "")
    child = subprocess.Popen([sys.executable, "-c", SCRIPT, prefix], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "walking"
    # Stopped once the first sample is written, after the warm-up.
    deadline = time.monotonic() + 60
    while (not any(f.startswith("Vorn.") for f in os.listdir(prefix))
           and time.monotonic() < deadline):
        time.sleep(0.02)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 0, err
    assert "stopped: ombrel: stopped by SIGINT reached after" in out
    with open(prefix + "Independent.n5.json") as f:
        record = json.load(f)
    assert record["status"] == "stopped by SIGINT"
    assert len(ombrel.read(prefix)) == sum(record["written"]) > 0


def test_samples_that_fail_their_verdict_raise_with_every_sample():
    # Seed 164 of this run fails its verdict on undirected, which its
    # warm-up never met (as in the C++ test IndependentVerdict): exit
    # status 4, nothing lost.
    with pytest.raises(ombrel.OmbrelError, match="fail their verdict") as caught:
        ombrel.independent(7, 400, seed=164, chains=4, threads=2)
    assert caught.value.status == 4
    partial = caught.value.partial
    assert len(partial) == 400 and partial.graphs.shape == (400, 7, 7)
    assert partial.record["status"] == "done" and partial.record["verdict"]["good"] is False
    assert partial.record["verdict"]["text"].startswith("400 samples, NOT GOOD ENOUGH: ")


REFUSED = """
import sys, time
import ombrel
began = time.monotonic()
try:
    ombrel.independent(100000, 1, seed=1)
except ombrel.OmbrelError as e:
    print(e.status, round(time.monotonic() - began, 3), str(e), sep="\\n")
"""


def test_a_run_that_cannot_fit_under_ulimit_v_is_refused_at_once():
    # One graph of 100000 nodes needs 2.5 GB: under a limit of 4 GB the
    # program refuses before it draws a start, as ombrel.sample's does.
    done = subprocess.run(["/bin/sh", "-c", 'ulimit -v 4000000 && exec "$0" -c "$1"',
                           sys.executable, REFUSED], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    status, seconds, message = done.stdout.split("\n", 2)
    assert status == "1"
    assert "not enough memory for 100000 nodes" in message
    assert float(seconds) < 5
