#include "core/dispatcher.h"

#include "core/serial_number.h"

namespace scanwire {

void DispatcherCycle(DeviceSession& session) {
    const auto message = session.ring.Take(std::nullopt);
    // Closing wakes the dispatcher with a count of its own: nothing is
    // delivered once it has been told to stop.
    if (!message || !session.Dispatcher.running) return;

    // The flag is read once per message: one taken before a request went
    // out goes to the callback untested.
    const bool answerAwaited = session.SnRequestPending.load(std::memory_order_acquire);
    const bool answered = answerAwaited && MatchSnResponse(session, message->data);

    // Read afresh for every message, so SetCallback applies from the next one.
    const ReceiveCallback callback = session.RegisteredCallback.load(std::memory_order_acquire);
    if (!answered && callback) {
        callback(reinterpret_cast<const char*>(message->data.data()), static_cast<int>(message->data.size()),
                 message->status);
    }
    session.ring.Release(*message);
}

}  // namespace scanwire
