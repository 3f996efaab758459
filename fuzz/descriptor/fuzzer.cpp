// The report-descriptor parser on any descriptor: items that run past the
// end, long items, deep Push and Pop, huge sizes and counts. Nothing is read
// outside the descriptor, and the lengths it gives are ones the host stack
// could give.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "descriptor/report_descriptor.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using scanwire::fuzz::Require;
    // A copy of its own exact size, so a read one past the end is caught.
    const std::vector<std::uint8_t> descriptor(data, data + size);
    const auto lengths = scanwire::descriptor::ParseReportLengths(descriptor);
    if (!lengths) return 0;
    // A declared report always has its report-ID byte and at least one more.
    Require(lengths->input != 1 && lengths->output != 1, "a report of the ID byte alone");
    return 0;
}
