// Any descriptor, then any reports, through the field parse, the POS scanner
// layout and the report decoder. The fields place the same lengths as the
// length parse; a layout found lies inside its report; a decoded fragment
// lies inside the report read and inside the data field. ASan watches every
// read.
//
// Input: two bytes of descriptor length (little-endian), the descriptor,
// then reports, each a control byte, a length byte and that many bytes. A
// control byte with bit 0 set gives the report the layout's ID, so that most
// reports are decoded rather than ignored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "descriptor/pos_scan_report.h"
#include "fuzz_input.h"

namespace {

using namespace scanwire::descriptor;
using scanwire::fuzz::InputBytes;
using scanwire::fuzz::Require;
using scanwire::fuzz::TakeDescriptor;

void CheckFields(const std::vector<std::uint8_t>& descriptor, const std::optional<DescriptorFields>& fields) {
    const std::optional<ReportLengths> lengths = ParseReportLengths(descriptor);
    Require(lengths.has_value() == fields.has_value(), "the two parses disagree on a malformed descriptor");
    if (!fields) return;
    Require(LongestReport(*fields, ReportKind::Input) == lengths->input, "fields place another input length");
    Require(LongestReport(*fields, ReportKind::Output) == lengths->output, "fields place another output length");
    for (const ReportField& field : fields->fields) {
        Require(field.collection == NoCollection || field.collection < fields->collections.size(),
                "a field in no collection the parse kept");
    }
}

void CheckLayout(const PosScanLayout& layout) {
    Require(layout.reportLength >= 2, "a scanned-data report without data");
    const std::uint64_t payloadBits = std::uint64_t{layout.reportLength - 1u} * 8;
    Require(layout.dataCapacity >= 1, "a data field of no bytes");
    Require((std::uint64_t{layout.dataOffset} + layout.dataCapacity) * 8 <= payloadBits, "data past the report");
    const auto inside = [&](const std::optional<ReportBits>& bits, const char* what) {
        if (!bits) return;
        Require(bits->bitCount >= 1 && bits->bitCount <= 32, what);
        Require(std::uint64_t{bits->bitOffset} + bits->bitCount <= payloadBits, what);
    };
    inside(layout.byteCount, "byte count past the report or wider than 32 bits");
    inside(layout.continued, "continued flag past the report or wider than 32 bits");
    if (layout.symbology) {
        for (const ReportBits& bits : *layout.symbology) {
            Require(bits.bitCount == 8, "a symbology character not of 8 bits");
            inside(bits, "symbology past the report");
        }
    }
}

void CheckFragment(const PosScanLayout& layout, const std::vector<std::uint8_t>& report) {
    const std::optional<PosScanFragment> fragment = DecodePosScanReport(layout, report);
    if (!fragment) return;
    Require(!report.empty() && report[0] == layout.reportId, "a report of another ID decoded");
    Require(fragment->data.size() <= layout.dataCapacity, "more data than the field holds");
    if (!fragment->data.empty()) {
        const std::uint8_t* begin = report.data() + 1 + layout.dataOffset;
        Require(fragment->data.data() == begin, "data not where the field starts");
        Require(fragment->data.data() + fragment->data.size() <= report.data() + report.size(), "data past the report");
    }
    Require(fragment->symbology.empty() || fragment->symbology.size() == 3, "a symbology not of three characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes input({data, size});
    const std::vector<std::uint8_t> descriptor = TakeDescriptor(input, size);

    const std::optional<DescriptorFields> fields = ParseReportFields(descriptor);
    CheckFields(descriptor, fields);
    if (!fields) return 0;
    const std::optional<PosScanLayout> layout = FindPosScanLayout(*fields);
    if (!layout) return 0;
    CheckLayout(*layout);

    while (!input.Empty()) {
        const std::uint8_t control = input.Next();
        std::vector<std::uint8_t> report(input.Next());
        for (std::uint8_t& byte : report) byte = input.Next();
        if ((control & 1) != 0 && !report.empty()) report[0] = layout->reportId;
        CheckFragment(*layout, report);
    }
    return 0;
}
