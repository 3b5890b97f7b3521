/*
 * Signal handlers only record a request to end: the first of SIGTERM, SIGINT or SIGHUP is kept in
 * g_pending, and each signal adds to an eventfd counter that TerminationEvent hands to a watching
 * loop. TakeTermination clears both, and EndOnTermination restores the default actions before
 * raising a request that still waits.
 */
#include "Platform/System/Termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace QvPlatform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_pending{0};

// Made before the first handler is installed and kept for the process's
// life; the handlers write to it, which is safe in a signal handler.
int Event()
{
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

void Record(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    // Only replaces 0, so the first signal stays until it is taken.
    g_pending.compare_exchange_strong(none, signal);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(Event(), &one, sizeof one);
    errno = savedErrno;
}

} // namespace

void InstallTerminationHandlers()
{
    Event();
    struct sigaction action {};
    action.sa_handler = &Record;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

int PendingTermination() { return g_pending.load(); }

int TakeTermination()
{
    std::uint64_t count = 0;
    // Reading resets the counter to 0, so the descriptor stops being readable; being nonblocking,
    // it returns at once when nothing waits.
    [[maybe_unused]] const ssize_t read = ::read(Event(), &count, sizeof count);
    return g_pending.exchange(0);
}

int TerminationEvent() { return Event(); }

void EndOnTermination()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
    if (const int signal = TakeTermination()) ::raise(signal);
}

} // namespace QvPlatform
