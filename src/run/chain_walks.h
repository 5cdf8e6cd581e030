// A chain's walk from its start or its checkpoint to its last sample, one
// function per kind of walk, each in a file of its own: the plain walk's
// inner loop is compiled apart from the copies' of replica exchange.
#pragma once

#include "formats/checkpoint.h"
#include "formats/replica_checkpoint.h"
#include "cli/console/chain_reports.h"
#include "run/chain_runner.h"
#include "cli/console/progress.h"

// The plain walk of chain `role`, from `checkpoint` when role.resumed.
// Returns true when one of its files failed.
bool walk_plain_chain(const chain_role& role, checkpoint_read& checkpoint,
                      chain_reports& reports, chain_progress& progress);

// The copies of chain `role` under replica exchange, walked on up to
// `copy_threads` threads, from `checkpoint` when role.resumed. Returns true
// when one of its files failed.
bool walk_replica_chain(const chain_role& role, replica_checkpoint_read& checkpoint,
                        unsigned copy_threads, chain_reports& reports, chain_progress& progress);
