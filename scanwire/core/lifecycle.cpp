// OpenDevice, CloseDevice, SetCallback and SetReceiveTimeOut: the life cycle
// of an open device and the two settings a host makes.
#include <exception>
#include <thread>

#include "core/discovery.h"
#include "core/library_state.h"
#include "core/worker_threads.h"
#include "diagnostics/log.h"
#include "scanwire/scanwire.h"

namespace scanwire {

namespace {

// Starts one worker thread and waits until it has signalled that it runs.
// A thread the platform refuses throws; OpenDevice turns that into false.
bool StartWorker(std::optional<std::thread>& thread, void (*procedure)(), platform::Event& started) {
    thread.emplace(procedure);
    return started.Wait(ThreadStartLimit);
}

// Watchdog, reader, dispatcher: each only after the previous one runs.
bool StartWorkerThreads(LibraryState& lib) {
    lib.StartEvent = platform::Event::Create();
    if (!lib.StartEvent) return false;
    auto& started = *lib.StartEvent;

    lib.WatchdogRunning = true;
    lib.timing.MessageInProgress = false;
    lib.timing.RestartTiming = false;
    lib.timing.ElapsedMs = 0;
    lib.timing.TimeOutExpired = false;
    if (!StartWorker(lib.WatchdogThread, WatchdogThreadProc, started)) return false;
    started.Reset();

    lib.ReaderRunning = true;
    lib.RegisteredCallback = nullptr;
    lib.SnRequestPending = false;
    lib.SnAnswerEvent = platform::Event::Create();
    if (!lib.SnAnswerEvent) return false;
    if (!StartWorker(lib.ReaderThread, ReaderThreadProc, started)) return false;
    started.Reset();

    lib.DispatcherRunning = true;
    return StartWorker(lib.DispatcherThread, DispatcherThreadProc, started);
}

void StopWorker(std::atomic<bool>& running, std::optional<std::thread>& thread,
                platform::Event* wake) {
    if (!running) return;
    running = false;
    if (wake) wake->Set();
    if (thread) {
        thread->join();
        thread.reset();
    }
}

}  // namespace

void RunWorker(std::atomic<bool>& running, void (*cycle)(LibraryState&)) {
    auto& lib = Library();
    lib.StartEvent->Set();
    if (!running) return;
    do {
        cycle(lib);
    } while (running);
}

}  // namespace scanwire

using namespace scanwire;

namespace {

bool OpenAndStart(int vid, int pid) {
    auto& lib = Library();

    switch (FindAndPrepareDevice(vid, pid)) {
        case PrepareResult::Refused:
            return false;  // nothing was kept: the library is Closed
        case PrepareResult::Failed:
            CloseDevice();  // releases what the attempt took
            return false;
        case PrepareResult::Prepared:
            break;
    }
    if (!StartWorkerThreads(lib)) {
        SCANWIRE_LOG_ERROR("open: the worker threads did not start (an event refused, or a thread not running within %lld ms)", static_cast<long long>(ThreadStartLimit.count()));
        CloseDevice();
        return false;
    }
    return true;
}

}  // namespace

extern "C" bool OpenDevice(int vid, int pid) {
    if (Library().DeviceHandle) CloseDevice();
    try {
        return OpenAndStart(vid, pid);
    } catch (const std::exception&) {
        // No memory or no thread somewhere on the way: a host learns only false.
        SCANWIRE_LOG_EXCEPTION("open: a thread or memory was refused");
        CloseDevice();
        return false;
    }
}

extern "C" bool CloseDevice(void) {
    auto& lib = Library();

    // Watchdog first, reader second, dispatcher last; nothing is released
    // until all three have ended.
    StopWorker(lib.WatchdogRunning, lib.WatchdogThread, nullptr);
    StopWorker(lib.ReaderRunning, lib.ReaderThread, lib.ReadEvent ? &*lib.ReadEvent : nullptr);
    StopWorker(lib.DispatcherRunning, lib.DispatcherThread, nullptr);
    if (lib.DeviceHandle) SCANWIRE_LOG_INFO("close: the device is closed");

    lib.ReadEvent.reset();
    lib.WriteEvent.reset();
    lib.DeviceHandle.reset();

    lib.RegisteredCallback = nullptr;

    lib.SnAnswerEvent.reset();
    lib.StartEvent.reset();
    lib.PendingMessages.reset();

    lib.ring.DataArea.reset();
    lib.ring.SlotData.reset();
    lib.ring.SlotLength.reset();
    lib.reassembly.ReassemblyBuffer.reset();
    lib.ring.SlotStatus.reset();
    lib.InputReportByteLength = 0;
    lib.OutputReportByteLength = 0;
    return true;
}

extern "C" int SetCallback(ReceiveCallback fn) {
    Library().RegisteredCallback = fn;
    return 0;
}

extern "C" bool SetReceiveTimeOut(int ms) {
    if (ms < MinReceiveTimeOutMs || ms > MaxReceiveTimeOutMs) return false;
    Library().ReceiveTimeOut = ms;
    return true;
}
