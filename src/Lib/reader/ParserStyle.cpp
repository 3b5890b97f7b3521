// The style keywords of slides, objects and designs, the colour and fill
// syntax, the image-layout keywords and the DESIGN_BEGIN block.
#include "Lib/reader/Parser.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/PlayedSlide.h"

#include <optional>

namespace QvLib {

namespace {

using namespace ChannelToken;

// A fill keeps at most this many colours; further ones are read and dropped.
constexpr std::size_t kMaxFillColors = 7;

// Keeps only the low eight bits, without clamping: 300 (0x12C) becomes 44, and -1 becomes 255.
BYTE LowByte(std::int32_t value) { return static_cast<BYTE>(value & 0xFF); }

// The pen a pen keyword sets: the display state and the pen of its set.
struct PenKeyword {
    // The scanner token that selects this entry.
    int token;
    // The display state passed to GetPenSet: in the table, 0 is plain, 1 hover and 2 clicked.
    int state;
    // A member pointer naming which pen of the set is assigned.
    std::shared_ptr<IColor> PenSet::*pen;
};

// Four pens times three states makes twelve entries. ParseStyleToken searches the table linearly;
// each token appears once, so the first match is the only one.
constexpr PenKeyword kPenKeywords[] = {
    {kApen, 0, &PenSet::text},           {kOpen, 0, &PenSet::outline},       {kSpen, 0, &PenSet::shadow},
    {kEpen, 0, &PenSet::extrude},        {kHoverApen, 1, &PenSet::text},     {kHoverOpen, 1, &PenSet::outline},
    {kHoverSpen, 1, &PenSet::shadow},    {kHoverEpen, 1, &PenSet::extrude},  {kClickedApen, 2, &PenSet::text},
    {kClickedOpen, 2, &PenSet::outline}, {kClickedSpen, 2, &PenSet::shadow}, {kClickedEpen, 2, &PenSet::extrude},
};

// The border pens of BPEN, HOVER_BPEN and CLICKED_BPEN.
struct BorderPenKeyword {
    int token;
    std::shared_ptr<IColor> BorderSpec::*pen;
};

// ParseStyleToken writes the member named here on the design's BorderSpec.
constexpr BorderPenKeyword kBorderPenKeywords[] = {
    {kBpen, &BorderSpec::pen},
    {kHoverBpen, &BorderSpec::hoverPen},
    {kClickedBpen, &BorderSpec::clickedPen},
};

// The value of an alignment word: LEFT, CENTER and RIGHT for the horizontal
// axis, TOP, VCENTER and BOTTOM for the vertical one.
struct AlignWord {
    bool horizontal;
    std::int32_t value;
};

// Centre values are 0, the near edge (left or top) 1 and the far edge 2. Any other token gives
// nullopt, which ends ReadAlignment's loop.
std::optional<AlignWord> AlignmentOf(int token)
{
    switch (token) {
    case kLeft:
        return AlignWord{true, 1};
    case kCenter:
        return AlignWord{true, 0};
    case kRight:
        return AlignWord{true, 2};
    case kTop:
        return AlignWord{false, 1};
    case kVcenter:
        return AlignWord{false, 0};
    case kBottom:
        return AlignWord{false, 2};
    default:
        return std::nullopt;
    }
}

// Reads tokens for as long as take accepts them, at most the loop limit; the
// first other token is put back.
template <class Take> void ReadWhile(ChannelScanner& scanner, Take take)
{
    // If the limit is reached, every token read was accepted, so nothing is put back.
    for (int step = 0; step < CParser::kLoopLimit; ++step) {
        // take both applies the token and reports whether it accepted it; the rejected token goes
        // back for the caller's keyword loop.
        if (!take(scanner.ScanToken())) {
            scanner.PutBack();
            return;
        }
    }
}

// JUSTIFY and BALIGN: alignment words, the last one of each axis counting.
void ReadAlignment(ChannelScanner& scanner, std::optional<std::int32_t>& horizontal,
                   std::optional<std::int32_t>& vertical)
{
    // JUSTIFY LEFT RIGHT TOP gives horizontal 2 and vertical 1. An axis without a word keeps
    // whatever value the optional already held.
    ReadWhile(scanner, [&](int token) {
        const std::optional<AlignWord> align = AlignmentOf(token);
        if (align) (align->horizontal ? horizontal : vertical) = align->value;
        return align.has_value();
    });
}

// nullopt ends the BSIZE word list.
std::optional<std::int32_t> SizeModeOf(int token)
{
    switch (token) {
    case kFit:
        return IMAGE_FIT;
    case kCrop:
        return IMAGE_CROP;
    case kStretch:
        return IMAGE_STRETCH;
    case kTile:
        return IMAGE_TILE;
    default:
        return std::nullopt;
    }
}

// Any other token gives FONTCASE_UNCHANGED.
std::int32_t FontCaseOf(int token)
{
    switch (token) {
    case kUpper:
        return FONTCASE_UPPER;
    case kTitle:
        return FONTCASE_TITLE;
    case kLower:
        return FONTCASE_LOWER;
    case kSentence:
        return FONTCASE_SENTENCE;
    default:
        return FONTCASE_UNCHANGED;
    }
}

} // namespace

// When the scanner reports no number, text holds the name read and becomes a ColorPlaceholder,
// registered with the slide's variables only when a slide is given. Otherwise three integers are
// taken as red, green and blue, the first one from the text already read.
std::shared_ptr<IColor> CParser::ParseColorValue(QvCommon::Slide* slide)
{
    CStringW text;
    if (!m_scanner.ParseNumberOrVariable(text)) {
        auto placeholder = std::make_shared<ColorPlaceholder>(text);
        if (slide) slide->GetVariables().AddColorPlaceholder(placeholder);
        return placeholder;
    }
    const BYTE red = LowByte(ChannelInteger(text.GetString()));
    const BYTE green = LowByte(m_scanner.ReadInteger());
    const BYTE blue = LowByte(m_scanner.ReadInteger());
    return ColorOf(red, green, blue);
}

std::unique_ptr<ColorWithAlpha> CParser::ParseColorWithAlpha(QvCommon::Slide* slide)
{
    std::shared_ptr<IColor> color = ParseColorValue(slide);
    // The alpha is optional: "10 20 30" gives alpha 255, while "10 20 30 128" gives 128.
    const BYTE alpha = LowByte(m_scanner.ReadOptionalInteger().value_or(255));
    // Without a slide, a colour that is an IColorVariable gives null. The alpha has been consumed
    // either way, so the scanner stays in step.
    if (!slide && std::dynamic_pointer_cast<IColorVariable>(color)) return nullptr;
    return std::make_unique<ColorWithAlpha>(ColorWithAlpha::FromColor(std::move(color), alpha));
}

void CParser::ParseFillSpec(FillSpec& fill, BorderSpec* border, QvCommon::Slide& slide)
{
    // Every setting is reset first, so a later COLOR keyword replaces the earlier fill and border
    // entirely rather than merging with them.
    fill.SetType(FILL_PLAIN);
    fill.SetSteps(1);
    FillSpec::ColorList& colors = fill.GetColors();
    colors.clear();
    if (border) {
        border->kind = 0;
        border->thickness = 2;
    }

    // At least one colour is always read: "a TO b TO c" reads three.
    do {
        std::shared_ptr<ColorWithAlpha> color = ParseColorWithAlpha(&slide);
        // The eighth and later colours are still parsed, which keeps the scanner in step, but they
        // are discarded.
        if (colors.size() < kMaxFillColors) colors.push_back(std::move(color));
    } while (m_scanner.Expect(kTo));
    // The count is the number stored, so it is at most 7.
    fill.SetColorCount(static_cast<std::int32_t>(colors.size()));

    // The options may come in any order and may repeat; the last value of each wins. The first
    // token that is not an option is put back and ends the fill.
    for (int option = 0; option < kLoopLimit; ++option) {
        switch (m_scanner.ScanToken()) {
        case kSteps:
            fill.SetSteps(m_scanner.ReadInteger());
            break;
        case kType:
            fill.SetType(m_scanner.ReadInteger());
            break;
        // Without a border the keyword is taken and its number left to the
        // caller.
        case kBorder:
            if (border) border->kind = m_scanner.ReadInteger();
            break;
        case kThickness:
            if (border) border->thickness = m_scanner.ReadInteger();
            break;
        default:
            m_scanner.PutBack();
            return;
        }
    }
}

// The face is read first, then the size, and the size is always read, as a number or a variable.
void CParser::ParseFont(StyleBlock& style, QvCommon::Slide& slide)
{
    CStringW face;
    if (m_scanner.ReadStringOrVariable(face)) {
        style.face = face;
    } else {
        // The face text stays: the placeholder gives the face when resolved.
        auto placeholder = std::make_shared<FontPlaceholder>(face);
        slide.GetVariables().AddFontPlaceholder(placeholder);
        style.fontVariable = std::move(placeholder);
    }
    style.size = ReadNumberOrVariable(&slide.GetVariables());
}

// Returns true when the token was handled. The pen tables are tried first, then the style
// keywords, then ParseImageLayoutToken; false comes only from that last step.
bool CParser::ParseStyleToken(int token, DesignStyle& style, QvCommon::Slide& slide)
{
    for (const PenKeyword& keyword : kPenKeywords) {
        if (keyword.token == token) {
            // A pen keyword reads one colour without alpha into the selected pen of the selected
            // state.
            style.GetStyle().GetPenSet(keyword.state)->*keyword.pen = ParseColorValue(&slide);
            return true;
        }
    }
    for (const BorderPenKeyword& keyword : kBorderPenKeywords) {
        if (keyword.token == token) {
            style.GetBorder().*keyword.pen = ParseColorValue(&slide);
            return true;
        }
    }

    StyleBlock& block = style.GetStyle();
    switch (token) {
    case kFont:
        ParseFont(block, slide);
        return true;
    case kFontpath:
        // Text values are read until one comes back null; PutBack then returns the last scanned
        // token for the caller.
        while (std::shared_ptr<IText> path = ReadTextValue(slide, TextValueUse::FilePath))
            block.AddFontPath(std::move(path));
        m_scanner.PutBack();
        return true;
    case kColor:
    case kBackdrop:
        // Only the plain-state fill gets the border. For the hover and clicked fills, BORDER and
        // THICKNESS are consumed by ParseFillSpec without changing any border.
        ParseFillSpec(style.EnsureFill(0), &style.GetBorder(), slide);
        return true;
    case kHoverColor:
        ParseFillSpec(style.EnsureFill(1), nullptr, slide);
        return true;
    case kClickedColor:
        ParseFillSpec(style.EnsureFill(2), nullptr, slide);
        return true;
    case kStyle: {
        // All four flags are overwritten each time: STYLE 3 sets bold and italic and clears
        // underline and flag12.
        const std::int32_t flags = m_scanner.ReadInteger();
        block.bold = (flags & 0x1) != 0;
        block.italic = (flags & 0x2) != 0;
        block.underline = (flags & 0x4) != 0;
        block.flag12 = (flags & 0x1000) != 0;
        return true;
    }
    case kShadow:
        // The x offset is read before the y offset; EXTRUDE below reads its two values in the same
        // order.
        block.shadowX = m_scanner.ReadInteger();
        block.shadowY = m_scanner.ReadInteger();
        return true;
    case kOutline:
        block.outline = m_scanner.ReadInteger();
        return true;
    case kExtrude:
        block.extrudeX = m_scanner.ReadInteger();
        block.extrudeY = m_scanner.ReadInteger();
        return true;
    case kCspace:
        block.characterSpacing = m_scanner.ReadInteger();
        return true;
    case kLspace:
        block.lineSpacing = m_scanner.ReadInteger();
        return true;
    case kTextwrap:
        block.textWrap = m_scanner.ReadInteger();
        return true;
    case kScaletofit:
        block.scaleToFit = m_scanner.ReadInteger();
        return true;
    case kJustify:
        ReadAlignment(m_scanner, block.horizontalJustify, block.verticalJustify);
        return true;
    case kPadding: {
        IVariableManager* variables = &slide.GetVariables();
        // The first padding value is always read. The next token is only peeked: when it is a word
        // or a variable, the remaining entries are read as well, and otherwise they keep their
        // earlier values, so PADDING 5 changes only padding[0].
        block.padding[0] = ReadNumberOrVariable(variables);
        const int next = m_scanner.ScanToken();
        m_scanner.PutBack();
        if (next == kWord || next == kVariable) {
            for (std::size_t side = 1; side < block.padding.size(); ++side)
                block.padding[side] = ReadNumberOrVariable(variables);
        }
        return true;
    }
    case kFontcase:
        // The next token is consumed even when it is no case word, and it then sets
        // FONTCASE_UNCHANGED.
        block.letterCase = FontCaseOf(m_scanner.ScanToken());
        return true;
    default:
        // Any token that is not a style keyword is tried as an image-layout keyword.
        return ParseImageLayoutToken(token, style.GetImageLayout(), slide);
    }
}

// Returns false for an unknown token without reading anything past it.
bool CParser::ParseImageLayoutToken(int token, ImageLayout& layout, QvCommon::Slide& slide)
{
    ImagePosition& position = layout.GetPosition();
    switch (token) {
    case kBpos:
        position.SetFromBpos(m_scanner.ReadInteger());
        return true;
    case kBalign: {
        std::optional<std::int32_t> horizontal;
        std::optional<std::int32_t> vertical;
        ReadAlignment(m_scanner, horizontal, vertical);
        // Both axes count as given, an axis without a word as centred.
        position.SetAlignment(horizontal.value_or(0), true, vertical.value_or(0), true);
        return true;
    }
    case kBsize:
        // BSIZE accepts any number of size words and calls SetSizeMode once per word, in order;
        // the first other token is put back.
        ReadWhile(m_scanner, [&position](int token) {
            const std::optional<std::int32_t> mode = SizeModeOf(token);
            if (mode) position.SetSizeMode(*mode, true);
            return mode.has_value();
        });
        return true;
    case kGaussianblurDeviation:
        layout.SetBlurDeviation(ReadNumberOrVariable(&slide.GetVariables()));
        return true;
    case kBfocus: {
        // x is read before y, and either may be a variable.
        std::shared_ptr<INumber> x = ReadNumberOrVariable(&slide.GetVariables());
        std::shared_ptr<INumber> y = ReadNumberOrVariable(&slide.GetVariables());
        position.SetFocusPoint(std::make_shared<FocusPoint>(std::move(x), std::move(y)));
        return true;
    }
    case kSvgFill:
        // The SVG fill and stroke colours, like pens, take no alpha.
        layout.SetSvgFill(ParseColorValue(&slide));
        return true;
    case kSvgStroke:
        layout.SetSvgStroke(ParseColorValue(&slide));
        return true;
    default:
        return false;
    }
}

// Builds a new DesignStyle on each call. Tokens are read until DESIGN_END, the end of the text or
// the loop limit; NAME and DESIGN_NAME set the name, and every other token goes to
// ParseStyleToken.
std::shared_ptr<DesignStyle> CParser::ParseDesignBlock(QvCommon::Slide& slide)
{
    auto design = std::make_shared<DesignStyle>();
    for (int step = 0; step < kLoopLimit; ++step) {
        const int token = m_scanner.ScanToken();
        switch (token) {
        case kDesignEnd:
        // Nothing follows the end of the text: the block ends there.
        case kEnd:
            return design;
        case kName:
        case kDesignName:
            // A missing string gives an empty name.
            design->SetName(m_scanner.ReadString().value_or(CStringW()));
            break;
        default:
            // The result is ignored: an unknown token is skipped, and the loop continues with the
            // next token.
            ParseStyleToken(token, *design, slide);
            break;
        }
    }
    // Reached only at the loop limit, returning the design filled so far.
    return design;
}

} // namespace QvLib
