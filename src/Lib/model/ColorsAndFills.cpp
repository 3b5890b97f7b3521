/*
 * Builds colours with an opacity and writes them in channel form, and copies, resets and writes
 * the fills of design states. A ColorWithAlpha made from red, green and blue gets a new colour of
 * its own. FromColor and the plain copy share a colour, while DeepCopy clones it.
 * FillSpec::CopyFrom clones every colour entry, whereas Assign takes over the same shared entries.
 * Write emits at most the colour-count entries joined by TO, then the type and, for transitions,
 * the steps.
 */
#include "Lib/model/ColorsAndFills.h"

#include "Lib/logic/ChannelWriting.h"
#include "Lib/model/TextNode.h"
#include "Utils/TextUtils.h"

#include <algorithm>

std::shared_ptr<QvLib::Color> MakeSharedColor(BYTE red, BYTE green, BYTE blue)
{
    return std::make_shared<QvLib::Color>(red, green, blue);
}

namespace QvLib {

// Each colour built this way gets a new constant of its own, so it shares nothing with any other
// ColorWithAlpha.
ColorWithAlpha::ColorWithAlpha(BYTE red, BYTE green, BYTE blue, BYTE alpha)
    : m_color(MakeSharedColor(red, green, blue)), m_alpha(alpha)
{
}

ColorWithAlpha ColorWithAlpha::FromColor(std::shared_ptr<IColor> color, BYTE alpha)
{
    return ColorWithAlpha(std::move(color), alpha);
}

ColorWithAlpha ColorWithAlpha::DeepCopy(const ColorWithAlpha& other)
{
    // An empty colour stays empty; otherwise Clone gives the copy its own colour, and the alpha is
    // copied as it is.
    return ColorWithAlpha(other.m_color ? other.m_color->Clone() : nullptr, other.m_alpha);
}

void ColorWithAlpha::Write(std::wostream& out) const
{
    if (m_color) m_color->Write(out, 0);
    // For example, alpha 128 writes the colour and then " 128", while alpha 255 writes only the
    // colour.
    if (m_alpha != 255) out << L' ' << static_cast<unsigned>(m_alpha);
}

} // namespace QvLib

FillSpec::FillSpec(const FillSpec& other) { CopyFrom(other); }

void FillSpec::Reset()
{
    m_type = FILL_NONE;
    m_colorCount = 1;
    m_steps = 50;
    m_colors.clear();
}

void FillSpec::CopyFrom(const FillSpec& other)
{
    if (this == &other) return;
    // The clones are built in a local list and moved in at the end, so the members change only
    // after all the colours are copied.
    ColorList colors;
    colors.reserve(other.m_colors.size());
    for (const auto& color : other.m_colors)
        colors.push_back(color ? std::make_shared<QvLib::ColorWithAlpha>(QvLib::ColorWithAlpha::DeepCopy(*color))
                               : nullptr);
    m_type = other.m_type;
    m_colorCount = other.m_colorCount;
    m_steps = other.m_steps;
    m_colors = std::move(colors);
}

void FillSpec::Assign(const FillSpec& other)
{
    m_type = other.m_type;
    m_colorCount = other.m_colorCount;
    m_steps = other.m_steps;
    // The vector is copied, but its entries point at the same ColorWithAlpha objects as the other
    // fill's.
    m_colors = other.m_colors;
}

void FillSpec::SetSingleColor(BYTE red, BYTE green, BYTE blue)
{
    m_type = FILL_PLAIN;
    m_colors.assign(1, std::make_shared<QvLib::ColorWithAlpha>(red, green, blue, 255));
}

void FillSpec::AddColor(std::shared_ptr<QvLib::ColorWithAlpha> color)
{
    QvLib::AppendBounded(m_colors, std::move(color));
}

void FillSpec::Write(std::wostream& out, int indent, std::wstring_view prefix) const
{
    QvUtils::WriteIndent(out, indent);
    if (prefix.empty())
        out << L"COLOR ";
    else
        out << prefix << L"_COLOR ";

    // A negative count compares as a very large one: every colour is written.
    const std::size_t count = std::min<std::size_t>(static_cast<std::uint32_t>(m_colorCount), m_colors.size());
    if (count == 0) {
        // With no colours, or a count of 0, the fixed colour "0 0 255" is written.
        out << L"0 0 255";
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out << L" TO ";
            // A null entry writes nothing, but its TO is still written.
            if (m_colors[i]) m_colors[i]->Write(out);
        }
    }

    out << L" TYPE " << m_type;
    // For example, type 3 with 50 steps ends the line with " TYPE 3 STEPS 50", while type 0 ends
    // with " TYPE 0".
    if (m_type != FILL_PLAIN && m_type != FILL_NONE) out << L" STEPS " << m_steps;
}
