"""nauty's digraph6 format: one directed graph per line.

A line is '&', the number of nodes n, then the n*n entries of the adjacency
matrix row by row (entry [r][c] = 1: an arc r -> c), six bits to a
character (63 added), the last character padded with zero bits. n up to 62
is one character (n + 63); up to 258047 it is 126 and three characters of
six bits; beyond, 126 126 and six characters. An ombrel sample is exactly
such a matrix: an arrow r -> c is the one arc [r][c], a line r - c the two
opposite arcs [r][c] and [c][r].
"""

import numpy as np

from .files import open_regular_file

HEADER = ">>digraph6<<"


def _size_text(n):
    if n < 0:
        raise ValueError(f"digraph6: negative number of nodes {n}")
    if n <= 62:
        return bytes([n + 63])
    if n <= 258047:
        return bytes([126] + [((n >> s) & 63) + 63 for s in (12, 6, 0)])
    if n <= 68719476735:
        return bytes([126, 126] + [((n >> s) & 63) + 63 for s in (30, 24, 18, 12, 6, 0)])
    raise ValueError(f"digraph6: {n} nodes is more than the format holds")


def encode(matrix):
    """The digraph6 line (str, no line end) of a square 0/1 matrix."""
    m = np.asarray(matrix)
    if m.ndim != 2 or m.shape[0] != m.shape[1]:
        raise ValueError(f"digraph6: expected a square matrix, got shape {m.shape}")
    bits = (m.reshape(-1) != 0).astype(np.uint8)
    pad = (-bits.size) % 6
    bits = np.concatenate([bits, np.zeros(pad, np.uint8)]).reshape(-1, 6)
    values = bits @ np.array([32, 16, 8, 4, 2, 1], np.uint8) + 63
    return (b"&" + _size_text(m.shape[0]) + values.astype(np.uint8).tobytes()).decode("ascii")


def _read_size(data, where):
    if not data or data[0] < 63 or data[0] > 126:
        raise ValueError(f"{where}: not a digraph6 line")
    if data[0] < 126:
        return data[0] - 63, 1
    width, start = (3, 1) if len(data) < 2 or data[1] != 126 else (6, 2)
    if len(data) < start + width:
        raise ValueError(f"{where}: the number of nodes is cut short")
    n = 0
    for c in data[start:start + width]:
        if c < 63 or c > 126:
            raise ValueError(f"{where}: bad character in the number of nodes")
        n = (n << 6) | (c - 63)
    return n, start + width


def decode(line, where="digraph6", loops=False):
    """The adjacency matrix (n, n) uint8 of one digraph6 line (str or bytes).

    `where` names the line in error messages. A line that is not digraph6,
    or whose length does not fit its number of nodes, is a ValueError; so
    is a node joined to itself, which no sample of ombrel has, unless
    `loops` (for digraphs of other origins).
    """
    data = line.encode("ascii") if isinstance(line, str) else bytes(line)
    data = data.rstrip(b"\r\n")
    if data.startswith(HEADER.encode()):
        data = data[len(HEADER):]
    if not data.startswith(b"&"):
        raise ValueError(f"{where}: a digraph6 line begins with '&'")
    n, used = _read_size(data[1:], where)
    body = np.frombuffer(data[1 + used:], dtype=np.uint8)
    if body.size != (n * n + 5) // 6:
        raise ValueError(f"{where}: {body.size} characters of entries, "
                         f"{(n * n + 5) // 6} expected for {n} nodes")
    if body.size and (body.min() < 63 or body.max() > 126):
        raise ValueError(f"{where}: bad character among the entries")
    bits = np.unpackbits((body - 63).astype(np.uint8)[:, None], axis=1)[:, 2:].reshape(-1)
    if bits[n * n:].any():
        raise ValueError(f"{where}: padding bits are not zero")
    m = bits[:n * n].reshape(n, n).astype(np.uint8)
    if not loops and np.diagonal(m).any():
        raise ValueError(f"{where}: a node joined to itself")
    return m


def _longest(head):
    """The most bytes (its line end left out) of the line that begins with
    `head`, as its number of nodes says; None while too little of it is known."""
    lead = len(HEADER) if head.startswith(HEADER.encode()) else 0
    body = head[lead:]
    if len(body) < 9:
        return None
    try:
        n, used = _read_size(body[1:], "")
    except ValueError:
        return lead + 64  # not a digraph6 line: decode names what is wrong
    return lead + 1 + used + (n * n + 5) // 6 + 1  # and a "\r" before the line end


def _lines(f, name):
    """The lines of the open file `f`, without their line ends, each read
    only as far as its number of nodes lets it go."""
    chunk = 1 << 20
    data = b""
    number = 0
    while True:
        more = f.read(chunk)
        data += more
        at = 0
        while True:
            end = data.find(b"\n", at)
            if end < 0:
                break
            number += 1
            yield data[at:end]
            at = end + 1
        data = data[at:]
        most = _longest(data)
        if most is not None and len(data) > most:
            raise ValueError(f"{name}: line {number + 1}: longer than a digraph6 line "
                             f"of its nodes ({most} bytes)")
        if not more:
            if data:
                yield data
            return


def read_file(name, loops=False):
    """Every graph of a digraph6 file, as an array (graphs, n, n) uint8 when
    they all have one size (decoded together), else a list of matrices.

    The file is read as ombrel's own readers read it: a regular file only,
    each line no longer than its number of nodes lets it be. A blank line
    (a sample lost: every later one would be misnumbered) and a node joined
    to itself (unless `loops`) are ValueErrors naming the line."""
    with open_regular_file(name) as f:
        lines = [line.rstrip(b"\r") for line in _lines(f, name)]
    numbered = list(enumerate(lines, start=1))
    if numbered and numbered[0][1].startswith(HEADER.encode()):
        numbered[0] = (numbered[0][0], numbered[0][1][len(HEADER):])
    for k, line in numbered:
        if not line.strip():
            raise ValueError(f"{name}: line {k}: an empty line, where a graph should be")
    if not numbered:
        return np.zeros((0, 0, 0), np.uint8)
    first = numbered[0][1]
    same = all(len(line) == len(first) and line[:2] == first[:2] for _, line in numbered)
    if not same or not first.startswith(b"&"):
        return [decode(line, f"{name}: line {k}", loops) for k, line in numbered]
    # One decode of the first line checks the size; then all rows at once.
    n = decode(first, f"{name}: line {numbered[0][0]}", loops).shape[0]
    used = 1 + len(_size_text(n))
    table = np.frombuffer(b"".join(line for _, line in numbered), dtype=np.uint8)
    table = table.reshape(len(numbered), len(first))
    if np.any(table[:, :used] != table[0, :used]):
        return [decode(line, f"{name}: line {k}", loops) for k, line in numbered]
    body = table[:, used:]
    if body.size and (body.min() < 63 or body.max() > 126):
        bad = int(np.nonzero((body < 63).any(axis=1) | (body > 126).any(axis=1))[0][0])
        raise ValueError(f"{name}: line {numbered[bad][0]}: bad character among the entries")
    bits = np.unpackbits((body - 63)[:, :, None], axis=2)[:, :, 2:].reshape(len(numbered), -1)
    if bits[:, n * n:].any():
        bad = int(np.nonzero(bits[:, n * n:].any(axis=1))[0][0])
        raise ValueError(f"{name}: line {numbered[bad][0]}: padding bits are not zero")
    graphs = np.ascontiguousarray(bits[:, :n * n].reshape(-1, n, n))
    looped = np.diagonal(graphs, axis1=1, axis2=2).any(axis=1)
    if not loops and looped.any():
        bad = int(np.nonzero(looped)[0][0])
        raise ValueError(f"{name}: line {numbered[bad][0]}: a node joined to itself")
    return graphs
