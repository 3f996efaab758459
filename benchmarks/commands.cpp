// Commands to the scanner: the serial-number round trip and a long write,
// each beside a bare host writing the same reports.
#include <sys/socket.h>

#include <array>
#include <stdexcept>

#include "scanwire/scanwire.h"
#include "wire/command_report.h"
#include "wire/serial_number_frames.h"

#include "rig.h"

namespace scanwire::bench {

namespace {

// A bare host writes the same command reports, one at a time, each
// answered before the next.
bool BareWrite(const testing::BareHost& host, std::span<const std::uint8_t> data) {
    const std::size_t count = wire::CommandReportCount(data.size(), ReportLength);
    for (std::size_t index = 0; index < count; ++index) {
        std::array<std::uint8_t, ReportLength> report;
        wire::ComposeCommandReport(report, data, index, count);
        std::uint32_t ack = 0;
        if (::send(host.output.get(), report.data(), report.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(report.size()) ||
            ::recv(host.output.get(), &ack, sizeof ack, 0) != sizeof ack || ack != report.size()) {
            return false;
        }
    }
    return true;
}

// Reads input reports until a message's last fragment.
bool BareReadMessage(const testing::BareHost& host) {
    std::array<std::uint8_t, 256> report;
    for (;;) {
        const ssize_t got = ::recv(host.input.get(), report.data(), report.size(), 0);
        if (got <= 0) return false;
        if (static_cast<std::size_t>(got) == ReportLength && report[ReportLength - 1] == 0) return true;
    }
}

}  // namespace

void AddSerialNumber(Table& table, ScannerRig& rig) {
    Progress("GetDeviceSn", Side::Library);
    Spread library;
    {
        Connection connection(rig, Side::Library);
        library = Timed(SerialRounds, [] {
            char sn[16];
            int length = 0;
            if (!GetDeviceSn(sn, &length) || length != 16 ||
                std::memcmp(sn, sim::DefaultSerial.data(), sim::DefaultSerial.size()) != 0) {
                throw std::runtime_error("GetDeviceSn failed");
            }
        });
    }
    Progress("serial-number request and answer", Side::Bare);
    testing::BareHost host = OpenBareHost(rig);
    std::array<std::uint8_t, wire::SnRequestRoom> request;
    const std::size_t requestLength = wire::BuildSnRequest(request);
    const Spread bare = Timed(SerialRounds, [&] {
        if (!BareWrite(host, std::span(request).first(requestLength)) || !BareReadMessage(host)) {
            throw std::runtime_error("the bare serial-number exchange failed");
        }
    });
    CloseBareHost(rig, host);
    table.Add({"GetDeviceSn round trip, median of " + std::to_string(SerialRounds), library.median, bare.median, "ms",
               "bare request report + ack + answer read; " + MaxNote(library, bare)});
}

void AddWrite(Table& table, ScannerRig& rig) {
    Progress("WriteUsb of " + std::to_string(WriteLength) + " bytes", Side::Library);
    const Bytes data(WriteLength, 0x5A);
    Spread library;
    {
        Connection connection(rig, Side::Library);
        library = Timed(WriteRounds, [&] {
            if (!WriteUsb(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()))) {
                throw std::runtime_error("WriteUsb failed");
            }
        });
    }
    Progress("the same reports, each awaiting its ack", Side::Bare);
    testing::BareHost host = OpenBareHost(rig);
    const Spread bare = Timed(WriteRounds, [&] {
        if (!BareWrite(host, data)) throw std::runtime_error("the bare write failed");
    });
    CloseBareHost(rig, host);
    table.Add({"WriteUsb of " + std::to_string(WriteLength) + " bytes (137 reports), median of " +
                   std::to_string(WriteRounds),
               library.median, bare.median, "ms", "bare writes of the same reports, each awaiting its ack; " + MaxNote(library, bare)});
}

}  // namespace scanwire::bench
