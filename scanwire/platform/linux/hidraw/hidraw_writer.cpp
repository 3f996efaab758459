#include "platform/linux/hidraw/hidraw_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <exception>

#include "os/linux/unique_fd.h"
#include "os/linux/wait.h"

namespace scanwire::platform::linux_os {

// Everything the writing thread uses; it keeps its own share, so a thread
// still stuck in the kernel when the device closes uses nothing freed.
struct HidrawWriter::Shared {
    os::UniqueFd fd;
    std::optional<Event> giveUp;  // ends a wait for room in the device

    std::mutex mutex;
    std::condition_variable work;
    bool stopping = false;

    // The report handed over and not yet taken by the thread.
    bool reportWaiting = false;
    ReportCopy report{};
    std::size_t length = 0;

    // The report the thread is writing.
    bool writing = false;
    bool abandoned = false;  // the caller gave it up: its outcome goes nowhere

    Event* finished = nullptr;  // the caller's, only while it waits
    std::optional<WriteResult> outcome;
};

namespace {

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

}  // namespace

HidrawWriter::HidrawWriter(int fd) : shared_(std::make_shared<Shared>()) {
    shared_->fd = os::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    shared_->giveUp = Event::Create();
}

HidrawWriter::~HidrawWriter() {
    bool stuck = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->finished = nullptr;
        stuck = shared_->writing;
        if (shared_->giveUp) shared_->giveUp->Set();
    }
    shared_->work.notify_one();
    if (!thread_.joinable()) return;
    // A write blocked in the kernel ends within the USB stack's own time-out;
    // closing the device does not wait for it.
    if (stuck) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void HidrawWriter::Run(std::shared_ptr<Shared> shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->work.wait(lock, [&] { return shared->stopping || shared->reportWaiting; });
        if (shared->stopping) return;
        ReportCopy report = shared->report;
        const std::size_t length = shared->length;
        shared->reportWaiting = false;
        shared->writing = true;
        shared->abandoned = false;
        shared->giveUp->Reset();
        lock.unlock();

        const WriteResult result = WriteWhole(shared->fd.get(), std::span(report).first(length), *shared->giveUp);

        lock.lock();
        shared->writing = false;
        if (shared->abandoned) continue;
        shared->outcome = result;
        if (shared->finished) shared->finished->Set();
    }
}

WriteResult HidrawWriter::Begin(std::span<const std::uint8_t> report, Event& finished) {
    if (!shared_->fd || !shared_->giveUp) return {WriteProgress::Failed, 0};
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(Run, shared_);
        } catch (const std::exception&) {  // no thread, or no memory for one
            return {WriteProgress::Failed, 0};
        }
    }
    {
        std::lock_guard lock(shared_->mutex);
        std::copy(report.begin(), report.end(), shared_->report.begin());
        shared_->length = report.size();
        shared_->reportWaiting = true;
        shared_->outcome.reset();
        shared_->finished = &finished;
    }
    shared_->work.notify_one();
    return {WriteProgress::Queued, 0};
}

WriteResult HidrawWriter::Wait(Event& finished, Milliseconds limit) {
    if (!finished.Wait(limit)) return {WriteProgress::Queued, 0};
    std::lock_guard lock(shared_->mutex);
    if (!shared_->outcome) return {WriteProgress::Queued, 0};
    const WriteResult result = *shared_->outcome;
    shared_->outcome.reset();
    shared_->finished = nullptr;
    return result;
}

void HidrawWriter::Cancel() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->reportWaiting) {
        shared_->reportWaiting = false;  // never started: it never goes out
    } else if (shared_->writing) {
        shared_->abandoned = true;
        shared_->giveUp->Set();
    }
    shared_->finished = nullptr;
    shared_->outcome.reset();
}

}  // namespace scanwire::platform::linux_os
