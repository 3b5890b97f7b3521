#include "Lib/model/ImagePart.h"

#include "Utils/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int32_t kAlignLeftOrTop = 1;
constexpr std::int32_t kAlignRightOrBottom = 2;

// Truncation toward zero that stays defined for any float: not-a-number
// gives 0, values beyond the int range its ends.
int TruncToInt(double value)
{
    if (std::isnan(value)) return 0;
    constexpr double kMin = std::numeric_limits<int>::min();
    constexpr double kMax = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), kMin, kMax));
}

// Percent of an alignment: 0 for LEFT or TOP, 100 for RIGHT or BOTTOM, else 50.
int AlignmentPercent(const std::optional<std::int32_t>& alignment)
{
    if (alignment == kAlignLeftOrTop) return 0;
    if (alignment == kAlignRightOrBottom) return 100;
    return 50;
}

// The offset of the fitted length inside the destination by alignment.
int FitOffset(const std::optional<std::int32_t>& alignment, int free)
{
    if (alignment == kAlignLeftOrTop) return 0;
    if (alignment == kAlignRightOrBottom) return free;
    return free / 2;
}

float FocusPercent(const std::shared_ptr<QvLib::INumber>& value)
{
    return value ? static_cast<float>(value->GetValue()) : 50.0f;
}

// One axis of a crop: where the shown part starts in the image and where
// the whole scaled image starts in the destination.
struct AxisCrop {
    std::int64_t cut;
    float offset;
};

// By the focus point's value on the axis when there is a focus point, else by
// the alignment. The cut is computed in 64 bits (an SVG's author sets its
// size, so a side may be near the int range) and stays inside the image, also
// where single precision rounds the focus offset past its end.
AxisCrop CropAxis(std::int64_t imageLength, std::int64_t keep, int destinationLength, float scaledLength,
                  const QvLib::FocusPoint* focus, const std::shared_ptr<QvLib::INumber>& focusValue,
                  const std::optional<std::int32_t>& alignment)
{
    if (focus) {
        const float percent = FocusPercent(focusValue);
        const std::int64_t cut =
            std::llround(QvLib::FocusOffset(static_cast<float>(imageLength), static_cast<float>(keep), percent));
        return {std::clamp<std::int64_t>(cut, 0, imageLength - keep),
                QvLib::FocusOffset(static_cast<float>(destinationLength), scaledLength, percent)};
    }
    const int percent = AlignmentPercent(alignment);
    return {(imageLength - keep) * percent / 100,
            (static_cast<float>(destinationLength) - scaledLength) * static_cast<float>(percent) / 100.0f};
}

// The length from low to high, which for coordinates far apart exceeds the
// int range.
std::int64_t Span(LONG low, LONG high) { return std::int64_t{high} - low; }

// The length of the shown part of an image side: truncated, at least one
// pixel, so that it can be drawn, and at most the whole side.
std::int64_t ShownLength(double length, std::int64_t side)
{
    return static_cast<std::int64_t>(std::clamp(std::trunc(length), 1.0, static_cast<double>(side)));
}

// A coordinate plus an offset that stays between it and the rectangle's
// other edge, so it fits a LONG.
LONG Moved(LONG coordinate, std::int64_t offset) { return static_cast<LONG>(coordinate + offset); }

bool IsSizeMode(const ImagePosition& position, std::int32_t mode)
{
    return position.GetSizeMode() && *position.GetSizeMode() == mode;
}

// FitImageRectF with the placement already chosen. The caller has checked
// that the image and the destination are not empty.
void FitWith(const ImagePosition& position, RECT& image, QvLib::RectF& destination, QvLib::RectF* whole,
             std::int64_t iw, std::int64_t ih, int dw, int dh)
{
    if (IsSizeMode(position, IMAGE_FIT)) {
        const double scale = std::min(static_cast<double>(dh) / static_cast<double>(ih),
                                      static_cast<double>(dw) / static_cast<double>(iw));
        const int w = TruncToInt(static_cast<double>(iw) * scale);
        const int h = TruncToInt(static_cast<double>(ih) * scale);
        destination.left += static_cast<float>(FitOffset(position.GetHorizontalAlign(), dw - w));
        destination.right = destination.left + static_cast<float>(w);
        destination.top += static_cast<float>(FitOffset(position.GetVerticalAlign(), dh - h));
        destination.bottom = destination.top + static_cast<float>(h);
        return;
    }
    if (!IsSizeMode(position, IMAGE_CROP)) return;

    const auto focus = position.GetFocusPoint();
    const double aspect = static_cast<double>(iw) / static_cast<double>(ih);
    const double target = static_cast<double>(dw) / dh;
    if (TruncToInt(dw / aspect) < dh) {
        // Relatively wider than the destination: cut at the sides.
        const std::int64_t keep = ShownLength(static_cast<double>(ih) * target, iw);
        const float scaledWidth = static_cast<float>(dh * aspect);
        const AxisCrop crop = CropAxis(iw, keep, dw, scaledWidth, focus.get(), focus ? focus->GetX() : nullptr,
                                       position.GetHorizontalAlign());
        image = RECT{Moved(image.left, crop.cut), image.top, Moved(image.left, crop.cut + keep), image.bottom};
        if (whole)
            *whole = {whole->left + crop.offset, whole->top, whole->left + crop.offset + scaledWidth,
                      whole->top + static_cast<float>(dh)};
        return;
    }
    // Relatively taller: cut at top and bottom.
    const std::int64_t keep = ShownLength(static_cast<double>(iw) / target, ih);
    const float scaledHeight = static_cast<float>(dw / aspect);
    const AxisCrop crop =
        CropAxis(ih, keep, dh, scaledHeight, focus.get(), focus ? focus->GetY() : nullptr, position.GetVerticalAlign());
    image = RECT{image.left, Moved(image.top, crop.cut), image.right, Moved(image.top, crop.cut + keep)};
    if (whole)
        *whole = {whole->left, whole->top + crop.offset, whole->left + static_cast<float>(dw),
                  whole->top + crop.offset + scaledHeight};
}

} // namespace

namespace QvLib {

float FocusOffset(float total, float part, float percent)
{
    float offset = std::max(0.0f, (percent - 50.0f) / 100.0f * total + (total - part) * 0.5f);
    if (offset + part > total) offset = total - part;
    return offset;
}

} // namespace QvLib

ImagePart::ImagePart(const ImagePart& other)
    : m_useDesign(other.m_useDesign),
      m_content(other.m_content ? std::make_shared<QvLib::ContentObjectImage>(*other.m_content) : nullptr)
{
}

CStringW ImagePart::GetImageSource(int state) const
{
    if (!m_content) return CStringW();
    std::shared_ptr<QvLib::IText> value;
    if (state == 2)
        value = m_content->GetClickedImage();
    else if (state == 1)
        value = m_content->GetHoverImage();
    if (!value) value = m_content->GetSource();
    if (!value) value = m_content->GetQrCode();
    return value ? value->GetText() : CStringW();
}

ImagePosition ImagePart::GetImagePosition() const
{
    if (m_useDesign && m_designManager) return m_designManager->GetImagePosition();
    if (m_content && m_content->GetImageLayout().GetPosition().IsGiven())
        return m_content->GetImageLayout().GetPosition();
    if (m_designManager) return m_designManager->GetImagePosition();
    return ImagePosition();
}

bool ImagePart::IsNotFit() const { return !IsSizeMode(GetImagePosition(), IMAGE_FIT); }

std::int32_t ImagePart::GetBlurDeviation() const
{
    if (m_content)
        if (const auto own = m_content->GetImageLayout().GetBlurDeviation()) return own->GetValue();
    if (m_designManager)
        if (const auto design = m_designManager->GetBlurDeviation()) return design->GetValue();
    return 0;
}

std::shared_ptr<QvLib::IColor> ImagePart::GetSvgFillColor() const
{
    if (m_content)
        if (auto own = m_content->GetImageLayout().GetSvgFill()) return own;
    return m_designManager ? m_designManager->GetSvgFill() : nullptr;
}

std::shared_ptr<QvLib::IColor> ImagePart::GetSvgStrokeColor() const
{
    if (m_content)
        if (auto own = m_content->GetImageLayout().GetSvgStroke()) return own;
    return m_designManager ? m_designManager->GetSvgStroke() : nullptr;
}

void ImagePart::GetImageScale(const RECT& image, const QvLib::RectF& destination, float& horizontal,
                              float& vertical) const
{
    const std::int64_t iw = Span(image.left, image.right);
    const std::int64_t ih = Span(image.top, image.bottom);
    if (iw <= 0 || ih <= 0) {
        // Nothing to scale; a factor of 1 keeps the drawing transform valid.
        horizontal = vertical = 1.0f;
        return;
    }
    horizontal = (destination.right - destination.left) / static_cast<float>(iw);
    vertical = (destination.bottom - destination.top) / static_cast<float>(ih);
    const ImagePosition position = GetImagePosition();
    if (IsSizeMode(position, IMAGE_FIT))
        horizontal = vertical = std::min(horizontal, vertical);
    else if (IsSizeMode(position, IMAGE_CROP))
        horizontal = vertical = std::max(horizontal, vertical);
}

void ImagePart::FitImageRectF(RECT& image, QvLib::RectF& destination, QvLib::RectF* whole) const
{
    if (whole) *whole = destination;
    if (image.right == 0 || image.bottom == 0) return;
    const std::int64_t iw = Span(image.left, image.right);
    const std::int64_t ih = Span(image.top, image.bottom);
    const int dw = TruncToInt(static_cast<double>(destination.right) - destination.left);
    const int dh = TruncToInt(static_cast<double>(destination.bottom) - destination.top);
    // An empty image or destination has nothing to fit (and would divide by
    // zero).
    if (iw <= 0 || ih <= 0 || dw <= 0 || dh <= 0) return;
    FitWith(GetImagePosition(), image, destination, whole, iw, ih, dw, dh);
}

RECT ImagePart::FitImageRect(LONG width, LONG height, const RECT& destination) const
{
    if (!m_content || m_content->IsEmpty() || !IsSizeMode(GetImagePosition(), IMAGE_FIT)) return destination;
    RECT image{0, 0, width, height};
    QvLib::RectF fitted{static_cast<float>(destination.left), static_cast<float>(destination.top),
                        static_cast<float>(destination.right), static_cast<float>(destination.bottom)};
    FitImageRectF(image, fitted, nullptr);
    return RECT{QvUtils::RoundHalfAwayFromZero(fitted.left), QvUtils::RoundHalfAwayFromZero(fitted.top),
                QvUtils::RoundHalfAwayFromZero(fitted.right), QvUtils::RoundHalfAwayFromZero(fitted.bottom)};
}
