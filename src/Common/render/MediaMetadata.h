// How large or how long a media file is, read without drawing or playing
// it: an SVG drawing's own size from its root element, and a media file's
// duration and video frame size from GStreamer's discoverer (MediaProbe.h).
// The player's GUI thread never waits for a media file to be described: it
// takes what is known and hears, through the listener, when more is.
#pragma once

#include "Lib/logic/CoordinateLayout.h"
#include "Lib/model/ObjectServices.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QvCommon {

class Slide;

class SvgReader {
public:
    explicit SvgReader(CStringW path) : m_path(std::move(path)) {}

    // The root element's width and height when both are positive whole
    // numbers (a unit after the digits is ignored), else the third and
    // fourth number of its space-separated viewBox. Both outputs start at
    // 0; false when the file is no XML document or neither gives a size.
    bool GetDimensions(float* width, float* height) const;

private:
    CStringW m_path;
};

// How a media file is described.
enum class MediaProbing {
    Cached, // what is known now; an unknown file is described on a probe thread
    Wait,   // described on the calling thread if need be (threads that may wait)
};

// Whole seconds of a media file's playing time; 0 when the file cannot be
// described (or is not yet, when cached).
std::uint32_t ReadMediaDurationSeconds(const CStringW& path, MediaProbing probing = MediaProbing::Wait);

// The first video stream's frame size; none without one or when the file
// cannot be described (or is not yet, when cached).
std::optional<SIZE> ReadVideoFrameSize(const CStringW& path, MediaProbing probing = MediaProbing::Wait);

// Sizes and durations of the files slide objects show. Bitmap sizes come
// from the imaging code, handed in as a function.
class MediaMetadata final : public QvLib::IMediaSizes, public IMediaDurationSource {
public:
    using BitmapSizeFunction = std::function<std::optional<SIZE>(const CStringW& path)>;

    MediaMetadata(BitmapSizeFunction bitmapSize, MediaProbing probing)
        : m_bitmapSize(std::move(bitmapSize)), m_probing(probing)
    {
    }

    std::optional<SIZE> GetImageSize(const CStringW& path) override { return m_bitmapSize(path); }
    std::optional<std::pair<float, float>> GetSvgSize(const CStringW& path) override;
    std::optional<SIZE> GetVideoFrameSize(const CStringW& path) override { return ReadVideoFrameSize(path, m_probing); }
    std::uint32_t GetMediaDurationSeconds(const CStringW& path) override
    {
        return ReadMediaDurationSeconds(path, m_probing);
    }

private:
    BitmapSizeFunction m_bitmapSize;
    MediaProbing m_probing;
};

// Makes a metadata reader that lives as long as the process the source of
// media durations (SetMediaDurationSource), so that a media object lasts as
// long as its file plays. It never waits: a file not yet described has no
// duration until the program hears of it (ApplyMediaDuration).
void InstallMediaDurations();

// Gives every media object of the slides that plays the file the duration
// now known for it; true when one of them changed.
bool ApplyMediaDuration(const std::vector<std::shared_ptr<Slide>>& slides, const CStringW& path);

} // namespace QvCommon
