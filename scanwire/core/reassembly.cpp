/*
 * Joins the fragments decoded from input reports into whole messages and commits them to the ring.
 * Length, overflow flag and symbology build up from report to report until CommitMessage clears
 * them for the next message.
 */
#include "core/reassembly.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/log.h"

namespace scanwire {

// Appends the fragment, or drops it when the message would reach ReassemblyBytes.
void Reassembly::AppendFragment(std::span<const std::uint8_t> fragment) {
    // With MaxMessageLength - 10 bytes held, a fragment of 10 still fits; one of 11 is dropped
    // whole, not cut.
    if (ReassemblyLength + fragment.size() >= ReassemblyBytes) {
        if (!ReassemblyOverflow) {
            SCANWIRE_LOG_ERROR(
                "receive: a message passed %d bytes: its further fragments are dropped and it is delivered incomplete",
                MaxMessageLength);
        }
        ReassemblyOverflow = true;
        return;
    }
    std::memcpy(ReassemblyBuffer.data() + ReassemblyLength, fragment.data(), fragment.size());
    ReassemblyLength += static_cast<std::uint32_t>(fragment.size());
}

// A message keeps the first symbology one of its fragments names.
void Reassembly::NoteSymbology(std::string_view symbology) {
    Symbology& kept = MessageSymbology;
    // All zero means none kept yet: after "]E0", a later "]C1" changes nothing.
    if (symbology.size() != kept.size() || kept != Symbology{}) return;
    std::copy(symbology.begin(), symbology.end(), kept.begin());
}

void Reassembly::TakeFragment(const DecodedFragment& fragment) {
    deadline_.FragmentCame();
    // An oversized first fragment leaves the length at 0, so the overflow flag also marks a
    // message as begun.
    if (ReassemblyLength == 0 && !ReassemblyOverflow) MessageFirstReport = std::chrono::steady_clock::now();
    NoteSymbology(fragment.symbology);
    if (fragment.moreFollow) {
        deadline_.TimeFragment();
        AppendFragment(fragment.data);
        return;
    }
    deadline_.MessageEnded();
    AppendFragment(fragment.data);
    // The flag is read after the append, since the last fragment may itself overflow.
    CommitMessage(ReassemblyOverflow ? SCANWIRE_MESSAGE_INCOMPLETE : SCANWIRE_MESSAGE_COMPLETE);
}

void Reassembly::CommitMessage(MessageStatus status) {
    if (ReassemblyLength > 0) {
        ring_.Commit(std::span(ReassemblyBuffer).first(ReassemblyLength), status, MessageSymbology, MessageFirstReport);
    }
    // Cleared even when the ring had no room, so a dropped message never runs into the next.
    ReassemblyLength = 0;
    ReassemblyOverflow = false;
    MessageSymbology = {};
}

void Reassembly::TakeInputReport(std::span<const std::uint8_t> report) {
    // Reports that carry no fragment decode to nothing.
    if (const auto fragment = protocol_.Decode(report)) TakeFragment(*fragment);
}

}  // namespace scanwire
