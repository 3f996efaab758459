#include "core/session_lease.h"

#include <chrono>
#include <thread>

#include "core/scanner.h"

namespace scanwire {

// Every access here is sequentially consistent: a lease counts itself, checks
// the epoch, then looks at the scanner; closing unpublishes, moves the epoch,
// then looks at the count. Either closing sees the lease, or the lease sees
// no scanner.

namespace {

void Leave(std::atomic<int>& holders) { holders.fetch_sub(1); }

}  // namespace

SessionLease::SessionLease(SessionLeases& leases) {
    for (;;) {
        const std::uint64_t epoch = leases.epoch_.load();
        auto& holders = leases.holders_[epoch & 1];
        holders.fetch_add(1);
        // Counted under the epoch still in force: the close that ends it waits
        // for this lease. Otherwise that close may have looked already.
        if (leases.epoch_.load() == epoch) {
            holders_ = &holders;
            break;
        }
        Leave(holders);
    }
    scanner_ = leases.published_.load();
    if (scanner_ != nullptr && scanner_->Closing()) scanner_ = nullptr;
}

SessionLease::~SessionLease() { Leave(*holders_); }

void SessionLeases::Withdraw() {
    published_.store(nullptr);
    auto& holders = holders_[epoch_.fetch_add(1) & 1];
    // Looked at every millisecond, not waited on with holders.wait(): MinGW's
    // libstdc++ 12 (which has no futex) notifies an atomic's waiters without
    // the lock they check under, so a wake-up can be lost and closing would
    // hang for ever. The calls a close waits for are woken by it (or are
    // never long), so the looks are few.
    while (holders.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace scanwire
