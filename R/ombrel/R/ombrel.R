# Reading ombrel's runs in base R: library(ombrel) after R CMD INSTALL
# R/ombrel, or source("R/ombrel/R/ombrel.R").
#
# A sample is ombrel's 0/1 matrix m: m[r, c] = 1 and m[c, r] = 0 is an arrow
# r -> c; m[r, c] = m[c, r] = 1 is a line r - c (bnlearn's and igraph's
# convention for adjacency matrices).

# Each name: the run's prefix, n, n_its, then the chain and sample if any.
.ombrel_sample_pattern <- "^(.*)Vorn\\.n([0-9]+)\\.it([0-9]+)(\\.chain([0-9]+))?\\.sample([0-9]+)\\.rNet$"
.ombrel_trace_pattern <- "^(.*)Trace\\.n([0-9]+)\\.i([0-9]+)(\\.chain([0-9]+))?\\.csv$"

# The core's readers take only regular files, opened so that a FIFO cannot
# block them, and never more of one than its format holds. Base R cannot
# ask a file's type, but a FIFO, a device or a socket has no size: a file
# of no size is refused unopened unless `test -f` says it is an empty
# regular file (NULL then: nothing to read), and the rest are opened
# without blocking (fifo() opens any file so) and read no further than
# `most` bytes.
.ombrel_open <- function(file, most, what) {
  info <- file.info(file, extra_cols = FALSE)
  if (is.na(info$size)) stop(file, ": cannot open the file: No such file or directory")
  if (isTRUE(info$isdir)) stop(file, ": not a regular file")
  if (info$size == 0) {
    # Empty, or no regular file at all: only then is the system asked which.
    if (system2("test", c("-f", shQuote(file))) == 0) return(NULL)
    stop(file, ": not a regular file")
  }
  if (info$size > most) {
    stop(file, ": ", format(info$size, scientific = FALSE), " bytes, more than the ",
         format(most, scientific = FALSE), " bytes ", what, " can hold")
  }
  fifo(file, "rb", blocking = FALSE)
}

# The bytes of `file`, read as .ombrel_open opens it, in pieces, so that
# no more than `most` bytes and no line longer than `longest` is held whole.
.ombrel_read_bytes <- function(file, most, what, longest = Inf) {
  con <- .ombrel_open(file, most, what)
  if (is.null(con)) return(raw(0))
  on.exit(close(con))
  pieces <- list()
  run <- 0  # bytes since the last line end
  total <- 0
  repeat {
    piece <- readBin(con, "raw", 1048576)
    if (length(piece) == 0) break
    total <- total + length(piece)
    if (total > most) stop(file, ": more than the ", most, " bytes ", what, " can hold")
    if (is.finite(longest)) {
      ends <- which(piece == as.raw(10))
      gaps <- diff(c(-run, ends, length(piece) + 1)) - 1
      if (any(gaps > longest)) stop(file, ": a line longer than ", longest, " bytes")
      run <- if (length(ends) > 0) length(piece) - ends[length(ends)] else run + length(piece)
    }
    pieces[[length(pieces) + 1]] <- piece
  }
  if (length(pieces) == 0) raw(0) else do.call(c, pieces)
}

# The lines of `file`, each at most `longest` bytes, read as
# .ombrel_read_bytes reads it.
.ombrel_read_lines <- function(file, longest, most, what) {
  bytes <- .ombrel_read_bytes(file, most, what, longest)
  if (length(bytes) == 0) return(character(0))
  lines <- strsplit(rawToChar(bytes), "\n", fixed = TRUE)[[1]]
  sub("\r$", "", lines)
}

# An entry as the core's messages show it: 12 bytes at the most, control
# characters as '?'.
.ombrel_shown <- function(entry) {
  s <- entry[seq_len(min(12, length(entry)))]
  s[s < as.raw(32) | s == as.raw(127)] <- charToRaw("?")
  paste0(rawToChar(s), if (length(entry) > 12) "..." else "")
}

# The number of nodes of a whole digraph6 line (raw), or NULL when it is
# none: the core's rules, a node joined to itself and padding bits refused.
.ombrel_digraph6_nodes <- function(line) {
  if (length(line) < 2 || line[1] != charToRaw("&")) return(NULL)
  six <- as.integer(line[-1]) - 63L
  if (any(six < 0L | six > 63L)) return(NULL)
  digits <- if (six[1] != 63L) 1 else if (length(six) > 1 && six[2] == 63L) 6 else 3
  skip <- if (digits == 1) 0 else if (digits == 6) 2 else 1
  if (length(six) < skip + digits) return(NULL)
  n <- 0
  for (k in seq_len(digits)) n <- n * 64 + six[skip + k]
  if (n < 1 || n > .Machine$integer.max) return(NULL)
  body <- six[-seq_len(skip + digits)]
  if (length(body) != ceiling(n * n / 6)) return(NULL)
  if (n > 4096) return(n)  # larger ones are only named, never decoded here
  bits <- as.vector(vapply(body, function(v) bitwAnd(bitwShiftR(v, 5:0), 1L), integer(6)))
  set <- which(bits == 1L) - 1
  if (any(set >= n * n) || any(set %/% n == set %% n)) return(NULL)
  n
}

# Why the bytes of a sample file are no sample file, as the core's reader
# says it ("" when they are one), and what they hold: its labels, and its
# matrix when `nodes` is NULL or its number of nodes.
.ombrel_sample_text <- function(bytes, nodes = NULL) {
  fail <- function(e) list(error = e)
  if (length(bytes) == 0) return(fail("the file is empty"))
  ends <- which(bytes == as.raw(10))
  starts <- c(1L, ends + 1L)
  count <- length(ends) + if (starts[length(starts)] <= length(bytes)) 1L else 0L
  line <- function(k) {
    last <- if (k <= length(ends)) ends[k] - 1L else length(bytes)
    l <- if (last >= starts[k]) bytes[starts[k]:last] else raw(0)
    if (k <= length(ends) && length(l) > 0 && l[length(l)] == as.raw(13)) l <- l[-length(l)]
    l
  }
  header <- line(1)
  at <- function(k, e) fail(paste0("line ", k, ": ", e))
  comma <- charToRaw(",")
  cuts <- c(0L, which(header == comma), length(header) + 1L)
  labels <- lapply(seq_len(length(cuts) - 1), function(k) {
    if (cuts[k + 1] - cuts[k] > 1) header[(cuts[k] + 1L):(cuts[k + 1] - 1L)] else raw(0)
  })
  bad <- vapply(labels, function(l) length(l) == 0 || any(l < as.raw(32) | l == as.raw(127)), NA)
  if (any(bad)) return(at(1, "not a header of labels"))
  names <- vapply(labels, rawToChar, "")
  sorted <- sort(names, method = "radix")
  twin <- which(sorted[-1] == sorted[-length(sorted)])
  if (length(twin) > 0) {
    return(at(1, paste0("label '", .ombrel_shown(charToRaw(sorted[twin[1]])), "' stands twice")))
  }
  n <- length(names)
  if (!is.null(nodes) && n != nodes) return(list(error = "", labels = names))
  # The header, n rows of 2n - 1 bytes and their line ends ("\r\n" at the
  # most) and 64 kB to tell what is wrong: a larger file is none of n nodes.
  allowed <- (if (length(ends) > 0) ends[1] else length(bytes)) + n * (2 * n + 1) + 65536
  if (length(bytes) > allowed) {
    return(fail(paste0(format(length(bytes), scientific = FALSE), " bytes, more than the ",
                       format(allowed, scientific = FALSE), " bytes a sample file of ", n,
                       " nodes can hold")))
  }
  m <- matrix(0L, n, n, dimnames = list(names, names))
  for (r in seq_len(n)) {
    if (r + 1 > count) return(fail(paste0("file ends after ", r - 1, " of ", n, " rows")))
    row <- line(r + 1)
    cuts <- c(0L, which(row == comma), length(row) + 1L)
    found <- if (length(row) == 0) 0 else length(cuts) - 1
    if (found != n) return(at(r + 1, paste0("expected ", n, " entries, found ", found)))
    entries <- lapply(seq_len(n), function(k) {
      if (cuts[k + 1] - cuts[k] > 1) row[(cuts[k] + 1L):(cuts[k + 1] - 1L)] else raw(0)
    })
    good <- vapply(entries, function(e) length(e) == 1 && (e == charToRaw("0") || e == charToRaw("1")), NA)
    if (!all(good)) {
      return(at(r + 1, paste0("entry '", .ombrel_shown(entries[[which(!good)[1]]]),
                              "' is not 0 or 1")))
    }
    values <- as.integer(unlist(entries)) - 48L
    if (values[r] == 1L) return(at(r + 1, "a node has an edge to itself"))
    m[r, ] <- values
  }
  if (count > n + 1) return(at(n + 2, "expected the end of the file after the last row"))
  list(error = "", labels = names, graph = m)
}

# One sample file as an integer matrix with the file's labels as dimnames;
# with `n` given, a sample of another number of nodes is an error. It is
# refused as the core's reader refuses it, with the same message after the
# file's name.
read_ombrel_sample <- function(file, n = NULL) {
  # Its header, then n rows of 2n - 1 bytes and their line ends ("\r\n" at
  # the most) and 64 kB to tell what is wrong, as the core's reader allows;
  # labels of up to 64 MiB.
  most <- if (is.null(n)) 67108864 + 2^31 else 67108864 + n * (2 * n + 1) + 65536
  bytes <- .ombrel_read_bytes(file, most, "a sample file")
  got <- .ombrel_sample_text(bytes, n)
  if (got$error == "" && is.null(got$graph)) {
    stop(file, ": a sample of ", length(got$labels), " nodes, where the run's name says ", n)
  }
  if (got$error == "") return(got$graph)
  first <- which(bytes == as.raw(10))[1]
  header <- bytes[seq_len(if (is.na(first)) length(bytes) else first - 1)]
  d6 <- .ombrel_digraph6_nodes(header)
  if (!is.null(d6)) {
    stop(file, ": line 1: a digraph6 line (", d6, " nodes), not the header of a sample file: ",
         "a file of ombrel --samples digraph6 is read by its name's .d6 ending")
  }
  stop(file, ": ", got$error)
}

# Reads the sample files of a run: `path` is a folder or the prefix the run
# was given. Returns a list with `graphs`, an integer array [sample, row,
# column] ordered by chain then sample number, and `chain` and `sample`
# (chain 0 for a run of one unnamed chain); samples 1..burn_in of every
# chain are dropped. A run given exactly `path` as its prefix comes first;
# otherwise, with several runs under `path`, n and n_its or the run's prefix
# choose one.
read_ombrel <- function(path, burn_in = 0, n = NULL, n_its = NULL) {
  if (dir.exists(path)) {
    folder <- path
    prefix <- ""
  } else {
    folder <- dirname(path)
    prefix <- basename(path)
  }
  names <- list.files(folder)
  names <- names[startsWith(names, prefix)]
  rest <- substring(names, nchar(prefix) + 1)
  hit <- grepl(.ombrel_sample_pattern, rest)
  names <- names[hit]
  rest <- rest[hit]
  part <- function(k) sub(.ombrel_sample_pattern, paste0("\\", k), rest)
  run_prefix <- part(1)
  nodes <- as.integer(part(2))
  its <- as.integer(part(3))
  chain_text <- part(5)
  number <- as.integer(part(6))
  keep <- rep(TRUE, length(names))
  if (!is.null(n)) keep <- keep & nodes == n
  if (!is.null(n_its)) keep <- keep & its == n_its
  # The run given exactly this prefix comes before runs of longer ones.
  if (any(keep & run_prefix == "")) keep <- keep & run_prefix == ""
  runs <- unique(paste0("'", run_prefix[keep], "' n=", nodes[keep], " n_its=", its[keep]))
  if (length(runs) == 0) stop("no sample files of ombrel found at '", path, "'")
  if (length(runs) > 1) {
    stop("'", path, "' holds several runs (", paste(runs, collapse = ", "),
         "): give n and n_its, or the run's prefix")
  }
  if (any(chain_text[keep] == "") && any(chain_text[keep] != "")) {
    stop("'", path, "': files of a plain run and of named chains mixed")
  }
  chain <- ifelse(chain_text == "", 0L, suppressWarnings(as.integer(chain_text)))
  keep <- keep & number > burn_in
  order <- order(chain[keep], number[keep])
  files <- file.path(folder, names[keep])[order]
  size <- nodes[keep][1]
  graphs <- array(0L, c(length(files), size, size))
  # Each sample has the run's nodes: a smaller matrix would be stretched
  # over the slot of a larger one.
  for (i in seq_along(files)) graphs[i, , ] <- read_ombrel_sample(files[i], size)
  labels <- if (length(files) > 0) rownames(read_ombrel_sample(files[1], size)) else NULL
  dimnames(graphs) <- list(NULL, labels, labels)
  list(graphs = graphs, chain = chain[keep][order], sample = number[keep][order],
       n = size, n_its = its[keep][1])
}

# The traces of a run (ombrel --trace) as one data frame with a `chain`
# column before the trace's own columns.
read_ombrel_trace <- function(path) {
  folder <- if (dir.exists(path)) path else dirname(path)
  prefix <- if (dir.exists(path)) "" else basename(path)
  names <- list.files(folder)
  names <- names[startsWith(names, prefix)]
  names <- names[grepl(.ombrel_trace_pattern, substring(names, nchar(prefix) + 1))]
  if (length(names) == 0) stop("no trace of ombrel found at '", path, "'")
  rest <- substring(names, nchar(prefix) + 1)
  if (length(unique(sub(.ombrel_trace_pattern, "\\1 \\2 \\3", rest))) > 1) {
    stop("'", path, "' holds the traces of several runs: give the run's prefix")
  }
  chain_text <- sub(.ombrel_trace_pattern, "\\5", rest)
  tables <- lapply(seq_along(names), function(i) {
    # Rows of at most 4096 bytes, as the core's reader takes them.
    lines <- .ombrel_read_lines(file.path(folder, names[i]), 4096, 2^40, "a trace")
    t <- read.csv(text = lines)
    cbind(chain = if (chain_text[i] == "") 0L else as.integer(chain_text[i]), t)
  })
  t <- do.call(rbind, tables)
  t[order(t$chain, t$sample), , drop = FALSE]
}

# pcalg's cpdag `amat` convention: amat[b, a] = 1, amat[a, b] = 0 for an
# arrow a -> b (pcalg puts the head in the row); amat[a, b] = amat[b, a] = 1
# for a line. So arrows are transposed and lines stay: the transpose of
# ombrel's matrix.
as_pcalg_amat <- function(m) {
  a <- t(m)
  dimnames(a) <- dimnames(m)
  a
}

# bnlearn's arcs: a two-column matrix (from, to), one row per arrow a -> b
# and two rows, a -> b and b -> a, per line, as bnlearn codes an undirected
# arc. Node names are the matrix's dimnames, else V1..Vn.
as_bnlearn_arcs <- function(m) {
  labels <- rownames(m)
  if (is.null(labels)) labels <- paste0("V", seq_len(nrow(m)))
  at <- which(m != 0, arr.ind = TRUE)
  at <- at[order(at[, 1], at[, 2]), , drop = FALSE]
  arcs <- cbind(from = labels[at[, 1]], to = labels[at[, 2]])
  rownames(arcs) <- NULL
  arcs
}
