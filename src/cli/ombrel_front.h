// The front of a run of ombrel (n_vars n_its n_samples path): its command
// line read against ombrel's option table into the job the run carries out.
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/replica_options.h"
#include "job/sampling_job.h"

// What the command line asks for, before the number of nodes resolves the
// ladder and the start is read.
struct ombrel_request {
  sampling_job job;
  bool seed_given = false;
  replica_request replicas;
};

// What a command line without the four arguments prints (without the
// usage, as it always has).
inline constexpr std::string_view wrong_argument_count =
    "Wrong number of arguments: \n ombrel n_vars n_its n_samples path";

// The options' own values, checked before --help and --version are
// served: "" or the first problem.
std::string read_ombrel_options(const command_line& cl, ombrel_request& rq);

// The four arguments, once the options are good and there are four: "" or
// the problem.
std::string read_ombrel_arguments(const command_line& cl, ombrel_request& rq);
