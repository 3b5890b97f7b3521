// The system's one entry to image decoding: opens picture files, turns their
// frames into premultiplied bitmaps of a bounded size, reads the photo
// orientation, measures pictures, reads the metadata of animated GIFs and
// keeps the registry of the GIFs being shown (with the numbers of their frame
// timers), and writes bitmaps as JPEG files.
//
// One instance is shared by the renderers, the window's GIF timers, the
// dynamic coordinates (picture sizes) and the picture export, which runs on
// its own thread: the GIF registry is therefore locked. A registered GIF's
// fields belong to the GUI thread that draws it.
#pragma once

#include "Lib/model/ImagePart.h"
#include "Platform/Gfx/Bitmap.h"
#include "Platform/Gfx/Drawing.h"
#include "Platform/Gfx/ImageDecoder.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace QvLib {

// An opened picture file: its decoder (which holds the file's bytes).
struct ImageLoaderData {
    std::unique_ptr<QvGfx::ImageDecoder> decoder;
};

// A GIF's frames as composed in its area (the frames before each one and
// their disposal applied), kept so that the later loops copy a frame instead
// of decoding and composing it again, and each frame's picture scaled to the
// size it is drawn at, so that the later loops copy that too. All GIFs of
// the process share one budget of bytes: a frame that does not fit is not
// kept, and is composed from the file every time; a scaled picture that
// does not fit is not kept, and the frame is scaled every time.
class ComposedGifFrames {
public:
    struct Frame {
        QvGfx::Bitmap picture; // the GIF's whole area, atlas pixels
        std::uint16_t left = 0, top = 0, right = 0, bottom = 0;
        std::uint32_t delay = 0;
        std::uint32_t disposal = 0;
        std::unique_ptr<QvGfx::ScaledPicture> scaled = std::make_unique<QvGfx::ScaledPicture>();
    };
    // 64 MiB unless set otherwise.
    static void SetBudgetBytes(std::size_t bytes);
    static std::size_t GetBudgetBytes();
    // The bytes all kept frames hold now.
    static std::size_t BytesInUse();

    ComposedGifFrames() = default;
    ~ComposedGifFrames();
    ComposedGifFrames(const ComposedGifFrames&) = delete;
    ComposedGifFrames& operator=(const ComposedGifFrames&) = delete;

    // Keeps the frame when the budget has room; false when it has not.
    bool Keep(std::uint32_t index, Frame frame);
    const Frame* Find(std::uint32_t index) const;
    // Draws the source area of the atlas, which shows the kept frame, into
    // dest as DrawBitmap does, through the frame's scaled picture; false
    // (nothing drawn) when the frame is not kept.
    bool DrawScaled(std::uint32_t index, QvGfx::RenderTarget& target, const QvGfx::DeviceBitmap& atlas,
                    const QvGfx::RectF& dest, const QvGfx::RectF& source);
    void Clear();

private:
    std::map<std::uint32_t, Frame> m_frames;
    std::size_t m_bytes = 0;
};

// One animated GIF being shown.
struct AnimatedGifInfo {
    std::uint32_t frameCount = 0;
    std::uint32_t frameIndex = 0; // the frame drawn next
    std::uint16_t width = 0;      // logical screen
    std::uint16_t height = 0;
    std::uint16_t pixelWidth = 0; // logical screen corrected by the pixel aspect ratio
    std::uint16_t pixelHeight = 0;
    std::uint16_t frameLeft = 0; // the current frame's rectangle in the logical screen
    std::uint16_t frameRight = 0;
    std::uint16_t frameTop = 0;
    std::uint16_t frameBottom = 0;
    std::int32_t timerNumber = 0; // its window timer is this + 8
    std::uint32_t frameDelay = 0; // of the current frame, in ms
    std::uint16_t loopCount = 0;
    std::uint32_t disposal = 0;   // of the current frame: 0 none, 1 keep, 2 background, 3 previous, 4-7 undefined (kept)
    std::uint32_t loopNumber = 0; // times the first frame has been drawn
    std::uint32_t originX = 0;    // where the GIF is composed in the GIF render target
    std::uint32_t originY = 0;
    bool hasLoop = false;
    std::int32_t state = 1; // 1 frame due, 2 composed, 3 timer running
    std::uint32_t backgroundColor = 0; // ARGB, 0 without a global colour table
    std::shared_ptr<ImageLoaderData> image;
    std::map<CStringW, RectF> objectRects;      // where each object shows it
    std::optional<QvGfx::Bitmap> savedPicture; // the composition before a frame with disposal 3
    ComposedGifFrames composed;
};

} // namespace QvLib

// The encoders SaveBitmapToFile offers.
enum class ImageContainerFormat { Jpeg };

class WicUtility {
public:
    // The opened file, or empty (logged) when it does not exist or holds no
    // bitmap the decoders know (SVG included).
    std::shared_ptr<QvLib::ImageLoaderData> LoadImageFromFile(const CStringW& path);

    // One frame as premultiplied pixels, at most maxSize pixels on its longer
    // side (each side scaled by the same factor and truncated); *orientation
    // gets the picture's orientation in degrees.
    std::optional<QvGfx::Bitmap> GetFrameConverter(unsigned frameIndex, unsigned maxSize,
                                                   const QvLib::ImageLoaderData& image, unsigned* orientation);

    // The photo orientation in degrees: EXIF 3 is 180, 6 is 270, 8 is 90, every
    // other value 0.
    static unsigned GetOrientation(const QvLib::ImageLoaderData& image);

    // The pixel size of the first frame as displayed (width and height
    // exchanged for a picture turned by 90 or 270 degrees).
    bool GetImageSize(const CStringW& path, unsigned* width, unsigned* height);
    // The same for the dynamic coordinates' picture sizes.
    std::optional<SIZE> GetImageSize(const CStringW& path);

    // Registers the GIF at path when it has at least two frames; its timer
    // number is the count of registered GIFs then. Empty for a path already
    // registered and for a GIF of one frame.
    std::shared_ptr<QvLib::AnimatedGifInfo> CreateAnimatedGifInfo(const CStringW& path,
                                                                  const std::shared_ptr<QvLib::ImageLoaderData>& image);

    // Reads the current frame's rectangle, delay (90 ms for 0 or none) and
    // disposal into the GIF and returns the frame's pixels (its own
    // rectangle); none, with the metadata still read, when the frame cannot
    // be converted, and none without reading when the GIF has no such frame.
    std::optional<QvGfx::Bitmap> GetFrameMetadata(QvLib::AnimatedGifInfo* gif);

    std::shared_ptr<QvLib::AnimatedGifInfo> FindAnimatedGif(const CStringW& path) const;
    std::shared_ptr<QvLib::AnimatedGifInfo> FindAnimatedGifByTimer(int timerNumber) const;
    // Every registered GIF, in path order.
    std::vector<std::shared_ptr<QvLib::AnimatedGifInfo>> AnimatedGifs() const;
    // Forgets every GIF; timer numbers start at 1 again.
    void ClearAnimatedGifs();
    // GIF frames decoded by GetFrameMetadata so far.
    std::uint64_t GetGifFramesDecoded() const { return m_gifFramesDecoded; }

    // Writes the bitmap with the format's encoder; quality 0.0 to 1.0.
    bool SaveBitmapToFile(const CStringW& path, ImageContainerFormat format, float quality, const QvGfx::Bitmap& bitmap);

private:
    mutable std::mutex m_lock;
    std::map<CStringW, std::shared_ptr<QvLib::AnimatedGifInfo>> m_animatedGifs; // ordinal path order
    std::atomic<std::uint64_t> m_gifFramesDecoded{0};
};
