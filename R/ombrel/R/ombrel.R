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
# of no size is refused unopened, and the rest are opened without blocking
# (fifo() opens any file so) and read no further than `most` bytes.
.ombrel_open <- function(file, most, what) {
  info <- file.info(file, extra_cols = FALSE)
  if (is.na(info$size)) stop(file, ": cannot open the file: No such file or directory")
  if (isTRUE(info$isdir) || info$size == 0) {
    stop(file, ": not a regular file (or an empty one)")
  }
  if (info$size > most) {
    stop(file, ": ", format(info$size, scientific = FALSE), " bytes, more than the ",
         format(most, scientific = FALSE), " bytes ", what, " can hold")
  }
  fifo(file, "rb", blocking = FALSE)
}

# The lines of `file`, each at most `longest` bytes, read as .ombrel_open
# opens it, in pieces, so that a line too long is refused before it is
# held whole.
.ombrel_read_lines <- function(file, longest, most, what) {
  con <- .ombrel_open(file, most, what)
  on.exit(close(con))
  pieces <- list()
  run <- 0  # bytes since the last line end
  total <- 0
  repeat {
    piece <- readBin(con, "raw", 1048576)
    if (length(piece) == 0) break
    total <- total + length(piece)
    if (total > most) stop(file, ": more than the ", most, " bytes ", what, " can hold")
    ends <- which(piece == as.raw(10))
    gaps <- diff(c(-run, ends, length(piece) + 1)) - 1
    if (any(gaps > longest)) stop(file, ": a line longer than ", longest, " bytes")
    run <- if (length(ends) > 0) length(piece) - ends[length(ends)] else run + length(piece)
    pieces[[length(pieces) + 1]] <- piece
  }
  text <- rawToChar(do.call(c, pieces))
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  sub("\r$", "", lines)
}

# One sample file as an integer matrix with the file's labels as dimnames;
# with `n` given, a sample of another number of nodes is an error.
read_ombrel_sample <- function(file, n = NULL) {
  # Its header, then n rows of 2n bytes and their line ends ("\r\n" at
  # the most), as the core's reader allows; labels of up to 64 MiB.
  most <- if (is.null(n)) 67108864 + 2^31 else 67108864 + n * (2 * n + 1) + 65536
  lines <- .ombrel_read_lines(file, if (is.null(n)) 67108864 else max(67108864, 2 * n + 1),
                              most, "a sample file")
  if (length(lines) == 0) stop(file, ": the file is empty")
  labels <- strsplit(lines[1], ",", fixed = TRUE)[[1]]
  if (!is.null(n) && length(labels) != n) {
    stop(file, ": a sample of ", length(labels), " nodes, where the run's name says ", n)
  }
  n <- length(labels)
  if (length(lines) != n + 1) stop(file, ": ", length(lines) - 1, " rows, ", n, " expected")
  entries <- strsplit(lines[-1], ",", fixed = TRUE)
  if (any(lengths(entries) != n)) stop(file, ": a row does not have ", n, " entries")
  values <- unlist(entries)
  if (!all(values %in% c("0", "1"))) stop(file, ": an entry is not 0 or 1")
  m <- matrix(as.integer(values), n, n, byrow = TRUE, dimnames = list(labels, labels))
  if (any(diag(m) != 0)) stop(file, ": a node is joined to itself")
  m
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
