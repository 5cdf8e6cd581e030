// The exchange file of a chain of replica exchange: how often each pair of
// neighbouring copies was proposed an exchange and took it.
//
//   pair,weight,lower_weight,proposed,accepted,rate
//   0,1,0.5,6,1,0.16666666666666666
//
// Weights and rates in fixed notation, as many digits as read back the
// same double; the rate of a pair never proposed is nan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's text for the copies at `weights`, by slot from weight 1 down,
// with tried[i] and swapped[i] the exchanges proposed and accepted between
// slots i and i + 1.
std::string exchange_text(const std::vector<double>& weights,
                          const std::vector<std::int64_t>& tried,
                          const std::vector<std::int64_t>& swapped);

// A weight or a rate as the file writes it.
std::string fixed_decimal(double v);
