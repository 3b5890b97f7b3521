// The media core under the engines: one GStreamer playbin per Player, owned
// by the object that plays one medium. Rules every player follows:
// - Sources: http, https, rtsp and rtspt addresses pass as written; anything
//   else is a file path and becomes a file URI (gst_filename_to_uri).
// - Output: video into gtksink (its widget is placed by the window layer) or,
//   without a window, a clocked fakesink; audio into autoaudiosink, or a
//   clocked fakesink when the machine has no audio output, so that a clip
//   lasts as long with sound as without. Volume is playbin's soft volume.
// - Open prerolls: it returns once the pipeline is paused on its first frame
//   (ASYNC_DONE), is live, has failed, or the time-out has passed. A medium
//   with a stream that no installed decoder takes fails to open.
// - Seeks are accurate flushing seeks; a stop time makes the stream end there.
//   A looping player seeks back to its start on end of stream and reports a
//   loop instead of the end.
// - The bus is drained on the owner's thread: the streaming threads only queue
//   each message under the player's lock and, when the queue was empty, post
//   the wake-up message to the owner's window, with the player's id (never
//   reused in the process) as wParam. Close drops what was not drained.
//   While Open runs, every message is queued for Open to inspect and none
//   wakes the owner; a failed open leaves no wake-up behind, a successful
//   one applies the filter to what it queued and wakes the owner when
//   anything is left.
// - One player is used from one thread (its owner's), apart from the bus.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace QvPlatform::Media {

// The URI a source names; empty when a path cannot become one.
std::string MakeUri(const std::wstring& source);

enum class VideoOutput {
    None,   // decoded and timed, never shown
    Widget, // gtksink; needs GTK on the owner's thread
};

struct PlayerOptions {
    VideoOutput video = VideoOutput::None;
    // Video keeps its aspect ratio with black bars; false stretches it.
    bool keepAspectRatio = true;
    // No video stream is decoded at all (background sound).
    bool audioOnly = false;
    // The bus keeps only end-of-stream and error messages.
    bool endAndErrorOnly = false;
    // Puts gtksink's widget (a GtkWidget*) into the owner's window before the
    // pipeline starts; a widget left without a window would make gtksink
    // open a window of its own.
    std::function<void(void* widget)> placeVideo;
    // Where the wake-up goes; no window: no wake-up, the owner polls.
    HWND wakeWindow = nullptr;
    UINT wakeMessage = 0;
};

struct PlayerEvent {
    enum class Kind {
        End,       // end of stream, not looping
        Looped,    // end of stream, seeked back to the start
        Error,     // text in detail
        Buffering, // percent
        AsyncDone, // a preroll or seek finished
        Playing,   // the pipeline reached PLAYING
        Paused,    // the pipeline reached PAUSED
    };
    Kind kind;
    int percent = 0;
    std::string detail;
};

struct OpenResult {
    bool ok = false;
    // Live sources have no preroll and no known duration.
    bool live = false;
    std::string error;
};

class Player {
public:
    explicit Player(PlayerOptions options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Never reused in this process; the wParam of every wake-up.
    std::uint64_t Id() const { return m_id; }

    // Builds the pipeline for the source and prerolls it. A failed open
    // leaves the player closed.
    OpenResult Open(const std::wstring& source, std::uint32_t prerollTimeoutMs = 10000);
    bool IsOpen() const { return m_pipeline != nullptr; }
    const std::string& Uri() const { return m_uri; }
    // The URI's scheme ("file", "http" ...); empty when closed.
    std::string Scheme() const;

    bool Play();
    bool Pause();
    // Back to READY: stopped, the source kept open.
    bool Stop();
    // Stops and frees the pipeline; waits at most the time-out for the
    // streaming threads to stop. Undrained messages are dropped.
    void Close(std::uint32_t timeoutMs = 5000);
    // Called on the closing thread with the time-out of every Close of an
    // open player, before it waits: what callers give each close is
    // otherwise invisible. An empty function removes it.
    static void SetCloseObserver(std::function<void(std::uint32_t timeoutMs)> observer);

    // Accurate flushing seek to start; with a stop the stream ends there.
    bool Seek(double startSeconds, std::optional<double> stopSeconds = std::nullopt);
    // On end of stream, seek back to startSeconds (and keep stopSeconds).
    void SetLoop(bool loop, double startSeconds = 0, std::optional<double> stopSeconds = std::nullopt);
    bool IsLooping() const { return m_loop; }
    std::uint64_t LoopCount() const { return m_loops; }

    std::optional<double> Duration() const;
    std::optional<double> Position() const;
    // Video streams of the medium (playbin's n-video); 0 for audio only.
    int VideoStreams() const;
    // Frames the video sink has rendered (its stats); 0 without video.
    std::uint64_t RenderedFrames() const;
    // The last buffering percent drained; 100 when never buffering.
    int BufferingPercent() const { return m_buffering; }

    void SetMuted(bool muted);
    // Read back from playbin.
    bool IsMuted() const;
    void SetVolume(double volume);

    // gtksink's widget (a GtkWidget*, one reference held by the player);
    // null without video output or when closed.
    void* VideoWidget() const { return m_widget; }

    // Takes the queued bus messages, oldest first, on the owner's thread;
    // handles looping.
    std::vector<PlayerEvent> Drain();

private:
    friend struct BusHandler;
    // On a streaming thread: queues the message (taking a reference) unless
    // the filter drops it, and posts the wake-up when the queue was empty.
    void Enqueue(GstMessage* message);
    // The filter of the options: false for a message the bus does not keep.
    bool Keeps(GstMessage* message) const;
    void PostWakeUp() const;
    GstElement* MakeVideoSink();

    const PlayerOptions m_options;
    const std::uint64_t m_id;
    GstElement* m_pipeline = nullptr;
    GstElement* m_videoSink = nullptr; // borrowed from the pipeline
    void* m_widget = nullptr;
    std::string m_uri;
    bool m_loop = false;
    double m_loopStart = 0;
    std::optional<double> m_loopStop;
    std::uint64_t m_loops = 0;
    int m_buffering = 100;

    std::mutex m_mutex;
    std::deque<GstMessage*> m_queue; // guarded by m_mutex
    bool m_opened = false;           // guarded by m_mutex: Open has succeeded
};

} // namespace QvPlatform::Media
