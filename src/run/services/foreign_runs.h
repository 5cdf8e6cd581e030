// A plain run and a run of independent samples under one path and n name
// their chains' files alike when the independent run's spacing equals the
// plain run's n_its. The lock keeps two such runs from writing at once;
// these checks keep one from writing over what the other left, stopped or
// complete: each kind refuses names the other kind's files cover.
#pragma once

#include <cstdint>
#include <string>

// For a plain run of n_its whose chains first .. first + count - 1 carry
// their numbers in the file names: the message naming the record of an
// independent run under `path` and n of spacing n_its and chains among
// these (its record, written once its spacing is known, says both), or ""
// when there is none.
std::string independent_run_over(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::uint32_t first, std::uint32_t count);

// For a run of independent samples of `chains` chains and this spacing:
// the message naming the checkpoint or summary a plain run left for one of
// chains 0 .. chains - 1 at n_its = spacing, or "" when there is none (the
// independent run writes neither).
std::string plain_run_over(const std::string& path, std::int32_t n, std::int32_t spacing,
                           std::uint32_t chains);
