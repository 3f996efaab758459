#include "platform/linux/hidraw/hidraw_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "diagnostics/log.h"
#include "platform/linux/fd_report_device.h"
#include "platform/linux/hidraw/hidraw_writer.h"

namespace scanwire::platform::linux_os {

namespace {

std::optional<ReportLengths> ReadDescriptorLengths(int fd) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
    return descriptor::ParseReportLengths(std::span<const std::uint8_t>(descriptor.value, descriptor.size));
}

class HidrawDevice final : public FdReportDevice {
public:
    HidrawDevice(os::UniqueFd fd, std::optional<ReportLengths> lengths,
                 std::unique_ptr<ReportWriter> writer)
        : FdReportDevice(std::move(fd), lengths, std::move(writer)),
          numbersNoReports_(lengths && !lengths->usesReportIds) {}

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override {
        if (!numbersNoReports_ || report.empty() || report.size() > MaxReportBytes) {
            return FdReportDevice::BeginWrite(report, finished);
        }
        // hidraw takes a leading 0 as "no report ID" and sends the rest, so the
        // device gets the report without its ID byte.
        ReportCopy unnumbered;
        std::copy(report.begin(), report.end(), unnumbered.begin());
        unnumbered[0] = 0;
        return FdReportDevice::BeginWrite(std::span(unnumbered).first(report.size()), finished);
    }

protected:
    ssize_t ReadReport(int fd, std::span<std::uint8_t> report) override {
        // A device that numbers no reports sends none of the ID byte; the logic
        // always sees the report ID first, so put a 0 there as the host stack does.
        if (!numbersNoReports_) return ReadCut(fd, report);
        const ssize_t count = ReadCut(fd, report.subspan(1));
        if (count <= 0) return count;
        report[0] = 0;
        return count + 1;
    }

private:
    // hidraw cuts a report longer than the read to the read's size without a
    // word. Reading one byte more shows that it was longer: the count then
    // exceeds the buffer, so the report is never taken for a whole one.
    ssize_t ReadCut(int fd, std::span<std::uint8_t> into) {
        if (into.size() >= overlongCheck_.size()) return ::read(fd, into.data(), into.size());
        const ssize_t count = ::read(fd, overlongCheck_.data(), into.size() + 1);
        if (count > 0) {
            std::copy_n(overlongCheck_.begin(), std::min(static_cast<std::size_t>(count), into.size()), into.begin());
        }
        return count;
    }

    const bool numbersNoReports_;
    std::array<std::uint8_t, MaxReportBytes + 1> overlongCheck_{};  // the reading thread's
};

}  // namespace

std::unique_ptr<Device> OpenHidraw(const HidrawNode& node) {
    os::UniqueFd fd(::open(node.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        SCANWIRE_LOG_ERROR("open: %s: %s%s", node.devicePath.c_str(), std::strerror(errno),
                           errno == EACCES || errno == EPERM
                               ? ": this user may not use it; a udev rule grants access: 70-scanwire.rules with the scanner's IDs in /etc/udev/rules.d/"
                               : "");
        return nullptr;
    }
    const auto lengths = ReadDescriptorLengths(fd.get());
    return MakeHidrawDevice(std::move(fd), lengths);
}

std::unique_ptr<Device> MakeHidrawDevice(os::UniqueFd fd, std::optional<ReportLengths> lengths) {
    auto writer = std::make_unique<HidrawWriter>(fd.get());
    return std::make_unique<HidrawDevice>(std::move(fd), lengths, std::move(writer));
}

}  // namespace scanwire::platform::linux_os
