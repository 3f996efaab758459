// End-to-end figures: an in-process virtual scanner stamps every report with
// CLOCK_MONOTONIC as it goes out; the host's callback, or a bare reader on
// the same socket, records the delay. Both hosts see the
// same load from the same scanner in the same run.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "benchmarks.h"

#include "rig.h"

namespace scanwire::bench {

namespace {

// The test bench runs in a process of its own (it links the shared library)
// and prints its rows tab-separated: name, value, floor, unit, note.
void AddScanbench(Table& table, const std::string& program) {
    const std::string name = "Scanbench under 1000 scans/s for 10 s";
    if (program.empty()) {
        table.Add({name, std::nullopt, std::nullopt, "", "not measured: no --scanbench program given"});
        return;
    }
    Progress("Scanbench's dialog under a stream of scans (20 s)", Side::Library);
    std::unique_ptr<FILE, int (*)(FILE*)> rows(::popen(program.c_str(), "r"), ::pclose);
    if (rows == nullptr) throw std::runtime_error("cannot start " + program);
    char line[1024];
    while (std::fgets(line, sizeof line, rows.get()) != nullptr) {
        std::istringstream fields(line);
        std::string figure, value, floor, unit, note;
        std::getline(fields, figure, '\t');
        std::getline(fields, value, '\t');
        std::getline(fields, floor, '\t');
        std::getline(fields, unit, '\t');
        std::getline(fields, note, '\n');
        table.Add({figure, std::stod(value), std::stod(floor), unit, note});
    }
}

}  // namespace

void RunEndToEnd(Table& table, const std::string& scanbenchProgram, const std::set<std::string>& kinds) {
    std::cerr << "end to end:\n";
    const auto wanted = [&](const char* kind) { return kinds.empty() || kinds.count(kind) > 0; };
    ScannerRig rig;
    if (wanted("latency")) {
        AddLatency(table, rig, 1000);
        AddLatency(table, rig, 8000);
    }
    if (wanted("throughput")) {
        AddThroughput(table, rig, 1);
        AddThroughput(table, rig, 3);
    }
    if (wanted("slow-host")) {
        AddSlowHost(table, rig, 1ms);
        AddSlowHost(table, rig, 20ms);
    }
    if (wanted("time-out")) AddTimeOutPrecision(table, rig);
    if (wanted("idle")) AddIdle(table, rig);
    if (wanted("lifecycle")) AddLifecycle(table, rig);
    if (wanted("unplug")) {
        AddUnplug(table, rig);
        AddBusyReturn(table, rig);
    }
    if (wanted("serial")) AddSerialNumber(table, rig);
    if (wanted("write")) AddWrite(table, rig);
    if (wanted("scanners")) AddManyScanners(table);
    if (wanted("scanbench")) AddScanbench(table, scanbenchProgram);
}

}  // namespace scanwire::bench
