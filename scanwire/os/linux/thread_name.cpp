#include <pthread.h>

#include <cstring>

#include "os/thread_name.h"

namespace scanwire::os {

void NameThisThread(const char* name) {
    char kept[16] = {};
    std::strncpy(kept, name, sizeof kept - 1);
    ::pthread_setname_np(::pthread_self(), kept);
}

}  // namespace scanwire::os
