#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "os/standard_error.h"
#include "os/thread_name.h"

namespace scanwire::os {

namespace {

void WriteWhole(HANDLE error, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!::WriteFile(error, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

// Windows cannot tell whether a console or a pipe would take a write at
// once (a console in selection mode, a pipe nobody reads, wait in WriteFile).
// A thread of its own does that waiting: callers hand it lines through a
// short queue, and a full queue means standard error is not taking them.
class ErrorWriter {
public:
    bool Offer(HANDLE error, std::string_view text) {
        std::lock_guard lock(mutex_);
        if (lines_.size() >= QueuedLines || !Started()) return false;
        try {
            lines_.emplace_back(text);
        } catch (const std::exception&) {
            return false;
        }
        error_ = error;
        ready_.notify_one();
        return true;
    }

    // At unload. The lock is only tried: the process may have ended the
    // writer thread while it held it.
    void Flush() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock) return;
        for (const auto& line : lines_) WriteWhole(error_, line);
        lines_.clear();
    }

private:
    static constexpr std::size_t QueuedLines = 256;

    // With the lock held. The thread runs this DLL's code until the process
    // ends, so the DLL is pinned: unloading it would pull that code away.
    bool Started() {
        if (started_) return true;
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(&TryWriteStandardError), &self);
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::exception&) {
            return false;
        }
        started_ = true;
        return true;
    }

    void Run() {
        NameThisThread("scanwire-log");
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return !lines_.empty(); });
            const std::string line = std::move(lines_.front());
            lines_.pop_front();
            const HANDLE error = error_;
            lock.unlock();
            WriteWhole(error, line);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    HANDLE error_ = nullptr;
    bool started_ = false;
};

// Never destroyed: its thread may still write while the process exits.
ErrorWriter& Writer() {
    static ErrorWriter& writer = *new ErrorWriter;
    return writer;
}

}  // namespace

bool TryWriteStandardError(std::string_view text) {
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
    // A file on disk takes a write without waiting on anyone.
    if (::GetFileType(error) == FILE_TYPE_DISK) {
        WriteWhole(error, text);
        return true;
    }
    return Writer().Offer(error, text);
}

void FlushStandardError() { Writer().Flush(); }

}  // namespace scanwire::os
