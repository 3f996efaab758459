#include "pipe_presentation.h"

#include <stdexcept>

#include "link/protocol.h"
#include "link/windows/pipe_io.h"
#include "link/windows/pipe_names.h"
#include "link/windows/user_sid.h"
#include "os/windows/error_text.h"
#include "os/windows/wide_text.h"

namespace scanwire::sim {

namespace {

using os::OverlappedOutcome;
using State = OverlappedOutcome::State;
using os::UniqueHandle;

// Output reports taken per round, so that a host writing without pause
// cannot starve its own input reports.
constexpr int OutputReportsPerRound = 64;

// The input pipe holds the host stack's queue of input reports; the engine
// keeps as many again.
constexpr DWORD InputPipeBytes = link::QueuedReports * 64;
constexpr DWORD SmallPipeBytes = 4096;
constexpr std::size_t OutputReadBytes = 4096;

// How often a connect that the client abandoned at once is tried again in
// one go; the next round tries on.
constexpr int ConnectAttempts = 4;

UniqueHandle CreatePipe(const std::string& name, DWORD outBytes, DWORD inBytes, SECURITY_ATTRIBUTES* security) {
    // One instance, created by us first: a pipe of that name that someone
    // made before us fails here rather than be shared. Remote clients are
    // refused, the DACL admits only our user and SYSTEM.
    UniqueHandle pipe(::CreateNamedPipeW(
        os::Widen(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, outBytes, inBytes, 0,
        security));
    if (!pipe) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot create pipe " + name + ": " +
                                 (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY
                                      ? "another process has a pipe of that name"
                                      : os::ErrorText(error)));
    }
    return pipe;
}

ULONG ClientOf(HANDLE pipe) {
    ULONG client = 0;
    return ::GetNamedPipeClientProcessId(pipe, &client) ? client : 0;
}

}  // namespace


PipePresentation::PipePresentation(std::string tail, std::vector<std::uint8_t> descriptor, HostSide& host)
    : tail_(std::move(tail)),
      descriptor_(std::move(descriptor)),
      side_(host),
      inputName_(link::InputPipeName(link::CurrentUserSidText(), tail_)),
      inputScratch_(16),
      outputBuffer_(OutputReadBytes) {
    for (const auto* operation : {&inputConnect_, &inputRead_, &inputWrite_, &outputConnect_, &outputRead_, &outputWrite_}) {
        if (!operation->Valid()) throw std::runtime_error("cannot create an event for the pipes");
    }
}

PipePresentation::~PipePresentation() { Vanish(); }

std::string PipePresentation::Appear() {
    if (input_) return inputName_;
    link::EnsureMarkerDirectory();
    input_ = CreatePipe(inputName_, InputPipeBytes, SmallPipeBytes, security_.Attributes());
    try {
        output_ = CreatePipe(link::OutputPipeName(inputName_), SmallPipeBytes, SmallPipeBytes, security_.Attributes());
        // Deleted when its last handle closes, however this process ends:
        // no marker outlives its scanner.
        const std::wstring marker = os::Widen(link::MarkerDirectory() + "\\" + tail_);
        marker_ = UniqueHandle(::CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                             nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!marker_) {
            throw std::runtime_error("cannot create marker " + os::Narrow(marker) + ": " +
                                     os::ErrorText(::GetLastError()));
        }
    } catch (...) {
        output_.Reset();
        input_.Reset();
        throw;
    }
    // The output pipe listens first, so it is ready when a host has the input.
    ListenOutput();
    AcceptInput();
    return inputName_;
}

void PipePresentation::Vanish() {
    if (!input_) return;
    Hangup(false);
    CancelAll();
    // The marker first: hosts stop finding what is about to go.
    marker_.Reset();
    output_.Reset();
    input_.Reset();
}

void PipePresentation::CancelAll() {
    for (auto* operation : {&inputConnect_, &inputRead_, &inputWrite_}) operation->Cancel();
    for (auto* operation : {&outputConnect_, &outputRead_, &outputWrite_}) operation->Cancel();
}

Presentation::Sent PipePresentation::SendInput(std::span<const std::uint8_t> report) {
    if (hostProcess_ == 0) return Sent::HostGone;
    if (inputWrite_.Pending()) {
        const OverlappedOutcome before = inputWrite_.Poll();
        if (before.state == State::Pending) return Sent::Full;
        if (before.state == State::Failed) {
            Hangup(true);
            return Sent::HostGone;
        }
    }
    inputWriteBuffer_.assign(report.begin(), report.end());
    // Taken once it is written or under way: a pending write is the pipe's
    // buffer being full, and the next report waits until it ends.
    if (inputWrite_.Write(input_.get(), inputWriteBuffer_).state == State::Failed) {
        Hangup(true);
        return Sent::HostGone;
    }
    return Sent::Yes;
}

void PipePresentation::Watch(std::vector<WaitItem>& items, bool) {
    // A change of `writes` mode shows here, at the top of each round.
    TakeOutputReports();
    for (const auto* operation : {&inputConnect_, &inputRead_, &inputWrite_, &outputConnect_, &outputRead_, &outputWrite_}) {
        // Only pending operations: a finished one's event stays set.
        if (operation->Pending()) items.push_back(WaitItem{operation->Event(), false});
    }
}

void PipePresentation::Serve(std::span<const WaitItem>) {
    // Each operation says for itself whether it ended; the input side
    // first, so that a host's output pipe is judged after its input pipe.
    if (input_) ServeInput();
    if (output_) ServeOutput();
}

// True when a client is there already; it waits to be looked at.
bool PipePresentation::ListenInput() {
    for (int attempt = 0; attempt < ConnectAttempts && input_ && hostProcess_ == 0 && !inputConnect_.Pending();
         ++attempt) {
        const OverlappedOutcome outcome = inputConnect_.Connect(input_.get());
        if (outcome.state == State::Pending) return false;
        if (outcome.state == State::Done) return true;
        // A client that came and went before we looked: clear the instance.
        ::DisconnectNamedPipe(input_.get());
    }
    return false;
}

// Listens until a host is taken or the connect is under way.
void PipePresentation::AcceptInput() {
    for (int attempt = 0; attempt < ConnectAttempts && ListenInput(); ++attempt) {
        OnInputConnected();
        if (hostProcess_ != 0) return;
    }
}

void PipePresentation::ListenOutput() {
    for (int attempt = 0; attempt < ConnectAttempts && output_ && !outputConnected_ && !outputConnect_.Pending();
         ++attempt) {
        const OverlappedOutcome outcome = outputConnect_.Connect(output_.get());
        if (outcome.state == State::Pending) return;
        if (outcome.state == State::Done) {
            OnOutputConnected();
            continue;
        }
        ::DisconnectNamedPipe(output_.get());
    }
}

void PipePresentation::OnInputConnected() {
    const ULONG client = ClientOf(input_.get());
    // The DACL admits only our user and SYSTEM; the token decides.
    if (client == 0 || !link::PipeClientIsTrusted(input_.get())) {
        ::DisconnectNamedPipe(input_.get());
        return;
    }
    inputWriteBuffer_ = link::EncodeHello(descriptor_);
    if (inputWrite_.Write(input_.get(), inputWriteBuffer_).state == State::Failed) {
        ::DisconnectNamedPipe(input_.get());
        return;
    }
    hostProcess_ = client;
    side_.HostOpened();
    WatchHostLeaving();
}

void PipePresentation::OnOutputConnected() {
    // Only the process that holds the input pipe may have the output pipe.
    if (hostProcess_ == 0 || ClientOf(output_.get()) != hostProcess_) {
        ::DisconnectNamedPipe(output_.get());
        return;
    }
    outputConnected_ = true;
    TakeOutputReports();
}

void PipePresentation::Hangup(bool listen) {
    if (hostProcess_ == 0 && !outputConnected_) return;
    for (auto* operation : {&inputRead_, &inputWrite_}) operation->Cancel();
    for (auto* operation : {&outputConnect_, &outputRead_, &outputWrite_}) operation->Cancel();
    ::DisconnectNamedPipe(output_.get());
    ::DisconnectNamedPipe(input_.get());
    const bool hadHost = hostProcess_ != 0;
    hostProcess_ = 0;
    outputConnected_ = false;
    heldOutputReport_.reset();
    // Listening again before "closed" is told: a host that opens on seeing
    // it finds the pipe ready, as a listening socket would be.
    bool clientWaiting = false;
    if (listen) {
        ListenOutput();
        clientWaiting = ListenInput();
    }
    if (hadHost) side_.HostClosed();
    if (clientWaiting) {
        OnInputConnected();
        if (hostProcess_ == 0) AcceptInput();
    }
}

// Keeps a read pending on the input pipe: hosts write nothing there, so it
// ends only when the host hangs up (or says something, which is dropped).
void PipePresentation::WatchHostLeaving() {
    for (int round = 0; round < OutputReportsPerRound && hostProcess_ != 0; ++round) {
        OverlappedOutcome outcome =
            inputRead_.Pending() ? inputRead_.Poll() : inputRead_.Read(input_.get(), inputScratch_);
        if (outcome.state == State::Pending) return;
        if (outcome.state == State::MoreData && !link::DiscardMessageRest(input_.get(), inputRead_)) {
            outcome.state = State::Failed;
        }
        if (outcome.state == State::Failed) {
            Hangup(true);
            return;
        }
    }
}

void PipePresentation::ServeInput() {
    if (inputConnect_.Pending()) {
        const OverlappedOutcome outcome = inputConnect_.Poll();
        if (outcome.state == State::Done) OnInputConnected();
        if (outcome.state == State::Failed) ::DisconnectNamedPipe(input_.get());
        if (outcome.state != State::Pending && hostProcess_ == 0) AcceptInput();
    }
    if (inputWrite_.Pending() && inputWrite_.Poll().state == State::Failed) {
        Hangup(true);
        return;
    }
    // Reports are sent by the engine at the top of every round.
    if (hostProcess_ != 0) WatchHostLeaving();
}

void PipePresentation::ServeOutput() {
    if (outputConnect_.Pending()) {
        const OverlappedOutcome outcome = outputConnect_.Poll();
        if (outcome.state == State::Done) OnOutputConnected();
        if (outcome.state == State::Failed) ::DisconnectNamedPipe(output_.get());
        if (outcome.state != State::Pending && !outputConnected_) ListenOutput();
    }
    if (outputWrite_.Pending() && outputWrite_.Poll().state == State::Failed) {
        // The host is going; its input pipe tells.
        return;
    }
    TakeOutputReports();
}

// One output report at most is taken without its ack gone out, so acks go
// out once each and in the order of the reports. Stalled reports stay in
// the pipe, or, when one was read already, with us, unanswered.
void PipePresentation::TakeOutputReports() {
    for (int taken = 0; taken < OutputReportsPerRound; ++taken) {
        if (!outputConnected_ || outputWrite_.Pending()) return;
        if (!heldOutputReport_) {
            OverlappedOutcome outcome;
            if (outputRead_.Pending()) {
                outcome = outputRead_.Poll();
            } else if (side_.TakesOutputReports()) {
                outcome = outputRead_.Read(output_.get(), outputBuffer_);
            } else {
                return;
            }
            if (outcome.state == State::Pending) return;
            if (!FinishOutputRead(outcome)) {
                Hangup(true);
                return;
            }
            if (!heldOutputReport_) continue;  // an empty message: nothing to take
        }
        if (!side_.TakesOutputReports()) return;
        const std::vector<std::uint8_t> report = std::move(*heldOutputReport_);
        heldOutputReport_.reset();
        SendAck(side_.OutputReport(report));
    }
}

bool PipePresentation::FinishOutputRead(OverlappedOutcome outcome) {
    if (outcome.state == State::Failed) return false;
    std::vector<std::uint8_t> report(outputBuffer_.begin(), outputBuffer_.begin() + outcome.bytes);
    if (outcome.state == State::MoreData) {
        // Longer than the buffer: the rest, whole.
        for (;;) {
            DWORD left = 0;
            if (!::PeekNamedPipe(output_.get(), nullptr, 0, nullptr, nullptr, &left)) return false;
            if (left == 0) break;
            const std::size_t at = report.size();
            report.resize(at + left);
            OverlappedOutcome rest = outputRead_.Read(output_.get(), std::span(report).subspan(at));
            if (rest.state == State::Pending) rest = outputRead_.Wait();
            if (rest.state == State::Failed) return false;
            report.resize(at + rest.bytes);
            if (rest.state == State::Done) break;
        }
    }
    if (!report.empty()) heldOutputReport_ = std::move(report);
    return true;
}

void PipePresentation::SendAck(std::uint32_t bytes) {
    ackBuffer_ = link::EncodeAck(bytes);
    // A pending ack keeps further reports unread until the host reads its
    // acks: the back-pressure a busy device gives. A failure is the host
    // going, which its input pipe tells.
    outputWrite_.Write(output_.get(), ackBuffer_);
}

}  // namespace scanwire::sim
