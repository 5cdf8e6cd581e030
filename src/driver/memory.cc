#include "memory.h"

#include <sstream>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace {

double physical_memory_bytes() {
#if defined(__unix__)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) {
    return static_cast<double>(pages) * static_cast<double>(page_size);
  }
#endif
  return 0.0;  // unknown: rely on the allocator alone
}

}  // namespace

std::string check_memory(std::int32_t n_vars, bool verify) {
  const double n = n_vars;
  // The driver's graph of 32-bit entries and the fast engine's six packed
  // matrices; checking adds the reference engine's three 32-bit matrices.
  const double needed = 4.0 * n * n + 6.0 * n * n / 8.0 + (verify ? 12.0 * n * n : 0.0);
  const double available = physical_memory_bytes();
  if (available <= 0.0 || needed <= available) return {};
  std::ostringstream msg;
  msg << "not enough memory for " << n_vars << " nodes (about "
      << static_cast<long long>(needed / 1e6) << " MB needed, "
      << static_cast<long long>(available / 1e6) << " MB on this machine)";
  return msg.str();
}
