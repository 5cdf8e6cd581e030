"""A run's measures as an xarray Dataset of (chain, draw): the shape in
which tools for Markov chain diagnostics take several chains' draws.
xarray is optional (Debian's python3-xarray): only to_xarray needs it."""

import numpy as np

from .convert import counts


def to_xarray(run, graphs=False):
    """The measures of `run` (an ombrel.Run) as an xarray.Dataset whose
    variables (arrows, lines, edges, ..., from the traces; arrows and lines
    from the graphs when the run has no trace) have the dimensions (chain,
    draw): draw k of a chain is its k-th kept sample. The coordinate
    `chain` holds the run's chain numbers, `sample` (chain, draw) the
    sample numbers. Chains of unequal length are padded with NaN (sample
    0). graphs=True adds the samples as `graph` (chain, draw, row, col),
    uint8. The attributes hold n, n_its and, for independent samples, the
    spacing. Without xarray, an ImportError says which package gives it."""
    try:
        import xarray as xr
    except ImportError as e:
        raise ImportError("ombrel.to_xarray needs xarray (Debian: apt-get install "
                          "python3-xarray)") from e
    measures = dict(run.measures)
    if not measures and run.graphs is not None:
        measures["arrows"], measures["lines"] = counts(run.graphs)
    chains = np.unique(run.chain)
    rows = [np.nonzero(run.chain == c)[0] for c in chains]
    draws = max((len(r) for r in rows), default=0)

    def by_chain(values, fill, dtype, tail=()):
        table = np.full((len(chains), draws) + tail, fill, dtype)
        for k, r in enumerate(rows):
            table[k, :len(r)] = values[r]
        return table

    variables = {h: (("chain", "draw"), by_chain(np.asarray(v, np.float64), np.nan, np.float64))
                 for h, v in measures.items()}
    if graphs and run.graphs is not None:
        variables["graph"] = (("chain", "draw", "row", "col"),
                              by_chain(run.graphs, 0, np.uint8, (run.n, run.n)))
    coords = {"chain": chains.astype(np.int64), "draw": np.arange(draws, dtype=np.int64),
              "sample": (("chain", "draw"), by_chain(run.sample, 0, np.int64))}
    attrs = {"n": run.n, "n_its": run.n_its}
    if run.spacing is not None:
        attrs["spacing"] = run.spacing
    return xr.Dataset(variables, coords=coords, attrs=attrs)
