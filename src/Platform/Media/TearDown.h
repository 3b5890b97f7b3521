// Stopping a pipeline (state NULL) waits for every one of its streaming
// threads, which a source that stalls or a decoder busy with a hostile
// frame can hold for a long time or for good. Owners never do that on their
// own thread: they hand the pipeline over here, and one of a few tear-down
// threads stops and frees it.
// - A video widget that went with the pipeline is released on the GTK
//   thread (the default main context) once the pipeline is gone, since its
//   last reference must not drop on another thread.
// - Programs call FinishMediaWork (Runtime.h) at their end.
#pragma once

#include <chrono>
#include <cstddef>

typedef struct _GstElement GstElement;

namespace QvPlatform::Media {

// At most this many pipelines are stopped at once; more wait their turn.
inline constexpr std::size_t kTearDownThreads = 4;

// Takes over the caller's reference to the pipeline and, when not null, to
// the widget (a GtkWidget*); never waits.
void TearDownLater(GstElement* pipeline, void* widget = nullptr);

// Pipelines handed over and not yet freed.
std::size_t TearDownsPending();

// Waits until every pipeline handed over is freed, at most the bound (on
// the current clock); true when none is left.
bool AwaitTearDowns(std::chrono::milliseconds bound);

// The end of the tear-downs' use (FinishMediaWork): as AwaitTearDowns, then
// the threads end; one still stopping a pipeline is left to the process's
// end. True when every thread was joined.
bool FinishTearDowns(std::chrono::milliseconds bound);

} // namespace QvPlatform::Media
