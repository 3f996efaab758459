#include "platform/linux/virtual/link_devices.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "descriptor/pos_scan_report.h"
#include "descriptor/report_descriptor.h"
#include "link/linux/hello_socket.h"
#include "link/linux/peer_trust.h"
#include "link/linux/scanner_directory.h"
#include "link/protocol.h"
#include "os/linux/wait.h"
#include "platform/linux/fd_report_device.h"
#include "platform/linux/virtual/channel_writer.h"

namespace scanwire::platform::linux_os {

namespace {

bool ConnectTo(int fd, const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminator must fit as well: sun_path has 108 bytes on Linux, so a path of 107
    // characters passes and one of 108 is refused.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

class VirtualScannerDevice final : public FdReportDevice {
public:
    VirtualScannerDevice(os::UniqueFd connection, std::optional<ReportLengths> lengths,
                         std::optional<PosScanLayout> posScan, os::UniqueFd outputChannel)
        : FdReportDevice(std::move(connection), lengths, posScan), writer_(std::move(outputChannel)) {}

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override {
        return writer_.Begin(report, finished);
    }
    WriteResult WaitWrite(Event& finished, Milliseconds limit) override { return writer_.Wait(finished, limit); }
    void CancelWrite() override { writer_.Cancel(); }

protected:
    ssize_t ReadReport(int fd, std::span<std::uint8_t> report) override {
        // A packet longer than the buffer is cut to it; MSG_TRUNC makes its
        // true length known, so it is never taken for a whole report.
        return ::recv(fd, report.data(), report.size(), MSG_TRUNC);
    }

    // A record of 0 bytes reads as the end does; only a hang-up with
    // nothing left behind it is the end.
    bool EmptyReadMeansGone(int fd) override {
        pollfd link{fd, POLLRDHUP, 0};
        if (::poll(&link, 1, 0) <= 0 || !(link.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) return false;
        int queued = 0;
        return ::ioctl(fd, SIOCINQ, &queued) != 0 || queued == 0;
    }

private:
    ChannelWriter writer_;
};

}  // namespace

ListedInterface ListedVirtualScanner(std::string socketPath) {
    const auto slash = socketPath.rfind('/');
    const auto ids =
        link::IdsInScannerName(std::string_view(socketPath).substr(slash == std::string::npos ? 0 : slash + 1));
    return {std::move(socketPath), InterfaceKind::VirtualScanner, ids};
}

std::vector<ListedInterface> ListVirtualScanners() {
    std::vector<ListedInterface> scanners;
    for (auto& socketPath : link::ListScannerSockets()) scanners.push_back(ListedVirtualScanner(std::move(socketPath)));
    return scanners;
}

OpenResult OpenVirtualScanner(const std::string& socketPath, const OpenWait& wait) {
    os::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return {OpenFault::SystemRefused, socketPath + ": the system refused a socket: " + std::strerror(errno)};
    if (!ConnectTo(fd.get(), socketPath)) {
        return {OpenFault::NotFound, socketPath + ": no scanner serves it: " + std::strerror(errno)};
    }
    if (!link::PeerIsTrusted(fd.get())) return {OpenFault::NoAccess, socketPath + ": served by another user"};

    // A wake-up ends the wait (a poll leaves out a descriptor of -1).
    pollfd ready[] = {{fd.get(), POLLIN, 0}, {wait.wake ? static_cast<int>(wait.wake->NativeHandle()) : -1, POLLIN, 0}};
    if (!os::PollUntil(ready, wait.answerLimit.value_or(link::HelloLimit)) || !(ready[0].revents & POLLIN)) {
        return {OpenFault::Busy, socketPath + ": no hello in time (a host has it open?)"};
    }
    auto hello = link::ReceiveHello(fd.get());
    if (!hello) return {OpenFault::NotAScanner, socketPath + ": no scanner's hello"};

    auto device =
        MakeVirtualScannerDevice(std::move(fd), descriptor::ParseReportLengths(hello->descriptor),
                                 std::move(hello->outputChannel), descriptor::FindPosScanLayout(hello->descriptor));
    static_cast<FdReportDevice&>(*device).DeclareKeyboard(descriptor::FindKeyboardLayout(hello->descriptor));
    return {std::move(device)};
}

std::unique_ptr<Device> MakeVirtualScannerDevice(os::UniqueFd connection, std::optional<ReportLengths> lengths,
                                                 os::UniqueFd outputChannel, std::optional<PosScanLayout> posScan) {
    return std::make_unique<VirtualScannerDevice>(std::move(connection), lengths, posScan, std::move(outputChannel));
}

}  // namespace scanwire::platform::linux_os
