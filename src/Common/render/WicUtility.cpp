/*
 * Reads image files into a decoder, reports their size after EXIF rotation, writes JPEGs, and
 * keeps a path-keyed registry of animated GIFs under m_lock. For a GIF, callers load the image,
 * register it with CreateAnimatedGifInfo, and then call GetFrameMetadata for each gif->frameIndex,
 * which fills in the frame's geometry, delay and disposal and decodes it. ComposedGifFrames caches
 * composed frames per GIF, drawing on one byte budget shared by all instances through atomic
 * counters.
 */
#include "Common/render/WicUtility.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Gfx/JpegWriter.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using QvLib::AnimatedGifInfo;
using QvLib::ImageLoaderData;

namespace {

// The whole file, or none when it cannot be read. Files larger than any
// picture within the decoders' pixel cap (four bytes a pixel, uncompressed)
// are not read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path)
{
    // Opening at the end makes tellg the file size; a negative size means the size could not be
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > QvGfx::kMaxDecodedPixels * 4) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

// Saturates at 65535: a frame at left 65000 and 1000 wide gets a right edge of 65535.
std::uint16_t Clamp16(std::uint32_t value) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF)); }

// The global part of a GIF's metadata: background, screen, aspect and loops.
void ReadGlobalGifMetadata(const QvGfx::GifScreen& screen, AnimatedGifInfo& gif)
{
    gif.backgroundColor = screen.background.value_or(0);
    gif.width = screen.width;
    gif.height = screen.height;
    gif.pixelWidth = screen.width;
    gif.pixelHeight = screen.height;
    // The pixel aspect ratio is (byte + 15) / 64, and only one side is reduced. Byte 49 gives 1.0,
    // which leaves both sides as they are. Byte 113 gives 2.0 and halves pixelHeight; byte 17
    // gives 0.5 and halves pixelWidth.
    if (screen.aspectByte != 0) {
        const float ratio = (screen.aspectByte + 15) / 64.0f;
        if (ratio > 1.0f)
            gif.pixelHeight = static_cast<std::uint16_t>(screen.height / ratio);
        else
            gif.pixelWidth = static_cast<std::uint16_t>(screen.width * ratio);
    }
    static constexpr char kNetscape[] = "NETSCAPE2.0";
    static constexpr char kAnimExts[] = "ANIMEXTS1.0";
    const auto& id = screen.application;
    const bool looping = id.size() == 11 && (std::memcmp(id.data(), kNetscape, 11) == 0 || std::memcmp(id.data(), kAnimExts, 11) == 0);
    // The data sub-block: 1, then the loop count in little-endian order.
    const auto& data = screen.applicationData;
    // Example: data {1, 5, 0} gives a loop count of 5. A count of 0 leaves hasLoop false.
    if (looping && data.size() >= 3 && data[0] == 1) {
        gif.loopCount = static_cast<std::uint16_t>(data[1] + 256 * data[2]);
        gif.hasLoop = gif.loopCount != 0;
    }
}

} // namespace

std::shared_ptr<ImageLoaderData> WicUtility::LoadImageFromFile(const CStringW& path)
{
    const std::optional<std::string> native = QvPlatform::NativePath(path.GetString());
    std::error_code error;
    // The error_code overload reports a failed check instead of throwing.
    if (!native || !std::filesystem::is_regular_file(*native, error)) {
        if (g_pLog) g_pLog->Printf("WicUtility::LoadImageFromFile: File does not exist %ls", path.GetString());
        return nullptr;
    }
    const std::wstring context = L"WicUtility::LoadImageFromFile " + std::wstring(path.GetString());
    std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(*native);
    if (!bytes) {
        QvUtils::ReportHResultFailure(E_FAIL, context.c_str());
        return nullptr;
    }
    HRESULT hr = S_OK;
    auto image = std::make_shared<ImageLoaderData>();
    // The decoder takes the file bytes by move; failures are reported and give nullptr.
    image->decoder = QvGfx::ImageDecoder::Open(std::move(*bytes), &hr);
    if (!image->decoder) {
        QvUtils::ReportHResultFailure(hr, context.c_str());
        return nullptr;
    }
    return image;
}

std::optional<QvGfx::Bitmap> WicUtility::GetFrameConverter(unsigned frameIndex, unsigned maxSize, const ImageLoaderData& image,
                                                           unsigned* orientation)
{
    // The orientation is filled in before decoding, so it is set even when decoding fails.
    if (orientation) *orientation = GetOrientation(image);
    std::optional<QvGfx::Bitmap> bitmap = image.decoder->DecodeFrame(frameIndex, maxSize);
    if (!bitmap) QvUtils::ReportHResultFailure(QvGfx::WINCODEC_ERR_BADIMAGE, L"WicUtility::GetFrameConverter");
    return bitmap;
}

unsigned WicUtility::GetOrientation(const ImageLoaderData& image)
{
    // Only EXIF values 3, 6 and 8 map to a turn; every other value, mirrored ones included, gives
    // 0.
    switch (image.decoder->ExifOrientation()) {
    case 3: return 180;
    case 6: return 270;
    case 8: return 90;
    default: return 0;
    }
}

// Opens a full decoder on each call. The outputs are written only on success, with width and
// height swapped for quarter turns.
bool WicUtility::GetImageSize(const CStringW& path, unsigned* width, unsigned* height)
{
    const std::shared_ptr<ImageLoaderData> image = LoadImageFromFile(path);
    if (!image) return false;
    const std::optional<QvGfx::FrameSize> size = image->decoder->GetFrameSize(0);
    if (!size) return false;
    const unsigned orientation = GetOrientation(*image);
    const bool turned = orientation == 90 || orientation == 270;
    *width = static_cast<unsigned>(turned ? size->height : size->width);
    *height = static_cast<unsigned>(turned ? size->width : size->height);
    return true;
}

std::optional<SIZE> WicUtility::GetImageSize(const CStringW& path)
{
    unsigned width = 0, height = 0;
    if (!GetImageSize(path, &width, &height)) return std::nullopt;
    return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
}

std::shared_ptr<AnimatedGifInfo> WicUtility::CreateAnimatedGifInfo(const CStringW& path,
                                                                   const std::shared_ptr<ImageLoaderData>& image)
{
    if (!image) return nullptr;
    const std::lock_guard lock(m_lock);
    // A path already registered returns nullptr rather than the existing entry; FindAnimatedGif
    // returns that one.
    if (m_animatedGifs.contains(path)) return nullptr;
    auto gif = std::make_shared<AnimatedGifInfo>();
    gif->frameCount = image->decoder->FrameCount();
    if (const std::optional<QvGfx::GifScreen> screen = image->decoder->GetGifScreen()) ReadGlobalGifMetadata(*screen, *gif);
    // Images with fewer than two frames are not registered.
    if (gif->frameCount < 2) return nullptr;
    gif->image = image;
    // Timer numbers are the map size plus one, so they count up from 1 between clears and start
    // again at 1 after ClearAnimatedGifs.
    gif->timerNumber = static_cast<std::int32_t>(m_animatedGifs.size()) + 1;
    m_animatedGifs.emplace(path, gif);
    return gif;
}

std::optional<QvGfx::Bitmap> WicUtility::GetFrameMetadata(AnimatedGifInfo* gif)
{
    if (!gif || !gif->image) return std::nullopt;
    const QvGfx::ImageDecoder& decoder = *gif->image->decoder;
    const std::optional<QvGfx::GifFrame> frame = decoder.GetGifFrame(gif->frameIndex);
    if (!frame) {
        QvUtils::ReportHResultFailure(E_FAIL, L"WicUtility::GetFrameMetadata");
        return std::nullopt;
    }
    gif->frameLeft = frame->left;
    gif->frameTop = frame->top;
    gif->frameRight = Clamp16(std::uint32_t{frame->left} + frame->width);
    gif->frameBottom = Clamp16(std::uint32_t{frame->top} + frame->height);
    // Browsers play a delay of 0 at a pace of their own; 90 ms keeps such
    // GIFs watchable.
    const std::uint32_t delay = std::uint32_t{frame->delay.value_or(0)} * 10;
    gif->frameDelay = delay == 0 ? 90 : delay;
    gif->disposal = frame->disposal.value_or(0);
    // Counted before decoding, so frames that fail to decode are counted too.
    ++m_gifFramesDecoded;
    std::optional<QvGfx::Bitmap> bitmap = decoder.DecodeFrame(gif->frameIndex, 0);
    if (!bitmap) QvUtils::ReportHResultFailure(QvGfx::WINCODEC_ERR_BADIMAGE, L"WicUtility::GetFrameMetadata");
    return bitmap;
}

std::shared_ptr<AnimatedGifInfo> WicUtility::FindAnimatedGif(const CStringW& path) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_animatedGifs.find(path);
    return found == m_animatedGifs.end() ? nullptr : found->second;
}

std::shared_ptr<AnimatedGifInfo> WicUtility::FindAnimatedGifByTimer(int timerNumber) const
{
    const std::lock_guard lock(m_lock);
    // A linear scan, because the map is keyed by path.
    for (const auto& [path, gif] : m_animatedGifs)
        if (gif->timerNumber == timerNumber) return gif;
    return nullptr;
}

// Returns a copy, so callers can iterate without holding m_lock.
std::vector<std::shared_ptr<AnimatedGifInfo>> WicUtility::AnimatedGifs() const
{
    const std::lock_guard lock(m_lock);
    std::vector<std::shared_ptr<AnimatedGifInfo>> gifs;
    for (const auto& [path, gif] : m_animatedGifs)
        gifs.push_back(gif);
    return gifs;
}

// Only the registry's references are dropped; entries held elsewhere stay alive.
void WicUtility::ClearAnimatedGifs()
{
    const std::lock_guard lock(m_lock);
    m_animatedGifs.clear();
}

// Only JPEG is written; any other format, or a path that cannot be converted, reports
// E_INVALIDARG.
bool WicUtility::SaveBitmapToFile(const CStringW& path, ImageContainerFormat format, float quality, const QvGfx::Bitmap& bitmap)
{
    HRESULT hr = E_INVALIDARG;
    if (const std::optional<std::string> native = QvPlatform::NativePath(path.GetString());
        native && format == ImageContainerFormat::Jpeg)
        hr = QvGfx::WriteJpegFile(*native, bitmap, quality);
    QvUtils::ReportHResultFailure(hr, L"WicUtility::SaveBitmapToFile");
    return SUCCEEDED(hr);
}

// ---- composed GIF frames ----------------------------------------------------------------

namespace QvLib {

namespace {

// The budget, 64 MiB by default, and the usage are shared by every ComposedGifFrames instance.
std::atomic<std::size_t> g_composedBudget{std::size_t{64} << 20};
std::atomic<std::size_t> g_composedInUse{0};

std::size_t BytesOf(const ComposedGifFrames::Frame& frame)
{
    // Pixels count four bytes each, plus whatever the scaled copy holds, so `scaled` must not be
    // null.
    return frame.picture.pixels.size() * sizeof(std::uint32_t) + frame.scaled->Bytes();
}

} // namespace

// Lowering the budget evicts nothing; Keep refuses new frames until usage falls below it.
void ComposedGifFrames::SetBudgetBytes(std::size_t bytes) { g_composedBudget = bytes; }

std::size_t ComposedGifFrames::GetBudgetBytes() { return g_composedBudget; }

std::size_t ComposedGifFrames::BytesInUse() { return g_composedInUse; }

ComposedGifFrames::~ComposedGifFrames() { Clear(); }

bool ComposedGifFrames::Keep(std::uint32_t index, Frame frame)
{
    const std::size_t bytes = BytesOf(frame);
    const auto found = m_frames.find(index);
    const std::size_t replaced = found == m_frames.end() ? 0 : BytesOf(found->second);
    // Taken from the shared budget at once, so that two GIFs never both
    // take its last room.
    std::size_t used = g_composedInUse.load();
    // A failed compare-exchange reloads `used`, and the check runs again against the current
    // total. Example: with 60 MiB in use and a 64 MiB budget, a 5 MiB frame replacing a 2 MiB one
    // brings usage to 63 MiB and is kept. Refused frames are not stored.
    do {
        if (used - replaced + bytes > g_composedBudget.load()) return false;
    } while (!g_composedInUse.compare_exchange_weak(used, used - replaced + bytes));
    m_bytes = m_bytes - replaced + bytes;
    m_frames[index] = std::move(frame);
    return true;
}

const ComposedGifFrames::Frame* ComposedGifFrames::Find(std::uint32_t index) const
{
    const auto found = m_frames.find(index);
    return found == m_frames.end() ? nullptr : &found->second;
}

bool ComposedGifFrames::DrawScaled(std::uint32_t index, QvGfx::RenderTarget& target, const QvGfx::DeviceBitmap& atlas,
                                   const QvGfx::RectF& dest, const QvGfx::RectF& source)
{
    const auto found = m_frames.find(index);
    if (found == m_frames.end()) return false;
    QvGfx::ScaledPicture& scaled = *found->second.scaled;
    const std::size_t before = scaled.Bytes();
    const std::size_t used = g_composedInUse.load();
    const std::size_t budget = g_composedBudget.load();
    // The renderer gets the budget's remaining room, and the scaled copy may grow or shrink while
    // drawing. The change is then booked against the shared and per-instance counts.
    target.DrawBitmap(atlas, dest, source, scaled, budget > used ? budget - used : 0);
    const std::size_t after = scaled.Bytes();
    // Adding before subtracting keeps the unsigned counter from briefly dropping below zero.
    g_composedInUse += after;
    g_composedInUse -= before;
    m_bytes = m_bytes - before + after;
    return true;
}

void ComposedGifFrames::Clear()
{
    // Returns this instance's share to the shared count; the destructor calls this too, so a
    // destroyed cache frees its budget.
    g_composedInUse -= m_bytes;
    m_bytes = 0;
    m_frames.clear();
}

} // namespace QvLib
