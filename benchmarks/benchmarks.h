// The two halves of the benchmark program; each adds its figures to the table.
#pragma once

#include <set>
#include <string>

#include "figures.h"

namespace scanwire::bench {

// Google Benchmark's own flags (--benchmark_filter, ...) were taken from the
// command line before this runs.
void RunMicroBenchmarks(Table& table);

// Against an in-process virtual scanner, through the exported functions,
// each figure beside a bare reader on the same socket; then Scanbench's
// figures from `scanbenchProgram` (scanbench-stream), if given. Only the
// kinds of figure named in `kinds`, or all when it is empty.
void RunEndToEnd(Table& table, const std::string& scanbenchProgram, const std::set<std::string>& kinds);

}  // namespace scanwire::bench
