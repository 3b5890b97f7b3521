// How a slide object shows its image: which source applies in the object's
// display state, which placement applies (the image content's own or the
// object's design), where the image goes inside the object's rectangle and
// which part of the image is shown. It also carries the renderer's cached
// bitmap and the renderer's notes about it.
#pragma once

#include "Lib/model/ContentObjects.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImageLayout.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>

// The drawing layer's bitmap; the image part only carries a pointer to it.
class ID2D1Bitmap;

namespace QvLib {

// A rectangle in floating-point units (left, top, right, bottom).
struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    friend bool operator==(const RectF&, const RectF&) = default;
};

} // namespace QvLib

class ImagePart {
public:
    ImagePart() = default;
    explicit ImagePart(std::shared_ptr<QvLib::ContentObjectImage> content) : m_content(std::move(content)) {}
    // The use-design flag and a new copy of the content; the design manager
    // link and the renderer's fields start clear.
    ImagePart(const ImagePart& other);
    ImagePart& operator=(const ImagePart&) = delete;

    // The text of the state's source (2 CLICKED_BIMAGE, 1 HOVER_BIMAGE) when
    // the content has one, else of BIMAGE, else of the QR code; empty when
    // there is none.
    CStringW GetImageSource(int state) const;
    // With the use-design flag and a design manager, the design's placement.
    // Otherwise the content's own when it gives one, else the design's, else
    // a placement with nothing set.
    ImagePosition GetImagePosition() const;
    // False only when the effective size mode is FIT.
    bool IsNotFit() const;
    // GAUSSIANBLUR_DEVIATION of the content, else of the design, else 0.
    std::int32_t GetBlurDeviation() const;
    // SVG_FILL and SVG_STROKE of the content, else of the design, else none.
    std::shared_ptr<QvLib::IColor> GetSvgFillColor() const;
    std::shared_ptr<QvLib::IColor> GetSvgStrokeColor() const;

    // The drawing scale: destination size over image size per axis; with FIT
    // both take the smaller, with CROP the larger. An empty image gives 1.
    void GetImageScale(const RECT& image, const QvLib::RectF& destination, float& horizontal, float& vertical) const;
    // Fits the image into the destination by the effective placement. FIT
    // shrinks the destination to the fitted image; CROP changes image to the
    // part that is shown and whole (when given) to where the whole scaled
    // image lies; other modes change nothing. whole starts as the
    // destination. An empty image or destination changes nothing.
    void FitImageRectF(RECT& image, QvLib::RectF& destination, QvLib::RectF* whole) const;
    // The rectangle in which a picture of the given size is drawn: the FIT
    // placement rounded to whole pixels, the destination itself for other
    // modes and for a part without image.
    RECT FitImageRect(LONG width, LONG height, const RECT& destination) const;

    std::shared_ptr<QvLib::ContentObjectImage> GetImageContent() const { return m_content; }
    void SetImageContent(std::shared_ptr<QvLib::ContentObjectImage> content) { m_content = std::move(content); }
    std::shared_ptr<QvLib::DesignManager> GetDesignManager() const { return m_designManager; }
    void SetDesignManager(std::shared_ptr<QvLib::DesignManager> manager) { m_designManager = std::move(manager); }
    // Set for an object whose UNFORMATCONTENT is 1: the design's placement
    // wins over the content's own.
    bool GetUseDesign() const noexcept { return m_useDesign; }
    void SetUseDesign(bool useDesign) noexcept { m_useDesign = useDesign; }

    // ---- the renderer's fields ----------------------------------------------------
    ID2D1Bitmap* GetBitmap() const noexcept { return m_bitmap; }
    void SetBitmap(ID2D1Bitmap* bitmap) noexcept { m_bitmap = bitmap; }
    bool IsSvg() const noexcept { return m_svg; }
    void SetSvg(bool svg) noexcept { m_svg = svg; }
    bool IsAnimated() const noexcept { return m_animated; }
    void SetAnimated(bool animated) noexcept { m_animated = animated; }
    // Degrees the picture is turned by (from its orientation tag).
    std::int32_t GetOrientation() const noexcept { return m_orientation; }
    void SetOrientation(std::int32_t degrees) noexcept { m_orientation = degrees; }

private:
    bool m_useDesign = false;
    std::shared_ptr<QvLib::ContentObjectImage> m_content;
    std::shared_ptr<QvLib::DesignManager> m_designManager;
    ID2D1Bitmap* m_bitmap = nullptr;
    bool m_svg = false;
    bool m_animated = false;
    std::int32_t m_orientation = 0;
};

namespace QvLib {

// Where a length 'part' starts inside a length 'total' so that the point at
// percent p of the total stays in view: max(0, (p - 50) / 100 * total +
// (total - part) / 2), moved back to total - part when the part would run
// past the end.
float FocusOffset(float total, float part, float percent);

} // namespace QvLib
