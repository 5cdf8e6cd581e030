/*
 * Picks the reader by whether the job has replica exchange, and copies its error and next sample
 * up, so that callers need not ask which kind was read.
 */
#include "formats/chain_checkpoint.h"

#include <utility>

chain_checkpoint read_chain_checkpoint(const std::string& name, const sampling_job& job,
                                       std::optional<std::uint32_t> chain) {
  chain_checkpoint c;
  if (job.replicas.on()) {
    c.replica = read_replica_checkpoint(name, job, chain);
    c.error = c.replica.error;
    c.next_sample = c.replica.at.next_sample;
  } else {
    c.plain = read_checkpoint(name, job, chain);
    c.error = c.plain.error;
    c.next_sample = c.plain.at.next_sample;
  }
  return c;
}
