// The command a stopped run prints for its resumption.
#pragma once

#include <string>

// The command that resumes a run of these arguments: its own arguments
// with --resume first (unless it was resumed already), so that it stays an
// option even after a "--"; each word quoted for a POSIX shell where needed.
std::string resume_command(int argc, const char* const* argv, bool resumed);
