/*
 * Converts an image's placement between the legacy BPOS code and the size-mode-plus-alignment
 * form, and writes placements and image layouts out as channel keywords. SetFromBpos maps a code
 * to a mode and an alignment through its switch and the FIT table, and GetBposCode searches the
 * same table in reverse. Write emits BPOS when the legacy flag is set, else BALIGN and BSIZE, then
 * BFOCUS. The copy constructor clones the values and deep-copies the position, while Assign shares
 * them.
 */
#include "Lib/model/ImageLayout.h"

#include "Lib/logic/ChannelWriting.h"
#include "Utils/TextUtils.h"

namespace {

constexpr std::int32_t kCenter = 0; // also VCENTER
constexpr std::int32_t kLeft = 1;   // also TOP
constexpr std::int32_t kRight = 2;  // also BOTTOM
constexpr std::int32_t kTop = 1;
constexpr std::int32_t kBottom = 2;

// One FIT code and the alignment it stands for; the table is searched from code to alignment and
// from alignment to code.
struct BposEntry {
    std::int32_t code;
    std::int32_t horizontal;
    std::int32_t vertical;
};

// The FIT codes by alignment; the other codes have a mode of their own.
constexpr BposEntry kFitCodes[] = {
    {1, kCenter, kCenter}, {4, kLeft, kTop},    {5, kLeft, kBottom},   {6, kRight, kTop},
    {7, kRight, kBottom},  {9, kLeft, kCenter}, {10, kRight, kCenter},
};

} // namespace

// The focus-given flag is copied only together with a focus point, so a source that has the flag
// but no point gives a copy without it.
ImagePosition ImagePosition::DeepCopy(const ImagePosition& other)
{
    ImagePosition copy;
    copy.m_legacy = other.m_legacy;
    copy.m_sizeMode = other.m_sizeMode;
    copy.m_horizontal = other.m_horizontal;
    copy.m_vertical = other.m_vertical;
    if (other.m_focus) {
        copy.m_focus = std::make_shared<QvLib::FocusPoint>(other.m_focus->GetX(), other.m_focus->GetY());
        copy.m_focusGiven = true;
    }
    return copy;
}

void ImagePosition::SetFromBpos(std::int32_t code)
{
    m_legacy = true;
    // For example, code 5 is not a case here: it falls to the default and the table gives FIT,
    // LEFT, BOTTOM. Code 3 leaves the alignment as it was.
    switch (code) {
    case 0:
    case -1:
        m_sizeMode = IMAGE_STRETCH;
        m_horizontal = kCenter;
        m_vertical = kCenter;
        return;
    case 2:
        m_sizeMode = IMAGE_TILE;
        m_horizontal = kLeft;
        m_vertical = kTop;
        return;
    case 3:
        m_sizeMode = IMAGE_LEGACY_BPOS3;
        return;
    case 8:
        m_sizeMode = IMAGE_CROP;
        m_horizontal = kCenter;
        m_vertical = kCenter;
        return;
    default:
        m_sizeMode = IMAGE_FIT;
        for (const BposEntry& entry : kFitCodes) {
            if (entry.code == code) {
                m_horizontal = entry.horizontal;
                m_vertical = entry.vertical;
                return;
            }
        }
        return; // an unknown code keeps the alignment
    }
}

std::int32_t ImagePosition::GetBposCode() const
{
    // Round trip: SetFromBpos(-1) sets STRETCH, so this returns 0, not -1.
    if (!m_legacy || !m_sizeMode) return -1;
    switch (*m_sizeMode) {
    case IMAGE_LEGACY_BPOS3:
        return 3;
    case IMAGE_TILE:
        return 2;
    case IMAGE_CROP:
        return 8;
    case IMAGE_STRETCH:
        return 0;
    default:
        // Reached by FIT and by any mode outside the cases. An alignment missing from the table,
        // such as CENTER with TOP, returns -1.
        if (!m_horizontal || !m_vertical) return -1;
        for (const BposEntry& entry : kFitCodes)
            if (entry.horizontal == *m_horizontal && entry.vertical == *m_vertical) return entry.code;
        return -1;
    }
}

void ImagePosition::SetSizeMode(std::int32_t mode, bool given) { m_sizeMode = given ? Optional(mode) : std::nullopt; }

void ImagePosition::SetAlignment(std::int32_t horizontal, bool horizontalGiven, std::int32_t vertical,
                                 bool verticalGiven)
{
    m_horizontal = horizontalGiven ? Optional(horizontal) : std::nullopt;
    m_vertical = verticalGiven ? Optional(vertical) : std::nullopt;
}

void ImagePosition::SetFocusPoint(std::shared_ptr<QvLib::FocusPoint> focus)
{
    m_focus = std::move(focus);
    m_focusGiven = true;
}

void ImagePosition::Write(std::wostream& out, int indent) const
{
    if (!IsGiven()) return;

    QvUtils::WriteIndent(out, indent);
    // A legacy record with no matching code writes "BPOS -1".
    if (m_legacy) {
        out << L"BPOS " << GetBposCode();
        QvLib::EndLine(out);
    } else {
        out << L"BALIGN ";
        // An unset optional compares unequal to every constant, so a missing alignment writes
        // CENTER or VCENTER. A missing or LEGACY_BPOS3 size mode writes STRETCH.
        out << (m_horizontal == kLeft ? L"LEFT" : m_horizontal == kRight ? L"RIGHT" : L"CENTER");
        out << (m_vertical == kTop ? L" TOP" : m_vertical == kBottom ? L" BOTTOM" : L" VCENTER");
        QvLib::EndLine(out);
        QvUtils::WriteIndent(out, indent);
        out << L"BSIZE ";
        out << (m_sizeMode == IMAGE_FIT    ? L"FIT"
                : m_sizeMode == IMAGE_CROP ? L"CROP"
                : m_sizeMode == IMAGE_TILE ? L"TILE"
                                           : L"STRETCH");
        QvLib::EndLine(out);
    }

    // BFOCUS is written only when both numbers exist and the flag is set.
    if (m_focus && m_focus->GetX() && m_focus->GetY() && m_focusGiven) {
        QvUtils::WriteIndent(out, indent);
        out << L"BFOCUS ";
        m_focus->GetX()->Write(out, 0);
        out << L' ';
        m_focus->GetY()->Write(out, 0);
        QvLib::EndLine(out);
    }
}

ImageLayout::ImageLayout(const ImageLayout& other)
    : m_blurDeviation(other.m_blurDeviation ? other.m_blurDeviation->Clone() : nullptr),
      m_svgStroke(other.m_svgStroke ? other.m_svgStroke->Clone() : nullptr),
      m_svgFill(other.m_svgFill ? other.m_svgFill->Clone() : nullptr),
      m_position(ImagePosition::DeepCopy(other.m_position))
{
}

// The pointers are shared, not cloned, and the position's plain copy shares its focus point.
void ImageLayout::Assign(const ImageLayout& other)
{
    m_blurDeviation = other.m_blurDeviation;
    m_svgStroke = other.m_svgStroke;
    m_svgFill = other.m_svgFill;
    m_position = other.m_position;
}

void ImageLayout::Write(std::wostream& out, int indent) const
{
    m_position.Write(out, indent);
    if (m_blurDeviation) {
        QvUtils::WriteIndent(out, indent);
        out << L"GAUSSIANBLUR_DEVIATION ";
        m_blurDeviation->Write(out, 0);
        QvLib::EndLine(out);
    }
    // These lines start with a space after the indent and end without a line break.
    if (m_svgFill) {
        QvUtils::WriteIndent(out, indent);
        out << L" SVG_FILL ";
        m_svgFill->Write(out, 0);
    }
    if (m_svgStroke) {
        QvUtils::WriteIndent(out, indent);
        out << L" SVG_STROKE ";
        m_svgStroke->Write(out, 0);
    }
}
