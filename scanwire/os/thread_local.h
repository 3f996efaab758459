#pragma once

// A thread-local variable. clang 14 targeting mingw-w64 emulates
// thread-locals (as mingw-w64's gcc built libstdc++), and the CodeView record
// it writes for one names a symbol that emulation never defines, so the link
// fails: there such variables go without a debug record.
#if defined(_WIN32) && defined(__clang__)
#define SCANWIRE_THREAD_LOCAL __attribute__((nodebug)) thread_local
#else
#define SCANWIRE_THREAD_LOCAL thread_local
#endif
