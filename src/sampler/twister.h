// The walk's stream, std::mt19937, drawn faster over a long walk: the same
// numbers in the same order, from a copy of the generator's state that
// refills in 32-bit words, which the compiler vectorises. The standard
// library keeps that state in 64-bit words and refills it one word at a
// time, about a tenth of an iteration's cost on 100 nodes. The copy is
// taken from and given back to the generator through its text form, the
// only portable way to its state, so only walks long enough to pay for two
// such copies use it (see run_chain).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

class twister {
 public:
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xffffffffU; }

  // The state of `g`; false (and nothing taken) where the standard library
  // writes it in a form this copy does not read.
  bool take(const std::mt19937& g);
  // Gives the state back: `g` then draws what this copy would draw next.
  void give(std::mt19937& g) const;

  result_type operator()() {
    if (at_ >= size) refill();
    result_type y = x_[at_++];
    y ^= y >> 11U;
    y ^= (y << 7U) & 0x9d2c5680U;
    y ^= (y << 15U) & 0xefc60000U;
    y ^= y >> 18U;
    return y;
  }

 private:
  static constexpr std::size_t size = 624;
  static constexpr std::size_t shift = 397;
  void refill();
  alignas(64) std::array<std::uint32_t, size> x_{};
  std::size_t at_ = size;
};

// The walk's stream for as long as a walker lives: a twister taken once
// from the generator, so that a walk in short blocks (a run looks at its
// clock every few thousand iterations) copies no state; the generator it
// stands for is made again only for a checkpoint. Where the twister cannot
// read the generator's state, the generator itself draws.
class walk_stream {
 public:
  explicit walk_stream(const std::mt19937& g) : fast_(t_.take(g)), gen_(g) {}

  // f(stream) with whichever of the two draws.
  template <class F>
  void with(F&& f) {
    if (fast_) {
      f(t_);
    } else {
      f(gen_);
    }
  }

  // The generator, standing where this stream stands.
  std::mt19937 generator() const {
    if (!fast_) return gen_;
    std::mt19937 g;
    t_.give(g);
    return g;
  }

 private:
  twister t_;
  bool fast_;
  std::mt19937 gen_;
};
