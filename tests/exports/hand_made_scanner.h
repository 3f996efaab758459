// A scanner on the Linux virtual link that a test plays by hand, for what
// the simulator never does: a socket that appears before it listens, one
// that listens and never greets (a stopped simulator, a stranger's
// program), odd descriptors and empty records.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/linux/hello_socket.h"
#include "link/linux/scanner_directory.h"

namespace scanwire::testing {

using Packet = std::vector<std::uint8_t>;

// The bytes of a hex text such as ScanReport gives.
inline Packet HexBytes(const std::string& hex) {
    Packet bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

class HandMadeScanner {
public:
    // The socket file appears at once, in the effective user's directory;
    // nothing listens on it yet.
    explicit HandMadeScanner(const std::string& name)
        : path_(link::ScannerDirectory(::geteuid()) + "/" + name),
          listener_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        link::EnsurePrivateDirectory(link::ScannerDirectory(::geteuid()));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::unlink(path_.c_str());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    HandMadeScanner(const HandMadeScanner&) = delete;
    HandMadeScanner& operator=(const HandMadeScanner&) = delete;
    ~HandMadeScanner() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
    }

    // Listens, and never accepts: a host's connect succeeds and no hello comes.
    void ListenSilently() { EXPECT_EQ(::listen(listener_, 16), 0); }

    // Listens and serves one host: the hello for `descriptor`, then
    // `packets` once `after` has passed (what comes at once is drained as
    // held before the open), then holds the connection until the host hangs up.
    void Serve(Packet descriptor, std::vector<Packet> packets, std::chrono::milliseconds after = {}) {
        EXPECT_EQ(::listen(listener_, 16), 0);
        server_ = std::thread([this, descriptor = std::move(descriptor), packets = std::move(packets), after] {
            ServeOne(descriptor, packets, after);
        });
    }

    bool Greeted() const { return greeted_; }

private:
    void ServeOne(const Packet& descriptor, const std::vector<Packet>& packets, std::chrono::milliseconds after) {
        int connection = -1;
        while (!stop_ && connection < 0) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 20) == 1) connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (connection < 0) return;
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) == 0) {
            greeted_ = link::SendHello(connection, descriptor, channel[1]);
            std::this_thread::sleep_for(after);
            for (const auto& packet : packets) ::send(connection, packet.data(), packet.size(), MSG_NOSIGNAL);
            while (!stop_) {
                pollfd hangup{connection, POLLIN, 0};
                if (::poll(&hangup, 1, 20) == 1) break;
            }
            ::close(channel[0]);
            ::close(channel[1]);
        }
        ::close(connection);
    }

    std::string path_;
    int listener_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> greeted_{false};
    std::thread server_;
};

}  // namespace scanwire::testing
