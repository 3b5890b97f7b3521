// The GLib main loop as the thread's message loop. A source of our own
// dispatches the thread's message queue (Platform/Win/Messages.h) from the
// loop: it is woken from any thread when a message is posted or sent, a
// window is invalidated or a timer is set. On the real clock the loop's own
// wait ends when the next timer falls due; on another clock a watcher
// thread wakes it then, so that advancing a ManualClock wakes the loop as
// the passing of real time does. The source
// has the priority of GDK's events: input arrives between posted messages
// in the order it happened, and GTK's drawing and idle work come after.
// A request to end the program (SIGTERM, SIGINT, SIGHUP; Platform/System/
// Termination.h), also one that came before the loop existed, is taken
// through the loop to the shut-down handler.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace QvPlatform {

class MessageQueue;

class MessageLoop {
public:
    // Runs the calling thread's queue on the context (null: the default
    // context, the one GTK uses). One loop per thread.
    explicit MessageLoop(GMainContext* context = nullptr);
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // Dispatches until WM_QUIT is taken; returns its exit code.
    int Run();

    // Called on the loop's thread for a request to end the program (once
    // per request); without a handler the loop quits with exit code 0.
    void SetShutDownHandler(std::function<void()> handler);

private:
    struct Source;
    struct TerminationWatch;

    // Marks the queue as having work and wakes the context.
    void Signal();
    // Dispatches what the queue holds now; false once WM_QUIT was taken.
    bool DispatchQueue();
    void WatchTimers();

    GMainContext* m_context;
    std::shared_ptr<MessageQueue> m_queue;
    GSource* m_source = nullptr;
    GSource* m_terminationSource = nullptr;
    std::function<void()> m_shutDown;
    int m_exitCode = 0;
    bool m_quit = false;

    std::mutex m_mutex;
    std::condition_variable m_timersChanged;
    bool m_pending = false; // the queue may hold work
    bool m_timerSignalled = false; // the due timer was announced and not yet taken
    bool m_stop = false;
    std::thread m_watcher;
};

} // namespace QvPlatform
