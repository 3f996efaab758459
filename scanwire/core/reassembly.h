// The message being joined, on the reader's thread: each input report as
// the scanner's protocol decodes it, its fragments appended, a last one
// committing the message to the ring; the deadline told of each fragment.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/deadline.h"
#include "core/limits.h"
#include "core/message_ring.h"
#include "core/scanner_protocol.h"

namespace scanwire {

class Reassembly {
public:
    Reassembly(const ScannerProtocol& protocol, Deadline& deadline, MessageRing& ring)
        : protocol_(protocol), deadline_(deadline), ring_(ring) {}

    // The reader's step for one report read: one that decodes into a
    // fragment is joined, and a last fragment commits its message.
    void TakeInputReport(std::span<const std::uint8_t> report);
    // Moves the joined message into the ring, or drops it when there is no
    // room; always leaves the reassembly empty.
    void CommitMessage(MessageStatus status);
    // The bytes joined so far.
    std::uint32_t Length() const { return ReassemblyLength; }

    // For the bench: a message of `length` bytes held as if joined, its
    // bytes whatever the returned buffer holds.
    std::span<std::uint8_t> HoldForBench(std::uint32_t length) {
        ReassemblyLength = length;
        return ReassemblyBuffer;
    }

private:
    void TakeFragment(const DecodedFragment& fragment);
    void AppendFragment(std::span<const std::uint8_t> fragment);
    void NoteSymbology(std::string_view symbology);

    const ScannerProtocol& protocol_;
    Deadline& deadline_;
    MessageRing& ring_;
    std::array<std::uint8_t, ReassemblyBytes> ReassemblyBuffer;
    std::uint32_t ReassemblyLength = 0;
    bool ReassemblyOverflow = false;
    // What a scanner said the code is; it goes with the message.
    Symbology MessageSymbology{};
    // When the message's first fragment was read; it goes with the message.
    platform::SteadyTime MessageFirstReport{};
};

}  // namespace scanwire
