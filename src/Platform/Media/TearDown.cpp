#include "Platform/Media/TearDown.h"

#include "Platform/Media/WorkerPool.h"

#include <gst/gst.h>
#include <gtk/gtk.h>

#include <mutex>
#include <utility>
#include <vector>

namespace QvPlatform::Media {

namespace {

// Lives as long as the process: a thread left in a tear-down at the end
// still uses it.
WorkerPool& Pool()
{
    static WorkerPool* pool = new WorkerPool(kTearDownThreads);
    return *pool;
}

// What the tear-down threads leave for the GTK thread: stopped pipelines
// and the widgets of their sinks. The video sink is bound to its widget
// (signal handlers, property bindings, a back pointer) and finalizes
// against it: freed on another thread while the GTK thread destroys the
// widget, the two tear each other's bindings down at once and crash. Both
// are freed here, in this order, on the GTK thread; freeing a stopped
// pipeline waits for nothing.
struct Remains {
    GstElement* pipeline;
    void* widget;
};

struct Leftovers {
    std::mutex mutex;
    std::vector<Remains> remains;
    bool drainQueued = false;
};

// Lives as long as the process, as the pool does.
Leftovers& Left()
{
    static Leftovers* left = new Leftovers;
    return *left;
}

// On the GTK thread.
void FreeRemains()
{
    std::vector<Remains> taken;
    {
        std::lock_guard lock(Left().mutex);
        taken.swap(Left().remains);
        Left().drainQueued = false;
    }
    for (const Remains& remains : taken) {
        if (remains.pipeline) gst_object_unref(remains.pipeline);
        if (remains.widget) g_object_unref(remains.widget);
    }
}

gboolean DrainRemains(gpointer)
{
    FreeRemains();
    return G_SOURCE_REMOVE;
}

// Queued for the GTK thread's loop. Never run in place: invoked from a
// thread that may take the default context, the release would run there,
// and hold the context while the GTK thread waits in it (gtksink starts a
// new sink through the context), which no one else would then serve.
void LeaveForGtkThread(GstElement* pipeline, void* widget)
{
    if (!pipeline && !widget) return;
    bool queue = false;
    {
        std::lock_guard lock(Left().mutex);
        Left().remains.push_back({pipeline, widget});
        queue = !std::exchange(Left().drainQueued, true);
    }
    if (queue) g_idle_add(&DrainRemains, nullptr);
}

std::size_t RemainsLeft()
{
    std::lock_guard lock(Left().mutex);
    return Left().remains.size();
}

} // namespace

void TearDownLater(GstElement* pipeline, void* widget)
{
    if (!pipeline) {
        LeaveForGtkThread(nullptr, widget);
        return;
    }
    Pool().Post([pipeline, widget] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        LeaveForGtkThread(pipeline, widget);
    });
}

std::size_t TearDownsPending() { return Pool().Pending() + RemainsLeft(); }

bool AwaitTearDowns(std::chrono::milliseconds bound)
{
    const bool stopped = Pool().Await(bound);
    FreeRemains();
    return stopped;
}

bool FinishTearDowns(std::chrono::milliseconds bound)
{
    const bool joined = Pool().Finish(bound);
    FreeRemains();
    return joined;
}

} // namespace QvPlatform::Media
