// What the scanner-API tests share: a handler that keeps each scanner's
// events apart, through its context pointer, and waits for them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scanwire/scanwire_scanners.h"

namespace scanwire::testing {

using namespace std::chrono_literals;

// One event as a handler saw it, its data copied.
struct SeenEvent {
    sws_event_kind kind;
    sws_scanner scanner;
    std::string data;
    int complete;
    std::string symbology;
    std::uint64_t firstReportNs;
};

// One scanner's events; its address is the handler's context.
class EventsOf {
public:
    static void SWS_CALL Handler(void* context, const sws_event* event) {
        auto& self = *static_cast<EventsOf*>(context);
        SeenEvent seen{event->kind,
                       event->scanner,
                       event->data == nullptr ? std::string()
                                              : std::string(reinterpret_cast<const char*>(event->data),
                                                            static_cast<std::size_t>(event->length)),
                       event->complete,
                       event->symbology,
                       event->first_report_ns};
        std::function<void(const SeenEvent&)> also;
        {
            const std::lock_guard lock(self.mutex_);
            self.seen_.push_back(seen);
            also = self.also_;
        }
        self.arrived_.notify_all();
        if (also) also(seen);
    }

    // Called on the dispatcher thread after each event is kept.
    void Also(std::function<void(const SeenEvent&)> also) {
        const std::lock_guard lock(mutex_);
        also_ = std::move(also);
    }

    std::vector<SeenEvent> WaitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
        return seen_;
    }
    std::vector<SeenEvent> Seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<SeenEvent> seen_;
    std::function<void(const SeenEvent&)> also_;
};

inline sws_scanner OpenOrFail(unsigned vid, unsigned pid, EventsOf& events) {
    sws_scanner scanner = 0;
    const sws_status status =
        sws_open_ids(static_cast<int>(vid), static_cast<int>(pid), EventsOf::Handler, &events, &scanner);
    EXPECT_EQ(status, SWS_OK) << sws_status_text(status) << ": " << sws_last_failure();
    return scanner;
}

}  // namespace scanwire::testing
