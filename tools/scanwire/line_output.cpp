#include "line_output.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace scanwire::tool {

namespace {

// About a hundred of the longest messages in hex: enough for any pause a
// reader takes, bounded while stdout stays stalled.
constexpr std::size_t MaxQueuedBytes = std::size_t{1} << 20;

// Writes all of `text`, waiting as long as the reader takes; false (errno
// set) when the descriptor refuses it.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote >= 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor someone made non-blocking: wait for room.
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, -1);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<LineOutput> LineOutput::Start(int wakeSignal) {
    auto output = std::make_shared<LineOutput>(wakeSignal);
    // Detached, holding its own reference: a thread stuck in write() on a
    // stalled stdout must not keep the command from ending.
    std::thread([output] { output->Run(); }).detach();
    return output;
}

void LineOutput::Line(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (failed_ || queuedBytes_ + line.size() > MaxQueuedBytes) {
            ++dropped_;
            ++droppedEver_;
            return;
        }
        queuedBytes_ += line.size();
        entries_.push_back({STDOUT_FILENO, std::move(line)});
    }
    changed_.notify_all();
}

void LineOutput::Note(std::string note) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({STDERR_FILENO, std::move(note)});
    }
    changed_.notify_all();
}

void LineOutput::WakeWhenWritten() {
    std::lock_guard lock(mutex_);
    wakeWhenWritten_ = true;
}

bool LineOutput::Written() const {
    std::lock_guard lock(mutex_);
    return WrittenLocked();
}

bool LineOutput::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

bool LineOutput::WaitWritten(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // After a failure only notes wait: the one that says so among them.
    changed_.wait_until(lock, deadline, [&] { return WrittenLocked(); });
    return WrittenLocked() && !failed_ && droppedEver_ == 0;
}

void LineOutput::Wake() const { ::kill(::getpid(), wakeSignal_); }

void LineOutput::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !entries_.empty(); });
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        if (entry.fd == STDOUT_FILENO) queuedBytes_ -= entry.text.size();
        const unsigned long dropped = failed_ ? 0 : std::exchange(dropped_, 0);
        writing_ = true;
        lock.unlock();

        if (dropped > 0) {
            WriteAll(STDERR_FILENO, "scanwire: " + std::to_string(dropped) +
                                        " messages not shown: the output did not keep up\n");
        }
        const bool wrote = WriteAll(entry.fd, entry.text);
        const int error = errno;

        lock.lock();
        writing_ = false;
        if (!wrote && entry.fd == STDOUT_FILENO && !failed_) {
            failed_ = true;
            for (auto it = entries_.begin(); it != entries_.end();) {
                it = it->fd == STDOUT_FILENO ? entries_.erase(it) : it + 1;
            }
            queuedBytes_ = 0;
            entries_.push_back({STDERR_FILENO, std::string("scanwire: the output could not be written: ") +
                                                   std::strerror(error) + "\n"});
            Wake();
        }
        if (WrittenLocked() && wakeWhenWritten_) Wake();
        changed_.notify_all();
    }
}

}  // namespace scanwire::tool
