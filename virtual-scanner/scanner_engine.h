// The virtual scanner's behaviour, once for every presentation: commands in
// order, settings, the serial-number answer and its timing, the queue of
// input reports kept for a host, and the event lines.
//
// One threading model: the engine's I/O thread owns the presentation, the
// queue and the responder; Execute parses on the caller's thread, hands
// the command over and waits until the I/O thread has carried it out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scanner_options.h"

namespace scanwire::sim {

class HostSide;
class Presentation;

class ScannerEngine {
public:
    using MakePresentation = std::function<std::unique_ptr<Presentation>(HostSide& host)>;
    using InputHook = std::function<void(std::span<std::uint8_t> report)>;

    // Presents the scanner at once. Throws std::runtime_error with a
    // one-line reason when it cannot be presented. `sink` gets every event
    // line on the engine's own thread; it must not call Execute, since that
    // thread is the one that carries commands out.
    ScannerEngine(const ScannerSettings& settings, const MakePresentation& present, EventSink sink,
                  InputHook beforeSend);
    ~ScannerEngine();

    ScannerEngine(const ScannerEngine&) = delete;
    ScannerEngine& operator=(const ScannerEngine&) = delete;

    // Carries out one command line and returns when it is done (after the
    // pause of a `sleep`). Returns an error text naming what was wrong, or
    // an empty string.
    std::string Execute(std::string_view commandLine);

    // Sends the messages in order, each as a `scanhex` command would, as one
    // command: no answer goes out until all are queued. For load tests, which
    // need more messages per second than command lines carry.
    std::string SendMessages(const std::vector<std::vector<std::uint8_t>>& messages);

    // True once `quit` has been carried out.
    bool Finished() const;

    // Where the scanner first appeared, as its "ready" line says.
    const std::string& Where() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scanwire::sim
