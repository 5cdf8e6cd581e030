// What a resumed run of independent samples keeps of a chain's files: the
// trace rows, the sample files or digraph6 lines its checkpoint counts,
// each checked against the measures of the samples the checkpoint holds,
// so that a file changed, cut or removed since is refused before anything
// is written, not continued into a run unlike the one never stopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/independent_checkpoint.h"
#include "sampler/walk_rules.h"

struct kept_chain_files {
  std::string path;
  std::int32_t n_vars = 0;
  std::int32_t spacing = 0;
  std::uint32_t chain = 0;
  bool digraph6 = false;
  walk_limits limits;
};

struct kept_check {
  std::uintmax_t trace_bytes = 0;  // of the trace, the bytes the checkpoint counts
  std::string error;               // "" when good; else "bad trace NAME: what is wrong"
};

// Checks chain `files.chain`'s trace and samples against `kept`, the
// measures of the samples it wrote (one each, in order).
kept_check check_kept_files(const kept_chain_files& files, const std::vector<measure_row>& kept);
