/*
 * One process-wide atomic pointer links the setter to the reader's calls.
 */
#include "core/presence_notice.h"

#include <atomic>

namespace scanwire {

namespace {

std::atomic<PresenceNotice> presenceNotice{nullptr};

}  // namespace

void SetPresenceNotice(PresenceNotice notice) { presenceNotice.store(notice); }

void TellPresence(Presence presence) {
    // Loaded once, so the pointer tested is the one called.
    if (const PresenceNotice notice = presenceNotice.load()) notice(presence);
}

}  // namespace scanwire
