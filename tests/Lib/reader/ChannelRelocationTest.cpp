// The channel walk that rewrites stored file references through a path
// relocator: which values it rewrites and which it leaves, the empty answer,
// shared values, widget fields, and confined (downloaded) channels.
#include "Lib/reader/ChannelRelocation.h"

#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/reader/FullPathRelocator.h"
#include "Platform/Win/Encoding.h"
#include "Utils/PathUtils.h"

#include "ParserTestSupport.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace QvLib;

namespace {

// Wraps the text in a new Text on each call, so two calls never share a value; tests that need a
// shared value pass one pointer around.
std::shared_ptr<IText> Value(const wchar_t* text) { return std::make_shared<Text>(CStringW(text)); }
std::wstring TextOf(const std::shared_ptr<IText>& value) { return value ? value->GetText().Str() : L"<none>"; }
// Converts a filesystem path to the wide CStringW the relocators take, decoding the path's narrow
// string as UTF-8.
CStringW Wide(const std::filesystem::path& path) { return CStringW(QvPlatform::Utf8ToWide(path.string())); }

// Puts "/cache/" before every reference and remembers what it was asked;
// answers nothing for the references it is told not to know.
class RecordingRelocator : public IPathRelocator {
public:
    // Logs every question in call order, duplicates kept, then answers empty for references listed
    // in unknown and otherwise prefixes "/cache/": "img/a.png" becomes "/cache/img/a.png".
    CStringW RelocatePath(const CStringW& path) override
    {
        asked.push_back(path.Str());
        if (unknown.contains(path.Str())) return CStringW();
        return CStringW(L"/cache/" + path.Str());
    }
    // The sub-channel lookup, logged apart from RelocatePath so tests can tell which one the walk
    // used; "news.chn" becomes "/cache/sub/news.chn" unless it is listed in unknown.
    CStringW RelocatePathVariant(const CStringW& path) override
    {
        variants.push_back(path.Str());
        return unknown.contains(path.Str()) ? CStringW() : CStringW(L"/cache/sub/" + path.Str());
    }
    // Records the document asked for and always answers null.
    std::shared_ptr<IPathRelocator> ForDocument(const CStringW& document) override
    {
        documents.push_back(document.Str());
        return nullptr;
    }

    // Every RelocatePath argument in call order; tests count it and check that no reference was
    // asked twice.
    std::vector<std::wstring> asked;
    std::vector<std::wstring> variants;
    std::vector<std::wstring> documents;
    // References that both lookups answer with an empty CStringW.
    std::set<std::wstring> unknown;
};

// An object holding a value in every part the walk knows, and in the parts it
// must leave alone.
struct FullObject {
    // Fills file references (image, hover, clicked, text source, font path, ticker, both clock
    // locations) next to values that only look like text (QR code, inline item, clock format, time
    // input), so one test shows both which values are rewritten and which are left.
    FullObject()
    {
        auto image = std::make_shared<ContentObjectImage>();
        image->SetSource(Value(L"img/a.png"));
        image->SetHoverImage(Value(L"img/hover.png"));
        image->SetClickedImage(Value(L"img/clicked.png"));
        image->SetQrCode(Value(L"qr text"));
        object->SetImagePart(std::make_unique<ImagePart>(image));

        auto text = std::make_shared<ContentObjectText>();
        text->SetSource(Value(L"notes.txt"));
        // An inline item whose text looks like a file name; the expectations keep it as written,
        // so items are not relocated by how they look.
        text->AddText(L"inline.txt", false);
        object->SetTextObject(std::make_unique<TextObject>(text));

        object->GetOwnDesign()->GetStyle().AddFontPath(Value(L"fonts/a.ttf"));

        auto ticker = std::make_shared<TickerObject>();
        ticker->SetSource(Value(L"feed.rss"));
        object->SetTickerPart(std::make_unique<TickerPart>(ticker));

        auto clock = std::make_unique<CObjClock>();
        // The clock's location is a file reference; its format, set next, is not.
        clock->SetClockLocation(Value(L"zones/paris.json"));
        clock->SetClockFormat(Value(L"HH:mm"));
        object->SetClock(std::move(clock));
        auto display = std::make_unique<TimeDisplayObject>();
        display->SetClockLocation(Value(L"zones/tokyo.json"));
        display->SetInput(Value(L"2026-01-01"));
        object->SetTimeDisplay(std::move(display));
    }

    // Every value of the object by what it is.
    std::vector<std::pair<std::string, std::wstring>> Values() const
    {
        // Reads the values back in a fixed order with a tag each, so a vector comparison names the
        // value that differs.
        const auto image = object->GetImagePart()->GetImageContent();
        const auto text = object->GetTextObject()->GetContent();
        return {
            {"BIMAGE", TextOf(image->GetSource())},
            {"HOVER_BIMAGE", TextOf(image->GetHoverImage())},
            {"CLICKED_BIMAGE", TextOf(image->GetClickedImage())},
            {"QRCODE", TextOf(image->GetQrCode())},
            {"TEXTPATH", TextOf(text->GetSource())},
            {"TEXT", TextOf(text->GetItems().at(0))},
            {"FONTPATH", TextOf(object->GetDesignManager()->GetOwnDesign()->GetStyle().fontPaths.at(0))},
            {"TICKER", TextOf(object->GetTickerPart()->GetTicker()->GetSource())},
            {"CLOCK_LOCATION", TextOf(object->GetClock()->GetClockLocation())},
            {"CLOCK_FORMAT", TextOf(object->GetClock()->GetClockFormat())},
            {"TIME_LOCATION", TextOf(object->GetTimeDisplay()->GetClockLocation())},
            {"TIME_INPUT", TextOf(object->GetTimeDisplay()->GetInput())},
        };
    }

    // Held by shared pointer so the slide fixture can put this same object in a build tree and
    // list it a second time.
    std::shared_ptr<QvCommon::Object> object = std::make_shared<QvCommon::Object>();
};

TEST(ChannelRelocationTest, ObjectFileReferencesAreRelocatedAndOtherValuesLeft)
{
    FullObject full;
    RecordingRelocator relocator;
    // A full walk with a relocator that knows every reference; the non-file values must be left as
    // written.
    RelocateObjectPaths(&relocator, *full.object);

    const std::vector<std::pair<std::string, std::wstring>> expected = {
        {"BIMAGE", L"/cache/img/a.png"},
        {"HOVER_BIMAGE", L"/cache/img/hover.png"},
        {"CLICKED_BIMAGE", L"/cache/img/clicked.png"},
        {"QRCODE", L"qr text"},
        {"TEXTPATH", L"/cache/notes.txt"},
        {"TEXT", L"inline.txt"},
        {"FONTPATH", L"/cache/fonts/a.ttf"},
        {"TICKER", L"/cache/feed.rss"},
        {"CLOCK_LOCATION", L"/cache/zones/paris.json"},
        {"CLOCK_FORMAT", L"HH:mm"},
        {"TIME_LOCATION", L"/cache/zones/tokyo.json"},
        {"TIME_INPUT", L"2026-01-01"},
    };
    // QRCODE, TEXT, CLOCK_FORMAT and TIME_INPUT keep their text while the eight file references
    // gain the prefix.
    EXPECT_EQ(full.Values(), expected);
}

TEST(ChannelRelocationTest, WithoutRelocatorNothingChanges)
{
    FullObject full;
    const auto before = full.Values();
    // A null relocator is accepted, and every value stays as it was.
    RelocateObjectPaths(nullptr, *full.object);
    EXPECT_EQ(full.Values(), before);
}

// An empty answer means "not known": the reference keeps its written text instead of becoming
// empty.
TEST(ChannelRelocationTest, EmptyAnswerKeepsTheReferenceAsWritten)
{
    FullObject full;
    const auto before = full.Values();
    RecordingRelocator relocator;
    // All eight file references of FullObject, so every lookup answers empty.
    relocator.unknown = {L"img/a.png",   L"img/hover.png", L"img/clicked.png",  L"notes.txt",
                         L"fonts/a.ttf", L"feed.rss",      L"zones/paris.json", L"zones/tokyo.json"};
    RelocateObjectPaths(&relocator, *full.object);
    EXPECT_EQ(full.Values(), before);
    // Eight questions for eight unknown references: each file reference is asked once, even though
    // none is rewritten.
    EXPECT_EQ(relocator.asked.size(), relocator.unknown.size());
}

// An empty text or a null relocator returns its input without a lookup, and a null or empty held
// value is skipped, so the log holds only the "a.png" of the third call.
TEST(ChannelRelocationTest, TextHelpersLeaveEmptyAndMissingValuesWithoutLookup)
{
    RecordingRelocator relocator;
    EXPECT_EQ(RelocateText(&relocator, CStringW()), CStringW());
    EXPECT_EQ(RelocateText(nullptr, CStringW(L"a.png")), CStringW(L"a.png"));
    EXPECT_EQ(RelocateText(&relocator, CStringW(L"a.png")), CStringW(L"/cache/a.png"));
    RelocateTextValue(&relocator, nullptr);
    const auto empty = Value(L"");
    RelocateTextValue(&relocator, empty);
    EXPECT_EQ(TextOf(empty), L"");
    EXPECT_EQ(relocator.asked, std::vector<std::wstring>{L"a.png"});
}

// The media part also keeps the reference as written when relocation
// replaced it, so that the log can name the medium as the channel does.
TEST(ChannelRelocationTest, MediaQueryIsTakenAnewBeforeTheReferenceIsRelocated)
{
    // reference is the written source; known says whether the relocator answers; query, relocated
    // and channelReference are what the media part must hold after the walk.
    struct Case {
        const wchar_t* reference;
        bool keepQuery;
        bool known;
        const wchar_t* query;
        const wchar_t* relocated;
        const wchar_t* channelReference;
    };
    // "clip.mp4?a=1?b=2" shows the query is everything after the first '?', "a=1?b=2", while the
    // relocated source keeps the whole text. With keepQuery set the query stays empty. When the
    // reference is unknown the source stays, the query is still taken, and the channel reference
    // stays empty.
    const Case cases[] = {
        {L"clip.mp4?a=1?b=2", false, true, L"a=1?b=2", L"/cache/clip.mp4?a=1?b=2", L"clip.mp4?a=1?b=2"},
        {L"clip.mp4", false, true, L"", L"/cache/clip.mp4", L"clip.mp4"},
        {L"clip.mp4?a=1", true, true, L"", L"/cache/clip.mp4?a=1", L"clip.mp4?a=1"},
        {L"clip.mp4?a=1", false, false, L"a=1", L"clip.mp4?a=1", L""},
    };
    for (const Case& c : cases) {
        QvCommon::Object object;
        auto media = std::make_shared<ContentObjectMedia>();
        media->SetSource(Value(c.reference));
        media->SetKeepQuery(c.keepQuery);
        object.SetMediaPart(std::make_unique<MediaPart>(media));
        RecordingRelocator relocator;
        // Marks this case's written reference as unknown.
        if (!c.known) relocator.unknown.insert(c.reference);
        RelocateObjectPaths(&relocator, object);
        // Streams the case's reference so a failure names the case.
        EXPECT_EQ(media->GetQuery(), CStringW(c.query)) << QvPlatform::WideToUtf8(c.reference);
        EXPECT_EQ(TextOf(media->GetSource()), c.relocated);
        EXPECT_EQ(media->GetChannelReference(), CStringW(c.channelReference));
        // A copy (the display's) names it alike; a second walk keeps it.
        EXPECT_EQ(ContentObjectMedia(*media).GetChannelReference(), CStringW(c.channelReference));
        // Makes the relocated source unknown, so the second walk gets an empty answer and must not
        // overwrite the channel reference from the first walk.
        relocator.unknown.insert(TextOf(media->GetSource()));
        RelocateObjectPaths(&relocator, object);
        EXPECT_EQ(media->GetChannelReference(), CStringW(c.channelReference));
    }
}

// A browser's source names a page, not a file: it stays as written and no lookup happens.
TEST(ChannelRelocationTest, WebPageAddressIsNotRelocated)
{
    QvCommon::Object object;
    auto browser = std::make_shared<ContentObjectBrowser>();
    browser->SetSource(Value(L"page.html"));
    object.SetBrowserPart(std::make_unique<BrowserPart>(browser));
    RecordingRelocator relocator;
    RelocateObjectPaths(&relocator, object);
    EXPECT_EQ(TextOf(browser->GetSource()), L"page.html");
    EXPECT_TRUE(relocator.asked.empty());
}

TEST(ChannelRelocationTest, UserTimeWordsAreNoLocationDocuments)
{
    // Three spellings of the same word, so it is matched without regard to case; neither clock nor
    // time display asks the relocator for it.
    for (const wchar_t* word : {L"UserLocation", L"userlocation", L"USERLOCATION"}) {
        QvCommon::Object object;
        auto clock = std::make_unique<CObjClock>();
        clock->SetClockLocation(Value(word));
        object.SetClock(std::move(clock));
        auto display = std::make_unique<TimeDisplayObject>();
        display->SetClockLocation(Value(word));
        object.SetTimeDisplay(std::move(display));

        RecordingRelocator relocator;
        RelocateObjectPaths(&relocator, object);
        EXPECT_EQ(TextOf(object.GetClock()->GetClockLocation()), word);
        EXPECT_EQ(TextOf(object.GetTimeDisplay()->GetClockLocation()), word);
        EXPECT_TRUE(relocator.asked.empty());
    }
}

// A slide with a value in every slide-level place the walk knows.
class SlideRelocationTest : public testing::Test {
protected:
    // Puts a value in every slide-level place: the slide object's own design, two font variables
    // (one with an empty path), a text variable also registered as a path variable, a separate
    // design, a named content with text, image, media and browser sources, and the FullObject in
    // the build tree.
    SlideRelocationTest()
    {
        m_slide.GetSlideObject()->GetOwnDesign()->GetStyle().AddFontPath(Value(L"fonts/slide.ttf"));

        VariableManager& variables = m_slide.GetVariables();
        variables.AddFont(std::make_shared<FontVariable>(L"heading", L"Serif", L"fonts/var.ttf"));
        // An empty font path, which the walk must leave empty.
        variables.AddFont(std::make_shared<FontVariable>(L"plain", L"Sans", L""));
        m_pathText = std::make_shared<TextVariable>(L"picture", Value(L"var.png"));
        variables.AddText(m_pathText);
        // Registering the variable as a path text variable is what makes its text a file
        // reference; the caption variable in the read channel test is not registered and stays.
        variables.AddPathTextVariable(m_pathText);

        auto design = std::make_shared<DesignObject>();
        design->GetStyle().AddFontPath(Value(L"fonts/design.ttf"));
        m_slide.GetDesigns().push_back(design);

        m_content = std::make_shared<ContentObject>();
        auto text = std::make_shared<ContentObjectText>();
        text->SetSource(Value(L"content.txt"));
        m_content->SetTextContent(text);
        auto image = std::make_shared<ContentObjectImage>();
        image->SetSource(Value(L"content.png"));
        m_content->SetImageContent(image);
        auto media = std::make_shared<ContentObjectMedia>();
        media->SetSource(Value(L"content.mp4"));
        m_content->SetMediaContent(media);
        auto browser = std::make_shared<ContentObjectBrowser>();
        browser->SetSource(Value(L"http://example.com/"));
        m_content->SetBrowserContent(browser);
        m_slide.AddContentObject(m_content);

        m_slide.AddObjectToBuildTree(m_object.object);
    }

    std::wstring FontPath(const char* name)
    {
        for (const auto& font : m_slide.GetVariables().GetFonts())
            if (font->GetName() == CStringW(QvPlatform::Utf8ToWide(name))) return font->GetFontPath().Str();
        return L"<none>";
    }

    QvCommon::Slide m_slide;
    std::shared_ptr<ITextVariable> m_pathText;
    std::shared_ptr<ContentObject> m_content;
    // Its object is added to the build tree in the constructor, so slide walks reach it.
    FullObject m_object;
};

// One walk over the slide must reach every place the fixture filled.
TEST_F(SlideRelocationTest, EverySlidePartIsRelocated)
{
    RecordingRelocator relocator;
    RelocateSlidePaths(&relocator, m_slide);

    EXPECT_EQ(TextOf(m_slide.GetSlideObject()->GetDesignManager()->GetOwnDesign()->GetStyle().fontPaths.at(0)),
              L"/cache/fonts/slide.ttf");
    EXPECT_EQ(FontPath("heading"), L"/cache/fonts/var.ttf");
    // The empty font path stays empty rather than becoming "/cache/".
    EXPECT_EQ(FontPath("plain"), L"");
    EXPECT_EQ(m_pathText->GetText(), CStringW(L"/cache/var.png"));
    EXPECT_EQ(TextOf(m_slide.GetDesigns().at(0)->GetStyle().fontPaths.at(0)), L"/cache/fonts/design.ttf");
    EXPECT_EQ(TextOf(m_content->GetTextContent()->GetSource()), L"/cache/content.txt");
    EXPECT_EQ(TextOf(m_content->GetImageContent()->GetSource()), L"/cache/content.png");
    EXPECT_EQ(TextOf(m_content->GetMediaContent()->GetSource()), L"/cache/content.mp4");
    // The browser content's address is left as written, just like an object's browser part.
    EXPECT_EQ(TextOf(m_content->GetBrowserContent()->GetSource()), L"http://example.com/");
    EXPECT_EQ(TextOf(m_object.object->GetImagePart()->GetImageContent()->GetSource()), L"/cache/img/a.png");
    // An ordinary slide's sub-channel name is no reference.
    EXPECT_TRUE(relocator.variants.empty());
}

// Three kinds of sharing at once; a value relocated twice would read "/cache//cache/content.png",
// so each expectation shows a single prefix.
TEST_F(SlideRelocationTest, ValueSharedByContentAndObjectIsRelocatedOnce)
{
    // Objects that use a named content hold the content itself.
    m_object.object->GetImagePart()->SetImageContent(m_content->GetImageContent());
    // Copies of a style share their font path entries.
    m_slide.GetDesigns().push_back(std::make_shared<DesignObject>(*m_slide.GetDesigns().at(0)));
    // An object listed twice.
    m_slide.GetAllObjects().push_back(m_object.object);

    // The fixture's setup plus the sharing added above.
    RecordingRelocator relocator;
    RelocateSlidePaths(&relocator, m_slide);
    EXPECT_EQ(TextOf(m_object.object->GetImagePart()->GetImageContent()->GetSource()), L"/cache/content.png");
    EXPECT_EQ(TextOf(m_slide.GetDesigns().at(1)->GetStyle().fontPaths.at(0)), L"/cache/fonts/design.ttf");
    EXPECT_EQ(TextOf(m_object.object->GetTextObject()->GetContent()->GetSource()), L"/cache/notes.txt");
    // A set of the questions as large as the log shows that no reference was looked up twice.
    std::set<std::wstring> distinct(relocator.asked.begin(), relocator.asked.end());
    EXPECT_EQ(distinct.size(), relocator.asked.size());
}

// A sub-channel slide's name goes through the variant lookup only, and an empty answer keeps the
// name; an ordinary slide's name is never asked about.
TEST(SubchannelRelocationTest, NameTakesTheVariantAnswerOrStays)
{
    struct Case {
        bool subchannel;
        bool known;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {true, true, L"/cache/sub/news.chn"},
        {true, false, L"news.chn"},
        {false, true, L"news.chn"},
    };
    // A fresh slide and relocator per case, so unknown and the logs start empty.
    for (const Case& c : cases) {
        QvCommon::Slide slide;
        slide.SetKind(c.subchannel ? QvCommon::kSubchannelSlide : QvCommon::kOrdinarySlide);
        slide.SetSubchannelName(L"news.chn");
        RecordingRelocator relocator;
        if (!c.known) relocator.unknown.insert(L"news.chn");
        RelocateSlidePaths(&relocator, slide);
        EXPECT_EQ(slide.GetSubchannelName(), CStringW(c.expected));
        // The name never reaches RelocatePath, in any case.
        EXPECT_TRUE(relocator.asked.empty());
    }
}

// A widget whose feed gives each element a picture, a caption and a link;
// objects show the picture as their image and the caption as their text.
class WidgetRelocationTest : public testing::Test {
protected:
    // Writes a two-item feed: the first has picture, caption and link values that all look like
    // file names, the second has no link. The mappings name the fields after the feed's elements.
    WidgetRelocationTest()
    {
        QvTest::WriteFile(m_dir / "feed.xml", "<items>"
                                              "<item><pic>a.png</pic><caption>b.png</caption><link>c.png</link></item>"
                                              "<item><pic>d.png</pic><caption>e</caption></item>"
                                              "</items>");
        m_widget->SetName(L"news");
        m_widget->SetFeed(Value(L"feed.xml"));
        m_widget->SetRootPath(L"/items/item");
        m_widget->SetMapping(L"pic", L"picture");
        m_widget->SetMapping(L"caption", L"caption");
        m_widget->SetMapping(L"link", L"link");
        m_slide->AddXmlWidget(m_widget);
    }

    // Adds an object that shows the named widget, with the given element as its image, caption as
    // its text and link as its branch.
    void Show(const wchar_t* widgetName, const wchar_t* imageElement)
    {
        auto object = std::make_shared<QvCommon::Object>();
        auto shown = std::make_shared<XmlWidgetObject>();
        shown->SetWidgetName(widgetName);
        shown->SetImageElement(imageElement);
        shown->SetTextElement(L"caption");
        shown->SetBranchElement(L"link");
        object->SetXmlWidgetObject(shown);
        m_slide->AddObjectToBuildTree(object);
    }

    // Field values per element, in feed order, so the second element has only two.
    std::vector<std::vector<std::wstring>> Fields() const
    {
        std::vector<std::vector<std::wstring>> fields;
        for (const auto& element : m_widget->GetElements()) {
            fields.emplace_back();
            for (const auto& field : element->GetFields())
                fields.back().push_back(field->GetValue().Str());
        }
        return fields;
    }

    QvTest::TempDir m_dir;
    // Rooted at the temporary folder with local scope, so relative references become absolute
    // paths under it.
    FullPathRelocator m_relocator{Wide(m_dir.path()), ReferenceScope::Local};
    std::shared_ptr<XmlWidget> m_widget = std::make_shared<XmlWidget>();
    std::shared_ptr<QvCommon::Slide> m_slide = std::make_shared<QvCommon::Slide>();
};

// Only "picture" is an image of this slide's widget. The "other" object names no widget here, so
// its caption image rewrites nothing, and "b.png" and "c.png" stay.
TEST_F(WidgetRelocationTest, FeedIsRelocatedAndOnlyImageFieldsAreFiles)
{
    Show(L"news", L"picture");
    Show(L"other", L"caption"); // another widget's use names no file here
    RelocateSlidePaths(&m_relocator, *m_slide);

    // The relocator's answers are the base folder, a slash and the reference.
    const std::wstring base = Wide(m_dir.path()).Str() + L"/";
    EXPECT_EQ(TextOf(m_widget->GetFeed()), base + L"feed.xml");
    const std::vector<std::vector<std::wstring>> expected = {
        {base + L"a.png", L"b.png", L"c.png"},
        {base + L"d.png", L"e"},
    };
    EXPECT_EQ(Fields(), expected);
}

// With no image element no field is a file, so every field keeps its text.
TEST_F(WidgetRelocationTest, WidgetThatNoObjectShowsAsImageKeepsItsFields)
{
    Show(L"news", L"");
    RelocateSlidePaths(&m_relocator, *m_slide);
    const std::vector<std::vector<std::wstring>> expected = {{L"a.png", L"b.png", L"c.png"}, {L"d.png", L"e"}};
    EXPECT_EQ(Fields(), expected);
}

// Setting an absolute feed and refreshing loads the elements before the copy, so the copy shares
// their fields.
TEST_F(WidgetRelocationTest, FieldSharedWithAnotherSlidesWidgetIsRelocatedWhereItIsAnImage)
{
    // A copied widget shares its elements' fields until its feed changes.
    m_widget->SetFeed(std::make_shared<Text>(Wide(m_dir / "feed.xml")));
    m_widget->Refresh();
    auto other = std::make_shared<QvCommon::Slide>();
    auto copy = std::make_shared<XmlWidget>(*m_widget);
    other->AddXmlWidget(copy);
    auto object = std::make_shared<QvCommon::Object>();
    auto shown = std::make_shared<XmlWidgetObject>();
    shown->SetWidgetName(L"news");
    shown->SetImageElement(L"picture");
    object->SetXmlWidgetObject(shown);
    other->AddObjectToBuildTree(object);

    // The first slide shows another field as an image; the second one shows
    // the picture.
    Show(L"news", L"caption");
    // Both slides go through one walk. The caption is relocated because the first slide shows it
    // as an image, and the picture because the second slide does; both changes are seen through
    // the copy.
    RelocateChannelPaths(&m_relocator, {m_slide, other});
    ASSERT_FALSE(copy->GetElements().empty());
    const FieldItem* picture = copy->GetElements()[0]->FindField(L"picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetValue(), CStringW(Wide(m_dir / "a.png")));
    EXPECT_EQ(copy->GetElements()[0]->FindField(L"caption")->GetValue(), CStringW(Wide(m_dir / "b.png")));
}

// Files that the feed names lie relative to the feed's folder, base/data, not the channel's.
// "../b.png" stays inside base, "../../x.png" leaves it: local scope keeps the combined path,
// confined scope puts kRefusedReference in its place. Web addresses stay in both scopes.
TEST(FeedFileRelocationTest, FilesAFeedNamesLieRelativeToTheFeedAndStayConfined)
{
    const QvTest::TempDir dir;
    const std::filesystem::path base = dir / "channel";
    QvTest::WriteFile(base / "data" / "feed.xml", "<items>"
                                                  "<item><pic>p/a.png</pic></item><item><pic>../b.png</pic></item>"
                                                  "<item><pic>../../x.png</pic></item>"
                                                  "<item><pic>http://example.com/c.png</pic></item>"
                                                  "</items>");
    // The channel folder as the relocator sees it.
    const std::wstring in = Wide(base).Str();
    const struct {
        ReferenceScope scope;
        std::vector<std::wstring> pictures;
    } cases[] = {
        {ReferenceScope::Local,
         {in + L"/data/p/a.png", in + L"/b.png", QvUtils::CombinePath(in, L"data/../../x.png"),
          L"http://example.com/c.png"}},
        {ReferenceScope::Confined,
         {in + L"/data/p/a.png", in + L"/b.png", kRefusedReference, L"http://example.com/c.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope == ReferenceScope::Local ? "local" : "confined");
        auto slide = std::make_shared<QvCommon::Slide>();
        auto widget = std::make_shared<XmlWidget>();
        widget->SetName(L"w");
        // A backslash separator in the feed name, which the walk resolves to data/feed.xml.
        widget->SetFeed(Value(L"data\\feed.xml"));
        widget->SetRootPath(L"/items/item");
        widget->SetMapping(L"pic", L"picture");
        slide->AddXmlWidget(widget);
        auto object = std::make_shared<QvCommon::Object>();
        auto shown = std::make_shared<XmlWidgetObject>();
        shown->SetWidgetName(L"w");
        shown->SetImageElement(L"picture");
        object->SetXmlWidgetObject(shown);
        slide->AddObjectToBuildTree(object);

        // Only the scope differs between the two cases.
        FullPathRelocator relocator(Wide(base), c.scope);
        RelocateChannelPaths(&relocator, {slide});
        std::vector<std::wstring> pictures;
        for (const auto& element : widget->GetElements())
            pictures.push_back(element->FindField(L"picture")->GetValue().Str());
        EXPECT_EQ(pictures, c.pictures);
    }
    // A feed on a web server has no folder here: what it names stays.
    FullPathRelocator relocator(Wide(base), ReferenceScope::Local);
    // A web feed gets no relocator of its own.
    EXPECT_EQ(relocator.ForDocument(L"http://example.com/feed.xml"), nullptr);
}

// A channel that came from a server: its references must stay in its folder.
class ConfinedChannelTest : public testing::Test {
protected:
    // Creates the channel folder and its media folder before any test.
    ConfinedChannelTest() { std::filesystem::create_directories(m_base / "media"); }

    // The image object goes first and the media object second; ImageOf and MediaOf read them by
    // those positions.
    std::shared_ptr<QvCommon::Slide> SlideShowing(const wchar_t* image, const wchar_t* media)
    {
        auto slide = std::make_shared<QvCommon::Slide>();
        auto picture = std::make_shared<QvCommon::Object>();
        auto content = std::make_shared<ContentObjectImage>();
        content->SetSource(Value(image));
        picture->SetImagePart(std::make_unique<ImagePart>(content));
        slide->AddObjectToBuildTree(picture);
        auto video = std::make_shared<QvCommon::Object>();
        auto clip = std::make_shared<ContentObjectMedia>();
        clip->SetSource(Value(media));
        video->SetMediaPart(std::make_unique<MediaPart>(clip));
        slide->AddObjectToBuildTree(video);
        return slide;
    }
    static std::wstring ImageOf(const QvCommon::Slide& slide)
    {
        return TextOf(slide.GetAllObjects().at(0)->GetImagePart()->GetImageContent()->GetSource());
    }
    static std::wstring MediaOf(const QvCommon::Slide& slide)
    {
        return TextOf(slide.GetAllObjects().at(1)->GetMediaPart()->GetContent()->GetSource());
    }

    QvTest::TempDir m_root;
    std::filesystem::path m_base = m_root / "channel";
};

// A relative reference leading out and an absolute one outside the folder are each replaced by
// kRefusedReference and logged once. The inside media reference becomes an absolute path under
// base, and the web address is kept without a log line.
TEST_F(ConfinedChannelTest, ReferencesLeadingOutAreRefusedInsideOnesKept)
{
    FullPathRelocator relocator(Wide(m_base), ReferenceScope::Confined);
    ChannelModel::SlideList slides = {SlideShowing(L"../../etc/secret.png", L"media\\clip.mp4"),
                                      SlideShowing(L"/etc/passwd", L"http://example.com/clip.mp4")};
    QvTest::CapturingLog log;
    RelocateChannelPaths(&relocator, slides);

    // The first slide's image climbs out of the folder through "..".
    EXPECT_EQ(ImageOf(*slides[0]), kRefusedReference);
    EXPECT_EQ(MediaOf(*slides[0]), QvPlatform::Utf8ToWide((m_base / "media" / "clip.mp4").string()));
    EXPECT_EQ(ImageOf(*slides[1]), kRefusedReference);
    EXPECT_EQ(MediaOf(*slides[1]), L"http://example.com/clip.mp4");
    const std::vector<QvTest::CapturingLog::Line> expected = {
        {std::nullopt, "Path relocation: \"../../etc/secret.png\" lies outside the channel's folder and is not used"},
        {std::nullopt, "Path relocation: \"/etc/passwd\" lies outside the channel's folder and is not used"},
    };
    // Only the two refusals are logged, in slide order.
    EXPECT_EQ(log.lines, expected);
}

TEST_F(ConfinedChannelTest, SharedContentStaysInsideAfterTheWalk)
{
    // A named content that an object uses: reached twice, relocated once, so
    // the second visit does not take the relocated absolute path for one the
    // channel wrote and refuse it.
    auto slide = SlideShowing(L"media/logo.png", L"media/clip.mp4");
    auto named = std::make_shared<ContentObject>();
    named->SetImageContent(slide->GetAllObjects().at(0)->GetImagePart()->GetImageContent());
    slide->AddContentObject(named);

    FullPathRelocator relocator(Wide(m_base), ReferenceScope::Confined);
    QvTest::CapturingLog log;
    RelocateChannelPaths(&relocator, {slide});
    // The image resolves under base, and the empty log shows no refusal at the second visit.
    EXPECT_EQ(ImageOf(*slide), QvPlatform::Utf8ToWide((m_base / "media" / "logo.png").string()));
    EXPECT_TRUE(log.lines.empty());
}

// References that start like a web address but are paths (or other schemes)
// are refused wherever the channel names files: directly, through a path
// variable, and as a ticker's feed.
TEST_F(ConfinedChannelTest, PathsThatLookLikeWebAddressesAreRefusedEverywhere)
{
    // Four objects read from channel text: an image through a path variable, a ticker whose feed
    // has a scheme-like prefix, a media file and an image that begins like a host name.
    SlideList slides = QvParserTest::Read(L"SLIDE \"one\"\n"
                                          L"VAR_BEGIN\nTEXT $pic {\"www/../../../../etc/passwd\"}\nVAR_END\n"
                                          L"OBJECT_BEGIN\nBIMAGE $pic\nRECTANGLE 0 0 10 10\nOBJECT_END\n"
                                          L"OBJECT_BEGIN\nTICKER \"news:../../etc/passwd\"\nRECTANGLE 0 0 10 10\n"
                                          L"OBJECT_END\n"
                                          L"OBJECT_BEGIN\nMCIFILE \"www.a.b/../../../etc/passwd\"\nRECTANGLE 0 0 5 5\n"
                                          L"OBJECT_END\n"
                                          L"OBJECT_BEGIN\nBIMAGE \"www.example.com/logo.png\"\nRECTANGLE 0 0 5 5\n"
                                          L"OBJECT_END\n"
                                          L"END\n")
                            .slides;
    ASSERT_EQ(slides.size(), 1u);
    FullPathRelocator relocator(Wide(m_base), ReferenceScope::Confined);
    QvTest::CapturingLog log;
    RelocateChannelPaths(&relocator, slides);

    const QvCommon::Slide& slide = *slides[0];
    const auto variables = slide.GetVariables().GetPathTextVariables();
    ASSERT_EQ(variables.size(), 1u);
    // The variable's text itself is refused, so the image that uses it cannot name the outside
    // file.
    EXPECT_EQ(variables[0]->GetText(), CStringW(kRefusedReference));
    const auto& objects = slide.GetAllObjects();
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(TextOf(objects[1]->GetTickerPart()->GetTicker()->GetSource()), kRefusedReference);
    EXPECT_EQ(TextOf(objects[2]->GetMediaPart()->GetContent()->GetSource()), kRefusedReference);
    // A host-like first part without ".." stays as written.
    EXPECT_EQ(TextOf(objects[3]->GetImagePart()->GetImageContent()->GetSource()), L"www.example.com/logo.png");
    // One log line per refusal: variable, ticker and media.
    EXPECT_EQ(log.lines.size(), 3u);
}

} // namespace

namespace {

// A channel read from text: the relocator rewrites design font paths, path variables, object and
// content files and the sub-channel name, and leaves the clock word and the caption variable.
TEST(ChannelRelocationTest, ReadChannelIsRelocatedWhereItNamesFiles)
{
    SlideList slides =
        QvParserTest::Read(L"SLIDE \"one\"\n"
                           L"VAR_BEGIN\nTEXT $pic {\"pic.png\"}\nTEXT $caption {\"hello.png\"}\nVAR_END\n"
                           L"DESIGN_BEGIN\nDESIGN_NAME \"d\"\nFONTPATH \"fonts\\a.ttf\" $pic\nDESIGN_END\n"
                           L"CONTENT_BEGIN\nNAME \"c\"\nMCIFILE \"clip.mp4?t=3\"\nCONTENT_END\n"
                           L"OBJECT_BEGIN\nBIMAGE \"img/a.png\"\nRECTANGLE 0 0 10 10\nOBJECT_END\n"
                           L"OBJECT_BEGIN\nCLOCK_FORMAT \"HH:mm\"\nCLOCK_LOCATION \"UserLocation\"\nRECTANGLE 0 0 5 5\n"
                           L"OBJECT_END\n"
                           L"END\n"
                           L"SLIDE \"two\"\nSUBCHANNEL \"news.chn\"\nEND\n")
            .slides;
    // Slide two carries only the sub-channel name.
    ASSERT_EQ(slides.size(), 2u);
    RecordingRelocator relocator;
    RelocateChannelPaths(&relocator, slides);

    QvCommon::Slide& one = *slides[0];
    const auto& fontPaths = one.GetDesigns().at(0)->GetStyle().fontPaths;
    ASSERT_EQ(fontPaths.size(), 2u);
    // The first font path is relocated with its backslash kept as written; the second path comes
    // from the $pic placeholder.
    EXPECT_EQ(TextOf(fontPaths[0]), L"/cache/fonts\\a.ttf");
    // The placeholder takes the variable's text when resolved; the variable
    // itself is a file reference.
    const auto variables = one.GetVariables().GetPathTextVariables();
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0]->GetText(), CStringW(L"/cache/pic.png"));
    ASSERT_EQ(one.GetAllObjects().size(), 2u);
    EXPECT_EQ(TextOf(one.GetAllObjects()[0]->GetImagePart()->GetImageContent()->GetSource()), L"/cache/img/a.png");
    ASSERT_NE(one.GetAllObjects()[1]->GetClock(), nullptr);
    // The clock word is kept after reading, as in the object-level test.
    EXPECT_EQ(TextOf(one.GetAllObjects()[1]->GetClock()->GetClockLocation()), L"UserLocation");
    ASSERT_EQ(one.GetContentObjects().size(), 1u);
    const auto media = one.GetContentObjects()[0]->GetMediaContent();
    ASSERT_NE(media, nullptr);
    // The whole written reference is relocated, and the query "t=3" is taken from it.
    EXPECT_EQ(TextOf(media->GetSource()), L"/cache/clip.mp4?t=3");
    EXPECT_EQ(media->GetQuery(), CStringW(L"t=3"));
    // Slide two's name went through the variant lookup.
    EXPECT_EQ(slides[1]->GetSubchannelName(), CStringW(L"/cache/sub/news.chn"));
    // The caption variable names no file for any object.
    EXPECT_EQ(one.GetVariables().FindText(L"caption")->GetText(), CStringW(L"hello.png"));
}

} // namespace
