// The parts of the Python module, each bound in a file of its own: the
// program run in-process, the core's readers and file names, and the
// diagnostics of chains held in memory.
#pragma once

#include <pybind11/pybind11.h>

// ombrel.names and the readers of samples, digraph6 files, traces,
// records and a run's files (readers_binding.cc).
void bind_readers(pybind11::module_& m);

// The analysis of ombrel-stats over chains held in memory
// (diagnostics_binding.cc).
void bind_diagnostics(pybind11::module_& m);
