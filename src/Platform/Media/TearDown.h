// Stopping a pipeline (state NULL) waits for every one of its streaming
// threads, which a source that stalls or a decoder busy with a hostile
// frame can hold for a long time or for good. Owners never do that on their
// own thread: they hand the pipeline over here, and one of a few tear-down
// threads stops and frees it.
// - The stopped pipeline and the video widget that went with it are freed
//   on the GTK thread (the default main context), in that order: the video
//   sink finalizes against its widget, which lives there.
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

// Pipelines (and widgets) handed over and not yet freed.
std::size_t TearDownsPending();

// Waits until every pipeline handed over is stopped, at most the bound (on
// the current clock), and frees the stopped ones; on the GTK thread. True
// when none is left.
bool AwaitTearDowns(std::chrono::milliseconds bound);

// The end of the tear-downs' use (FinishMediaWork): as AwaitTearDowns, then
// the threads end; one still stopping a pipeline is left to the process's
// end. True when every thread was joined.
bool FinishTearDowns(std::chrono::milliseconds bound);

} // namespace QvPlatform::Media
