// A cloud slide's values carried into its template slide: the template
// decides what can be filled (a value the template does not declare, in its
// kind, is passed over; what no value names keeps the template's setting),
// and each value lands in the model exactly as the slide reads it. The
// template is a channel text read by the channel reader, as the cloud
// channel reads a template's channel file.
#include "Common/cloud/TemplateValues.h"

#include "Common/cloud/ContentDocument.h"
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ImageLayout.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/reader/Parser.h"
#include "ParseJson.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Orvex;

// The slide declares eight variables of different kinds, two XML widgets and three contents:
// "LOGO" with no parts, "photo" with a placed image, and "clip" with a media part of event kind 2.
// The tests below check which of these settings stay as written here.
constexpr const wchar_t* kTemplate = LR"(CHNL 1003
TITLE "Template"
SLIDE "Cloud"
BEGIN
  ID 1
  VAR_BEGIN
    TEXT $title {"Template title"}
    TEXT $body {"Template body"}
    URI $site {"https://example.invalid/"}
    LOCALE $lang {en-US}
    TIME $when {"2026-01-01 00:00:00"}
    COLOR $accent {1 2 3}
    NUMBER $count {1}
    COUNTER $sale {2026-12-24 18:00:00;DD days;up}
  VAR_END
  WIDGET_XML_BEGIN
    WIDGET_NAME "news"
    XML_FEED "template.json"
    XML_ROOT_ELEMENT "$.old"
    XML_ELEMENT_REPLICATE "items"
    XML_ELEMENT_REPLICATE "other"
    XML_MAPPING "$.t" "title"
    XML_MAPPING "$.d" "date"
  WIDGET_XML_END
  WIDGET_XML_BEGIN
    WIDGET_NAME "weather"
    XML_FEED "weather.xml"
    XML_ROOT_ELEMENT "/w"
    XML_MAPPING "temp" "temperature"
    FEED_IS_JSON 1
  WIDGET_XML_END
  CONTENT_BEGIN
    NAME "LOGO"
  CONTENT_END
  CONTENT_BEGIN
    NAME "photo"
    BALIGN LEFT TOP
    BSIZE TILE
    BFOCUS 10 20
    BIMAGE "template.png"
  CONTENT_END
  CONTENT_BEGIN
    NAME "clip"
    MCIFILE "template.mp4"
    MCIEVENT 2
  CONTENT_END
END
)";

// Parses kTemplate afresh for each use, so every case starts from the template's own values; slide
// stays null unless the parser yields exactly one slide, and the tests' null checks catch that.
struct Template {
    ChannelModel model;
    QvLib::SlideList slides;
    std::shared_ptr<QvLib::ISlide> slide;

    Template()
    {
        QvLib::CParser parser;
        parser.ParseChannelText(&model, slides, kTemplate);
        if (slides.size() == 1) slide = slides.front();
    }
    // These accessors dereference their lookups, so they serve only names that kTemplate declares.
    QvLib::VariableManager& Variables() { return slide->GetVariables(); }
    QvLib::ContentObject& Content(const wchar_t* name) { return *slide->FindContentObjectByName(CStringW(name)); }
    QvLib::XmlWidget& Widget(const wchar_t* name) { return *slide->FindXmlWidget(CStringW(name)); }
};

// Builds one value as the content reader would; number matters only for number variables.
std::unique_ptr<OrvexVariable> Variable(const wchar_t* key, std::int32_t type, const wchar_t* value, std::int32_t number = 0)
{
    auto variable = std::make_unique<OrvexVariable>();
    variable->key = key;
    variable->type = type;
    variable->value = value;
    variable->number = number;
    return variable;
}

// ApplyTemplateVariables takes a vector of owned variables, so a single value is wrapped in a
// one-element list.
std::vector<std::unique_ptr<OrvexVariable>> One(std::unique_ptr<OrvexVariable> variable)
{
    std::vector<std::unique_ptr<OrvexVariable>> list;
    list.push_back(std::move(variable));
    return list;
}

// Colours compare as "red green blue" text, so a failure shows all three channels.
std::string Rgb(const QvLib::IColor& color)
{
    return std::to_string(color.GetRed()) + " " + std::to_string(color.GetGreen()) + " " + std::to_string(color.GetBlue());
}

TEST(TemplateValuesTest, EachTextKindSetsTheTextVariableOfItsName)
{
    struct Case {
        std::int32_t type;
        const wchar_t* key;
        const wchar_t* value;
        const wchar_t* expected; // the variable's text afterwards
    };
    // HTML values are wrapped in <html> and </html>, even when empty. "accent" is a colour
    // variable, not a text variable, so nothing is set. The kinds none, counter and 99 fill no
    // text variable, and "title" keeps "Template title".
    const Case cases[] = {
        {kVariableText, L"title", L"Cloud title", L"Cloud title"},
        {kVariableHtml, L"body", L"<b>x</b>", L"<html><b>x</b></html>"},
        {kVariableHtml, L"body", L"", L"<html></html>"},
        {kVariableUri, L"site", L"https://cloud.invalid/a?b=1", L"https://cloud.invalid/a?b=1"},
        {kVariableDateTime, L"when", L"2027-03-04T05:06:07Z", L"2027-03-04T05:06:07Z"},
        {kVariableLocale, L"lang", L"de-CH", L"de-CH"},
        {kVariableText, L"title", L"", L""},
        // Names match as the slide's variables match them: without case.
        {kVariableText, L"TITLE", L"upper", L"upper"},
        // A text for a colour variable finds no text variable.
        {kVariableText, L"accent", L"FF0000", nullptr},
        {kVariableNone, L"title", L"ignored", L"Template title"},
        {kVariableCounter, L"title", L"1;2;up", L"Template title"},
        {99, L"title", L"unknown type", L"Template title"},
    };
    for (const Case& c : cases) {
        Template fixture;
        ASSERT_NE(fixture.slide, nullptr);
        ApplyTemplateVariables(fixture.slide, One(Variable(c.key, c.type, c.value)));
        // When expected is null, the case's key names no text variable, so the check falls back to
        // "title" to show that nothing else was touched.
        const auto variable = fixture.Variables().FindText(CStringW(c.expected ? c.key : L"title"));
        ASSERT_NE(variable, nullptr) << QvPlatform::WideToUtf8(c.value);
        EXPECT_EQ(variable->GetText(), c.expected ? c.expected : L"Template title") << QvPlatform::WideToUtf8(c.value);
        // Every case must leave the template's colour variable at 1 2 3.
        EXPECT_EQ(Rgb(*fixture.Variables().FindColor(CStringW(L"accent"))), "1 2 3");
    }
}

TEST(TemplateValuesTest, AColourIsReadAsHexadecimalUpToTheFirstOtherCharacter)
{
    struct Case {
        const wchar_t* value;
        const char* rgb;
    };
    // Traces: "#12G456" stops at G, leaving hexadecimal 12, which is 18 in blue; "#1234" is
    // 0x1234, so green is 18 and blue is 52; "#AABBCCDD" keeps its low three bytes, 187 204 221;
    // "#F#F#8#0#0#0" shows that a '#' is passed over wherever it stands; "red" and "#" give black.
    const Case cases[] = {
        {L"#FF8000", "255 128 0"}, {L"FF8000", "255 128 0"},   {L"", "0 0 0"},         {L"#", "0 0 0"},
        {L"#ff8000", "255 128 0"}, {L"#F#F#8#0#0#0", "255 128 0"}, {L"#12G456", "0 0 18"}, {L"red", "0 0 0"},
        {L"#00FF00 ", "0 255 0"},  {L"#1234", "0 18 52"},       {L"#AABBCCDD", "187 204 221"},
        // Beyond 32 bits the number saturates: white, never a wrapped colour.
        {L"#123456789", "255 255 255"},
    };
    for (const Case& c : cases) {
        // ColorFromText and the applied colour variable must agree for every text.
        EXPECT_EQ(Rgb(ColorFromText(c.value)), c.rgb) << QvPlatform::WideToUtf8(c.value);
        Template fixture;
        ApplyTemplateVariables(fixture.slide, One(Variable(L"accent", kVariableColor, c.value)));
        EXPECT_EQ(Rgb(*fixture.Variables().FindColor(CStringW(L"accent"))), c.rgb) << QvPlatform::WideToUtf8(c.value);
    }
    // A colour for a text variable of that name finds no colour variable.
    Template fixture;
    ApplyTemplateVariables(fixture.slide, One(Variable(L"title", kVariableColor, L"#FFFFFF")));
    EXPECT_EQ(fixture.Variables().FindText(CStringW(L"title"))->GetText(), L"Template title");
}

TEST(TemplateValuesTest, ANumberSetsTheNumberVariableToItsWholeNumber)
{
    // The whole number is copied as it stands, from 0 and -3 up to 2147483647.
    for (const std::int32_t number : {7, 0, -3, 2147483647}) {
        Template fixture;
        // The value text plays no part.
        ApplyTemplateVariables(fixture.slide, One(Variable(L"count", kVariableNumber, L"99", number)));
        EXPECT_EQ(fixture.Variables().FindNumber(CStringW(L"count"))->GetValue(), number);
    }
    Template fixture;
    // A number for an undeclared name leaves count at its template value of 1.
    ApplyTemplateVariables(fixture.slide, One(Variable(L"missing", kVariableNumber, L"", 5)));
    EXPECT_EQ(fixture.Variables().FindNumber(CStringW(L"count"))->GetValue(), 1);
}

TEST(TemplateValuesTest, ACounterTakesTargetFormatAndDirectionFromThreePieces)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* target;
        const wchar_t* format;
        std::int32_t direction; // 1 counts down
    };
    // Pieces are split at ';' and empty ones dropped, so ";;100;;%d;;up" reads as 100, %d and up.
    // Direction is 0 for up in any case and 1 for any other third piece, "sideways" included.
    // Pieces after the third are ignored.
    const Case cases[] = {
        {L"100;%d;Up", L"100", L"%d", 0},
        {L"100;%d;down", L"100", L"%d", 1},
        {L"100;%d;sideways", L"100", L"%d", 1},
        {L";;100;;%d;;up", L"100", L"%d", 0},
        {L"100;%d;UP;extra", L"100", L"%d", 0},
        {L"2027-01-01 00:00:00;DD days HH:MM;up;", L"2027-01-01 00:00:00", L"DD days HH:MM", 0},
        // Fewer than three pieces: the template's counter is left as it is.
        {L"100;%d", L"2026-12-24 18:00:00", L"DD days", 0},
        {L";;;", L"2026-12-24 18:00:00", L"DD days", 0},
        {L"", L"2026-12-24 18:00:00", L"DD days", 0},
    };
    for (const Case& c : cases) {
        Template fixture;
        ApplyTemplateVariables(fixture.slide, One(Variable(L"sale", kVariableCounter, c.value)));
        // FindCounter's result is cast to CounterVariable to reach the target, format and
        // direction getters.
        const auto counter = std::dynamic_pointer_cast<QvLib::CounterVariable>(fixture.Variables().FindCounter(CStringW(L"sale")));
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->GetTarget(), c.target) << QvPlatform::WideToUtf8(c.value);
        EXPECT_EQ(counter->GetFormat(), c.format) << QvPlatform::WideToUtf8(c.value);
        EXPECT_EQ(counter->GetDirection(), c.direction) << QvPlatform::WideToUtf8(c.value);
    }
}

TEST(TemplateValuesTest, VariablesApplyInOrderAndALaterOneWins)
{
    Template fixture;
    std::vector<std::unique_ptr<OrvexVariable>> list;
    list.push_back(Variable(L"title", kVariableText, L"first"));
    // A null entry in the list is passed over.
    list.push_back(nullptr);
    list.push_back(Variable(L"accent", kVariableColor, L"#102030"));
    list.push_back(Variable(L"title", kVariableHtml, L"second"));
    ApplyTemplateVariables(fixture.slide, list);
    // The two values for title apply in list order, so the later HTML one is what remains.
    EXPECT_EQ(fixture.Variables().FindText(CStringW(L"title"))->GetText(), L"<html>second</html>");
    // "#102030" gives 16 32 48.
    EXPECT_EQ(Rgb(*fixture.Variables().FindColor(CStringW(L"accent"))), "16 32 48");
    // No slide: nothing to fill, nothing breaks.
    ApplyTemplateVariables(nullptr, list);
}

// ---- media items ----------------------------------------------------------------------------

std::unique_ptr<OrvexMediaItem> Item(const wchar_t* key, const wchar_t* mime, const wchar_t* url,
                                     std::unique_ptr<OrvexMediaOptions> options = nullptr)
{
    // Builds a media item as the content reader would; options may be null.
    auto item = std::make_unique<OrvexMediaItem>();
    item->key = key;
    item->mime_type = mime;
    item->file_url = url;
    item->SetOptions(std::move(options));
    return item;
}

std::unique_ptr<OrvexMediaOptions> Options(std::int32_t fit, std::int32_t h, std::int32_t v, std::uint32_t x,
                                           std::uint32_t y, bool muted)
{
    auto options = std::make_unique<OrvexMediaOptions>();
    options->objectFit = fit;
    options->horizontalAlignment = h;
    options->verticalAlignment = v;
    options->positionX = x;
    options->positionY = y;
    options->muted = muted;
    return options;
}

// Moves each argument, nullptr included, into one list in argument order.
template <class... Owned> std::vector<std::unique_ptr<OrvexMediaItem>> Items(Owned... items)
{
    std::vector<std::unique_ptr<OrvexMediaItem>> list;
    (list.push_back(std::move(items)), ...);
    return list;
}

TEST(TemplateValuesTest, APictureFillsTheImagePartOfTheContentNamedWithoutRegardToCase)
{
    Template fixture;
    // "Logo" fills the content named "LOGO", which had no image part. Fit 1 is expected to become
    // IMAGE_CROP, the alignments 2 and 1 pass through, and positions 30 and 70 become a given
    // focus point.
    ApplyTemplateContentItems(fixture.slide, Items(Item(L"Logo", L"image/png", L"https://cdn.invalid/logo.png",
                                                        Options(1, 2, 1, 30, 70, false))));
    const auto image = fixture.Content(L"LOGO").GetImageContent();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSourceText(), L"https://cdn.invalid/logo.png");
    const ImagePosition& position = image->GetImageLayout().GetPosition();
    EXPECT_EQ(position.GetSizeMode(), IMAGE_CROP);
    EXPECT_EQ(position.GetHorizontalAlign(), 2);
    EXPECT_EQ(position.GetVerticalAlign(), 1);
    ASSERT_NE(position.GetFocusPoint(), nullptr);
    EXPECT_EQ(position.GetFocusPoint()->GetX()->GetValue(), 30);
    EXPECT_EQ(position.GetFocusPoint()->GetY()->GetValue(), 70);
    EXPECT_TRUE(position.IsFocusGiven());
    // A picture adds no media part.
    EXPECT_EQ(fixture.Content(L"LOGO").GetMediaContent(), nullptr);
}

TEST(TemplateValuesTest, APictureWithoutOptionsKeepsTheTemplatesPlacement)
{
    Template fixture;
    // An empty mime type is a picture too.
    ApplyTemplateContentItems(fixture.slide, Items(Item(L"photo", L"", L"https://cdn.invalid/p.jpg")));
    const auto image = fixture.Content(L"photo").GetImageContent();
    EXPECT_EQ(image->GetSourceText(), L"https://cdn.invalid/p.jpg");
    const ImagePosition& position = image->GetImageLayout().GetPosition();
    // Without options, the template's BSIZE TILE, its BALIGN LEFT TOP (read back as 1 and 1) and
    // its BFOCUS x of 10 stay; only the source changes.
    EXPECT_EQ(position.GetSizeMode(), IMAGE_TILE);
    EXPECT_EQ(position.GetHorizontalAlign(), 1);
    EXPECT_EQ(position.GetVerticalAlign(), 1);
    EXPECT_EQ(position.GetFocusPoint()->GetX()->GetValue(), 10);

    // A position beyond the signed range keeps the largest signed value.
    ApplyTemplateContentItems(fixture.slide, Items(Item(L"photo", L"image/jpeg", L"https://cdn.invalid/p2.jpg",
                                                        Options(0, 0, 0, 4294967295u, 0, false))));
    // position was taken before this second apply, so these expectations rely on the same image
    // part being changed in place; fit 0 gives IMAGE_FIT.
    EXPECT_EQ(position.GetSizeMode(), IMAGE_FIT);
    EXPECT_EQ(position.GetFocusPoint()->GetX()->GetValue(), 2147483647);
    EXPECT_EQ(position.GetFocusPoint()->GetY()->GetValue(), 0);
}

TEST(TemplateValuesTest, APictureBesideAMediaPartLeavesTheMediaAlone)
{
    Template fixture;
    ApplyTemplateContentItems(fixture.slide, Items(Item(L"clip", L"image/png", L"https://cdn.invalid/poster.png")));
    QvLib::ContentObject& clip = fixture.Content(L"clip");
    ASSERT_NE(clip.GetImageContent(), nullptr);
    EXPECT_EQ(clip.GetImageContent()->GetSourceText(), L"https://cdn.invalid/poster.png");
    // The added image part has no placement of its own.
    EXPECT_FALSE(clip.GetImageContent()->GetImageLayout().GetPosition().IsGiven());
    // The template's media file and its event kind 2 stay.
    EXPECT_EQ(clip.GetMediaContent()->GetSourceText(), L"template.mp4");
    EXPECT_EQ(clip.GetMediaContent()->GetEventKind(), 2);
}

TEST(TemplateValuesTest, AVideoFillsTheMediaPartANewOneStartingWithTheSlide)
{
    struct Case {
        const char* name;
        const wchar_t* content;
        std::unique_ptr<OrvexMediaOptions> options;
        std::int32_t event;
        bool muted;
    };
    // Each case owns its options, so the array is not const and each case's options are moved out
    // once. A new media part gets event kind 1, and its muted state follows the options; with no
    // options it is not muted.
    Case cases[] = {
        {"new part, muted", L"LOGO", Options(0, 0, 0, 50, 50, true), 1, true},
        {"new part, not muted", L"logo", Options(0, 0, 0, 50, 50, false), 1, false},
        {"new part, no options", L"Logo", nullptr, 1, false},
        // An existing media part keeps its settings, muted or not.
        {"template's part", L"clip", Options(0, 0, 0, 50, 50, true), 2, false},
    };
    for (Case& c : cases) {
        Template fixture;
        ApplyTemplateContentItems(fixture.slide, Items(Item(c.content, L"video/mp4", L"https://cdn.invalid/v.mp4",
                                                            std::move(c.options))));
        // The names differ in case from "LOGO", so the lookup used here ignores case.
        QvLib::ContentObject& content = *fixture.slide->FindContentObjectByNameNoCase(CStringW(c.content));
        const auto media = content.GetMediaContent();
        ASSERT_NE(media, nullptr) << c.name;
        EXPECT_EQ(media->GetSourceText(), L"https://cdn.invalid/v.mp4") << c.name;
        EXPECT_EQ(media->GetEventKind(), c.event) << c.name;
        EXPECT_EQ(media->GetPlayValue(), 0) << c.name;
        EXPECT_EQ(media->GetMediaFlag2(), c.muted) << c.name;
        // Bit 0x800000 of the flags must follow the muted setting, and bit 0x1 must be clear in
        // every case.
        EXPECT_EQ((media->GetFlagsBits() & 0x800000u) != 0, c.muted) << c.name;
        EXPECT_EQ(media->GetFlagsBits() & 0x1u, 0u) << c.name;
    }
}

TEST(TemplateValuesTest, AnItemForNoContentIsPassedOver)
{
    Template fixture;
    // "nothing" names no content and the null entry is skipped; application/pdf is no picture.
    ApplyTemplateContentItems(fixture.slide, Items(Item(L"nothing", L"image/png", L"https://cdn.invalid/x.png"), nullptr,
                                                   Item(L"photo", L"application/pdf", L"https://cdn.invalid/doc.pdf")));
    // photo's image part keeps its template source.
    EXPECT_EQ(fixture.Content(L"photo").GetImageContent()->GetSourceText(), L"template.png");
    // Any other media goes to the media part.
    EXPECT_EQ(fixture.Content(L"photo").GetMediaContent()->GetSourceText(), L"https://cdn.invalid/doc.pdf");
    // The skipped "nothing" item changes nothing elsewhere: LOGO still has no image part.
    EXPECT_EQ(fixture.Content(L"LOGO").GetImageContent(), nullptr);
}

// ---- widgets --------------------------------------------------------------------------------

std::unique_ptr<OrvexDataSource> Source(const wchar_t* key, const wchar_t* url, const wchar_t* root, std::int32_t type,
                                        std::vector<std::pair<std::wstring, std::wstring>> mappings)
{
    // Builds a widget data source; SetFieldMapping adds each field-to-path pair in turn.
    auto source = std::make_unique<OrvexDataSource>();
    source->key = key;
    source->url = url;
    source->item_root_path = root;
    source->sourceType = type;
    for (const auto& [field, path] : mappings) source->SetFieldMapping(field, path);
    return source;
}

// Moves each argument, nullptr included, into one list in argument order.
template <class... Owned> std::vector<std::unique_ptr<OrvexDataSource>> Sources(Owned... sources)
{
    std::vector<std::unique_ptr<OrvexDataSource>> list;
    (list.push_back(std::move(sources)), ...);
    return list;
}

TEST(TemplateValuesTest, ASourceFeedsItsWidgetAndReplacesOnlyTheMappingsItNames)
{
    QvTest::CapturingLog log;
    Template fixture;
    // Source type 1 sets the JSON flag. Mappings match by the field they fill: "title" gets the
    // path "headline", "date" with an empty path keeps "$.d", "items" renames the replicate
    // element "items" to "data.entries", and "unused" and "Other" name nothing; "Other" differs in
    // case from "other".
    SetWidgets(fixture.slide,
               Sources(Source(L"news", L"https://feeds.invalid/n?a=1&b=%20", L"data.entries", 1,
                              {{L"title", L"headline"}, {L"items", L"data.entries"}, {L"date", L""},
                               {L"unused", L"$.u"}, {L"Other", L"x"}})));
    QvLib::XmlWidget& news = fixture.Widget(L"news");
    EXPECT_EQ(news.GetFeed()->GetText(), L"https://feeds.invalid/n?a=1&b=%20");
    // The source's root replaces the template's "$.old".
    EXPECT_EQ(news.GetRootPath(), L"data.entries");
    EXPECT_TRUE(news.IsFeedJson());
    const std::vector<QvLib::XmlWidget::Mapping> mappings = {{CStringW(L"headline"), CStringW(L"title")},
                                                             {CStringW(L"$.d"), CStringW(L"date")}};
    EXPECT_EQ(news.GetMappings(), mappings);
    EXPECT_EQ(news.GetReplicateNames(), (std::vector<CStringW>{CStringW(L"data.entries"), CStringW(L"other")}));
    // The log gives the feed and root, then each template mapping with its old path, then the
    // replicate names as they stood before replacement.
    const std::vector<std::string> lines = {
        "SetWidgets: Feed: https://feeds.invalid/n?a=1&b=%20 ; Root: data.entries",
        "SetWidgets: mapping element: title : $.t",
        "SetWidgets: mapping element: date : $.d",
        "SetWidgets: replicate element: items",
        "SetWidgets: replicate element: other",
    };
    EXPECT_EQ(log.Texts(), lines);
    // No logged line carries a mask.
    for (const auto& line : log.lines) EXPECT_FALSE(line.mask.has_value());
}

TEST(TemplateValuesTest, AnXmlSourceClearsTheJsonFlagAndAMissingWidgetIsLogged)
{
    QvTest::CapturingLog log;
    Template fixture;
    // "News" differs in case from "news", so it is logged as not found; the null entry is skipped;
    // the weather source has type 0.
    SetWidgets(fixture.slide, Sources(Source(L"News", L"n.xml", L"", 0, {}), nullptr,
                                      Source(L"weather", L"https://w.invalid/%s%d", L"/rss", 0, {{L"temperature", L"t"}})));
    EXPECT_EQ(log.Texts().at(0), "SetWidgets: Widget not found: News");
    // The name compares exactly: "news" keeps its template feed.
    EXPECT_EQ(fixture.Widget(L"news").GetFeed()->GetText(), L"template.json");
    QvLib::XmlWidget& weather = fixture.Widget(L"weather");
    EXPECT_FALSE(weather.IsFeedJson());
    EXPECT_EQ(weather.GetFeed()->GetText(), L"https://w.invalid/%s%d");
    EXPECT_EQ(weather.GetRootPath(), L"/rss");
    // The field "temperature" replaces the template's path "temp" with "t".
    EXPECT_EQ(weather.GetMappings(), (std::vector<QvLib::XmlWidget::Mapping>{{CStringW(L"t"), CStringW(L"temperature")}}));
    // The address is written as it stands, never taken as a format.
    EXPECT_EQ(log.Texts().at(1), "SetWidgets: Feed: https://w.invalid/%s%d ; Root: /rss");
}

// ---- whole documents ------------------------------------------------------------------------

TEST(TemplateValuesTest, ValuesOfAnyKindFromADocumentNeverReachBeyondTheTemplate)
{
    // Every value of a thingie replaced in turn by a value of each other
    // kind, read and filled into the template: whatever the values, the
    // template keeps its own set of variables, contents and widget fields.
    const std::string whole = R"({"data":[{"type":"thingie","id":"T","attributes":{
        "variables":[{"attributes":{"key":"title","value":"x","type":"text"}},
                     {"attributes":{"key":"accent","value":"#102030","type":"color"}},
                     {"attributes":{"key":"count","value":3,"type":"number"}},
                     {"attributes":{"key":"sale","value":"1;2;up","type":"counter"}}],
        "media":[{"attributes":{"key":"logo","file_url":"u","mime_type":"video/mp4",
                   "options":{"object_fit":"tile","position_x":0.5,"muted":true}}}],
        "widgets":[{"attributes":{"key":"news","url":"f","source_type":"json","item_root_path":"r",
                     "field_mappings":[{"title":"h"},{"items":"e"}]}}]}}]})";
    // Counts each thingie read and applied across all mutated documents; more than 100 shows that
    // the replacements still left documents the reader turns into thingies.
    int filled = 0;
    // Each scalar after ':' in whole is replaced in turn by null, numbers, texts (one of them a
    // widget name), arrays, an empty object and a boolean; only texts that still parse are
    // checked.
    QvTest::ForEachValueReplaced(
        whole, {"null", "7", "-1.5e300", "\"\"", "\"news\"", "[]", "{}", "[[{}]]", "true"},
        [&filled](const rapidjson::Document& document, const std::string& mutated) {
            const auto content = ReadOrvexContent(document);
            // A fresh template for each mutated document, so the checks see only what this
            // document did.
            Template fixture;
            for (const auto& thingie : content->Thingies()) {
                ApplyTemplateVariables(fixture.slide, thingie->variables);
                ApplyTemplateContentItems(fixture.slide, thingie->mediaItems);
                SetWidgets(fixture.slide, thingie->dataSources);
                ++filled;
            }
            QvLib::XmlWidget& news = fixture.Widget(L"news");
            // news must keep its two mappings and two replicate names and weather its one mapping;
            // no content named "news" appears from the widget key, and "accent" never becomes a
            // text variable.
            EXPECT_EQ(news.GetMappings().size(), 2u) << mutated;
            EXPECT_EQ(news.GetReplicateNames().size(), 2u) << mutated;
            EXPECT_EQ(fixture.Widget(L"weather").GetMappings().size(), 1u) << mutated;
            EXPECT_EQ(fixture.slide->FindContentObjectByNameNoCase(CStringW(L"news")), nullptr) << mutated;
            EXPECT_EQ(fixture.Variables().FindText(CStringW(L"accent")), nullptr) << mutated;
        });
    EXPECT_GT(filled, 100);
}

} // namespace
