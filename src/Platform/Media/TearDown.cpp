#include "Platform/Media/TearDown.h"

#include "Platform/Media/WorkerPool.h"

#include <gst/gst.h>
#include <gtk/gtk.h>

namespace QvPlatform::Media {

namespace {

// Lives as long as the process: a thread left in a tear-down at the end
// still uses it.
WorkerPool& Pool()
{
    static WorkerPool* pool = new WorkerPool(kTearDownThreads);
    return *pool;
}

gboolean ReleaseWidget(gpointer widget)
{
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
}

// Queued for the GTK thread's loop. Never run in place: invoked from a
// thread that may take the default context, the release would run there,
// and hold the context while the GTK thread waits in it (gtksink starts a
// new sink through the context), which no one else would then serve.
void ReleaseOnGtkThread(void* widget)
{
    if (widget) g_idle_add(&ReleaseWidget, widget);
}

} // namespace

void TearDownLater(GstElement* pipeline, void* widget)
{
    if (!pipeline) {
        ReleaseOnGtkThread(widget);
        return;
    }
    Pool().Post([pipeline, widget] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        ReleaseOnGtkThread(widget);
    });
}

std::size_t TearDownsPending() { return Pool().Pending(); }

bool AwaitTearDowns(std::chrono::milliseconds bound) { return Pool().Await(bound); }

bool FinishTearDowns(std::chrono::milliseconds bound) { return Pool().Finish(bound); }

} // namespace QvPlatform::Media
