#include "core/workers.h"

#include <system_error>

#include "core/dispatcher.h"
#include "core/reader.h"
#include "core/watchdog.h"
#include "os/thread_local.h"
#include "os/thread_name.h"

namespace scanwire {

namespace {

SCANWIRE_THREAD_LOCAL bool onLibraryThread = false;

// Every worker begins the same way: it marks its thread as the library's,
// signals that it runs, ends at once if its run flag is already down, and
// otherwise repeats its cycle, testing the flag at the end of each.
template <class Cycle>
void RunWorker(DeviceSession& session, WorkerThread& worker, const char* name, Cycle cycle) {
    onLibraryThread = true;
    os::NameThisThread(name);
    session.StartEvent->Set();
    if (!worker.running) return;
    do {
        cycle();
    } while (worker.running);
}

// Starts one worker thread and waits until it has signalled that it runs.
template <class Cycle>
bool StartWorker(DeviceSession& session, WorkerThread& worker, const char* name, Cycle cycle) {
    auto& started = *session.StartEvent;
    started.Reset();
    worker.running = true;
    try {
        worker.thread.emplace([&session, &worker, name, cycle] { RunWorker(session, worker, name, cycle); });
    } catch (const std::system_error&) {
        worker.running = false;
        return false;  // the platform refused a thread
    }
    return started.Wait(ThreadStartLimit);
}

// Lowers the run flag and wakes the worker to see it; joined afterwards, so
// that the three end side by side.
template <class Wake>
void SignalStop(WorkerThread& worker, Wake wake) {
    if (!worker.running) return;
    worker.running = false;
    wake();
}

void Join(WorkerThread& worker) {
    if (!worker.thread) return;
    worker.thread->join();
    worker.thread.reset();
}

}  // namespace

bool StartWorkerThreads(LibraryState& lib, DeviceSession& session) {
    session.StartEvent = platform::Event::Create();
    session.SnAnswerEvent = platform::Event::Create();
    session.WatchdogWake = platform::Event::Create();
    if (!session.StartEvent || !session.SnAnswerEvent || !session.WatchdogWake) return false;

    return StartWorker(session, session.Watchdog, "scanwire-watch",
                       [&] { WatchdogCycle(session, lib.ReceiveTimeOut); }) &&
           StartWorker(session, session.Reader, "scanwire-read", [&] { ReaderCycle(session); }) &&
           StartWorker(session, session.Dispatcher, "scanwire-deliver", [&] { DispatcherCycle(session); });
}

void StopWorkerThreads(DeviceSession& session) {
    // Each sleeps until there is work, so each is woken to see its flag down.
    SignalStop(session.Watchdog, [&] { session.WatchdogWake->Set(); });
    SignalStop(session.Reader, [&] { session.ReadEvent->Set(); });
    SignalStop(session.Dispatcher, [&] { session.ring.WakeTaker(); });
    Join(session.Watchdog);
    Join(session.Reader);
    Join(session.Dispatcher);
}

bool OnLibraryThread() { return onLibraryThread; }

}  // namespace scanwire
