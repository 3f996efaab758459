// The reader thread: reads the scanner's input reports one at a time,
// checks each against the scan-data report layout (or, from a standard
// point-of-sale scanner, the scanned-data report its descriptor lays out),
// joins the fragments of a message and commits each finished message.
#pragma once

#include <cstdint>
#include <span>

#include "core/device_session.h"

namespace scanwire {

// One turn of the reader thread: one report read (or a wake-up), a
// time-out handled, the report taken.
void ReaderCycle(DeviceSession& session);

// The reader's step for one report read: a report that passes the
// scan-data checks, or a point-of-sale scanner's scanned-data report, is
// joined, and a last fragment commits its message.
void TakeInputReport(DeviceSession& session, std::span<const std::uint8_t> report);

// Moves the joined message into the ring, or drops it when there is no
// room; always leaves the reassembly empty.
void CommitMessage(DeviceSession& session, MessageStatus status);

}  // namespace scanwire
