#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "process_setup.h"

namespace scanwire::sim {

namespace {

char socketPathForSignals[256];

extern "C" void RemoveSocketAndDie(int signal) {
    ::unlink(socketPathForSignals);
    ::raise(signal);  // the handler was reset: this one terminates
}

}  // namespace

void PrepareStandardStreams() {
    // Sockets send with MSG_NOSIGNAL; this covers a reader that left stdout.
    ::signal(SIGPIPE, SIG_IGN);
}

void CleanUpAtExit(const std::string& where, PresentedThrough through) {
    // The kernel removes a uhid device when our /dev/uhid descriptor closes,
    // however the process ends: only a socket needs removing, and a script
    // that kills the simulator must not leave one behind.
    if (through != PresentedThrough::VirtualLink || where.size() >= sizeof socketPathForSignals) return;
    std::memcpy(socketPathForSignals, where.c_str(), where.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveSocketAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace scanwire::sim
