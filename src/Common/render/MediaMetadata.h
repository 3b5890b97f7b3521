// How large or how long a media file is, read without drawing or playing
// it: an SVG drawing's own size from its root element, and a media file's
// duration and video frame size from GStreamer's discoverer.
#pragma once

#include "Lib/logic/CoordinateLayout.h"
#include "Lib/model/ObjectServices.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace QvCommon {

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

// Whole seconds of a media file's playing time; 0 when the file cannot be described.
std::uint32_t ReadMediaDurationSeconds(const CStringW& path);

// The first video stream's frame size; none without one or when the file
// cannot be described.
std::optional<SIZE> ReadVideoFrameSize(const CStringW& path);

// Sizes and durations of the files slide objects show. Bitmap sizes come
// from the imaging code, handed in as a function.
class MediaMetadata final : public QvLib::IMediaSizes, public IMediaDurationSource {
public:
    using BitmapSizeFunction = std::function<std::optional<SIZE>(const CStringW& path)>;

    explicit MediaMetadata(BitmapSizeFunction bitmapSize) : m_bitmapSize(std::move(bitmapSize)) {}

    std::optional<SIZE> GetImageSize(const CStringW& path) override { return m_bitmapSize(path); }
    std::optional<std::pair<float, float>> GetSvgSize(const CStringW& path) override;
    std::optional<SIZE> GetVideoFrameSize(const CStringW& path) override { return ReadVideoFrameSize(path); }
    std::uint32_t GetMediaDurationSeconds(const CStringW& path) override { return ReadMediaDurationSeconds(path); }

private:
    BitmapSizeFunction m_bitmapSize;
};

// Makes a metadata reader that lives as long as the process the source of
// media durations (SetMediaDurationSource), so that a media object lasts as
// long as its file plays.
void InstallMediaDurations();

} // namespace QvCommon
