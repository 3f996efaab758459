#include "platform/linux/hidraw/hidraw_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "diagnostics/log.h"
#include "os/linux/wait.h"
#include "platform/linux/fd_report_device.h"
#include "platform/linux/hidraw/evdev_grab.h"

namespace scanwire::platform::linux_os {

namespace {

// Empty when the kernel does not give it.
std::optional<hidraw_report_descriptor> ReadDescriptor(int fd) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
    return descriptor;
}

// The device's own copy of an output report, written from in place.
struct OutputReport {
    std::array<std::uint8_t, MaxReportBytes> bytes{};
    std::size_t length = 0;
};

// What the writing thread uses. It keeps its own share, so a thread still
// stuck in the kernel when the device closes uses nothing freed.
struct WriterState {
    os::UniqueFd fd;              // a duplicate of the device's
    std::optional<Event> giveUp;  // ends a wait for room in the device

    std::mutex mutex;
    std::condition_variable work;
    bool stopping = false;

    // A report handed over while a given-up one is still in the kernel goes
    // into the other copy, never into the one the kernel may be reading.
    std::array<OutputReport, 2> reports;
    OutputReport* waiting = nullptr;  // handed over, not yet taken by the thread
    OutputReport* writing = nullptr;  // the thread's, until write() returns
    bool abandoned = false;           // the caller gave it up: its outcome goes nowhere

    Event* finished = nullptr;  // the caller's, only while it waits
    std::optional<WriteResult> outcome;
};

// One write() of the whole report. A descriptor in non-blocking mode that
// has no room yet is waited on, unless the caller gives the write up.
WriteResult WriteWhole(int fd, std::span<const std::uint8_t> report, Event& giveUp) {
    // Given up between the hand-over and now: it never goes out.
    if (giveUp.Wait(Milliseconds{0})) return {WriteProgress::Failed, 0};
    for (;;) {
        const ssize_t written = ::write(fd, report.data(), report.size());
        if (written >= 0) return {WriteProgress::Completed, static_cast<std::size_t>(written)};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {WriteProgress::Failed, 0};
        pollfd fds[] = {{fd, POLLOUT, 0}, {static_cast<int>(giveUp.NativeHandle()), POLLIN, 0}};
        if (!os::PollUntil(fds, std::nullopt) || (fds[1].revents & POLLIN)) return {WriteProgress::Failed, 0};
    }
}

void RunWriter(std::shared_ptr<WriterState> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->work.wait(lock, [&] { return state->stopping || state->waiting; });
        if (state->stopping) return;
        state->writing = std::exchange(state->waiting, nullptr);
        const OutputReport& report = *state->writing;
        state->abandoned = false;
        state->giveUp->Reset();
        lock.unlock();

        const WriteResult result =
            WriteWhole(state->fd.get(), std::span(report.bytes).first(report.length), *state->giveUp);

        lock.lock();
        state->writing = nullptr;
        if (state->abandoned) continue;
        state->outcome = result;
        if (state->finished) state->finished->Set();
    }
}

// hidraw's write() blocks until the report has gone out, whatever the file's
// mode, so a thread of the device's own writes each report from the device's
// copy: the caller can give up after its limit and keeps nothing in use.
class HidrawDevice final : public FdReportDevice {
public:
    // `output` is a duplicate of `fd` for the writing thread, so a write still
    // under way when the device closes can end on its own.
    HidrawDevice(os::UniqueFd fd, os::UniqueFd output, std::optional<ReportLengths> lengths,
                 std::optional<PosScanLayout> posScan)
        : FdReportDevice(std::move(fd), lengths, posScan),
          numbersNoReports_(lengths && !lengths->usesReportIds),
          writer_(std::make_shared<WriterState>()) {
        writer_->fd = std::move(output);
        writer_->giveUp = Event::Create();
    }

    ~HidrawDevice() override {
        bool stuck = false;
        {
            std::lock_guard lock(writer_->mutex);
            writer_->stopping = true;
            writer_->finished = nullptr;
            stuck = writer_->writing != nullptr;
            if (writer_->giveUp) writer_->giveUp->Set();
        }
        writer_->work.notify_one();
        if (!writerThread_.joinable()) return;
        // A write blocked in the kernel ends within the USB stack's own
        // time-out; closing the device does not wait for it.
        if (stuck) {
            writerThread_.detach();
        } else {
            writerThread_.join();
        }
    }

    WriteResult BeginWrite(std::span<const std::uint8_t> report, Event& finished) override {
        if (report.empty() || report.size() > MaxReportBytes || !writer_->fd || !writer_->giveUp) {
            return {WriteProgress::Failed, 0};
        }
        if (!writerThread_.joinable()) {  // started with the first write
            try {
                writerThread_ = std::thread(RunWriter, writer_);
            } catch (const std::exception&) {  // no thread, or no memory for one
                return {WriteProgress::Failed, 0};
            }
        }
        {
            std::lock_guard lock(writer_->mutex);
            OutputReport& copy = writer_->writing == &writer_->reports[0] ? writer_->reports[1] : writer_->reports[0];
            std::copy(report.begin(), report.end(), copy.bytes.begin());
            // hidraw takes a leading 0 as "no report ID" and sends the rest, so
            // a device that numbers no reports gets the report without its ID byte.
            if (numbersNoReports_) copy.bytes[0] = 0;
            copy.length = report.size();
            writer_->waiting = &copy;
            writer_->outcome.reset();
            writer_->finished = &finished;
        }
        writer_->work.notify_one();
        return {WriteProgress::Queued, 0};
    }

    // hidraw keeps a queue per open file, begun empty at the open: anything
    // read from it has come since, and is a fresh scan.
    bool DiscardHeldInput() override { return true; }

    WriteResult WaitWrite(Event& finished, Milliseconds limit) override {
        if (!finished.Wait(limit)) return {WriteProgress::Queued, 0};
        std::lock_guard lock(writer_->mutex);
        if (!writer_->outcome) return {WriteProgress::Queued, 0};
        writer_->finished = nullptr;
        return *std::exchange(writer_->outcome, std::nullopt);
    }

    void CancelWrite() override {
        std::lock_guard lock(writer_->mutex);
        if (writer_->waiting) {
            writer_->waiting = nullptr;  // never started: it never goes out
        } else if (writer_->writing) {
            writer_->abandoned = true;
            writer_->giveUp->Set();
        }
        writer_->finished = nullptr;
        writer_->outcome.reset();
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

public:
    // A keyboard's event nodes, held while the device is open.
    void Hold(EvdevGrab grab) { grab_ = std::move(grab); }

private:
    const bool numbersNoReports_;
    EvdevGrab grab_;
    std::array<std::uint8_t, MaxReportBytes + 1> overlongCheck_{};  // the reading thread's
    std::shared_ptr<WriterState> writer_;
    std::thread writerThread_;
};

}  // namespace

namespace {

OpenFault FaultOfOpen(int error) {
    switch (error) {
    case ENOENT:
        return OpenFault::NotFound;
    case EACCES:
    case EPERM:
        return OpenFault::NoAccess;
    case EBUSY:
        return OpenFault::Busy;
    case ENODEV:
    case ENXIO:
    case EIO:
        return OpenFault::Gone;
    default:
        return OpenFault::SystemRefused;
    }
}

}  // namespace

OpenResult OpenHidraw(const HidrawNode& node) {
    os::UniqueFd fd(::open(node.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        const OpenFault fault = FaultOfOpen(error);
        std::string detail = node.devicePath + ": " + std::strerror(error);
        if (fault == OpenFault::NoAccess) {
            detail +=
                ": this user may not use it; a udev rule grants access: 70-scanwire.rules with the scanner's IDs in "
                "/etc/udev/rules.d/";
        }
        return {fault, std::move(detail)};
    }
    const auto descriptor = ReadDescriptor(fd.get());
    if (!descriptor) return {MakeHidrawDevice(std::move(fd), std::nullopt)};
    const std::span<const std::uint8_t> bytes(descriptor->value, descriptor->size);
    auto device =
        MakeHidrawDevice(std::move(fd), descriptor::ParseReportLengths(bytes), descriptor::FindPosScanLayout(bytes));
    const auto keyboard = descriptor::FindKeyboardLayout(bytes);
    auto& hidraw = static_cast<HidrawDevice&>(*device);
    hidraw.DeclareKeyboard(keyboard);
    // A scanner in keyboard mode would also type into whatever has focus.
    if (keyboard) hidraw.Hold(EvdevGrab::Take(node.devicePath.substr(node.devicePath.rfind('/') + 1)));
    return {std::move(device)};
}

std::unique_ptr<Device> MakeHidrawDevice(os::UniqueFd fd, std::optional<ReportLengths> lengths,
                                         std::optional<PosScanLayout> posScan) {
    os::UniqueFd output(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    return std::make_unique<HidrawDevice>(std::move(fd), std::move(output), lengths, posScan);
}

}  // namespace scanwire::platform::linux_os
