// Colours with an opacity, and the background fill of one display state of a
// design: a plain colour, a transition over several colours, or no fill.
#pragma once

#include "Lib/logic/Values.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

// A new constant colour under shared ownership.
std::shared_ptr<QvLib::Color> MakeSharedColor(BYTE red, BYTE green, BYTE blue);

namespace QvLib {

// A colour (a constant, or a colour variable resolved later) and an alpha
// byte. The plain copy shares the colour; DeepCopy gives the copy a colour
// of its own.
class ColorWithAlpha {
public:
    // Opaque white.
    ColorWithAlpha() : ColorWithAlpha(255, 255, 255, 255) {}
    ColorWithAlpha(BYTE red, BYTE green, BYTE blue, BYTE alpha);

    // Shares the given colour (which may be empty).
    static ColorWithAlpha FromColor(std::shared_ptr<IColor> color, BYTE alpha);
    // A copy that no later change of the source colour reaches.
    static ColorWithAlpha DeepCopy(const ColorWithAlpha& other);

    std::shared_ptr<IColor> GetColor() const { return m_color; }
    BYTE GetAlpha() const noexcept { return m_alpha; }

    // The colour in its own channel form (nothing when there is none), then a
    // blank and the alpha when it is not 255. No line end.
    void Write(std::wostream& out) const;

private:
    ColorWithAlpha(std::shared_ptr<IColor> color, BYTE alpha) : m_color(std::move(color)), m_alpha(alpha) {}

    std::shared_ptr<IColor> m_color;
    BYTE m_alpha;
};

} // namespace QvLib

// Fill types. Types 1 to 6 and 10 are colour transitions, drawn by the
// renderer from the colours and the steps. The stored number is kept and
// written unchanged, also when it is none of these.
enum FillType : std::int32_t {
    FILL_PLAIN = 0, // one colour, no steps
    FILL_NONE = 7,  // no background
};

// The background of one display state. A design owns each of its fills; the
// colours are shared values.
class FillSpec {
public:
    using ColorList = std::vector<std::shared_ptr<QvLib::ColorWithAlpha>>;

    // The values of Reset.
    FillSpec() = default;
    // CopyFrom: the copy's colours are deep copies.
    FillSpec(const FillSpec& other);
    // Ambiguous between CopyFrom and Assign: say which.
    FillSpec& operator=(const FillSpec&) = delete;

    // Type 7 (no fill), colour count 1, steps 50, no colours.
    void Reset();
    // Type, colour count and steps, and deep copies of the other's colours.
    void CopyFrom(const FillSpec& other);
    // Type, colour count and steps, sharing the other's colours.
    void Assign(const FillSpec& other);
    // A plain fill of one opaque colour; the colour count stays as it was.
    void SetSingleColor(BYTE red, BYTE green, BYTE blue);

    // The COLOR line without its line end, so that the caller can append the
    // border: prefix is empty for the normal state, "HOVER" or "CLICKED".
    void Write(std::wostream& out, int indent, std::wstring_view prefix) const;

    std::int32_t GetType() const noexcept { return m_type; }
    void SetType(std::int32_t type) noexcept { m_type = type; }
    std::int32_t GetColorCount() const noexcept { return m_colorCount; }
    void SetColorCount(std::int32_t count) noexcept { m_colorCount = count; }
    std::int32_t GetSteps() const noexcept { return m_steps; }
    void SetSteps(std::int32_t steps) noexcept { m_steps = steps; }
    const ColorList& GetColors() const noexcept { return m_colors; }
    ColorList& GetColors() noexcept { return m_colors; }
    // Appends a colour; throws std::length_error("list too long") on a full list.
    void AddColor(std::shared_ptr<QvLib::ColorWithAlpha> color);

private:
    std::int32_t m_type = FILL_NONE;
    std::int32_t m_colorCount = 1;
    std::int32_t m_steps = 50;
    ColorList m_colors;
};
