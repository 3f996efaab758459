#include "core/session_lease.h"

#include "core/device_session.h"

namespace scanwire {

// Every access here is sequentially consistent: a lease counts itself, checks
// the epoch, then looks at the session; closing unpublishes, moves the epoch,
// then looks at the count. Either closing sees the lease, or the lease sees
// no session.

namespace {

void Leave(std::atomic<int>& holders) {
    if (holders.fetch_sub(1) == 1) holders.notify_all();
}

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
    session_ = leases.published_.load();
    if (session_ != nullptr && session_->Closing.load()) session_ = nullptr;
}

SessionLease::~SessionLease() { Leave(*holders_); }

void SessionLeases::Withdraw() {
    published_.store(nullptr);
    auto& holders = holders_[epoch_.fetch_add(1) & 1];
    for (int count = holders.load(); count != 0; count = holders.load()) holders.wait(count);
}

}  // namespace scanwire
