/*
 * Copies, resets and writes designs, and hands their font paths to path visitors. A design keeps
 * its three fills in owning slots indexed by display state (0 normal, 1 hover, 2 clicked), and
 * FillSlot is the single place that maps a state to its slot for GetFill, EnsureFill and SetFill.
 * Border pens come from BorderSpec, while text, outline, shadow and extrude pens come from the
 * style block's pen set of the state. Write emits the fills with the border lines, then optionally
 * the style block, then the image layout, wrapped in DESIGN_BEGIN and DESIGN_END when a header is
 * asked for.
 */
#include "Lib/model/Design.h"

#include "Lib/logic/ChannelWriting.h"
#include "Lib/model/ModelWriting.h"
#include "Utils/PathUtils.h"
#include "Utils/TextUtils.h"

#include <stdexcept>

namespace QvLib {

std::optional<CStringW> FontFilePath(const CStringW& text)
{
    // Find returning 0 means the text starts with '['.
    if (text.Find(L'[') == 0 || QvUtils::IsUrlW(text.GetString(), nullptr)) return std::nullopt;
    const int mark = text.Find(L'?');
    // Find gives -1 without a '?', so the whole text is the path. A '?' at index 0 is not taken as
    // a query. For example, "a.ttf?v=2" gives "a.ttf".
    return mark > 0 ? text.Left(mark) : text;
}

std::optional<CStringW> VisitFontPath(IPathVisitor& visitor, const CStringW& text, bool rewrite)
{
    const std::optional<CStringW> path = FontFilePath(text);
    if (!path) return std::nullopt;
    // Font paths are always reported with the marker set.
    visitor.OnPath(*path, true);
    CStringW replacement;
    // The query, when there is one, stays after the rewritten path.
    if (rewrite && visitor.RewritePath(*path, replacement)) return replacement + text.Mid(path->GetLength());
    return std::nullopt;
}

} // namespace QvLib

// Each present pen is cloned, so changing a pen of the copy leaves the source's pen alone; an
// absent pen stays null.
BorderSpec::BorderSpec(const BorderSpec& other)
    : kind(other.kind), thickness(other.thickness), pen(other.pen ? other.pen->Clone() : nullptr),
      hoverPen(other.hoverPen ? other.hoverPen->Clone() : nullptr),
      clickedPen(other.clickedPen ? other.clickedPen->Clone() : nullptr)
{
}

void BorderSpec::Assign(const BorderSpec& other)
{
    kind = other.kind;
    thickness = other.thickness;
    if (other.pen) pen = other.pen;
}

std::shared_ptr<QvLib::IColor> BorderSpec::GetPen(int state) const
{
    switch (state) {
    case 0:
        return pen;
    case 1:
        return hoverPen;
    case 2:
        return clickedPen;
    default:
        return nullptr;
    }
}

namespace QvLib {

namespace {

// A deep copy of the fill, so the copy's fills are independent; a null fill stays null.
std::unique_ptr<FillSpec> CopyFill(const std::unique_ptr<FillSpec>& fill)
{
    return fill ? std::make_unique<FillSpec>(*fill) : nullptr;
}

// The member pointer picks which pen of the PenSet to read. The result is null when the style
// block has no pen set for the state.
std::shared_ptr<IColor> PenOf(const StyleBlock& style, int state, std::shared_ptr<IColor> PenSet::*pen)
{
    const PenSet* pens = style.GetPenSet(state);
    return pens ? pens->*pen : nullptr;
}

} // namespace

// The fills are deep-copied through CopyFill and the border through its cloning copy constructor.
// The style block and image layout use their own copy constructors.
DesignObject::DesignObject(const DesignObject& other)
    : m_name(other.m_name), m_normalFill(CopyFill(other.m_normalFill)), m_hoverFill(CopyFill(other.m_hoverFill)),
      m_clickedFill(CopyFill(other.m_clickedFill)), m_style(other.m_style), m_border(other.m_border),
      m_imageLayout(other.m_imageLayout)
{
}

// Without defaults, the normal fill and the whole border are left as they are.
void DesignObject::Reset(bool withDefaults)
{
    if (withDefaults) {
        m_normalFill = std::make_unique<FillSpec>();
        m_border.kind = 0;
        m_border.thickness = 2;
        m_border.pen.reset();
        m_border.hoverPen.reset();
        m_border.clickedPen.reset();
    }
    m_hoverFill.reset();
    m_clickedFill.reset();
    m_style.Reset(withDefaults);
}

// Returns the address of the owning pointer, so callers can read, create or replace the fill in
// place; null for a state other than 0, 1 or 2.
std::unique_ptr<FillSpec>* DesignObject::FillSlot(int state) noexcept
{
    switch (state) {
    case 0:
        return &m_normalFill;
    case 1:
        return &m_hoverFill;
    case 2:
        return &m_clickedFill;
    default:
        return nullptr;
    }
}

FillSpec* DesignObject::GetFill(int state) noexcept
{
    auto* slot = FillSlot(state);
    return slot ? slot->get() : nullptr;
}

const FillSpec* DesignObject::GetFill(int state) const noexcept
{
    // Reuses the non-const lookup, which only reads.
    return const_cast<DesignObject*>(this)->GetFill(state);
}

FillSpec& DesignObject::EnsureFill(int state)
{
    auto* slot = FillSlot(state);
    if (!slot) throw std::out_of_range("display state");
    // A new FillSpec is made only when the slot is empty; an existing fill is kept and returned.
    if (!*slot) *slot = std::make_unique<FillSpec>();
    return **slot;
}

void DesignObject::SetFill(int state, std::unique_ptr<FillSpec> fill)
{
    auto* slot = FillSlot(state);
    if (!slot) throw std::out_of_range("display state");
    *slot = std::move(fill);
}

std::shared_ptr<IColor> DesignObject::GetBorderPen(int state) const { return m_border.GetPen(state); }

std::shared_ptr<IColor> DesignObject::GetTextPen(int state) const { return PenOf(m_style, state, &PenSet::text); }

std::shared_ptr<IColor> DesignObject::GetOutlinePen(int state) const { return PenOf(m_style, state, &PenSet::outline); }

std::shared_ptr<IColor> DesignObject::GetShadowPen(int state) const { return PenOf(m_style, state, &PenSet::shadow); }

std::shared_ptr<IColor> DesignObject::GetExtrudePen(int state) const { return PenOf(m_style, state, &PenSet::extrude); }

// onlyMarked is ignored. A null visitor does nothing, null entries are skipped, and an entry's
// text changes only when VisitFontPath answers a value.
void DesignObject::VisitFontPaths(IPathVisitor* visitor, bool, bool rewrite)
{
    if (!visitor) return;
    for (const auto& entry : m_style.fontPaths) {
        if (!entry) continue;
        if (auto replaced = VisitFontPath(*visitor, entry->GetText(), rewrite)) entry->SetText(*replaced);
    }
}

void DesignObject::Write(std::wostream& out, StyleWriteCarry* carry, bool withHeader, bool withFontBlock,
                         int indent) const
{
    int inner = indent;
    if (withHeader) {
        QvUtils::WriteIndent(out, indent);
        out << L"DESIGN_BEGIN";
        EndLine(out);
        inner = indent + 1;
        QvUtils::WriteIndent(out, inner);
        // Escaped like every other quoted text, so that a name holding a
        // double quote or a caret reads back whole and still matches the
        // objects' USE_DESIGN name.
        out << L"DESIGN_NAME ";
        WriteQuoted(out, m_name);
        EndLine(out);
    }

    if (m_normalFill) {
        m_normalFill->Write(out, inner, L"");
        // Border lines are written only with a normal fill and only when both kind and thickness
        // are set.
        if (m_border.kind && m_border.thickness) {
            if (*m_border.kind != 0) {
                QvUtils::WriteIndent(out, inner);
                out << L"BORDER " << *m_border.kind << L" THICKNESS " << *m_border.thickness;
            }
            // This ends the normal fill's line in both branches. A kind of 0 adds no BORDER text,
            // but any set pens are still written below.
            EndLine(out);
            // Indexed by display state to match BorderSpec::GetPen.
            static constexpr const wchar_t* kPenKeywords[] = {L"BPEN ", L"HOVER_BPEN ", L"CLICKED_BPEN "};
            for (int state = 0; state < 3; ++state) {
                if (auto pen = m_border.GetPen(state)) {
                    QvUtils::WriteIndent(out, inner);
                    out << kPenKeywords[state];
                    pen->Write(out, 0);
                    EndLine(out);
                }
            }
        } else {
            EndLine(out);
        }
    }
    if (m_hoverFill) {
        m_hoverFill->Write(out, inner, L"HOVER");
        EndLine(out);
    }
    if (m_clickedFill) {
        m_clickedFill->Write(out, inner, L"CLICKED");
        EndLine(out);
    }

    // The style block is written only on request; the image layout is always written.
    if (withFontBlock) m_style.Write(out, carry, inner);
    m_imageLayout.Write(out, inner);

    if (withHeader) {
        QvUtils::WriteIndent(out, indent);
        out << L"DESIGN_END";
        EndLine(out);
        // The second EndLine leaves an empty line after the block.
        EndLine(out);
    }
}

} // namespace QvLib
