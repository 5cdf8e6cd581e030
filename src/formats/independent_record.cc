#include "formats/independent_record.h"

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace {

std::string number(double v) {
  if (!std::isfinite(v)) return "null";
  std::array<char, 64> text{};
  const auto r = std::to_chars(text.data(), text.data() + text.size(), v);
  return {text.data(), r.ptr};
}

std::string quantities(const std::vector<quantity_summary>& qs) {
  std::string out = "{";
  for (std::size_t k = 0; k < qs.size(); ++k) {
    const quantity_summary& q = qs[k];
    out += k > 0 ? ",\n    \"" : "\n    \"";
    out += q.name;
    out += "\": {\"mean\": " + number(q.mean) + ", \"r_hat\": " + number(q.rhat) +
           ", \"ess_bulk\": " + number(q.ess_bulk) + ", \"ess_tail\": " + number(q.ess_tail) +
           ", \"tau_iterations\": " + number(q.tau_iterations) +
           ", \"constant\": " + (q.constant ? "true" : "false") + "}";
  }
  out += qs.empty() ? "}" : "\n  }";
  return out;
}

template <class T>
std::string list(const std::vector<T>& v) {
  std::string out = "[";
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) out += ", ";
    if constexpr (std::is_floating_point_v<T>) {
      out += number(v[k]);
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

std::string independent_record_json(const independent_record& r) {
  std::string out = "{\n";
  out += "  \"n\": " + std::to_string(r.n) + ",\n";
  out += "  \"samples\": " + std::to_string(r.samples) + ",\n";
  out += "  \"chains\": " + std::to_string(r.chains) + ",\n";
  out += "  \"seed\": " + std::to_string(r.seed) + ",\n";
  out += "  \"method\": \"" + r.method + "\",\n";
  out += "  \"copies\": " + std::to_string(r.copies) + ",\n";
  out += "  \"start\": \"random-dag\",\n";
  out += "  \"start_sides\": [";
  for (std::size_t k = 0; k < r.start_sides.size(); ++k) {
    out += (k > 0 ? ", \"" : "\"") + r.start_sides[k] + "\"";
  }
  out += "],\n";
  // As a run's record gives them: null for no bound.
  const auto bound = [](std::int64_t b) { return b < 0 ? std::string("null") : std::to_string(b); };
  out += "  \"bounds\": {\"max_degree\": " + bound(r.limits.max_degree) +
         ", \"max_parents\": " + bound(r.limits.max_parents) +
         ", \"max_edges\": " + bound(r.limits.max_edges) + "},\n";
  out += "  \"edge_weight\": " + number(r.limits.edge_weight) + ",\n";
  out += "  \"start_densities\": " + list(r.start_densities) + ",\n";
  out += "  \"status\": \"" + r.status + "\",\n";
  out += "  \"warmed_up\": " + std::string(r.warmed_up ? "true" : "false") + ",\n";
  out += "  \"warm_up_iterations\": " + std::to_string(r.warm_up_iterations) + ",\n";
  out += "  \"window_iterations\": " + std::to_string(r.window_iterations) + ",\n";
  out += "  \"record_interval\": " + std::to_string(r.record_interval) + ",\n";
  out += "  \"spacing\": " + std::to_string(r.spacing) + ",\n";
  out += "  \"written\": " + list(r.written) + ",\n";
  out += "  \"warm_up\": " + quantities(r.warm_up) + ",\n";
  out += "  \"kept_per_chain\": " + std::to_string(r.kept_per_chain) + ",\n";
  out += "  \"kept\": " + quantities(r.kept) + ",\n";
  out += "  \"seconds\": " + number(r.seconds) + "\n";
  out += "}\n";
  return out;
}
