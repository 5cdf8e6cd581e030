// The canonical form by nauty, for canonical_form(); built only when nauty
// is found.
#include <array>
#include <cmath>
#include <cstdint>

#include "exact/canonical_form.h"
#include "exact/graph_code.h"

extern "C" {
#include <nauty.h>
#include <nautinv.h>  // the digraph options name its invariant
}

canonical_code canonical_by_nauty(int n, std::uint64_t code);
void release_nauty_workspace();

void release_nauty_workspace() {
  nauty_freedyn();
  nautil_freedyn();
  naugraph_freedyn();
  nautinv_freedyn();
}

canonical_code canonical_by_nauty(int n, std::uint64_t code) {
  constexpr int m = 1;  // one setword per row: n <= 8 <= WORDSIZE
  std::array<graph, 8> g{};
  std::array<graph, 8> canon{};
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const std::uint64_t s = code & 3U;
      code >>= 2U;
      if (s == 1 || s == 3) ADDONEARC(g.data(), i, j, m);
      if (s == 2 || s == 3) ADDONEARC(g.data(), j, i, m);
    }
  }
  std::array<int, 8> lab{};
  std::array<int, 8> ptn{};
  std::array<int, 8> orbits{};
  DEFAULTOPTIONS_DIGRAPH(options);
  options.getcanon = TRUE;
  statsblk stats;
  densenauty(g.data(), lab.data(), ptn.data(), orbits.data(), &options, &stats, m, n,
             canon.data());
  canonical_code out;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const bool ij = ISELEMENT(GRAPHROW(canon.data(), i, m), j);
      const bool ji = ISELEMENT(GRAPHROW(canon.data(), j, m), i);
      const std::uint64_t s = (ij ? 1U : 0U) | (ji ? 2U : 0U);
      out.code |= s << (2 * code_pair_index(n, i, j));
    }
  }
  // Exact: at most 8! automorphisms, far below 10^grpsize2 overflow.
  out.automorphisms = static_cast<std::uint64_t>(std::llround(stats.grpsize1));
  return out;
}
