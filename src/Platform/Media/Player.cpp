#include "Platform/Media/Player.h"

#include "Platform/Media/Runtime.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

namespace QvPlatform::Media {

namespace {

// playbin's GstPlayFlags.
constexpr guint kFlagVideo = 1u << 0;
constexpr guint kFlagAudio = 1u << 1;
constexpr guint kFlagSoftVolume = 1u << 4;

std::atomic<std::uint64_t> g_nextId{1};

std::mutex g_closeObserverMutex;
std::function<void(std::uint32_t)> g_closeObserver; // guarded by g_closeObserverMutex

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

} // namespace

struct BusHandler {
    static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer self)
    {
        static_cast<Player*>(self)->Enqueue(message);
        // A handler that drops a message owns the bus's reference: kept, it
        // would hold the message's source, and so the whole pipeline, for good.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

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
    if (m_options.video == VideoOutput::Widget) {
        if (GstElement* sink = gst_element_factory_make("gtksink", nullptr)) {
            const gboolean keep = m_options.keepAspectRatio ? TRUE : FALSE;
            g_object_set(sink, "force-aspect-ratio", keep, nullptr);
            g_object_get(sink, "widget", &m_widget, nullptr);
            // The sink binds its property to the widget's without copying the
            // current value, so the widget is told too.
            if (m_widget) g_object_set(m_widget, "force-aspect-ratio", keep, nullptr);
            if (m_widget && m_options.placeVideo) m_options.placeVideo(m_widget);
            return sink;
        }
    }
    return ClockedFakeSink();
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
    if (!m_options.audioOnly) {
        m_videoSink = MakeVideoSink();
        g_object_set(m_pipeline, "video-sink", m_videoSink, nullptr);
    } else {
        // Without the video flag playbin decodes no video, but it would still
        // probe the system's video outputs for a sink of its own.
        g_object_set(m_pipeline, "video-sink", ClockedFakeSink(), nullptr);
    }
    GstElement* audioSink =
        HasAudioOutput() ? gst_element_factory_make("autoaudiosink", nullptr) : ClockedFakeSink();
    g_object_set(m_pipeline, "audio-sink", audioSink, nullptr);

    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &BusHandler::OnMessage, this, nullptr);
    gst_object_unref(bus);

    GstStateChangeReturn change = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_ASYNC)
        change = gst_element_get_state(m_pipeline, nullptr, nullptr,
                                       static_cast<GstClockTime>(prerollTimeoutMs) * GST_MSECOND);
    const bool prerolled = change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL;
    // The error that stopped the preroll, or a stream that no decoder takes:
    // playbin would go on with the other streams (a video without its
    // picture), which is a medium the player cannot play.
    {
        std::lock_guard lock(m_mutex);
        for (GstMessage* message : m_queue) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                result.error = ErrorText(message);
                break;
            }
            if (IsMissingDecoder(message)) {
                result.error = "no decoder for a stream of the medium";
                break;
            }
        }
    }
    if (prerolled && result.error.empty()) {
        result.ok = true;
        result.live = change == GST_STATE_CHANGE_NO_PREROLL;
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_opened = true;
            std::erase_if(m_queue, [this](GstMessage* message) {
                if (Keeps(message)) return false;
                gst_message_unref(message);
                return true;
            });
            wake = !m_queue.empty();
        }
        if (wake) PostWakeUp();
        return result;
    }
    if (result.error.empty())
        result.error = change == GST_STATE_CHANGE_ASYNC ? "preroll timed out" : "the pipeline cannot pause";
    Close();
    return result;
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

bool Player::Stop()
{
    return m_pipeline && gst_element_set_state(m_pipeline, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
}

void Player::SetCloseObserver(std::function<void(std::uint32_t timeoutMs)> observer)
{
    std::lock_guard lock(g_closeObserverMutex);
    g_closeObserver = std::move(observer);
}

void Player::Close(std::uint32_t timeoutMs)
{
    if (!m_pipeline) return;
    std::function<void(std::uint32_t)> observer;
    {
        std::lock_guard lock(g_closeObserverMutex);
        observer = g_closeObserver;
    }
    if (observer) observer(timeoutMs);
    // NULL is reached synchronously by every element but a source blocked in
    // the network; get_state bounds the wait for that one.
    if (gst_element_set_state(m_pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_ASYNC)
        gst_element_get_state(m_pipeline, nullptr, nullptr, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    {
        std::lock_guard lock(m_mutex);
        for (GstMessage* message : m_queue) gst_message_unref(message);
        m_queue.clear();
        m_opened = false;
    }
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_videoSink = nullptr;
    if (m_widget) {
        g_object_unref(m_widget);
        m_widget = nullptr;
    }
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
    if (!m_videoSink) return 0;
    GstStructure* stats = nullptr;
    g_object_get(m_videoSink, "stats", &stats, nullptr);
    guint64 rendered = 0;
    if (stats) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_free(stats);
    }
    return rendered;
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

bool Player::Keeps(GstMessage* message) const
{
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    return !m_options.endAndErrorOnly || type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR;
}

void Player::PostWakeUp() const
{
    if (m_options.wakeWindow)
        PostMessageW(m_options.wakeWindow, m_options.wakeMessage, static_cast<WPARAM>(m_id), 0);
}

void Player::Enqueue(GstMessage* message)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // During Open every message is kept for Open to read (the decoder
        // that is missing is an element message) and nobody is woken.
        if (m_opened && !Keeps(message)) return;
        wake = m_opened && m_queue.empty();
        m_queue.push_back(gst_message_ref(message));
    }
    if (wake) PostWakeUp();
}

std::vector<PlayerEvent> Player::Drain()
{
    std::deque<GstMessage*> taken;
    {
        std::lock_guard lock(m_mutex);
        taken.swap(m_queue);
    }
    std::vector<PlayerEvent> events;
    for (GstMessage* message : taken) {
        const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(m_pipeline);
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
        case GST_MESSAGE_STATE_CHANGED:
            if (fromPipeline) {
                GstState state = GST_STATE_NULL;
                gst_message_parse_state_changed(message, nullptr, &state, nullptr);
                if (state == GST_STATE_PLAYING) events.push_back({PlayerEvent::Kind::Playing, 0, {}});
                if (state == GST_STATE_PAUSED) events.push_back({PlayerEvent::Kind::Paused, 0, {}});
            }
            break;
        default:
            break;
        }
        gst_message_unref(message);
    }
    return events;
}

} // namespace QvPlatform::Media
