// The channel parser: reads channel text through its scanner into the slide
// and object model. One parser serves one parse.
//
// The parse runs on three levels: the channel level (header texts and SLIDE
// blocks), the slide level (slide settings, conditions, function blocks and
// the standalone blocks), and the object level (shapes, OBJECT_BEGIN blocks
// and the keywords of one object). What an object shows is collected in
// pending parts while it is read and moved into the object when it is
// completed, spreading the bits of its FLAGS value over the parts.
#pragma once

#include "Lib/logic/DynamicCoordinates.h"
#include "Lib/logic/Values.h"
#include "Lib/model/Design.h"
#include "Lib/reader/ChannelScanner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ChannelModel;
class TextNode;

namespace QvCommon {
class Object;
class Slide;
} // namespace QvCommon

namespace QvLib {

class CObj;
class CObjClock;
class ColorWithAlpha;
class ContentObject;
class ContentObjectBrowser;
class ContentObjectImage;
class ContentObjectMedia;
class ContentObjectText;
class ContentReference;
class IVariableManager;
class TickerObject;
class TimeBaseObject;
class TimeDisplayObject;
class XmlWidget;
class XmlWidgetObject;

using SlideList = std::vector<std::shared_ptr<QvCommon::Slide>>;

// What a text value read with CParser::ReadTextValue is used for: a file
// path or a QR-code text enters a known text variable of its name in the
// variable manager's list of such variables.
enum class TextValueUse { Plain, FilePath, QrCode };

class CParser {
public:
    // Tokens read without progress before a loop gives up: per channel level
    // run, per slide (or OBJECT_END), per block and per function block.
    static constexpr int kLoopLimit = 5000;

    CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;
    ~CParser();

    ChannelScanner& GetScanner() { return m_scanner; }

    // ---- entry points ------------------------------------------------------------
    // 1 when the file cannot be loaded (the scanner logged why); else 0, also
    // when the parse stopped on a fault, which is logged. The slides read
    // before a fault stay in the list.
    int ParseChannelFile(ChannelModel* model, SlideList& slides, const CStringW& path);
    // The text as a channel, no CHNL header required; always 0. Faults other
    // than the parser's own reading errors reach the caller.
    int ParseChannelText(ChannelModel* model, SlideList& slides, std::wstring_view text);
    // From the scanner's position to the end; nothing without a model. Slides
    // are appended as their bodies end; afterwards every slide of the list
    // without an id gets the next free one.
    void ParseChannel(ChannelModel* model, SlideList& slides);
    // One slide body up to END (or the end of the text).
    void ParseSlide(QvCommon::Slide& slide);

    // ---- variable block and coordinates --------------------------------------------
    // The declarations after VAR_BEGIN up to and including VAR_END, at most
    // 'limit' of them, added to the variables. A token that starts no
    // declaration, or a keyword without "$name", throws std::runtime_error
    // "CParser::ParseVariableBlock:Unexpected token found <token>" (2 when
    // the text ends inside the block). Values that do not fit their keyword
    // declare nothing.
    void ParseVariableBlock(int limit, IVariableManager& variables);

    // A coordinate: a square-bracket group (range or expression), else a
    // number or $variable. Variables are registered with the given variables
    // (may be null). Null, logged, when the token is neither; null for a
    // group without an operand.
    std::unique_ptr<DynamicCoordinate> ParseCoordinate(IVariableManager* variables);

    // A word as an integer (base from the text) or $name as a registered
    // number placeholder; any other token throws std::runtime_error.
    std::shared_ptr<INumber> ReadNumberOrVariable(IVariableManager* variables);

    // ---- values shared by the object, content, style and widget keywords -----------
    // One token: a string, entities decoded, is a text value (none when
    // empty); $name a text placeholder registered with the slide's variables
    // (and, by its use, a known text variable of the name entered in the
    // path or QR-code list); any other token is consumed and gives none.
    std::shared_ptr<IText> ReadTextValue(QvCommon::Slide& slide, TextValueUse use = TextValueUse::Plain);
    // A rich text (EXTTEXT and its kin): a string as the scanner gives it, an
    // HTML text that a quote inside it cut short read on through "</html>"",
    // or $name (a counter's "$name(pattern)" keeps its pattern) as a text
    // placeholder registered with the slide's variables. Any other token is
    // consumed and gives an empty text.
    std::shared_ptr<IText> ReadRichTextValue(QvCommon::Slide& slide);
    // SLIDE n or SLIDE [a/b], then, where allowed, OBJECT "name"; null (the
    // token put back) without SLIDE.
    std::unique_ptr<ContentReference> ReadReference(bool objectAllowed);

private:
    // ---- slide level ------------------------------------------------------------------
    // One slide-level keyword; false when the token is none of them.
    bool ParseSlideToken(int token, QvCommon::Slide& slide);
    // IF, ELSEIF, ELSE and ENDIF structure the tree below 'current'; the node
    // that is current afterwards.
    std::shared_ptr<TextNode> ParseConditional(std::shared_ptr<TextNode> current, int token);
    void ParseTransition(QvCommon::Slide& slide);
    void ParseScheduleBlock(QvCommon::Slide& slide);
    void ParseTimeGrid(QvCommon::Slide& slide);
    void ParseAlertLevel(QvCommon::Slide& slide);
    void ParseFunctionBlock(QvCommon::Slide& slide);
    void EndSlide(QvCommon::Slide& slide);
    // Logs an IF left open (under the reader's name) and forgets every open one.
    void ClearConditions(const char* reader);
    // A string's text; any other token is put back and gives none.
    std::optional<CStringW> ReadOptionalString();
    // A string's text; any other token is consumed and gives an empty text.
    CStringW ReadStringOrEmpty() { return m_scanner.ReadString().value_or(CStringW()); }

    // ---- object level -------------------------------------------------------------------
    // RECTANGLE, ROUNDRECT, ELLIPSE or POLY.
    void ParseShape(int token, QvCommon::Slide& slide);
    void BeginObjectBlock();
    void EndObjectBlock(QvCommon::Slide& slide);
    // One keyword of the current object; tokens no object keyword takes go to
    // the current style.
    void ParseObjectToken(int token, QvCommon::Object& object, QvCommon::Slide& slide);
    void ParseBranch(QvCommon::Object& object, QvCommon::Slide& slide);
    // After TEXT: a reference, else strings joined by '+' (entities decoded)
    // that replace the text items. After EXTTEXT: a reference, else rich
    // texts joined by '+' appended to them.
    void ParseText(QvCommon::Object& object, QvCommon::Slide& slide);
    void ParseExternalText(QvCommon::Object& object, QvCommon::Slide& slide);
    // A pending branch value becomes the object's branch content with the
    // flags of the FLAGS value.
    void AttachBranchContent(CObj& object, std::uint32_t flags);
    // Moves the pending parts into the object, their flags taken from the
    // bits of its FLAGS value, which is then shifted right by 4 bits.
    void CompleteObject(QvCommon::Object& object, bool channelMapFlag);
    // Gives the pending image and branch references to the object.
    void AttachReferences(CObj& object);
    // The style keywords of the object now: its block's style inside an
    // OBJECT_BEGIN block (made when first asked for), else the slide-level
    // style.
    DesignStyle* CurrentStyle();
    // The slide-level style given to the object, and a new one carrying its
    // fill, border and style block for what follows.
    void HandOverSlideStyle(CObj& object);
    // A new slide-level style: default contents with its default fill.
    static std::unique_ptr<DesignStyle> NewSlideStyle();
    // The pending parts, made when absent.
    ContentObjectText& PendingText();
    ContentObjectImage& PendingImage();
    ContentObjectMedia& PendingMedia();
    ContentObjectBrowser& PendingBrowser();
    TickerObject& PendingTicker();
    CObjClock& PendingClock();
    TimeDisplayObject& PendingTimeDisplay();
    // Made and given to the object at once when absent.
    XmlWidgetObject& PendingXmlElement(CObj& object);

    // ---- Content, widget, ticker, clock and text blocks --------------------------------
    // The object keywords of what an object shows (text, image, media, web
    // page, ticker, clock, time display, data-widget element), applied to the
    // pending parts; false when the token is none of them. TEXT, EXTTEXT and
    // BIMAGE are the object level's (they may take a reference first).
    bool ParseContentToken(int token, CObj& object, QvCommon::Slide& slide);
    // After CONTENT_BEGIN, up to CONTENT_END, which spreads the block's FLAGS
    // over its parts. A block that the token limit or the end of the text
    // ends keeps its name and keyword but no parts.
    std::shared_ptr<ContentObject> ParseContentBlock(QvCommon::Slide& slide);
    // After WIDGET_XML_BEGIN, up to WIDGET_XML_END; null (logged) when the
    // block is dropped: a number missing, the token limit passed, or the end
    // of the text reached.
    std::shared_ptr<XmlWidget> ParseXmlWidget(QvCommon::Slide& slide);
    // One keyword on a text content (BTEXT, TEXTPATH, EXTTEXTPATH, SEPARATOR,
    // TEXTBEGIN, TEXTEND, TEXTITEMS, EXTTEXT, HOVER_EXTTEXT, CLICKED_EXTTEXT);
    // false when the token is none of them. BTEXT and EXTTEXT take further
    // items after '+', as the writer puts them.
    bool ParseTextToken(int token, ContentObjectText& text, QvCommon::Slide& slide);
    // The same for the other parts: image (any other token is an
    // image-layout keyword on its layout), media, web page, ticker, clock,
    // time display and data-widget element.
    bool ParseImageToken(int token, ContentObjectImage& image, QvCommon::Slide& slide);
    bool ParseMediaToken(int token, ContentObjectMedia& media, QvCommon::Slide& slide);
    bool ParseBrowserToken(int token, ContentObjectBrowser& browser, QvCommon::Slide& slide);
    bool ParseTickerToken(int token, TickerObject& ticker, QvCommon::Slide& slide);
    bool ParseClockToken(int token, CObjClock& clock, QvCommon::Slide& slide);
    bool ParseTimeToken(int token, TimeDisplayObject& time, QvCommon::Slide& slide);
    bool ParseXmlElementToken(int token, XmlWidgetObject& element);
    // The format, location and language keywords that the clock and the time
    // display share, each given as its token for the part.
    bool ParseTimeBaseToken(int token, int format, int location, int language, TimeBaseObject& part,
                            QvCommon::Slide& slide);
    // A string kept as written (also empty), or $name as a registered text
    // placeholder; any other token is consumed and gives an empty text.
    std::shared_ptr<IText> ReadRawTextValue(QvCommon::Slide& slide);

    // ---- Style and design blocks ---------------------------------------------------------
    // One style keyword, or an image-layout keyword on the style's image
    // layout; false, the token dropped, for any other.
    bool ParseStyleToken(int token, DesignStyle& style, QvCommon::Slide& slide);
    // After DESIGN_BEGIN, up to DESIGN_END, the end of the text or the
    // loop limit; the design read so far in every case.
    std::shared_ptr<DesignStyle> ParseDesignBlock(QvCommon::Slide& slide);
    // Three integers or $name, then an optional alpha (255 without); null for
    // $name without a slide.
    std::unique_ptr<ColorWithAlpha> ParseColorWithAlpha(QvCommon::Slide* slide);
    // Three integers, each taken modulo 256, or $name as a colour placeholder
    // (registered with the slide's variables when there is a slide); any
    // other token throws std::runtime_error.
    std::shared_ptr<IColor> ParseColorValue(QvCommon::Slide* slide);
    // One image-layout keyword on the layout; false, the token dropped, for
    // any other.
    bool ParseImageLayoutToken(int token, ImageLayout& layout, QvCommon::Slide& slide);
    // COLOR and its kin: the fill (and the border, when given) reset, the
    // colours joined by TO, then STEPS, TYPE and, with a border, BORDER and
    // THICKNESS in any order.
    void ParseFillSpec(FillSpec& fill, BorderSpec* border, QvCommon::Slide& slide);
    // FONT: the face as a string or $name, then the size.
    void ParseFont(StyleBlock& style, QvCommon::Slide& slide);

    // ---- the variable block's helpers ------------------------------------------------------
    // One declaration whose keyword token has been read.
    void ParseDeclaration(int keyword, IVariableManager& variables);
    // The value text of a TEXT declaration from its brace group, with the
    // group ends that fall inside the value repaired.
    CStringW ReadTextDeclarationValue(CStringW group);

    // Numbers and colours are constant values: one object of each value
    // serves every place of the channel that writes it.
    std::shared_ptr<INumber> NumberOf(std::int32_t value);
    std::shared_ptr<IColor> ColorOf(BYTE red, BYTE green, BYTE blue);

    // ---- state ------------------------------------------------------------------------------
    ChannelScanner m_scanner;
    std::unordered_map<std::int32_t, std::shared_ptr<INumber>> m_numbers;
    std::unordered_map<std::uint32_t, std::shared_ptr<IColor>> m_colors;

    // The parents of the open IF blocks, innermost last, and the IFs beyond
    // the nesting cap, whose ENDIFs close nothing.
    struct ConditionStack {
        std::vector<std::shared_ptr<TextNode>> open;
        int refused = 0;
    };
    ConditionStack m_conditions;
    // Where completed objects go in the slide's statement tree.
    std::shared_ptr<TextNode> m_currentNode;
    // Survives from slide to slide; a new one at each BEGIN, and before the
    // first.
    std::unique_ptr<DesignStyle> m_slideStyle;
    // The style of the open OBJECT_BEGIN block.
    std::unique_ptr<DesignStyle> m_objectStyle;
    // SOUND_STREAM and SOUND_MUTE_BY_MCIFILE of the slide being read.
    struct PendingSound {
        CStringW stream;
        bool muteByMedia = false;
    };
    std::unique_ptr<PendingSound> m_sound;

    // The object being read and its pending settings.
    std::shared_ptr<QvCommon::Object> m_object;
    std::uint32_t m_flags = 0;
    bool m_global = false;
    bool m_channelMap = false;

    // The pending parts of the object being read.
    std::unique_ptr<TickerObject> m_ticker;
    std::unique_ptr<CObjClock> m_clock;
    std::unique_ptr<TimeDisplayObject> m_timeDisplay;
    std::shared_ptr<ContentObjectText> m_text;
    std::shared_ptr<ContentObjectImage> m_image;
    std::shared_ptr<ContentObjectMedia> m_media;
    std::shared_ptr<ContentObjectBrowser> m_browser;
    std::shared_ptr<XmlWidgetObject> m_xmlElement;
    std::shared_ptr<IText> m_branchValue;
    std::unique_ptr<ContentReference> m_imageReference;
    std::unique_ptr<ContentReference> m_branchReference;
    std::int32_t m_keepSourceDesign = 0;
};

} // namespace QvLib
