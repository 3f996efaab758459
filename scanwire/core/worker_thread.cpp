#include "core/worker_thread.h"

#include <system_error>

#include "core/limits.h"
#include "os/thread_local.h"
#include "os/thread_name.h"

namespace scanwire {

namespace {

SCANWIRE_THREAD_LOCAL bool onLibraryThread = false;

}  // namespace

bool WorkerThread::Start(const char* name, platform::Event& started, std::function<void()> cycle) {
    started.Reset();
    running_ = true;
    // Every worker begins the same way: it marks its thread as the library's,
    // signals that it runs, ends at once if its run flag is already down, and
    // otherwise repeats its cycle, testing the flag at the end of each.
    const auto run = [this, name, &started, cycle = std::move(cycle)] {
        onLibraryThread = true;
        os::NameThisThread(name);
        started.Set();
        if (!running_) return;
        do {
            cycle();
        } while (running_);
    };
    try {
        thread_.emplace(run);
    } catch (const std::system_error&) {
        running_ = false;
        return false;  // the platform refused a thread
    }
    return started.Wait(ThreadStartLimit);
}

void WorkerThread::SignalStop(const std::function<void()>& wake) {
    if (!running_) return;
    running_ = false;
    wake();
}

void WorkerThread::Join() {
    if (!thread_) return;
    thread_->join();
    thread_.reset();
}

bool OnLibraryThread() { return onLibraryThread; }

}  // namespace scanwire
