// How calls reach the default open scanner while another thread may close
// it. A call that uses the scanner (WriteUsb, GetDeviceSn, ConnectStaus,
// SetCallback, SetReceiveTimeOut) holds a lease for its length; closing
// unpublishes the scanner, wakes the calls that wait in it, and frees it only
// once every lease that could have found it has ended. Leases never block,
// and no worker thread takes one: a scan's path stays free of locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace scanwire {

class Scanner;

// The published scanner and the leases on it. Leases are counted in one of
// two counters, chosen by the epoch: closing moves the epoch on and waits for
// the old counter only, so calls that keep arriving cannot hold it up.
class SessionLeases {
public:
    void Publish(Scanner* scanner) { published_.store(scanner); }
    // Unpublishes the scanner and returns once no lease can still use it.
    void Withdraw();

private:
    friend class SessionLease;
    std::atomic<Scanner*> published_{nullptr};
    std::atomic<std::uint64_t> epoch_{0};
    std::array<std::atomic<int>, 2> holders_{};
};

class SessionLease {
public:
    explicit SessionLease(SessionLeases& leases);
    ~SessionLease();
    SessionLease(const SessionLease&) = delete;
    SessionLease& operator=(const SessionLease&) = delete;

    // The open scanner, or null when none is open or it is closing.
    Scanner* get() const { return scanner_; }
    Scanner* operator->() const { return scanner_; }
    Scanner& operator*() const { return *scanner_; }
    explicit operator bool() const { return scanner_ != nullptr; }

private:
    std::atomic<int>* holders_ = nullptr;
    Scanner* scanner_ = nullptr;
};

}  // namespace scanwire
