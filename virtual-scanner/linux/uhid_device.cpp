#include "uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace scanwire::sim {

namespace {

void CopyText(const std::string& text, std::uint8_t* into, std::size_t capacity) {
    const std::size_t n = std::min(text.size(), capacity - 1);  // room for the terminating zero
    std::copy_n(text.begin(), n, into);
    into[n] = 0;
}

}  // namespace

UhidDevice::UhidDevice() : fd_(::open(UhidPath, O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (!fd_) throw std::runtime_error(std::string("cannot open ") + UhidPath + ": " + std::strerror(errno));
}

void UhidDevice::Create(const UhidIdentity& identity, std::span<const std::uint8_t> descriptor) {
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    if (descriptor.size() > sizeof create.rd_data) throw std::runtime_error("report descriptor too long for uhid");
    CopyText(identity.name, create.name, sizeof create.name);
    CopyText(identity.uniq, create.uniq, sizeof create.uniq);
    create.rd_size = static_cast<__u16>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = identity.vendorId;
    create.product = identity.productId;
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    if (!Write(&event, sizeof event)) {
        throw std::runtime_error(std::string("uhid refused the device: ") + std::strerror(errno));
    }
}

void UhidDevice::Destroy() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    Write(&event, sizeof event);
}

bool UhidDevice::SendInput(std::span<const std::uint8_t> report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    if (report.size() > sizeof event.u.input2.data) return false;
    event.u.input2.size = static_cast<__u16>(report.size());
    std::copy(report.begin(), report.end(), event.u.input2.data);
    return Write(&event, sizeof event);
}

UhidEvent UhidDevice::ReadEvent() {
    uhid_event event{};
    ssize_t got;
    do {
        got = ::read(fd_.get(), &event, sizeof event);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return {};

    switch (event.type) {
    case UHID_OPEN:
        return {UhidEvent::Kind::Opened, {}};
    case UHID_CLOSE:
        return {UhidEvent::Kind::Closed, {}};
    case UHID_OUTPUT: {
        const auto& output = event.u.output;
        const std::size_t size = std::min<std::size_t>(output.size, sizeof output.data);
        return {UhidEvent::Kind::Output, {output.data, output.data + size}};
    }
    // The kernel waits for an answer (seconds) before it gives up: refuse at once.
    case UHID_GET_REPORT:
        Refuse(UHID_GET_REPORT_REPLY, event.u.get_report.id);
        return {};
    case UHID_SET_REPORT:
        Refuse(UHID_SET_REPORT_REPLY, event.u.set_report.id);
        return {};
    default:
        return {};  // start and stop tell nothing the scanner acts on
    }
}

void UhidDevice::Refuse(std::uint32_t replyType, std::uint32_t requestId) {
    uhid_event reply{};
    reply.type = replyType;
    // Both replies start with the request's ID and an error number.
    auto& answer = reply.u.set_report_reply;
    static_assert(offsetof(uhid_get_report_reply_req, id) == offsetof(uhid_set_report_reply_req, id) &&
                  offsetof(uhid_get_report_reply_req, err) == offsetof(uhid_set_report_reply_req, err));
    answer.id = requestId;
    answer.err = EIO;
    Write(&reply, sizeof reply);
}

bool UhidDevice::Write(const void* event, std::size_t size) {
    ssize_t written;
    do {
        written = ::write(fd_.get(), event, size);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(size);
}

}  // namespace scanwire::sim
