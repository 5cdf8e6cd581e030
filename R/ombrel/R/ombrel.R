# Reading ombrel's runs in base R: library(ombrel) after R CMD INSTALL
# R/ombrel, or source("R/ombrel/R/ombrel.R").
#
# A sample is ombrel's 0/1 matrix m: m[r, c] = 1 and m[c, r] = 0 is an arrow
# r -> c; m[r, c] = m[c, r] = 1 is a line r - c (bnlearn's and igraph's
# convention for adjacency matrices).

# Each name: the run's prefix, n, n_its, then the chain and sample if any.
.ombrel_sample_pattern <- "^(.*)Vorn\\.n([0-9]+)\\.it([0-9]+)(\\.chain([0-9]+))?\\.sample([0-9]+)\\.rNet$"
.ombrel_trace_pattern <- "^(.*)Trace\\.n([0-9]+)\\.i([0-9]+)(\\.chain([0-9]+))?\\.csv$"

# One sample file as an integer matrix with the file's labels as dimnames.
read_ombrel_sample <- function(file) {
  lines <- readLines(file, warn = FALSE)
  labels <- strsplit(lines[1], ",", fixed = TRUE)[[1]]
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
  for (i in seq_along(files)) graphs[i, , ] <- read_ombrel_sample(files[i])
  labels <- if (length(files) > 0) rownames(read_ombrel_sample(files[1])) else NULL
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
    t <- read.csv(file.path(folder, names[i]))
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
