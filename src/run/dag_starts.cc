#include "run/dag_starts.h"

#include <cstring>
#include <random>

#include "formats/checkpoint.h"
#include "formats/files.h"
#include "formats/number_text.h"
#include "formats/replica_checkpoint.h"
#include "formats/trace.h"
#include "sampler/chain_streams.h"
#include "sampler/dag_start.h"
#include "tempering/replica_streams.h"

namespace {

constexpr std::string_view kind = "random-dag";

// The checkpoint a chain would write before its first iteration.
std::string start_checkpoint(const sampling_job& job, std::uint32_t chain,
                             std::optional<std::uint32_t> named,
                             const dag_start_request& request) {
  if (!job.replicas.on()) {
    return checkpoint_text(job, named, chain_position{}, chain_generator(job.seed, chain),
                           dag_start_graph(job.n_vars, job.seed, chain, 0, request));
  }
  // The streams and counts make_replica_set gives a fresh chain.
  const std::size_t copies = job.replicas.weights.size();
  replica_record r;
  r.accepted.assign(copies, 0);
  r.tried.assign(copies - 1, 0);
  r.swapped.assign(copies - 1, 0);
  r.exchange_stream = exchange_generator(job.seed, chain);
  for (std::size_t c = 0; c < copies; ++c) {
    const auto copy = static_cast<std::uint32_t>(c);
    r.streams.push_back(copy_generator(job.seed, chain, copy));
    r.graphs.push_back(dag_start_graph(job.n_vars, job.seed, chain, copy, request));
  }
  return replica_checkpoint_text(job, named, replica_position{}, r);
}

std::string failure(const std::string& name, const file_result& r) {
  return name + ": " + std::strerror(r.error);
}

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

std::string write_dag_starts(const sampling_job& job, const dag_start_request& request,
                             std::vector<chain_start>& starts) {
  starts.resize(job.chains);
  for (std::uint32_t index = 0; index < job.chains; ++index) {
    if (starts[index].from_checkpoint) continue;
    const std::uint32_t chain = job.first_chain + index;
    const std::optional<std::uint32_t> named =
        job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
    const std::string name = checkpoint_file_name(job.path, job.n_vars, job.n_its, named);
    const file_result r = write_whole_file(name, start_checkpoint(job, chain, named, request));
    if (!r.ok()) return failure(name, r);
    starts[index] = chain_start{true, 0};
    if (job.trace) {
      // A resumed trace is cut to its rows and appended to: its header first.
      const std::string trace = trace_file_name(job.path, job.n_vars, job.n_its, named);
      const std::string header = trace_header() + '\n';
      const file_result t = write_whole_file(trace, header);
      if (!t.ok()) return failure(trace, t);
      starts[index].trace_bytes = header.size();
    }
  }
  return {};
}
