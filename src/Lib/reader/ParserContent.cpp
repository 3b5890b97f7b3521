// What an object shows (text, image, media, web page, ticker, clock, time
// display, data-widget element), and the two slide-level blocks that stand on
// their own: the named content block and the data widget.
#include "Lib/reader/Parser.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Utils/Log.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace QvLib {

namespace {

using namespace ChannelToken;

// The part, made when absent.
template <class Part> Part& Made(std::shared_ptr<Part>& part)
{
    // Creates the part only on its first keyword, so ParseContentBlock's pointers stay null for
    // kinds the block never mentions, and kContentEnd attaches only the non-null ones.
    if (!part) part = std::make_shared<Part>();
    return *part;
}

// Returns the position of the case-insensitive match in kWords, so "RightLeft" gives 1 and
// "BOTTOMTOP" gives 3. The order of the array is therefore the numbering of the directions. Any
// other text, including an empty one, falls back to TICKER_LEFT_RIGHT.
int TickerDirectionFromText(const CStringW& text)
{
    static constexpr std::array<std::wstring_view, 4> kWords = {L"leftright", L"rightleft", L"topbottom",
                                                                 L"bottomtop"};
    for (std::size_t i = 0; i < kWords.size(); ++i)
        if (QvPlatform::CompareNoCase(text.View(), kWords[i]) == 0) return static_cast<int>(i);
    return TICKER_LEFT_RIGHT;
}

void LogWidgetError(const std::string& message)
{
    // Without a log object the message is dropped and parsing goes on as before.
    if (g_pLog) g_pLog->Printf("CParser::ParseXmlWidget: Error in Xml Widget: %s", message);
}

} // namespace

// Routes a keyword of an object to the pending part of its kind, which is created on its first
// keyword and completed later by CompleteObject. A false result means the token is not content,
// and ParseObjectToken then offers it to the current style. kBimage and kExttext are absent here
// because ParseObjectToken handles them itself.
bool CParser::ParseContentToken(int token, CObj& object, QvCommon::Slide& slide)
{
    switch (token) {
    case kBtext:
    case kTextpath:
    case kExttextpath:
    case kSeparator:
    case kTextbegin:
    case kTextend:
    case kTextitems:
    case kHoverExttext:
    case kClickedExttext:
        return ParseTextToken(token, PendingText(), slide);
    case kHoverBimage:
    case kClickedBimage:
    case kQrcode:
        return ParseImageToken(token, PendingImage(), slide);
    case kWave:
    case kSoundevent:
    case kMcifile:
    case kMcievent:
    case kMcitime:
        return ParseMediaToken(token, PendingMedia(), slide);
    case kBrowserUrl:
    case kBrowserRefreshTime:
        return ParseBrowserToken(token, PendingBrowser(), slide);
    case kTicker:
    case kTickerSpeed:
    case kTickerDirection:
    case kTickerPauseitem:
    case kTickerText:
    case kTickerSeparator:
    case kTickerSeparatorStyle:
        return ParseTickerToken(token, PendingTicker(), slide);
    case kClockFormat:
    case kClockLocation:
    case kClockLanguage:
        return ParseClockToken(token, PendingClock(), slide);
    case kTimeInput:
    case kTimeOutputFormat:
    case kTimeLocation:
    case kTimeLanguage:
        return ParseTimeToken(token, PendingTimeDisplay(), slide);
    case kUseWidget:
    case kXmlElement:
    case kXmlElementExttext:
    case kXmlElementBimage:
    case kXmlElementBranch:
    case kXmlOffset:
    case kXmlElementTimeInput:
    case kXmlElementQrcode:
        // The object is passed because the element is attached to it the moment it is created.
        return ParseXmlElementToken(token, PendingXmlElement(object));
    default:
        return false;
    }
}

// Fills a text part from one keyword, for both object blocks and content blocks.
bool CParser::ParseTextToken(int token, ContentObjectText& text, QvCommon::Slide& slide)
{
    switch (token) {
    case kBtext: {
        // The writer puts further items on continuation lines after '+'.
        bool first = true;
        // std::exchange hands true to the first AddText only and false to every continuation item.
        // Each item has its entities decoded first.
        do
            text.AddText(CStringW(QvUtils::DecodeEntities(ReadStringOrEmpty().Str())), std::exchange(first, false));
        while (m_scanner.Expect(kPlus));
        return true;
    }
    case kTextpath:
    case kExttextpath:
        // Both tokens store a file-path value, so a declared variable used here is recorded as
        // holding a path. Only kExttextpath also marks the text as external.
        text.SetSource(ReadTextValue(slide, TextValueUse::FilePath));
        if (token == kExttextpath) text.SetExternalText(true);
        return true;
    case kSeparator:
        text.SetSeparator(ReadStringOrEmpty());
        return true;
    case kTextbegin:
        text.SetBeginMarker(ReadStringOrEmpty());
        return true;
    case kTextend:
        text.SetEndMarker(ReadStringOrEmpty());
        return true;
    case kTextitems: {
        // The units are kept as bytes, the counts whole.
        const auto startUnit = static_cast<BYTE>(m_scanner.ReadInteger());
        const std::int32_t startCount = m_scanner.ReadInteger();
        const auto endUnit = static_cast<BYTE>(m_scanner.ReadInteger());
        text.SetItemRange(startUnit, startCount, endUnit, m_scanner.ReadInteger());
        return true;
    }
    // Only ParseContentBlock reaches this case. In an object block, kExttext is taken by
    // ParseObjectToken and sent to ParseExternalText.
    case kExttext:
        // The writer joins the items of one content with '+'.
        text.SetExternalText(true);
        do
            text.AddTextItem(ReadRichTextValue(slide), false);
        while (m_scanner.Expect(kPlus));
        return true;
    case kHoverExttext:
        text.SetHoverText(ReadRichTextValue(slide));
        return true;
    case kClickedExttext:
        text.SetClickedText(ReadRichTextValue(slide));
        return true;
    default:
        return false;
    }
}

// kBimage is reached only from ParseContentBlock. The default branch passes position, alignment,
// size and focus keywords to the image's layout, whose result is returned.
bool CParser::ParseImageToken(int token, ContentObjectImage& image, QvCommon::Slide& slide)
{
    switch (token) {
    case kBimage:
        image.SetSource(ReadTextValue(slide, TextValueUse::FilePath));
        return true;
    case kHoverBimage:
        image.SetHoverImage(ReadTextValue(slide, TextValueUse::FilePath));
        return true;
    case kClickedBimage:
        image.SetClickedImage(ReadTextValue(slide, TextValueUse::FilePath));
        return true;
    case kQrcode:
        // The QrCode use records a declared variable among the QR-code variables rather than the
        // path variables.
        image.SetQrCode(ReadTextValue(slide, TextValueUse::QrCode));
        return true;
    default:
        return ParseImageLayoutToken(token, image.GetImageLayout(), slide);
    }
}

bool CParser::ParseMediaToken(int token, ContentObjectMedia& media, QvCommon::Slide& slide)
{
    switch (token) {
    // The MCI file and the wave keyword both set the same source, so the later one in the block
    // wins.
    case kMcifile:
    case kWave:
        media.SetSource(ReadTextValue(slide, TextValueUse::FilePath));
        return true;
    case kMcievent:
    case kSoundevent:
        media.SetEventKind(m_scanner.ReadInteger());
        return true;
    case kMcitime: {
        // The start is read into a local first, so the first float is always the start and the
        // second the end, whatever order the arguments are evaluated in.
        const double start = m_scanner.ReadFloat();
        media.SetTimes(start, m_scanner.ReadFloat());
        return true;
    }
    default:
        return false;
    }
}

bool CParser::ParseBrowserToken(int token, ContentObjectBrowser& browser, QvCommon::Slide& slide)
{
    switch (token) {
    case kBrowserUrl:
        // Read as a plain value, so a variable naming the URL is neither recorded as a path nor as
        // a QR code.
        browser.SetSource(ReadTextValue(slide));
        return true;
    case kBrowserRefreshTime:
        browser.SetRefreshTime(m_scanner.ReadInteger());
        return true;
    default:
        return false;
    }
}

bool CParser::ParseTickerToken(int token, TickerObject& ticker, QvCommon::Slide& slide)
{
    switch (token) {
    case kTicker:
        ticker.SetSource(ReadTextValue(slide, TextValueUse::FilePath));
        return true;
    case kTickerSpeed:
        // The speed is limited to 0..10, so 15 is stored as 10 and -3 as 0.
        ticker.SetSpeed(std::clamp(m_scanner.ReadInteger(), 0, 10));
        return true;
    case kTickerDirection:
        ticker.SetDirection(TickerDirectionFromText(ReadStringOrEmpty()));
        return true;
    case kTickerPauseitem:
        // The pause is limited to 1..10, so a written 0 becomes 1.
        ticker.SetPause(std::clamp(m_scanner.ReadInteger(), 1, 10));
        return true;
    case kTickerText:
        ticker.SetItemPath(ReadStringOrEmpty());
        return true;
    case kTickerSeparator:
        ticker.SetSeparator(ReadStringOrEmpty());
        return true;
    case kTickerSeparatorStyle:
        ticker.SetSeparatorStyle(m_scanner.ReadInteger());
        return true;
    default:
        return false;
    }
}

// A clock has its own three keywords, which map onto the setters it shares with the time display.
bool CParser::ParseClockToken(int token, CObjClock& clock, QvCommon::Slide& slide)
{
    return ParseTimeBaseToken(token, kClockFormat, kClockLocation, kClockLanguage, clock, slide);
}

bool CParser::ParseTimeToken(int token, TimeDisplayObject& time, QvCommon::Slide& slide)
{
    // Only a time display has an input; everything else is shared with the clock.
    if (token == kTimeInput) {
        time.SetInput(ReadRawTextValue(slide));
        return true;
    }
    return ParseTimeBaseToken(token, kTimeOutputFormat, kTimeLocation, kTimeLanguage, time, slide);
}

// The token ids arrive as parameters, so plain comparisons stand in for a switch. A token matching
// none of them returns false, leaving the part unchanged.
bool CParser::ParseTimeBaseToken(int token, int format, int location, int language, TimeBaseObject& part,
                                 QvCommon::Slide& slide)
{
    if (token == format)
        part.SetClockFormat(ReadRawTextValue(slide));
    else if (token == location)
        part.SetClockLocation(ReadRawTextValue(slide));
    else if (token == language)
        part.SetClockLanguage(ReadRawTextValue(slide));
    else
        return false;
    return true;
}

bool CParser::ParseXmlElementToken(int token, XmlWidgetObject& element)
{
    switch (token) {
    case kUseWidget:
        element.SetWidgetName(ReadStringOrEmpty());
        return true;
    case kXmlElement:
        // Counted from 1 in the file.
        element.SetOffset(std::max(m_scanner.ReadInteger() - 1, 0));
        return true;
    case kXmlOffset:
        element.SetOffset(m_scanner.ReadInteger());
        return true;
    case kXmlElementExttext:
        // The text mode is optional and is changed only when an integer is present. The element
        // name string follows in either case.
        if (const std::optional<std::int32_t> mode = m_scanner.ReadOptionalInteger()) element.SetTextMode(*mode);
        element.SetTextElement(ReadStringOrEmpty());
        return true;
    case kXmlElementBimage:
        element.SetImageElement(ReadStringOrEmpty());
        return true;
    case kXmlElementBranch:
        element.SetBranchElement(ReadStringOrEmpty());
        return true;
    case kXmlElementTimeInput:
        element.SetTimeElement(ReadStringOrEmpty());
        return true;
    case kXmlElementQrcode:
        element.SetQrCodeElement(ReadStringOrEmpty());
        return true;
    default:
        return false;
    }
}

// A string or variable token is kept as a Text with its text unchanged: no entity decoding and no
// registration as a placeholder.
std::shared_ptr<IText> CParser::ReadRawTextValue(QvCommon::Slide& slide)
{
    CStringW text;
    if (m_scanner.ReadStringOrVariable(text)) return std::make_shared<Text>(text);
    // A placeholder is made as for a rich text.
    m_scanner.PutBack();
    return ReadRichTextValue(slide);
}

// Reads until CONTENT_END, the end of the text or kLoopLimit tokens. FLAGS, IS_GLOBAL and
// CHANNELMAPFLAGS are only collected while reading and are applied at CONTENT_END, so their place
// in the block does not matter. Unknown tokens are skipped without reading any value, and the
// results of the part parsers are ignored.
std::shared_ptr<ContentObject> CParser::ParseContentBlock(QvCommon::Slide& slide)
{
    auto content = std::make_shared<ContentObject>();
    std::uint32_t flags = 0;
    bool global = false;
    bool channelMap = false;
    std::shared_ptr<ContentObjectText> text;
    std::shared_ptr<ContentObjectImage> image;
    std::shared_ptr<ContentObjectMedia> media;
    std::shared_ptr<ContentObjectBrowser> browser;

    for (int count = 0; count < kLoopLimit; ++count) {
        const int token = m_scanner.ScanToken();
        switch (token) {
        case kName:
            content->SetName(ReadStringOrEmpty());
            break;
        case kKeyword:
            content->SetKeyword(ReadStringOrEmpty());
            break;
        case kFlags:
            flags = static_cast<std::uint32_t>(m_scanner.ReadInteger());
            break;
        case kIsGlobal:
            // Only exactly 1 counts as true; 2 or any other value leaves the block not global.
            global = m_scanner.ReadInteger() == 1;
            break;
        case kChannelmapflags:
            channelMap = m_scanner.ReadInteger() == 1;
            break;
        case kBimage:
        case kHoverBimage:
        case kClickedBimage:
        case kQrcode:
        // The layout keywords reach ParseImageToken's default branch and change the image's
        // layout.
        case kBpos:
        case kBalign:
        case kBsize:
        case kBfocus:
            ParseImageToken(token, Made(image), slide);
            break;
        case kMcifile:
        case kMcievent:
        case kMcitime:
            ParseMediaToken(token, Made(media), slide);
            break;
        case kSeparator:
        case kTextbegin:
        case kTextend:
        case kTextitems:
        case kExttext:
        case kExttextpath:
        case kHoverExttext:
        case kClickedExttext:
            ParseTextToken(token, Made(text), slide);
            break;
        case kBrowserUrl:
        case kBrowserRefreshTime:
            ParseBrowserToken(token, Made(browser), slide);
            break;
        case kContentEnd:
            // A block has no design, so the text's random choice stays off;
            // the media plays on a click only with bit 0 itself.
            if (text) {
                text->SetFromFlagsBits(flags);
                text->SetChannelMapFlag(channelMap);
                content->SetTextContent(std::move(text));
            }
            if (image) {
                image->SetFromFlagsBits(flags);
                image->SetChannelMapFlag(channelMap);
                content->SetImageContent(std::move(image));
            }
            if (media) {
                media->SetFromFlagsBits(flags);
                media->SetChannelMapFlag(channelMap);
                media->SetGlobal(global);
                content->SetMediaContent(std::move(media));
            }
            if (browser) {
                // A web page takes only the global setting, not the flag bits or the channel-map
                // flag.
                browser->SetGlobal(global);
                content->SetBrowserContent(std::move(browser));
            }
            return content;
        case kEnd:
            // What the token limit would give, without reading the end 5000 times.
            return content;
        default:
            break;
        }
    }
    // Running out of tokens returns the block with at most its name and keyword. The parts read so
    // far are dropped, because they are attached only at CONTENT_END.
    return content;
}

// Returns nullptr when a number that must follow a keyword is missing, when the text ends before
// WIDGET_XML_END, or after a runaway. Every failure is logged.
std::shared_ptr<XmlWidget> CParser::ParseXmlWidget(QvCommon::Slide& slide)
{
    auto widget = std::make_shared<XmlWidget>();
    // The keywords whose number the block cannot do without.
    const auto readNumber = [this](const char* keyword) -> std::optional<std::int32_t> {
        std::optional<std::int32_t> value = m_scanner.ReadOptionalInteger();
        if (!value) LogWidgetError(std::string("No value after ") + keyword);
        return value;
    };

    for (int count = 0;; ++count) {
        // Once count passes kLoopLimit, one more token is still read and handled, and then nullptr
        // is returned at the bottom or at WIDGET_XML_END.
        const bool runaway = count > kLoopLimit;
        if (runaway) LogWidgetError("Infinite loop");
        const int token = m_scanner.ScanToken();
        std::optional<std::int32_t> number;
        switch (token) {
        case kWidgetName:
            widget->SetName(ReadStringOrEmpty());
            break;
        case kXmlFeed:
            widget->SetFeed(ReadTextValue(slide, TextValueUse::FilePath));
            break;
        case kFeedIsJson:
            // The assignment inside the condition keeps the number for the setter; a missing one
            // abandons the whole widget.
            if (!(number = readNumber("FEED_IS_JSON"))) return nullptr;
            widget->SetFeedIsJson(*number == 1);
            break;
        case kXmlRootElement:
            widget->SetRootPath(ReadStringOrEmpty());
            break;
        case kShowedElements:
        case kJumpSize:
            // Both keywords set the same page size, so whichever comes later wins.
            if (!(number = readNumber(token == kJumpSize ? "JUMP_SIZE" : "SHOWED_ELEMENTS"))) return nullptr;
            widget->SetPageSize(*number);
            break;
        case kDuration:
            if (!(number = readNumber("DURATION"))) return nullptr;
            widget->SetPageDuration(*number);
            break;
        case kEnableLoop:
            if (!(number = readNumber("ENABLE_LOOP"))) return nullptr;
            widget->SetLoop(*number == 1);
            break;
        case kMaxElements:
            if (!(number = readNumber("MAX_ELEMENTS"))) return nullptr;
            // A negative count wraps around, so -1 becomes 4294967295.
            widget->SetMaxElements(static_cast<std::uint32_t>(*number));
            break;
        case kXmlElementReplicate:
            // Each REPLICATE keyword adds a name; duplicates are kept.
            widget->GetReplicateNames().push_back(ReadStringOrEmpty());
            break;
        case kXmlMapping: {
            // The path is read into a local so that it is always the first string and the mapped
            // value the second.
            const CStringW path = ReadStringOrEmpty();
            widget->SetMapping(path, ReadStringOrEmpty());
            break;
        }
        case kXmlUniqueKeyelement: {
            const CStringW field = ReadStringOrEmpty();
            // The first non-empty key field wins and later ones are read but ignored. An empty
            // first value leaves the field empty, so the next keyword can still set it.
            if (widget->GetUniqueKeyField().IsEmpty()) widget->SetUniqueKeyField(field);
            break;
        }
        case kWidgetXmlEnd:
            return runaway ? nullptr : widget;
        case kEnd:
            // Unclosed: the end of the text would be refused token by token
            // up to the limit.
            LogWidgetError("WIDGET_XML_END missing at the end of the channel");
            return nullptr;
        default:
            // The bad token is logged and skipped, and parsing continues. Any values that followed
            // it are scanned as tokens of their own.
            LogWidgetError("Token " + std::to_string(token) + " is not allowed");
            break;
        }
        if (runaway) return nullptr;
    }
}

} // namespace QvLib
