// The cloud channel assembled from the cache alone: one slide per thingie
// drawn from its template, the play order with repeats, the branding
// colours, outputs, alert slides and the report addresses, with the
// template's references kept inside its extracted folder; what cannot be
// built is left out and never fails the channel.
#include "Common/cloud/CloudChannel.h"

#include "CloudStoreFixture.h"
#include "Common/update/TemplateManager.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/NamedContentBlock.h"
#include "Utils/CapturingLog.h"
#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>

namespace {

using QvTest::CloudStore;

const char kTemplateUrl[] = "https://cdn.example.test/tpl.zip";

// Thingies A and B on one template, the play order A, B, A, an alert slide
// and a thingie whose template the document does not hold.
std::string Document(const std::string& idA = "A", const std::string& meta = "")
{
    return R"({)" + meta + R"("data":[
        {"type":"thingie","id":")" + idA + R"(","attributes":{"duration":9,"outputs":["tv","wallpaper"]},
         "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}},
        {"type":"thingie","id":"B","attributes":{"duration":4,"outputs":["lock_screen","screensaver"]},
         "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}},
        {"type":"thingie","id":")" + idA + R"("},
        {"type":"thingie","id":"lost","relationships":{"template":{"data":{"type":"template","id":"NONE"}}}},
        {"type":"alert_thingie","id":"X","relationships":{"content":{"data":{"id":"AL"}}}}],
      "included":[
        {"type":"template","id":"TPL","attributes":{"file_url":")" + kTemplateUrl + R"(","updated_at":5}},
        {"type":"alert_thingie_content","id":"AL","attributes":{"duration":3,
           "variables":[{"attributes":{"key":"alert_priority","value":"Severe","type":"text"}}]},
         "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}]})";
}

QvCommon::Slide* FindSlide(const ChannelModel& channel, const wchar_t* name)
{
    for (const auto& slide : channel.GetSlides())
        if (slide->GetName() == name) return slide.get();
    return nullptr;
}

const QvCommon::ObjectBase* FindObject(const QvCommon::Slide& slide, const wchar_t* name)
{
    for (const auto& object : slide.GetAllObjects())
        if (object && object->GetName() == name) return object.get();
    return nullptr;
}

CStringW PictureOf(const QvCommon::Slide& slide, const wchar_t* object)
{
    const QvCommon::ObjectBase* found = FindObject(slide, object);
    if (!found || !found->GetImagePart() || !found->GetImagePart()->GetImageContent()) return L"(none)";
    return found->GetImagePart()->GetImageContent()->GetSource()->GetText();
}

std::vector<int> Rgba(const QvLib::ColorWithAlpha& colour)
{
    const auto rgb = colour.GetColor();
    return {rgb->GetRed(), rgb->GetGreen(), rgb->GetBlue(), colour.GetAlpha()};
}

class CloudChannelTest : public ::testing::Test {
protected:
    std::unique_ptr<ChannelModel> Build()
    {
        Orvex::OrvexReportUrls urls;
        auto channel = Orvex::BuildOrvexChannel(urls, store.settings);
        reportUrls = urls;
        return channel;
    }

    CloudStore store;
    Orvex::OrvexReportUrls reportUrls;
};

TEST_F(CloudChannelTest, EachThingieBecomesItsTemplateSlideInTheDocumentsOrder)
{
    const std::filesystem::path archive = store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    store.WriteThingies(Document());
    const auto channel = Build();

    ASSERT_EQ(channel->GetSlides().size(), 3u); // A, B and the alert; "lost" has no template
    EXPECT_EQ(channel->GetSlides()[0]->GetName(), L"A");
    EXPECT_EQ(channel->GetSlides()[1]->GetName(), L"B");
    EXPECT_EQ(channel->GetSlides()[2]->GetName(), L"AL");
    const QvCommon::Slide& a = *FindSlide(*channel, L"A");
    EXPECT_EQ(a.GetSeconds(), 9);
    // Outputs: tv and wallpaper set, lock screen written false, screensaver untouched.
    EXPECT_TRUE(a.IsTvOutput());
    EXPECT_TRUE(a.IsDesktopBackgroundImage());
    EXPECT_FALSE(a.IsLockedScreenImage());
    EXPECT_FALSE(a.IsScreensaverOutput());
    const QvCommon::Slide& b = *FindSlide(*channel, L"B");
    EXPECT_TRUE(b.IsLockedScreenImage());
    EXPECT_TRUE(b.IsScreensaverOutput());
    EXPECT_FALSE(b.IsTvOutput());

    // Both slides come from one extracted folder; the template's picture
    // lies in it, and a reference that leaves it is refused.
    const std::wstring folder = QvCommon::TemplateManager(L"templates").GetExtractFolder(archive.wstring());
    EXPECT_EQ(PictureOf(a, L"picture"), CStringW((folder + L"/Media/pic.png").c_str()));
    EXPECT_EQ(PictureOf(b, L"picture"), PictureOf(a, L"picture"));
    EXPECT_EQ(PictureOf(a, L"escape"), L"about:blank");
    EXPECT_TRUE(std::filesystem::exists(store.Store() / "templates" / "tpl" / "Media" / "pic.png"));
}

TEST_F(CloudChannelTest, AWebPictureTheCacheHoldsIsShownFromItsCachedFile)
{
    const std::string known = "https://cdn.example.test/known.png";
    store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel("20 40 90", known));
    store.WriteThingies(Document());
    EXPECT_EQ(PictureOf(*FindSlide(*Build(), L"A"), L"remote"), CStringW(QvPlatform::Utf8ToWide(known).c_str()));

    Orvex::CachedItemManager map = store.Map();
    auto item = std::make_unique<Orvex::CachedItem>();
    item->SetOriginalLocation(QvPlatform::Utf8ToWide(known));
    item->SetCachedLocation((store.Store() / "11111111-1111-4111-8111-111111111111.png").wstring());
    map.AddItem(std::move(item));
    map.SaveMap();
    EXPECT_EQ(PictureOf(*FindSlide(*Build(), L"A"), L"remote"),
              CStringW((store.Store() / "11111111-1111-4111-8111-111111111111.png").wstring().c_str()));
}

TEST_F(CloudChannelTest, ThePlayOrderKeepsRepeatsAndIdsWithoutSlides)
{
    store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    store.WriteThingies(Document());
    const auto channel = Build();
    ASSERT_TRUE(channel->HasPlayOrder());
    // Each entry (name, repeat) is found at its place: A, B, A, lost, AL.
    const struct {
        const wchar_t* name;
        int occurrence;
        unsigned position;
    } entries[] = {{L"A", 0, 0}, {L"B", 0, 1}, {L"A", 1, 2}, {L"lost", 0, 3}, {L"AL", 0, 4}};
    for (const auto& entry : entries) {
        channel->SelectPlayOrderEntry(SlidePosition(entry.name, entry.occurrence));
        EXPECT_EQ(channel->GetPlayOrderPosition(), entry.position) << QvPlatform::WideToUtf8(entry.name);
        EXPECT_EQ(channel->GetCurrentPlayOrderEntry().slideName, CStringW(entry.name));
    }
}

TEST_F(CloudChannelTest, AnAlertSlideIsHighPriorityWithItsLevelAndReportsNothing)
{
    store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    store.WriteThingies(Document());
    const auto channel = Build();
    EXPECT_TRUE(channel->HasHighPrioritySlide());
    QvCommon::Slide& alert = *FindSlide(*channel, L"AL");
    EXPECT_EQ(alert.GetAlertInfo().GetPriority(), 10);
    EXPECT_EQ(alert.GetAlertInfo().GetAlertLevelText(), L"Severe");
    EXPECT_EQ(alert.GetSlideObject()->GetHiddenBranch(), nullptr);
    EXPECT_EQ(FindSlide(*channel, L"A")->GetAlertInfo().GetPriority(), 5);
}

TEST_F(CloudChannelTest, OrdinarySlidesReportImpressionsAndHyperlinkClicksUnderTheirOwnId)
{
    store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    // An id that a server might send to lead the report elsewhere.
    store.WriteThingies(Document("77/../x?y#z"));
    const auto channel = Build();
    EXPECT_EQ(reportUrls.impressionsUrl, std::wstring(CloudStore::kApi) + L"v1/api/thingies/{slideId}/impressions");
    EXPECT_EQ(reportUrls.hyperlinkClicksUrl, std::wstring(CloudStore::kApi) + L"v1/api/thingies/{slideId}/hyperlink-clicks");

    const QvCommon::Slide& b = *FindSlide(*channel, L"B");
    ASSERT_NE(b.GetSlideObject()->GetHiddenBranch(), nullptr);
    EXPECT_EQ(b.GetSlideObject()->GetHiddenBranch()->GetTarget()->GetText(),
              CStringW((std::wstring(CloudStore::kApi) + L"v1/api/thingies/B/impressions").c_str()));
    const QvCommon::ObjectBase* title = FindObject(b, L"title");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->GetPostBranch(), nullptr);
    EXPECT_EQ(title->GetPostBranch()->GetTarget()->GetText(),
              CStringW((std::wstring(CloudStore::kApi) + L"v1/api/thingies/B/hyperlink-clicks").c_str()));

    const QvCommon::Slide& hostile = *FindSlide(*channel, L"77/../x?y#z");
    EXPECT_EQ(hostile.GetSlideObject()->GetHiddenBranch()->GetTarget()->GetText(),
              CStringW((std::wstring(CloudStore::kApi) + L"v1/api/thingies/77%2F%2E%2E%2Fx%3Fy%23z/impressions").c_str()));
}

TEST_F(CloudChannelTest, TheBrandingDocumentGivesTheChannelColoursTheLastOfANameWinning)
{
    store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    store.WriteThingies(Document());
    // The branding document applies where the slide document has none; the
    // last variable of one name wins.
    store.WriteBranding(R"({"data":{"attributes":{"background_color":"#000001","foreground_color":"#102030",
        "background_color":"1E#90#FF"}}})");
    const auto channel = Build();
    EXPECT_EQ(Rgba(channel->GetBackgroundColor()), (std::vector<int>{30, 144, 255, 255}));
    EXPECT_EQ(Rgba(channel->GetForegroundColor()), (std::vector<int>{0x10, 0x20, 0x30, 255}));
}

TEST_F(CloudChannelTest, WithoutAUsableCacheTheChannelIsEmptyWithDefaultColours)
{
    const auto expectEmpty = [this](const char* what) {
        const auto channel = Build();
        EXPECT_TRUE(channel->GetSlides().empty()) << what;
        EXPECT_EQ(Rgba(channel->GetBackgroundColor()), (std::vector<int>{255, 255, 255, 255})) << what;
        EXPECT_EQ(Rgba(channel->GetForegroundColor()), (std::vector<int>{189, 189, 194, 255})) << what;
    };
    expectEmpty("no map");
    store.WriteThingies(Document());
    expectEmpty("no template archive");
    // A document recorded for another service address is not this one's.
    store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    store.settings.GetOrvexSettings().SetApiUrl(L"https://other.example.test/");
    expectEmpty("another address");
}

TEST_F(CloudChannelTest, AnExtractedFolderIsUsedAsItIsAndABrokenTemplateGivesNoSlide)
{
    const std::filesystem::path archive = store.WriteTemplate(kTemplateUrl, "tpl", QvTest::TemplateChannel());
    store.WriteThingies(Document());
    ASSERT_EQ(Build()->GetSlides().size(), 3u);
    // A newer archive under the same name is not unpacked over the folder
    // here: the replicator swaps the folder when it fetched the archive.
    QvTest::MakeZip(archive, {{"template.chn", QvTest::TemplateChannel("1 2 3")}});
    const auto channel = Build();
    ASSERT_EQ(channel->GetSlides().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(store.Store() / "templates" / "tpl" / "Media" / "pic.png"));

    QvTest::WriteFile(store.Store() / "templates" / "tpl" / "template.chn", "CHNL 1002\r\n");
    EXPECT_TRUE(Build()->GetSlides().empty());
}

// The references the service names (a picture's and a clip's file, a
// widget's feed, a uri variable the slide shows as a picture) reach the
// channel the player reads only as web addresses: a local path, a file:
// address, another scheme or a link-local host names nothing, with a log
// line, whatever the service sends. Texts that name no file stay as sent.
TEST_F(CloudChannelTest, ReferencesTheServiceNamesAreWebAddressesOrNothing)
{
    store.WriteTemplate(kTemplateUrl, "tpl", R"(CHNL 1003
SLIDE "template"
BEGIN
  ID 1
  VAR_BEGIN
    URI $logo {"https://cdn.example.test/default.png"}
    TEXT $caption {"caption"}
  VAR_END
  WIDGET_XML_BEGIN
    WIDGET_NAME "News"
    XML_FEED "https://feeds.example.test/news.json"
    FEED_IS_JSON 1
  WIDGET_XML_END
  CONTENT_BEGIN
    NAME "Picture"
  CONTENT_END
  CONTENT_BEGIN
    NAME "Clip"
  CONTENT_END
  OBJECT_BEGIN
    BIMAGE $logo
    RECTANGLE "logo" 0 0 1000 1000
  OBJECT_END
  SECONDS 6
END
)");
    const auto document = [](const std::string& reference) {
        return R"({"data":[{"type":"thingie","id":"T","attributes":{
            "variables":[{"attributes":{"key":"logo","value":")" + reference + R"(","type":"uri"}},
                         {"attributes":{"key":"caption","value":")" + reference + R"(","type":"text"}}],
            "media":[{"attributes":{"key":"Picture","file_url":")" + reference + R"(","mime_type":"image/png"}},
                     {"attributes":{"key":"clip","file_url":")" + reference + R"(","mime_type":"video/mp4"}}],
            "widgets":[{"attributes":{"key":"News","url":")" + reference + R"("}}]},
          "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}],
          "included":[{"type":"template","id":"TPL","attributes":{"file_url":")" + std::string(kTemplateUrl) + R"("}}]})";
    };
    const struct {
        const char* reference; // as the JSON document writes it
        const wchar_t* read;
        bool web;
    } cases[] = {
        {"https://cdn.example.test/new.png", L"https://cdn.example.test/new.png", true},
        {"/etc/hosts", L"/etc/hosts", false},
        {"file:///etc/hosts", L"file:///etc/hosts", false},
        {"../../../../etc/hosts", L"../../../../etc/hosts", false},
        {"Media/pic.png", L"Media/pic.png", false},
        {"C:\\\\Windows\\\\win.ini", L"C:\\Windows\\win.ini", false},
        {"news:local", L"news:local", false},
        {"http://169.254.169.254/latest/meta-data/x.png", L"http://169.254.169.254/latest/meta-data/x.png", false},
        {"http://[fe80::1]/x.png", L"http://[fe80::1]/x.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        store.WriteThingies(document(c.reference));
        QvTest::CapturingLog log;
        const auto channel = Build();
        ASSERT_EQ(channel->GetSlides().size(), 1u);
        QvCommon::Slide& slide = *channel->GetSlides().front();
        const CStringW expected = c.web ? CStringW(c.read) : CStringW();
        EXPECT_EQ(slide.GetVariables().FindText(L"logo")->GetText(), expected);
        EXPECT_EQ(slide.GetVariables().FindText(L"caption")->GetText(), CStringW(c.read));
        EXPECT_EQ(slide.FindContentObjectByNameNoCase(L"Picture")->GetImageContent()->GetSourceText(), expected);
        EXPECT_EQ(slide.FindContentObjectByNameNoCase(L"Clip")->GetMediaContent()->GetSourceText(), expected);
        EXPECT_EQ(slide.FindXmlWidget(L"News")->GetFeed()->GetText(), expected);
        std::size_t refusals = 0;
        for (const std::string& line : log.Texts())
            refusals += line.find("and is not used") != std::string::npos;
        EXPECT_EQ(refusals, c.web ? 0u : 4u) << ::testing::PrintToString(log.Texts());
    }
}

} // namespace
