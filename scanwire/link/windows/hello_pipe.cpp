#include "link/windows/hello_pipe.h"

#include <array>
#include <span>

#include "link/protocol.h"
#include "link/windows/pipe_io.h"

namespace scanwire::link {

std::optional<std::vector<std::uint8_t>> ReceiveHello(HANDLE pipe) {
    PipeOperation read;
    if (!read.Valid()) return std::nullopt;
    std::array<std::uint8_t, MaxHelloLength> packet;
    PipeOutcome outcome = read.Read(pipe, packet);
    if (outcome.state == PipeOutcome::State::Pending) {
        const auto limitMs = static_cast<DWORD>(HelloLimit.count());
        if (::WaitForSingleObject(read.Event(), limitMs) == WAIT_OBJECT_0) {
            outcome = read.Outcome(pipe, false);
        } else {
            outcome = read.Cancel(pipe);
        }
    }
    if (outcome.state == PipeOutcome::State::MoreData) DiscardMessageRest(pipe, read);
    if (outcome.state != PipeOutcome::State::Done) return std::nullopt;
    const auto descriptor = DecodeHello(std::span(packet).first(outcome.bytes));
    if (!descriptor) return std::nullopt;
    return std::vector<std::uint8_t>(descriptor->begin(), descriptor->end());
}

}  // namespace scanwire::link
