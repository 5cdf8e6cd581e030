// The orbit census counted on two threads: a part of the seven-node split
// is the sum of its halves. A test program of its own, so that
// ThreadSanitizer runs it with the other tests that run threads and leaves
// the long enumerations of orbit_census_test to the other builds.
#include <gtest/gtest.h>

#include <string>

#include "exact/orbit_census.h"
#include "orbit_sums.h"

namespace {

// Part p of K is parts p and p + K of 2K.
TEST_F(SevenNodeParts, APartIsTheSumOfItsHalves) {
  const walk_limits limits = limits_of(4, -1, 12);
  for (const int p : {0, 123, 999}) {
    const orbit_census whole = count_by_orbits(7, limits, classes_, census_split{p, 1000}, 2);
    orbit_census halves = count_by_orbits(7, limits, classes_, census_split{p, 2000}, 2);
    add_census(halves, count_by_orbits(7, limits, classes_, census_split{p + 1000, 2000}, 2));
    EXPECT_GT(whole.classes, 0);
    EXPECT_EQ(whole.valid, halves.valid) << p;
    EXPECT_EQ(whole.candidates, halves.candidates) << p;
    expect_same_sums(whole.by_edges, halves.by_edges, "part " + std::to_string(p));
  }
}

}  // namespace
