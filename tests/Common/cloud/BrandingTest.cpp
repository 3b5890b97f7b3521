// The branding and the font set: the fixed variables and the logo made from
// either form of the branding (appended in document order, so a later one
// wins for its users), the logo's time stamp whatever the member order, and
// font variables whose files stay inside the font set's folder.
#include "Common/cloud/Branding.h"

#include "Lib/logic/Variables.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Win/Encoding.h"
#include "ParseJson.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using namespace Orvex;

rapidjson::Document Parse(const std::string& text) { return QvTest::ParseJson(text); }

// Renders each variable as key=value/type/number, so one vector comparison checks order and every
// field. A logo size of 120, for example, appears as "branding_logoSize=/4/120".
std::vector<std::wstring> Described(const OrvexBranding& branding)
{
    std::vector<std::wstring> out;
    for (const auto& variable : branding.Variables())
        out.push_back(variable->key + L"=" + variable->value + L"/" + std::to_wstring(variable->type) + L"/" +
                      std::to_wstring(variable->number));
    return out;
}

// The numeric background_color still yields a branding_background variable, with an empty value.
// The unknown member yields none.
TEST(BrandingTest, TheVariablesComeInDocumentOrder)
{
    const auto branding = ReadOrvexBranding(Parse(R"({"type":"branding","attributes":{
        "foreground_color":"#112233","color_theme":{"id":"t","attributes":{"header_foreground_color":"#445566",
        "header_background_color":"#778899"}},"background_color":7,"player_logo_size":120,"unknown":"x"}})"));
    EXPECT_EQ(Described(*branding),
              (std::vector<std::wstring>{L"branding_foreground=#112233/1/0", L"branding_background=#778899/1/0",
                                         L"branding_foreground=#445566/1/0", L"branding_background=/1/0",
                                         L"branding_logoSize=/4/120"}));
}

// Only an integer that fits an int is taken. A fraction, a quoted number, 4294967296 and null all
// read as 0, while -3 is kept as it is.
TEST(BrandingTest, ALogoSizeIsAWholeNumberOnly)
{
    for (const auto& [size, number] : std::vector<std::pair<std::string, int>>{
             {"120", 120}, {"120.5", 0}, {"\"120\"", 0}, {"-3", -3}, {"4294967296", 0}, {"null", 0}}) {
        const auto branding = ReadOrvexBranding(Parse("{\"player_logo_size\":" + size + "}"));
        ASSERT_EQ(branding->Variables().size(), 1u) << size;
        EXPECT_EQ(branding->Variables()[0]->number, number) << size;
    }
}

// Both texts name the same instant, since 12:00 at +02:00 is 10:00 UTC. In the second text the
// time member comes before the logo, so the stamp reaches the logo item in either order.
TEST(BrandingTest, TheLogoTakesTheBrandingTimeWhateverTheOrder)
{
    const auto expected = static_cast<std::int64_t>(QvPlatform::TicksFromCivil(2023, 5, 1, 10));
    for (const char* text : {R"({"logo":"https://cdn/logo.png","last_modified_at":"2023-05-01T12:00:00+02:00"})",
                             R"({"logo_updated_at":"2023-05-01T10:00:00Z","logo":"https://cdn/logo.png"})"}) {
        SCOPED_TRACE(text);
        const auto branding = ReadOrvexBranding(Parse(text));
        EXPECT_EQ(branding->GetTimestamp(), expected);
        ASSERT_EQ(branding->MediaItems().size(), 1u);
        const OrvexMediaItem& logo = *branding->MediaItems()[0];
        EXPECT_EQ(logo.timestamp, expected);
        EXPECT_EQ(logo.key, L"branding_logo");
        EXPECT_EQ(logo.id, L"branding_logo");
        EXPECT_EQ(logo.mime_type, L"image/*");
        EXPECT_EQ(logo.file_url, L"https://cdn/logo.png");
        EXPECT_EQ(logo.thumb_url, L"https://cdn/logo.png");
    }
    // A logo of another kind still makes its item, without an address.
    const auto empty = ReadOrvexBranding(Parse(R"({"logo":{"url":"x"},"color_theme":"not an object"})"));
    ASSERT_EQ(empty->MediaItems().size(), 1u);
    EXPECT_EQ(empty->MediaItems()[0]->file_url, L"");
    // A color_theme that is not an object adds no variables.
    EXPECT_TRUE(empty->Variables().empty());
}

// Each case rewrites the same file. The branding may sit under data.attributes or directly in
// data, and a UTF-8 byte-order mark is skipped. An object without data, an array root, truncated
// JSON, an empty file and a missing file all give null.
TEST(BrandingTest, TheBrandingDocumentIsReadFromItsData)
{
    QvTest::TempDir folder;
    struct Case {
        std::string bytes;
        bool branding;
    };
    const Case cases[] = {
        {R"({"data":{"attributes":{"background_color":"#000000"}}})", true},
        {"\xEF\xBB\xBF{\"data\":{\"background_color\":\"#000000\"}}", true},
        {R"({"meta":{}})", false},
        {R"([{"data":{}}])", false},
        {R"({"data":{"background_color":)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        QvTest::WriteFile(folder / "branding.json", c.bytes);
        const auto branding = ReadBrandingDocument((folder / "branding.json").wstring());
        ASSERT_EQ(branding != nullptr, c.branding) << c.bytes;
        if (branding) {
            EXPECT_EQ(Described(*branding), std::vector<std::wstring>{L"branding_background=#000000/1/0"});
        }
    }
    EXPECT_EQ(ReadBrandingDocument((folder / "missing.json").wstring()), nullptr);
}

// A variable's name joins the family key and the style key: Sans plus Bold gives SansBold. A file
// path is kept only when it resolves inside the font set's folder, so "../../escape.ttf" and
// "/etc/fonts/a.ttf" give an empty path, "sub\dir/../S.ttf" becomes sub/S.ttf, and a numeric file
// gives none. "Odd" and "OnlyName" yield no variable.
TEST(BrandingTest, TheFontSetGivesOneVariablePerStyleInsideItsFolder)
{
    QvTest::TempDir folder;
    const std::filesystem::path fonts = folder / "fonts" / "x";
    std::filesystem::create_directories(fonts);
    QvTest::WriteFile(fonts / "fontset.json", R"({"name":"set","Sans":{"name":"Sans","Bold":{"name":"Sans Bold",
        "file":"SansB.ttf"},"Italic":{"name":"Sans Italic"},"Up":{"name":"Up","file":"../../escape.ttf"},
        "Abs":{"name":"Abs","file":"/etc/fonts/a.ttf"},"Sub":{"file":"sub\\dir/../S.ttf"},"Odd":"text"},
        "OnlyName":{"name":"nothing"},"Mono":{"Regular":{"file":5,"name":"Mono"}}})");
    const auto variables = ReadFontsetFile((fonts / "fontset.json").wstring());
    std::vector<std::wstring> described;
    for (const auto& font : variables)
        described.push_back(std::wstring(font->GetName().GetString()) + L"|" + font->GetFace().GetString() + L"|" +
                            font->GetFontPath().GetString());
    const std::wstring base = fonts.wstring() + L"/";
    EXPECT_EQ(described, (std::vector<std::wstring>{L"SansBold|Sans Bold|" + base + L"SansB.ttf", L"SansItalic|Sans Italic|",
                                                    L"SansUp|Up|", L"SansAbs|Abs|", L"SansSub||" + base + L"sub/S.ttf",
                                                    L"MonoRegular|Mono|"}));
    // A missing font set file gives an empty list.
    EXPECT_TRUE(ReadFontsetFile((folder / "none.json").wstring()).empty());
}

} // namespace
