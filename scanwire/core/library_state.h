// The library's one process-wide state. Fields keep the names the library's
// design uses; each group is written as its comment says. Fields shared
// between threads are atomics, each written by one side at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "platform/platform.h"
#include "scanwire/scanwire.h"

namespace scanwire {

inline constexpr int MaxReportLength = static_cast<int>(platform::MaxReportBytes);
inline constexpr int InputQueueReports = 512;
inline constexpr int DataAreaBytes = 65536;
inline constexpr int SlotCount = 4096;
inline constexpr int ReassemblyBytes = 4096;
inline constexpr int MaxMessageLength = ReassemblyBytes - 1;

inline constexpr platform::Milliseconds ThreadStartLimit{5000};
inline constexpr platform::Milliseconds DrainReadLimit{100};
inline constexpr platform::Milliseconds PollInterval{1};
inline constexpr platform::Milliseconds OutputReportLimit{100};
inline constexpr platform::Milliseconds SnAnswerLimit{500};

inline constexpr int DefaultReceiveTimeOutMs = 100;
inline constexpr int MinReceiveTimeOutMs = 50;
inline constexpr int MaxReceiveTimeOutMs = 5000;

// ReleaseMark before the dispatcher has released anything.
inline constexpr std::int32_t NoReleaseMark = -1;

struct MessageRing {
    std::unique_ptr<std::uint8_t[]> DataArea;
    std::unique_ptr<std::uint16_t[]> SlotData;  // where each slot's message starts
    std::unique_ptr<std::uint16_t[]> SlotLength;
    std::unique_ptr<MessageStatus[]> SlotStatus;

    // Reader thread only.
    int WriteSlot = 0;
    int WriteOffset = 0;
    std::uint32_t CommittedMessages = 0;

    // Dispatcher thread only.
    int ReadSlot = 0;

    // Written by the dispatcher after a message's callback has returned,
    // read by the reader before it reuses space: release/acquire.
    std::atomic<std::int32_t> ReleaseMark{NoReleaseMark};
    std::atomic<std::uint32_t> ReleasedMessages{0};
};

struct Reassembly {
    std::unique_ptr<std::uint8_t[]> ReassemblyBuffer;
    std::uint32_t ReassemblyLength = 0;
    bool ReassemblyOverflow = false;
};

// Shared by the reader thread and the watchdog thread.
struct ReceiveTiming {
    std::atomic<bool> MessageInProgress{false};
    std::atomic<bool> RestartTiming{false};
    std::atomic<bool> TimeOutExpired{false};
    // Watchdog thread only.
    std::uint32_t ElapsedMs = 0;
    std::uint32_t LastTick = 0;
};

// The data of the last accepted serial-number answer. Written by the
// dispatcher before it signals SnAnswerEvent, read by a caller only after
// that signal; never cleared.
struct SerialNumberStore {
    std::uint16_t Length = 0;
    std::array<std::uint8_t, 16> Data{};
};

struct LibraryState {
    std::unique_ptr<platform::Device> DeviceHandle;
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;

    std::optional<platform::Event> ReadEvent;
    std::optional<platform::Event> WriteEvent;
    std::optional<platform::Event> StartEvent;
    std::optional<platform::Event> SnAnswerEvent;
    std::optional<platform::Semaphore> PendingMessages;

    std::optional<std::thread> WatchdogThread;
    std::optional<std::thread> ReaderThread;
    std::optional<std::thread> DispatcherThread;
    std::atomic<bool> WatchdogRunning{false};
    std::atomic<bool> ReaderRunning{false};
    std::atomic<bool> DispatcherRunning{false};

    std::atomic<ReceiveCallback> RegisteredCallback{nullptr};
    std::atomic<int> ReceiveTimeOut{DefaultReceiveTimeOutMs};
    std::atomic<bool> SnRequestPending{false};
    SerialNumberStore SnStore;

    Reassembly reassembly;
    ReceiveTiming timing;
    MessageRing ring;
};

// The process-wide state. It is never destroyed: a host may end without
// CloseDevice, and tearing down live threads' resources at exit would crash
// it; unloading the library stops nothing.
LibraryState& Library();

}  // namespace scanwire
