// The first line of each kind of checkpoint, which tells the two apart.
#pragma once

#include <string_view>

inline constexpr std::string_view checkpoint_format = "ombrel checkpoint 1";
inline constexpr std::string_view replica_checkpoint_format = "ombrel replica checkpoint 1";
