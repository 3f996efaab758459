#include <windows.h>

#include "bare_host.h"
#include "link/windows/hello_pipe.h"
#include "link/windows/pipe_io.h"
#include "link/windows/pipe_names.h"
#include "os/windows/overlapped_operation.h"
#include "os/windows/wide_text.h"

namespace scanwire::testing {

namespace {

using os::OverlappedOperation;
using State = os::OverlappedOutcome::State;

// A read of one message into `buffer`, carried to its end or given up
// after `limit`; a read that ended as it was given up keeps what it got.
os::OverlappedOutcome ReadWithin(const HostEnd& end, Bytes& buffer, std::chrono::milliseconds limit) {
    OverlappedOperation read;
    auto outcome = read.Read(end.get(), buffer);
    if (outcome.state == State::Pending) outcome = read.Wait(limit);
    if (outcome.state == State::Pending) outcome = read.Cancel();
    return outcome;
}

}  // namespace

bool Listed(const std::string& where) {
    // The marker is named for the scanner, the pipe's name after the user's SID.
    const std::string scanner = where.substr(where.find("-vid_") + 1);
    const std::wstring marker = os::Widen(link::MarkerDirectory() + "\\" + scanner);
    return ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A scanner whose last host has just closed may be busy until it has seen
// it leave, where a socket's backlog would take the connection: a host that
// comes back at once waits that long, as the library's does.
HostEnd Connect(const std::string& where) { return link::OpenScannerPipe(where, 250); }

BareHost OpenBareHost(const std::string& where) {
    HostEnd input = Connect(where);
    if (!input) return {};
    auto descriptor = link::ReceiveHello(input.get());
    if (!descriptor) return {};
    HostEnd output = link::OpenScannerPipe(link::OutputPipeName(where), 2000);
    if (!output) return {};
    return {std::move(input), std::move(output), std::move(*descriptor)};
}

std::optional<Bytes> Receive(const HostEnd& end, std::chrono::milliseconds limit) {
    Bytes message(8192);
    const auto outcome = ReadWithin(end, message, limit);
    if (outcome.state != State::Done) return std::nullopt;
    message.resize(outcome.bytes);
    return message;
}

bool HungUp(const HostEnd& end) {
    Bytes message(8192);
    const auto outcome = ReadWithin(end, message, 10s);
    return outcome.state == State::Failed && outcome.error != ERROR_OPERATION_ABORTED;
}

bool Send(const HostEnd& end, const Bytes& report) {
    OverlappedOperation write;
    auto outcome = write.Write(end.get(), report);
    if (outcome.state == State::Pending) outcome = write.Wait();
    return outcome.state == State::Done && outcome.bytes == report.size();
}

}  // namespace scanwire::testing
