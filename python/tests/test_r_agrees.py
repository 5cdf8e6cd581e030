"""The Python and the R readers read the same run to the same arrays."""

import os
import shutil
import subprocess

import numpy as np
import pytest

import ombrel
from conftest import run_cli

R_DUMP = r"""
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
run <- read_ombrel(args[2], burn_in = as.integer(args[3]))
rows <- t(apply(run$graphs, 1, function(m) as.vector(t(m))))
write.table(cbind(run$chain, run$sample, rows), args[4], sep = ",",
            row.names = FALSE, col.names = FALSE)
"""


@pytest.mark.parametrize("options, burn_in", [
    (["--chains", "3"], 0),
    ([], 4),
    (["--replicas", "auto", "--chain", "2"], 7),
])
def test_r_reads_the_arrays_python_reads(tmp_path, folder, options, burn_in):
    rscript = shutil.which("Rscript")
    if rscript is None:
        pytest.skip("Rscript not found (Debian's r-base-core)")
    run_cli(["--seed", "12"] + options + ["7", "30", "11", folder])
    script = tmp_path / "dump.R"
    script.write_text(R_DUMP)
    dump = str(tmp_path / "r.csv")
    source = os.path.join(os.environ["OMBREL_SOURCE_DIR"], "R", "ombrel", "R", "ombrel.R")
    subprocess.run([rscript, str(script), source, folder, str(burn_in), dump], check=True)
    table = np.loadtxt(dump, delimiter=",", dtype=np.int64, ndmin=2)
    run = ombrel.read(folder, burn_in=burn_in)
    np.testing.assert_array_equal(table[:, 0], run.chain)
    np.testing.assert_array_equal(table[:, 1], run.sample)
    np.testing.assert_array_equal(table[:, 2:], run.graphs.reshape(len(run.graphs), -1))
