/*
 * Names the calling thread, cutting the name to the 15 characters and terminator Linux accepts.
 */
#include <pthread.h>

#include <cstring>

#include "platform/platform.h"

namespace scanwire::platform {

void NameThisThread(const char* name) {
    char kept[16] = {};
    std::strncpy(kept, name, sizeof kept - 1);
    ::pthread_setname_np(::pthread_self(), kept);
}

}  // namespace scanwire::platform
