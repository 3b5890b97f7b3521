// The object level of the channel parser: shapes, OBJECT_BEGIN blocks, the
// keywords of one object, references to other slides, branches, and the
// completion that moves the pending parts into the object.
#include "Lib/reader/Parser.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/References.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Utils/TextUtils.h"

#include <utility>

namespace QvLib {

namespace {

using namespace ChannelToken;

// Bit n of a FLAGS value.
constexpr bool Bit(std::uint32_t flags, int n) { return ((flags >> n) & 1U) != 0; }

// Decodes the entities of a CStringW by going through the std::wstring form.
CStringW DecodeEntities(const CStringW& text) { return CStringW(QvUtils::DecodeEntities(text.Str())); }

// "$name" or a counter's "$name(pattern)", as a placeholder registered with
// the variables.
std::shared_ptr<TextPlaceholder> RegisterTextPlaceholder(const CStringW& token, VariableManager& variables)
{
    // The search for '(' starts at index 1, skipping the leading character. For "$cnt(000)" the
    // name is "$cnt" and the pattern "000"; for "$cnt()" the pattern is empty; a token without '('
    // becomes a placeholder as a whole.
    const std::wstring_view text = token.View();
    const std::size_t open = text.find(L'(', 1);
    std::shared_ptr<TextPlaceholder> placeholder;
    if (open == std::wstring_view::npos) {
        placeholder = std::make_shared<TextPlaceholder>(token);
    } else {
        std::wstring_view pattern = text.substr(open + 1);
        pattern.remove_prefix(std::min(pattern.find_first_not_of(L')'), pattern.size()));
        pattern = pattern.substr(0, pattern.find_last_not_of(L')') + 1);
        placeholder = std::make_shared<TextPlaceholder>(CStringW(text.substr(0, open)), CStringW(pattern));
    }
    // Each call registers a new placeholder, so a variable used twice gives two placeholders.
    variables.AddTextPlaceholder(placeholder);
    return placeholder;
}

// Any token other than these three, the plain rectangle included, gives a rectangle.
constexpr QvCommon::ObjectShape ShapeOf(int token)
{
    switch (token) {
    case kRoundrect:
        return QvCommon::SHAPE_ROUNDRECT;
    case kEllipse:
        return QvCommon::SHAPE_ELLIPSE;
    case kPoly:
        return QvCommon::SHAPE_POLY;
    default:
        return QvCommon::SHAPE_RECTANGLE;
    }
}

// The hidden or post branch options of the object, made when absent.
BranchOptions& EnsureOptions(CObj& object, bool post)
{
    // Returns the existing options of the chosen kind, or creates them.
    if (BranchOptions* options = post ? object.GetPostBranch() : object.GetHiddenBranch()) return *options;
    auto options = std::make_unique<BranchOptions>();
    // The reference is taken before the move, because the unique_ptr is null after it while the
    // object keeps the options alive.
    BranchOptions& made = *options;
    post ? object.SetPostBranch(std::move(options)) : object.SetHiddenBranch(std::move(options));
    return made;
}

} // namespace

// ---- values and references ----------------------------------------------------------------

std::shared_ptr<IText> CParser::ReadTextValue(QvCommon::Slide& slide, TextValueUse use)
{
    // An empty string and any token that is neither a string nor a variable both give nullptr. The
    // token is consumed either way, so setters here may receive null.
    const int token = m_scanner.ScanToken();
    if (token == kString) {
        CStringW text = DecodeEntities(m_scanner.GetTokenText());
        if (text.IsEmpty()) return nullptr;
        return std::make_shared<Text>(std::move(text));
    }
    if (token != kVariable) return nullptr;
    VariableManager& variables = slide.GetVariables();
    auto placeholder = RegisterTextPlaceholder(m_scanner.GetTokenText(), variables);
    // Path relocation and the QR-code pictures need to know which declared
    // variables hold such values.
    if (use != TextValueUse::Plain) {
        // Only variables already declared on the slide are recorded; an unknown name stays just a
        // placeholder.
        if (auto known = variables.FindText(placeholder->GetName())) {
            use == TextValueUse::FilePath ? variables.AddPathTextVariable(std::move(known))
                                          : variables.AddQrCodeTextVariable(std::move(known));
        }
    }
    return placeholder;
}

std::shared_ptr<IText> CParser::ReadRichTextValue(QvCommon::Slide& slide)
{
    // Unlike ReadTextValue, a token that is not a string gives an empty Text rather than null. A
    // variable is never recorded as a path or QR-code variable, and the string keeps its entities
    // undecoded.
    const int token = m_scanner.ScanToken();
    if (token == kVariable) return RegisterTextPlaceholder(m_scanner.GetTokenText(), slide.GetVariables());
    if (token != kString) return std::make_shared<Text>(CStringW());
    std::wstring text = m_scanner.GetTokenText().Str();
    // Text containing "<html>" without "</html>" is joined with the rest of the HTML read up to
    // "</html>\"". Quote characters at the end of the joined text are then removed.
    if (text.find(L"<html>") != std::wstring::npos && text.find(L"</html>") == std::wstring::npos) {
        // A quote of the HTML (an attribute value) ended the string early.
        text += L'"';
        text += m_scanner.ReadUntil("</html>\"").Str();
        text.erase(text.find_last_not_of(L'"') + 1);
    }
    return std::make_shared<Text>(CStringW(std::move(text)));
}

// SLIDE is only looked for and then put back, so that ReadSlideReference reads the slide token
// itself.
std::unique_ptr<ContentReference> CParser::ReadReference(bool objectAllowed)
{
    if (!m_scanner.Expect(kSlide)) return nullptr;
    m_scanner.PutBack();
    const SlideReference slide = m_scanner.ReadSlideReference();
    CStringW name;
    // The object name is read only when the caller allows it and OBJECT follows; otherwise the
    // reference has an empty name.
    if (objectAllowed && m_scanner.Expect(kObject)) name = ReadStringOrEmpty();
    // A two-part slide reference keeps both numbers; otherwise only the first is used.
    if (slide.IsTwoPart()) return std::make_unique<ContentReference>(name, slide.GetFirst(), slide.GetSecond());
    return std::make_unique<ContentReference>(name, slide.GetFirst());
}

// ---- shapes and object blocks ---------------------------------------------------------------

void CParser::ParseShape(int token, QvCommon::Slide& slide)
{
    // Works on m_object, which the keywords before the shape have already filled.
    QvCommon::Object& object = *m_object;
    const CStringW name = ReadOptionalString().value_or(CStringW());
    IVariableManager* variables = &slide.GetVariables();
    const bool block = object.IsBlockForm();

    std::array<std::unique_ptr<DynamicCoordinate>, 4> edges;
    // A polygon takes an optional FROM and then points separated by TO, at most kLoopLimit + 1 of
    // them. Its four edges stay null.
    if (token == kPoly) {
        m_scanner.Expect(kFrom);
        for (int point = 0; point <= kLoopLimit; ++point) {
            if (point > 0 && !m_scanner.Expect(kTo)) break;
            // x is read into a local so that it is always parsed before y.
            auto x = ParseCoordinate(variables);
            object.AddPoint(std::make_unique<DynamicPoint>(std::move(x), ParseCoordinate(variables)));
        }
    } else {
        // For the other shapes, four coordinates are read in the order A, B, C, D.
        for (auto& edge : edges)
            edge = ParseCoordinate(variables);
    }
    // Outside a block the object joins the slide now; a block joins it in EndObjectBlock, and only
    // if it has a shape.
    if (!block) {
        AppendBounded(slide.GetAllObjects(), m_object);
        m_currentNode->AddChild(m_object);
    }
    object.SetShape(ShapeOf(token));
    for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD})
        object.SetCoordinate(edge, std::move(edges[edge]));
    object.SetName(name);
    // FLAGS read before the shape belong to this object only; resetting to 0 keeps them away from
    // the next one.
    object.SetFlagsValue(static_cast<std::int32_t>(std::exchange(m_flags, 0)));
    if (token == kRoundrect) {
        // The width is read first; the corner size needs two integers.
        const LONG width = m_scanner.ReadInteger();
        object.SetCornerSize(SIZE{width, m_scanner.ReadInteger()});
    }

    // Before the completion, so that a web page takes the object's IS_GLOBAL.
    object.SetGlobal(std::exchange(m_global, false));
    if (!block) {
        // A shape outside a block is a whole object. The next one looks the
        // same unless style keywords change it.
        HandOverSlideStyle(object);
        // These trailing keywords are looked for only in this order: TEXT, EXTTEXT, DELAY, ERASE.
        // A keyword out of this order is not taken here.
        if (m_scanner.Expect(kText)) ParseText(object, slide);
        if (m_scanner.Expect(kExttext)) ParseExternalText(object, slide);
        if (m_scanner.Expect(kDelay)) object.SetLegacyDelay(m_scanner.ReadInteger());
        if (m_scanner.Expect(kErase)) object.SetLegacyErase(m_scanner.ReadInteger());
        AttachReferences(object);
        // The FLAGS value written for the object carries the branch bits too.
        AttachBranchContent(object, static_cast<std::uint32_t>(object.GetFlagsValue()));
        CompleteObject(object, m_channelMap);
        // A fresh object takes the keywords of the next shape.
        m_object = std::make_shared<QvCommon::Object>();
    }
}

void CParser::BeginObjectBlock()
{
    // Clearing the block style makes CurrentStyle create a new one at this block's first style
    // keyword.
    m_object->SetBlockForm(true);
    m_objectStyle.reset();
}

void CParser::EndObjectBlock(QvCommon::Slide& slide)
{
    QvCommon::Object& object = *m_object;
    // The block gets its own design only if a style keyword created one.
    if (m_objectStyle) object.GetDesignManager()->SetOwnDesign(std::move(m_objectStyle));
    // A block without a shape has no place on the slide.
    if (object.GetCoordinate(EdgeA) || !object.GetPoints().empty()) {
        AppendBounded(slide.GetAllObjects(), m_object);
        m_currentNode->AddChild(m_object);
    }
    AttachReferences(object);
    // The branch bits stand in the FLAGS value before the shape, where the
    // writer puts it, or in one after it.
    AttachBranchContent(object, static_cast<std::uint32_t>(object.GetFlagsValue()) | std::exchange(m_flags, 0));
    if (object.IsBlockForm()) CompleteObject(object, m_channelMap);
    m_global = false;
    // A new object is started. The element pointer is dropped here while the previous object keeps
    // the element it was given.
    m_object = std::make_shared<QvCommon::Object>();
    m_xmlElement.reset();
}

DesignStyle* CParser::CurrentStyle()
{
    // Outside a block, style keywords change the slide style, which HandOverSlideStyle passes on
    // to the following shapes.
    if (!m_object->IsBlockForm()) return m_slideStyle.get();
    // A block's own design is made by its first style keyword: most blocks
    // of a channel (media, tickers, clocks, widgets) have none.
    if (!m_objectStyle) m_objectStyle = std::make_unique<DesignStyle>();
    return m_objectStyle.get();
}

std::unique_ptr<DesignStyle> CParser::NewSlideStyle()
{
    auto style = std::make_unique<DesignStyle>();
    // Every slide style starts from the state Reset(true) gives.
    style->Reset(true);
    return style;
}

void CParser::HandOverSlideStyle(CObj& object)
{
    // The current slide style becomes the object's own design. Its successor copies only fill 0,
    // the border and the style block, so other fills do not carry over to the next shape.
    const DesignStyle& given = *m_slideStyle;
    auto next = NewSlideStyle();
    if (const FillSpec* fill = given.GetFill(0)) next->EnsureFill(0).Assign(*fill);
    next->GetBorder().Assign(given.GetBorder());
    next->GetStyle().Assign(given.GetStyle());
    object.GetDesignManager()->SetOwnDesign(std::exchange(m_slideStyle, std::move(next)));
}

// ---- object keywords ----------------------------------------------------------------------------

void CParser::ParseObjectToken(int token, QvCommon::Object& object, QvCommon::Slide& slide)
{
    switch (token) {
    case kText:
        ParseText(object, slide);
        break;
    case kExttext:
        ParseExternalText(object, slide);
        break;
    case kBimage:
        // A slide reference goes to the pending image reference; anything else is read as the
        // image's file path.
        if (auto reference = ReadReference(true))
            m_imageReference = std::move(reference);
        else
            PendingImage().SetSource(ReadTextValue(slide, TextValueUse::FilePath));
        break;
    case kBranch:
        ParseBranch(object, slide);
        break;
    case kSlidebranch:
        // The name is stored as written; it is not resolved here.
        object.SetBranch(std::make_unique<BranchObjSlideName>(ReadStringOrEmpty()));
        break;
    case kSubchannelbranch:
        object.SetBranch(std::make_unique<BranchObjSubchannel>(ReadStringOrEmpty()));
        break;
    case kHiddenbranch:
    case kPostbranch: {
        // HIDDENBRANCH fills the hidden options and POSTBRANCH the post options, each created on
        // first use.
        BranchOptions& options = EnsureOptions(object, token == kPostbranch);
        options.SetTarget(ReadTextValue(slide));
        break;
    }
    case kHiddenOptions:
    case kPostOptions: {
        BranchOptions& options = EnsureOptions(object, token == kPostOptions);
        const std::int32_t value = m_scanner.ReadInteger();
        // Bit 1 sets option 1 and bit 2 sets option 2; bit 4 sets option 4 for post options only.
        // So 7 on the hidden options sets only options 1 and 2.
        options.SetOption1((value & 1) != 0);
        options.SetOption2((value & 2) != 0);
        if (token == kPostOptions) options.SetOption4((value & 4) != 0);
        break;
    }
    case kUseDesign:
        object.GetDesignManager()->SetUsedDesignName(ReadStringOrEmpty());
        break;
    case kUseContent: {
        CStringW name = ReadStringOrEmpty();
        // The content name is read before the slide reference.
        const SlideReference part = m_scanner.ReadSlideReference();
        object.SetContentObjectReference(
            part.IsTwoPart()
                ? std::make_unique<ContentObjectReference>(std::move(name), part.GetFirst(), part.GetSecond())
                : std::make_unique<ContentObjectReference>(std::move(name), part.GetFirst()));
        break;
    }
    case kUnformatcontent:
        object.SetUnformatContent(m_scanner.ReadInteger());
        break;
    case kContentaspect: {
        // The next token is taken whatever its kind. "A" gives 0, "B" 1, "C" 2, and anything else,
        // "a" included, gives 3.
        m_scanner.ScanToken();
        const std::wstring_view edge = m_scanner.GetTokenText().View();
        object.SetContentAspect(edge == L"A" ? 0 : edge == L"B" ? 1 : edge == L"C" ? 2 : 3);
        break;
    }
    case kKeepsourcedesign:
        // Kept on the parser until CompleteObject passes it to the object's text reference.
        m_keepSourceDesign = m_scanner.ReadInteger();
        break;
    default:
        // Content keywords are tried first. Only tokens none of them accept reach the style, whose
        // result is ignored.
        if (ParseContentToken(token, object, slide)) break;
        if (DesignStyle* style = CurrentStyle()) ParseStyleToken(token, *style, slide);
        break;
    }
}

void CParser::ParseText(QvCommon::Object& object, QvCommon::Slide&)
{
    // The text content is made also for a reference: the object writes its
    // reference with its text.
    ContentObjectText& text = PendingText();
    // When a reference is found no text items are read, yet the pending text already exists, so
    // the object still gets a text part.
    if (auto reference = ReadReference(true)) {
        object.SetTextReference(std::move(reference));
        return;
    }
    // The writer puts further items on continuation lines after '+'.
    bool first = true;
    do {
        // Reading stops at the first token that is not a string, even after a '+'.
        std::optional<CStringW> item = ReadOptionalString();
        if (!item) break;
        text.AddText(DecodeEntities(*item), std::exchange(first, false));
    } while (m_scanner.Expect(kPlus));
}

void CParser::ParseExternalText(QvCommon::Object& object, QvCommon::Slide& slide)
{
    ContentObjectText& text = PendingText();
    // The text is marked as external even when a reference is found instead.
    text.SetExternalText(true);
    if (auto reference = ReadReference(true)) {
        object.SetTextReference(std::move(reference));
        return;
    }
    do {
        text.AddTextItem(ReadRichTextValue(slide), false);
    } while (m_scanner.Expect(kPlus));
}

void CParser::ParseBranch(QvCommon::Object& object, QvCommon::Slide& slide)
{
    // Branch references carry no object name.
    if (auto reference = ReadReference(false)) {
        m_branchReference = std::move(reference);
        return;
    }
    if (m_scanner.ScanToken() == kString) {
        const CStringW& target = m_scanner.GetTokenText();
        // Each known branch word, from BRANCH_NEXT_SLIDE to BRANCH_CLOSE, gives a BranchObjSlide
        // of that kind.
        for (std::int32_t kind = BRANCH_NEXT_SLIDE; kind <= BRANCH_CLOSE; ++kind) {
            if (target == GetBranchObjSlideWord(kind)) {
                object.SetBranch(std::make_unique<BranchObjSlide>(kind));
                return;
            }
        }
        constexpr std::wstring_view kSlideId = L"Slide ID";
        // The prefix "Slide ID" is compared without case. Text of 8 or 9 characters returns with
        // no branch set.
        if (target.GetLength() >= static_cast<int>(kSlideId.size()) &&
            CStringW(target.View().substr(0, kSlideId.size())).CompareNoCase(CStringW(kSlideId)) == 0) {
            // "Slide ID n": the number stands after the blank.
            if (target.GetLength() >= 10)
                object.SetBranch(std::make_unique<BranchObjSlideId>(ChannelInteger(target.GetString() + 9, 10)));
            return;
        }
    }
    // Any other token, whether a string or not, is put back and read as a plain text value, which
    // AttachBranchContent later turns into branch content.
    m_scanner.PutBack();
    m_branchValue = ReadTextValue(slide);
}

// ---- completion -------------------------------------------------------------------------------

void CParser::AttachBranchContent(CObj& object, std::uint32_t flags)
{
    // Runs only when ParseBranch stored a text value, which is moved out so that the next object
    // starts without it.
    if (!m_branchValue) return;
    auto content = std::make_shared<ContentObjectBranch>();
    content->SetSource(std::move(m_branchValue));
    // Bits 8, 9, 4 and 10 of the unshifted FLAGS value set the four branch settings.
    content->SetPathMarker(Bit(flags, 8));
    content->SetWalkFlag(Bit(flags, 9));
    content->SetBranchFlag10(Bit(flags, 4));
    content->SetBranchFlag400(Bit(flags, 10));
    object.SetBranchContent(std::move(content));
}

void CParser::AttachReferences(CObj& object)
{
    // Moving the references out leaves the parser's pointers empty, so they never reach the next
    // object.
    if (m_imageReference) object.SetImageReference(std::move(m_imageReference));
    if (m_branchReference) object.SetBranchReference(std::move(m_branchReference));
}

void CParser::CompleteObject(QvCommon::Object& object, bool channelMapFlag)
{
    // Read before the shift at the end, so every part below tests the bits as written.
    const auto flags = static_cast<std::uint32_t>(object.GetFlagsValue());
    if (m_ticker) {
        // The ticker's unique pointer becomes shared ownership inside the ticker part.
        auto part = std::make_unique<TickerPart>(std::shared_ptr<TickerObject>(std::move(m_ticker)));
        part->SetFromFlags(flags);
        object.SetTickerPart(std::move(part));
    }
    if (m_clock) object.SetClock(std::move(m_clock));
    object.SetChannelMapFlag(channelMapFlag);
    object.SetChannelMapFlags(channelMapFlag ? 1 : 0);
    // The channel-map flag applies to one object only.
    m_channelMap = false;
    if (m_text) {
        // The object's design is in place before this call in both callers, so its style flag can
        // switch on random text.
        if (object.GetDesignManager()->GetStyleFlag12()) m_text->SetRandom(true);
        m_text->SetPathMarker(Bit(flags, 5));
        // The walk flags are inverted: a set bit 16, 17 or 18 turns the walk off for text, image
        // or media.
        m_text->SetWalkFlag(!Bit(flags, 16));
        m_text->SetStripMarkup(Bit(flags, 11));
        m_text->SetBeginMatchCase(!Bit(flags, 12));
        m_text->SetEndMatchCase(!Bit(flags, 13));
        m_text->SetKeepBegin(Bit(flags, 14));
        m_text->SetKeepEnd(Bit(flags, 15));
        object.SetTextObject(std::make_unique<TextObject>(std::move(m_text)));
    }
    if (m_image) {
        m_image->SetPathMarker(Bit(flags, 6));
        m_image->SetWalkFlag(!Bit(flags, 17));
        object.SetImagePart(std::make_unique<ImagePart>(std::move(m_image)));
    }
    if (m_media) {
        // The media plays when any of bits 0-3 is set, so 0x4 gives 1 and 0x10 gives 0.
        m_media->SetPlayValue((flags & 0xF) != 0 ? 1 : 0);
        m_media->SetPathMarker(Bit(flags, 7));
        m_media->SetWalkFlag(!Bit(flags, 18));
        m_media->SetMediaFlag1(Bit(flags, 22));
        m_media->SetMediaFlag2(Bit(flags, 23));
        m_media->SetKeepQuery(Bit(flags, 19));
        object.SetMediaPart(std::make_unique<MediaPart>(std::move(m_media)));
    }
    if (m_browser) {
        // Relies on SetGlobal having run before completion, as ParseShape ensures.
        m_browser->SetGlobal(object.IsGlobal());
        object.SetBrowserPart(std::make_unique<BrowserPart>(std::move(m_browser)));
    }
    // The stored value drops the low four bits, so 0x130 becomes 0x13. Branch content must
    // therefore be attached before this line.
    object.SetFlagsValue(static_cast<std::int32_t>(flags >> 4));
    object.SetTimeDisplay(std::move(m_timeDisplay));
    // A nonzero KEEPSOURCEDESIGN goes only to a text reference; it is cleared either way.
    if (ContentReference* reference = object.GetTextReference(); reference && m_keepSourceDesign != 0)
        reference->SetKeepSourceDesign(m_keepSourceDesign);
    m_keepSourceDesign = 0;
    // The data-widget element went to this object when it was made.
    m_xmlElement.reset();
}

// ---- pending parts ----------------------------------------------------------------------------

namespace {

template <class Part, class Holder> Part& Ensure(Holder& holder)
{
    // reset works for both unique and shared holders, so each pending part is created on its first
    // keyword and then reused.
    if (!holder) holder.reset(new Part());
    return *holder;
}

} // namespace

ContentObjectText& CParser::PendingText() { return Ensure<ContentObjectText>(m_text); }
ContentObjectImage& CParser::PendingImage() { return Ensure<ContentObjectImage>(m_image); }
ContentObjectMedia& CParser::PendingMedia() { return Ensure<ContentObjectMedia>(m_media); }
ContentObjectBrowser& CParser::PendingBrowser() { return Ensure<ContentObjectBrowser>(m_browser); }
TickerObject& CParser::PendingTicker() { return Ensure<TickerObject>(m_ticker); }
CObjClock& CParser::PendingClock() { return Ensure<CObjClock>(m_clock); }
TimeDisplayObject& CParser::PendingTimeDisplay() { return Ensure<TimeDisplayObject>(m_timeDisplay); }

XmlWidgetObject& CParser::PendingXmlElement(CObj& object)
{
    // The element is attached to the object when it is created and shared with it. Later element
    // keywords of the same object change the attached element until the parser drops its pointer.
    if (!m_xmlElement) {
        m_xmlElement = std::make_shared<XmlWidgetObject>();
        object.SetXmlWidgetObject(m_xmlElement);
    }
    return *m_xmlElement;
}

} // namespace QvLib
