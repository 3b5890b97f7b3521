#include "Platform/Ui/MessageLoop.h"

#include "Platform/System/Termination.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/MessageQueue.h"
#include "Platform/Win/Messages.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace QvPlatform {

namespace {

// Messages taken in one turn of the loop before GDK's events get theirs: a
// window procedure that keeps posting to itself must not starve the input.
constexpr int kMessagesPerTurn = 64;

} // namespace

struct MessageLoop::Source {
    GSource base;
    MessageLoop* loop;

    static gboolean Ready(GSource* source, gint* timeout)
    {
        MessageLoop& self = *reinterpret_cast<Source*>(source)->loop;
        // On the real clock the loop's own wait ends at the next timer, so
        // a timer costs one wake-up of this thread and none of the
        // watcher's; another clock's timers are the watcher's to announce.
        gint untilTimer = -1;
        if (&CurrentClock() == &SystemClock()) {
            if (const auto due = self.m_queue->NextTimerDue()) {
                const ULONGLONG now = SystemClock().MonotonicNanoseconds();
                const ULONGLONG left = *due > now ? (*due - now + 999'999) / 1'000'000 : 0;
                untilTimer = static_cast<gint>(std::min<ULONGLONG>(left, std::numeric_limits<gint>::max()));
            }
        }
        if (timeout) *timeout = untilTimer; // else the wake handler and the watcher wake the context
        std::lock_guard lock(self.m_mutex);
        return self.m_pending || untilTimer == 0 ? TRUE : FALSE;
    }
    static gboolean Check(GSource* source) { return Ready(source, nullptr); }
    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer)
    {
        reinterpret_cast<Source*>(source)->loop->DispatchQueue();
        return G_SOURCE_CONTINUE;
    }
    static GSourceFuncs Functions;
};

GSourceFuncs MessageLoop::Source::Functions = {&Ready, &Check, &Dispatch, nullptr, nullptr, nullptr};

struct MessageLoop::TerminationWatch {
    static gboolean Requested(gint, GIOCondition, gpointer self)
    {
        auto& loop = *static_cast<MessageLoop*>(self);
        if (!TakeTermination()) return G_SOURCE_CONTINUE;
        if (loop.m_shutDown)
            loop.m_shutDown();
        else
            PostQuitMessage(0);
        return G_SOURCE_CONTINUE;
    }
};

MessageLoop::MessageLoop(GMainContext* context)
    : m_context(context ? context : g_main_context_default()), m_queue(MessageQueue::OfCurrentThread())
{
    g_main_context_ref(m_context);
    m_source = g_source_new(&Source::Functions, sizeof(Source));
    reinterpret_cast<Source*>(m_source)->loop = this;
    g_source_set_priority(m_source, G_PRIORITY_DEFAULT);
    // A modal GTK dialog runs a loop of its own inside a window procedure;
    // the window's messages keep flowing meanwhile.
    g_source_set_can_recurse(m_source, TRUE);
    g_source_attach(m_source, m_context);

    // A request that came before the loop existed keeps the event readable:
    // it is carried out in the loop's first turn.
    InstallTerminationHandlers();
    m_terminationSource = g_unix_fd_source_new(TerminationEvent(), G_IO_IN);
    g_source_set_callback(m_terminationSource, G_SOURCE_FUNC(&TerminationWatch::Requested), this, nullptr);
    g_source_attach(m_terminationSource, m_context);

    m_queue->SetWakeHandler([this] {
        Signal(); // also has the loop look at the real clock's timers again
        // A timer set or restarted may be due sooner on another clock.
        if (&CurrentClock() != &SystemClock()) m_timersChanged.notify_all();
    });
    m_watcher = std::thread([this] { WatchTimers(); });
    Signal(); // messages posted before the loop existed
}

MessageLoop::~MessageLoop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_timersChanged.notify_all();
    m_watcher.join();
    m_queue->SetWakeHandler({});
    for (GSource* source : {m_source, m_terminationSource}) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_main_context_unref(m_context);
}

int MessageLoop::Run()
{
    m_quit = false;
    while (!m_quit) g_main_context_iteration(m_context, TRUE);
    return m_exitCode;
}

void MessageLoop::SetShutDownHandler(std::function<void()> handler) { m_shutDown = std::move(handler); }

void MessageLoop::Signal()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    g_main_context_wakeup(m_context);
}

bool MessageLoop::DispatchQueue()
{
    {
        // Cleared before taking, so that whatever arrives meanwhile runs
        // the source again.
        std::lock_guard lock(m_mutex);
        m_pending = false;
    }
    MSG message;
    int taken = 0;
    while (!m_quit && taken < kMessagesPerTurn && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ++taken;
        if (message.message == WM_QUIT) {
            m_exitCode = static_cast<int>(message.wParam);
            m_quit = true;
        } else {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    bool signalled = false;
    {
        std::lock_guard lock(m_mutex);
        if (taken == kMessagesPerTurn) m_pending = true;
        signalled = std::exchange(m_timerSignalled, false);
    }
    // The due timers were taken: a watcher that announced them looks for
    // the next one. One that did not still waits for its deadline, which
    // only a change of the timers (the wake handler) moves.
    if (signalled) m_timersChanged.notify_all();
    return !m_quit;
}

void MessageLoop::WatchTimers()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        ULONGLONG deadline = std::numeric_limits<ULONGLONG>::max();
        // The real clock's timers end the loop's own wait (Source::Ready).
        if (!m_timerSignalled && &CurrentClock() != &SystemClock()) {
            if (const auto due = m_queue->NextTimerDue()) {
                if (CurrentClock().MonotonicNanoseconds() >= *due) {
                    m_timerSignalled = true;
                    m_pending = true;
                    g_main_context_wakeup(m_context);
                    continue;
                }
                deadline = *due;
            }
        }
        CurrentClock().WaitUntil(lock, m_timersChanged, deadline);
    }
}

} // namespace QvPlatform
