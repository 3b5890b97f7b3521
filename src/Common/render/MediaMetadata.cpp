#include "Common/render/MediaMetadata.h"

#include "Lib/model/XmlFile.h"
#include "Platform/Media/Runtime.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

namespace QvCommon {

namespace {

// The leading number of a viewBox piece, as a C float parse reads it in the
// "C" locale: white space skipped, the rest after the number ignored. None
// when the piece does not start with a number or the number is out of range.
std::optional<float> LeadingFloat(std::string_view piece)
{
    piece.remove_prefix(std::min(piece.find_first_not_of(" \t\n\v\f\r"), piece.size()));
    if (piece.starts_with('+') && !piece.substr(1).starts_with('-')) piece.remove_prefix(1);
    float value = 0;
    const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// The viewBox's third and fourth number; false with fewer than four pieces.
// Every piece between single spaces must be a number: an empty one (two
// spaces in a row) or a word fails, and that failure is logged.
bool ReadViewBox(std::string_view viewBox, float* width, float* height)
{
    float numbers[4] = {};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t space = std::min(viewBox.find(' ', start), viewBox.size());
        const std::optional<float> number = LeadingFloat(viewBox.substr(start, space - start));
        if (!number) {
            if (g_pLog) g_pLog->Printf("Exception in SvgReader::GetDimensions");
            return false;
        }
        if (count < 4) numbers[count] = *number;
        ++count;
        if (space == viewBox.size()) break;
        start = space + 1;
    }
    if (count < 4) return false;
    *width = numbers[2];
    *height = numbers[3];
    return true;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The discoverer's description of a local file; null when GStreamer cannot
// start, the path makes no URI or the file cannot be described.
GObjectPtr<GstDiscovererInfo> Discover(const CStringW& path)
{
    if (!QvPlatform::Media::InitializeGStreamer()) return nullptr;

    const std::string file = QvPlatform::WideToUtf8(path.View());
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return nullptr;
    constexpr GstClockTime kTimeout = 10 * GST_SECOND;
    GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(kTimeout, nullptr));
    GObjectPtr<GstDiscovererInfo> info;
    if (discoverer) info.reset(gst_discoverer_discover_uri(discoverer.get(), uri, nullptr));
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK) info.reset();
    return info;
}

} // namespace

bool SvgReader::GetDimensions(float* width, float* height) const
{
    *width = 0;
    *height = 0;
    pugi::xml_document document;
    if (!QvLib::LoadXmlFile(document, m_path)) return false;
    const pugi::xml_node root = document.document_element();
    const int wide = root.attribute("width").as_int();
    const int high = root.attribute("height").as_int();
    if (wide > 0 && high > 0) {
        *width = static_cast<float>(wide);
        *height = static_cast<float>(high);
        return true;
    }
    const pugi::xml_attribute viewBox = root.attribute("viewBox");
    return viewBox && ReadViewBox(viewBox.value(), width, height);
}

std::uint32_t ReadMediaDurationSeconds(const CStringW& path)
{
    const GObjectPtr<GstDiscovererInfo> info = Discover(path);
    if (!info) return 0;
    const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    if (!GST_CLOCK_TIME_IS_VALID(duration)) return 0;
    return static_cast<std::uint32_t>(duration / GST_SECOND);
}

std::optional<SIZE> ReadVideoFrameSize(const CStringW& path)
{
    const GObjectPtr<GstDiscovererInfo> info = Discover(path);
    if (!info) return std::nullopt;
    GList* streams = gst_discoverer_info_get_video_streams(info.get());
    std::optional<SIZE> size;
    if (streams) {
        auto* video = GST_DISCOVERER_VIDEO_INFO(streams->data);
        size = SIZE{static_cast<LONG>(gst_discoverer_video_info_get_width(video)),
                    static_cast<LONG>(gst_discoverer_video_info_get_height(video))};
    }
    gst_discoverer_stream_info_list_free(streams);
    return size;
}

std::optional<std::pair<float, float>> MediaMetadata::GetSvgSize(const CStringW& path)
{
    float width = 0;
    float height = 0;
    if (!SvgReader(path).GetDimensions(&width, &height)) return std::nullopt;
    return std::pair{width, height};
}

void InstallMediaDurations()
{
    // Objects on other threads (the picture export) ask for durations too:
    // the reader is never destroyed before the process ends.
    static MediaMetadata durations([](const CStringW&) { return std::optional<SIZE>(); });
    SetMediaDurationSource(&durations);
}

} // namespace QvCommon
