#include "run/dag_starts.h"

#include <random>

#include "formats/number_text.h"
#include "sampler/dag_start.h"

namespace {

constexpr std::string_view kind = "random-dag";

}  // namespace

bool names_dag_start(std::string_view value) {
  return value == kind || (value.starts_with(kind) && value.size() > kind.size() &&
                           value[kind.size()] == ':');
}

std::string read_dag_start(std::string_view value, dag_start_request& request) {
  request = {};
  if (value == kind) return {};
  const std::string_view text = value.substr(kind.size() + 1);
  double p = 0;
  if (!parse_decimal(text, p) || p > 1.0) {
    return "invalid --start density '" + std::string(text) +
           "': expected a decimal from 0 to 1, as in random-dag:0.5";
  }
  request.density = p;
  return {};
}

double start_density(const dag_start_request& request, std::uint32_t chain) {
  return request.density ? *request.density : spread_density(chain);
}

bit_graph dag_start_graph(std::int32_t n, std::uint32_t seed, std::uint32_t chain,
                          std::uint32_t copy, const dag_start_request& request) {
  std::mt19937 gen = dag_start_generator(seed, chain, copy);
  return random_dag_start(n, start_density(request, chain), gen);
}
