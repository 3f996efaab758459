#include "core/delivery.h"

#include "os/thread_local.h"

namespace scanwire {

namespace {

// The dispatcher's own, set only while its callback runs.
SCANWIRE_THREAD_LOCAL const Symbology* deliveredSymbology = nullptr;

// A presence mark in the ring: a status no message has, and one byte the
// ring needs to store anything.
constexpr MessageStatus GoneMark = 0xF0;
constexpr MessageStatus BackMark = 0xF1;
constexpr std::uint8_t MarkByte = 0;

std::string_view SymbologyText(const Symbology& symbology) {
    if (symbology == Symbology{}) return {};
    return {symbology.data(), symbology.size()};
}

}  // namespace

void Delivery::CommitPresence(Presence presence) {
    if (sink_ == nullptr) return;
    ring_.Commit(std::span(&MarkByte, 1), presence == Presence::Gone ? GoneMark : BackMark);
}

std::string_view DeliveredSymbology() {
    if (deliveredSymbology == nullptr || *deliveredSymbology == Symbology{}) return {};
    return {deliveredSymbology->data(), deliveredSymbology->size()};
}

void Delivery::DispatcherCycle() {
    // Closing wakes the dispatcher with a count of its own, which no slot
    // stands behind: once told to stop it looks at no slot and delivers
    // nothing. The run flag was lowered before that count was given, so it
    // is seen here.
    if (!ring_.AwaitMessage(std::nullopt) || !dispatcher_.Running()) return;
    const StoredMessage message = ring_.Oldest();

    if (sink_ != nullptr) {
        DeliverToSink(message);
        ring_.Release(message);
        return;
    }
    const bool answered = commands_.Offer(message.data);

    // Read afresh for every message, so SetCallback applies from the next one.
    const ReceiveCallback callback = callback_.load(std::memory_order_acquire);
    if (!answered && callback) {
        deliveredSymbology = &message.symbology;
        callback(reinterpret_cast<const char*>(message.data.data()), static_cast<int>(message.data.size()),
                 message.status);
        deliveredSymbology = nullptr;
    }
    ring_.Release(message);
}

void Delivery::DeliverToSink(const StoredMessage& message) {
    if (message.status == GoneMark || message.status == BackMark) {
        sink_->PresenceChanged(message.status == GoneMark ? Presence::Gone : Presence::Back);
        return;
    }
    if (commands_.Offer(message.data)) return;
    sink_->Scan({message.data, message.status, SymbologyText(message.symbology), message.firstReport});
}

bool Delivery::Start(platform::Event& started) {
    return dispatcher_.Start("scanwire-deliver", started, [this] { DispatcherCycle(); });
}

void Delivery::SignalStop() {
    // It sleeps until there is a message, so it is woken to see its flag down.
    dispatcher_.SignalStop([this] { ring_.WakeTaker(); });
}

}  // namespace scanwire
