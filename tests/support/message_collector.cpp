#include "message_collector.h"

#include <utility>

namespace scanwire::testing {

namespace {

struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeliveredMessage> messages;
};

Collector& TheCollector() {
    static Collector collector;
    return collector;
}

}  // namespace

int CollectMessage(const char* data, int length, unsigned char status) {
    auto& collector = TheCollector();
    {
        std::lock_guard lock(collector.mutex);
        collector.messages.push_back({std::string(data, static_cast<std::size_t>(length)), status});
    }
    collector.changed.notify_all();
    return 0;
}

void ClearCollected() {
    std::lock_guard lock(TheCollector().mutex);
    TheCollector().messages.clear();
}

std::vector<DeliveredMessage> Collected() {
    std::lock_guard lock(TheCollector().mutex);
    return TheCollector().messages;
}

std::size_t CollectedCount() {
    std::lock_guard lock(TheCollector().mutex);
    return TheCollector().messages.size();
}

std::vector<DeliveredMessage> TakeCollected() {
    std::lock_guard lock(TheCollector().mutex);
    return std::exchange(TheCollector().messages, {});
}

bool WaitForCollected(std::size_t count, std::chrono::milliseconds limit) {
    auto& collector = TheCollector();
    std::unique_lock lock(collector.mutex);
    return collector.changed.wait_for(lock, limit,
                                      [&] { return collector.messages.size() >= count; });
}

}  // namespace scanwire::testing
