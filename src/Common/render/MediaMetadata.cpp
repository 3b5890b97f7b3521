#include "Common/render/MediaMetadata.h"

#include "Lib/model/PlayedSlide.h"
#include "Lib/model/XmlFile.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <algorithm>
#include <charconv>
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

// What the probe knows of a local file, described on this thread if need be.
std::optional<QvPlatform::Media::MediaFacts> FactsOf(const CStringW& path, MediaProbing probing)
{
    const std::string file = QvPlatform::WideToUtf8(path.View());
    if (file.empty()) return std::nullopt;
    if (probing == MediaProbing::Cached) return QvPlatform::Media::CachedMediaFacts(file);
    if (auto known = QvPlatform::Media::CachedMediaFacts(file)) return known;
    return QvPlatform::Media::ProbeMediaFacts(file);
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

std::uint32_t ReadMediaDurationSeconds(const CStringW& path, MediaProbing probing)
{
    const auto facts = FactsOf(path, probing);
    return facts ? facts->seconds : 0;
}

std::optional<SIZE> ReadVideoFrameSize(const CStringW& path, MediaProbing probing)
{
    const auto facts = FactsOf(path, probing);
    if (!facts || !facts->frame) return std::nullopt;
    return SIZE{static_cast<LONG>(facts->frame->first), static_cast<LONG>(facts->frame->second)};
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
    static MediaMetadata durations([](const CStringW&) { return std::optional<SIZE>(); }, MediaProbing::Cached);
    SetMediaDurationSource(&durations);
}

bool ApplyMediaDuration(const std::vector<std::shared_ptr<Slide>>& slides, const CStringW& path)
{
    const std::uint32_t seconds = ReadMediaDurationSeconds(path, MediaProbing::Cached);
    bool changed = false;
    for (const auto& slide : slides) {
        if (!slide) continue;
        for (const auto& object : slide->GetAllObjects()) {
            MediaPart* media = object ? object->GetMediaPart() : nullptr;
            if (!media || media->GetFileName() != path || media->GetDuration() == seconds) continue;
            media->SetDuration(seconds);
            changed = true;
        }
    }
    return changed;
}

} // namespace QvCommon
