/*
 * Keeps the facts of media files by path, valid only while the file's size and modification time
 * still match the stamp they were probed for. CachedMediaFacts answers from that map, or queues
 * one probe per path on the worker pool. A pool thread runs Discover, stores the result, clears
 * the queued mark and tells the listener, all under the one mutex that also guards the listener.
 * ProbeMediaFacts runs Discover on the caller's thread and stores the result the same way.
 */
#include "Platform/Media/MediaProbe.h"

#include "Platform/Media/Runtime.h"
#include "Platform/Media/WorkerPool.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace QvPlatform::Media {

namespace {

// What tells one version of a file from another.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Gives none for a path that cannot be stat'ed or is a directory. Seconds and nanoseconds are
// joined into one count, so 1 s and 5 ns give 1000000005.
std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Gives empty facts (0 seconds, no frame) when GStreamer cannot start, the path gives no file URI,
// or discovery fails or passes kProbeTimeout. The duration is cut to whole seconds, so 2.9 s gives
// 2.
MediaFacts Discover(const std::string& path)
{
    MediaFacts facts;
    if (!InitializeGStreamer()) return facts;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return facts;
    GstDiscoverer* discoverer =
        gst_discoverer_new(static_cast<GstClockTime>(std::chrono::nanoseconds(kProbeTimeout).count()), nullptr);
    GstDiscovererInfo* info = discoverer ? gst_discoverer_discover_uri(discoverer, uri, nullptr) : nullptr;
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(duration)) facts.seconds = static_cast<std::uint32_t>(duration / GST_SECOND);
        GList* streams = gst_discoverer_info_get_video_streams(info);
        if (streams) {
            // Only the head of the list is read, so the first video stream's size is the one kept.
            auto* video = GST_DISCOVERER_VIDEO_INFO(streams->data);
            facts.frame = std::pair{static_cast<int>(gst_discoverer_video_info_get_width(video)),
                                    static_cast<int>(gst_discoverer_video_info_get_height(video))};
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    if (info) g_object_unref(info);
    if (discoverer) g_object_unref(discoverer);
    return facts;
}

// Kept for the process: a probe thread left at the end still uses it.
struct Probes {
    // A channel names a few dozen files; a long run of changing names is
    // forgotten at this size and probed again as it comes.
    static constexpr std::size_t kMaxKnown = 1024;

    struct Known {
        FileStamp stamp;
        MediaFacts facts;
    };

    WorkerPool pool{kProbeThreads};
    std::mutex mutex;
    std::map<std::string, Known> known;               // guarded by mutex
    std::set<std::string> queued;                     // guarded by mutex
    std::function<void(const std::string&)> listener; // guarded by mutex

    // Under the lock.
    void Keep(const std::string& path, const FileStamp& stamp, const MediaFacts& facts)
    {
        // When the map is full and the path is new, the whole map is dropped rather than one
        // entry, so every file is probed again as it is asked for. A path already kept is just
        // overwritten.
        if (known.size() >= kMaxKnown && !known.contains(path)) known.clear();
        known[path] = Known{stamp, facts};
    }

    void Probe(const std::string& path, const FileStamp& stamp)
    {
        const MediaFacts facts = Discover(path);
        // Told under the lock, so that a listener removed is never called
        // again once SetMediaFactsListener returned.
        std::lock_guard lock(mutex);
        Keep(path, stamp, facts);
        // Clearing the mark lets a later CachedMediaFacts queue the file again once its stamp
        // stops matching.
        queued.erase(path);
        if (listener) listener(path);
    }
};

Probes& TheProbes()
{
    static Probes* probes = new Probes;
    return *probes;
}

} // namespace

std::optional<MediaFacts> CachedMediaFacts(const std::string& path)
{
    const std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp) return std::nullopt;
    Probes& probes = TheProbes();
    {
        std::lock_guard lock(probes.mutex);
        // A stale stamp falls through to queueing, so a changed file is probed anew while its old
        // facts stay until they are replaced.
        if (const auto it = probes.known.find(path); it != probes.known.end() && it->second.stamp == *stamp)
            return it->second.facts;
        // A path that is already queued or running is not posted twice; callers get none until the
        // probe stores its result.
        if (!probes.queued.insert(path).second) return std::nullopt;
    }
    // The stamp taken here is the one stored with the facts, so a file that changes during the
    // probe fails the match on the next call and is probed again.
    probes.pool.Post([path, stamp = *stamp] { TheProbes().Probe(path, stamp); });
    return std::nullopt;
}

MediaFacts ProbeMediaFacts(const std::string& path)
{
    const std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp) return {};
    // Discover runs before the lock is taken, so a slow preroll here never blocks cached lookups
    // or the probe threads.
    const MediaFacts facts = Discover(path);
    Probes& probes = TheProbes();
    std::lock_guard lock(probes.mutex);
    probes.Keep(path, *stamp, facts);
    return facts;
}

void SetMediaFactsListener(std::function<void(const std::string& path)> listener)
{
    Probes& probes = TheProbes();
    std::lock_guard lock(probes.mutex);
    probes.listener = std::move(listener);
}

std::size_t MediaProbesPending() { return TheProbes().pool.Pending(); }

bool AwaitMediaProbes(std::chrono::milliseconds bound) { return TheProbes().pool.Await(bound); }

bool FinishMediaProbes(std::chrono::milliseconds bound) { return TheProbes().pool.Finish(bound); }

} // namespace QvPlatform::Media
