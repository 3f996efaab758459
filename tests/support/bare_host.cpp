#include "bare_host.h"

#include "link/protocol.h"
#include "wire/scan_data_report.h"

namespace scanwire::testing {

std::optional<std::uint32_t> ReceiveAck(const BareHost& host) {
    const auto ack = Receive(host.output);
    if (!ack) return std::nullopt;
    return link::DecodeAck(*ack);
}

bool TurnedAway(const std::string& where) {
    const HostEnd intruder = Connect(where);
    return !intruder || HungUp(intruder);
}

Bytes Reassemble(const std::vector<Bytes>& reports) {
    Bytes message;
    for (const Bytes& report : reports) {
        const auto fragment = report.begin() + wire::FragmentOffset;
        message.insert(message.end(), fragment, fragment + report[1]);
    }
    return message;
}

}  // namespace scanwire::testing
