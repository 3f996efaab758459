// Hand-overs ThreadSanitizer cannot see: data passed between threads through
// a kernel object (eventfd) or a library built without it (Qt's event queue)
// is ordered by that object, and TSan is told so. Elsewhere these cost nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SCANWIRE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(SCANWIRE_THREAD_SANITIZER)
#define SCANWIRE_THREAD_SANITIZER 1
#endif

#if defined(SCANWIRE_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace scanwire::os {

// Everything the calling thread wrote so far is seen by a thread that later
// calls MarkTakenOver with the same address.
inline void MarkHandedOver([[maybe_unused]] const void* address) {
#if defined(SCANWIRE_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(address));
#endif
}

inline void MarkTakenOver([[maybe_unused]] const void* address) {
#if defined(SCANWIRE_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(address));
#endif
}

}  // namespace scanwire::os
