// What ombrel-stats takes from the records beside a run's files beyond its
// walk: whether its samples are independent ones (ombrel --independent),
// how its chains began, and how many samples each chain wrote, so that a
// sample set that disagrees with its record is told.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sampler/walk_rules.h"

struct record_facts {
  std::string error;  // empty when the record was read; else what is wrong
  bool independent = false;
  std::int32_t n = 0;
  std::int32_t n_its = 0;  // the spacing of independent samples
  // "empty" (the empty graph), "random-dag" (each chain from a random DAG's
  // largest chain graph) or "file" (--start FILE).
  std::string start = "empty";
  // Samples each chain wrote, by chain (-1 for a plain run's), where the
  // record says so (a run that has ended, or an independent one).
  std::map<std::int64_t, std::int64_t> samples;
  // Of an independent record: its walk, where it names one (else plain).
  walk_limits limits;
  std::size_t copies = 0;  // copies per chain under replica exchange; 0: none
};

// Reads a run record (Run.*.json) or, with `independent`, the record of
// independent samples (Independent.*.json).
record_facts read_record_facts(const std::string& name, bool independent);
