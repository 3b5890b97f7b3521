// The media core under the engines: one GStreamer playbin per Player, owned
// by the object that plays one medium. Rules every player follows:
// - Sources: http, https, rtsp and rtspt addresses pass as written; anything
//   else is a file path and becomes a file URI (gst_filename_to_uri).
// - Output: video into gtksink (its widget is placed by the window layer) or,
//   without a window, a clocked fakesink; audio into autoaudiosink, or a
//   clocked fakesink when the machine has no audio output, so that a clip
//   lasts as long with sound as without. Volume is playbin's soft volume.
// - gtksink draws on the GTK thread: it is given frames no larger than the
//   video's rectangle (SetVideoBounds). A larger frame is scaled down on a
//   streaming thread by videoscale ahead of it; a smaller one passes as it
//   is and the widget scales it.
// - Open never waits: it builds the pipeline and sets it going. The outcome
//   comes from the bus: Drain reports Opened once the pipeline is paused on
//   its first frame (or at once for a live source), or OpenFailed for an
//   error, a stream that no installed decoder takes (playbin would go on
//   with the other streams, a video without its picture) or no preroll
//   within the time-out, timed by a thread timer of the owner's thread
//   (Platform/Win/Messages.h, so on the current clock). A failed open
//   leaves the player closed. Until Opened, the length, the streams and
//   seeks are unknown.
// - Close never waits either: the pipeline goes to a tear-down thread
//   (TearDown.h), since stopping it waits for every streaming thread, which
//   a stalled source or a busy decoder may hold for good.
// - Seeks are accurate flushing seeks; a stop time makes the stream end there.
//   A looping player seeks back to its start on end of stream and reports a
//   loop instead of the end.
// - The bus is drained on the owner's thread: the streaming threads only queue
//   each message that becomes an event (PlayerEvent) under a lock and post
//   the wake-up message to the owner's window, with the player's id (never
//   reused in the process, never 0, 1 or 2, the codes that engines' notices
//   carry) as wParam, unless a wake-up is already waiting; so every wake-up
//   brings an event. Until the open is decided only the messages that
//   decide it wake the owner. Close drops what was not drained, and no
//   wake-up follows it.
// - One player is used from one thread (its owner's), apart from the bus.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    // Once opened, the bus keeps only end-of-stream and error messages.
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
        Opened,     // prerolled (or live): length, streams and seeks are known
        OpenFailed, // text in detail; the player is closed
        End,        // end of stream, not looping
        Looped,     // end of stream, seeked back to the start
        Error,      // text in detail
        Buffering,  // percent
        AsyncDone,  // a seek finished
        Playing,    // the pipeline reached PLAYING
        Paused,     // the pipeline reached PAUSED
    };
    Kind kind;
    int percent = 0;
    std::string detail;
    // Opened: a live source, without preroll and known length.
    bool live = false;
};

struct OpenResult {
    // The pipeline is on its way; Drain tells how the open ends.
    bool ok = false;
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

    // Builds the pipeline for the source and sets it prerolling; a failure
    // that shows at once (no URI, a source that cannot start) leaves the
    // player closed and posts no wake-up.
    OpenResult Open(const std::wstring& source, std::uint32_t prerollTimeoutMs = 10000);
    // The pipeline exists: opening or opened.
    bool IsOpen() const { return m_pipeline != nullptr; }
    // Drain has reported Opened.
    bool IsPrerolled() const { return m_state == State::Opened; }
    const std::string& Uri() const { return m_uri; }
    // The URI's scheme ("file", "http" ...); empty when closed.
    std::string Scheme() const;

    // Play and Pause may be asked while opening: the pipeline gets there
    // once prerolled.
    bool Play();
    bool Pause();
    // Hands the pipeline to a tear-down thread and forgets it; never waits.
    // Undrained messages are dropped.
    void Close();

    // The largest frame the video widget is given, in pixels (the video's
    // rectangle); 0 leaves it unbounded. Kept for later opens.
    void SetVideoBounds(int width, int height);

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
    // The size of the frames the video sink negotiated; none before.
    std::optional<std::pair<int, int>> RenderedFrameSize() const;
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
    // decides the open and handles looping.
    std::vector<PlayerEvent> Drain();

private:
    struct Mailbox;
    enum class State { Closed, Opening, Opened };

    GstElement* MakeVideoSink();
    void ApplyVideoBounds();
    void Opened(std::vector<PlayerEvent>& events, bool live);
    // One message of an open or opening player as an event, when the
    // options keep it.
    void Translate(GstMessage* message, std::vector<PlayerEvent>& events);
    void KillPrerollTimer();
    static void OnPrerollTimer(HWND, UINT, UINT_PTR timer, DWORD);

    const PlayerOptions m_options;
    const std::uint64_t m_id;
    std::shared_ptr<Mailbox> m_mailbox;
    State m_state = State::Closed;
    bool m_openedAtOnce = false; // no preroll: Opened waits for the next Drain
    bool m_liveAtOnce = false;
    UINT_PTR m_prerollTimer = 0;
    GstElement* m_pipeline = nullptr;
    GstElement* m_renderSink = nullptr; // borrowed from the pipeline
    GstElement* m_bounds = nullptr;     // borrowed: the capsfilter ahead of gtksink
    void* m_widget = nullptr;
    int m_boundsWidth = 0;
    int m_boundsHeight = 0;
    std::string m_uri;
    bool m_loop = false;
    double m_loopStart = 0;
    std::optional<double> m_loopStop;
    std::uint64_t m_loops = 0;
    int m_buffering = 100;
};

} // namespace QvPlatform::Media
