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
