// A random source that yields a fixed script of numbers, so a test decides
// every draw of the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

struct scripted_source {
  std::vector<std::uint32_t> values;
  std::size_t next = 0;

  std::uint32_t operator()() {
    if (next >= values.size()) throw std::out_of_range("script exhausted");
    return values[next++];
  }
  bool used_up() const { return next == values.size(); }
};
