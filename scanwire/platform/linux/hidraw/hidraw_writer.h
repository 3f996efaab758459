// Output reports to a hidraw node. hidraw's write() blocks until the report
// has gone out, whatever the file's mode, so a thread of its own does the
// writing on a copy of the report: the caller can give up after its limit
// and keep nothing of its own in use.
#pragma once

#include <memory>
#include <thread>

#include "platform/linux/report_writer.h"

namespace scanwire::platform::linux_os {

class HidrawWriter final : public ReportWriter {
public:
    // Writes through its own duplicate of `fd`, so a write still under way
    // when the device closes can end on its own.
    explicit HidrawWriter(int fd);
    ~HidrawWriter() override;
    HidrawWriter(const HidrawWriter&) = delete;
    HidrawWriter& operator=(const HidrawWriter&) = delete;

    WriteResult Begin(std::span<const std::uint8_t> report, Event& finished) override;
    WriteResult Wait(Event& finished, Milliseconds limit) override;
    void Cancel() override;

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;  // started with the first write
};

}  // namespace scanwire::platform::linux_os
