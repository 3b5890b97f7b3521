/*
 * Holds and writes the text style of a design. PenSet groups the four pens of one display state,
 * and StyleBlock holds the font, effects, spacing, justification, padding and three pen sets. Copy
 * constructors clone the pens and the other owned values, while Assign moves selected fields onto
 * an existing block and shares its pens. Write emits the FONT group as keyword lines in a fixed
 * order: FONT, STYLE, JUSTIFY, effects, pens, spacings, TEXTWRAP, SCALETOFIT, FONTPATH, PADDING
 * and FONTCASE. A StyleWriteCarry passed through successive Write calls decides when a zero effect
 * or spacing must be written to cancel an earlier non-zero one.
 */
#include "Lib/model/TextStyleBlock.h"

#include "Lib/logic/ChannelWriting.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/ModelWriting.h"
#include "Lib/model/TextNode.h"
#include "Utils/TextUtils.h"

#include <algorithm>

namespace {

template <class Value> std::shared_ptr<Value> CloneOrNull(const std::shared_ptr<Value>& value)
{
    // A null value stays null; otherwise each call makes a new clone, so the copy never shares the
    // value with its source.
    return value ? value->Clone() : nullptr;
}

// An unset flag counts as false.
bool IsTrue(const StyleBlock::OptionalFlag& flag) { return flag.value_or(false); }

void WritePen(std::wostream& out, const std::shared_ptr<QvLib::IColor>& pen, std::wstring_view prefix,
              std::wstring_view keyword, int indent)
{
    QvUtils::WriteIndent(out, indent);
    // With an empty prefix the keyword stands alone, as in "APEN "; otherwise it is joined with an
    // underscore, as in "HOVER_APEN ". The pen is then written with indent 0 because the indent is
    // already on the line.
    if (prefix.empty())
        out << keyword << L' ';
    else
        out << prefix << L'_' << keyword << L' ';
    pen->Write(out, 0);
    QvLib::EndLine(out);
}

// An effect or spacing of 0 is written only to undo a non-zero value that an
// earlier block of the same carry wrote. Answers whether to write, and tells
// the carry whether the value written is non-zero.
bool ShouldWrite(bool nonZero, StyleWriteCarry* carry, bool StyleWriteCarry::*writtenFlag)
{
    // Traces: an outline of 0 with no carry is skipped; an outline of 0 whose carry says non-zero
    // was written is written and clears that flag; an outline of 3 is written and sets the flag.
    if (!nonZero && !(carry && carry->*writtenFlag)) return false;
    if (carry) carry->*writtenFlag = nonZero;
    return true;
}

bool IsVariable(const std::shared_ptr<QvLib::INumber>& number)
{
    // A null number is not a variable, because the cast of a null pointer yields null.
    return dynamic_cast<const QvLib::INumberVariable*>(number.get()) != nullptr;
}

} // namespace

// ---- PenSet ------------------------------------------------------------------

PenSet::PenSet(const PenSet& other)
    : text(CloneOrNull(other.text)), outline(CloneOrNull(other.outline)), shadow(CloneOrNull(other.shadow)),
      extrude(CloneOrNull(other.extrude))
{
}

PenSet& PenSet::operator=(const PenSet& other)
{
    // Self-assignment is skipped; otherwise the source is cloned into a temporary first and then
    // moved in.
    if (this != &other) {
        PenSet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void PenSet::Clear()
{
    text.reset();
    outline.reset();
    shadow.reset();
    extrude.reset();
}

void PenSet::SetDefaults()
{
    // Colours are constant values: every default pen set shares these.
    static const std::shared_ptr<QvLib::Color> white = MakeSharedColor(255, 255, 255);
    // These are function statics, so every set given defaults holds the same two colour objects.
    static const std::shared_ptr<QvLib::Color> black = MakeSharedColor(0, 0, 0);
    text = white;
    outline = black;
    shadow = black;
    extrude = black;
}

void PenSet::Assign(const PenSet& other)
{
    // A pen missing from the other set leaves this set's pen in place rather than clearing it.
    if (other.text) text = other.text;
    if (other.outline) outline = other.outline;
    if (other.shadow) shadow = other.shadow;
    if (other.extrude) extrude = other.extrude;
}

void PenSet::Write(std::wostream& out, std::wstring_view prefix, bool withOutline, bool withShadow, bool withExtrude,
                   int indent) const
{
    // The text pen is written whenever it exists; each other pen also needs its flag.
    if (text) WritePen(out, text, prefix, L"APEN", indent);
    if (outline && withOutline) WritePen(out, outline, prefix, L"OPEN", indent);
    if (shadow && withShadow) WritePen(out, shadow, prefix, L"SPEN", indent);
    if (extrude && withExtrude) WritePen(out, extrude, prefix, L"EPEN", indent);
}

// ---- StyleBlock --------------------------------------------------------------

StyleBlock::StyleBlock(const StyleBlock& other)
    : face(other.face), fontPaths(other.fontPaths), normalPens(other.normalPens), hoverPens(other.hoverPens),
      clickedPens(other.clickedPens), textWrap(other.textWrap),
      scaleToFit(other.scaleToFit), padding{CloneOrNull(other.padding[0]), CloneOrNull(other.padding[1]),
                                            CloneOrNull(other.padding[2]), CloneOrNull(other.padding[3])},
      outline(other.outline), extrudeX(other.extrudeX), extrudeY(other.extrudeY), shadowX(other.shadowX),
      shadowY(other.shadowY), size(other.size), bold(other.bold), italic(other.italic), underline(other.underline),
      flag12(other.flag12), horizontalJustify(other.horizontalJustify), verticalJustify(other.verticalJustify),
      lineSpacing(other.lineSpacing), characterSpacing(other.characterSpacing), letterCase(other.letterCase),
      fontVariable(CloneOrNull(other.fontVariable))
{
}

void StyleBlock::Reset(bool withDefaults)
{
    if (withDefaults) {
        face = CStringW(L"Arial");
        normalPens.SetDefaults();
        // Effects and spacings become set zeros rather than unset, so the writer skips them unless
        // a carry asks for a cancelling 0.
        outline = 0;
        extrudeX = extrudeY = 0;
        shadowX = shadowY = 0;
        size = std::make_shared<QvLib::Number>(50);
        bold = italic = underline = flag12 = false;
        horizontalJustify = verticalJustify = 0;
        lineSpacing = characterSpacing = 0;
    }
    // These fields are cleared whether or not defaults are applied.
    hoverPens.Clear();
    clickedPens.Clear();
    fontPaths.clear();
    textWrap = 0;
    scaleToFit = 0;
    padding = {};
    fontVariable.reset();
    letterCase = FONTCASE_UNCHANGED;
}

void StyleBlock::Assign(const StyleBlock& other)
{
    face = other.face;
    normalPens.Assign(other.normalPens);
    outline = other.outline;
    extrudeX = other.extrudeX;
    extrudeY = other.extrudeY;
    shadowX = other.shadowX;
    shadowY = other.shadowY;
    // The size is replaced only when the other block has one, and then by a clone.
    if (other.size) size = other.size->Clone();
    bold = other.bold;
    italic = other.italic;
    underline = other.underline;
    flag12 = other.flag12;
    horizontalJustify = other.horizontalJustify;
    verticalJustify = other.verticalJustify;
    lineSpacing = other.lineSpacing;
    characterSpacing = other.characterSpacing;
}

PenSet* StyleBlock::GetPenSet(int state) noexcept
{
    switch (state) {
    case 0:
        return &normalPens;
    case 1:
        return &hoverPens;
    case 2:
        return &clickedPens;
    default:
        return nullptr;
    }
}

const PenSet* StyleBlock::GetPenSet(int state) const noexcept
{
    // Delegates to the non-const overload to reuse the switch; the result is handed back as const.
    return const_cast<StyleBlock*>(this)->GetPenSet(state);
}

void StyleBlock::AddFontPath(std::shared_ptr<QvLib::IText> path) { QvLib::AppendBounded(fontPaths, std::move(path)); }

void StyleBlock::Write(std::wostream& out, StyleWriteCarry* carry, int indent) const
{
    // Writes the indent and returns the stream so that each keyword line can be chained.
    auto line = [&out, indent]() -> std::wostream& {
        QvUtils::WriteIndent(out, indent);
        return out;
    };
    auto end = [&out] { QvLib::EndLine(out); };

    // FONT needs a size and either a font variable or a face; the variable takes precedence over
    // the face.
    if (size && (fontVariable || !face.IsEmpty())) {
        line() << L"FONT ";
        if (fontVariable) {
            fontVariable->Write(out, indent);
            out << L' ';
        } else {
            // Escaped, so that a face holding a double quote cannot end the
            // string early and the reader gets the face back.
            QvLib::WriteQuoted(out, face);
            out << L' ';
        }
        size->Write(out, 0);
        end();
    }

    // Example: bold and underline set give 0x1 | 0x4 = 5, written as "STYLE 5"; when no flag is
    // set, no line is written.
    const std::uint32_t style = (IsTrue(bold) ? 0x1u : 0u) | (IsTrue(italic) ? 0x2u : 0u) |
                                (IsTrue(underline) ? 0x4u : 0u) | (IsTrue(flag12) ? 0x1000u : 0u);
    if (style != 0) {
        line() << L"STYLE " << style;
        end();
    }

    // Example: horizontal 1 with vertical 2 writes "JUSTIFY LEFT BOTTOM". An out-of-range
    // horizontal value writes a bare JUSTIFY, and a vertical value is written only after a set
    // horizontal one.
    if (horizontalJustify) {
        static constexpr const wchar_t* kHorizontal[] = {L" CENTER", L" LEFT", L" RIGHT"};
        static constexpr const wchar_t* kVertical[] = {L" VCENTER", L" TOP", L" BOTTOM"};
        line() << L"JUSTIFY";
        if (*horizontalJustify >= 0 && *horizontalJustify <= 2) out << kHorizontal[*horizontalJustify];
        if (verticalJustify && *verticalJustify >= 0 && *verticalJustify <= 2) out << kVertical[*verticalJustify];
        end();
    }

    bool wroteOutline = false;
    // An unset outline is never written; an outline of 0 is written only to cancel a non-zero one.
    if (outline && ShouldWrite(*outline != 0, carry, &StyleWriteCarry::outlineWritten)) {
        line() << L"OUTLINE " << *outline;
        end();
        wroteOutline = true;
    }

    bool wroteShadow = false;
    // Both offsets must be set; the line counts as non-zero when either offset is non-zero, so 0
    // and 2 give "SHADOW 0 2".
    if (shadowX && shadowY && ShouldWrite(*shadowX != 0 || *shadowY != 0, carry, &StyleWriteCarry::shadowWritten)) {
        line() << L"SHADOW " << *shadowX << L' ' << *shadowY;
        end();
        wroteShadow = true;
    }

    bool wroteExtrude = false;
    if (extrudeX && extrudeY &&
        ShouldWrite(*extrudeX != 0 || *extrudeY != 0, carry, &StyleWriteCarry::extrudeWritten)) {
        line() << L"EXTRUDE " << *extrudeX << L' ' << *extrudeY;
        end();
        wroteExtrude = true;
    }

    // In the normal set, OPEN, SPEN and EPEN appear only when their effect was written in this
    // block; hover and clicked sets write every pen they have.
    normalPens.Write(out, L"", wroteOutline, wroteShadow, wroteExtrude, indent);
    hoverPens.Write(out, L"HOVER", true, true, true, indent);
    clickedPens.Write(out, L"CLICKED", true, true, true, indent);

    if (characterSpacing && ShouldWrite(*characterSpacing != 0, carry, &StyleWriteCarry::characterSpacingWritten)) {
        line() << L"CSPACE " << *characterSpacing << L' ';
        end();
    }
    if (lineSpacing && ShouldWrite(*lineSpacing != 0, carry, &StyleWriteCarry::lineSpacingWritten)) {
        line() << L"LSPACE " << *lineSpacing;
        end();
    }

    // TEXTWRAP is written only when the value is set and equal to 1.
    if (textWrap == 1) {
        line() << L"TEXTWRAP 1";
        end();
    }
    // Only a positive SCALETOFIT is written.
    if (scaleToFit && *scaleToFit > 0) {
        line() << L"SCALETOFIT " << *scaleToFit;
        end();
    }

    // Null entries are skipped, and every written path is followed by a space.
    if (!fontPaths.empty()) {
        line() << L"FONTPATH ";
        for (const auto& path : fontPaths) {
            if (!path) continue;
            // The reader decodes entities in font paths.
            path->WriteEntityEncoded(out, 0);
            out << L' ';
        }
        end();
    }

    // No PADDING line is written unless the left side is set.
    if (const auto& left = padding[0]) {
        line() << L"PADDING ";
        left->Write(out, 0);
        const bool allFour = padding[1] && padding[2] && padding[3];
        // One number stands for all four sides only when all four are
        // constants: a variable keeps its own $name form even when its
        // current value matches the others.
        const bool oneForAll = allFour && std::none_of(padding.begin(), padding.end(), IsVariable) &&
                               std::all_of(padding.begin() + 1, padding.end(),
                                           [&left](const auto& side) { return side->GetValue() == left->GetValue(); });
        // Example: constants 5, 5, 5, 5 give "PADDING 5", while 5, 3, 5, 5 give "PADDING 5 3 5 5".
        // When only some sides are set, only the left one is written.
        if (allFour && !oneForAll) {
            for (std::size_t i = 1; i < padding.size(); ++i) {
                out << L' ';
                padding[i]->Write(out, 0);
            }
        }
        end();
    }

    // The array is indexed by the FontCase value; slot 0 is null because UNCHANGED is excluded by
    // the range check.
    static constexpr const wchar_t* kCaseWords[] = {nullptr, L"UPPER", L"TITLE", L"LOWER", L"SENTENCE"};
    if (letterCase >= FONTCASE_UPPER && letterCase <= FONTCASE_SENTENCE) {
        line() << L"FONTCASE " << kCaseWords[letterCase];
        end();
    }
}
