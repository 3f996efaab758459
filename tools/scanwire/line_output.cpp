#include "line_output.h"

#include <thread>
#include <utility>

#include "output_stream.h"

namespace scanwire::tool {

namespace {

// About a hundred of the longest messages in hex: enough for any pause a
// reader takes, bounded while stdout stays stalled.
constexpr std::size_t MaxQueuedBytes = std::size_t{1} << 20;

}  // namespace

std::shared_ptr<LineOutput> LineOutput::Start(void (*wake)()) {
    auto output = std::make_shared<LineOutput>(wake);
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
        entries_.push_back({Stream::Out, std::move(line)});
    }
    changed_.notify_all();
}

void LineOutput::Note(std::string note) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({Stream::Err, std::move(note)});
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

void LineOutput::Wake() const { wake_(); }

void LineOutput::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !entries_.empty(); });
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        if (entry.stream == Stream::Out) queuedBytes_ -= entry.text.size();
        const unsigned long dropped = failed_ ? 0 : std::exchange(dropped_, 0);
        writing_ = true;
        lock.unlock();

        std::string why;
        if (dropped > 0) {
            WriteAll(Stream::Err,
                     "scanwire: " + std::to_string(dropped) + " messages not shown: the output did not keep up\n", why);
        }
        const bool wrote = WriteAll(entry.stream, entry.text, why);

        lock.lock();
        writing_ = false;
        if (!wrote && entry.stream == Stream::Out && !failed_) {
            failed_ = true;
            for (auto it = entries_.begin(); it != entries_.end();) {
                it = it->stream == Stream::Out ? entries_.erase(it) : it + 1;
            }
            queuedBytes_ = 0;
            entries_.push_back({Stream::Err, "scanwire: the output could not be written: " + why + "\n"});
            Wake();
        }
        if (WrittenLocked() && wakeWhenWritten_) Wake();
        changed_.notify_all();
    }
}

}  // namespace scanwire::tool
