// The threads of every run that walks chains, the plain run and replica
// exchange as much as the independent mode: one rule for how many chains
// walk at once and how many threads each shares out to its copies, and
// the one pool that hands the chains to those threads.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "sampler/parallel.h"

struct thread_share {
  unsigned chains = 1;  // chains walking at once: the threads, never more than the chains
  unsigned copies = 1;  // threads of each for its copies, at least 1
};

// `threads` (as --threads gives it) shared among `chains` chains.
inline thread_share share_threads(unsigned threads, std::uint32_t chains) {
  const unsigned asked = threads_asked(threads);
  thread_share s;
  s.chains = std::max(1U, std::min(asked, chains));
  s.copies = std::max(1U, asked / s.chains);
  return s;
}

// f(k) for every k below `count` on up to `threads` threads, the calling
// one among them, through the project's one pool (sampler/parallel.h): each
// takes the next k not yet begun; the first exception an f throws stops
// the others from taking more and is rethrown once all have stopped.
template <class F>
void for_each_on_threads(std::size_t count, unsigned threads, F&& f) {
  parallel_for(static_cast<int>(count), static_cast<int>(std::min<unsigned>(threads, INT_MAX)),
               [&f](int k) { f(static_cast<std::size_t>(k)); });
}
