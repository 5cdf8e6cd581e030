#include "run/services/memory_check.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"

std::string size_text(double bytes) {
  std::ostringstream text;
  if (bytes < 1e6) {
    text << std::max(1LL, static_cast<long long>(bytes / 1e3)) << " kB";
  } else if (bytes < 1e7) {
    text << std::fixed << std::setprecision(1) << bytes / 1e6 << " MB";
  } else {
    text << static_cast<long long>(bytes / 1e6) << " MB";
  }
  return text.str();
}

std::string check_memory(std::int32_t n_vars, bool verify, const memory_limit& limit,
                         unsigned engines, unsigned copies) {
  // Each copy's engine, and the text of its graph in the chain's checkpoint,
  // made whole before it is written (n lines of n digits).
  const double rows = static_cast<double>(n_vars);
  const double needed =
      static_cast<double>(engines) * static_cast<double>(copies) *
      ((verify ? verified_engine::bytes_for(n_vars) : packed_engine::bytes_for(n_vars)) +
       rows * (rows + 1));
  if (limit.bytes <= 0.0 || needed <= limit.bytes) return {};
  std::ostringstream msg;
  msg << "not enough memory for " << n_vars << " nodes";
  if (engines > 1) msg << " in each of " << engines << " chains at once";
  if (copies > 1 && engines > 1) msg << ", " << copies << " copies each";
  if (copies > 1 && engines <= 1) msg << " in each of " << copies << " copies";
  // A limit of one byte stands for one used up before the engines.
  msg << " (about " << size_text(needed) << " needed, "
      << (limit.bytes <= 1 ? std::string("nothing") : size_text(limit.bytes)) << " "
      << limit.what << ")";
  return msg.str();
}

std::string check_memory(std::int32_t n_vars, bool verify, double available,
                         unsigned engines, unsigned copies) {
  return check_memory(n_vars, verify, memory_limit{available, "on this machine"}, engines,
                      copies);
}
