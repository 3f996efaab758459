#include "core/dispatcher.h"

#include "core/serial_number.h"
#include "os/thread_local.h"

namespace scanwire {

namespace {

// The dispatcher's own, set only while its callback runs.
SCANWIRE_THREAD_LOCAL const Symbology* deliveredSymbology = nullptr;

}  // namespace

std::string_view DeliveredSymbology() {
    if (deliveredSymbology == nullptr || *deliveredSymbology == Symbology{}) return {};
    return {deliveredSymbology->data(), deliveredSymbology->size()};
}

void DispatcherCycle(DeviceSession& session) {
    // Closing wakes the dispatcher with a count of its own, which no slot
    // stands behind: once told to stop it looks at no slot and delivers
    // nothing. The run flag was lowered before that count was given, so it
    // is seen here.
    if (!session.ring.AwaitMessage(std::nullopt) || !session.Dispatcher.running) return;
    const StoredMessage message = session.ring.Oldest();

    // The flag is read once per message: one taken before a request went
    // out goes to the callback untested.
    const bool answerAwaited = session.SnRequestPending.load(std::memory_order_acquire);
    const bool answered = answerAwaited && MatchSnResponse(session, message.data);

    // Read afresh for every message, so SetCallback applies from the next one.
    const ReceiveCallback callback = session.RegisteredCallback.load(std::memory_order_acquire);
    if (!answered && callback) {
        deliveredSymbology = &message.symbology;
        callback(reinterpret_cast<const char*>(message.data.data()), static_cast<int>(message.data.size()),
                 message.status);
        deliveredSymbology = nullptr;
    }
    session.ring.Release(message);
}

}  // namespace scanwire
