/*
 * Builds the classes level by level: each round extends the classes on one node fewer, reduces
 * every extension to its canonical form, and sorts and deduplicates the results. The work is split
 * into chunks run in parallel, each with its own result list, and repeats are dropped once within
 * a chunk and again after the merge.
 */
#include "exact/unlabelled_graphs.h"

#include <algorithm>
#include <cstddef>

#include "exact/node_extension.h"
#include "sampler/parallel.h"

namespace {

bool by_code(const canonical_code& a, const canonical_code& b) { return a.code < b.code; }
bool same_code(const canonical_code& a, const canonical_code& b) { return a.code == b.code; }

void sort_unique(std::vector<canonical_code>& v) {
  std::sort(v.begin(), v.end(), by_code);
  v.erase(std::unique(v.begin(), v.end(), same_code), v.end());
}

}  // namespace

// With 130 smaller classes there are (130 + 63) / 64 = 3 chunks, and the last covers 128 to 129.
std::vector<canonical_code> extend_classes(int n, const std::vector<canonical_code>& smaller,
                                           int threads) {
  // Chunks of classes, so that each task's repeats go before the merge.
  constexpr std::size_t chunk = 64;
  const std::size_t chunks = (smaller.size() + chunk - 1) / chunk;
  std::vector<std::vector<canonical_code>> parts(chunks);
  parallel_for(static_cast<int>(chunks), threads, [&](int t) {
    node_extension extension(n);
    // Each task writes only its own element, and `parts` is never resized meanwhile, so no lock is
    // needed.
    std::vector<canonical_code>& found = parts[static_cast<std::size_t>(t)];
    const std::size_t begin = static_cast<std::size_t>(t) * chunk;
    const std::size_t end = std::min(smaller.size(), begin + chunk);
    for (std::size_t k = begin; k < end; ++k) {
      extension.extend(smaller[k].code, [&](const bit_graph& /*g*/, std::uint64_t code) {
        found.push_back(canonical_form(n, code));
      });
    }
    sort_unique(found);
    release_canonical_workspace();
  });
  std::vector<canonical_code> classes;
  for (auto& p : parts) {
    classes.insert(classes.end(), p.begin(), p.end());
    // Swapping with an empty vector frees the memory at once, which clear() would not.
    std::vector<canonical_code>().swap(p);
  }
  sort_unique(classes);
  return classes;
}

std::vector<canonical_code> unlabelled_acyclic_graphs(int n, int threads) {
  std::vector<canonical_code> classes = {canonical_code{0, 1}};  // no node or one
  for (int k = 2; k <= n; ++k) classes = extend_classes(k, classes, threads);
  return classes;
}
