// The open scanner's side for the callers' threads: a host's bytes as a
// sequence of command reports, one command whole before the next, and the
// serial-number exchange. The reader attaches the device here, and takes it
// away when it goes, under the same lock as every command.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "core/presence_record.h"
#include "core/scanner_protocol.h"
#include "core/serial_number.h"
#include "platform/platform.h"

namespace scanwire {

class CommandPort {
public:
    CommandPort(const ScannerProtocol& protocol, std::uint16_t outputReportLength, const PresenceRecord& presence);
    // False when the system refused an event.
    bool Ready() const { return writeEvent_.has_value() && exchange_.Ready(); }

    // The callers' side. True when every report was taken whole, and when
    // len is 0; false at the first that was not, with a NULL `data`, output
    // reports with no room for payload, a scanner that takes no commands, a
    // gone one, or when the device is closed meanwhile. A command under way
    // on another thread goes out whole first.
    bool Write(const void* data, unsigned long len);
    // Sends the request and waits for the answer (see SerialNumberExchange);
    // false at once from a scanner that has no such exchange.
    bool AskSerialNumber(char* sn, int* snLen);
    // True when the scanner answers the request within the answer limit; for
    // one that has no such exchange, while its reads succeed.
    bool Answers();

    // The dispatcher's side: true when the message was the answer awaited,
    // and must not reach the callback.
    bool Offer(std::span<const std::uint8_t> message) { return exchange_.Offer(message); }

    // The reader's side: the device commands go to, or none while it is
    // gone. Returns once no command uses the one before.
    void Attach(platform::Device* device);
    // The device went: the calls waiting on it are woken to see why.
    void DeviceWent();

    // Raised before the calls waiting here are woken: a call that sees it
    // gives up at once.
    void Close();
    bool Closing() const { return closing_.load(); }
    // What a failed call tells a host of the scanner API.
    bool TakesCommands() const { return protocol_.TakesCommands(); }
    bool HasSerialNumberExchange() const { return protocol_.HasSerialNumberExchange(); }
    const ScannerProtocol& Protocol() const { return protocol_; }
    bool DeviceGone() const { return presence_.Gone(); }

    SerialNumberExchange& Exchange() { return exchange_; }

private:
    bool Send(const void* data, unsigned long len);
    bool WriteWholeReport(platform::Device& device, std::span<const std::uint8_t> report);

    const ScannerProtocol protocol_;
    const std::uint16_t outputReportLength_;
    const PresenceRecord& presence_;
    std::atomic<bool> closing_{false};
    std::optional<platform::Event> writeEvent_;
    // Calls from several threads: one command goes out whole before the next
    // starts. Taken by the callers, and by the reader only when the device
    // goes or comes back, never on a scan's path.
    std::mutex commandInProgress_;
    platform::Device* device_ = nullptr;  // under commandInProgress_
    SerialNumberExchange exchange_;
};

}  // namespace scanwire
