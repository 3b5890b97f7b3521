// How an image sits in its object's rectangle: size mode, alignment and focus
// point (given either as a legacy BPOS code or as BALIGN and BSIZE), the blur
// and the colours that replace an SVG picture's fill and stroke.
#pragma once

#include "Lib/logic/Values.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

namespace QvLib {

// BFOCUS x y: the point of the image, in percent (50 is the middle), that a
// crop keeps in view. Copies share the two numbers.
class FocusPoint {
public:
    FocusPoint(std::shared_ptr<INumber> x, std::shared_ptr<INumber> y) : m_x(std::move(x)), m_y(std::move(y)) {}

    std::shared_ptr<INumber> GetX() const { return m_x; }
    std::shared_ptr<INumber> GetY() const { return m_y; }

private:
    std::shared_ptr<INumber> m_x;
    std::shared_ptr<INumber> m_y;
};

} // namespace QvLib

enum ImageSizeMode : std::int32_t {
    IMAGE_FIT = 0,
    IMAGE_CROP = 1,
    IMAGE_STRETCH = 2,
    IMAGE_TILE = 3,
    // Only from BPOS 3; the renderer draws it its own way, BSIZE writes it as
    // STRETCH.
    IMAGE_LEGACY_BPOS3 = 4,
};

// The placement of an image. The plain copy shares the focus point; DeepCopy
// gives the copy a focus point of its own (over the same two numbers).
class ImagePosition {
public:
    using Optional = std::optional<std::int32_t>;

    static ImagePosition DeepCopy(const ImagePosition& other);

    // Applies a legacy code (mode and alignment as the code table gives) and
    // marks the record as written back as BPOS.
    void SetFromBpos(std::int32_t code);
    // The legacy code of the record, -1 when there is none.
    std::int32_t GetBposCode() const;

    // Neither setter touches the legacy flag.
    void SetSizeMode(std::int32_t mode, bool given);
    void SetAlignment(std::int32_t horizontal, bool horizontalGiven, std::int32_t vertical, bool verticalGiven);
    void SetFocusPoint(std::shared_ptr<QvLib::FocusPoint> focus);

    const Optional& GetSizeMode() const noexcept { return m_sizeMode; }
    // 0 CENTER, 1 LEFT, 2 RIGHT.
    const Optional& GetHorizontalAlign() const noexcept { return m_horizontal; }
    // 0 VCENTER, 1 TOP, 2 BOTTOM.
    const Optional& GetVerticalAlign() const noexcept { return m_vertical; }
    std::shared_ptr<QvLib::FocusPoint> GetFocusPoint() const { return m_focus; }
    bool IsFocusGiven() const noexcept { return m_focusGiven; }
    bool IsLegacy() const noexcept { return m_legacy; }
    bool IsCrop() const noexcept { return m_sizeMode == IMAGE_CROP; }
    bool IsSizeMode4() const noexcept { return m_sizeMode == IMAGE_LEGACY_BPOS3; }
    // A size mode or an alignment is set; the legacy flag or a focus point
    // alone do not count.
    bool IsGiven() const noexcept { return m_sizeMode || m_horizontal || m_vertical; }

    // BPOS, or BALIGN and BSIZE; then BFOCUS. Nothing for a record that is not
    // given.
    void Write(std::wostream& out, int indent) const;

private:
    bool m_legacy = false;
    Optional m_sizeMode;
    Optional m_horizontal;
    Optional m_vertical;
    std::shared_ptr<QvLib::FocusPoint> m_focus;
    bool m_focusGiven = false;
};

// The image settings of an image content or of a design.
class ImageLayout {
public:
    ImageLayout() = default;
    // Deep: the values are cloned and the position deep-copied (copies of
    // designs).
    ImageLayout(const ImageLayout& other);
    // Ambiguous between the deep copy and Assign: say which.
    ImageLayout& operator=(const ImageLayout&) = delete;

    // The plain copy: the two layouts share the values and the focus point
    // (copies of image contents).
    void Assign(const ImageLayout& other);

    std::shared_ptr<QvLib::INumber> GetBlurDeviation() const { return m_blurDeviation; }
    void SetBlurDeviation(std::shared_ptr<QvLib::INumber> deviation) { m_blurDeviation = std::move(deviation); }
    std::shared_ptr<QvLib::IColor> GetSvgStroke() const { return m_svgStroke; }
    void SetSvgStroke(std::shared_ptr<QvLib::IColor> color) { m_svgStroke = std::move(color); }
    std::shared_ptr<QvLib::IColor> GetSvgFill() const { return m_svgFill; }
    void SetSvgFill(std::shared_ptr<QvLib::IColor> color) { m_svgFill = std::move(color); }
    const ImagePosition& GetPosition() const noexcept { return m_position; }
    ImagePosition& GetPosition() noexcept { return m_position; }

    // The position lines and GAUSSIANBLUR_DEVIATION. SVG_FILL and SVG_STROKE
    // stay open: the caller's next keyword follows on the same line.
    void Write(std::wostream& out, int indent) const;

private:
    std::shared_ptr<QvLib::INumber> m_blurDeviation;
    std::shared_ptr<QvLib::IColor> m_svgStroke;
    std::shared_ptr<QvLib::IColor> m_svgFill;
    ImagePosition m_position;
};
