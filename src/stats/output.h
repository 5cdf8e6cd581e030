// How ombrel-stats shows what a run says: a table for people, JSON for
// scripts, and a CSV of the measures of every kept sample.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "stats/analysis.h"
#include "stats/series.h"

void print_report(std::ostream& out, const run_analysis& a);
// "2000 iterations between samples", or for chains of several spacings
// "spacings of 4096, 10240 and 20480 iterations between samples".
std::string spacing_text(const run_analysis& a);
void write_json(std::ostream& out, const std::vector<run_analysis>& runs);
// One row per sample and chain (every sample, the burn-in included, marked).
void write_csv_header(std::ostream& out);
void write_csv_rows(std::ostream& out, const run_analysis& a,
                    const std::vector<chain_series>& chains);
