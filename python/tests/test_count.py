"""ombrel.count runs `ombrel --count` in this process and returns its record,
the same as the command line's for the same seed, whatever the threads; a
refused count is an error with nothing."""

import json
import math
import os

import pytest

import ombrel
from conftest import run_cli


def timeless(record):
    # The time and the command line (other paths, other threads) differ.
    return {k: v for k, v in record.items() if k not in ("seconds", "command")}


def test_count_returns_the_record_the_command_line_writes(tmp_path):
    ours, theirs = (os.path.join(str(tmp_path / d), "") for d in ("python", "cli"))
    os.makedirs(ours)
    os.makedirs(theirs)
    record = ombrel.count(4, path=ours, seed=5, threads=2, target_se=0.03)
    assert abs(record["log_count"] - math.log(200)) < 3 * record["log_count_se"]
    assert record["status"] == "done"
    run_cli(["--count", "--seed", 5, "--threads", 1, "--target-se", 0.03, 4, theirs])
    with open(f"{theirs}Count.n4.json") as f:
        cli = json.load(f)
    assert cli.pop("threads") == 1 and record.pop("threads") == 2
    assert timeless(cli) == timeless(record)
    with open(f"{ours}Count.n4.histograms.csv") as a, open(f"{theirs}Count.n4.histograms.csv") as b:
        assert a.read() == b.read()


def test_a_refused_count_raises_with_the_program_s_message():
    with pytest.raises(ombrel.OmbrelError) as e:
        ombrel.count(1, seed=1)
    assert e.value.status == 2
    assert "invalid n_vars '1'" in str(e.value)
    assert e.value.partial is None


def test_a_time_limit_raises_with_the_record_so_far():
    with pytest.raises(ombrel.OmbrelError) as e:
        ombrel.count(30, seed=1, threads=2, max_seconds=0.3)
    assert e.value.status == 3
    assert e.value.partial["status"] == "time limit"
    assert e.value.partial["log_count"] is None


def test_a_stopped_count_resumed_gives_the_record_of_one_never_stopped(tmp_path):
    whole, stopped = (os.path.join(str(tmp_path / d), "") for d in ("whole", "stopped"))
    os.makedirs(whole)
    os.makedirs(stopped)
    record = ombrel.count(4, path=whole, seed=5, threads=2, target_se=0.03)
    with pytest.raises(ombrel.OmbrelError) as e:
        ombrel.count(4, path=stopped, seed=5, threads=2, target_se=0.03, max_iterations=200000)
    assert e.value.status == 3
    assert e.value.partial["status"] == "iteration limit"
    assert os.path.exists(f"{stopped}Count.n4.checkpoint")
    resumed = ombrel.count(4, path=stopped, threads=1, target_se=0.03, resume=True)
    assert resumed.pop("resume") is True and record.pop("resume") is False
    assert resumed.pop("max_iterations") is None and record.pop("max_iterations") is None
    resumed.pop("threads")
    record.pop("threads")
    assert timeless(resumed) == timeless(record)
    with open(f"{whole}Count.n4.histograms.csv") as a, \
            open(f"{stopped}Count.n4.histograms.csv") as b:
        assert a.read() == b.read()
    assert not os.path.exists(f"{stopped}Count.n4.checkpoint")
