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

} // namespace

void TearDownLater(GstElement* pipeline, void* widget)
{
    if (!pipeline) {
        if (widget) g_main_context_invoke(nullptr, &ReleaseWidget, widget);
        return;
    }
    Pool().Post([pipeline, widget] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        if (widget) g_main_context_invoke(nullptr, &ReleaseWidget, widget);
    });
}

std::size_t TearDownsPending() { return Pool().Pending(); }

bool AwaitTearDowns(std::chrono::milliseconds bound) { return Pool().Await(bound); }

bool FinishTearDowns(std::chrono::milliseconds bound) { return Pool().Finish(bound); }

} // namespace QvPlatform::Media
