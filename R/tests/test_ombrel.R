# Tests of the R reader: a real run of ombrel, read back; the conversions on
# a graph with one arrow and one line. The reader is the installed package
# when OMBREL_R_LIBRARY names its library, else the sourced file.
if (nzchar(Sys.getenv("OMBREL_R_LIBRARY"))) {
  library(ombrel, lib.loc = Sys.getenv("OMBREL_R_LIBRARY"))
} else {
  source(Sys.getenv("OMBREL_R_SOURCE"))
}
binary <- Sys.getenv("OMBREL_BINARY")

check <- function(what, ok) {
  if (!isTRUE(ok)) stop("failed: ", what)
  cat("ok:", what, "\n")
}

folder <- tempfile("ombrel-r-")
dir.create(folder)
out <- file.path(folder, "")
status <- system2(binary, c("--seed", "5", "--chains", "2", "--trace", "6", "40", "12", out),
                  stdout = FALSE)
check("ombrel ran", status == 0)

run <- read_ombrel(folder)
check("array of samples x n x n", identical(dim(run$graphs), c(24L, 6L, 6L)))
check("ordered by chain then sample number, 10 after 9",
      identical(run$chain, rep(0:1, each = 12)) && identical(run$sample, rep(1:12, 2)))
file <- file.path(folder, "Vorn.n6.it40.chain1.sample10.rNet")
check("a sample equals its file", identical(unname(run$graphs[22, , ]),
                                        unname(read_ombrel_sample(file))))
check("labels kept", identical(dimnames(run$graphs)[[2]], paste0("V", 1:6)))

trace <- read_ombrel_trace(folder)
arrows <- apply(run$graphs, 1, function(m) sum(m == 1 & t(m) == 0))
lines <- apply(run$graphs, 1, function(m) sum(m == 1 & t(m) == 1) / 2)
check("arrows and lines agree with the trace",
      identical(as.numeric(arrows), as.numeric(trace$arrows)) &&
        identical(as.numeric(lines), as.numeric(trace$lines)))

burnt <- read_ombrel(out, burn_in = 5)
check("burn-in drops samples 1..5 of each chain",
      identical(burnt$sample, rep(6:12, 2)) && dim(burnt$graphs)[1] == 14)

other <- tempfile("ombrel-r-")
dir.create(other)
system2(binary, c("--seed", "5", "3", "10", "2", file.path(other, "")), stdout = FALSE)
system2(binary, c("--seed", "5", "4", "10", "2", file.path(other, "")), stdout = FALSE)
check("several runs need n", inherits(try(read_ombrel(other), silent = TRUE), "try-error"))
check("n chooses one", dim(read_ombrel(other, n = 4)$graphs)[2] == 4)
system2(binary, c("--seed", "5", "3", "10", "2", file.path(other, "b_")), stdout = FALSE)
check("a prefix is a run of its own", dim(read_ombrel(file.path(other, "b_"))$graphs)[1] == 2)
check("the folder's own run comes before a longer prefix's",
      dim(read_ombrel(other, n = 3)$graphs)[2] == 3)
lonely <- tempfile("ombrel-r-")
dir.create(lonely)
system2(binary, c("--seed", "5", "3", "10", "2", file.path(lonely, "a_")), stdout = FALSE)
system2(binary, c("--seed", "5", "3", "10", "2", file.path(lonely, "b_")), stdout = FALSE)
check("two prefixes alone need one of them",
      inherits(try(read_ombrel(lonely), silent = TRUE), "try-error"))
check("no run is an error",
      inherits(try(read_ombrel(file.path(other, "nothing")), silent = TRUE), "try-error"))

# A table of damaged files: (damage, reader, expected error). Each is
# refused with a message naming the file, as the core's readers refuse it;
# none blocks (a FIFO) or fills memory (/dev/zero, a sparse file).
base <- tempfile("ombrel-r-")
dir.create(base)
status <- system2(binary, c("--seed", "5", "--trace", "4", "10", "3", file.path(base, "")),
                  stdout = FALSE)
check("a 4-node run to damage", status == 0)
sample2 <- "Vorn.n4.it10.sample2.rNet"
trace <- "Trace.n4.i10.csv"
matrix_text <- function(n) {
  c(paste0("V", seq_len(n), collapse = ","),
    vapply(seq_len(n), function(r) paste(rep("0", n), collapse = ","), ""))
}
replace_with <- function(make) function(at) { unlink(at); make(at) }
damages <- list(
  list("a 2-node matrix in a 4-node run's sample file", sample2, read_ombrel,
       function(at) writeLines(matrix_text(2), at), "a sample of 2 nodes, where the run's name says 4"),
  list("a 6-node matrix in a 4-node run's sample file", sample2, read_ombrel,
       function(at) writeLines(matrix_text(6), at), "a sample of 6 nodes"),
  list("a FIFO as a sample file", sample2, read_ombrel,
       replace_with(function(at) system2("mkfifo", at)), "not a regular file"),
  list("/dev/zero as a sample file", sample2, read_ombrel,
       replace_with(function(at) file.symlink("/dev/zero", at)), "not a regular file"),
  list("a folder as a sample file", sample2, read_ombrel,
       replace_with(function(at) dir.create(at)), "not a regular file"),
  list("a 2 GB sparse sample file", sample2, read_ombrel,
       replace_with(function(at) system2("truncate", c("-s", "2G", at))), "bytes, more than the"),
  list("a FIFO as a trace", trace, read_ombrel_trace,
       replace_with(function(at) system2("mkfifo", at)), "not a regular file"),
  list("/dev/zero as a trace", trace, read_ombrel_trace,
       replace_with(function(at) file.symlink("/dev/zero", at)), "not a regular file"),
  list("a 2 GB sparse trace", trace, read_ombrel_trace,
       replace_with(function(at) system2("truncate", c("-s", "2G", at))),
       "a line longer than 4096 bytes"))
for (d in damages) {
  folder <- tempfile("ombrel-r-")
  dir.create(folder)
  file.copy(list.files(base, full.names = TRUE), folder)
  at <- file.path(folder, d[[2]])
  d[[4]](at)
  got <- tryCatch({ d[[3]](folder); "read without an error" },
                  error = function(e) conditionMessage(e))
  check(paste0(d[[1]], ": ", got), grepl(d[[5]], got, fixed = TRUE) && grepl(d[[2]], got, fixed = TRUE))
  unlink(folder, recursive = TRUE)
}
check("the undamaged run reads", dim(read_ombrel(base)$graphs)[1] == 3 &&
        nrow(read_ombrel_trace(base)) == 3)

# The damaged sample files the core's reader is tested on, each with what
# it says of it (tests/fixtures/damaged_samples/errors.txt): R says the same
# after the file's name, and reads the two that are sound.
shared <- Sys.getenv("OMBREL_DAMAGED_SAMPLES")
listed <- readLines(file.path(shared, "errors.txt"))
listed <- listed[!startsWith(listed, "#")]
check("the shared damaged files are there", length(listed) > 0)
for (entry in listed) {
  name <- sub("\t.*$", "", entry)
  want <- sub("^[^\t]*\t", "", entry)
  at <- file.path(shared, name)
  got <- tryCatch({ read_ombrel_sample(at); "" },
                  error = function(e) sub(paste0(at, ": "), "", conditionMessage(e), fixed = TRUE))
  check(paste0(name, " says '", want, "'"), identical(got, want))
}

# The names the core gives a run's files: the reader's patterns take each
# sample and trace apart into the prefix, n, n_its, chain and sample number
# the core put in, and match no other file of a run.
table <- read.delim(pipe(shQuote(Sys.getenv("OMBREL_NAMES_TABLE"))), header = FALSE,
                    col.names = c("kind", "prefix", "n", "n_its", "chain", "s", "name"),
                    colClasses = "character", na.strings = character(0), quote = "")
check("the core's names were listed", nrow(table) > 100)
# The patterns are the reader's own, from the sourced file or the package.
internal <- function(x) if (exists(x)) get(x) else utils::getFromNamespace(x, "ombrel")
pattern <- c(sample = internal(".ombrel_sample_pattern"), trace = internal(".ombrel_trace_pattern"))
for (k in names(pattern)) {
  rows <- table[table$kind == k, ]
  # The reader takes a prefix off before it matches (read_ombrel's path).
  rest <- substring(rows$name, nchar(rows$prefix) + 1)
  part <- function(i) sub(pattern[[k]], paste0("\\", i), rest)
  check(paste("every", k, "name matches"), all(grepl(pattern[[k]], rest)))
  check(paste(k, "names give back n, n_its and chain"),
        identical(part(2), rows$n) && identical(part(3), rows$n_its) &&
          identical(part(5), rows$chain) && all(part(1) == ""))
  if (k == "sample") check("sample names give back the sample", identical(part(6), rows$s))
  others <- table[table$kind != k, ]
  check(paste("no other file's name matches the", k, "pattern"),
        !any(grepl(pattern[[k]], substring(others$name, nchar(others$prefix) + 1))))
}

# V1 -> V2 (an arrow), V2 - V3 (a line).
m <- matrix(c(0L, 1L, 0L,
              0L, 0L, 1L,
              0L, 1L, 0L), 3, byrow = TRUE, dimnames = list(c("a", "b", "c"), c("a", "b", "c")))
amat <- as_pcalg_amat(m)
check("pcalg codes a -> b as amat[b, a] = 1", amat["b", "a"] == 1 && amat["a", "b"] == 0)
check("pcalg keeps the line", amat["b", "c"] == 1 && amat["c", "b"] == 1)
arcs <- as_bnlearn_arcs(m)
check("bnlearn arcs: the arrow once, the line both ways",
      identical(arcs, cbind(from = c("a", "b", "c"), to = c("b", "c", "b"))))
cat("all passed\n")
