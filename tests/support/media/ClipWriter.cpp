// The clips written with GStreamer's test sources (compiled into the media
// benchmark too, which has no test environment).
#include "support/media/MediaFixtures.h"

#include "Platform/Media/Runtime.h"

#include <gst/gst.h>

#include <cmath>
#include <string>

namespace QvTest {

namespace {

// Runs a gst-launch description to its end; false on an error or when it
// does not end within a generous bound.
bool RunToEnd(const std::string& description)
{
    // Every writer goes through here, so GStreamer is set up before each description is parsed.
    if (!QvPlatform::Media::InitializeGStreamer()) return false;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A parse can return a pipeline together with an error, so both are freed on that path.
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits at most 60 s; messages other than end of stream and error are dropped, and a timeout
    // gives no message.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // Only end of stream counts as success; an error message or a timeout gives false.
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline goes to NULL before its last reference is dropped, so its elements stop and the
    // filesink closes the file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

std::string Quoted(const std::filesystem::path& path)
{
    // The quotes keep a path containing spaces as one location value in the description.
    return "\"" + path.string() + "\"";
}

} // namespace

bool WriteOggClip(const std::filesystem::path& path, double seconds, int width, int height, const char* pattern)
{
    // At 25 frames a second, 2.0 s gives 50 frames and 0.5 s gives 13, since lround rounds 12.5
    // away from zero.
    const long frames = std::lround(seconds * 25);
    // E.g. 2.0 s gives 200 buffers, the same length as the video.
    const long audioBuffers = std::lround(seconds * 100); // 441 samples at 44.1 kHz: 10 ms each
    // Video and audio branches meet in the muxer named mux, and the run ends once both test
    // sources have sent their buffers.
    return RunToEnd("videotestsrc pattern=" + std::string(pattern) + " num-buffers=" + std::to_string(frames) +
                    " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                    ",framerate=25/1 ! theoraenc ! queue ! oggmux name=mux ! filesink location=" + Quoted(path) +
                    " audiotestsrc num-buffers=" + std::to_string(audioBuffers) +
                    " samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! queue "
                    "! mux.");
}

bool WriteH264Clip(const std::filesystem::path& path, double seconds, int width, int height, const char* pattern)
{
    const long frames = std::lround(seconds * 25);
    // A single video branch into Matroska with no audio, so only the frame count sets the length.
    return RunToEnd("videotestsrc pattern=" + std::string(pattern) + " num-buffers=" + std::to_string(frames) +
                    " ! video/x-raw,format=I420,width=" + std::to_string(width) + ",height=" +
                    std::to_string(height) +
                    ",framerate=25/1 ! x264enc speed-preset=ultrafast ! h264parse ! matroskamux ! filesink location=" +
                    Quoted(path));
}

bool WriteWavTone(const std::filesystem::path& path, double seconds)
{
    // 1.0 s gives 100 buffers of 441 samples, 44100 samples in all.
    const long buffers = std::lround(seconds * 100);
    return RunToEnd("audiotestsrc num-buffers=" + std::to_string(buffers) +
                    " samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=1,format=S16LE ! wavenc ! filesink "
                    "location=" + Quoted(path));
}

} // namespace QvTest
