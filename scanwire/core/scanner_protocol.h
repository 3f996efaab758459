// What a scanner speaks, as a value the open scanner's parts are built
// with: what one of its input reports decodes into, whether it takes
// commands and answers the serial-number request, and what the calls that
// need those say when it does not. A kind of scanner is added here, and in
// discovery, which tells which kind an opened interface is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace scanwire {

namespace keyboard {
class KeyboardReading;
class KeyLayout;
}  // namespace keyboard

// One fragment of a message, as a report carried it.
struct DecodedFragment {
    std::span<const std::uint8_t> data;  // points into the report read
    bool moreFollow = false;
    std::string symbology;  // three characters, or empty when the scanner names none
};

class ScannerProtocol {
public:
    // This kit's scanners: scan-data reports in, command reports out, and the
    // serial-number exchange.
    static ScannerProtocol Kit();
    // A standard point-of-sale scanner: its scanned-data reports read as its
    // descriptor lays them out; no commands of ours.
    static ScannerProtocol PosScan(const platform::PosScanLayout& layout);
    // A scanner in keyboard mode: its key reports typed out by the US
    // layout until told another, each code ended by Enter; no commands of
    // ours.
    static ScannerProtocol Keyboard(const platform::KeyboardLayout& layout);
    // What an opened interface speaks: a point-of-sale scanner's when its
    // descriptor lays out a scanned-data report, a keyboard's when it is a
    // keyboard, this kit's otherwise.
    static ScannerProtocol Of(platform::Device& device);
    // A keyboard-mode scanner, which discovery takes only when no interface
    // of the device speaks another protocol.
    bool IsKeyboard() const { return keyboard_.has_value(); }

    // Empty for a report that carries no fragment: a malformed one, or a
    // point-of-sale scanner's other reports (trigger, status).
    std::optional<DecodedFragment> Decode(std::span<const std::uint8_t> report) const;

    // Whether the scanner takes our command reports and answers the
    // serial-number request; the log line of a call that needs them when it
    // does not.
    bool TakesCommands() const { return !posScan_ && !keyboard_; }
    bool HasSerialNumberExchange() const { return !posScan_ && !keyboard_; }
    std::string_view NoCommandsLine() const;
    std::string_view NoSerialNumberLine() const;

    // The open's log line about the protocol, when it has one to say.
    void LogOpened() const;
    // What the open's refusal of too long reports says of the kind first:
    // empty, or a few words ending in a space.
    std::string_view RefusalPrefix() const;

    // A scanner that came back starts afresh: a protocol that reads state
    // out of its reports (the keys a keyboard holds down) forgets it.
    void StartAfresh() const;

    // A keyboard's keys typed by `layout` from its next report on, from any
    // thread; false, with nothing changed, for another kind of scanner.
    bool SetKeyLayout(std::shared_ptr<const keyboard::KeyLayout> layout) const;

    // Alike when they read reports alike; what a keyboard was typing is no part of it.
    bool operator==(const ScannerProtocol& other) const {
        return posScan_ == other.posScan_ && keyboard_ == other.keyboard_;
    }

private:
    explicit ScannerProtocol(std::optional<platform::PosScanLayout> posScan) : posScan_(posScan) {}
    std::optional<platform::PosScanLayout> posScan_;
    std::optional<platform::KeyboardLayout> keyboard_;
    // The keys down and the code being typed, on the reader's thread only;
    // shared by the copies of one open scanner's protocol.
    std::shared_ptr<keyboard::KeyboardReading> typing_;
};

}  // namespace scanwire
