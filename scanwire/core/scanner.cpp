#include "core/scanner.h"

#include <string>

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

namespace {

// Logs the reason once, keeps it for the caller who asked, and gives no scanner.
std::unique_ptr<Scanner> Refused(platform::OpenFailure* why, platform::OpenFault fault, std::string detail) {
    SCANWIRE_LOG_ERROR("open: %s", detail.c_str());
    if (why) *why = {fault, std::move(detail)};
    return nullptr;
}

}  // namespace

std::unique_ptr<Scanner> Scanner::Open(const platform::InterfaceList& interfaces, int vid, int pid,
                                       const std::atomic<int>& receiveTimeOutMs, EventSink* sink,
                                       platform::OpenFailure* why) {
    using platform::OpenFault;
    if (!wire::IdsInRange(vid, pid)) {
        return Refused(why, OpenFault::NotFound,
                       "IDs " + std::to_string(vid) + " and " + std::to_string(pid) + ": each must be 0..65535");
    }
    auto found = OpenMatchingScanner(interfaces, vid, pid);
    if (!found.scanner) {
        if (why) *why = std::move(found.failure);
        return nullptr;
    }
    auto& opened = found.scanner;
    const platform::ReportLengths lengths = opened->lengths;
    const ScannerProtocol protocol = opened->protocol;

    auto scanner = std::make_unique<Scanner>(Key{}, std::move(*opened), vid, pid, receiveTimeOutMs, sink);
    if (!scanner->receiver_.Ready() || !scanner->commands_.Ready() || !scanner->deadline_.Ready()) {
        return Refused(why, OpenFault::SystemRefused, "the system refused an event");
    }
    scanner->receiver_.DrainAtOpen();
    if (!scanner->delivery_.Allocate()) {
        return Refused(why, OpenFault::SystemRefused, "the system refused memory or a semaphore for the message ring");
    }
    SCANWIRE_LOG_INFO("open: vid_%04x&pid_%04x opened: reports of %d bytes in, %d out", vid, pid, lengths.input,
                      lengths.output);
    protocol.LogOpened();
    if (!scanner->Start()) {
        scanner->Stop();
        scanner->ReportDrops();
        return Refused(why, OpenFault::SystemRefused,
                       "the worker threads did not start (an event refused, or a thread not running within " +
                           std::to_string(ThreadStartLimit.count()) + " ms)");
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
