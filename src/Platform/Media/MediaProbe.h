// What a media file holds, read by GStreamer's discoverer without playing
// it: its length and its first video stream's frame size. Describing a file
// means prerolling it, which an ordinary clip makes take a second and a
// hostile one (a frame header claiming 16383 x 16383) or a stalled read for
// good, so callers that must not wait take what is known:
// - CachedMediaFacts answers at once from what was probed for the file's
//   current size and modification time; otherwise it queues the file for
//   the probe threads and answers nothing. A file that changed is probed
//   again; what could not be described is remembered as such.
// - The listener hears of each file whose facts became known, on a probe
//   thread; the program turns that into a message to its window.
// - ProbeMediaFacts probes on the caller's thread, for threads that may wait.
// - Programs call FinishMediaWork (Runtime.h) at their end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace QvPlatform::Media {

struct MediaFacts {
    // Whole seconds of playing time; 0 when unknown.
    std::uint32_t seconds = 0;
    // The first video stream's frame size; none without video.
    std::optional<std::pair<int, int>> frame;
};

// Probes that may run at once; more files wait their turn.
inline constexpr std::size_t kProbeThreads = 2;
// A probe gives up after this long without a preroll.
inline constexpr std::chrono::seconds kProbeTimeout{10};

// The facts of a local file (UTF-8 path) as last probed, when the file has
// not changed since; none when it is probed now or is no file. Never waits.
std::optional<MediaFacts> CachedMediaFacts(const std::string& path);

// Probes the file on the calling thread and keeps the result for
// CachedMediaFacts.
MediaFacts ProbeMediaFacts(const std::string& path);

// Called on a probe thread with the path of each file whose facts the
// probe threads found out (also when they found nothing); an empty
// function removes it, and once this returns the old one is not called any
// more. The listener must not call back into the probes.
void SetMediaFactsListener(std::function<void(const std::string& path)> listener);

// Probes queued or running.
std::size_t MediaProbesPending();
// Waits until no probe is queued or running, at most the bound (on the
// current clock); true when none is.
bool AwaitMediaProbes(std::chrono::milliseconds bound);
// As AwaitMediaProbes, then the probe threads end; one still probing is
// left to the process's end. True when every thread was joined.
bool FinishMediaProbes(std::chrono::milliseconds bound);

} // namespace QvPlatform::Media
