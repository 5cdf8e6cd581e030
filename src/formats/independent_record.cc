/*
 * Turns a run's record into JSON text and reads back the part of it needed to begin a run again.
 * The writer hands each member to a json_object as JSON text already formatted, and the helpers
 * for nested members lay out their own line breaks and indentation to fit two spaces inside the
 * outer object. The reader goes the other way: it parses the whole file with read_json, then looks
 * up mode, status, n, samples, chains and seed by the names the writer gave them, so a renamed key
 * must change on both sides.
 */
#include "formats/independent_record.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <type_traits>
#include <utility>

#include "formats/json_value.h"
#include "formats/json_writer.h"
#include "formats/run_record.h"

namespace {

// The indentation is fixed for a member of the outermost object: entries at four spaces, the
// closing brace at two. An empty list gives "{}" on one line. Figures that are not finite come out
// of json_number as null.
std::string quantities(const std::vector<quantity_summary>& qs) {
  std::string out = "{";
  for (std::size_t k = 0; k < qs.size(); ++k) {
    const quantity_summary& q = qs[k];
    out += k > 0 ? ",\n    " : "\n    ";
    out += json_string(q.name);
    out += ": {\"mean\": " + json_number(q.mean) + ", \"r_hat\": " + json_number(q.rhat) +
           ", \"ess_bulk\": " + json_number(q.ess_bulk) + ", \"ess_tail\": " + json_number(q.ess_tail) +
           ", \"tau_iterations\": " + json_number(q.tau_iterations) +
           ", \"constant\": " + (q.constant ? "true" : "false") + "}";
  }
  out += qs.empty() ? "}" : "\n  }";
  return out;
}

// A lag in iterations (a whole number of them), null where its series was
// not read.
std::string lag_number(double lag) { return lag > 0 ? std::to_string(std::llround(lag)) : "null"; }

// Lays the lags out as an object keyed by measure, each holding an array of its windows in the
// order given. A lag of 0 passes through lag_number and becomes null, so a reader can't take it
// for a lag of no iterations.
std::string lags_json(const std::vector<quantity_lags>& qs) {
  std::string out = "{";
  for (std::size_t k = 0; k < qs.size(); ++k) {
    out += k > 0 ? ",\n    " : "\n    ";
    out += json_string(qs[k].name) + ": [";
    for (std::size_t w = 0; w < qs[k].windows.size(); ++w) {
      const window_lags& x = qs[k].windows[w];
      out += w > 0 ? ",\n      " : "\n      ";
      out += "{\"window_iterations\": " + std::to_string(x.window_iterations) +
             ", \"measure\": " + lag_number(x.measure) + ", \"indicator_5\": " + lag_number(x.low) +
             ", \"indicator_95\": " + lag_number(x.high) +
             ", \"two_states\": " + lag_number(x.two_states) + "}";
    }
    out += qs[k].windows.empty() ? "]" : "\n    ]";
  }
  out += qs.empty() ? "}" : "\n  }";
  return out;
}

// The measure, window and series of the longest lag (the first of equals),
// whose lag set the spacing (never below the record interval); null when
// none was read.
std::string set_by_json(const std::vector<quantity_lags>& qs) {
  const quantity_lags* by = nullptr;
  const window_lags* in = nullptr;
  const char* series = nullptr;
  double most = 0;
  for (const quantity_lags& q : qs) {
    for (const window_lags& w : q.windows) {
      for (const auto& [name, lag] :
           {std::pair{"measure", w.measure}, std::pair{"indicator_5", w.low},
            std::pair{"indicator_95", w.high}, std::pair{"two_states", w.two_states}}) {
        // Starting from 0, the strict comparison passes over series not read. With measure 40,
        // indicator_5 70 and indicator_95 70, the second 70 does not replace the first, so the
        // series is "indicator_5".
        if (lag > most) {
          most = lag;
          by = &q;
          in = &w;
          // Only the pointer to a string literal is copied, so it stays valid after the list of
          // pairs is gone.
          series = name;
        }
      }
    }
  }
  if (by == nullptr) return "null";
  json_object o("  ");
  o.add("measure", json_string(by->name));
  o.add("window_iterations", std::to_string(in->window_iterations));
  o.add("series", json_string(series));
  o.add("lag_iterations", lag_number(most));
  return o.done();
}

template <class T>
std::string list(const std::vector<T>& v) {
  std::string out = "[";
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) out += ", ";
    // std::to_string would round a floating value to six decimals, turning 0.0000001 into
    // 0.000000; json_number keeps the value.
    if constexpr (std::is_floating_point_v<T>) {
      out += json_number(v[k]);
    } else {
      out += std::to_string(v[k]);
    }
  }
  return out + "]";
}

}  // namespace

std::string independent_record_name(const std::string& path, std::int32_t n) {
  return path + "Independent.n" + std::to_string(n) + ".json";
}

// Members appear in the order of the add calls. Nothing checks for a key added twice, so each must
// be added once.
std::string independent_record_json(const independent_record& r) {
  json_object o;
  add_record_head(o, "independent", r.version, r.command);
  o.add("n", std::to_string(r.n));
  o.add("samples", std::to_string(r.samples));
  o.add("chains", std::to_string(r.chains));
  o.add("seed", std::to_string(r.seed));
  o.add("seed_drawn", json_bool(r.seed_drawn));
  o.add("threads", std::to_string(r.threads));
  o.add("sample_format", json_string(r.sample_format));
  // Zero stands for no limit in the struct, and null says so in the record.
  o.add("max_iterations", r.max_iterations > 0 ? std::to_string(r.max_iterations) : "null");
  o.add("max_seconds", r.max_seconds > 0 ? json_number(r.max_seconds) : "null");
  o.add("resume", json_bool(r.resume));
  o.add("method", json_string(r.method));
  o.add("copies", std::to_string(r.copies));
  if (r.ladder.empty()) {
    o.add("replicas", "null");
  } else {
    json_object rep("  ");
    // json_list joins items as they are, so each weight must be JSON text first; the sides below
    // are quoted for the same reason.
    std::vector<std::string> ladder;
    ladder.reserve(r.ladder.size());
    for (const double w : r.ladder) ladder.push_back(json_number(w));
    rep.add("ladder", json_list(ladder));
    rep.add("swap_every", std::to_string(r.swap_every));
    o.add("replicas", rep.done());
  }
  o.add("bounds", json_bounds(r.limits, "  "));
  o.add("edge_weight", json_number(r.limits.edge_weight));
  o.add("start", json_string("random-dag"));
  std::vector<std::string> sides;
  sides.reserve(r.start_sides.size());
  for (const std::string& side : r.start_sides) sides.push_back(json_string(side));
  o.add("start_sides", json_list(sides));
  o.add("start_densities", list(r.start_densities));
  o.add("status", json_string(r.status));
  o.add("warmed_up", json_bool(r.warmed_up));
  o.add("warm_up_iterations", std::to_string(r.warm_up_iterations));
  o.add("window_iterations", std::to_string(r.window_iterations));
  o.add("record_interval", std::to_string(r.record_interval));
  o.add("spacing", std::to_string(r.spacing));
  o.add("spacing_set_by", set_by_json(r.lags));
  o.add("lags", lags_json(r.lags));
  o.add("written", list(r.written));
  o.add("warm_up", quantities(r.warm_up));
  o.add("kept_per_chain", std::to_string(r.kept_per_chain));
  o.add("kept", quantities(r.kept));
  // The flag good is true by default, so the text is what tells whether there is a verdict.
  // Without this test a run that has none would be recorded as good.
  if (r.verdict.text.empty()) {
    o.add("verdict", "null");
  } else {
    json_object v("  ");
    v.add("good", json_bool(r.verdict.good));
    v.add("text", json_string(r.verdict.text));
    o.add("verdict", v.done());
  }
  o.add("seconds", json_number(r.seconds));
  return o.done() + "\n";
}

// A failure is told by `error` alone. Numbers read before the one that failed may already be set,
// so the caller must look at `error` before using the rest.
independent_record_end read_independent_record_end(const std::string& name) {
  independent_record_end end;
  // A record is a few KiB: anything far larger, or not a file, is no record.
  constexpr std::uintmax_t largest = 1U << 24U;
  std::error_code ec;
  // The type is tested before the file is opened, since opening a FIFO would wait for a writer.
  // The limit comes to 16 MiB.
  if (!std::filesystem::is_regular_file(name, ec) ||
      std::filesystem::file_size(name, ec) > largest || ec) {
    end.error = "not a record of a run of independent samples";
    return end;
  }
  // A file that cannot be opened gives an empty text, which read_json refuses, so it ends in the
  // same error below.
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  json_value record;
  std::string error;
  // Takes a whole number from 0 to `most`, so -1, 3.5 and a quoted "3" are refused. The range is
  // checked before the cast because converting a double that does not fit the target type is
  // undefined. It looks in `record`, which must have been parsed by then.
  const auto number = [&](const char* key, double most, auto& into) {
    const json_value* v = record.find(key);
    if (v == nullptr || v->what != json_value::kind::number || v->number < 0 ||
        v->number > most || v->number != std::floor(v->number)) {
      return false;
    }
    into = static_cast<std::remove_reference_t<decltype(into)>>(v->number);
    return true;
  };
  const json_value* mode = nullptr;
  const json_value* status = nullptr;
  // The order of the tests matters: `record` is parsed before it is searched, and each pointer is
  // checked for null before it is used. The mode needs no test of its kind, as the text of a value
  // that is not a string stays empty and cannot match. The bound 9e15 lies below 2^53, up to which
  // a double holds every whole number exactly.
  if (!read_json(text, record, error) || record.what != json_value::kind::object ||
      (mode = record.find("mode")) == nullptr || mode->text != "independent" ||
      (status = record.find("status")) == nullptr || status->what != json_value::kind::string ||
      !number("n", 2147483647.0, end.n) || !number("samples", 9e15, end.samples) ||
      !number("chains", 4294967295.0, end.chains) || !number("seed", 4294967295.0, end.seed)) {
    end.error = "not a record of a run of independent samples";
    return end;
  }
  end.status = status->text;
  return end;
}
