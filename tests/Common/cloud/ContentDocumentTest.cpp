// The cloud slide document read into its model, over one document that
// holds every kind of resource: the play order with its duplicates, ordinary
// and alert slides (their content found whether "included" comes before or
// after "data"), outputs, the icon in its place, templates, themes, the font
// archive and the branding. Every cut and every encoding of it reads without
// harm.
#include "Common/cloud/ContentDocument.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Win/Encoding.h"
#include "ParseJson.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Orvex;

// The "meta" member gives the font archive's id and address, and the branding whose single
// variable is checked by position 0.
const std::string kMeta = R"("meta":{"fontset":{"id":"fs-1","url":"https://cdn/fonts.zip"},
    "branding":{"attributes":{"foreground_color":"#ffffff"}}})";
// Eight elements of "data". The second T1 is a repeat: it adds a play order place but leaves the
// first T1's duration of 12. Alert X stands in the play order under its content's id A7. Y has no
// content, and the "other", typeless and string elements are skipped, so the play order is T1, T2,
// T1, A7 over three slides.
const std::string kData = R"("data":[
    {"type":"thingie","id":"T1","attributes":{"duration":12,"outputs":["tv","lock_screen","banner"],
        "variables":[{"attributes":{"key":"title","value":"Hello","type":"text"}}],
        "media":[{"attributes":{"key":"Picture","file_url":"https://cdn/a.png"}}],
        "icon":{"attributes":{"file_url":"https://cdn/icon.png"}},
        "widgets":[{"attributes":{"key":"News","url":"https://feed"}}]},
     "relationships":{"template":{"data":{"type":"template","id":"TPL"}},"color_theme":{"data":{"id":"Ocean"}}}},
    {"id":"T2","attributes":{"duration":12.5}},
    {"type":"thingie","id":"T1","attributes":{"duration":99}},
    {"type":"alert_thingie","id":"X","relationships":{"content":{"data":{"id":"A7"}}}},
    {"type":"alert_thingie","id":"Y"},
    {"type":"other","id":"O"},
    {"type":"thingie"},
    "not an object"])";
// The template's time comes from last_modified_at, not updated_at. The "nobody" content is
// referred to by no alert, so it makes no slide. The two last entries have no usable type and are
// passed over.
const std::string kIncluded = R"("included":[
    {"type":"template","id":"TPL","attributes":{"file_url":"https://cdn/tpl.zip","updated_at":5,
        "last_modified_at":"2023-05-01T12:00:00+02:00"}},
    {"type":"color_theme","id":"Ocean","attributes":{"header_background_color":"#003366"}},
    {"type":"alert_thingie_content","id":"A7","attributes":{"variables":[{"attributes":{"key":"alert","value":"Fire"}}]}},
    {"type":"alert_thingie_content","id":"nobody","attributes":{"duration":3}},
    {"type":7},{"id":"no type"}])";

// Parses the text with the test helper and reads from the parsed value; the file reading overload
// is used further down.
std::unique_ptr<OrvexContent> Read(const std::string& text) { return ReadOrvexContent(QvTest::ParseJson(text)); }

// Shared by every test that reads the whole document, so each order and encoding must give the
// same model.
void ExpectWholeDocument(const OrvexContent& content)
{
    EXPECT_EQ(content.GetPlayOrder(), (std::vector<std::wstring>{L"T1", L"T2", L"T1", L"A7"}));
    ASSERT_EQ(content.Thingies().size(), 3u);
    const OrvexThingie& t1 = *content.FindThingie(L"T1");
    EXPECT_EQ(t1.duration, 12);
    // "banner" has no output constant here and is dropped, so only two outputs remain.
    EXPECT_EQ(t1.outputs, (std::vector<std::int32_t>{kOutputTv, kOutputLockScreen}));
    EXPECT_TRUE(t1.HasOutput(kOutputTv));
    EXPECT_FALSE(t1.HasOutput(kOutputScreensaver));
    ASSERT_EQ(t1.mediaItems.size(), 2u);
    EXPECT_EQ(t1.mediaItems[0]->key, L"Picture");
    // The thingie's icon is held as one more media item with the key "icon", after the listed
    // media.
    EXPECT_EQ(t1.mediaItems[1]->key, L"icon");
    EXPECT_EQ(t1.mediaItems[1]->file_url, L"https://cdn/icon.png");
    EXPECT_EQ(t1.FindVariable(L"title")->value, L"Hello");
    EXPECT_EQ(t1.dataSources.at(0)->key, L"News");
    EXPECT_EQ(t1.templateId, L"TPL");
    EXPECT_EQ(t1.colorThemeId, L"Ocean");
    // T2 has no "type" yet is kept as a slide; its fractional duration 12.5 reads as 0.
    EXPECT_EQ(content.FindThingie(L"T2")->duration, 0);
    EXPECT_EQ(content.FindThingie(L"T2")->GetKind(), 1);

    const OrvexThingie* alert = content.FindThingie(L"A7");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->IsAlert());
    ASSERT_NE(alert->FindVariable(L"alert"), nullptr);
    EXPECT_EQ(alert->FindVariable(L"alert")->value, L"Fire");

    const OrvexTemplate* tpl = content.FindTemplate(L"TPL");
    ASSERT_NE(tpl, nullptr);
    EXPECT_EQ(tpl->file_url, L"https://cdn/tpl.zip");
    // 12:00 at +02:00 is 10:00 UTC, which is the time the ticks are built from.
    EXPECT_EQ(tpl->timestamp, static_cast<std::int64_t>(QvPlatform::TicksFromCivil(2023, 5, 1, 10)));
    EXPECT_EQ(content.FindColorTheme(L"Ocean")->FindVariable(L"header_background_color")->value, L"#003366");
    ASSERT_NE(content.GetFontset(), nullptr);
    EXPECT_EQ(content.GetFontset()->id, L"fs-1");
    EXPECT_EQ(content.GetFontset()->url, L"https://cdn/fonts.zip");
    ASSERT_NE(content.GetBranding(), nullptr);
    EXPECT_EQ(content.GetBranding()->Variables().at(0)->value, L"#ffffff");
}

TEST(ContentDocumentTest, ReadsEveryResourceOfTheDocument)
{
    ExpectWholeDocument(*Read("{" + kMeta + "," + kData + "," + kIncluded + "}"));
}

TEST(ContentDocumentTest, AnAlertFindsItsContentWhereverIncludedStands)
{
    // "included" comes first here, so A7 can only be found if alert content is looked up once
    // every member has been read.
    ExpectWholeDocument(*Read("{" + kIncluded + "," + kMeta + "," + kData + "}"));
}

TEST(ContentDocumentTest, EmptyOrMisshapenMembersGiveAnEmptyModel)
{
    // Each text has no members or members of the wrong kind, and a fontset that is a number; none
    // of them gives a slide, a play order or branding.
    for (const char* text : {R"({"data":[]})", R"({"data":{},"included":{},"meta":[]})", "[]", "{}",
                             R"({"meta":{"fontset":3}})"}) {
        const auto content = Read(text);
        EXPECT_TRUE(content->Thingies().empty()) << text;
        EXPECT_TRUE(content->GetPlayOrder().empty()) << text;
        EXPECT_EQ(content->GetBranding(), nullptr) << text;
    }
}

TEST(ContentDocumentTest, TheFileIsReadInAnyUnicodeEncodingAndNeverHarmedByACut)
{
    QvTest::TempDir folder;
    const std::string whole = "{" + kMeta + "," + kData + "," + kIncluded + "}";
    const std::wstring path = (folder / "slides.json").wstring();

    // A UTF-8 byte order mark before the text.
    QvTest::WriteFile(folder / "slides.json", "\xEF\xBB\xBF" + whole);
    ExpectWholeDocument(*ReadOrvexContent(path));

    const std::wstring wide = QvPlatform::Utf8ToWide(whole);
    // UTF-16LE with its mark FF FE, each character written low byte first. The document is plain
    // ASCII, so one unit per character is enough.
    std::string utf16 = "\xFF\xFE";
    for (wchar_t c : wide) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>((c >> 8) & 0xFF);
    }
    QvTest::WriteFile(folder / "slides.json", utf16);
    ExpectWholeDocument(*ReadOrvexContent(path));

    // Prefixes of every seventh length, starting with the empty file. Each one lacks at least the
    // closing brace, so none is a whole document.
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        QvTest::WriteFile(folder / "slides.json", whole.substr(0, length));
        EXPECT_TRUE(ReadOrvexContent(path)->Thingies().empty());
    }
    // 5000 nested arrays inside "data" must give an empty model.
    QvTest::WriteFile(folder / "slides.json", R"({"data":)" + std::string(5000, '[') + std::string(5000, ']') + "}");
    EXPECT_TRUE(ReadOrvexContent(path)->Thingies().empty());
    // A missing file still returns a model, which is dereferenced here, with no slides.
    EXPECT_TRUE(ReadOrvexContent((folder / "missing.json").wstring())->Thingies().empty());
}

TEST(ContentDocumentTest, MembersOfTheWrongKindAreNotLookedInto)
{
    // Every value of the whole document replaced in turn by a value of each other kind.
    const std::string whole = "{" + kMeta + "," + kData + "," + kIncluded + "}";
    QvTest::ForEachValueReplaced(whole, {"null", "7", "\"x\"", "[]", "{}", "[[{}]]"},
                                 [](const rapidjson::Document& document, const std::string& mutated) {
                                     // Every slide held has its place in the play order, which has
                                     // at most one place per element of "data" (eight).
                                     const auto content = ReadOrvexContent(document);
                                     EXPECT_LE(content->Thingies().size(), content->GetPlayOrder().size()) << mutated;
                                     EXPECT_LE(content->GetPlayOrder().size(), 8u) << mutated;
                                 });
}

} // namespace

namespace {

// An answer of the service replaces the cached document only when it reads as
// a slide document; an empty "data" is one (a channel with no slides).
TEST(SlideDocumentAnswer, OnlyAnObjectWithADataArrayReadsAsADocument)
{
    // The deep case nests the root object, "data" and 100 arrays, which is 102 levels and more
    // than the 64 allowed.
    const struct {
        std::string answer;
        const char* problem; // empty: a document
    } cases[] = {
        {R"({"data":[]})", ""},
        {"{" + kMeta + "," + kData + "," + kIncluded + "}", ""},
        {R"({"data":[],"meta":{},"included":[],"links":7})", ""},
        {"", "no JSON"},
        {"<html>502 Bad Gateway</html>", "no JSON"},
        {R"({"data":[{"type":"thingie","id":"T1"})", "no JSON"},
        {R"([{"data":[]}])", "the root is no object"},
        {R"({"errors":[{"status":"500"}]})", "\"data\" is no array"},
        {R"({"data":5,"included":7})", "\"data\" is no array"},
        {R"({"data":{}})", "\"data\" is no array"},
        {R"({"data":[],"included":{}})", "\"included\" is no array"},
        {R"({"data":[],"meta":[]})", "\"meta\" is no object"},
        {R"({"data":[)" + std::string(100, '[') + std::string(100, ']') + "]}", "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 80));
        std::string problem;
        // Gives a null model and fills problem when the answer is no slide document.
        const std::unique_ptr<OrvexContent> content = ReadSlideDocument(c.answer, problem);
        // A model comes back exactly when no problem is expected.
        EXPECT_EQ(content != nullptr, std::string(c.problem).empty());
        // Only the start of the message is compared, so it may carry more detail. An empty
        // expectation compares nothing, so the message is not checked for answers that are
        // documents.
        EXPECT_EQ(problem.substr(0, std::strlen(c.problem)), c.problem);
    }
    std::string problem;
    // An answer read from text keeps the same four play order places as the file.
    EXPECT_EQ(ReadSlideDocument("{" + kMeta + "," + kData + "," + kIncluded + "}", problem)->GetPlayOrder().size(), 4u);
}

} // namespace
