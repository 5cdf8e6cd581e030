#include "exact/canonical_form.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "exact/graph_code.h"

#ifdef OMBREL_HAVE_NAUTY
// exact/nauty_form.cc
canonical_code canonical_by_nauty(int n, std::uint64_t code);
void release_nauty_workspace();
#endif

namespace {

// The code of the graph with node k renamed to perm[k].
std::uint64_t relabelled(int n, std::uint64_t code, const std::array<int, 8>& perm) {
  std::uint64_t out = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      std::uint64_t s = code & 3U;
      code >>= 2U;
      if (s == 0) continue;
      const int a = perm[static_cast<std::size_t>(i)];
      const int b = perm[static_cast<std::size_t>(j)];
      // An arrow keeps its direction under the renaming; it flips in the
      // code when the new names come in the other order.
      if (a > b && (s == 1 || s == 2)) s ^= 3U;
      out |= s << (2 * code_pair_index(n, a, b));
    }
  }
  return out;
}

}  // namespace

bool have_nauty() {
#ifdef OMBREL_HAVE_NAUTY
  return true;
#else
  return false;
#endif
}

int max_canonical_nodes() { return have_nauty() ? 8 : 6; }

canonical_code canonical_form(int n, std::uint64_t code) {
#ifdef OMBREL_HAVE_NAUTY
  return canonical_by_nauty(n, code);
#else
  return canonical_by_relabelling(n, code);
#endif
}

void release_canonical_workspace() {
#ifdef OMBREL_HAVE_NAUTY
  release_nauty_workspace();
#endif
}

canonical_code canonical_by_relabelling(int n, std::uint64_t code) {
  std::array<int, 8> perm{};
  std::iota(perm.begin(), perm.begin() + n, 0);
  canonical_code best{code, 0};
  do {
    const std::uint64_t c = relabelled(n, code, perm);
    best.code = std::min(best.code, c);
    best.automorphisms += c == code ? 1 : 0;
  } while (std::next_permutation(perm.begin(), perm.begin() + n));
  return best;
}
