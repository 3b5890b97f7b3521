/*
 * Runs the thread message functions (posting, sending, getting, peeking, dispatching, timers and
 * invalid regions) on one MessageQueue per thread. A queue keeps posted messages, messages sent
 * from other threads, a pending quit, invalid rectangles and timers under one mutex; each change
 * wakes a waiting owner through the condition variable and the wake handler. Take answers sent
 * messages first, then hands out a posted message, WM_QUIT, WM_PAINT or the earliest due timer, in
 * that order; otherwise it waits for the next timer or a wake. The functions reach a window's
 * queue through WithLiveWindow, so they fail for a window that is gone.
 */
#include "Platform/Win/Messages.h"

#include "Platform/Time/Clock.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/MessageQueue.h"

#include <algorithm>
#include <chrono>
#include <limits>

using QvPlatform::MessageQueue;

namespace {

// The filter window that takes only the messages posted without a window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

} // namespace

// A message sent from another thread and the sender waiting for its answer.
struct MessageQueue::Sent {
    MSG message;
    std::mutex mutex;
    std::condition_variable answered;
    // done guards Await against spurious wakeups; result is read only once done is true, and both
    // are touched only under mutex.
    bool done = false;
    LRESULT result = 0;

    // Called by the owning thread after running the procedure, or by Forget with 0; notify_all
    // wakes the sender blocked in Await.
    void Answer(LRESULT value)
    {
        std::lock_guard lock(mutex);
        result = value;
        done = true;
        answered.notify_all();
    }
};

struct MessageQueue::Filter {
    HWND window;
    UINT first;
    UINT last;

    // WM_QUIT passes every filter, so a filtered GetMessageW still sees the quit. A null window
    // takes every window, and the range 0,0 takes every message; for example, first and last both
    // WM_TIMER pass only timers.
    bool Passes(HWND target, UINT message) const
    {
        if (message == WM_QUIT) return true;
        if (window == kThreadMessagesOnly) {
            if (target) return false;
        } else if (window && target != window) {
            return false;
        }
        return (first == 0 && last == 0) || (first <= message && message <= last);
    }
};

namespace {

ULONGLONG Now() { return QvPlatform::CurrentClock().MonotonicNanoseconds(); }

// The MSG time field in milliseconds; the division truncates and the cast wraps to 32 bits, so
// 5'000'000'123 ns gives 5000.
DWORD TickOf(ULONGLONG nanoseconds) { return static_cast<DWORD>(nanoseconds / 1'000'000); }

// elapse is in milliseconds: now 1'000'000'000 and elapse 250 give a due time of 1'250'000'000 ns.
ULONGLONG DueAfter(ULONGLONG now, UINT elapse)
{
    return now + static_cast<ULONGLONG>(elapse) * 1'000'000;
}

// Bounds are inclusive, so a rectangle covers itself; Validate uses this to drop only an invalid
// rect that lies wholly inside.
bool Covers(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// A rect of zero or negative width or height, such as {0,0,0,10}, is empty; Invalidate ignores it.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The window procedure of a window of the calling thread; null (with the
// reason as last error) for a window that is gone or belongs to another thread.
WNDPROC OwnProcedure(HWND window)
{
    WNDPROC procedure = nullptr;
    bool own = false;
    if (!QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
            procedure = w.procedure;
            // Comparing with the calling thread's queue tells whether the window belongs to this
            // thread.
            own = w.queue == MessageQueue::OfCurrentThread();
        }))
        return nullptr;
    if (own) return procedure;
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return nullptr;
}

} // namespace

const std::shared_ptr<MessageQueue>& MessageQueue::OfCurrentThread()
{
    // thread_local gives one queue per thread, made on its first call; the returned reference
    // stays valid while the thread lives.
    thread_local const std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

void MessageQueue::SetWakeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_wakeHandler = std::move(handler);
}

std::optional<ULONGLONG> MessageQueue::NextTimerDue()
{
    std::lock_guard lock(m_mutex);
    // A filter of no window and range 0,0 passes every timer, so this is the earliest of all; max
    // stands for no timer.
    const ULONGLONG due = NextDue(Filter{nullptr, 0, 0});
    if (due == std::numeric_limits<ULONGLONG>::max()) return std::nullopt;
    return due;
}

void MessageQueue::Wake(std::unique_lock<std::mutex>& lock)
{
    // The handler is copied under the lock and called after unlocking it, so it runs outside the
    // queue's lock and a concurrent SetWakeHandler cannot change it mid-call. The caller's lock is
    // left unlocked.
    const std::function<void()> handler = m_wakeHandler;
    m_wake.notify_all();
    lock.unlock();
    if (handler) handler();
}

void MessageQueue::Post(const MSG& message)
{
    std::unique_lock lock(m_mutex);
    m_posted.push_back(message);
    Wake(lock);
}

std::shared_ptr<MessageQueue::Sent> MessageQueue::Send(const MSG& message)
{
    // The Sent is shared by the queue and the sender, so it lives until both have let it go.
    auto sent = std::make_shared<Sent>();
    sent->message = message;
    std::unique_lock lock(m_mutex);
    m_sent.push_back(sent);
    Wake(lock);
    return sent;
}

LRESULT MessageQueue::Await(const std::shared_ptr<Sent>& sent)
{
    std::unique_lock lock(sent->mutex);
    // Blocks until Answer has run; the predicate covers spurious wakeups.
    sent->answered.wait(lock, [&] { return sent->done; });
    return sent->result;
}

void MessageQueue::PostQuit(int exitCode)
{
    std::unique_lock lock(m_mutex);
    // One quit is held: a second PostQuit before it is taken replaces the exit code.
    m_quit = exitCode;
    Wake(lock);
}

bool MessageQueue::Take(MSG& message, HWND window, UINT first, UINT last, bool remove, bool wait)
{
    const Filter filter{window, first, last};
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Sent messages are answered first and never handed out.
        while (!m_sent.empty()) {
            const std::shared_ptr<Sent> sent = std::move(m_sent.front());
            m_sent.pop_front();
            // The lock is released while the procedure runs, since it may post, send, set timers
            // or invalidate on this same queue, all of which lock m_mutex.
            lock.unlock();
            const MSG& m = sent->message;
            // A window destroyed meanwhile, or not of this thread, has no procedure here, and its
            // sender gets 0.
            const WNDPROC procedure = OwnProcedure(m.hwnd);
            sent->Answer(procedure ? procedure(m.hwnd, m.message, m.wParam, m.lParam) : 0);
            lock.lock();
        }
        if (TakeReady(message, filter, remove)) return true;
        if (!wait) return false;
        // Waits until the next timer that passes the filter is due, or for a wake; with no such
        // timer the deadline is max. The loop then answers sent messages again before looking for
        // a message.
        CurrentClock().WaitUntil(lock, m_wake, NextDue(filter));
    }
}

bool MessageQueue::TakeReady(MSG& message, const Filter& filter, bool remove)
{
    // The MSG time is the moment of taking, not of posting.
    const ULONGLONG now = Now();
    const auto ready = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        message = MSG{hwnd, msg, wParam, lParam, TickOf(now), POINT{0, 0}};
        return true;
    };
    const auto posted =
        std::find_if(m_posted.begin(), m_posted.end(), [&](const MSG& m) { return filter.Passes(m.hwnd, m.message); });
    if (posted != m_posted.end()) {
        const MSG m = *posted;
        // Without remove (PeekMessageW without PM_REMOVE) the message stays and is found again by
        // the next call.
        if (remove) m_posted.erase(posted);
        return ready(m.hwnd, m.message, m.wParam, m.lParam);
    }
    if (m_quit) {
        const int code = *m_quit;
        if (remove) m_quit.reset();
        return ready(nullptr, WM_QUIT, static_cast<WPARAM>(code), 0);
    }
    // WM_PAINT is never removed here: it comes back on every call until Validate drops the
    // window's rect.
    for (const Invalid& invalid : m_invalid)
        if (filter.Passes(invalid.window, WM_PAINT)) return ready(invalid.window, WM_PAINT, 0, 0);
    Timer* due = nullptr;
    for (Timer& timer : m_timers)
        if (timer.due <= now && filter.Passes(timer.window, WM_TIMER) && (!due || timer.due < due->due)) due = &timer;
    if (!due) return false;
    // A timer does not catch up on the periods it missed: it fires once and
    // runs its next period from now.
    if (remove) due->due = DueAfter(now, due->elapse);
    // lParam carries the timer's procedure, which DispatchMessageW checks with HasTimer before
    // calling it.
    return ready(due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure));
}

ULONGLONG MessageQueue::NextDue(const Filter& filter) const
{
    ULONGLONG next = std::numeric_limits<ULONGLONG>::max();
    for (const Timer& timer : m_timers)
        if (filter.Passes(timer.window, WM_TIMER)) next = std::min(next, timer.due);
    return next;
}

UINT_PTR MessageQueue::SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc)
{
    // A period out of range is clamped, so 0 becomes USER_TIMER_MINIMUM.
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::unique_lock lock(m_mutex);
    const auto same = [&](const Timer& t) { return t.window == window && t.id == id; };
    // A window timer, or a thread timer with a nonzero id, is reset in place when it exists; a
    // thread timer that does not exist gets a fresh id whatever id was given.
    auto existing = (window || id) ? std::find_if(m_timers.begin(), m_timers.end(), same) : m_timers.end();
    if (existing == m_timers.end()) {
        if (!window) {
            // Thread timer ids count up from 1, skipping 0 on wrap and any id still in use.
            do
                id = ++m_lastThreadTimerId;
            while (id == 0 || std::any_of(m_timers.begin(), m_timers.end(), same));
        }
        m_timers.push_back(Timer{window, id, 0, nullptr, 0});
        existing = std::prev(m_timers.end());
    }
    existing->elapse = elapse;
    existing->procedure = timerProc;
    // Setting a timer again replaces its period and procedure and restarts it from now.
    existing->due = DueAfter(Now(), elapse);
    // Wakes a waiting Take so that it recomputes its deadline with this timer.
    Wake(lock);
    return id;
}

bool MessageQueue::KillTimer(HWND window, UINT_PTR id)
{
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_timers, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

bool MessageQueue::HasTimer(HWND window, UINT_PTR id, TIMERPROC timerProc)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
        return t.window == window && t.id == id && t.procedure == timerProc;
    });
}

// Each window holds one rect, grown to the bounding box: {0,0,10,10} then {20,20,30,30} give
// {0,0,30,30}.
void MessageQueue::Invalidate(HWND window, const RECT& rect)
{
    if (IsEmpty(rect)) return;
    std::unique_lock lock(m_mutex);
    const auto it = std::find_if(m_invalid.begin(), m_invalid.end(), [&](const Invalid& i) { return i.window == window; });
    if (it == m_invalid.end()) {
        m_invalid.push_back(Invalid{window, rect});
    } else {
        it->rect = RECT{std::min(it->rect.left, rect.left), std::min(it->rect.top, rect.top),
                        std::max(it->rect.right, rect.right), std::max(it->rect.bottom, rect.bottom)};
    }
    Wake(lock);
}

void MessageQueue::Validate(HWND window, const RECT* rect)
{
    // The invalid region is one rectangle, so a part of it stays invalid
    // whole: painting a little more than needed is harmless.
    std::lock_guard lock(m_mutex);
    // A null rect validates the whole window; otherwise the window's rect goes only when rect
    // covers it entirely.
    std::erase_if(m_invalid, [&](const Invalid& i) { return i.window == window && (!rect || Covers(*rect, i.rect)); });
}

std::optional<RECT> MessageQueue::UpdateRect(HWND window)
{
    std::lock_guard lock(m_mutex);
    for (const Invalid& invalid : m_invalid)
        if (invalid.window == window) return invalid.rect;
    return std::nullopt;
}

void MessageQueue::Forget(HWND window)
{
    std::vector<std::shared_ptr<Sent>> orphans;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == window; });
        std::erase_if(m_invalid, [&](const Invalid& i) { return i.window == window; });
        std::erase_if(m_timers, [&](const Timer& t) { return t.window == window; });
        std::erase_if(m_sent, [&](const std::shared_ptr<Sent>& s) {
            if (s->message.hwnd != window) return false;
            orphans.push_back(s);
            return true;
        });
    }
    // Answered after the queue's lock is released, as Answer takes each Sent's own mutex to wake
    // its sender.
    for (const auto& sent : orphans) sent->Answer(0);
}

// ---- the Windows functions -------------------------------------------------------

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const MSG m{window, message, wParam, lParam, 0, POINT{0, 0}};
    // A null window posts a thread message to the caller's own queue.
    if (!window) {
        MessageQueue::OfCurrentThread()->Post(m);
        return TRUE;
    }
    // Posting under the window's life keeps a message from arriving after
    // DestroyWindow has dropped the window's messages.
    return QvPlatform::WithLiveWindow(window, [&](HWND__& w) { w.queue->Post(m); }) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    std::shared_ptr<MessageQueue::Sent> sent;
    if (!QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
            // On the owning thread the procedure is called directly, after WithLiveWindow returns;
            // from another thread the message is queued on the owner's queue, and Await blocks
            // only once WithLiveWindow has returned.
            if (w.queue == MessageQueue::OfCurrentThread())
                procedure = w.procedure;
            else
                sent = w.queue->Send(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
        }))
        return 0;
    if (sent) return MessageQueue::Await(sent);
    return procedure ? procedure(window, message, wParam, lParam) : 0; // a window of another program has none
}

void PostQuitMessage(int exitCode) { MessageQueue::OfCurrentThread()->PostQuit(exitCode); }

namespace {

// A filter window must exist (ERROR_INVALID_WINDOW_HANDLE otherwise).
bool CheckFilterWindow(HWND window)
{
    // The empty lambda only checks that the window is alive; null and kThreadMessagesOnly need no
    // window.
    return !window || window == kThreadMessagesOnly || QvPlatform::WithLiveWindow(window, [](HWND__&) {});
}

} // namespace

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last)
{
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!CheckFilterWindow(window)) return -1;
    MessageQueue::OfCurrentThread()->Take(*message, window, first, last, true, true);
    // Take with wait returns only with a message, so the result only tells WM_QUIT (FALSE) from
    // any other (TRUE).
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags)
{
    if (!message || !CheckFilterWindow(window)) return FALSE;
    return MessageQueue::OfCurrentThread()->Take(*message, window, first, last, (removeFlags & PM_REMOVE) != 0, false)
               ? TRUE
               : FALSE;
}

// No keyboard translation is done: FALSE for every message.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message)
{
    if (!message) return 0;
    const MSG& m = *message;
    if (m.message == WM_TIMER && m.lParam) {
        // Only the procedure of a timer that still runs is called: a WM_TIMER
        // posted by hand must not make an address out of lParam.
        const auto procedure = reinterpret_cast<TIMERPROC>(m.lParam);
        if (MessageQueue::OfCurrentThread()->HasTimer(m.hwnd, m.wParam, procedure))
            procedure(m.hwnd, WM_TIMER, m.wParam, TickOf(Now()));
        return 0;
    }
    // A thread message other than a timer has no procedure to go to.
    if (!m.hwnd) return 0;
    const WNDPROC procedure = OwnProcedure(m.hwnd);
    return procedure ? procedure(m.hwnd, m.message, m.wParam, m.lParam) : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc)
{
    // A window timer needs a live window of the calling thread; OwnProcedure leaves the reason as
    // last error.
    if (window && !OwnProcedure(window)) return 0;
    return MessageQueue::OfCurrentThread()->SetTimer(window, id, elapse, timerProc);
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    if (window && !OwnProcedure(window)) return FALSE;
    if (MessageQueue::OfCurrentThread()->KillTimer(window, id)) return TRUE;
    // No timer of this window and id was running.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL)
{
    return QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
               const RECT screen = w.GetScreenRect();
               // The whole window in client coordinates: origin 0,0 and the size of its screen
               // rect.
               const RECT client{0, 0, screen.right - screen.left, screen.bottom - screen.top};
               w.queue->Invalidate(window, rect ? *rect : client);
           })
               ? TRUE
               : FALSE;
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    return QvPlatform::WithLiveWindow(window, [&](HWND__& w) { w.queue->Validate(window, rect); }) ? TRUE : FALSE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL)
{
    std::optional<RECT> invalid;
    if (!QvPlatform::WithLiveWindow(window, [&](HWND__& w) { invalid = w.queue->UpdateRect(window); })) return FALSE;
    // With no invalid region the rect is zeroed and FALSE is returned.
    if (rect) *rect = invalid.value_or(RECT{0, 0, 0, 0});
    return invalid ? TRUE : FALSE;
}
