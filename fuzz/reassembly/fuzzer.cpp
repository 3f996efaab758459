// Any stream of input reports through acceptance, reassembly, the message
// ring and delivery, held against a plain model of what must come out:
// every delivered message holds 1 to 4095 bytes, carries the status and
// bytes the model joined, comes in order, and is dropped only when the ring
// is really full. ASan watches every buffer on the way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <memory>

#include "core/device_session.h"
#include "core/dispatcher.h"
#include "core/reader.h"
#include "fuzz_input.h"

namespace {

using namespace scanwire;
using fuzz::Require;

constexpr std::size_t ReportLength = 64;

struct ExpectedMessage {
    std::vector<std::uint8_t> bytes;
    MessageStatus status;
};

// The reader's rules, written out plainly.
struct Model {
    std::vector<std::uint8_t> joined;
    bool overflow = false;
    std::deque<ExpectedMessage> undelivered;
    std::size_t undeliveredBytes = 0;
} model;

// One session for every input, set empty before each: allocating the ring
// afresh would cost more than the run itself.
DeviceSession& Session() {
    static const std::unique_ptr<DeviceSession> session = [] {
        auto fresh = std::make_unique<DeviceSession>();
        Require(fresh->ring.Allocate(), "no memory or semaphore for the ring");
        fresh->Dispatcher.running = true;  // its cycle delivers only while it runs
        return fresh;
    }();
    return *session;
}

bool Accepted(std::span<const std::uint8_t> report) {
    return report.size() == ReportLength && report[0] == 2 && report[1] <= 56 && report[2] == 0x5D &&
           report[3] == 0x51 && report[4] == 0x31 && report[61] == 0x51 && report[62] == 0x51 &&
           report[63] <= 1;
}

// The model commits; the ring may drop the message only when it is within
// two longest messages of full (a wrap can skip up to one at the end), or
// every slot is taken.
void ModelCommit(MessageStatus status, std::uint32_t committedBefore) {
    const auto& ring = Session().ring;
    if (!model.joined.empty()) {
        if (ring.CommittedMessages != committedBefore) {
            model.undeliveredBytes += model.joined.size();
            model.undelivered.push_back({model.joined, status});
        } else {
            Require(model.undelivered.size() >= static_cast<std::size_t>(SlotCount) ||
                        model.undeliveredBytes + 2 * MaxMessageLength + 1 > DataAreaBytes,
                    "a message was dropped while the ring had room");
        }
    } else {
        Require(ring.CommittedMessages == committedBefore, "an empty message was committed");
    }
    model.joined.clear();
    model.overflow = false;
}

void FeedReport(std::span<const std::uint8_t> report) {
    auto& lib = Session();
    const std::uint32_t committedBefore = lib.ring.CommittedMessages;
    TakeInputReport(lib, report);
    if (!Accepted(report)) {
        Require(lib.ring.CommittedMessages == committedBefore, "a malformed report committed a message");
        Require(lib.reassembly.ReassemblyLength == model.joined.size(), "a malformed report changed the join");
        return;
    }
    const std::size_t n = report[1];
    if (model.joined.size() + n >= ReassemblyBytes) {
        model.overflow = true;
    } else {
        model.joined.insert(model.joined.end(), report.begin() + 5, report.begin() + 5 + n);
    }
    if (report[63] == 0) {
        ModelCommit(model.overflow ? SCANWIRE_MESSAGE_INCOMPLETE : SCANWIRE_MESSAGE_COMPLETE, committedBefore);
    }
    Require(lib.reassembly.ReassemblyLength == model.joined.size(), "joined length differs from the model");
}

// What the reader does when the watchdog says the next fragment is late.
void TimeOut() {
    const std::uint32_t committedBefore = Session().ring.CommittedMessages;
    CommitMessage(Session(), SCANWIRE_MESSAGE_INCOMPLETE);
    ModelCommit(SCANWIRE_MESSAGE_INCOMPLETE, committedBefore);
}

int CheckDelivered(const char* data, int length, unsigned char status) {
    Require(length >= 1 && length <= MaxMessageLength, "delivered length outside 1..4095");
    Require(status == SCANWIRE_MESSAGE_COMPLETE || status == SCANWIRE_MESSAGE_INCOMPLETE, "unknown status");
    Require(!model.undelivered.empty(), "a message the model never committed");
    const auto& expected = model.undelivered.front();
    Require(status == expected.status, "status differs from the model");
    Require(static_cast<std::size_t>(length) == expected.bytes.size() &&
                std::equal(expected.bytes.begin(), expected.bytes.end(), reinterpret_cast<const std::uint8_t*>(data)),
            "bytes differ from the model");
    model.undeliveredBytes -= expected.bytes.size();
    model.undelivered.pop_front();
    return 0;
}

// Delivers up to `limit` messages; the dispatcher's wait never blocks here,
// since a message is known to be pending.
void Deliver(std::size_t limit) {
    auto& lib = Session();
    for (std::size_t i = 0; i < limit && lib.ring.CommittedMessages != lib.ring.ReleasedMessages; ++i) {
        DispatcherCycle(lib);
    }
}

// A report with sound markers around a fragment length and flag from the
// input, its data a run of counting bytes; the fragment length may still
// be too long and the flag unknown.
std::vector<std::uint8_t> ShapedReport(fuzz::InputBytes& input) {
    std::vector<std::uint8_t> report(ReportLength, 0);
    report[0] = 2;
    report[1] = input.Next();
    report[2] = 0x5D;
    report[3] = 0x51;
    report[4] = 0x31;
    report[61] = 0x51;
    report[62] = 0x51;
    report[63] = input.Next() % 4;
    const std::uint8_t first = input.Next();
    for (std::size_t i = 5; i < 61; ++i) report[i] = static_cast<std::uint8_t>(first + i);
    return report;
}

void StartFresh() {
    auto& lib = Session();
    lib.ring.Reset();
    lib.reassembly.ReassemblyLength = 0;
    lib.reassembly.ReassemblyOverflow = false;
    lib.SnRequestPending = false;
    lib.RegisteredCallback = CheckDelivered;
    model = Model{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartFresh();
    fuzz::InputBytes input({data, size});
    while (!input.Empty()) {
        switch (input.Next() % 5) {
            case 0: {  // any bytes as one report, 0 to 71 of them
                std::vector<std::uint8_t> report(input.Next() % 72);
                for (auto& byte : report) byte = input.Next();
                FeedReport(report);
                break;
            }
            case 1: FeedReport(ShapedReport(input)); break;
            case 2: TimeOut(); break;
            case 3: {
                const std::uint8_t count = input.Next();
                Deliver(count == 0 ? SIZE_MAX : count);
                break;
            }
            case 4: {  // the same report many times: fills the ring or a message quickly
                const std::size_t times = std::size_t{input.Next()} * 4 + 1;
                const auto report = ShapedReport(input);
                for (std::size_t i = 0; i < times; ++i) FeedReport(report);
                break;
            }
        }
    }
    Deliver(SIZE_MAX);
    Require(model.undelivered.empty(), "a committed message was never delivered");
    return 0;
}
