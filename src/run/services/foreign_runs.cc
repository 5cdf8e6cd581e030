#include "run/services/foreign_runs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "formats/files.h"
#include "formats/independent_record.h"
#include "formats/json_value.h"

namespace {

bool exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// A record is a few kilobytes; a bigger file under its name is none.
constexpr std::uintmax_t most_record_bytes = 1 << 20;

// A whole number at `key` of `record`, or -1.
std::int64_t whole(const json_value& record, std::string_view key) {
  const json_value* v = record.find(key);
  if (v == nullptr || v->what != json_value::kind::number || v->number < 0 ||
      v->number != std::floor(v->number) || v->number > 4294967295.0) {
    return -1;
  }
  return static_cast<std::int64_t>(v->number);
}

}  // namespace

std::string independent_run_over(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::uint32_t first, std::uint32_t count) {
  const std::string name = independent_record_name(path, n);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec) ||
      std::filesystem::file_size(name, ec) > most_record_bytes || ec) {
    return {};
  }
  std::ifstream in(name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  json_value record;
  std::string error;
  if (!read_json(text, record, error)) return {};
  const std::int64_t spacing = whole(record, "spacing");
  const std::int64_t chains = whole(record, "chains");
  if (count == 0 || spacing != n_its || chains <= first) return {};
  return "ombrel: chain " + std::to_string(first) + " at " + std::to_string(n_its) +
         " iterations would write over the independent samples recorded in " + name +
         " (chains 0-" + std::to_string(chains - 1) + ", spacing " + std::to_string(spacing) +
         "); write under another path";
}

std::string plain_run_over(const std::string& path, std::int32_t n, std::int32_t spacing,
                           std::uint32_t chains) {
  for (std::uint32_t k = 0; k < chains; ++k) {
    const chain_names files = chain_names_for(path, n, spacing, k);
    for (const std::string* name : {&files.checkpoint, &files.summary}) {
      if (!exists(*name)) continue;
      return "ombrel: the samples of chain " + std::to_string(k) + " at a spacing of " +
             std::to_string(spacing) + " iterations would be written over those of a run of " +
             "ombrel, which left " + *name + "; move that run, or write under another path";
    }
  }
  return {};
}
