// The event lines a virtual scanner printed, for tests to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace scanwire::testing {

using namespace std::chrono_literals;

// Every line in the order printed; safe to use from any thread. Lines can
// be waited on wherever they stand, or taken one by one in order.
class EventLog {
public:
    void Add(const std::string& line);
    // The oldest line Next has not taken yet; "(no event)" when none came
    // within `limit`.
    std::string Next(std::chrono::milliseconds limit = 10s);
    // True once `line` has been logged `occurrence` times, within `limit`.
    bool WaitFor(std::string_view line, std::chrono::milliseconds limit = 5s, int occurrence = 1);
    int Count(std::string_view line) const;
    // True once `count` lines starting with `prefix` have been logged.
    bool WaitForLines(std::string_view prefix, std::size_t count, std::chrono::milliseconds limit = 5s);
    // The lines that start with `prefix`, the prefix taken off, in order.
    std::vector<std::string> Lines(std::string_view prefix) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;  // lines Next has returned
};

}  // namespace scanwire::testing
