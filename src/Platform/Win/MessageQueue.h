// The message queue of one thread, behind the functions of Messages.h. The
// window layer reaches it to run the queue from its own main loop: it is
// told when a message arrives from another thread and asks when the next
// timer is due.
#pragma once

#include "Platform/Win/Messages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace QvPlatform {

class MessageQueue {
public:
    // The calling thread's queue, made at its first use.
    static const std::shared_ptr<MessageQueue>& OfCurrentThread();

    // Called on the posting thread after a message, a sent message, a timer
    // or an invalid region has arrived, outside the queue's lock (but maybe
    // inside the window registry's, so it must not post or send itself).
    void SetWakeHandler(std::function<void()> handler);
    // The monotonic time (nanoseconds) at which the first timer is due; none
    // without timers.
    std::optional<ULONGLONG> NextTimerDue();

    // The functions of Messages.h, on this queue.
    void Post(const MSG& message);
    // A message from another thread, answered when the owning thread takes
    // messages; Await blocks the sender until then.
    struct Sent;
    std::shared_ptr<Sent> Send(const MSG& message);
    static LRESULT Await(const std::shared_ptr<Sent>& sent);
    void PostQuit(int exitCode);
    bool Take(MSG& message, HWND window, UINT first, UINT last, bool remove, bool wait);
    UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
    bool KillTimer(HWND window, UINT_PTR id);
    // Whether the thread has the timer with this procedure.
    bool HasTimer(HWND window, UINT_PTR id, TIMERPROC timerProc);
    void Invalidate(HWND window, const RECT& rect);
    void Validate(HWND window, const RECT* rect);
    std::optional<RECT> UpdateRect(HWND window);
    // Drops everything of a destroyed window; its senders get 0.
    void Forget(HWND window);

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC procedure;
        ULONGLONG due; // monotonic nanoseconds
    };
    struct Invalid {
        HWND window;
        RECT rect;
    };
    struct Filter;

    void Wake(std::unique_lock<std::mutex>& lock);
    bool TakeReady(MSG& message, const Filter& filter, bool remove);
    ULONGLONG NextDue(const Filter& filter) const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_wakeHandler;
    std::deque<MSG> m_posted;
    std::deque<std::shared_ptr<Sent>> m_sent;
    std::optional<int> m_quit;
    std::vector<Invalid> m_invalid; // in the order of invalidation
    std::vector<Timer> m_timers;    // in the order they were set
    UINT_PTR m_lastThreadTimerId = 0;
};

} // namespace QvPlatform
