"""ombrel from Python: read a run's files into numpy arrays with the core's
own readers, sample in this process with the same engine, convert samples
for networkx, pcalg and others, get ombrel-stats's diagnostics, and the
measures as an xarray Dataset of (chain, draw).

    import ombrel
    run = ombrel.sample(10, n_its=1000, n_samples=1000, seed=1)
    run.graphs.shape                              # (1000, 10, 10) uint8
    g = ombrel.to_networkx(run.graphs[-1])
    run = ombrel.read("out/", burn_in=500)        # files of `ombrel ... out/`
    run = ombrel.independent(10, 200, seed=1)     # n, n_samples; spacing chosen
    ombrel.count(9, seed=1)["log_count"]          # ln of the number of classes
    ombrel.to_xarray(run)                         # needs python3-xarray
    ombrel.names.trace("out/", 10, 1000, 2)       # the core's file names

A sample m is ombrel's 0/1 matrix: m[r, c] = 1, m[c, r] = 0 an arrow r -> c;
m[r, c] = m[c, r] = 1 a line r - c.
"""

import sys

from . import _ombrel
from ._ombrel import digraph6, names
from .counting import count
from .convert import counts, to_edge_list, to_networkx, to_pcalg_amat
from .dataset import to_xarray
from .diagnostics import diagnostics
from .independent import independent
from .readers import Run, read, read_sample_file
from .sampling import OmbrelError, run_command, sample

# `import ombrel.digraph6` and `import ombrel.names` as for modules of files.
sys.modules[__name__ + ".digraph6"] = digraph6
sys.modules[__name__ + ".names"] = names

__all__ = ["Run", "read", "read_sample_file", "sample", "independent", "count", "run_command",
           "OmbrelError", "diagnostics", "to_networkx", "to_pcalg_amat", "to_edge_list",
           "counts", "digraph6", "names", "to_xarray"]
