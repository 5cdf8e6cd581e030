"""Conversions of an ombrel sample into other tools' conventions.

An ombrel sample is an (n, n) 0/1 matrix m: m[r, c] = 1 and m[c, r] = 0 is
an arrow r -> c; m[r, c] = m[c, r] = 1 is a line r - c; both 0, no edge.
This is the convention of bnlearn's and igraph's adjacency matrices.
"""

import numpy as np


def _square(matrix):
    m = np.asarray(matrix)
    if m.ndim != 2 or m.shape[0] != m.shape[1]:
        raise ValueError(f"expected a square matrix, got shape {m.shape}")
    return m


def to_pcalg_amat(matrix):
    """The matrix in pcalg's cpdag `amat` convention: amat[b, a] = 1 and
    amat[a, b] = 0 for an arrow a -> b (pcalg codes the head in the row),
    amat[a, b] = amat[b, a] = 1 for a line a - b. So arrows are transposed
    and lines stay: the result is the transpose of ombrel's matrix. A stack
    (samples, n, n) is converted sample by sample."""
    m = np.asarray(matrix)
    if m.ndim < 2 or m.shape[-1] != m.shape[-2]:
        raise ValueError(f"expected square matrices, got shape {m.shape}")
    return np.ascontiguousarray(np.swapaxes(m, -1, -2))


def to_edge_list(matrix, labels=None):
    """The edges as a list of (a, b, kind): (tail, head, "arrow") for an arrow
    a -> b (m[a, b] = 1, m[b, a] = 0), and (a, b, "line") once for a line,
    with a before b. Nodes are 0..n-1, or labels[i] when labels are given."""
    m = _square(matrix) != 0
    name = (lambda i: i) if labels is None else (lambda i: labels[i])
    edges = []
    for r, c in zip(*np.nonzero(m)):
        if not m[c, r]:
            edges.append((name(int(r)), name(int(c)), "arrow"))
        elif r < c:
            edges.append((name(int(r)), name(int(c)), "line"))
    return edges


def to_networkx(matrix, labels=None):
    """A networkx.DiGraph of the sample with the matrix's own convention: an
    arrow a -> b is the edge (a, b) with kind="arrow"; a line a - b is the
    two edges (a, b) and (b, a), each with kind="line" (so
    networkx.to_numpy_array gives the matrix back). Every node is present,
    0..n-1 or labels[i]."""
    import networkx as nx

    m = _square(matrix) != 0
    g = nx.DiGraph()
    nodes = list(range(m.shape[0])) if labels is None else list(labels)
    g.add_nodes_from(nodes)
    for r, c in zip(*np.nonzero(m)):
        g.add_edge(nodes[r], nodes[c], kind="line" if m[c, r] else "arrow")
    return g


def counts(matrix):
    """(arrows, lines) of one sample, or two arrays for a stack of them."""
    m = np.asarray(matrix) != 0
    both = m & np.swapaxes(m, -1, -2)
    lines = both.sum(axis=(-1, -2)) // 2
    arrows = m.sum(axis=(-1, -2)) - 2 * lines
    return arrows, lines
