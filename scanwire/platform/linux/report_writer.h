// The write side of a report device: how one transport gets an output
// report to the device and learns how much of it went out.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace scanwire::platform::linux_os {

// A writer's own copy of the report it is writing.
using ReportCopy = std::array<std::uint8_t, MaxReportBytes>;

class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // As Device::BeginWrite, WaitWrite and CancelWrite; `report` is never
    // longer than MaxReportBytes.
    virtual WriteResult Begin(std::span<const std::uint8_t> report, Event& finished) = 0;
    virtual WriteResult Wait(Event& finished, Milliseconds limit) = 0;
    virtual void Cancel() = 0;
};

}  // namespace scanwire::platform::linux_os
