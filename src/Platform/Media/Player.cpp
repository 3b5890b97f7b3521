#include "Platform/Media/Player.h"

#include "Platform/Media/Runtime.h"
#include "Platform/Media/TearDown.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace QvPlatform::Media {

namespace {

// playbin's GstPlayFlags.
constexpr guint kFlagVideo = 1u << 0;
constexpr guint kFlagAudio = 1u << 1;
constexpr guint kFlagSoftVolume = 1u << 4;

// Engines post notices whose wParam is 0, 1 or 2, and some wake their
// owner with the player's id in the same place: ids start above them.
std::atomic<std::uint64_t> g_nextId{16};

std::string LowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

GstClockTime ToClockTime(double seconds)
{
    if (!(seconds > 0)) return 0;
    return static_cast<GstClockTime>(std::llround(seconds * GST_SECOND));
}

GstElement* ClockedFakeSink()
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

std::string ErrorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// The element message playbin posts when no installed decoder takes a stream.
bool IsMissingDecoder(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return false;
    const GstStructure* structure = gst_message_get_structure(message);
    return structure && gst_structure_has_name(structure, "missing-plugin");
}

GstCaps* BoundsCaps(int width, int height)
{
    if (width <= 0 || height <= 0) return gst_caps_new_empty_simple("video/x-raw");
    return gst_caps_new_simple("video/x-raw", "width", GST_TYPE_INT_RANGE, 1, width, "height", GST_TYPE_INT_RANGE, 1,
                               height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
}

} // namespace

// What the streaming threads and the owner share: the queue of messages and
// whether a wake-up waits. It outlives the player until the bus is gone,
// since a streaming thread may still post while the pipeline is torn down.
struct Player::Mailbox {
    Mailbox(std::uint64_t id, const PlayerOptions& options, GstElement* pipeline)
        : id(id), wakeWindow(options.wakeWindow), wakeMessage(options.wakeMessage),
          endAndErrorOnly(options.endAndErrorOnly), pipeline(GST_OBJECT_CAST(pipeline))
    {
    }
    ~Mailbox() { DropQueue(); }

    const std::uint64_t id;
    const HWND wakeWindow;
    const UINT wakeMessage;
    const bool endAndErrorOnly;
    const GstObject* const pipeline; // compared only

    std::mutex mutex;
    std::deque<GstMessage*> queue; // guarded by mutex, as every field below
    bool closed = false;
    bool opening = true;
    bool wakePending = false;
    bool timedOut = false;

    // A message that becomes an event (Translate), as the options filter
    // them: the owner is woken for nothing else (tags, QoS reports, the
    // elements' own state changes ... come by the dozen while a clip plays).
    bool Keeps(GstMessage* message) const
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR: return true;
        case GST_MESSAGE_BUFFERING:
        case GST_MESSAGE_ASYNC_DONE: return !endAndErrorOnly;
        case GST_MESSAGE_STATE_CHANGED: {
            if (endAndErrorOnly || GST_MESSAGE_SRC(message) != pipeline) return false;
            GstState state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            return state == GST_STATE_PLAYING || state == GST_STATE_PAUSED;
        }
        default: return false;
        }
    }
    // A message that decides how the open ends.
    bool Decides(GstMessage* message) const
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: return true;
        case GST_MESSAGE_ASYNC_DONE: return GST_MESSAGE_SRC(message) == pipeline;
        default: return IsMissingDecoder(message);
        }
    }
    void PostWakeUp() const
    {
        if (wakeWindow) PostMessageW(wakeWindow, wakeMessage, static_cast<WPARAM>(id), 0);
    }
    // Marks a wake-up as waiting; true when the caller is to post it.
    bool TakeWake()
    {
        if (wakePending || !wakeWindow) return false;
        wakePending = true;
        return true;
    }
    void DropQueue()
    {
        for (GstMessage* message : queue) gst_message_unref(message);
        queue.clear();
    }

    // On a streaming thread.
    void Enqueue(GstMessage* message)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            // While opening every message is kept: what decides the open
            // may be one the filter drops (a missing decoder's element
            // message), and only what decides it wakes the owner.
            if (!opening && !Keeps(message)) return;
            queue.push_back(gst_message_ref(message));
            if (!opening || Decides(message)) wake = TakeWake();
        }
        if (wake) PostWakeUp();
    }

    static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer data)
    {
        (*static_cast<std::shared_ptr<Mailbox>*>(data))->Enqueue(message);
        // A handler that drops a message owns the bus's reference: kept, it
        // would hold the message's source, and so the whole pipeline, for good.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    static void Release(gpointer data) { delete static_cast<std::shared_ptr<Mailbox>*>(data); }
};

namespace {

// The mailboxes of the preroll timers of this thread, by timer.
thread_local std::unordered_map<UINT_PTR, std::weak_ptr<void>> t_prerollTimers;

} // namespace

std::string MakeUri(const std::wstring& source)
{
    const std::string text = WideToUtf8(source);
    if (const std::size_t colon = text.find("://"); colon != std::string::npos) {
        const std::string scheme = LowerAscii(text.substr(0, colon));
        if (scheme == "http" || scheme == "https" || scheme == "rtsp" || scheme == "rtspt") return text;
    }
    if (text.empty() || !InitializeGStreamer()) return {};
    gchar* uri = gst_filename_to_uri(text.c_str(), nullptr);
    if (!uri) return {};
    std::string result = uri;
    g_free(uri);
    return result;
}

Player::Player(PlayerOptions options) : m_options(options), m_id(g_nextId++) {}

Player::~Player() { Close(); }

GstElement* Player::MakeVideoSink()
{
    if (m_options.video != VideoOutput::Widget) return m_renderSink = ClockedFakeSink();
    GstElement* sink = gst_element_factory_make("gtksink", nullptr);
    if (!sink) return m_renderSink = ClockedFakeSink();
    const gboolean keep = m_options.keepAspectRatio ? TRUE : FALSE;
    g_object_set(sink, "force-aspect-ratio", keep, nullptr);
    g_object_get(sink, "widget", &m_widget, nullptr);
    // The sink binds its property to the widget's without copying the
    // current value, so the widget is told too.
    if (m_widget) g_object_set(m_widget, "force-aspect-ratio", keep, nullptr);
    if (m_widget && m_options.placeVideo) m_options.placeVideo(m_widget);
    m_renderSink = sink;

    // Scaled while still in the decoder's format, then converted for the
    // sink: both on a streaming thread, on frames no larger than the widget.
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* bounds = gst_element_factory_make("capsfilter", nullptr);
    if (!scale || !convert || !bounds) {
        for (GstElement* element : {scale, convert, bounds})
            if (element) gst_object_unref(gst_object_ref_sink(element));
        return sink;
    }
    GstElement* bin = gst_bin_new("video-output");
    gst_bin_add_many(GST_BIN(bin), scale, convert, bounds, sink, nullptr);
    gst_element_link_many(scale, convert, bounds, sink, nullptr);
    GstPad* target = gst_element_get_static_pad(scale, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
    m_bounds = bounds;
    ApplyVideoBounds();
    return bin;
}

void Player::SetVideoBounds(int width, int height)
{
    if (width == m_boundsWidth && height == m_boundsHeight) return;
    m_boundsWidth = width;
    m_boundsHeight = height;
    ApplyVideoBounds();
}

void Player::ApplyVideoBounds()
{
    if (!m_bounds) return;
    GstCaps* caps = BoundsCaps(m_boundsWidth, m_boundsHeight);
    g_object_set(m_bounds, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

OpenResult Player::Open(const std::wstring& source, std::uint32_t prerollTimeoutMs)
{
    Close();
    OpenResult result;
    if (!InitializeGStreamer()) {
        result.error = "GStreamer cannot start";
        return result;
    }
    m_uri = MakeUri(source);
    if (m_uri.empty()) {
        result.error = "no URI for the source";
        return result;
    }
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) {
        result.error = "no playbin";
        m_uri.clear();
        return result;
    }
    gst_object_ref_sink(m_pipeline);
    guint flags = kFlagAudio | kFlagSoftVolume;
    if (!m_options.audioOnly) flags |= kFlagVideo;
    // playbin hands its own aspect setting to the video sink when it links
    // it, over the sink's.
    g_object_set(m_pipeline, "uri", m_uri.c_str(), "flags", flags, "force-aspect-ratio",
                 m_options.keepAspectRatio ? TRUE : FALSE, nullptr);
    // Without the video flag playbin decodes no video, but it would still
    // probe the system's video outputs for a sink of its own.
    g_object_set(m_pipeline, "video-sink", m_options.audioOnly ? ClockedFakeSink() : MakeVideoSink(), nullptr);
    GstElement* audioSink =
        HasAudioOutput() ? gst_element_factory_make("autoaudiosink", nullptr) : ClockedFakeSink();
    g_object_set(m_pipeline, "audio-sink", audioSink, nullptr);

    m_mailbox = std::make_shared<Mailbox>(m_id, m_options, m_pipeline);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &Mailbox::OnMessage, new std::shared_ptr<Mailbox>(m_mailbox), &Mailbox::Release);
    gst_object_unref(bus);
    m_state = State::Opening;

    // Starting the pipeline returns once each element has started its part,
    // before any stream data is read.
    const GstStateChangeReturn change = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
        {
            std::lock_guard lock(m_mailbox->mutex);
            for (GstMessage* message : m_mailbox->queue)
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                    result.error = ErrorText(message);
                    break;
                }
        }
        if (result.error.empty()) result.error = "the pipeline cannot pause";
        Close();
        return result;
    }
    if (change == GST_STATE_CHANGE_ASYNC) {
        m_prerollTimer = SetTimer(nullptr, 0, prerollTimeoutMs, &Player::OnPrerollTimer);
        if (m_prerollTimer) t_prerollTimers[m_prerollTimer] = m_mailbox;
    } else {
        // Paused at once (a live source has no preroll): the next Drain says so.
        m_openedAtOnce = true;
        m_liveAtOnce = change == GST_STATE_CHANGE_NO_PREROLL;
        bool wake = false;
        {
            std::lock_guard lock(m_mailbox->mutex);
            wake = m_mailbox->TakeWake();
        }
        if (wake) m_mailbox->PostWakeUp();
    }
    result.ok = true;
    return result;
}

void Player::OnPrerollTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    const auto entry = t_prerollTimers.find(timer);
    if (entry == t_prerollTimers.end()) return;
    const auto mailbox = std::static_pointer_cast<Mailbox>(entry->second.lock());
    t_prerollTimers.erase(entry);
    if (!mailbox) return;
    bool wake = false;
    {
        std::lock_guard lock(mailbox->mutex);
        if (mailbox->closed || !mailbox->opening) return;
        mailbox->timedOut = true;
        wake = mailbox->TakeWake();
    }
    if (wake) mailbox->PostWakeUp();
}

void Player::KillPrerollTimer()
{
    if (!m_prerollTimer) return;
    KillTimer(nullptr, m_prerollTimer);
    t_prerollTimers.erase(m_prerollTimer);
    m_prerollTimer = 0;
}

std::string Player::Scheme() const
{
    const std::size_t colon = m_uri.find(':');
    return colon == std::string::npos ? std::string() : LowerAscii(m_uri.substr(0, colon));
}

bool Player::Play()
{
    return m_pipeline && gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool Player::Pause()
{
    return m_pipeline && gst_element_set_state(m_pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

void Player::Close()
{
    if (!m_pipeline) return;
    KillPrerollTimer();
    {
        // The streaming threads may post until the pipeline has stopped:
        // nothing of theirs reaches the owner any more.
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->closed = true;
        m_mailbox->DropQueue();
    }
    m_mailbox.reset();
    TearDownLater(std::exchange(m_pipeline, nullptr), std::exchange(m_widget, nullptr));
    m_renderSink = nullptr;
    m_bounds = nullptr;
    m_state = State::Closed;
    m_openedAtOnce = false;
    m_uri.clear();
    m_loop = false;
    m_loops = 0;
    m_buffering = 100;
}

bool Player::Seek(double startSeconds, std::optional<double> stopSeconds)
{
    if (!m_pipeline) return false;
    const GstSeekType stopType = stopSeconds ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE;
    const gint64 stop = stopSeconds ? static_cast<gint64>(ToClockTime(*stopSeconds)) : GST_CLOCK_TIME_NONE;
    return gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            GST_SEEK_TYPE_SET, static_cast<gint64>(ToClockTime(startSeconds)), stopType, stop);
}

void Player::SetLoop(bool loop, double startSeconds, std::optional<double> stopSeconds)
{
    m_loop = loop;
    m_loopStart = startSeconds;
    m_loopStop = stopSeconds;
}

std::optional<double> Player::Duration() const
{
    gint64 duration = 0;
    if (!m_pipeline || !gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
        return std::nullopt;
    return static_cast<double>(duration) / GST_SECOND;
}

std::optional<double> Player::Position() const
{
    gint64 position = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return std::nullopt;
    return static_cast<double>(position) / GST_SECOND;
}

int Player::VideoStreams() const
{
    gint count = 0;
    if (m_pipeline) g_object_get(m_pipeline, "n-video", &count, nullptr);
    return count;
}

std::uint64_t Player::RenderedFrames() const
{
    if (!m_renderSink || m_options.audioOnly) return 0;
    GstStructure* stats = nullptr;
    g_object_get(m_renderSink, "stats", &stats, nullptr);
    guint64 rendered = 0;
    if (stats) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_free(stats);
    }
    return rendered;
}

std::optional<std::pair<int, int>> Player::RenderedFrameSize() const
{
    if (!m_renderSink || m_options.audioOnly) return std::nullopt;
    GstPad* pad = gst_element_get_static_pad(m_renderSink, "sink");
    if (!pad) return std::nullopt;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) return std::nullopt;
    int width = 0, height = 0;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const bool known = gst_structure_get_int(structure, "width", &width) &&
                       gst_structure_get_int(structure, "height", &height);
    gst_caps_unref(caps);
    if (!known) return std::nullopt;
    return std::pair{width, height};
}

void Player::SetMuted(bool muted)
{
    if (m_pipeline) g_object_set(m_pipeline, "mute", muted ? TRUE : FALSE, nullptr);
}

bool Player::IsMuted() const
{
    gboolean muted = FALSE;
    if (m_pipeline) g_object_get(m_pipeline, "mute", &muted, nullptr);
    return muted;
}

void Player::SetVolume(double volume)
{
    if (m_pipeline) g_object_set(m_pipeline, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}

void Player::Opened(std::vector<PlayerEvent>& events, bool live)
{
    KillPrerollTimer();
    m_state = State::Opened;
    {
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->opening = false;
    }
    PlayerEvent opened{PlayerEvent::Kind::Opened, 0, {}};
    opened.live = live;
    events.push_back(std::move(opened));
}

void Player::Translate(GstMessage* message, std::vector<PlayerEvent>& events)
{
    if (!m_mailbox->Keeps(message)) return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (m_loop && Seek(m_loopStart, m_loopStop)) {
            ++m_loops;
            events.push_back({PlayerEvent::Kind::Looped, 0, {}});
        } else {
            events.push_back({PlayerEvent::Kind::End, 0, {}});
        }
        break;
    case GST_MESSAGE_ERROR:
        events.push_back({PlayerEvent::Kind::Error, 0, ErrorText(message)});
        break;
    case GST_MESSAGE_BUFFERING: {
        gint percent = 0;
        gst_message_parse_buffering(message, &percent);
        m_buffering = percent;
        events.push_back({PlayerEvent::Kind::Buffering, percent, {}});
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        events.push_back({PlayerEvent::Kind::AsyncDone, 0, {}});
        break;
    case GST_MESSAGE_STATE_CHANGED: {
        // Kept only for the pipeline's PLAYING and PAUSED.
        GstState state = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &state, nullptr);
        events.push_back({state == GST_STATE_PLAYING ? PlayerEvent::Kind::Playing : PlayerEvent::Kind::Paused, 0, {}});
        break;
    }
    default:
        break;
    }
}

std::vector<PlayerEvent> Player::Drain()
{
    std::vector<PlayerEvent> events;
    if (!m_mailbox) return events;
    std::deque<GstMessage*> taken;
    bool timedOut = false;
    {
        std::lock_guard lock(m_mailbox->mutex);
        taken.swap(m_mailbox->queue);
        m_mailbox->wakePending = false;
        timedOut = m_mailbox->timedOut;
    }
    if (std::exchange(m_openedAtOnce, false)) Opened(events, m_liveAtOnce);
    std::string failure;
    for (GstMessage* message : taken) {
        if (failure.empty() && m_state == State::Opening) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                failure = ErrorText(message);
            } else if (IsMissingDecoder(message)) {
                failure = "no decoder for a stream of the medium";
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE &&
                       GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(m_pipeline)) {
                Opened(events, false);
                gst_message_unref(message);
                continue;
            }
        }
        if (failure.empty()) Translate(message, events);
        gst_message_unref(message);
    }
    if (failure.empty() && m_state == State::Opening && timedOut) failure = "preroll timed out";
    if (!failure.empty()) {
        events.push_back({PlayerEvent::Kind::OpenFailed, 0, failure});
        Close();
    }
    return events;
}

} // namespace QvPlatform::Media
