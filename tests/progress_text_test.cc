// The figures of the progress line as text: the rate keeps three digits and
// a unit, including where rounding carries into the next unit.
#include <gtest/gtest.h>

#include <string>

#include "cli/console/progress.h"

namespace {

TEST(ProgressText, RatesKeepThreeDigitsAndTheirUnit) {
  const struct {
    double rate;
    const char* text;
  } cases[] = {
      {0, "0"},          {950, "950"},       {999.4, "999"},     {999.6, "1k"},
      {12'345, "12.3k"}, {999'400, "999k"},  {999'600, "1M"},    {4'560'000, "4.56M"},
      {999'700'000, "1G"}, {2.5e9, "2.5G"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rate_text(c.rate), c.text) << c.rate;
  }
}

TEST(ProgressText, ClocksCarryIntoMinutesAndHours) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"}, {5.9, "0:05"}, {754, "12:34"}, {3600, "1:00:00"}, {3723, "1:02:03"}};
  for (const auto& c : cases) {
    EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
  }
}

TEST(ProgressText, UnknownFiguresAreDashes) {
  progress_figures f;
  f.samples = 3;
  f.total_samples = 800;
  f.iterations_per_second = 999'800;
  f.elapsed_seconds = 2;
  EXPECT_EQ(progress_text(f), "3/800 samples, 1M it/s, acceptance -, 0:02 elapsed, - left");
}

}  // namespace
