// scanwire-bench: the micro figures, then the end-to-end figures, printed
// as one table, each beside the floor measured in the same run.
//   scanwire-bench [--micro-only | --end-to-end-only] [--figures KIND,...] [--scanbench PROGRAM]
//                  [Google Benchmark flags]
// KIND: latency, throughput, slow-host, time-out, idle, lifecycle, unplug, serial, write, scanners, scanbench.
#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <algorithm>

#include "benchmarks.h"

int main(int argc, char** argv) {
    bool micro = true, endToEnd = true;
    std::string scanbenchProgram;
    std::set<std::string> kinds;  // empty: every kind
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--micro-only") == 0) {
            endToEnd = false;
        } else if (std::strcmp(argv[i], "--end-to-end-only") == 0) {
            micro = false;
        } else if (std::strcmp(argv[i], "--figures") == 0 && i + 1 < argc) {
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                kinds.insert(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (std::strcmp(argv[i], "--scanbench") == 0 && i + 1 < argc) {
            scanbenchProgram = argv[++i];
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    scanwire::bench::Table table;
    try {
        if (micro) scanwire::bench::RunMicroBenchmarks(table);
        if (endToEnd) scanwire::bench::RunEndToEnd(table, scanbenchProgram, kinds);
    } catch (const std::exception& e) {
        std::cerr << "scanwire-bench: " << e.what() << "\n";
        table.Print(std::cout);
        return 1;
    }
    table.Print(std::cout);
    return 0;
}
