/*
 * Holds a chain's trace and digraph6 file, each an optional that stays empty when the chain has no
 * such file, so every method tests it first. Write errors are kept in the files' status rather
 * than thrown: before a checkpoint, sync() pushes the lines out and whole() then tells whether
 * they may be counted.
 */
#include "run/chain_files.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "formats/digraph6.h"

chain_files::chain_files(const chain_file_plan& plan, bool resumed, std::int64_t written,
                         std::uintmax_t trace_bytes, const file_note& note)
    : plan_(plan) {
  trace_ = open_chain_trace(plan.trace, plan.names.trace, resumed, trace_bytes);
  if (trace_) note(trace_->status(), plan.names.trace);
  // With digraph6 every sample is a line of one length: a resumed chain
  // keeps the lines its checkpoint counts.
  if (plan.samples && plan.digraph6) {
    if (resumed) {
      // The count is widened before the multiplication, so the byte length of a long chain is not
      // computed in a narrower type.
      digraph6_.emplace(plan.names.digraph6,
                        static_cast<std::uintmax_t>(written) * digraph6_line_bytes(plan.n_vars));
    } else {
      digraph6_.emplace(plan.names.digraph6, std::string_view());
    }
    note(digraph6_->status(), plan.names.digraph6);
  }
}

file_result chain_files::add_sample(std::int64_t s, const bit_graph& g) {
  // The empty result does not say that the line was written; a failure shows later in whole() and
  // finish().
  if (digraph6_) {
    digraph6_->add(digraph6_line(g.out));
    return {};
  }
  if (!plan_.samples) return {};
  return write_sample_file(plan_.names.sample(s), g.out);
}

void chain_files::add_row(std::int64_t s, std::int64_t iteration, std::int64_t accepted,
                          const graph_measures& m) {
  if (trace_) trace_->add(s, iteration, accepted, m);
}

bool chain_files::whole() const {
  return (!trace_ || trace_->status().ok()) && (!digraph6_ || digraph6_->status().ok());
}

void chain_files::sync() {
  if (trace_) trace_->sync();
  if (digraph6_) digraph6_->sync();
}

void chain_files::finish(const file_note& note) {
  // A failed open was already noted by the constructor, so finishing it here would report it
  // twice.
  if (trace_ && trace_->status().status != file_status::cannot_open) {
    note(trace_->finish(), plan_.names.trace);
  }
  if (digraph6_ && digraph6_->status().status != file_status::cannot_open) {
    note(digraph6_->finish(), plan_.names.digraph6);
  }
}

file_result write_checkpoint_file(const std::string& name,
                                  const std::function<std::string()>& text) {
  // text() is called inside the try, so when building it runs out of memory write_whole_file is
  // never reached.
  try {
    return write_whole_file(name, text());
  } catch (const std::bad_alloc&) {
    return {file_status::cannot_write, ENOMEM};
  }
}
