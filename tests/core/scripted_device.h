// A device a test scripts: the input reports it will deliver, what it does
// with each output report, and a record of every report written. Drives the
// reader, the writer and the serial exchange with no socket and no kernel.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "wire/device_ids.h"

namespace scanwire::testing {

using Report = std::vector<std::uint8_t>;

// What the test and the device share; the library owns the device.
class DeviceScript {
public:
    // Called for every output report taken; returns how many bytes it takes.
    using WriteHandler = std::function<std::size_t(std::span<const std::uint8_t> report)>;

    // Queues input reports and wakes a waiting read.
    void Deliver(const std::vector<Report>& reports);
    // Queues input reports without waking the read, as when they arrive
    // while the reader thread is held back from running: the next read that
    // looks, for whatever reason it wakes, finds them.
    void QueueUnseen(const std::vector<Report>& reports);
    void OnWrite(WriteHandler handler);
    std::vector<Report> Written() const;
    // From now on a write stays under way, through its cancel too, as one
    // the system has not finished yet: it ends when the device goes, on the
    // event it was given.
    void HoldWrites();
    // Whether that event still took the ending signal when the device went.
    std::optional<bool> HeldWriteEndedOnItsEvent() const;
    // From now on every read fails at once, the one waiting now too, as
    // those of a device that is in trouble but not gone.
    void FailReads();
    // The reads begun so far.
    int ReadsBegun() const;

private:
    friend class ScriptedDevice;
    mutable std::mutex mutex_;
    std::deque<Report> input_;
    std::vector<Report> written_;
    WriteHandler onWrite_;
    platform::Event* wake_ = nullptr;  // the read wait's, while one waits
    bool holdWrites_ = false;
    bool failReads_ = false;
    int readsBegun_ = 0;
    std::optional<bool> heldWriteEnded_;
};

class ScriptedDevice final : public platform::Device {
public:
    ScriptedDevice(std::shared_ptr<DeviceScript> script, platform::ReportLengths lengths)
        : script_(std::move(script)), lengths_(lengths) {}
    ~ScriptedDevice() override;

    std::optional<platform::ReportLengths> ReadReportLengths() override { return lengths_; }
    std::optional<platform::PosScanLayout> ReadPosScanLayout() override { return {}; }
    void SetInputQueue(int) override {}
    platform::ReadResult BeginRead(std::span<std::uint8_t> report) override;
    platform::ReadResult WaitRead(platform::Event& wake, std::optional<platform::Milliseconds> limit) override;
    void CancelRead() override;
    platform::WriteResult BeginWrite(std::span<const std::uint8_t> report, platform::Event& finished) override;
    platform::WriteResult WaitWrite(platform::Event& finished, platform::Milliseconds limit) override;
    void CancelWrite() override {}

private:
    // Holds the script's lock.
    std::optional<platform::ReadResult> TakeInput();

    std::shared_ptr<DeviceScript> script_;
    platform::ReportLengths lengths_;
    std::span<std::uint8_t> pending_;
    platform::Event* heldWrite_ = nullptr;  // the event of a write under way
};

// One interface, the scripted device, under the path text of its IDs; it
// stands in for one of the system's HID interfaces.
class ScriptedInterfaces final : public platform::InterfaceList {
public:
    ScriptedInterfaces(std::string pathText, std::shared_ptr<DeviceScript> script, platform::ReportLengths lengths)
        : pathText_(std::move(pathText)), script_(std::move(script)), lengths_(lengths) {}

    std::optional<platform::ListedInterface> At(int index) const override {
        if (index != 0) return std::nullopt;
        return platform::ListedInterface{pathText_, platform::InterfaceKind::Hid, wire::IdsInPath(pathText_)};
    }
    using platform::InterfaceList::Open;
    platform::OpenResult Open(int index, const platform::OpenWait&) const override {
        if (index != 0) return {platform::OpenFault::NotFound, "no such interface"};
        return {std::make_unique<ScriptedDevice>(script_, lengths_)};
    }

private:
    std::string pathText_;
    std::shared_ptr<DeviceScript> script_;
    platform::ReportLengths lengths_;
};

}  // namespace scanwire::testing
