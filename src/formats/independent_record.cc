#include "formats/independent_record.h"

#include <type_traits>

#include "formats/json_writer.h"

namespace {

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

template <class T>
std::string list(const std::vector<T>& v) {
  std::string out = "[";
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) out += ", ";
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

std::string independent_record_json(const independent_record& r) {
  std::string out = "{\n";
  out += "  \"n\": " + std::to_string(r.n) + ",\n";
  out += "  \"samples\": " + std::to_string(r.samples) + ",\n";
  out += "  \"chains\": " + std::to_string(r.chains) + ",\n";
  out += "  \"seed\": " + std::to_string(r.seed) + ",\n";
  out += "  \"method\": " + json_string(r.method) + ",\n";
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
  out += "  \"status\": " + json_string(r.status) + ",\n";
  out += "  \"warmed_up\": " + std::string(r.warmed_up ? "true" : "false") + ",\n";
  out += "  \"warm_up_iterations\": " + std::to_string(r.warm_up_iterations) + ",\n";
  out += "  \"window_iterations\": " + std::to_string(r.window_iterations) + ",\n";
  out += "  \"record_interval\": " + std::to_string(r.record_interval) + ",\n";
  out += "  \"spacing\": " + std::to_string(r.spacing) + ",\n";
  out += "  \"written\": " + list(r.written) + ",\n";
  out += "  \"warm_up\": " + quantities(r.warm_up) + ",\n";
  out += "  \"kept_per_chain\": " + std::to_string(r.kept_per_chain) + ",\n";
  out += "  \"kept\": " + quantities(r.kept) + ",\n";
  out += "  \"seconds\": " + json_number(r.seconds) + "\n";
  out += "}\n";
  return out;
}
