// Whether the open scanner is there, as the receiver publishes it for the
// callers: written on the reader's thread only, read from any.
#pragma once

#include <atomic>

namespace scanwire {

// What the receiver tells of the scanner's presence, through the delivery,
// to a host that listens (the scanner API's gone and back events).
enum class Presence { Gone, Back };

class PresenceRecord {
public:
    // Raised by the reader when a read says the device has gone, lowered
    // once it has taken up the scanner again: meanwhile the calls that need
    // the device fail at once.
    bool Gone() const { return gone_.load(); }
    // The times it went, so a call woken by one going knows even if the
    // scanner is back by then.
    unsigned Absences() const { return absences_.load(); }
    // Raised by the reader while reads fail, lowered by the next report it
    // reads: how a scanner without the serial-number exchange tells that it
    // is there. Relaxed: a flag asked for on its own, which orders nothing else.
    bool ReadsFailing() const { return readsFailing_.load(std::memory_order_relaxed); }

    // The reader's side.
    // The reader alone raises and lowers it.
    bool GoneOnReader() const { return gone_.load(std::memory_order_relaxed); }
    // Relaxed, as every access to the flag: it orders nothing else.
    void SetReadsFailing(bool failing) { readsFailing_.store(failing, std::memory_order_relaxed); }
    // Counted and raised before the calls waiting on the device are woken,
    // so that each sees why.
    void MarkGone() {
        readsFailing_.store(true, std::memory_order_relaxed);
        absences_.fetch_add(1);
        gone_.store(true);
    }
    // After the device is in place: a call that sees the scanner present
    // finds its device.
    void MarkBack() {
        readsFailing_.store(false, std::memory_order_relaxed);
        gone_.store(false);
    }

private:
    std::atomic<bool> gone_{false};
    std::atomic<unsigned> absences_{0};
    std::atomic<bool> readsFailing_{false};
};

}  // namespace scanwire
