// The burn-in ombrel-stats suggests from the traces: the burn-ins it tries,
// and on traces whose chains disagree up to a known sample and agree after
// it, the one it lands on and what it says of the burn-in in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/trace.h"
#include "run_binary.h"
#include "stats/burn_in.h"

namespace {

struct grid_case {
  std::int64_t length, in_use;
  std::vector<std::int64_t> tried;
};

std::vector<std::int64_t> steps(std::int64_t first, std::int64_t last, std::int64_t step) {
  std::vector<std::int64_t> v;
  for (std::int64_t b = first; b <= last; b += step) v.push_back(b);
  return v;
}

std::vector<std::int64_t> with(std::vector<std::int64_t> v, std::int64_t b) {
  v.insert(std::upper_bound(v.begin(), v.end(), b), b);
  return v;
}

// Twentieths from one on, never leaving fewer than a quarter or 100, and
// the burn-in in use among them when it leaves as many.
TEST(BurnInGrid, StepsOfATwentiethAndTheOneInUse) {
  const std::vector<grid_case> cases = {
      {2000, 1000, steps(100, 1500, 100)},
      {12000, 6000, steps(600, 9000, 600)},
      {2000, 1150, with(steps(100, 1500, 100), 1150)},
      {2000, 0, with(steps(100, 1500, 100), 0)},
      {2000, 1501, steps(100, 1500, 100)},  // leaves fewer than a quarter
      {1990, 995, with(steps(99, 1485, 99), 995)},
      {120, 60, {6, 12, 18}},  // 100 must stay
      {105, 52, {5}},
      {104, 0, {}},  // not one step leaves 100
      {50, 25, {}},
  };
  for (const grid_case& c : cases) {
    EXPECT_EQ(burn_ins_to_try(c.length, c.in_use), c.tried) << c.length << ", " << c.in_use;
  }
}

constexpr int fixture_n = 5;
constexpr int fixture_its = 10;

// One valid row of a trace of 5 nodes. Once settled, every chain draws
// each measure alike and independently; before, even and odd chains sit
// at opposite ends of every range, so that every measure tells them apart.
// `apart` chains never settle: odd ones draw more arrows than even ones.
std::string trace_row(std::int64_t sample, int chain, bool settled, bool apart,
                      std::mt19937& gen) {
  // Written out: std distributions differ between standard libraries.
  const auto draw = [&](int lo, int hi) {
    return lo + static_cast<int>(gen() % static_cast<std::uint32_t>(hi - lo + 1));
  };
  int arrows = 0, lines = 0, components = 0, largest = 0, dag = 0;
  if (apart) {
    arrows = draw(1, 6) + 3 * (chain % 2);
    lines = draw(0, 1);
    components = draw(1, 5);
    largest = draw(1, 5);
    dag = draw(0, 1);
  } else if (settled) {
    arrows = draw(1, 6);
    lines = draw(0, 3);
    components = draw(1, 5);
    largest = draw(1, 5);
    dag = draw(0, 1);
  } else if (chain % 2 == 0) {
    components = 5;
    largest = 1;
  } else {
    arrows = 8;
    lines = 2;
    components = 1;
    largest = 5;
    dag = 1;
  }
  return std::to_string(sample) + ',' + std::to_string(sample * fixture_its) + ',' +
         std::to_string(sample) + ',' + std::to_string(arrows) + ',' + std::to_string(lines) +
         ',' + std::to_string(arrows + lines) + ',' + std::to_string(components) + ',' +
         std::to_string(largest) + ',' + (arrows == 0 ? "1" : "0") + ',' +
         (lines == 0 ? "1" : "0") + ',' + std::to_string(dag) + '\n';
}

struct fixture {
  int chains = 4;
  std::int64_t samples = 2000;
  std::int64_t settled_after = 0;  // samples; -1: never
  std::int64_t extra_in_chain0 = 0;  // rows beyond the others'
};

void write_traces(const scratch_dir& dir, const fixture& f) {
  std::mt19937 gen(5);
  for (int c = 0; c < f.chains; ++c) {
    std::ofstream out(dir.path / ("Trace.n" + std::to_string(fixture_n) + ".i" +
                                  std::to_string(fixture_its) + ".chain" + std::to_string(c) +
                                  ".csv"));
    out << trace_header() << '\n';
    const std::int64_t rows = f.samples + (c == 0 ? f.extra_in_chain0 : 0);
    for (std::int64_t s = 1; s <= rows; ++s) {
      out << trace_row(s, c, f.settled_after >= 0 && s > f.settled_after, f.settled_after < 0,
                       gen);
    }
  }
}

struct suggestion_case {
  const char* name;
  fixture traces;
  std::vector<std::string> options;
  std::string line;  // the suggestion's line; "" when there is none
  std::string json;  // the JSON field's value
  std::string said;  // a warning or note the suggestion brings; "" when none
  bool good;         // the verdict
};

void PrintTo(const suggestion_case& c, std::ostream* os) { *os << c.name; }

class Suggestion : public ::testing::TestWithParam<suggestion_case> {};

TEST_P(Suggestion, LandsOnTheFirstAgreeingStepAndJudgesTheBurnInInUse) {
  const suggestion_case& c = GetParam();
  scratch_dir dir;
  write_traces(dir, c.traces);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--json", "s.json", "."});
  const run_result r = run_program_in(dir, OMBREL_STATS_BINARY, args);
  ASSERT_EQ(r.status, 0) << r.err;
  if (c.line.empty()) {
    EXPECT_EQ(r.out.find("suggested burn-in"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
  }
  EXPECT_NE(read_file(dir.path / "s.json").find("\"suggested_burn_in\": " + c.json + ",\n"),
            std::string::npos)
      << read_file(dir.path / "s.json");
  const bool burn_in_said = r.out.find("burn-in in use") != std::string::npos ||
                            r.out.find("no burn-in") != std::string::npos ||
                            r.out.find("keep more") != std::string::npos;
  if (c.said.empty()) {
    EXPECT_FALSE(burn_in_said) << r.out;
  } else {
    EXPECT_NE(r.out.find("\n" + c.said + "\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.find("The run looks good") != std::string::npos, c.good) << r.out;
  EXPECT_EQ(r.out.find("NOT GOOD ENOUGH") != std::string::npos, !c.good) << r.out;
}

// What chains of 2000 samples, tried in steps of 100, are told.
std::string line(std::int64_t b, const std::string& in_use_tried = "") {
  return "suggested burn-in: " + std::to_string(b) +
         " samples, the shortest tried (100 to 1500 in steps of 100" + in_use_tried +
         ") after which every R-hat is at most 1.01";
}

std::string json(const std::string& b) {
  return R"({"burn_in": )" + b + R"(, "step": 100, "last": 1500})";
}

std::string too_short(std::int64_t in_use, std::int64_t b) {
  return "warning: the burn-in in use (" + std::to_string(in_use) +
         " samples) is too short: the chains agree only after " + std::to_string(b) +
         " of 2000; run ombrel-stats again with --burn-in " + std::to_string(b);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, Suggestion,
    ::testing::Values(
        suggestion_case{"settling_after_the_half", {.settled_after = 1200}, {}, line(1200),
                        json("1200"), too_short(1000, 1200), false},
        // The chains are cut to the shortest, and so is the grid.
        suggestion_case{"settling_after_the_half_one_chain_longer",
                        {.settled_after = 1200, .extra_in_chain0 = 300}, {}, line(1200),
                        json("1200"), too_short(1000, 1200), false},
        suggestion_case{"rerun_with_the_suggestion", {.settled_after = 1200},
                        {"--burn-in", "1200"}, line(1200), json("1200"), "", true},
        // Off the steps, the burn-in in use is tried too: too short here.
        suggestion_case{"a_given_burn_in_off_the_steps", {.settled_after = 1200},
                        {"--burn-in", "1150"}, line(1200, ", and the 1150 in use"),
                        json("1200"), too_short(1150, 1200), false},
        suggestion_case{"settling_before_the_half", {.settled_after = 700}, {}, line(700),
                        json("700"), "", true},
        // A shorter burn-in than the one in use is not urged.
        suggestion_case{"agreeing_from_the_start", {.settled_after = 0}, {}, line(100),
                        json("100"), "", true},
        suggestion_case{"agreeing_from_the_start_none_dropped", {.settled_after = 0},
                        {"--burn-in", "0"}, line(0, ", and the 0 in use"), json("0"), "", true},
        suggestion_case{"never_agreeing", {.settled_after = -1}, {},
                        "suggested burn-in: none: no burn-in tried (100 to 1500 in steps of "
                        "100) makes every R-hat at most 1.01",
                        json("null"),
                        "warning: no burn-in tried makes the chains agree: dropping more "
                        "samples will not help; run longer (more iterations between samples, "
                        "or more samples)",
                        false},
        suggestion_case{"one_chain", {.chains = 1}, {}, "", "null", "", true},
        suggestion_case{"too_few_samples", {.chains = 2, .samples = 100}, {}, "", "null",
                        "note: no burn-in is suggested for chains of 100 samples: one would "
                        "leave fewer than 100",
                        false}),
    [](const ::testing::TestParamInfo<suggestion_case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
