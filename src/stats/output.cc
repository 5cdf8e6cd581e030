/*
 * Puts finished run analyses into words and numbers for three kinds of reader, computing no
 * statistics of its own. The report and the JSON draw on the same run_analysis, and both call a
 * run good exactly when its list of warnings is empty. Small helpers turn numbers into strings
 * first, so the output stream's own precision is left alone. The CSV differs in that it also walks
 * the raw chains, taking from the analysis the run's size, spacing and burn-in. Its header is a
 * separate call, to be made once before the rows of one or more runs.
 */
#include "stats/output.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "formats/json_writer.h"

namespace {

// NaN, a figure that could not be computed, shows as a dash, and infinities are spelled out. The
// result is a string, so a caller's setw pads it like any other cell.
std::string fixed(double v, int digits) {
  if (!std::isfinite(v)) return std::isnan(v) ? "-" : (v > 0 ? "inf" : "-inf");
  std::ostringstream s;
  s << std::fixed << std::setprecision(digits) << v;
  return s.str();
}

// Four significant digits rather than fixed decimals, because counts of graphs grow enormous: 1234
// stays 1234, while 123456 becomes 1.235e+05.
std::string general(long double v) {
  std::ostringstream s;
  s << std::setprecision(4) << v;
  return s.str();
}

// The burn-ins tried, as "100 to 1500 in steps of 100".
std::string burn_ins_tried(const burn_in_suggestion& s, std::int64_t in_use) {
  // With 2000 samples per chain the step is 2000 / 20 = 100, and at least 500 samples must remain,
  // so the range reads 100 to 1500.
  std::string text = std::to_string(s.step) + " to " + std::to_string(s.last) + " in steps of " +
                     std::to_string(s.step);
  // The burn-in in use is named only when it is 0 or off the steps: 250 is added to the range
  // above, while 300 is already covered by it.
  if (s.in_use_tried) text += ", and the " + std::to_string(in_use) + " in use";
  return text;
}

// The indicators' fractions with intervals that hold with few or no hits.
void print_intervals(std::ostream& out, const run_analysis& a) {
  // Stays true until a measure with an interval turns up, so a run without indicators prints
  // neither the heading nor the closing blank line.
  bool first = true;
  for (const measure_figures& f : a.measures) {
    if (!f.interval) continue;
    if (first) {
      out << "95% intervals of the fractions (Wilson, on the effective sample size):\n";
      first = false;
    }
    // setw holds for one item only, but left alignment persists in the stream, hence the return to
    // right straight after the name.
    out << "  " << std::left << std::setw(16) << f.name << std::right << fixed(f.c.mean, 5)
        << " (" << fixed(f.interval->lo, 5) << " to " << fixed(f.interval->hi, 5) << ") on "
        << fixed(f.effective, 0) << " effective draws";
    // A constant mean of 0 means that no kept sample was in the class, so the interval's upper end
    // is the informative part. An indicator constant at 1 gets no such remark.
    if (f.constant && f.c.mean == 0) out << ": never seen, at most " << fixed(f.interval->hi, 5);
    out << '\n';
  }
  if (!first) out << '\n';
}

}  // namespace

std::string spacing_text(const run_analysis& a) {
  if (a.spacings.empty()) return std::to_string(a.n_its) + " iterations between samples";
  // The set sorts the spacings and drops repeats, so ten chains at two spacings name just two
  // numbers.
  std::set<std::int32_t> distinct(a.spacings.begin(), a.spacings.end());
  std::string text = "spacings of ";
  std::size_t k = 0;
  for (const std::int32_t s : distinct) {
    // For three distinct spacings, k = 1 puts a comma and k = 2, the last, puts "and". A single
    // one gets no separator.
    if (k > 0) text += k + 1 == distinct.size() ? " and " : ", ";
    text += std::to_string(s);
    ++k;
  }
  return text + " iterations between samples";
}

void print_report(std::ostream& out, const run_analysis& a) {
  out << "run: " << a.n << " nodes, " << spacing_text(a) << ", "
      << a.chains.size() << (a.chains.size() == 1 ? " chain" : " chains") << " of "
      << a.kept_per_chain << " samples kept after a burn-in of " << a.burn_in << "\n\n";
  if (!a.measures.empty()) {
    // These widths (18, five of 10, 8 and 14) must match those of the rows below, or the columns
    // drift apart.
    out << std::left << std::setw(18) << "measure" << std::right << std::setw(10) << "mean"
        << std::setw(10) << "sd" << std::setw(10) << "mcse" << std::setw(10) << "ess_bulk"
        << std::setw(10) << "ess_tail" << std::setw(8) << "r_hat" << std::setw(14)
        << "tau (its)" << '\n';
    for (const measure_figures& f : a.measures) {
      out << std::left << std::setw(18) << f.name << std::right << std::setw(10)
          << fixed(f.c.mean, 4) << std::setw(10) << fixed(f.c.sd, 4) << std::setw(10)
          << fixed(f.c.mcse_mean, 4) << std::setw(10) << fixed(f.c.ess_bulk, 0) << std::setw(10)
          << fixed(f.c.ess_tail, 0) << std::setw(8) << fixed(f.c.rhat, 3) << std::setw(14)
          << fixed(f.tau_iterations, 0) << '\n';
    }
    out << '\n';
  }
  print_intervals(out, a);
  if (a.suggestion) {
    const burn_in_suggestion& s = *a.suggestion;
    out << "suggested burn-in: ";
    // A suggestion without a burn-in means that candidates were tried and all failed. When nothing
    // could be tried, there is no suggestion and the whole line is left out.
    if (s.burn_in) {
      out << *s.burn_in << " samples, the shortest tried (" << burn_ins_tried(s, a.burn_in)
          << ") after which every R-hat is at most 1.01\n";
    } else {
      out << "none: no burn-in tried (" << burn_ins_tried(s, a.burn_in)
          << ") makes every R-hat at most 1.01\n";
    }
  }
  for (const std::string& note : a.notes) out << "note: " << note << '\n';
  if (a.warnings.empty()) {
    out << "The run looks good: " << a.verdict_text << ".\n";
  } else {
    out << "NOT GOOD ENOUGH: do not trust these figures yet.\n";
    for (const std::string& w : a.warnings) out << "warning: " << w << '\n';
  }
  // Agreement is all R-hat can see: chains caught in one trap agree too.
  if (a.replicas > 0) {
    // Replica exchange is asked about first, so its text is used however the chains began.
    out << "R-hat means something only when the chains start apart: chains caught in the same "
           "region of graphs agree and are wrong together. This run used replica exchange ("
        << a.replicas
        << " copies per chain), which leaves such regions while neighbouring copies exchange "
           "often enough (see the exchange rates above).\n";
  } else if (a.start == "random-dag") {
    out << "R-hat means something only when the chains start apart: chains caught in the same "
           "region of graphs agree and are wrong together. These chains began from the largest "
           "chain graphs of random DAGs of different densities, near the typical graph and "
           "apart from each other; a region none of them began near would still go unseen.\n";
  } else if (a.start == "file" || a.start == "mixed") {
    out << "R-hat means something only when the chains start apart: chains caught in the same "
           "region of graphs agree and are wrong together, as chains that all began from one "
           "graph (--start FILE) may, however long they ran.\n";
  } else {
    // Catches all remaining starts, including the empty string of a run whose start is unknown.
    out << "R-hat means something only when the chains start apart: chains caught in the same "
           "region of graphs agree and are wrong together, which plain chains from the empty "
           "graph do beyond about a dozen nodes (see the README; --replicas leaves such "
           "regions).\n";
  }
  if (!a.estimates.empty()) {
    out << "\nestimated number of valid graphs on " << a.n << " nodes"
        << (a.warnings.empty() ? "" : " (unreliable until the warnings above are resolved)")
        << ":\n";
  }
  for (const count_estimate& e : a.estimates) {
    out << "  from " << e.what << ": ";
    // An estimate with a reason in `missing` shows that reason alone; its count fields are not a
    // full estimate and must not be printed as one.
    if (!e.missing.empty()) {
      out << e.missing << '\n';
      continue;
    }
    out << general(e.count) << " (95% interval " << general(e.count_lo) << " to "
        << general(e.count_hi) << "); " << e.hits << " of " << e.draws
        << " samples, a fraction of " << fixed(e.fraction, 5) << " (" << fixed(e.lo, 5)
        << " to " << fixed(e.hi, 5) << ")\n";
  }
}

// Separators are written before each element but the first, here and in the nested lists, so no
// trailing comma can arise and an empty list still closes properly.
void write_json(std::ostream& out, const std::vector<run_analysis>& runs) {
  out << "{\"runs\": [";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const run_analysis& a = runs[r];
    // Chains of several spacings have no one n_its: each chain's is listed.
    out << (r ? ",\n" : "\n") << "  {\"n\": " << a.n << ", \"n_its\": "
        << (a.spacings.empty() ? std::to_string(a.n_its) : "null") << ", \"chains\": [";
    for (std::size_t c = 0; c < a.chains.size(); ++c) {
      out << (c ? ", " : "") << json_string(a.chains[c]);
    }
    out << "]";
    if (!a.spacings.empty()) {
      out << ", \"spacings\": [";
      // One entry per chain, repeats kept, unlike the sentence of spacing_text, so that a script
      // can match each spacing to its chain by position.
      for (std::size_t c = 0; c < a.spacings.size(); ++c) out << (c ? ", " : "") << a.spacings[c];
      out << "]";
    }
    out << ", \"independent\": " << (a.independent ? "true" : "false")
        << ", \"burn_in\": " << a.burn_in << ", \"kept_per_chain\": " << a.kept_per_chain
        << ",\n   \"suggested_burn_in\": ";
    // Scripts can tell two cases apart: null for the whole object means no suggestion was made,
    // and a null burn_in inside it means none of those tried passed. A burn_in that is not a
    // multiple of step is the one in use.
    if (a.suggestion) {
      const burn_in_suggestion& s = *a.suggestion;
      out << "{\"burn_in\": " << (s.burn_in ? std::to_string(*s.burn_in) : "null")
          << ", \"step\": " << s.step << ", \"last\": " << s.last << "}";
    } else {
      out << "null";
    }
    out << ",\n   \"measures\": {";
    for (std::size_t m = 0; m < a.measures.size(); ++m) {
      const measure_figures& f = a.measures[m];
      out << (m ? ",\n" : "\n") << "    " << json_string(f.name)
          << ": {\"mean\": " << json_number(f.c.mean) << ", \"sd\": " << json_number(f.c.sd)
          << ", \"mcse_mean\": " << json_number(f.c.mcse_mean)
          << ", \"ess_mean\": " << json_number(f.c.ess_mean)
          << ", \"ess_bulk\": " << json_number(f.c.ess_bulk)
          << ", \"ess_tail\": " << json_number(f.c.ess_tail)
          << ", \"r_hat\": " << json_number(f.c.rhat)
          << ", \"tau_samples\": " << json_number(f.c.tau)
          << ", \"tau_iterations\": " << json_number(f.tau_iterations);
      // Optional figures are left out with their keys rather than written as null, so a reader
      // must test for the keys.
      if (f.interval) {
        out << ", \"interval_lo\": " << json_number(f.interval->lo)
            << ", \"interval_hi\": " << json_number(f.interval->hi)
            << ", \"effective_draws\": " << json_number(f.effective);
      }
      if (f.reference) {
        out << ", \"independent_draws\": {\"ess_bulk_low\": "
            << json_number(f.reference->ess_bulk_low)
            << ", \"ess_tail_low\": " << json_number(f.reference->ess_tail_low)
            << ", \"r_hat_high\": " << json_number(f.reference->rhat_high)
            << ", \"shuffles\": " << f.reference->shuffles << "}";
      }
      out << "}";
    }
    out << "},\n   \"estimates\": [";
    for (std::size_t e = 0; e < a.estimates.size(); ++e) {
      const count_estimate& x = a.estimates[e];
      out << (e ? ",\n" : "\n") << "    {\"from\": " << json_string(x.what)
          << ", \"basis\": " << json_string(x.basis) << ", \"hits\": " << x.hits
          << ", \"draws\": " << x.draws << ", \"fraction\": " << json_number(x.fraction)
          << ", \"fraction_lo\": " << json_number(x.lo) << ", \"fraction_hi\": "
          << json_number(x.hi) << ", \"class_size\": " << json_number(x.reference);
      if (x.missing.empty()) {
        out << ", \"count\": " << json_number(x.count) << ", \"count_lo\": "
            << json_number(x.count_lo) << ", \"count_hi\": " << json_number(x.count_hi);
      } else {
        out << ", \"count\": null";
        // With no hits the fraction may be arbitrarily small, so the count has no upper bound,
        // only a lower one: a class of 1000 graphs and an upper fraction of 0.004 give at least
        // 250000.
        if (x.hits == 0 && x.count_lo > 0) out << ", \"count_lo\": " << json_number(x.count_lo);
        out << ", \"missing\": " << json_string(x.missing);
      }
      out << "}";
    }
    out << "],\n   \"good\": " << (a.warnings.empty() ? "true" : "false") << ", \"warnings\": [";
    for (std::size_t w = 0; w < a.warnings.size(); ++w) {
      out << (w ? ", " : "") << json_string(a.warnings[w]);
    }
    out << "], \"notes\": [";
    for (std::size_t w = 0; w < a.notes.size(); ++w) {
      out << (w ? ", " : "") << json_string(a.notes[w]);
    }
    out << "]}";
  }
  out << "\n]}\n";
}

// The column order is a contract with write_csv_rows, which writes the same five leading fields
// and then the measures by index.
void write_csv_header(std::ostream& out) {
  out << "n,n_its,chain,sample,burn_in";
  for (const std::string_view name : measure_names) out << ',' << name;
  out << '\n';
}

void write_csv_rows(std::ostream& out, const run_analysis& a,
                    const std::vector<chain_series>& chains) {
  // One label containing " of " switches every chain of the call to its zero-based position in
  // `chains`, except those labelled "plain", whose field stays empty. Otherwise the first six
  // characters are cut off, so "chain 3" gives 3; such labels must be at least that long.
  bool several_origins = false;
  for (const chain_series& c : chains) several_origins |= c.label.find(" of ") != std::string::npos;
  for (const chain_series& c : chains) {
    // Chains of several folders are numbered in the report's order, as
    // their numbers alone would repeat.
    const std::string chain =
        c.label == "plain" ? ""
        : several_origins  ? std::to_string(&c - chains.data())
                           : c.label.substr(6);
    // Walks the whole chain, with no cut to the shortest, and needs each measure to hold as many
    // values as there are sample numbers.
    for (std::size_t i = 0; i < c.sample.size(); ++i) {
      // A chain's own spacing wins over the run's, which is 0 when spacings differ. The burn-in
      // mark goes by position, not by sample number: a burn-in of 2 marks the first two rows even
      // if their samples are numbered 500 and 501.
      out << a.n << ',' << (c.n_its > 0 ? c.n_its : a.n_its) << ',' << chain << ',' << c.sample[i] << ','
          << (static_cast<std::int64_t>(i) < a.burn_in ? 1 : 0);
      // Values are written at the stream's current precision, six significant digits unless the
      // caller has set another.
      for (std::size_t m = 0; m < measure_count; ++m) out << ',' << c.values[m][i];
      out << '\n';
    }
  }
}
