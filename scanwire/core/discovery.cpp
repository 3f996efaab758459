#include "core/discovery.h"

#include <array>
#include <cstdio>
#include <new>

#include "core/library_state.h"
#include "diagnostics/log.h"

namespace scanwire {

namespace {

using platform::ReadProgress;

struct SearchPatterns {
    std::array<char, 18> upper{};
    std::array<char, 18> lower{};
};

SearchPatterns PatternsFor(int vid, int pid) {
    SearchPatterns patterns;
    std::snprintf(patterns.upper.data(), patterns.upper.size(), "VID_%04X&PID_%04X", vid, pid);
    std::snprintf(patterns.lower.data(), patterns.lower.size(), "vid_%04x&pid_%04x", vid, pid);
    return patterns;
}

bool IdInRange(int id) { return id >= 0 && id <= 0xFFFF; }

// Throws away whatever the device queued before this open: up to 512
// reports, ending at the first read that brings nothing within 100 ms or
// fails. Never fails the open.
void DrainStaleInput(platform::Device& device, platform::Event& readEvent) {
    std::array<std::uint8_t, MaxReportLength> drainBuffer;
    for (int reads = 0; reads < InputQueueReports; ++reads) {
        readEvent.Reset();
        auto read = device.BeginRead(drainBuffer);
        if (read.progress == ReadProgress::Queued) {
            read = device.WaitRead(readEvent, DrainReadLimit);
            if (read.progress == ReadProgress::Queued) {
                device.CancelRead();
                return;  // nothing came within the limit
            }
        }
        if (read.progress == ReadProgress::Failed || read.byteCount == 0) return;
    }
}

}  // namespace

bool AllocatePipelineBuffers() {
    auto& lib = Library();
    try {
        lib.ring.DataArea = std::make_unique_for_overwrite<std::uint8_t[]>(DataAreaBytes);
        lib.ring.SlotData = std::make_unique_for_overwrite<std::uint16_t[]>(SlotCount);
        lib.ring.SlotLength = std::make_unique_for_overwrite<std::uint16_t[]>(SlotCount);
        lib.reassembly.ReassemblyBuffer =
            std::make_unique_for_overwrite<std::uint8_t[]>(ReassemblyBytes);
        lib.ring.SlotStatus = std::make_unique_for_overwrite<MessageStatus[]>(SlotCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    lib.ring.WriteOffset = 0;
    lib.ring.ReleaseMark.store(NoReleaseMark, std::memory_order_relaxed);
    lib.ring.WriteSlot = 0;
    lib.ring.ReadSlot = 0;
    lib.ring.CommittedMessages = 0;
    lib.ring.ReleasedMessages.store(0, std::memory_order_relaxed);
    lib.reassembly.ReassemblyLength = 0;
    lib.reassembly.ReassemblyOverflow = false;
    return true;
}

std::unique_ptr<platform::Device> FindDevice(const platform::InterfaceList& interfaces, int vid,
                                             int pid) {
    for (int index = 0; index < InterfaceSearchLimit; ++index) {
        const auto path = interfaces.PathAt(index);
        if (!path || !PathMatchesIds(*path, vid, pid)) continue;
        if (auto device = interfaces.Open(index)) return device;
    }
    return nullptr;
}

bool PathMatchesIds(std::string_view path, int vid, int pid) {
    if (!IdInRange(vid) || !IdInRange(pid)) return false;
    const auto patterns = PatternsFor(vid, pid);
    return path.find(patterns.upper.data()) != std::string_view::npos ||
           path.find(patterns.lower.data()) != std::string_view::npos;
}

PrepareResult FindAndPrepareDevice(int vid, int pid) {
    auto& lib = Library();

    // Discovery.
    if (!IdInRange(vid) || !IdInRange(pid)) SCANWIRE_LOG_ERROR("open: IDs %d and %d: each must be 0..65535", vid, pid);
    if (!IdInRange(vid) || !IdInRange(pid)) return PrepareResult::Refused;
    const auto interfaces = platform::InterfaceList::Take();
    if (!interfaces) SCANWIRE_LOG_ERROR("open: the HID interfaces could not be listed (out of memory)");
    if (!interfaces) return PrepareResult::Refused;
    auto device = FindDevice(*interfaces, vid, pid);
    if (!device) SCANWIRE_LOG_ERROR("open: no HID interface with vid_%04x&pid_%04x could be opened (none present, or see above)", vid, pid);
    if (!device) return PrepareResult::Refused;

    // Opening. A device whose lengths cannot be read is refused like one
    // whose lengths are too long: its reports could not be told apart.
    const auto lengths = device->ReadReportLengths();
    if (!lengths) SCANWIRE_LOG_ERROR("open: vid_%04x&pid_%04x: its report descriptor could not be read or understood", vid, pid);
    if (lengths && (lengths->input > MaxReportLength || lengths->output > MaxReportLength)) SCANWIRE_LOG_ERROR("open: vid_%04x&pid_%04x: reports of %d bytes in and %d out, longer than the %d the library takes", vid, pid, lengths->input, lengths->output, MaxReportLength);
    if (!lengths || lengths->input > MaxReportLength || lengths->output > MaxReportLength) {
        return PrepareResult::Refused;
    }
    device->SetInputQueue(InputQueueReports);
    lib.InputReportByteLength = lengths->input;
    lib.OutputReportByteLength = lengths->output;
    lib.DeviceHandle = std::move(device);
    lib.ReadEvent = platform::Event::Create();
    lib.WriteEvent = platform::Event::Create();
    if (!lib.ReadEvent || !lib.WriteEvent) SCANWIRE_LOG_ERROR("open: the system refused an event");
    if (!lib.ReadEvent || !lib.WriteEvent) return PrepareResult::Failed;

    DrainStaleInput(*lib.DeviceHandle, *lib.ReadEvent);

    // Buffers and semaphore.
    if (!AllocatePipelineBuffers()) return PrepareResult::Failed;
    lib.PendingMessages = platform::Semaphore::Create(SlotCount);
    if (!lib.PendingMessages) SCANWIRE_LOG_ERROR("open: the system refused a semaphore");
    if (!lib.PendingMessages) return PrepareResult::Failed;
    SCANWIRE_LOG_INFO("open: vid_%04x&pid_%04x opened: reports of %d bytes in, %d out", vid, pid, lib.InputReportByteLength, lib.OutputReportByteLength);
    return PrepareResult::Prepared;
}

}  // namespace scanwire
