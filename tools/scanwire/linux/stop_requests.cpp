// Ctrl-C's SIGINT and SIGTERM, taken by sigwait; SIGUSR1 only wakes.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "stop_requests.h"

namespace scanwire::tool {

namespace {

constexpr int TakenSignals[] = {SIGINT, SIGTERM, SIGUSR1};

sigset_t Taken() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : TakenSignals) sigaddset(&signals, signal);
    return signals;
}

void Ignore(int) {}

}  // namespace

// Blocked before the open and before the output's thread starts, so the
// library's threads and that one inherit the mask. A handler that does
// nothing keeps them from being ignored (background jobs of a shell ignore
// SIGINT).
StopRequests::StopRequests() {
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigemptyset(&action.sa_mask);
    for (const int signal : TakenSignals) ::sigaction(signal, &action, nullptr);
    const sigset_t signals = Taken();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The command ends soon after: the mask stays.
StopRequests::~StopRequests() = default;

bool StopRequests::Wait() {
    const sigset_t signals = Taken();
    int signal = 0;
    ::sigwait(&signals, &signal);
    return signal != SIGUSR1;
}

void StopRequests::Wake() { ::kill(::getpid(), SIGUSR1); }

}  // namespace scanwire::tool
