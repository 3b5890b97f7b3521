// A cloud slide from the service filled into its template, the way the
// player gets it: the slide document and the template archive are fetched
// from the mock service, the archive is unpacked, its channel file read, and
// the thingie's values (and those of its colour theme) land in the template
// slide's variables, named contents and widgets, where the slide reads them.
#include "Common/cloud/TemplateValues.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/ContentDocument.h"
#include "Common/cloud/HttpRequest.h"
#include "Common/update/TemplateManager.h"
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
#include "MockCloud.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using Orvex::CachedItem;
using QvTest::JournalField;

// The template's channel file, as the template archive carries it.
constexpr const char* kTemplateChannel = R"(CHNL 1003
TITLE "Menu board"
SLIDE "Menu"
BEGIN
  VAR_BEGIN
    TEXT $title {"Template title"}
    TEXT $notes {"Template notes"}
    COLOR $accent {0 0 0}
    COLOR $header_background_color {0 0 0}
    NUMBER $count {1}
    COUNTER $sale {2026-12-24 18:00:00;DD days;down}
  VAR_END
  WIDGET_XML_BEGIN
    WIDGET_NAME "news"
    XML_FEED "sample.json"
    XML_ROOT_ELEMENT "$.sample"
    XML_ELEMENT_REPLICATE "items"
    XML_MAPPING "$.t" "title"
    XML_MAPPING "$.d" "date"
  WIDGET_XML_END
  CONTENT_BEGIN
    NAME "LOGO"
    BIMAGE "sample-logo.png"
  CONTENT_END
  CONTENT_BEGIN
    NAME "promo"
  CONTENT_END
END
)";

class TemplateFillTest : public ::testing::TestWithParam<bool> {
protected:
    TemplateFillTest()
    {
        cloudSettings.Credentials().SetTenantId(L"acme");
        std::filesystem::create_directories(Store());
    }
    void TearDown() override { QvTest::ExpectNoSecretsLogged(log); }
    std::filesystem::path Store() const { return cloudSettings.folder / "Store"; }
    CachedItem Item(const std::wstring& url, const std::string& name) const
    {
        CachedItem item;
        item.SetOriginalLocation(url);
        item.SetCachedLocation((Store() / name).wstring());
        return item;
    }
    // The slide document naming the template archive on the service.
    std::string SlideDocument() const
    {
        return R"({"data":[{"type":"thingie","id":"T1","attributes":{"duration":10,
            "variables":[
              {"attributes":{"key":"title","value":"Soup of the day","type":"text"}},
              {"attributes":{"key":"notes","value":"<b>hot</b>","type":"html"}},
              {"attributes":{"key":"accent","value":"#FF8000","type":"color"}},
              {"attributes":{"key":"count","value":7,"type":"number"}},
              {"attributes":{"key":"sale","value":";2027-01-01 00:00:00;;HH:MM;up","type":"counter"}},
              {"attributes":{"key":"undeclared","value":"x","type":"text"}}],
            "media":[
              {"attributes":{"key":"Logo","file_url":"https://cdn.invalid/logo.png","mime_type":"image/png",
                "options":{"object_fit":"fill","horizontal_alignment":"right","vertical_alignment":"top",
                           "position_x":0.25,"position_y":0.75}}},
              {"attributes":{"key":"PROMO","file_url":"https://cdn.invalid/promo.mp4","mime_type":"video/mp4",
                "options":{"muted":true}}}],
            "widgets":[{"attributes":{"key":"news","url":"https://feeds.invalid/menu.json","source_type":"json",
              "item_root_path":"data","field_mappings":[{"title":"headline"},{"items":"entries"}]}}]},
          "relationships":{"template":{"data":{"type":"template","id":"TPL"}},
                           "color_theme":{"data":{"type":"color_theme","id":"Ocean"}}}}],
          "included":[
            {"type":"template","id":"TPL","attributes":{"file_url":")" +
               cloud.Origin() + R"(/acme/files/menu.zip"}},
            {"type":"color_theme","id":"Ocean","attributes":{"header_background_color":"#003366"}}]})";
    }

    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{GetParam()};
    QvTest::CloudSettings cloudSettings{cloud, L"/{tenantid}/", GetParam()};
    Orvex::OrvexDownloadManager manager{cloudSettings.settings.GetOrvexSettings(), L"QvPlayer",
                                        Orvex::CloudTransferOptions(cloudSettings.settings)};
};

TEST_P(TemplateFillTest, AThingieFromTheServiceFillsItsTemplateSlide)
{
    ASSERT_TRUE(QvTest::MakeZip(cloud.root / "files" / "menu.zip", {{.name = "template.chn", .content = kTemplateChannel}}));
    QvTest::WriteFile(cloud.root / "thingies.json", SlideDocument());
    ASSERT_TRUE(Orvex::AuthenticationManager(&cloudSettings.settings).RetrieveJwtToken());

    // The slide document, then the archive of the template it names.
    CachedItem slides = Item(cloud.WOrigin() + L"/acme/v1/api/thingies?include=color_theme,template", "slides.json");
    DWORD status = 0;
    ASSERT_TRUE(manager.DownloadDocument(slides, L"", status));
    const auto content = Orvex::ReadOrvexContent(slides.GetCachedLocation());
    const Orvex::OrvexThingie* thingie = content->FindThingie(L"T1");
    ASSERT_NE(thingie, nullptr);
    const Orvex::OrvexTemplate* found = content->FindTemplate(thingie->templateId);
    ASSERT_NE(found, nullptr);
    CachedItem archive = Item(found->file_url, "menu.zip");
    ASSERT_TRUE(manager.DownloadItem(archive, true));
    EXPECT_EQ(JournalField(cloud.api->JournalWhere("method", "GET").back(), "path"), "/acme/files/menu.zip");
    QvCommon::TemplateManager templates(L"templates");
    ASSERT_TRUE(templates.ExtractTemplates(archive.GetCachedLocation(), true));
    const std::wstring folder = templates.GetExtractFolder(archive.GetCachedLocation());

    ChannelModel model;
    QvLib::SlideList read;
    QvLib::CParser parser;
    ASSERT_EQ(parser.ParseChannelFile(&model, read, CStringW((std::filesystem::path(folder) / "template.chn").wstring())), 0);
    ASSERT_EQ(read.size(), 1u);
    const std::shared_ptr<QvLib::ISlide> slide = read.front();

    Orvex::ApplyTemplateVariables(slide, thingie->variables);
    Orvex::ApplyTemplateVariables(slide, content->FindColorTheme(thingie->colorThemeId)->Variables());
    Orvex::ApplyTemplateContentItems(slide, thingie->mediaItems);
    Orvex::SetWidgets(slide, thingie->dataSources);

    QvLib::VariableManager& variables = slide->GetVariables();
    EXPECT_EQ(variables.FindText(CStringW(L"title"))->GetText(), L"Soup of the day");
    EXPECT_EQ(variables.FindText(CStringW(L"notes"))->GetText(), L"<html><b>hot</b></html>");
    const auto accent = variables.FindColor(CStringW(L"accent"));
    EXPECT_EQ((std::vector<int>{accent->GetRed(), accent->GetGreen(), accent->GetBlue()}), (std::vector<int>{255, 128, 0}));
    const auto header = variables.FindColor(CStringW(L"header_background_color"));
    EXPECT_EQ((std::vector<int>{header->GetRed(), header->GetGreen(), header->GetBlue()}), (std::vector<int>{0, 51, 102}));
    EXPECT_EQ(variables.FindNumber(CStringW(L"count"))->GetValue(), 7);
    const auto sale = std::dynamic_pointer_cast<QvLib::CounterVariable>(variables.FindCounter(CStringW(L"sale")));
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->GetTarget(), L"2027-01-01 00:00:00");
    EXPECT_EQ(sale->GetFormat(), L"HH:MM");
    EXPECT_EQ(sale->GetDirection(), 0);

    const auto logo = slide->FindContentObjectByName(CStringW(L"LOGO"))->GetImageContent();
    EXPECT_EQ(logo->GetSourceText(), L"https://cdn.invalid/logo.png");
    EXPECT_EQ(logo->GetImageLayout().GetPosition().GetSizeMode(), IMAGE_CROP);
    EXPECT_EQ(logo->GetImageLayout().GetPosition().GetFocusPoint()->GetX()->GetValue(), 25);
    const auto promo = slide->FindContentObjectByName(CStringW(L"promo"))->GetMediaContent();
    ASSERT_NE(promo, nullptr);
    EXPECT_EQ(promo->GetSourceText(), L"https://cdn.invalid/promo.mp4");
    EXPECT_TRUE(promo->GetMediaFlag2());

    QvLib::XmlWidget& news = *slide->FindXmlWidget(CStringW(L"news"));
    EXPECT_EQ(news.GetFeed()->GetText(), L"https://feeds.invalid/menu.json");
    EXPECT_EQ(news.GetRootPath(), L"data");
    EXPECT_TRUE(news.IsFeedJson());
    EXPECT_EQ(news.GetPathForField(CStringW(L"title")), L"headline");
    EXPECT_EQ(news.GetPathForField(CStringW(L"date")), L"$.d");
    EXPECT_EQ(news.GetReplicateNames(), std::vector<CStringW>{CStringW(L"entries")});

    // The filled slide written as channel text carries the cloud's values.
    std::wostringstream written;
    slide->Write(written, 1, false, nullptr);
    const std::wstring text = written.str();
    for (const wchar_t* expected : {L"TEXT $title {\"Soup of the day\"}", L"COLOR $accent {255 128 0}",
                                    L"BIMAGE \"https://cdn.invalid/logo.png\"", L"MCIFILE \"https://cdn.invalid/promo.mp4\"",
                                    L"XML_FEED \"https://feeds.invalid/menu.json\""})
        EXPECT_NE(text.find(expected), std::wstring::npos) << QvPlatform::WideToUtf8(expected) << "\n"
                                                           << QvPlatform::WideToUtf8(text);
}

INSTANTIATE_TEST_SUITE_P(Schemes, TemplateFillTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

} // namespace
