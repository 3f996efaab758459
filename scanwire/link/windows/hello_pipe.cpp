#include "link/windows/hello_pipe.h"

#include <array>
#include <span>

#include "link/protocol.h"
#include "link/windows/pipe_io.h"

namespace scanwire::link {

std::optional<std::vector<std::uint8_t>> ReceiveHello(HANDLE pipe, std::chrono::milliseconds limit, HANDLE wake) {
    using State = os::OverlappedOutcome::State;
    std::array<std::uint8_t, MaxHelloLength> packet;
    os::OverlappedOperation read;
    if (!read.Valid()) return std::nullopt;
    auto outcome = read.Read(pipe, packet);
    if (outcome.state == State::Pending) outcome = read.Wait(limit, wake);
    if (outcome.state == State::Pending) outcome = read.Cancel();
    if (outcome.state == State::MoreData) DiscardMessageRest(pipe, read);
    if (outcome.state != State::Done) return std::nullopt;
    const auto descriptor = DecodeHello(std::span(packet).first(outcome.bytes));
    if (!descriptor) return std::nullopt;
    return std::vector<std::uint8_t>(descriptor->begin(), descriptor->end());
}

}  // namespace scanwire::link
