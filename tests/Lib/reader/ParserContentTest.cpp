// What objects show and the slide's content and data-widget blocks, read
// from small channel texts; every part's writer reads back to the same lines.
#include "Lib/reader/Parser.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/SlideObject.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/model/XmlWidgetObject.h"

#include "ParserTestSupport.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace QvLib;

// The slide of a channel whose one slide begins with the body; END follows
// unless the body is unfinished.
std::shared_ptr<QvCommon::Slide> ReadSlide(const std::wstring& body, bool finished = true)
{
    // When finished is false no END line is appended, so the channel text stops where the body
    // stops; the unfinished-block tests rely on this to reach the end of the text while still
    // inside a block.
    const QvParserTest::ReadChannel channel =
        QvParserTest::Read(L"SLIDE \"s\"\nBEGIN\n" + body + (finished ? L"\nEND\n" : L""));
    // Anything but one slide records a non-fatal failure and hands back an empty slide, so the
    // calling test goes on and fails on its own expectations rather than touching a missing slide.
    if (channel.slides.size() != 1) {
        ADD_FAILURE() << channel.slides.size() << " slides read";
        return std::make_shared<QvCommon::Slide>();
    }
    return channel.slides.front();
}

// The one object of a slide whose object block holds the lines.
std::shared_ptr<QvCommon::Object> ReadObject(const std::wstring& lines)
{
    // The given lines come before the RECTANGLE line and OBJECT_END, so every keyword under test
    // is read inside the object block and each object read here also has a shape.
    const auto slide = ReadSlide(L"OBJECT_BEGIN\n" + lines + L"\nRECTANGLE 0 0 100 100\nOBJECT_END\n");
    // GetAllObjects may hold items that are not QvCommon::Object; dynamic_pointer_cast yields null
    // for those, so the first item that is an Object is returned.
    for (const auto& object : slide->GetAllObjects())
        if (auto read = std::dynamic_pointer_cast<QvCommon::Object>(object)) return read;
    // No Object found also yields a non-fatal failure and an empty Object, so getters called on
    // the result stay valid and the later expectations report what is missing.
    ADD_FAILURE() << "no object read";
    return std::make_shared<QvCommon::Object>();
}

// Runs a writer against a fresh wide string stream and returns its text, so what a part writes can
// be compared as one string with what was read back.
std::wstring Written(const std::function<void(std::wostream&)>& write)
{
    std::wostringstream out;
    write(out);
    return out.str();
}

CStringW TextOf(const std::shared_ptr<IText>& value) { return value ? value->GetText() : CStringW(L"<none>"); }

// ---- write, then read ------------------------------------------------------------------

TEST(ParserContent, ObjectPartsReadBackToWhatTheirWritersWrote)
{
    // The source holds quotes and the item path holds a caret, so the round trip also shows that
    // the reader undoes whatever the writer does with these characters.
    auto ticker = std::make_shared<TickerObject>();
    ticker->SetSource(std::make_shared<Text>(L"feeds/news \"today\".xml"));
    ticker->SetItemPath(L"/rss/channel/item[@x='^']");
    ticker->SetDirection(TICKER_RIGHT_LEFT);
    ticker->SetSpeed(7);
    ticker->SetPause(3);
    ticker->SetSeparatorStyle(5);
    ticker->SetSeparator(L" +++ ");
    TickerPart tickerPart(ticker);
    // Each part is written with the same second argument, 1, that the row writers below pass, so
    // the read-back text can match the written text exactly.
    const std::wstring tickerLines = Written([&](std::wostream& out) { tickerPart.Write(out, 1); });

    CObjClock clock;
    clock.SetClockFormat(std::make_shared<Text>(L"HH:mm \"h\""));
    // The language is a placeholder and the location an empty text, so the clock lines cover both
    // of these cases next to a plain format string.
    clock.SetClockLanguage(std::make_shared<TextPlaceholder>(L"lang"));
    clock.SetClockLocation(std::make_shared<Text>(L""));
    const std::wstring clockLines = Written([&](std::wostream& out) { clock.Write(out, 1); });

    TimeDisplayObject time;
    // The two-argument placeholder matches the $SALE(HH:MM:SS left) form read in
    // RawTextPlaceholdersAreRegisteredWithTheSlide.
    time.SetInput(std::make_shared<TextPlaceholder>(L"SALE", L"HH:MM:SS left"));
    time.SetClockLanguage(std::make_shared<Text>(L"de-DE"));
    time.SetClockLocation(std::make_shared<Text>(L"zones/Berlin.xml"));
    time.SetClockFormat(std::make_shared<Text>(L"Relative"));
    const std::wstring timeLines = Written([&](std::wostream& out) { time.Write(out, 1); });

    XmlWidgetObject element;
    element.SetWidgetName(L"news");
    element.SetOffset(4);
    element.SetTextMode(2);
    element.SetTextElement(L"title");
    element.SetImageElement(L"picture");
    element.SetBranchElement(L"link");
    element.SetTimeElement(L"published");
    // The QR code field name holds quotes, so the element writer and reader are checked on a
    // quoted value as well as on plain names.
    element.SetQrCodeElement(L"qr \"code\"");
    const std::wstring elementLines = Written([&](std::wostream& out) { element.Write(out, 1); });

    auto image = std::make_shared<ContentObjectImage>();
    image->SetSource(std::make_shared<Text>(L"images/a.png"));
    image->SetHoverImage(std::make_shared<Text>(L"images/hover.png"));
    image->SetClickedImage(std::make_shared<TextPlaceholder>(L"clicked"));
    // A query string with ? = and & checks that these characters come back unchanged through the
    // image lines.
    image->SetQrCode(std::make_shared<Text>(L"https://example.org/?a=1&b=2"));
    const std::wstring imageLines = Written([&](std::wostream& out) { image->Write(out, 1); });

    auto media = std::make_shared<ContentObjectMedia>();
    media->SetSource(std::make_shared<Text>(L"media/clip.mp4"));
    media->SetEventKind(3);
    // Fractional start and end times, 12.5 and 30.25, must be written and read without losing
    // digits for the texts to match.
    media->SetTimes(12.5, 30.25);
    const std::wstring mediaLines = Written([&](std::wostream& out) { media->Write(out, 1); });

    auto browser = std::make_shared<ContentObjectBrowser>();
    browser->SetSource(std::make_shared<Text>(L"https://example.org/board"));
    browser->SetRefreshTime(60);
    const std::wstring browserLines = Written([&](std::wostream& out) { browser->Write(out, 1); });

    auto text = std::make_shared<ContentObjectText>();
    text->SetSeparator(L"||");
    text->SetHoverText(std::make_shared<Text>(L"<html><b>over</b></html>"));
    text->SetClickedText(std::make_shared<TextPlaceholder>(L"clicked"));
    text->SetBeginMarker(L"<start \"here\">");
    text->SetEndMarker(L"^end");
    // The item range sets both a start and an end unit with their counts, so TEXTITEMS is part of
    // the written properties.
    text->SetItemRange(TEXTITEMS_WORDS, 5, TEXTITEMS_LINES, 2);
    text->SetExternalText(true);
    text->SetSource(std::make_shared<Text>(L"texts/rich.html"));
    // The text part is written in two steps, properties then text file; the text row below writes
    // the same two steps in the same order, so the strings can match.
    const std::wstring textLines = Written([&](std::wostream& out) {
        text->WriteProperties(out, 1);
        text->WriteTextFile(out, 1);
    });

    // The slide's own object writes its inline items after BTEXT, one a line.
    auto plain = std::make_shared<ContentObjectText>();
    // The inline items hold quotes, an empty item and carets, so the one-item-a-line form after
    // BTEXT is checked on these characters and on an empty line.
    plain->SetSource(std::make_shared<TextPlaceholder>(L"file"));
    plain->AddText(L"first \"one\"", false);
    plain->AddText(L"", false);
    plain->AddText(L"^third^", false);
    const std::wstring plainLines = Written([&](std::wostream& out) { plain->WriteText(out, true, 1); });

    using Object = QvCommon::Object;
    // An object shows one of media, a web page, or an image and a text.
    const struct {
        const char* what;
        std::wstring lines;
        std::function<void(const Object&, std::wostream&)> write;
    } rows[] = {
        {"ticker", tickerLines, [](const Object& o, std::wostream& out) {
             if (o.GetTickerPart()) o.GetTickerPart()->Write(out, 1);
         }},
        {"clock", clockLines, [](const Object& o, std::wostream& out) {
             if (o.GetClock()) o.GetClock()->Write(out, 1);
         }},
        {"time display", timeLines, [](const Object& o, std::wostream& out) {
             if (o.GetTimeDisplay()) o.GetTimeDisplay()->Write(out, 1);
         }},
        {"data-widget element", elementLines,
         [](const Object& o, std::wostream& out) {
             if (o.GetXmlWidgetObject()) o.GetXmlWidgetObject()->Write(out, 1);
         }},
        {"image", imageLines,
         [](const Object& o, std::wostream& out) {
             // An image part is written through its image content, the same object the image lines
             // were written from.
             if (o.GetImagePart()) o.GetImagePart()->GetImageContent()->Write(out, 1);
         }},
        {"media", mediaLines,
         [](const Object& o, std::wostream& out) {
             if (o.GetMediaPart()) o.GetMediaPart()->GetContent()->Write(out, 1);
         }},
        {"web page", browserLines,
         [](const Object& o, std::wostream& out) {
             if (o.GetBrowserPart()) o.GetBrowserPart()->GetContent()->Write(out, 1);
         }},
        {"text", textLines,
         [](const Object& o, std::wostream& out) {
             if (!o.GetTextObject()) return;
             o.GetTextObject()->GetContent()->WriteProperties(out, 1);
             o.GetTextObject()->GetContent()->WriteTextFile(out, 1);
         }},
        {"plain text", plainLines,
         [](const Object& o, std::wostream& out) {
             if (o.GetTextObject()) o.GetTextObject()->GetContent()->WriteText(out, true, 1);
         }},
    };
    // Each row is read as the only content of its own object, so parts cannot affect one another
    // here.
    for (const auto& row : rows) {
        const auto object = ReadObject(row.lines);
        std::wostringstream out;
        row.write(*object, out);
        EXPECT_EQ(out.str(), row.lines) << row.what;
    }
    // All but media and the web page together in one object.
    const auto object = ReadObject(tickerLines + clockLines + timeLines + elementLines + imageLines + textLines);
    EXPECT_TRUE(object->GetTickerPart() && object->GetClock() && object->GetTimeDisplay() &&
                object->GetXmlWidgetObject() && object->GetImagePart() && object->GetTextObject());
}

TEST(ParserContent, ContentBlockReadsBackToWhatItsWriterWrote)
{
    // The name holds quotes, and every kind of part is set, so a single block covers image, media,
    // text and web-page lines together.
    ContentObject block;
    block.SetName(CStringW(L"Offer \"A\""));
    block.SetKeyword(CStringW(L"offer"));
    auto image = std::make_shared<ContentObjectImage>();
    image->SetSource(std::make_shared<Text>(L"images/offer.png"));
    image->SetQrCode(std::make_shared<Text>(L"https://example.org/offer"));
    image->SetWalkFlag(false);
    // The written text is expected to hold BALIGN LEFT BOTTOM for this alignment, checked before
    // the read-back below.
    image->GetImageLayout().GetPosition().SetAlignment(1, true, 2, true);
    image->GetImageLayout().GetPosition().SetSizeMode(IMAGE_CROP, true);
    block.SetImageContent(image);
    auto media = std::make_shared<ContentObjectMedia>();
    media->SetSource(std::make_shared<Text>(L"media/offer.mp4"));
    media->SetTimes(1.5, 9.75);
    media->SetPlayValue(1);
    media->SetMediaFlag2(true);
    block.SetMediaContent(media);
    auto text = std::make_shared<ContentObjectText>();
    text->SetSeparator(L";");
    text->SetStripMarkup(true);
    text->SetKeepEnd(true);
    text->SetExternalText(true);
    text->AddText(L"first", false);
    // A placeholder item between two plain items, the last of them HTML with quoted attributes,
    // checks that the mixed items come back in order.
    text->AddTextItem(std::make_shared<TextPlaceholder>(L"price"), false);
    text->AddText(L"<html><p class=\"big\">last</p></html>", false);
    block.SetTextContent(text);
    auto browser = std::make_shared<ContentObjectBrowser>();
    browser->SetSource(std::make_shared<Text>(L"https://example.org/offer.html"));
    browser->SetRefreshTime(30);
    browser->SetGlobal(true);
    block.SetBrowserContent(browser);
    // A second block with a legacy placement code and nothing else.
    ContentObject legacy;
    auto placed = std::make_shared<ContentObjectImage>();
    placed->SetSource(std::make_shared<Text>(L"images/tile.png"));
    // A placement taken from a legacy code is expected to be written as BPOS 2, as the second
    // assertion below checks.
    placed->GetImageLayout().GetPosition().SetFromBpos(2);
    legacy.SetImageContent(placed);
    // Blocks are written with 0 as the second argument, unlike the object parts above, and are
    // compared again with 0 after reading.
    const std::wstring written[] = {Written([&](std::wostream& out) { block.Write(out, 0); }),
                                    Written([&](std::wostream& out) { legacy.Write(out, 0); })};

    // Finding the placement keywords first means a passing round trip cannot come from both writer
    // and reader leaving the placement out.
    ASSERT_NE(written[0].find(L"BALIGN LEFT BOTTOM"), std::wstring::npos) << written[0];
    ASSERT_NE(written[1].find(L"BPOS 2"), std::wstring::npos) << written[1];

    // Both blocks go into one slide, one after the other; they are expected back in that order, so
    // index i pairs each read block with its own written text.
    const auto slide = ReadSlide(written[0] + written[1]);

    ASSERT_EQ(slide->GetContentObjects().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Written([&](std::wostream& out) { slide->GetContentObjects()[i]->Write(out, 0); }), written[i]);
}

TEST(ParserContent, DataWidgetReadsBackToWhatItsWriterWrote)
{
    XmlWidget widget;
    widget.SetName(L"news");
    widget.SetFeed(std::make_shared<Text>(L"feeds/news.json"));
    // A JSON root path, two replicate names and a mapping path with quotes inside it are written
    // and must come back through the widget lines unchanged.
    widget.SetRootPath(L"$.items[*]");
    widget.GetReplicateNames().push_back(L"picture");
    widget.GetReplicateNames().push_back(L"thumb");
    widget.SetMapping(L"$.title", L"title");
    widget.SetMapping(L"$.links[?(@.rel == \"self\")].href", L"link");
    widget.SetPageSize(3);
    widget.SetPageDuration(8);
    widget.SetLoop(true);
    widget.SetMaxElements(20);
    widget.SetUniqueKeyField(L"id");
    widget.SetFeedIsJson(true);
    const std::wstring written = Written([&](std::wostream& out) { widget.Write(out, 0); });

    // The widget text is read as the whole body of a slide, with no object block around it.
    const auto slide = ReadSlide(written);

    ASSERT_EQ(slide->GetXmlWidgets().size(), 1u);
    EXPECT_EQ(Written([&](std::wostream& out) { slide->GetXmlWidgets()[0]->Write(out, 0); }), written);
}

// ---- tickers, elements and times -----------------------------------------------------------

TEST(ParserContent, TickerSettingsAreKeptInTheirRanges)
{
    // Each row sets one keyword, so the other two columns give what the ticker part holds without
    // that keyword: speed 2, pause 1, bottom to top. Speed is kept in 0 to 10 and pause in 1 to
    // 10: 15 becomes 10, -3 becomes 0, pause 0 becomes 1 and 25 becomes 10. Direction names match
    // in any letter case, and an unknown name, a spaced name or a number gives left to right.
    const struct {
        std::wstring line;
        int speed;
        int pause;
        int direction;
    } rows[] = {
        {L"TICKER_SPEED 15", 10, 1, TICKER_BOTTOM_TOP},
        {L"TICKER_SPEED -3", 0, 1, TICKER_BOTTOM_TOP},
        {L"TICKER_SPEED 4", 4, 1, TICKER_BOTTOM_TOP},
        {L"TICKER_PAUSEITEM 0", 2, 1, TICKER_BOTTOM_TOP},
        {L"TICKER_PAUSEITEM 25", 2, 10, TICKER_BOTTOM_TOP},
        {L"TICKER_PAUSEITEM 6", 2, 6, TICKER_BOTTOM_TOP},
        {L"TICKER_DIRECTION \"rightleft\"", 2, 1, TICKER_RIGHT_LEFT},
        {L"TICKER_DIRECTION \"RIGHTLEFT\"", 2, 1, TICKER_RIGHT_LEFT},
        {L"TICKER_DIRECTION \"rIgHtLeFt\"", 2, 1, TICKER_RIGHT_LEFT},
        {L"TICKER_DIRECTION \"TopBottom\"", 2, 1, TICKER_TOP_BOTTOM},
        {L"TICKER_DIRECTION \"bottomtop\"", 2, 1, TICKER_BOTTOM_TOP},
        {L"TICKER_DIRECTION \"sideways\"", 2, 1, TICKER_LEFT_RIGHT},
        {L"TICKER_DIRECTION \"right left\"", 2, 1, TICKER_LEFT_RIGHT},
        {L"TICKER_DIRECTION 1", 2, 1, TICKER_LEFT_RIGHT},
    };
    for (const auto& row : rows) {
        const auto object = ReadObject(row.line);
        // A single ticker keyword is enough to give the object a ticker part.
        ASSERT_NE(object->GetTickerPart(), nullptr) << row.line;
        const TickerObject& ticker = *object->GetTickerPart()->GetTicker();
        EXPECT_EQ(ticker.GetSpeed(), row.speed) << row.line;
        EXPECT_EQ(ticker.GetPause(), row.pause) << row.line;
        EXPECT_EQ(ticker.GetDirection(), row.direction) << row.line;
    }
}

// XML_ELEMENT counts from one, so its value less one is kept and the result never goes below zero:
// 1 and 3 give 0 and 2, while 0 and -4 give 0. XML_OFFSET counts from zero and is kept as written.
// Hex is read too: 0x10 is 16, which gives offset 15.
TEST(ParserContent, ElementOffsetsCountFromOneOrZeroByKeyword)
{
    const struct {
        std::wstring line;
        int offset;
    } rows[] = {
        {L"XML_ELEMENT 1", 0}, {L"XML_OFFSET 0", 0},  {L"XML_ELEMENT 0", 0}, {L"XML_ELEMENT -4", 0},
        {L"XML_ELEMENT 3", 2}, {L"XML_OFFSET 3", 3},  {L"XML_ELEMENT 0x10", 15},
    };
    for (const auto& row : rows) {
        const auto object = ReadObject(row.line);
        ASSERT_NE(object->GetXmlWidgetObject(), nullptr) << row.line;
        EXPECT_EQ(object->GetXmlWidgetObject()->GetOffset(), row.offset) << row.line;
    }
}

// A leading number is the text mode and is optional; without it the mode is 1. When a number
// stands where the field name belongs, the field is left empty.
TEST(ParserContent, ElementTextFieldTakesAnOptionalModeFirst)
{
    const struct {
        std::wstring line;
        int mode;
        const wchar_t* field;
    } rows[] = {
        {L"XML_ELEMENT_EXTTEXT 2 \"body\"", 2, L"body"},
        {L"XML_ELEMENT_EXTTEXT \"body\"", 1, L"body"},
        {L"XML_ELEMENT_EXTTEXT 2 7", 2, L""},
    };
    for (const auto& row : rows) {
        const auto object = ReadObject(row.line);
        ASSERT_NE(object->GetXmlWidgetObject(), nullptr) << row.line;
        EXPECT_EQ(object->GetXmlWidgetObject()->GetTextMode(), row.mode) << row.line;
        EXPECT_EQ(object->GetXmlWidgetObject()->GetTextElement(), row.field) << row.line;
    }
}

// Clock and time values are kept as written: empty strings stay, entities
// stay, anything but a string or $name is an empty text.
TEST(ParserContent, ClockAndTimeValuesAreRawTexts)
{
    // Clock format, language and location are set on the clock; TIME_INPUT, TIME_OUTPUT_FORMAT and
    // TIME_LANGUAGE are set on the time display, which is given no location line here.
    const auto object = ReadObject(L"CLOCK_FORMAT \"\"\n"
                                   L"CLOCK_LANGUAGE $lang\n"
                                   L"CLOCK_LOCATION 12\n"
                                   L"TIME_INPUT \"a &amp; b\"\n"
                                   L"TIME_OUTPUT_FORMAT \"&lt;\"\n"
                                   L"TIME_LANGUAGE \"\"\n");
    const CObjClock* clock = object->GetClock();
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(clock->GetClockFormat(), nullptr);
    EXPECT_EQ(clock->GetClockFormat()->GetText(), L"");
    const auto language = std::dynamic_pointer_cast<TextPlaceholder>(clock->GetClockLanguage());
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->GetName(), L"lang");
    ASSERT_NE(clock->GetClockLocation(), nullptr);
    EXPECT_EQ(clock->GetClockLocation()->GetText(), L"");

    const TimeDisplayObject* time = object->GetTimeDisplay();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(TextOf(time->GetInput()), L"a &amp; b");
    EXPECT_EQ(TextOf(time->GetClockFormat()), L"&lt;");
    EXPECT_EQ(TextOf(time->GetClockLanguage()), L"");
    // With no location line the time display's location stays null, unlike the clock location,
    // which becomes an empty text when read from a number.
    EXPECT_EQ(time->GetClockLocation(), nullptr);
}

TEST(ParserContent, RawTextPlaceholdersAreRegisteredWithTheSlide)
{
    // Placeholders are expected in the order their lines stand. The SALE placeholder is registered
    // by its name alone, without the text in parentheses.
    const auto slide = ReadSlide(L"OBJECT_BEGIN\nCLOCK_FORMAT $fmt\nTIME_INPUT $SALE(HH:MM:SS left)\n"
                                 L"RECTANGLE 0 0 1 1\nOBJECT_END\n");
    std::vector<CStringW> names;
    for (const auto& placeholder : slide->GetVariables().GetTextPlaceholders())
        names.push_back(placeholder->GetName());
    EXPECT_EQ(names, (std::vector<CStringW>{L"fmt", L"SALE"}));
}

// ---- texts, images and media of an object -----------------------------------------------

TEST(ParserContent, ObjectTextKeywords)
{
    // A second BTEXT replaces the first, leaving one item. BTEXT decodes &amp; while SEPARATOR
    // keeps it as written.
    const auto object = ReadObject(L"BTEXT \"old\"\n"
                                   L"BTEXT \"Fish &amp; Chips\"\n"
                                   L"SEPARATOR \"a&amp;b\"\n"
                                   L"TEXTITEMS 257 5 258 -7\n"
                                   L"HOVER_EXTTEXT $over\n"
                                   L"CLICKED_EXTTEXT 5\n");
    ASSERT_NE(object->GetTextObject(), nullptr);
    const ContentObjectText& text = *object->GetTextObject()->GetContent();
    // Only the second BTEXT value is left, as a single item.
    ASSERT_EQ(text.GetItems().size(), 1u);
    EXPECT_EQ(text.GetItems()[0]->GetText(), L"Fish & Chips");
    EXPECT_EQ(text.GetSeparator(), L"a&amp;b");
    EXPECT_TRUE(text.HasItemRange());
    // The units 257 and 258 are expected back as 1 and 2, while the counts stay as written, the
    // negative one included.
    EXPECT_EQ(text.GetStartUnit(), 1);
    EXPECT_EQ(text.GetStartCount(), 5);
    EXPECT_EQ(text.GetEndUnit(), 2);
    EXPECT_EQ(text.GetEndCount(), -7);
    // A $name after HOVER_EXTTEXT gives a placeholder, and a number after CLICKED_EXTTEXT gives an
    // empty text. No EXTTEXT line stands here, so the text is not external.
    EXPECT_NE(std::dynamic_pointer_cast<TextPlaceholder>(text.GetHoverText()), nullptr);
    EXPECT_EQ(TextOf(text.GetClickedText()), L"");
    EXPECT_FALSE(text.IsExternalText());
}

TEST(ParserContent, ObjectMediaKeywordsAndTheirOlderNames)
{
    const struct {
        std::wstring lines;
        const wchar_t* file;
        int event;
        double start;
        double end;
    } rows[] = {
        {L"MCIFILE \"a.mp4\"\nMCIEVENT 2\nMCITIME 0 12.5", L"a.mp4", 2, 0, 12.5},
        {L"WAVE \"b.wav\"\nSOUNDEVENT 4", L"b.wav", 4, 0, 0},
        {L"MCITIME -1.25 3\nMCIFILE \"\"", L"<none>", 0, -1.25, 3},
    };
    for (const auto& row : rows) {
        const auto object = ReadObject(row.lines);
        ASSERT_NE(object->GetMediaPart(), nullptr) << row.lines;
        const ContentObjectMedia& media = *object->GetMediaPart()->GetContent();
        EXPECT_EQ(TextOf(media.GetSource()), row.file) << row.lines;
        EXPECT_EQ(media.GetEventKind(), row.event) << row.lines;
        EXPECT_EQ(media.GetStartTime(), row.start) << row.lines;
        EXPECT_EQ(media.GetEndTime(), row.end) << row.lines;
    }
}

TEST(ParserContent, FilePathAndQrCodeValuesMarkTheirDeclaredVariables)
{
    // HOVER_BIMAGE and MCIFILE mark their variables as paths and QRCODE marks its variable as a QR
    // code, each list in line order. BROWSER_URL marks its variable in neither list.
    const auto slide = ReadSlide(L"VAR_BEGIN\n"
                                 L"TEXT $picture {\"a.png\"}\n"
                                 L"TEXT $address {\"https://example.org\"}\n"
                                 L"TEXT $clip {\"c.mp4\"}\n"
                                 L"TEXT $page {\"https://example.org/page\"}\n"
                                 L"VAR_END\n"
                                 L"OBJECT_BEGIN\n"
                                 L"HOVER_BIMAGE $picture\nQRCODE $address\nMCIFILE $clip\nBROWSER_URL $page\n"
                                 L"RECTANGLE 0 0 1 1\nOBJECT_END\n");
    std::vector<CStringW> paths;
    for (const auto& variable : slide->GetVariables().GetPathTextVariables())
        paths.push_back(variable->GetName());
    std::vector<CStringW> qrCodes;
    for (const auto& variable : slide->GetVariables().GetQrCodeTextVariables())
        qrCodes.push_back(variable->GetName());
    EXPECT_EQ(paths, (std::vector<CStringW>{L"picture", L"clip"}));
    EXPECT_EQ(qrCodes, (std::vector<CStringW>{L"address"}));
}

// ---- content blocks ---------------------------------------------------------------------------

TEST(ParserContent, ContentBlockIgnoresTheObjectOnlyTextAndSoundKeywords)
{
    // In a content block none of these lines creates a text, media or image part, yet NAME is
    // still read.
    const auto slide = ReadSlide(L"CONTENT_BEGIN\n"
                                 L"NAME \"c\"\n"
                                 L"TEXT \"a\"\nBTEXT \"b\"\nTEXTPATH \"t.txt\"\n"
                                 L"WAVE \"s.wav\"\nSOUNDEVENT 2\n"
                                 L"GAUSSIANBLUR_DEVIATION 4\nSVG_FILL 1 2 3\n"
                                 L"CONTENT_END\n");
    ASSERT_EQ(slide->GetContentObjects().size(), 1u);
    const ContentObject& block = *slide->GetContentObjects()[0];
    EXPECT_EQ(block.GetName(), std::optional<CStringW>(L"c"));
    EXPECT_EQ(block.GetTextContent(), nullptr);
    EXPECT_EQ(block.GetMediaContent(), nullptr);
    EXPECT_EQ(block.GetImageContent(), nullptr);
}

TEST(ParserContent, ContentBlockTextComesFromItsRichTextsJoinedByPlus)
{
    // EXTTEXT items joined by + are appended across lines: three from the first line and one from
    // the second make four. The HTML item keeps its inner quotes, and $b becomes a placeholder
    // item.
    const auto slide = ReadSlide(L"CONTENT_BEGIN\n"
                                 L"EXTTEXT \"a\" + $b + \"<html><p class=\"x\">c</p></html>\"\n"
                                 L"EXTTEXT \"d\"\n"
                                 L"CONTENT_END\n");
    ASSERT_EQ(slide->GetContentObjects().size(), 1u);
    const auto text = slide->GetContentObjects()[0]->GetTextContent();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsExternalText());
    std::vector<CStringW> items;
    for (const auto& item : text->GetItems())
        items.push_back(item->GetText());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], L"a");
    EXPECT_NE(std::dynamic_pointer_cast<TextPlaceholder>(text->GetItems()[1]), nullptr);
    EXPECT_EQ(items[2], L"<html><p class=\"x\">c</p></html>");
    EXPECT_EQ(items[3], L"d");
}

// Bit 0 alone makes a block's media play on a click; an object takes any of
// bits 0 to 3.
TEST(ParserContent, ContentBlockMediaPlaysOnlyWithBitZero)
{
    // The play values for 0x2, 0x8 and 0x10 separate the two readers: an object plays for bits 1
    // and 3 but not bit 4, while a block plays only for bit 0.
    const struct {
        std::uint32_t flags;
        int blockPlay;
        int objectPlay;
    } rows[] = {{0x0, 0, 0}, {0x1, 1, 1}, {0x2, 0, 1}, {0x8, 0, 1}, {0x10, 0, 0}};
    for (const auto& row : rows) {
        const std::wstring flags = L"FLAGS " + std::to_wstring(row.flags) + L"\n";
        // In the second read the FLAGS line stands in the slide body before the object block, and
        // the object's media play value is expected to follow it.
        const auto slide = ReadSlide(L"CONTENT_BEGIN\n" + flags + L"MCIFILE \"m.mp4\"\nCONTENT_END\n");
        ASSERT_EQ(slide->GetContentObjects().size(), 1u);
        ASSERT_NE(slide->GetContentObjects()[0]->GetMediaContent(), nullptr);
        EXPECT_EQ(slide->GetContentObjects()[0]->GetMediaContent()->GetPlayValue(), row.blockPlay) << row.flags;

        const auto object = ReadSlide(flags + L"OBJECT_BEGIN\nMCIFILE \"m.mp4\"\nRECTANGLE 0 0 1 1\nOBJECT_END\n")
                                ->GetAllObjects();
        ASSERT_FALSE(object.empty());
        // The reference form of dynamic_cast throws std::bad_cast if the first item is not an
        // Object, so that case ends the test with an error.
        const auto* media = dynamic_cast<QvCommon::Object&>(*object.front()).GetMediaPart();
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->GetContent()->GetPlayValue(), row.objectPlay) << row.flags;
    }
}

TEST(ParserContent, ContentBlockSpreadsItsFlagsOverItsParts)
{
    // FLAGS 0 comes first and is then overridden. The SEPARATOR line alone is enough to create the
    // text part, so all four parts exist.
    const auto slide = ReadSlide(L"CONTENT_BEGIN\n"
                                 L"IS_GLOBAL 1\nCHANNELMAPFLAGS 1\n"
                                 L"FLAGS 0\n"
                                 L"FLAGS 1128448\n" // 0x113800: the last FLAGS counts
                                 L"BIMAGE \"i.png\"\nMCIFILE \"m.mp4\"\nSEPARATOR \";\"\n"
                                 L"BROWSER_URL \"https://example.org\"\n"
                                 L"CONTENT_END\n");
    ASSERT_EQ(slide->GetContentObjects().size(), 1u);
    const ContentObject& block = *slide->GetContentObjects()[0];
    const auto text = block.GetTextContent();
    const auto image = block.GetImageContent();
    const auto media = block.GetMediaContent();
    const auto browser = block.GetBrowserContent();
    ASSERT_TRUE(text && image && media && browser);

    // 0x113800: bits 11, 12, 13 and 16 for the text, bit 20 for nobody.
    EXPECT_FALSE(text->GetPathMarker());
    EXPECT_FALSE(text->GetWalkFlag());
    EXPECT_TRUE(text->GetStripMarkup());
    EXPECT_FALSE(text->GetBeginMatchCase());
    EXPECT_FALSE(text->GetEndMatchCase());
    EXPECT_FALSE(text->GetKeepBegin());
    EXPECT_FALSE(text->IsRandom());
    EXPECT_FALSE(image->GetPathMarker());
    EXPECT_TRUE(image->GetWalkFlag());
    EXPECT_FALSE(media->GetPathMarker());
    EXPECT_TRUE(media->GetWalkFlag());
    EXPECT_EQ(media->GetPlayValue(), 0);

    // IS_GLOBAL and CHANNELMAPFLAGS each reach only some of the parts: the channel-map flag goes
    // to text, image and media but not the web page, and global goes to media and the web page but
    // not to text or image.
    EXPECT_TRUE(text->GetChannelMapFlag());
    EXPECT_TRUE(image->GetChannelMapFlag());
    EXPECT_TRUE(media->GetChannelMapFlag());
    EXPECT_FALSE(browser->GetChannelMapFlag());
    EXPECT_FALSE(text->IsGlobal());
    EXPECT_FALSE(image->IsGlobal());
    EXPECT_TRUE(media->IsGlobal());
    EXPECT_TRUE(browser->IsGlobal());
}

// A content block inside a content block is not followed: what stands in it
// goes to the outer block, whose end is the inner one's.
TEST(ParserContent, ContentBlocksDoNotNest)
{
    // A thousand nested CONTENT_BEGIN lines still yield one block. The inner NAME replaces the
    // outer one, and the first CONTENT_END closes that block, so the KEYWORD after it lies outside
    // and the keyword stays unset.
    std::wstring nested;
    for (int i = 0; i < 1000; ++i)
        nested += L"CONTENT_BEGIN\n";
    const auto slide = ReadSlide(L"CONTENT_BEGIN\nNAME \"outer\"\n" + nested +
                                 L"NAME \"inner\"\nCONTENT_END\nKEYWORD \"k\"\nCONTENT_END\n");
    ASSERT_EQ(slide->GetContentObjects().size(), 1u);
    EXPECT_EQ(slide->GetContentObjects()[0]->GetName(), std::optional<CStringW>(L"inner"));
    EXPECT_EQ(slide->GetContentObjects()[0]->GetKeyword(), std::nullopt);
}

TEST(ParserContent, UnfinishedContentBlockKeepsItsNameButNoParts)
{
    // kLoopLimit filler tokens come after the block's other tokens, so the limit is reached before
    // CONTENT_END. Neither row ends the slide, since finished is false.
    std::wstring filler;
    for (int i = 0; i < CParser::kLoopLimit; ++i)
        filler += L"x ";
    const struct {
        const char* what;
        std::wstring body;
    } rows[] = {
        {"token limit", L"CONTENT_BEGIN\nNAME \"n\"\nKEYWORD \"k\"\nBIMAGE \"i.png\"\n" + filler + L"CONTENT_END\n"},
        {"end of text", L"CONTENT_BEGIN\nNAME \"n\"\nKEYWORD \"k\"\nBIMAGE \"i.png\"\n"},
    };
    // Whether the block stops at the token limit or at the end of the text, the name and keyword
    // are kept but the image part is not.
    for (const auto& row : rows) {
        const auto slide = ReadSlide(row.body, false);
        ASSERT_EQ(slide->GetContentObjects().size(), 1u) << row.what;
        const ContentObject& block = *slide->GetContentObjects()[0];
        EXPECT_EQ(block.GetName(), std::optional<CStringW>(L"n")) << row.what;
        EXPECT_EQ(block.GetKeyword(), std::optional<CStringW>(L"k")) << row.what;
        EXPECT_EQ(block.GetImageContent(), nullptr) << row.what;
    }
}

// ---- data widgets -------------------------------------------------------------------------------

TEST(ParserContent, WidgetKeywordWithoutItsNumberDropsTheWidget)
{
    // Each keyword is given a quoted string instead of a number, which drops the whole widget and
    // logs one line, with no first field, naming the keyword. A fresh log for each keyword keeps
    // each capture to one read.
    for (const char* keyword :
         {"DURATION", "SHOWED_ELEMENTS", "JUMP_SIZE", "ENABLE_LOOP", "MAX_ELEMENTS", "FEED_IS_JSON"}) {
        QvTest::CapturingLog log;
        const std::wstring line = QvPlatform::Utf8ToWide(keyword) + L" \"3\"\n";
        const auto slide = ReadSlide(L"WIDGET_XML_BEGIN\nWIDGET_NAME \"w\"\n" + line + L"WIDGET_XML_END\n");
        EXPECT_TRUE(slide->GetXmlWidgets().empty()) << keyword;
        EXPECT_EQ(log.lines, (std::vector<QvTest::CapturingLog::Line>{
                                 {std::nullopt,
                                  std::string("CParser::ParseXmlWidget: Error in Xml Widget: No value after ") +
                                      keyword}}));
    }
}

TEST(ParserContent, WidgetKeepsTheFirstUniqueKeyAndBothPageSizeKeywords)
{
    // Only the first unique key is kept. SHOWED_ELEMENTS and JUMP_SIZE both set the page size, so
    // the later 2 wins. FEED_IS_JSON 2 reads as false while ENABLE_LOOP 0x1 reads as true. A
    // repeated mapping path replaces its name in its first place, and an empty name is kept.
    const auto slide = ReadSlide(L"WIDGET_XML_BEGIN\n"
                                 L"XML_UNIQUE_KEYELEMENT \"id\"\nXML_UNIQUE_KEYELEMENT \"guid\"\n"
                                 L"SHOWED_ELEMENTS 4\nJUMP_SIZE 2\n"
                                 L"FEED_IS_JSON 2\nENABLE_LOOP 0x1\n"
                                 L"XML_MAPPING \"/a\" \"x\"\nXML_MAPPING \"/b\" \"\"\nXML_MAPPING \"/a\" \"y\"\n"
                                 L"WIDGET_XML_END\n");
    ASSERT_EQ(slide->GetXmlWidgets().size(), 1u);
    const XmlWidget& widget = *slide->GetXmlWidgets()[0];
    EXPECT_EQ(widget.GetUniqueKeyField(), L"id");
    EXPECT_EQ(widget.GetPageSize(), 2);
    EXPECT_FALSE(widget.IsFeedJson());
    EXPECT_TRUE(widget.IsLoop());
    EXPECT_EQ(widget.GetMappings(),
              (std::vector<XmlWidget::Mapping>{{L"/a", L"y"}, {L"/b", L""}}));
}

TEST(ParserContent, WidgetRefusesOtherTokensOneByOne)
{
    QvTest::CapturingLog log;
    // The BIMAGE keyword and its string are refused as two tokens, each with its own message, yet
    // the widget and its name are kept.
    const auto slide = ReadSlide(L"WIDGET_XML_BEGIN\nWIDGET_NAME \"w\"\nBIMAGE \"x\"\nWIDGET_XML_END\n");
    ASSERT_EQ(slide->GetXmlWidgets().size(), 1u);
    EXPECT_EQ(slide->GetXmlWidgets()[0]->GetName(), L"w");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "CParser::ParseXmlWidget: Error in Xml Widget: Token 40 is not allowed",
                               "CParser::ParseXmlWidget: Error in Xml Widget: Token 10 is not allowed",
                           }));
}

// A widget block inside a widget block is not followed: its keywords go to
// the outer widget, and its end ends the outer one.
TEST(ParserContent, WidgetBlocksDoNotNest)
{
    // Each of the thousand nested WIDGET_XML_BEGIN lines is refused with one message. The inner
    // name replaces the outer one, and the first WIDGET_XML_END closes the widget, so the DURATION
    // after it lies outside and the page duration stays 0.
    QvTest::CapturingLog log;
    std::wstring nested;
    for (int i = 0; i < 1000; ++i)
        nested += L"WIDGET_XML_BEGIN\n";
    const auto slide = ReadSlide(L"WIDGET_XML_BEGIN\nWIDGET_NAME \"outer\"\n" + nested +
                                 L"WIDGET_NAME \"inner\"\nWIDGET_XML_END\nDURATION 3\nWIDGET_XML_END\n");
    ASSERT_EQ(slide->GetXmlWidgets().size(), 1u);
    EXPECT_EQ(slide->GetXmlWidgets()[0]->GetName(), L"inner");
    EXPECT_EQ(slide->GetXmlWidgets()[0]->GetPageDuration(), 0);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "CParser::ParseXmlWidget: Error in Xml Widget: Token 138 is not allowed"),
              1000);
}

TEST(ParserContent, UnclosedWidgetStopsAtTheEndWithOneMessage)
{
    QvTest::CapturingLog log;
    // Without WIDGET_XML_END or END the widget is dropped, and a single message says the end
    // keyword is missing.
    const auto slide = ReadSlide(L"WIDGET_XML_BEGIN\nWIDGET_NAME \"w\"\n", false);
    EXPECT_TRUE(slide->GetXmlWidgets().empty());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "CParser::ParseXmlWidget: Error in Xml Widget: WIDGET_XML_END missing at the end of "
                               "the channel",
                           }));
}

TEST(ParserContent, RunawayWidgetIsDropped)
{
    // The filler holds kLoopLimit + 1 tokens; substr(2) drops one "x " for the first row, so the
    // end keyword comes just within the limit in the first row and just past it in the second.
    std::wstring filler;
    for (int i = 0; i <= CParser::kLoopLimit; ++i)
        filler += L"x ";
    const struct {
        std::wstring filler;
        bool kept;
    } rows[] = {
        {filler.substr(2), true}, // the end keyword is token 5001
        {filler, false},          // and here token 5002
    };
    for (const auto& row : rows) {
        // A fresh log for each row means the count of runaway messages comes from that row's read
        // alone: none when the widget is kept, one when it is dropped.
        QvTest::CapturingLog log;
        const auto slide = ReadSlide(L"WIDGET_XML_BEGIN\n" + row.filler + L"WIDGET_XML_END\n");
        EXPECT_EQ(slide->GetXmlWidgets().size(), row.kept ? 1u : 0u);
        const std::string runaway = "CParser::ParseXmlWidget: Error in Xml Widget: Infinite loop";
        const std::vector<std::string> texts = log.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), runaway), row.kept ? 0 : 1);
    }
}

} // namespace
