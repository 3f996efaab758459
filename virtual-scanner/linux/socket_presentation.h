// The scanner on the virtual link: a listening socket in the per-user
// directory, one trusted host at a time, its output channel and acks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listen_socket.h"
#include "presentation.h"

namespace scanwire::sim {

class SocketPresentation final : public Presentation {
public:
    // `fileName`: the socket's name inside `directory`.
    SocketPresentation(std::string directory, const std::string& fileName, std::vector<std::uint8_t> descriptor,
                       HostSide& host);
    ~SocketPresentation() override;  // the socket file goes with it

    std::string Appear() override;
    void Vanish() override;
    bool Visible() const override { return static_cast<bool>(listener_.fd); }
    bool HostConnected() const override { return static_cast<bool>(host_); }
    Sent SendInput(std::span<const std::uint8_t> report) override;
    void Watch(std::vector<pollfd>& fds, bool inputWaiting) override;
    void Serve(std::span<const pollfd> fds) override;

private:
    void Accept();
    void Hangup();
    void OnHostEvents(short revents);
    short ChannelInterest() const;
    void OnChannelEvents(short revents);
    void SendAck(std::uint32_t bytes);

    const std::string directory_;
    const std::string path_;
    const std::vector<std::uint8_t> descriptor_;
    HostSide& side_;

    Listener listener_;  // no fd while vanished
    UniqueFd host_;
    UniqueFd channel_;
    std::optional<std::uint32_t> unsentAck_;  // the host is not reading its acks

    // Where Watch put each descriptor, -1 for none.
    int hostIndex_ = -1;
    int channelIndex_ = -1;
    int listenerIndex_ = -1;
};

}  // namespace scanwire::sim
