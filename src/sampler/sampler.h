// The chain sampler: a random walk over valid graphs, and the engines it
// runs on.
#pragma once

#include "census.h"
#include "chain.h"
#include "engines.h"
