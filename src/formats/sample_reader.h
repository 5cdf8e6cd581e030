// Reads back the sample files the run writes (see files.h): a header of
// labels V1..Vn, then n rows of n comma-separated 0/1 entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/packed_graph.h"

struct sample_read {
  bit_graph graph;                  // entry [r][c] = 1: an edge leaves r towards c
  std::vector<std::string> labels;  // the header's column labels, as written
  std::string error;                // empty when the file was read; else "line L: what is wrong"
};

// Reads the file `name`. A missing or unreadable file (with the system's
// reason), one that is not a regular file or is larger than a sample file
// of its header's nodes can be, a bad header, a row of the wrong length, an
// entry other than 0 or 1, a missing or extra row, or a diagonal entry of 1
// is an error (the file's line named). With `nodes` given, a header of
// another number of nodes ends the reading: the labels are set, the graph
// is not, and there is no error.
sample_read read_sample_file(const std::string& name,
                             std::optional<std::int32_t> nodes = std::nullopt);

// Sample s (line s) of the digraph6 file `name` (ombrel --samples
// digraph6), with the labels V1..Vn a sample file has.
sample_read read_digraph6_sample(const std::string& name, std::int64_t s);
