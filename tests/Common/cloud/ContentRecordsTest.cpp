// The readers of the cloud content records over tables of resources: the
// JSON kind decides what is taken ("42" is a text, 42 a number, 1 is not a
// floating number but 1.0 is), unknown values keep the defaults, and no
// document of the wrong shape makes a reader look where it should not.
#include "Common/cloud/ContentRecords.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Win/Encoding.h"
#include "ParseJson.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <locale.h>

namespace {

using namespace Orvex;

// Every document here goes through QvTest::ParseJson, so a test text that fails to parse fails the
// test instead of reaching a reader as an empty document.
rapidjson::Document Parse(const std::string& text) { return QvTest::ParseJson(text); }

TEST(ContentRecordsTest, AVariableTakesEachValueByItsKind)
{
    // One attributes object per case, with the key, text value, kind and whole number the reader
    // is expected to leave in the variable.
    struct Case {
        const char* attributes;
        const wchar_t* key;
        const wchar_t* value;
        std::int32_t type;
        std::int32_t number;
    };
    // Traced by kind: 42 as a number fills number and leaves value empty, while "42" as a text
    // fills value and leaves number at 0; "boolean" is no known kind, so the type stays
    // kVariableNone; 4.5 and 4294967296 fill nothing, the second lying beyond the 32-bit range;
    // with duplicate members the later "uri" and "b" are the ones read.
    const Case cases[] = {
        {R"({"key":"title","value":"Hello","type":"html"})", L"title", L"Hello", kVariableHtml, 0},
        {R"({"key":"n","value":42,"type":"number"})", L"n", L"", kVariableNumber, 42},
        {R"({"key":"n","value":"42","type":"number"})", L"n", L"42", kVariableNumber, 0},
        {R"({"key":"b","value":true,"type":"boolean"})", L"b", L"", kVariableNone, 0},
        {R"({"key":"f","value":4.5,"type":"counter"})", L"f", L"", kVariableCounter, 0},
        {R"({"key":"big","value":4294967296,"type":"number"})", L"big", L"", kVariableNumber, 0},
        {R"({"key":1,"value":null,"type":["text"]})", L"", L"", kVariableNone, 0},
        {R"({"type":"color","type":"uri","key":"a","key":"b"})", L"b", L"", kVariableUri, 0},
        {R"({"type":"date_time"})", L"", L"", kVariableDateTime, 0},
        {R"({"type":"locale"})", L"", L"", kVariableLocale, 0},
        {R"({"type":"text"})", L"", L"", kVariableText, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Each case is wrapped in a variable resource, {"type":"variable","attributes":...}, the
        // shape in which the reader finds its attributes.
        const auto document = Parse(std::string(R"({"type":"variable","attributes":)") + c.attributes + "}");
        const auto variable = ReadOrvexVariable(document);
        EXPECT_EQ(variable->key, c.key);
        EXPECT_EQ(variable->value, c.value);
        EXPECT_EQ(variable->type, c.type);
        EXPECT_EQ(variable->number, c.number);
    }
}

TEST(ContentRecordsTest, MediaItemsAndTheirOptions)
{
    // The id read is the one inside attributes, "m-7", not the outer "outer".
    const auto document = Parse(R"({"id":"outer","attributes":{"id":"m-7","key":"Picture","file_url":"https://cdn/a.jpg",
        "thumb_url":"https://cdn/t.jpg","mime_type":"image/jpeg","is_uploaded_at":133485408000000000,
        "options":{"object_fit":"tile","horizontal_alignment":"left","vertical_alignment":"bottom",
                   "position_x":0.333,"position_y":1.0,"muted":true}}})");
    const auto item = ReadOrvexMediaItem(document);
    EXPECT_EQ(item->id, L"m-7");
    EXPECT_EQ(item->key, L"Picture");
    EXPECT_EQ(item->file_url, L"https://cdn/a.jpg");
    EXPECT_EQ(item->thumb_url, L"https://cdn/t.jpg");
    // is_uploaded_at becomes the item's timestamp unchanged.
    EXPECT_EQ(item->timestamp, 133485408000000000LL);
    EXPECT_TRUE(item->IsImage());
    ASSERT_NE(item->GetOptions(), nullptr);
    const OrvexMediaOptions& options = *item->GetOptions();
    // The expected numbers trace the texts: "tile" gives object fit 3, "left" gives horizontal 1,
    // "bottom" gives vertical 2, and the fractions 0.333 and 1.0 give positions 33 and 100.
    EXPECT_EQ(options.objectFit, 3);
    EXPECT_EQ(options.horizontalAlignment, 1);
    EXPECT_EQ(options.verticalAlignment, 2);
    EXPECT_EQ(options.positionX, 33u);
    EXPECT_EQ(options.positionY, 100u);
    EXPECT_TRUE(options.muted);
}

TEST(ContentRecordsTest, MediaOptionsKeepTheirDefaultsForValuesOfAnotherKind)
{
    struct Case {
        const char* options;
        std::int32_t fit;
        std::uint32_t x;
        std::uint32_t y;
        bool muted;
    };
    // The defaults are fit 2, positions 50 and not muted. "contain" gives fit 0 and "fill" gives
    // 1; positions 1 and 0 are integers, not floating numbers, and keep 50; 0.5 gives 50 and -0.25
    // gives 0; 1 for muted, 2 for object_fit and "0.5" for a position are of another kind and keep
    // their defaults.
    const Case cases[] = {
        {R"({})", 2, 50, 50, false},
        {R"({"object_fit":"contain"})", 0, 50, 50, false},
        {R"({"object_fit":"fill","position_x":1,"position_y":0})", 1, 50, 50, false},
        {R"({"position_x":0.5,"position_y":-0.25})", 2, 50, 0, false},
        {R"({"position_x":1e300,"position_y":1e30,"muted":1})", 2, 50, 4294967295u, false},
        {R"({"object_fit":2,"muted":"true","position_x":"0.5"})", 2, 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto options = ReadMediaOptions(Parse(c.options));
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->objectFit, c.fit);
        EXPECT_EQ(options->positionX, c.x);
        EXPECT_EQ(options->positionY, c.y);
        EXPECT_EQ(options->muted, c.muted);
    }
    // Options that are no object give a null pointer rather than a set of defaults.
    for (const char* notAnObject : {"[]", "null", "3", "\"fill\""})
        EXPECT_EQ(ReadMediaOptions(Parse(notAnObject)), nullptr);
}

TEST(ContentRecordsTest, AMediaItemIsAPictureByItsMimeType)
{
    // The cases expect an empty mime type to count as a picture, "application/x-image" to count
    // too, and the case of "Image/PNG" to matter.
    for (const auto& [mime, image] : std::vector<std::pair<std::wstring, bool>>{
             {L"", true}, {L"image/png", true}, {L"application/x-image", true}, {L"video/mp4", false}, {L"Image/PNG", false}}) {
        OrvexMediaItem item;
        item.mime_type = mime;
        EXPECT_EQ(item.IsImage(), image) << QvPlatform::WideToUtf8(mime);
    }
}

TEST(ContentRecordsTest, ADataSourceMapsItsFieldsBelowTheItemRoot)
{
    // Field paths are read relative to item_root_path: "data/items/title" becomes "title",
    // "/data/items/image/url" becomes "image/url", and "data/itemsdata/items/x" loses the root
    // twice to become "x". The number under "n", the empty object, the empty field name and the
    // bare 3 add nothing, which leaves three mappings.
    const auto document = Parse(R"({"attributes":{"key":"News","url":"https://feed/x.json","item_root_path":"data/items",
        "source_type":"json","field_mappings":[{"headline":"data/items/title"},{"n":5,"img":"/data/items/image/url"},{},
        {"":"ignored"},3,{"twice":"data/itemsdata/items/x"}]}})");
    const auto source = ReadOrvexDataSource(document);
    EXPECT_EQ(source->key, L"News");
    EXPECT_EQ(source->url, L"https://feed/x.json");
    // "json" gives source type 1.
    EXPECT_EQ(source->sourceType, 1);
    EXPECT_EQ(source->GetFieldMapping(L"headline"), L"title");
    EXPECT_EQ(source->GetFieldMapping(L"img"), L"image/url");
    EXPECT_EQ(source->GetFieldMapping(L"twice"), L"x");
    EXPECT_EQ(source->GetFieldMapping(L"n"), L"");
    EXPECT_EQ(source->FieldMappings().size(), 3u);

    // The source type compares with case, so "JSON" keeps 0; field_mappings as an object rather
    // than an array adds no mapping; a top-level array gives a source with an empty key.
    EXPECT_EQ(ReadOrvexDataSource(Parse(R"({"attributes":{"source_type":"JSON"}})"))->sourceType, 0);
    EXPECT_EQ(ReadOrvexDataSource(Parse(R"({"attributes":{"field_mappings":{"a":"b"}}})"))->FieldMappings().size(), 0u);
    EXPECT_EQ(ReadOrvexDataSource(Parse("[1,2]"))->key, L"");
}

TEST(ContentRecordsTest, AColourThemeIsANamedGroupOfColourVariables)
{
    // The resource id becomes the theme's name, and each attribute becomes one colour variable;
    // the number 5 still makes a variable, with an empty value.
    const auto theme = ReadColorTheme(Parse(R"({"type":"color_theme","id":"Ocean",
        "attributes":{"header_background_color":"#003366","text_color":5}})"));
    EXPECT_EQ(theme->GetName(), L"Ocean");
    ASSERT_EQ(theme->Variables().size(), 2u);
    const OrvexVariable* header = theme->FindVariable(L"header_background_color");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->value, L"#003366");
    EXPECT_EQ(header->type, kVariableColor);
    EXPECT_EQ(theme->FindVariable(L"text_color")->value, L"");
    // Variable names are looked up with case.
    EXPECT_EQ(theme->FindVariable(L"Text_color"), nullptr);
}

TEST(ContentRecordsTest, AnIsoTimeIsReadAsUtcWhateverTheLocaleAndZone)
{
    // A New York zone and a comma locale are set for the test's scope, so a parser that leaned on
    // local time or on a locale's number format would miss these expectations.
    QvTest::ScopedEnv zone("TZ", "America/New_York");
    QvTest::ScopedCommaLocale locale;
    struct Case {
        const wchar_t* text;
        ULONGLONG expected;
    };
    // Offsets are taken off to reach UTC: 12:00+02:00 is 10:00 and 12:00-0530 is 17:30, while a
    // time with Z or with no zone stays 12:00; text that is no time, even with an offset, and the
    // empty text leave the timestamp at 0.
    const Case cases[] = {
        {L"2023-05-01T12:00:00+02:00", QvPlatform::TicksFromCivil(2023, 5, 1, 10)},
        {L"2023-05-01T12:00:00Z", QvPlatform::TicksFromCivil(2023, 5, 1, 12)},
        {L"2023-05-01T12:00:00", QvPlatform::TicksFromCivil(2023, 5, 1, 12)},
        {L"2023-05-01T12:00:00-0530", QvPlatform::TicksFromCivil(2023, 5, 1, 17, 30)},
        {L"not a time+02:00", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        OrvexDataSource source;
        SetTimestampFromIso(source, c.text);
        EXPECT_EQ(source.timestamp, static_cast<std::int64_t>(c.expected)) << QvPlatform::WideToUtf8(c.text);
    }
}

TEST(ContentRecordsTest, ResourcesOfTheWrongShapeAreReadWithoutHarm)
{
    // Top-level values that are no object, attributes that are an array, a text or null, and
    // options that are an array holding an object.
    const char* shapes[] = {"null", "[]", "7", R"({"attributes":[]})", R"({"attributes":"x"})",
                            R"({"attributes":{"options":[1,{"object_fit":"fill"}]}})", R"({"attributes":null})"};
    for (const char* shape : shapes) {
        const auto document = Parse(shape);
        EXPECT_EQ(ReadOrvexVariable(document)->type, kVariableNone);
        EXPECT_EQ(ReadOrvexMediaItem(document)->GetOptions(), nullptr);
        EXPECT_TRUE(ReadOrvexDataSource(document)->FieldMappings().empty());
        // An attributes object is a theme's colours, whatever they hold.
        const bool colours = std::string(shape).find("options") != std::string::npos;
        // Of these shapes only the one with an attributes object holds a member, so only that one
        // yields a single colour variable.
        EXPECT_EQ(ReadColorTheme(document)->Variables().size(), colours ? 1u : 0u);
    }
}

} // namespace
