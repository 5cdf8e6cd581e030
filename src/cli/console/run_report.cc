/*
 * Words the end of a run: a UTC time stamp, the record written to its file, and two closing lines
 * computed from the chains' outcomes. Both lines add up raw totals over the chains before
 * dividing, and leave out a figure that has nothing to be computed from.
 */
#include "cli/console/run_report.h"

#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::ostringstream text;
  text << std::put_time(&utc, "%Y-%m-%dT%H:%M:%SZ");
  return text.str();
}

file_result write_run_record(const std::string& name, const run_record& record) {
  return write_whole_file(name, run_record_text(record));
}

std::string done_line(const sampling_job& job, const std::vector<chain_outcome>& chains,
                      double seconds) {
  std::int64_t iterations = 0;
  std::int64_t accepted = 0;
  for (const chain_outcome& c : chains) {
    iterations += c.iterations;
    accepted += c.accepted;
  }
  std::ostringstream line;
  line << "Done: " << job.n_samples << " samples";
  if (job.name_chains) line << " of " << job.chains << (job.chains == 1 ? " chain" : " chains");
  line << " in " << std::fixed << std::setprecision(1) << seconds << " s";
  if (iterations > 0) {
    // Totals are divided, not the chains' own ratios averaged: 10 of 100 and 300 of 1000 accepted
    // give 310/1100, shown as 0.282, not 0.200.
    line << ", acceptance " << std::setprecision(3)
         << static_cast<double>(accepted) / static_cast<double>(iterations);
  }
  line << "; files in " << files_folder(job.path);
  return line.str();
}

std::string files_folder(const std::string& path) {
  // A path without a folder names files in the current one.
  const std::size_t slash = path.rfind('/');
  // The slash is kept: "out/s30/x" gives "out/s30/", and "/x" gives "/".
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string round_trips_line(const sampling_job& job, const std::vector<chain_outcome>& chains) {
  std::int64_t trips = 0;
  double seconds = 0;
  int counted = 0;
  const chain_outcome* fewest = nullptr;
  for (const chain_outcome& c : chains) {
    // An absent value skips the chain, its seconds included; a value of 0 counts, and can be the
    // fewest.
    if (!c.round_trips) continue;
    trips += *c.round_trips;
    seconds += c.seconds;
    ++counted;
    // The strict comparison names the earlier chain when two tie.
    if (fewest == nullptr || *c.round_trips < *fewest->round_trips) fewest = &c;
  }
  if (counted == 0) return {};
  std::ostringstream line;
  line << "Round trips: " << trips << " in all";
  const double rate = round_trip_rate(trips, job.replicas.weights.size(), seconds);
  // This stream is not set to fixed, so the precision means three significant digits, as in
  // 0.00213, where done_line's means three decimals.
  if (std::isfinite(rate)) line << ", " << std::setprecision(3) << rate << " per copy per second";
  if (counted > 1) {
    line << "; fewest in a chain: " << *fewest->round_trips << " (chain " << fewest->chain << ")";
  }
  return line.str();
}
