#include "event_log.h"

#include <algorithm>

namespace scanwire::testing {

void EventLog::Add(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    changed_.notify_all();
}

std::string EventLog::Next(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return taken_ < lines_.size(); })) return "(no event)";
    return lines_[taken_++];
}

bool EventLog::WaitFor(std::string_view line, std::chrono::milliseconds limit, int occurrence) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return std::count(lines_.begin(), lines_.end(), line) >= occurrence;
    });
}

int EventLog::Count(std::string_view line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

bool EventLog::WaitForLines(std::string_view prefix, std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
                   return line.starts_with(prefix);
               })) >= count;
    });
}

std::vector<std::string> EventLog::Lines(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

void EventLog::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    taken_ = 0;
}

}  // namespace scanwire::testing
