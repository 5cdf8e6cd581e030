// ombrel-dot behind its main: the command line read against its page, then
// one sample file written to the standard output as a Graphviz graph.
#pragma once

// Its exit status: 0, 1 when the file cannot be read or drawn or the graph
// cannot be written, 2 for a usage problem.
int dot_program(int argc, const char* const* argv);
