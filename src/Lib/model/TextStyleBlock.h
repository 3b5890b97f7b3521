// The text style of a design: font, the pens of each display state, text
// effects, spacing, justification, padding, wrapping, scale-to-fit and the
// font files to load; and its writer, the FONT group of a design or object
// block.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/logic/Variables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

// What the writer has written non-zero so far, carried by the slide writer
// across the objects of one slide: once written non-zero, a value is written
// again when it drops back to 0, so that it does not carry over when read.
struct StyleWriteCarry {
    bool shadowWritten = false;
    bool outlineWritten = false;
    bool extrudeWritten = false;
    bool characterSpacingWritten = false;
    bool lineSpacingWritten = false;
};

// The pens of one display state. The plain copy clones the pens; Assign shares
// them.
struct PenSet {
    std::shared_ptr<QvLib::IColor> text;    // APEN
    std::shared_ptr<QvLib::IColor> outline; // OPEN
    std::shared_ptr<QvLib::IColor> shadow;  // SPEN
    std::shared_ptr<QvLib::IColor> extrude; // EPEN

    PenSet() = default;
    PenSet(const PenSet& other);
    PenSet& operator=(const PenSet& other);
    PenSet(PenSet&&) noexcept = default;
    PenSet& operator=(PenSet&&) noexcept = default;

    void Clear();
    // White text, black outline, shadow and extrusion.
    void SetDefaults();
    // Shares each pen that the other has; the others stay.
    void Assign(const PenSet& other);
    bool Any() const noexcept { return text || outline || shadow || extrude; }

    // One line per present pen: APEN, then OPEN, SPEN and EPEN where their
    // flag allows; prefix is empty, "HOVER" or "CLICKED".
    void Write(std::wostream& out, std::wstring_view prefix, bool withOutline, bool withShadow, bool withExtrude,
               int indent) const;
};

// Letter case of FONTCASE.
enum FontCase : std::int32_t {
    FONTCASE_UNCHANGED = 0,
    FONTCASE_UPPER = 1,
    FONTCASE_TITLE = 2,
    FONTCASE_LOWER = 3,
    FONTCASE_SENTENCE = 4,
};

// The style of a design. An unset optional is absent, whatever a default
// would be.
struct StyleBlock {
    using Optional = std::optional<std::int32_t>;
    using OptionalFlag = std::optional<bool>;

    CStringW face;
    std::vector<std::shared_ptr<QvLib::IText>> fontPaths; // FONTPATH
    PenSet normalPens;
    PenSet hoverPens;    // HOVER_ prefix
    PenSet clickedPens;  // CLICKED_ prefix
    Optional textWrap;   // TEXTWRAP
    Optional scaleToFit; // SCALETOFIT
    // PADDING left, top, right, bottom.
    std::array<std::shared_ptr<QvLib::INumber>, 4> padding;
    Optional outline;                     // OUTLINE width
    Optional extrudeX, extrudeY;          // EXTRUDE
    Optional shadowX, shadowY;            // SHADOW
    std::shared_ptr<QvLib::INumber> size; // FONT size
    // STYLE bits 0x1, 0x2, 0x4 and 0x1000.
    OptionalFlag bold, italic, underline, flag12;
    Optional horizontalJustify; // 0 CENTER, 1 LEFT, 2 RIGHT
    Optional verticalJustify;   // 0 VCENTER, 1 TOP, 2 BOTTOM
    Optional lineSpacing;       // LSPACE
    Optional characterSpacing;  // CSPACE
    std::int32_t letterCase = FONTCASE_UNCHANGED;
    std::shared_ptr<QvLib::IFontVariable> fontVariable; // FONT $name

    StyleBlock() = default;
    // Pens, paddings and the font variable are cloned; the size and the font
    // path entries are shared.
    StyleBlock(const StyleBlock& other);
    StyleBlock& operator=(const StyleBlock&) = delete;

    // Drops the hover and clicked pens, font paths, paddings, font variable and
    // letter case, and sets TEXTWRAP and SCALETOFIT to 0; with defaults also
    // Arial 50, the default pens and 0 for every effect, flag, justification
    // and spacing.
    void Reset(bool withDefaults);
    // Takes over the face, the normal pens that the other has (shared), the
    // effects, a clone of the size, the style flags, the justifications and
    // the spacings; everything else stays.
    void Assign(const StyleBlock& other);
    // The pens of display state 0, 1 or 2; null for any other number.
    PenSet* GetPenSet(int state) noexcept;
    const PenSet* GetPenSet(int state) const noexcept;

    // Appends a font path; throws std::length_error("list too long") on a full
    // list.
    void AddFontPath(std::shared_ptr<QvLib::IText> path);

    // The FONT group. The carry, when given, decides whether zero effects and
    // spacings are written and learns what was written.
    void Write(std::wostream& out, StyleWriteCarry* carry, int indent) const;
};
