// Any stream of input reports through acceptance, reassembly, the message
// ring and delivery, held against a plain model of what must come out:
// every delivered message holds 1 to 4095 bytes, carries the status and
// bytes the model joined, comes in order, and is dropped only when the ring
// is really full. ASan watches every buffer on the way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <optional>

#include "core/command_port.h"
#include "core/deadline.h"
#include "core/delivery.h"
#include "core/presence_record.h"
#include "core/reassembly.h"
#include "fuzz_input.h"

namespace {

using namespace scanwire;
using fuzz::Require;

constexpr std::size_t ReportLength = 64;

struct ExpectedMessage {
    std::size_t start;  // in Model::bytes
    std::size_t length;
    MessageStatus status;
};

// The reader's rules, written out plainly. Its containers keep their
// capacity from input to input: allocating them afresh under ASan would
// cost more than the run itself.
struct Model {
    std::vector<std::uint8_t> joined;
    bool overflow = false;
    // The committed, undelivered messages in order: `expected` from `next`
    // on, their bytes one after another in `bytes`.
    std::vector<std::uint8_t> bytes;
    std::vector<ExpectedMessage> expected;
    std::size_t next = 0;
    std::size_t undeliveredBytes = 0;
    std::size_t longestCommitted = 0;

    std::size_t Undelivered() const { return expected.size() - next; }

    void Clear() {
        joined.clear();
        overflow = false;
        bytes.clear();
        expected.clear();
        next = 0;
        undeliveredBytes = 0;
        longestCommitted = 0;
    }

    void Push(MessageStatus status) {
        // Delivered messages are dropped once they are half the store, so
        // that it never grows past twice what is pending.
        if (next > 0 && 2 * next >= expected.size()) {
            const std::size_t firstByte = expected[next].start;
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(firstByte));
            expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(next));
            for (auto& message : expected) message.start -= firstByte;
            next = 0;
        }
        expected.push_back({bytes.size(), joined.size(), status});
        bytes.insert(bytes.end(), joined.begin(), joined.end());
        undeliveredBytes += joined.size();
        longestCommitted = std::max(longestCommitted, joined.size());
    }

    const ExpectedMessage& Front() const { return expected[next]; }

    void Pop() {
        undeliveredBytes -= expected[next].length;
        if (++next == expected.size()) {  // all delivered: start over at the front
            bytes.clear();
            expected.clear();
            next = 0;
        }
    }
} model;

// Two sets of parts for every input, set empty before each: allocating a ring
// afresh would cost more than the run itself. The first byte of an input
// chooses a ring of a device's sizes, or a small one that a few hundred
// reports fill, so that most runs that reach its edges stay cheap.
constexpr int SmallRingBytes = 2 * ReassemblyBytes;
constexpr int SmallRingSlots = 64;

// The parts of an open scanner a report passes through, without a device
// or threads: the reassembly, the deadline it tells, and the delivery.
struct Parts {
    PresenceRecord presence;
    ScannerProtocol protocol = ScannerProtocol::Kit();
    Deadline deadline;
    CommandPort commands{protocol, 0, presence};
    Delivery delivery{commands};
    MessageRing& ring = delivery.Ring();
    std::optional<Reassembly> reassembly;
};

Parts* current = nullptr;

Parts& Session() { return *current; }

Parts& Prepared(bool small) {
    const auto make = [](int dataBytes, int slots) {
        auto fresh = std::make_unique<Parts>();
        Require(fresh->delivery.Allocate(dataBytes, slots), "no memory or semaphore for the ring");
        fresh->delivery.MarkRunning();  // its cycle delivers only while it runs
        return fresh;
    };
    static const std::unique_ptr<Parts> device = make(DataAreaBytes, SlotCount);
    static const std::unique_ptr<Parts> smallRing = make(SmallRingBytes, SmallRingSlots);
    return small ? *smallRing : *device;
}

bool Accepted(std::span<const std::uint8_t> report) {
    return report.size() == ReportLength && report[0] == 2 && report[1] <= 56 && report[2] == 0x5D &&
           report[3] == 0x51 && report[4] == 0x31 && report[61] == 0x51 && report[62] == 0x51 &&
           report[63] <= 1;
}

// The model commits; the ring may drop the message only when every slot is
// taken, or when it is really full: what it lacks is at most the message, the
// unused end a wrap left (shorter than a message it took: the ring is empty
// at the start of each input) and the one byte that tells full from empty.
void ModelCommit(MessageStatus status, std::uint32_t committedBefore) {
    const auto& ring = Session().ring;
    if (!model.joined.empty()) {
        if (ring.CommittedMessages != committedBefore) {
            model.Push(status);
        } else {
            const std::size_t longest = std::max(model.longestCommitted, model.joined.size());
            Require(model.Undelivered() >= static_cast<std::size_t>(ring.Slots) ||
                        model.undeliveredBytes + 2 * longest + 1 > static_cast<std::size_t>(ring.DataBytes),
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
    lib.reassembly->TakeInputReport(report);
    if (!Accepted(report)) {
        Require(lib.ring.CommittedMessages == committedBefore, "a malformed report committed a message");
        Require(lib.reassembly->Length() == model.joined.size(), "a malformed report changed the join");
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
    Require(lib.reassembly->Length() == model.joined.size(), "joined length differs from the model");
}

// What the reader does when the watchdog says the next fragment is late.
void TimeOut() {
    const std::uint32_t committedBefore = Session().ring.CommittedMessages;
    Session().reassembly->CommitMessage(SCANWIRE_MESSAGE_INCOMPLETE);
    ModelCommit(SCANWIRE_MESSAGE_INCOMPLETE, committedBefore);
}

int CheckDelivered(const char* data, int length, unsigned char status) {
    Require(length >= 1 && length <= MaxMessageLength, "delivered length outside 1..4095");
    Require(status == SCANWIRE_MESSAGE_COMPLETE || status == SCANWIRE_MESSAGE_INCOMPLETE, "unknown status");
    Require(model.Undelivered() > 0, "a message the model never committed");
    const auto& expected = model.Front();
    Require(status == expected.status, "status differs from the model");
    Require(static_cast<std::size_t>(length) == expected.length &&
                std::equal(model.bytes.begin() + static_cast<std::ptrdiff_t>(expected.start),
                           model.bytes.begin() + static_cast<std::ptrdiff_t>(expected.start + expected.length),
                           reinterpret_cast<const std::uint8_t*>(data)),
            "bytes differ from the model");
    model.Pop();
    return 0;
}

// Delivers up to `limit` messages; the dispatcher's wait never blocks here,
// since a message is known to be pending.
void Deliver(std::size_t limit) {
    auto& lib = Session();
    for (std::size_t i = 0; i < limit && lib.ring.CommittedMessages != lib.ring.ReleasedMessages; ++i) {
        lib.delivery.DispatcherCycle();
    }
}

// A report with sound markers around a fragment length and flag from the
// input, its data a run of counting bytes; the fragment length may still
// be too long and the flag unknown.
std::array<std::uint8_t, ReportLength> ShapedReport(fuzz::InputBytes& input) {
    std::array<std::uint8_t, ReportLength> report{};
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

// Mostly a few times, which keeps a run cheap; a top byte asks for 16 to
// 256, enough to overflow a message (73 fragments) or to fill the small
// ring (147 fragments of 56 bytes, or 64 messages) at once, and the
// device's data area in a few steps.
std::size_t Repeats(std::uint8_t byte) { return byte < 0xF0 ? byte % 16 + 1 : std::size_t{byte - 0xEFu} * 16; }

void StartFresh(bool smallRing) {
    current = &Prepared(smallRing);
    auto& lib = Session();
    lib.ring.Reset();
    lib.reassembly.emplace(lib.protocol, lib.deadline, lib.ring);
    lib.delivery.SetCallback(CheckDelivered);
    model.Clear();
}

}  // namespace

// Reports one input may feed: enough to fill the device's ring with data
// (1,171 of 56 bytes) or the small one many times over, while no input
// costs more than a fraction of a millisecond. Without it the corpus
// drifts towards inputs that repeat reports by the thousand (each new
// bucket of a loop count is a feature), and the runs a second fall by
// half within the minute. The device's full slot table (4096 messages)
// is left to the ring's unit tests.
constexpr std::size_t ReportsPerInput = 1200;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputBytes input({data, size});
    StartFresh(input.Next() % 2 == 1);
    // Each step counts one, a repeating step each report it feeds.
    std::size_t reportsLeft = ReportsPerInput;
    while (!input.Empty() && reportsLeft > 0) {
        --reportsLeft;
        switch (input.Next() % 5) {
            case 0: {  // any bytes as one report, 0 to 71 of them
                std::array<std::uint8_t, 71> bytes;
                const auto report = std::span(bytes).first(input.Next() % 72);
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
                const std::size_t times = std::min(Repeats(input.Next()), reportsLeft);
                const auto report = ShapedReport(input);
                for (std::size_t i = 0; i < times; ++i) FeedReport(report);
                reportsLeft -= times;
                break;
            }
        }
    }
    Deliver(SIZE_MAX);
    Require(model.Undelivered() == 0, "a committed message was never delivered");
    return 0;
}
