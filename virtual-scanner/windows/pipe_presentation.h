// The scanner on Windows: an input pipe (hello, input reports) and an output
// pipe (output reports, acks) under the user's own names, one trusted host
// at a time, and a marker file that lets hosts find them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/windows/pipe_trust.h"
#include "os/windows/overlapped_operation.h"
#include "os/windows/unique_handle.h"
#include "presentation.h"

namespace scanwire::sim {

class PipePresentation final : public Presentation {
public:
    // `tail`: the scanner's name (link::ScannerName). Throws
    // std::runtime_error when the system refuses what it needs.
    PipePresentation(std::string tail, std::vector<std::uint8_t> descriptor, HostSide& host);
    ~PipePresentation() override;  // the pipes and the marker go with it

    std::string Appear() override;
    void Vanish() override;
    bool Visible() const override { return static_cast<bool>(input_); }
    bool HostConnected() const override { return hostProcess_ != 0; }
    Sent SendInput(std::span<const std::uint8_t> report) override;
    void Watch(std::vector<WaitItem>& items, bool inputWaiting) override;
    void Serve(std::span<const WaitItem> items) override;

private:
    using UniqueHandle = os::UniqueHandle;

    bool ListenInput();
    void AcceptInput();
    void ListenOutput();
    void OnInputConnected();
    void OnOutputConnected();
    // Ends the host's session; `listen`: wait for the next one.
    void Hangup(bool listen);
    void CancelAll();
    void WatchHostLeaving();
    void ServeInput();
    void ServeOutput();
    void TakeOutputReports();
    bool FinishOutputRead(os::OverlappedOutcome outcome);  // false: the host is gone
    void SendAck(std::uint32_t bytes);

    const std::string tail_;
    const std::vector<std::uint8_t> descriptor_;
    HostSide& side_;
    const std::string inputName_;
    link::OwnerOnlySecurity security_;

    UniqueHandle input_;   // none while vanished
    UniqueHandle output_;
    UniqueHandle marker_;

    os::OverlappedOperation inputConnect_;
    os::OverlappedOperation inputRead_;  // hosts say nothing here: it sees them leave
    os::OverlappedOperation inputWrite_;
    os::OverlappedOperation outputConnect_;
    os::OverlappedOperation outputRead_;
    os::OverlappedOperation outputWrite_;

    ULONG hostProcess_ = 0;  // the host holding the input pipe, 0 for none
    bool outputConnected_ = false;
    std::vector<std::uint8_t> inputWriteBuffer_;
    std::vector<std::uint8_t> inputScratch_;
    std::vector<std::uint8_t> outputBuffer_;
    std::optional<std::vector<std::uint8_t>> heldOutputReport_;  // read, not yet taken
    link::Ack ackBuffer_{};
};

}  // namespace scanwire::sim
