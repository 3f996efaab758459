#include "core/scanner.h"

#include "core/limits.h"
#include "diagnostics/log.h"
#include "wire/device_ids.h"

namespace scanwire {

Scanner::Scanner(Key, OpenedScanner opened, int vid, int pid, const std::atomic<int>& receiveTimeOutMs, EventSink* sink)
    : receiveTimeOutMs_(receiveTimeOutMs),
      commands_(opened.protocol, opened.lengths.output, presence_),
      delivery_(commands_, sink),
      receiver_(std::move(opened), vid, pid, deadline_, delivery_, commands_, presence_) {}

Scanner::~Scanner() { Stop(); }

std::unique_ptr<Scanner> Scanner::Open(const platform::InterfaceList& interfaces, int vid, int pid,
                                       const std::atomic<int>& receiveTimeOutMs, EventSink* sink) {
    if (!wire::IdsInRange(vid, pid)) {
        SCANWIRE_LOG_ERROR("open: IDs %d and %d: each must be 0..65535", vid, pid);
        return nullptr;
    }
    auto opened = OpenMatchingScanner(interfaces, vid, pid);
    if (!opened) return nullptr;
    const platform::ReportLengths lengths = opened->lengths;
    const ScannerProtocol protocol = opened->protocol;

    auto scanner = std::make_unique<Scanner>(Key{}, std::move(*opened), vid, pid, receiveTimeOutMs, sink);
    if (!scanner->receiver_.Ready() || !scanner->commands_.Ready() || !scanner->deadline_.Ready()) {
        SCANWIRE_LOG_ERROR("open: the system refused an event");
        return nullptr;
    }
    scanner->receiver_.DrainAtOpen();
    if (!scanner->delivery_.Allocate()) {
        SCANWIRE_LOG_ERROR("open: the system refused memory or a semaphore for the message ring");
        return nullptr;
    }
    SCANWIRE_LOG_INFO("open: vid_%04x&pid_%04x opened: reports of %d bytes in, %d out", vid, pid, lengths.input,
                      lengths.output);
    protocol.LogOpened();
    if (!scanner->Start()) {
        SCANWIRE_LOG_ERROR(
            "open: the worker threads did not start (an event refused, or a thread not running within %lld ms)",
            static_cast<long long>(ThreadStartLimit.count()));
        scanner->Stop();
        scanner->ReportDrops();
        return nullptr;
    }
    return scanner;
}

// Each worker starts only after the one before runs.
bool Scanner::Start() {
    stopped_ = false;
    started_ = platform::Event::Create();
    if (!started_) return false;
    return deadline_.Start(*started_, receiveTimeOutMs_, [this] { receiver_.Wake(); }) && receiver_.Start(*started_) &&
           delivery_.Start(*started_);
}

void Scanner::Stop() {
    if (stopped_) return;
    stopped_ = true;
    // Calls waiting in the scanner (for a report to go out, for the serial
    // number) see it closing once woken, and return false.
    commands_.Close();
    // Each worker sleeps until there is work, so each is woken to see its
    // flag down; all three are told before any is joined.
    deadline_.SignalStop();
    receiver_.SignalStop();
    delivery_.SignalStop();
    deadline_.Join();
    receiver_.Join();
    delivery_.Join();
}

}  // namespace scanwire
