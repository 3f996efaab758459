#include "core/command_port.h"

#include <array>

#include "core/limits.h"
#include "diagnostics/log.h"
#include "wire/command_report.h"

namespace scanwire {

using platform::WriteProgress;

CommandPort::CommandPort(const ScannerProtocol& protocol, std::uint16_t outputReportLength,
                         const PresenceRecord& presence)
    : protocol_(protocol),
      outputReportLength_(outputReportLength),
      presence_(presence),
      writeEvent_(platform::Event::Create()),
      exchange_(closing_, presence) {}

// Writes one report and learns how many bytes went out. A write that has
// not ended within the limit is cancelled before we return, so nothing of
// this call is used after it.
bool CommandPort::WriteWholeReport(platform::Device& device, std::span<const std::uint8_t> report) {
    auto& finished = *writeEvent_;
    finished.Reset();
    // Looked at after the reset: a close or the device going that signals
    // before it is seen here, one after it ends the wait below.
    if (closing_ || presence_.Gone()) return false;
    SCANWIRE_LOG_DEBUG("write: %zu bytes: %s", report.size(), diagnostics::Hex(report).c_str());
    auto write = device.BeginWrite(report, finished);
    if (write.progress == WriteProgress::Queued) {
        write = device.WaitWrite(finished, OutputReportLimit);
        if (write.progress == WriteProgress::Queued) {
            device.CancelWrite();
            if (closing_ || presence_.Gone()) {
                SCANWIRE_LOG_ERROR("write: the device was closed or went during the write: given up");
            } else {
                SCANWIRE_LOG_ERROR("write: the device took no report within %lld ms: given up",
                                   static_cast<long long>(OutputReportLimit.count()));
            }
            return false;
        }
    }
    if (write.progress != WriteProgress::Completed || write.byteCount != report.size()) {
        SCANWIRE_LOG_ERROR("write: %s", write.progress == WriteProgress::Completed
                                            ? "the device took only part of a report"
                                            : "the device refused a report, or is gone");
        return false;
    }
    return true;
}

bool CommandPort::Write(const void* data, unsigned long len) {
    if (!protocol_.TakesCommands()) {
        SCANWIRE_LOG_ERROR("%.*s", static_cast<int>(protocol_.NoCommandsLine().size()),
                           protocol_.NoCommandsLine().data());
        return false;
    }
    if (presence_.Gone()) {
        SCANWIRE_LOG_ERROR("write: the scanner is gone: nothing sent");
        return false;
    }
    return Send(data, len);
}

bool CommandPort::Send(const void* data, unsigned long len) {
    if (data == nullptr) return false;
    const std::lock_guard oneCommandAtATime(commandInProgress_);
    // Under the lock the reader holds to drop a gone device or put one back.
    if (presence_.Gone() || device_ == nullptr) return false;

    const std::size_t reportLength = outputReportLength_;
    // A device whose output reports have no room for payload takes no commands.
    if (wire::CommandPayloadCapacity(reportLength) == 0) return false;
    const auto bytes = std::span(static_cast<const std::uint8_t*>(data), len);
    const std::size_t count = wire::CommandReportCount(len, reportLength);

    std::array<std::uint8_t, platform::MaxReportBytes> buffer;
    const auto report = std::span(buffer).first(reportLength);
    for (std::size_t index = 0; index < count; ++index) {
        wire::ComposeCommandReport(report, bytes, index, count);
        if (!WriteWholeReport(*device_, report)) return false;
    }
    return true;
}

bool CommandPort::AskSerialNumber(char* sn, int* snLen) {
    // Nothing to write into: fail without touching either.
    if (sn == nullptr || snLen == nullptr) return false;
    *snLen = 0;
    if (!protocol_.HasSerialNumberExchange()) {
        SCANWIRE_LOG_ERROR("%.*s", static_cast<int>(protocol_.NoSerialNumberLine().size()),
                           protocol_.NoSerialNumberLine().data());
        return false;
    }
    return exchange_.Ask(sn, snLen, [this] {
        std::array<std::uint8_t, wire::SnRequestRoom> request;
        const std::size_t requestLength = wire::BuildSnRequest(request);
        return Send(request.data(), requestLength);
    });
}

bool CommandPort::Answers() {
    if (presence_.Gone()) return false;
    // Nothing to ask a scanner without the exchange: it is there while its reads succeed.
    if (!protocol_.HasSerialNumberExchange()) return !presence_.ReadsFailing();
    char serial[wire::SerialNumberLength];
    int serialLength = 0;
    return AskSerialNumber(serial, &serialLength);
}

void CommandPort::Attach(platform::Device* device) {
    const std::lock_guard noCommandUnderWay(commandInProgress_);
    device_ = device;
}

void CommandPort::DeviceWent() {
    exchange_.WakeWaiting();
    writeEvent_->Set();
}

void CommandPort::Close() {
    closing_.store(true);
    exchange_.WakeForClose();
    writeEvent_->Set();
}

}  // namespace scanwire
