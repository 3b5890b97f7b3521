// The style keywords, fills, colours, fonts, image layouts and DESIGN_BEGIN
// blocks of channel text, read into designs, and what the design writer
// writes read back to the same design.
#include "Lib/reader/Parser.h"

#include "Lib/model/PlayedSlide.h"
#include "Platform/Win/Encoding.h"

#include "ParserTestSupport.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace QvLib;

// Converts wide text to UTF-8, so gtest messages and the expected strings below can be plain char
// literals.
std::string Narrow(const std::wstring& text) { return QvPlatform::WideToUtf8(text); }

// A value in its channel form: "1 2 3" for a colour, "$name" for a variable,
// "-" for none.
template <class Value> std::string Form(const std::shared_ptr<Value>& value)
{
    // A missing value prints "-" so that "unset" and a written value such as "0" give different
    // strings.
    if (!value) return "-";
    // The value writes itself. A number, a colour and a $placeholder therefore all compare against
    // the text the channel would hold.
    std::wostringstream out;
    value->Write(out, 0);
    return Narrow(out.str());
}

// The colours of a fill as "r g b alpha" joined by "|".
std::string Colors(const FillSpec& fill)
{
    // Two colours (1,2,3 alpha 255) and (4,5,6 alpha 7) give "1 2 3 255|4 5 6 7". A fill with no
    // colours gives "".
    std::string text;
    for (const auto& color : fill.GetColors()) {
        // The separator goes only before the second and later entries, so there is no leading or
        // trailing '|'.
        if (!text.empty()) text += '|';
        text += Form(color->GetColor()) + ' ' + std::to_string(color->GetAlpha());
    }
    return text;
}

// Unset prints "-", so an unset field is told apart from one set to 0.
std::string Optional(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : "-"; }

// Only the slide list is kept. The channel model that Read filled is released on return.
SlideList ReadChannel(std::wstring text) { return QvParserTest::Read(std::move(text)).slides; }

// The one slide of a channel whose slide body is the given lines.
std::shared_ptr<QvCommon::Slide> ReadSlide(const std::wstring& body)
{
    // Wraps the body in a complete SLIDE ... BEGIN ... END block, so each test only writes the
    // lines it is about.
    SlideList slides = ReadChannel(L"SLIDE \"s\"\nBEGIN\n" + body + L"\nEND\n");
    // EXPECT_EQ records the failure but goes on, so the empty-list case below must still return
    // something.
    EXPECT_EQ(slides.size(), 1u);
    // A default slide stands in when nothing was read, so callers never call front() on an empty
    // list.
    return slides.empty() ? std::make_shared<QvCommon::Slide>() : slides.front();
}

// The design that DESIGN_BEGIN with these lines gives, and the slide it is on.
struct ReadDesign {
    // The lines are wrapped in DESIGN_BEGIN/DESIGN_END inside a slide body, so the parser reads
    // them as one slide-level design.
    explicit ReadDesign(const std::wstring& lines) : slide(ReadSlide(L"DESIGN_BEGIN\n" + lines + L"\nDESIGN_END"))
    {
        EXPECT_EQ(slide->GetDesigns().size(), 1u) << Narrow(lines);
        // A default DesignObject stands in after a failed count, so Style() and Position() still
        // have an object to read.
        design = slide->GetDesigns().empty() ? std::make_shared<DesignObject>() : slide->GetDesigns().front();
    }
    // The style block of the read design, where the integer, justify, padding, case and font
    // keywords land.
    const StyleBlock& Style() const { return design->GetStyle(); }
    const ImagePosition& Position() const { return design->GetImageLayout().GetPosition(); }

    // The slide is kept because its variable manager holds the placeholders that $names in the
    // design register.
    std::shared_ptr<QvCommon::Slide> slide;
    std::shared_ptr<DesignObject> design;
};

// ---- fills ---------------------------------------------------------------------------

TEST(ParserStyle, FillColoursOptionsAndBorder)
{
    // Each case: one fill line, then the type, steps, colour count, colour list and border the
    // design should end with.
    struct Case {
        const wchar_t* text;
        std::int32_t type;
        std::int32_t steps;
        std::int32_t count;
        const char* colors;
        const char* border; // kind and thickness
    };
    // The low-byte case is traced as 256 = 0x100 → 0, -1 → 255 and 0x1FF → 255, and the fourth
    // number 128 becomes the alpha. In the eight-colour case the fill keeps seven colours. With no
    // BORDER or THICKNESS the border reads as kind 0 and thickness 2.
    const Case cases[] = {
        {L"COLOR 1 2 3 TO 4 5 6 TO 7 8 9 STEPS 20 TYPE 2", 2, 20, 3, "1 2 3 255|4 5 6 255|7 8 9 255", "0 2"},
        {L"COLOR 1 2 3", 0, 1, 1, "1 2 3 255", "0 2"},
        {L"BACKDROP 10 20 30 TYPE 7", 7, 1, 1, "10 20 30 255", "0 2"},
        // the low byte of each integer, bases from the text; four numbers give
        // the alpha
        {L"COLOR 256 -1 0x1FF 128", 0, 1, 1, "0 255 255 128", "0 2"},
        {L"COLOR 1 2 3 0x80 TO 4 5 6", 0, 1, 2, "1 2 3 128|4 5 6 255", "0 2"},
        {L"COLOR 1 2 3 BORDER 3 THICKNESS 5 TYPE 1", 1, 1, 1, "1 2 3 255", "3 5"},
        {L"COLOR 1 1 1 TO 2 2 2 TO 3 3 3 TO 4 4 4 TO 5 5 5 TO 6 6 6 TO 7 7 7 TO 8 8 8 STEPS 4", 0, 4, 7,
         "1 1 1 255|2 2 2 255|3 3 3 255|4 4 4 255|5 5 5 255|6 6 6 255|7 7 7 255", "0 2"},
        {L"COLOR $sky TO 1 2 3 TYPE 3", 3, 1, 2, "$sky 255|1 2 3 255", "0 2"},
    };
    for (const Case& c : cases) {
        ReadDesign read(c.text);
        // Fill 0 is the plain state; the hover and clicked keywords below fill 1 and 2.
        const FillSpec* fill = read.design->GetFill(0);
        ASSERT_NE(fill, nullptr) << Narrow(c.text);
        EXPECT_EQ(fill->GetType(), c.type) << Narrow(c.text);
        EXPECT_EQ(fill->GetSteps(), c.steps) << Narrow(c.text);
        EXPECT_EQ(fill->GetColorCount(), c.count) << Narrow(c.text);
        EXPECT_EQ(Colors(*fill), c.colors) << Narrow(c.text);
        const BorderSpec& border = read.design->GetBorder();
        // Kind and thickness are joined as "kind thickness", so "0 2" is the border a plain COLOR
        // line leaves.
        EXPECT_EQ(Optional(border.kind) + ' ' + Optional(border.thickness), c.border) << Narrow(c.text);
        // A plain COLOR line never touches the hover or clicked fills.
        EXPECT_EQ(read.design->GetFill(1), nullptr);
        EXPECT_EQ(read.design->GetFill(2), nullptr);
    }
}

TEST(ParserStyle, LaterColorReplacesTheWholeFill)
{
    // The second COLOR line resets the type to 0, steps to 1 and the border to 0 and 2. The
    // earlier TO, STEPS, TYPE, BORDER and THICKNESS belonged to the fill it replaces.
    ReadDesign read(L"COLOR 1 2 3 TO 4 5 6 STEPS 9 TYPE 2 BORDER 4 THICKNESS 6\nCOLOR 7 8 9");
    const FillSpec* fill = read.design->GetFill(0);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(Colors(*fill), "7 8 9 255");
    EXPECT_EQ(fill->GetType(), 0);
    EXPECT_EQ(fill->GetSteps(), 1);
    EXPECT_EQ(read.design->GetBorder().kind, 0);
    EXPECT_EQ(read.design->GetBorder().thickness, 2);
}

TEST(ParserStyle, HoverAndClickedFillsLeaveBorderNumbersToTheSlide)
{
    // The fill takes BORDER and THICKNESS but not their numbers: a number
    // ends the fill, and the design drops it. The border stays unset.
    ReadDesign read(L"HOVER_COLOR 1 2 3 BORDER 3 TYPE 4\nCLICKED_COLOR 4 5 6 200 TYPE 5 THICKNESS 9\nOUTLINE 2");
    const FillSpec* hover = read.design->GetFill(1);
    const FillSpec* clicked = read.design->GetFill(2);
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(Colors(*hover), "1 2 3 255");
    EXPECT_EQ(Colors(*clicked), "4 5 6 200");
    // BORDER's dropped 3 ends the hover fill before TYPE 4, so the hover type stays 0.
    EXPECT_EQ(hover->GetType(), 0);
    // TYPE 5 comes before THICKNESS on the clicked line, so it is kept; only the 9 after THICKNESS
    // is lost.
    EXPECT_EQ(clicked->GetType(), 5);
    // Only HOVER_ and CLICKED_ lines were given, so state 0 has no fill at all.
    EXPECT_EQ(read.design->GetFill(0), nullptr);
    EXPECT_EQ(read.design->GetBorder().kind, std::nullopt);
    EXPECT_EQ(read.design->GetBorder().thickness, std::nullopt);
    // OUTLINE on the next line still reads normally after both truncated fills.
    EXPECT_EQ(read.Style().outline, 2);
}

// ---- pens ------------------------------------------------------------------------------

TEST(ParserStyle, EveryPenKeywordSetsItsOwnPen)
{
    using Getter = std::function<std::shared_ptr<IColor>(const DesignObject&)>;
    // A keyword paired with the getter of the one pen it should set.
    struct Pen {
        const wchar_t* keyword;
        Getter get;
    };
    // Each factory binds a state: 0 plain, 1 hover, 2 clicked, matching the keyword prefixes in
    // the table.
    auto text = [](int state) { return [state](const DesignObject& d) { return d.GetTextPen(state); }; };
    auto outline = [](int state) { return [state](const DesignObject& d) { return d.GetOutlinePen(state); }; };
    auto shadow = [](int state) { return [state](const DesignObject& d) { return d.GetShadowPen(state); }; };
    auto extrude = [](int state) { return [state](const DesignObject& d) { return d.GetExtrudePen(state); }; };
    auto border = [](int state) { return [state](const DesignObject& d) { return d.GetBorderPen(state); }; };
    const Pen pens[] = {
        {L"APEN", text(0)},           {L"OPEN", outline(0)},
        {L"SPEN", shadow(0)},         {L"EPEN", extrude(0)},
        {L"HOVER_APEN", text(1)},     {L"HOVER_OPEN", outline(1)},
        {L"HOVER_SPEN", shadow(1)},   {L"HOVER_EPEN", extrude(1)},
        {L"CLICKED_APEN", text(2)},   {L"CLICKED_OPEN", outline(2)},
        {L"CLICKED_SPEN", shadow(2)}, {L"CLICKED_EPEN", extrude(2)},
        {L"BPEN", border(0)},         {L"HOVER_BPEN", border(1)},
        {L"CLICKED_BPEN", border(2)},
    };
    for (const Pen& pen : pens) {
        // Each keyword is read alone, with 0x1E written in hex to check that the colour takes its
        // base from the text (30).
        ReadDesign read(std::wstring(pen.keyword) + L" 10 20 0x1E");
        for (const Pen& other : pens) {
            // Entries are compared by address, so exactly one pen per read should print "10 20 30"
            // and every other pen "-". This catches a keyword writing into another pen's slot.
            const std::string expected = &other == &pen ? "10 20 30" : "-";
            EXPECT_EQ(Form(other.get(*read.design)), expected) << Narrow(pen.keyword) << " / " << Narrow(other.keyword);
        }
    }
}

TEST(ParserStyle, ColourVariablesArePlaceholdersOfTheSlide)
{
    // Three $ references are read, and $ink is used twice.
    ReadDesign read(L"APEN $ink\nHOVER_BPEN $edge\nSVG_FILL $ink");
    EXPECT_EQ(Form(read.design->GetTextPen(0)), "$ink");
    EXPECT_EQ(Form(read.design->GetBorderPen(1)), "$edge");
    EXPECT_EQ(Form(read.design->GetImageLayout().GetSvgFill()), "$ink");
    const auto& placeholders = read.slide->GetVariables().GetColorPlaceholders();
    // Each $ reference registers its own placeholder in reading order, so the repeated $ink still
    // makes three entries.
    ASSERT_EQ(placeholders.size(), 3u);
    // A pointer comparison: the slide's placeholder list holds the very object the pen uses.
    EXPECT_EQ(placeholders[0], std::dynamic_pointer_cast<IColorVariable>(read.design->GetTextPen(0)));
    EXPECT_EQ(placeholders[1], std::dynamic_pointer_cast<IColorVariable>(read.design->GetBorderPen(1)));
}

// ---- integers, justification, padding, letter case ---------------------------------------

TEST(ParserStyle, IntegerKeywords)
{
    // Each case holds the keyword line, a getter that renders the style fields it sets, and the
    // expected rendering.
    struct Case {
        const wchar_t* text;
        std::function<std::string(const StyleBlock&)> get;
        const char* expected;
    };
    // Renders bold, italic, underline and flag12 as '1', '0' or '-' for unset.
    auto flags = [](const StyleBlock& s) {
        auto flag = [](const StyleBlock::OptionalFlag& f) { return f ? (*f ? '1' : '0') : '-'; };
        return std::string{flag(s.bold), flag(s.italic), flag(s.underline), flag(s.flag12)};
    };
    // STYLE 4097 (4096 + 1) sets bold and flag12, and STYLE 6 (4 + 2) sets italic and underline.
    // STYLE 0 sets all four to false rather than leaving them unset. EXTRUDE's 0x10 reads as 16.
    const Case cases[] = {
        {L"STYLE 4097", flags, "1001"},
        {L"STYLE 6", flags, "0110"},
        {L"STYLE 0", flags, "0000"},
        {L"SHADOW 3 -4", [](const StyleBlock& s) { return Optional(s.shadowX) + ' ' + Optional(s.shadowY); }, "3 -4"},
        {L"EXTRUDE 5 0x10", [](const StyleBlock& s) { return Optional(s.extrudeX) + ' ' + Optional(s.extrudeY); },
         "5 16"},
        {L"OUTLINE 2", [](const StyleBlock& s) { return Optional(s.outline); }, "2"},
        {L"CSPACE -7", [](const StyleBlock& s) { return Optional(s.characterSpacing); }, "-7"},
        {L"LSPACE 8", [](const StyleBlock& s) { return Optional(s.lineSpacing); }, "8"},
        {L"TEXTWRAP 1", [](const StyleBlock& s) { return Optional(s.textWrap); }, "1"},
        {L"SCALETOFIT 2", [](const StyleBlock& s) { return Optional(s.scaleToFit); }, "2"},
        // a missing number reads as 0 and takes the token
        {L"OUTLINE \"x\"", [](const StyleBlock& s) { return Optional(s.outline); }, "0"},
    };
    for (const Case& c : cases) {
        ReadDesign read(c.text);
        // Each case is read in a fresh design, so a field set by one case cannot show up in
        // another.
        EXPECT_EQ(c.get(read.Style()), c.expected) << Narrow(c.text);
    }
}

TEST(ParserStyle, JustifyTakesAlignmentWordsUpToTheNextKeyword)
{
    struct Case {
        const wchar_t* text;
        const char* horizontal;
        const char* vertical;
    };
    // JUSTIFY TOP sets only the vertical axis and leaves the horizontal one unset. A bare JUSTIFY
    // sets neither.
    const Case cases[] = {
        {L"JUSTIFY RIGHT BOTTOM", "2", "2"},
        {L"JUSTIFY TOP", "-", "1"},
        {L"JUSTIFY LEFT VCENTER CENTER", "0", "0"},
        {L"JUSTIFY", "-", "-"},
    };
    for (const Case& c : cases) {
        // The appended OUTLINE line shows that the word list stops at the next keyword without
        // swallowing it.
        ReadDesign read(std::wstring(c.text) + L"\nOUTLINE 3");
        EXPECT_EQ(Optional(read.Style().horizontalJustify), c.horizontal) << Narrow(c.text);
        EXPECT_EQ(Optional(read.Style().verticalJustify), c.vertical) << Narrow(c.text);
        EXPECT_EQ(read.Style().outline, 3) << Narrow(c.text);
    }
}

TEST(ParserStyle, PaddingTakesOneOrFourValues)
{
    struct Case {
        const wchar_t* text;
        const char* sides;
    };
    // FONTCASE after the values checks that padding stops at the next keyword. One value sets only
    // the first side.
    const Case cases[] = {
        {L"PADDING 4\nFONTCASE UPPER", "4 - - -"},
        {L"PADDING 1 2 3 4\nFONTCASE UPPER", "1 2 3 4"},
        {L"PADDING $left 2 $right 4\nFONTCASE UPPER", "$left 2 $right 4"},
    };
    for (const Case& c : cases) {
        ReadDesign read(c.text);
        const auto& padding = read.Style().padding;
        // Sides print in index order 0 to 3; a number side and a $placeholder side can be mixed.
        EXPECT_EQ(Form(padding[0]) + ' ' + Form(padding[1]) + ' ' + Form(padding[2]) + ' ' + Form(padding[3]), c.sides)
            << Narrow(c.text);
        EXPECT_EQ(read.Style().letterCase, FONTCASE_UPPER) << Narrow(c.text);
    }
    // The two $ sides register two number placeholders on the slide; the numeric sides register
    // none.
    ReadDesign variables(L"PADDING $left 2 $right 4");
    EXPECT_EQ(variables.slide->GetVariables().GetNumberPlaceholders().size(), 2u);
}

TEST(ParserStyle, FontCaseWords)
{
    struct Case {
        const wchar_t* text;
        std::int32_t letterCase;
        const char* outline; // what follows: read, or swallowed
    };
    // Case words are matched exactly: lowercase "upper" is still consumed but leaves the case
    // unchanged, and the following OUTLINE is read.
    const Case cases[] = {
        {L"FONTCASE UPPER", FONTCASE_UPPER, "3"},
        {L"FONTCASE TITLE", FONTCASE_TITLE, "3"},
        {L"FONTCASE LOWER", FONTCASE_LOWER, "3"},
        {L"FONTCASE SENTENCE", FONTCASE_SENTENCE, "3"},
        {L"FONTCASE upper", FONTCASE_UNCHANGED, "3"},
        // any other token gives 0 and is swallowed, a keyword too
        {L"FONTCASE", FONTCASE_UNCHANGED, "-"},
    };
    for (const Case& c : cases) {
        // OUTLINE is on the same line, so the case where FONTCASE has no word shows the keyword
        // itself being taken as the case word.
        ReadDesign read(std::wstring(c.text) + L" OUTLINE 3");
        EXPECT_EQ(read.Style().letterCase, c.letterCase) << Narrow(c.text);
        EXPECT_EQ(Optional(read.Style().outline), c.outline) << Narrow(c.text);
    }
}

// ---- fonts ------------------------------------------------------------------------------

TEST(ParserStyle, FontFaceAndSize)
{
    struct Case {
        const wchar_t* text;
        const char* face;
        const char* variable;
        const char* size;
    };
    // Inside a string, ^" gives a quote and ^^ gives a caret. A size of 0x10 reads as 16.
    const Case cases[] = {
        {L"FONT \"Times New Roman\" 24", "Times New Roman", "-", "24"},
        {L"FONT \"Say ^\"hi^\" ^^\" 0x10", "Say \"hi\" ^", "-", "16"},
        {L"FONT $heading $size", "", "$heading", "$size"},
        // a face that is no string leaves the face empty
        {L"FONT Arial 20", "", "-", "20"},
        // a variable face keeps the face read before it
        {L"FONT \"Serif\" 10\nFONT $heading 12", "Serif", "$heading", "12"},
        // a string face after it keeps the variable
        {L"FONT $heading 12\nFONT \"Serif\" 10", "Serif", "$heading", "10"},
    };
    for (const Case& c : cases) {
        ReadDesign read(c.text);
        EXPECT_EQ(Narrow(read.Style().face.Str()), c.face) << Narrow(c.text);
        EXPECT_EQ(Form(read.Style().fontVariable), c.variable) << Narrow(c.text);
        // The size is a value, either a number or a $placeholder, so it prints through Form like
        // the padding sides.
        EXPECT_EQ(Form(read.Style().size), c.size) << Narrow(c.text);
    }

    // One font placeholder ($heading) and one number placeholder ($size) are registered, each the
    // same object the style holds.
    ReadDesign variables(L"FONT $heading $size");
    const VariableManager& manager = variables.slide->GetVariables();
    ASSERT_EQ(manager.GetFontPlaceholders().size(), 1u);
    EXPECT_EQ(manager.GetFontPlaceholders()[0], variables.Style().fontVariable);
    ASSERT_EQ(manager.GetNumberPlaceholders().size(), 1u);
    EXPECT_EQ(manager.GetNumberPlaceholders()[0], std::dynamic_pointer_cast<INumberVariable>(variables.Style().size));
}

TEST(ParserStyle, FontPathsAreFileValues)
{
    // $extra is declared as a TEXT variable first, so FONTPATH can refer to it beside the two
    // string paths.
    auto slide = ReadSlide(L"VAR_BEGIN\nTEXT $extra {\"c.ttf\"}\nVAR_END\n"
                           L"DESIGN_BEGIN\nFONTPATH \"a.ttf\" \"fonts\\b.ttf\" $extra\nOUTLINE 1\nDESIGN_END");
    ASSERT_EQ(slide->GetDesigns().size(), 1u);
    const StyleBlock& style = slide->GetDesigns()[0]->GetStyle();
    std::vector<std::string> paths;
    for (const auto& path : style.fontPaths)
        paths.push_back(Form(path));
    // String paths print in quotes with the backslash kept as written; the variable prints as
    // $extra.
    EXPECT_EQ(paths, (std::vector<std::string>{"\"a.ttf\"", "\"fonts\\b.ttf\"", "$extra"}));
    // OUTLINE after the path list still reads, so the list ends at the next keyword.
    EXPECT_EQ(style.outline, 1);
    // The variable's value is a path: path relocation rewrites it.
    const auto pathVariables = slide->GetVariables().GetPathTextVariables();
    ASSERT_EQ(pathVariables.size(), 1u);
    EXPECT_EQ(pathVariables[0]->GetName(), CStringW(L"extra"));
}

// ---- image layout -------------------------------------------------------------------------

TEST(ParserStyle, ImageLayoutKeywords)
{
    struct Case {
        const wchar_t* text;
        const char* mode;
        const char* horizontal;
        const char* vertical;
        bool legacy;
    };
    // BSIZE and BALIGN never mark the position legacy. Each BPOS code sets the size mode and both
    // alignments at once and marks it legacy.
    const Case cases[] = {
        {L"BALIGN RIGHT BOTTOM", "-", "2", "2", false},
        // both axes are set, the one not given to 0
        {L"BALIGN TOP", "-", "0", "1", false},
        {L"BALIGN", "-", "0", "0", false},
        {L"BSIZE CROP", "1", "-", "-", false},
        {L"BSIZE FIT TILE", "3", "-", "-", false},
        {L"BSIZE STRETCH\nBALIGN LEFT", "2", "1", "0", false},
        {L"BPOS 8", "1", "0", "0", true},
        {L"BPOS 6", "0", "2", "1", true},
    };
    for (const Case& c : cases) {
        // OUTLINE 4 after each line checks that the layout keywords stop at the next keyword.
        ReadDesign read(std::wstring(c.text) + L"\nOUTLINE 4");
        EXPECT_EQ(Optional(read.Position().GetSizeMode()), c.mode) << Narrow(c.text);
        EXPECT_EQ(Optional(read.Position().GetHorizontalAlign()), c.horizontal) << Narrow(c.text);
        EXPECT_EQ(Optional(read.Position().GetVerticalAlign()), c.vertical) << Narrow(c.text);
        EXPECT_EQ(read.Position().IsLegacy(), c.legacy) << Narrow(c.text);
        EXPECT_EQ(read.Style().outline, 4) << Narrow(c.text);
    }
}

TEST(ParserStyle, ImageLayoutValues)
{
    // BFOCUS takes two values, each a number or a placeholder. SVG_FILL and SVG_STROKE take a
    // colour or a colour placeholder.
    ReadDesign read(L"GAUSSIANBLUR_DEVIATION 5\nBFOCUS 30 $y\nSVG_FILL 1 2 3\nSVG_STROKE $line");
    const ImageLayout& layout = read.design->GetImageLayout();
    EXPECT_EQ(Form(layout.GetBlurDeviation()), "5");
    ASSERT_NE(layout.GetPosition().GetFocusPoint(), nullptr);
    EXPECT_EQ(Form(layout.GetPosition().GetFocusPoint()->GetX()), "30");
    EXPECT_EQ(Form(layout.GetPosition().GetFocusPoint()->GetY()), "$y");
    // Reading BFOCUS also marks the focus as given, besides storing the point.
    EXPECT_TRUE(layout.GetPosition().IsFocusGiven());
    EXPECT_EQ(Form(layout.GetSvgFill()), "1 2 3");
    EXPECT_EQ(Form(layout.GetSvgStroke()), "$line");
}

// ---- where style keywords go ------------------------------------------------------------

TEST(ParserStyle, ObjectBlockKeywordsGoToTheObjectAndOthersToTheSlideStyle)
{
    // COLOR 9 9 9 before the block and APEN after it go to the slide's running style. COLOR and
    // OUTLINE inside OBJECT_BEGIN/OBJECT_END belong to that object only.
    auto slide = ReadSlide(L"COLOR 9 9 9\nOBJECT_BEGIN\nRECTANGLE 0 0 10 10\nCOLOR 1 2 3\nOUTLINE 2\nOBJECT_END\n"
                           L"APEN 4 5 6\nRECTANGLE 0 0 5 5");
    ASSERT_EQ(slide->GetAllObjects().size(), 2u);
    const DesignObject* block = slide->GetAllObjects()[0]->GetDesignManager()->GetOwnDesign();
    const DesignObject* legacy = slide->GetAllObjects()[1]->GetDesignManager()->GetOwnDesign();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(legacy, nullptr);
    ASSERT_NE(block->GetFill(0), nullptr);
    EXPECT_EQ(Colors(*block->GetFill(0)), "1 2 3 255");
    EXPECT_EQ(block->GetStyle().outline, 2);
    // APEN comes after the block ends, so the block object never gets it.
    EXPECT_EQ(Form(block->GetTextPen(0)), "-");
    ASSERT_NE(legacy->GetFill(0), nullptr);
    // The legacy RECTANGLE takes the slide style as it stands: COLOR 9 9 9 and APEN 4 5 6. The
    // block's COLOR 1 2 3 did not leak into it.
    EXPECT_EQ(Colors(*legacy->GetFill(0)), "9 9 9 255");
    EXPECT_EQ(Form(legacy->GetTextPen(0)), "4 5 6");
}

// ---- design block -------------------------------------------------------------------------

TEST(ParserStyle, DesignNames)
{
    struct Case {
        const wchar_t* text;
        const char* name;
    };
    // NAME is read the same way as DESIGN_NAME. A design without either line has an empty name.
    const Case cases[] = {
        {L"DESIGN_NAME \"Head ^\"line^\"\"", "Head \"line\""},
        {L"NAME \"plain\"", "plain"},
        // without a string the name is empty and the token is taken
        {L"DESIGN_NAME OUTLINE 2", ""},
        {L"OUTLINE 2", ""},
    };
    for (const Case& c : cases) {
        ReadDesign read(c.text);
        EXPECT_EQ(Narrow(read.design->GetName().Str()), c.name) << Narrow(c.text);
    }
}

TEST(ParserStyle, DesignsAreAddedInOrderAndHaveNoFillOfTheirOwn)
{
    // Two blocks in one slide body: the first has only a name, the second adds OUTLINE 1.
    auto slide = ReadSlide(L"DESIGN_BEGIN\nDESIGN_NAME \"a\"\nDESIGN_END\nDESIGN_BEGIN\nDESIGN_NAME \"b\"\nOUTLINE "
                           L"1\nDESIGN_END");
    ASSERT_EQ(slide->GetDesigns().size(), 2u);
    EXPECT_EQ(slide->GetDesigns()[0]->GetName(), CStringW(L"a"));
    EXPECT_EQ(slide->GetDesigns()[1]->GetName(), CStringW(L"b"));
    // A design with no COLOR lines has no fill in any of the three states.
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(slide->GetDesigns()[0]->GetFill(state), nullptr);
    // The second design's OUTLINE does not leak into the first, whose outline stays unset.
    EXPECT_EQ(slide->GetDesigns()[0]->GetStyle().outline, std::nullopt);
}

TEST(ParserStyle, UnclosedDesignEndsAtTheLimitAndIsStillAdded)
{
    std::wstring lines = L"DESIGN_BEGIN\n";
    // kLoopLimit OUTLINE lines use up the block's loop, so DESIGN_NAME is never reached.
    for (int i = 0; i < CParser::kLoopLimit; ++i)
        lines += L"OUTLINE 1\n";
    lines += L"DESIGN_NAME \"late\"\nDESIGN_END";
    auto slide = ReadSlide(lines);
    ASSERT_EQ(slide->GetDesigns().size(), 1u);
    EXPECT_EQ(slide->GetDesigns()[0]->GetStyle().outline, 1);
    // The design was still added with the outline it read, but the late name was not applied.
    EXPECT_EQ(slide->GetDesigns()[0]->GetName(), CStringW());
}

TEST(ParserStyle, DesignOpenAtTheEndOfTheTextIsAdded)
{
    // The text ends inside the design, with no DESIGN_END, BEGIN or END, yet the design and slide
    // are still kept.
    SlideList slides = ReadChannel(L"SLIDE \"s\"\nDESIGN_BEGIN\nDESIGN_NAME \"open\"\nOUTLINE 2");
    ASSERT_EQ(slides.size(), 1u);
    ASSERT_EQ(slides[0]->GetDesigns().size(), 1u);
    EXPECT_EQ(slides[0]->GetDesigns()[0]->GetName(), CStringW(L"open"));
    EXPECT_EQ(slides[0]->GetDesigns()[0]->GetStyle().outline, 2);
}

TEST(ParserStyle, ColourThatIsNoNumberEndsTheParse)
{
    // The log is created before the read so it captures the line the failed parse writes.
    QvTest::CapturingLog log;
    // APEN needs a number or a variable, and a string there ends the whole parse.
    SlideList slides = ReadChannel(L"SLIDE \"ok\"\nEND\nSLIDE \"bad\"\nDESIGN_BEGIN\nAPEN \"red\"\nDESIGN_END\nEND\n");
    // Only the slide completed before the error survives; the slide with the bad design is not in
    // the list.
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(slides[0]->GetName(), CStringW(L"ok"));
    const std::vector<QvTest::CapturingLog::Line> expected = {
        {std::nullopt, "Parser::Exception ParseNumberOrVariable::Unexpected token found 10"},
    };
    EXPECT_EQ(log.lines, expected);
}

// ---- the writer's text reads back -----------------------------------------------------------

// At the level the slide writer writes designs.
std::wstring Written(const DesignObject& design)
{
    std::wostringstream out;
    // Writes the design alone, as it would appear inside a slide, so the text can be fed straight
    // to ReadSlide.
    design.Write(out, nullptr, true, true, 1);
    return out.str();
}

// Reads the design the writer wrote and checks that it writes the same text.
std::shared_ptr<DesignObject> ReadBack(const DesignObject& design)
{
    const std::wstring text = Written(design);
    // The written text becomes a slide body, so the reader sees exactly the design block the
    // writer produced.
    auto slide = ReadSlide(text);
    if (slide->GetDesigns().size() != 1u) {
        // On a wrong design count, the text is shown and an empty design is returned, so the
        // caller's checks run without a crash.
        ADD_FAILURE() << Narrow(text);
        return std::make_shared<DesignObject>();
    }
    auto read = slide->GetDesigns().front();
    // Writing the read design again must give the same text. This covers every field the caller
    // does not check one by one.
    EXPECT_EQ(Narrow(Written(*read)), Narrow(text));
    return read;
}

// Alpha defaults to 255, the alpha the reader gives a colour written with three numbers.
std::shared_ptr<ColorWithAlpha> Rgba(BYTE r, BYTE g, BYTE b, BYTE a = 255)
{
    return std::make_shared<ColorWithAlpha>(r, g, b, a);
}

TEST(ParserStyleRoundTrip, FillsBorderAndPens)
{
    DesignObject design;
    // The name holds a caret and a quote, so it reads back equal only if the writer escapes both.
    design.SetName(L"Fill ^\"one\"");
    FillSpec& normal = design.EnsureFill(0);
    normal.SetType(2);
    normal.SetSteps(20);
    normal.AddColor(Rgba(1, 2, 3));
    normal.AddColor(Rgba(4, 5, 6, 7));
    normal.AddColor(Rgba(255, 0, 128));
    // The count is set to match the three colours added, as the reader reports for a three-colour
    // line.
    normal.SetColorCount(3);
    design.GetBorder().kind = 1;
    design.GetBorder().thickness = 4;
    design.GetBorder().pen = MakeSharedColor(9, 8, 7);
    design.GetBorder().clickedPen = MakeSharedColor(1, 1, 1);
    FillSpec& hover = design.EnsureFill(1);
    hover.SetSingleColor(10, 20, 30);
    FillSpec& clicked = design.EnsureFill(2);
    clicked.SetType(FILL_NONE);
    clicked.AddColor(Rgba(0, 0, 0, 0));

    auto read = ReadBack(design);
    EXPECT_EQ(read->GetName(), design.GetName());
    ASSERT_NE(read->GetFill(0), nullptr);
    // The alpha of 7 on the middle colour survives; the others read back with 255.
    EXPECT_EQ(Colors(*read->GetFill(0)), "1 2 3 255|4 5 6 7|255 0 128 255");
    EXPECT_EQ(read->GetFill(0)->GetSteps(), 20);
    EXPECT_EQ(read->GetBorder().kind, 1);
    EXPECT_EQ(read->GetBorder().thickness, 4);
    // Border pens set on the border struct read back through GetBorderPen by state: pen as state
    // 0, clickedPen as state 2.
    EXPECT_EQ(Form(read->GetBorderPen(0)), "9 8 7");
    EXPECT_EQ(Form(read->GetBorderPen(2)), "1 1 1");
    ASSERT_NE(read->GetFill(2), nullptr);
    // A clicked fill of FILL_NONE with one transparent colour still reads back as a fill of that
    // type.
    EXPECT_EQ(read->GetFill(2)->GetType(), FILL_NONE);
}

TEST(ParserStyleRoundTrip, StyleBlock)
{
    DesignObject design;
    design.SetName(L"text");
    StyleBlock& style = design.GetStyle();
    // The face holds quotes, so it reads back equal only if the writer escapes them.
    style.face = L"Fira \"Sans\"";
    style.size = std::make_shared<Number>(36);
    style.bold = true;
    style.underline = true;
    style.flag12 = true;
    style.horizontalJustify = 2;
    style.verticalJustify = 1;
    style.outline = 2;
    style.shadowX = 3;
    style.shadowY = -3;
    style.extrudeX = 1;
    style.extrudeY = 2;
    style.normalPens.text = MakeSharedColor(1, 2, 3);
    style.normalPens.outline = MakeSharedColor(4, 5, 6);
    style.normalPens.shadow = MakeSharedColor(7, 8, 9);
    style.normalPens.extrude = MakeSharedColor(10, 11, 12);
    style.hoverPens.text = MakeSharedColor(13, 14, 15);
    style.clickedPens.shadow = MakeSharedColor(16, 17, 18);
    style.characterSpacing = 5;
    style.lineSpacing = -2;
    style.textWrap = 1;
    style.scaleToFit = 3;
    // The first path has a space and a slash, so it must be written as a quoted string.
    style.AddFontPath(std::make_shared<Text>(L"fonts/a b.ttf"));
    style.AddFontPath(std::make_shared<Text>(L"c.otf"));
    style.padding = {std::make_shared<Number>(1), std::make_shared<Number>(2), std::make_shared<Number>(3),
                     std::make_shared<Number>(4)};
    style.letterCase = FONTCASE_SENTENCE;

    // Only a few fields are checked here; ReadBack's text comparison covers the rest of this
    // block.
    auto read = ReadBack(design);
    const StyleBlock& back = read->GetStyle();
    EXPECT_EQ(back.face, style.face);
    EXPECT_EQ(Form(back.size), "36");
    EXPECT_EQ(back.flag12, true);
    EXPECT_EQ(back.verticalJustify, 1);
    EXPECT_EQ(Form(back.clickedPens.shadow), "16 17 18");
    EXPECT_EQ(back.fontPaths.size(), 2u);
    EXPECT_EQ(Form(back.padding[3]), "4");
    EXPECT_EQ(back.letterCase, FONTCASE_SENTENCE);
}

TEST(ParserStyleRoundTrip, VariablesAndImageLayout)
{
    DesignObject design;
    StyleBlock& style = design.GetStyle();
    style.fontVariable = std::make_shared<FontPlaceholder>(L"heading");
    style.size = std::make_shared<NumberPlaceholder>(L"size");
    // Placeholders stand in for the font, the size, a pen and one padding side, so the writer must
    // write them as $names.
    style.normalPens.text = std::make_shared<ColorPlaceholder>(L"ink");
    style.padding = {std::make_shared<NumberPlaceholder>(L"pad"), std::make_shared<Number>(2),
                     std::make_shared<Number>(2), std::make_shared<Number>(2)};
    FillSpec& normal = design.EnsureFill(0);
    normal.SetType(FILL_PLAIN);
    // The fill colour is a placeholder with alpha 90, which reads back as "$back 90".
    normal.AddColor(
        std::make_shared<ColorWithAlpha>(ColorWithAlpha::FromColor(std::make_shared<ColorPlaceholder>(L"back"), 90)));
    ImageLayout& layout = design.GetImageLayout();
    layout.GetPosition().SetAlignment(1, true, 2, true);
    layout.GetPosition().SetSizeMode(IMAGE_CROP, true);
    // The focus point mixes a number with a placeholder, as BFOCUS allows.
    layout.GetPosition().SetFocusPoint(
        std::make_shared<FocusPoint>(std::make_shared<Number>(25), std::make_shared<NumberPlaceholder>(L"fy")));
    layout.SetBlurDeviation(std::make_shared<Number>(6));
    layout.SetSvgFill(MakeSharedColor(1, 2, 3));
    layout.SetSvgStroke(std::make_shared<ColorPlaceholder>(L"line"));

    auto read = ReadBack(design);
    EXPECT_EQ(Form(read->GetStyle().fontVariable), "$heading");
    EXPECT_EQ(Form(read->GetStyle().padding[0]), "$pad");
    ASSERT_NE(read->GetFill(0), nullptr);
    EXPECT_EQ(Colors(*read->GetFill(0)), "$back 90");
    EXPECT_EQ(read->GetImageLayout().GetPosition().GetSizeMode(), IMAGE_CROP);
    EXPECT_EQ(Form(read->GetImageLayout().GetSvgStroke()), "$line");
}

TEST(ParserStyleRoundTrip, ObjectBlockStyleLines)
{
    QvCommon::Slide slide;
    auto object = std::make_shared<QvCommon::Object>();
    // Block form makes the slide writer put this object and its own design inside an object block.
    object->SetBlockForm(true);
    for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD})
        object->SetCoordinate(edge, std::make_unique<DynamicCoordinate>(10 * edge));
    DesignObject& own = *object->GetOwnDesign();
    FillSpec& fill = own.EnsureFill(0);
    fill.SetType(3);
    fill.SetSteps(8);
    fill.AddColor(Rgba(1, 2, 3, 4));
    fill.AddColor(Rgba(5, 6, 7));
    fill.SetColorCount(2);
    own.GetBorder().kind = 2;
    own.GetBorder().thickness = 1;
    own.GetBorder().hoverPen = MakeSharedColor(3, 3, 3);
    own.EnsureFill(1).SetSingleColor(9, 9, 9);
    own.GetStyle().face = L"Mono";
    own.GetStyle().size = std::make_shared<Number>(11);
    own.GetStyle().italic = true;
    own.GetStyle().hoverPens.outline = MakeSharedColor(6, 6, 6);
    own.GetStyle().horizontalJustify = 0;
    own.GetStyle().verticalJustify = 2;
    // BPOS code 5 is one of the legacy positions the LegacyImagePosition test reads back.
    own.GetImageLayout().GetPosition().SetFromBpos(5);
    own.GetImageLayout().SetSvgFill(MakeSharedColor(2, 4, 6));
    slide.AddObjectToBuildTree(object);

    // The whole slide is written, so the design is read back from object-block lines, not from a
    // DESIGN block.
    const std::wstring written = QvParserTest::Written(slide);
    SlideList slides = ReadChannel(written);
    ASSERT_EQ(slides.size(), 1u) << Narrow(written);
    ASSERT_EQ(slides[0]->GetAllObjects().size(), 1u) << Narrow(written);
    const DesignObject* read = slides[0]->GetAllObjects()[0]->GetDesignManager()->GetOwnDesign();
    ASSERT_NE(read, nullptr);

    auto lines = [](const DesignObject& design) {
        std::wostringstream out;
        // Both designs are written the same way, at level 2 with the first flag false, and
        // compared as text rather than field by field.
        design.Write(out, nullptr, false, true, 2);
        return Narrow(out.str());
    };
    // The read design is compared with the one built, since the slide text also holds the object's
    // other lines.
    EXPECT_EQ(lines(*read), lines(own));
}

TEST(ParserStyleRoundTrip, LegacyImagePosition)
{
    // Every BPOS code from 0 to 10 must come back as the same code after a write and read.
    for (std::int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        DesignObject design;
        design.GetImageLayout().GetPosition().SetFromBpos(code);
        auto read = ReadBack(design);
        EXPECT_EQ(read->GetImageLayout().GetPosition().GetBposCode(), code);
    }
}

} // namespace
