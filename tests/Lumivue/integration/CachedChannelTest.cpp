// A channel replicated by the classic engine into its cache, from a folder
// and from a web server, and read as the player reads it: every reference
// the channel and its data make is resolved once, to a file in the cache,
// and the objects find their pictures, feeds, documents and sub-channel
// there after the play list has linked them.
#include "Common/update/ClassicPlayerEngine.h"
#include "Common/update/PlayerEngineFactory.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lumivue/SlideHelper.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using ::testing::ElementsAre;

// Written as an author writes a channel on Windows: backslashes, a feed
// with pictures beside it, a document for the clock's zone, a sub-channel
// in a folder of its own with its own picture.
constexpr const char* kChannel = "CHNL 1003\r\n"
                                 "SLIDE \"News\"\r\n"
                                 "  WIDGET_XML_BEGIN\r\n"
                                 "    WIDGET_NAME \"people\"\r\n"
                                 "    XML_FEED \"data\\people.xml\"\r\n"
                                 "    XML_ROOT_ELEMENT \"/people/person\"\r\n"
                                 "    XML_MAPPING \"name\" \"name\"\r\n"
                                 "    XML_MAPPING \"photo\" \"photo\"\r\n"
                                 "    XML_ELEMENT_REPLICATE \"photo\"\r\n"
                                 "  WIDGET_XML_END\r\n"
                                 "  OBJECT_BEGIN\r\n    BIMAGE \"media\\logo.png\"\r\n"
                                 "    RECTANGLE \"logo\" 0 0 10 10\r\n  OBJECT_END\r\n"
                                 "  OBJECT_BEGIN\r\n    TICKER \"feeds/news.rss\"\r\n"
                                 "    RECTANGLE \"ticker\" 0 10 100 20\r\n  OBJECT_END\r\n"
                                 "  OBJECT_BEGIN\r\n    CLOCK_FORMAT \"HH:mm\"\r\n    CLOCK_LOCATION \"zones\\mumbai.xml\"\r\n"
                                 "    RECTANGLE \"clock\" 0 20 10 30\r\n  OBJECT_END\r\n"
                                 "  OBJECT_BEGIN\r\n    USE_WIDGET \"people\"\r\n    XML_ELEMENT_EXTTEXT 0 \"name\"\r\n"
                                 "    XML_ELEMENT_BIMAGE \"photo\"\r\n"
                                 "    RECTANGLE \"person\" 0 30 10 40\r\n  OBJECT_END\r\n"
                                 "END\r\n"
                                 "SLIDE \"More\"\r\n"
                                 "  SUBCHANNEL \"more\\sub.chn\"\r\n"
                                 "END\r\n";
constexpr const char* kSubChannel = "CHNL 1003\r\n"
                                    "SLIDE \"Sub\"\r\n"
                                    "  OBJECT_BEGIN\r\n    BIMAGE \"subpic.png\"\r\n"
                                    "    RECTANGLE \"subpic\" 0 0 10 10\r\n  OBJECT_END\r\n"
                                    "END\r\n";
constexpr const char* kFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>"
                              "<item><title>First</title></item><item><title>Second</title></item>"
                              "</channel></rss>";

class CachedChannel : public ::testing::TestWithParam<bool> {
protected:
    CachedChannel()
    {
        const std::filesystem::path folder = m_source / "ch";
        QvTest::WriteFile(folder / "main.chn", kChannel);
        QvTest::WriteFile(folder / "media" / "logo.png", "logo");
        QvTest::WriteFile(folder / "feeds" / "news.rss", kFeed);
        QvTest::WriteFile(folder / "zones" / "mumbai.xml",
                          "<?xml version=\"1.0\"?><data><time_zone><utcOffset>5.5</utcOffset></time_zone></data>");
        QvTest::WriteFile(folder / "data" / "people.xml",
                          "<?xml version=\"1.0\"?><people><person><name>Ann</name>"
                          "<photo>photos/ann.png</photo></person></people>");
        QvTest::WriteFile(folder / "data" / "photos" / "ann.png", "ann");
        QvTest::WriteFile(folder / "more" / "sub.chn", kSubChannel);
        QvTest::WriteFile(folder / "more" / "subpic.png", "subpic");
    }

    bool OverHttp() const { return GetParam(); }

    // The channel replicated by the engine, then read, completed and given
    // its play list as the application does after an update.
    std::unique_ptr<ChannelModel> ReplicateAndRead()
    {
        const std::string channel =
            OverHttp() ? "http://127.0.0.1:" + std::to_string(m_server->Port()) + "/ch/main.chn"
                       : (m_source / "ch" / "main.chn").string();
        m_settings.GetGeneralSettingsManager().SetChannel(QvPlatform::Utf8ToWide(channel));
        m_engine = QvCommon::CreatePlayerEngine(m_settings, false);
        m_engine->Set(L"", channel.c_str(), m_cache.path().c_str());
        EXPECT_EQ(m_engine->Update(0), QvCommon::enUpdateAction_ChannelStructureChanged);
        m_engine->FinishUpdate();

        m_helper.SetServices(m_engine.get(), &m_settings);
        auto model = m_helper.MakeChannelModel();
        ChannelReadSet read;
        EXPECT_EQ(m_helper.ReadSlides(*model, channel.c_str(), read, false), 0);
        m_helper.CheckForSlideAndInsertSubchannels(0, *model, read, false);
        m_helper.PreparePlayList(model.get(), false, 0, nullptr);
        return model;
    }

    // A file of the cache: it exists, and lies inside the cache folder.
    ::testing::AssertionResult IsCachedFile(const CStringW& path) const
    {
        const std::string file = QvPlatform::WideToUtf8(path.Str());
        if (!QvUtils::IsPathInsideFolder(std::string_view(file), m_cache.path().string()))
            return ::testing::AssertionFailure() << file << " lies outside the cache";
        if (!std::filesystem::is_regular_file(file)) return ::testing::AssertionFailure() << file << " is missing";
        return ::testing::AssertionSuccess();
    }

    static QvLib::CObj& Named(QvCommon::Slide& slide, const wchar_t* name)
    {
        QvLib::CObj* object = slide.FindObjectByName(name);
        if (!object) throw std::runtime_error("no object " + QvPlatform::WideToUtf8(name));
        return *object;
    }

    QvTest::TempDir m_source;
    QvTest::TempDir m_cache;
    std::unique_ptr<QvTest::LocalServer> m_server =
        OverHttp() ? std::make_unique<QvTest::LocalServer>("http_server.py",
                                                           std::vector<std::string>{"--root", m_source.path().string()})
                   : nullptr;
    QvUtils::PlayerSettingsManager m_settings{(m_source / "Quorvan.ini").wstring()};
    std::unique_ptr<QvCommon::CPlayerEngine> m_engine;
    SlideHelper m_helper;
};

TEST_P(CachedChannel, ObjectsFindTheirFilesInTheCacheAfterThePlayListLinkedThem)
{
    if (OverHttp()) {
        ASSERT_NE(m_server->Port(), 0);
    }
    const QvTest::CapturingLog log;
    const auto channel = ReplicateAndRead();
    std::vector<std::string> names;
    for (const auto& slide : channel->GetSlides())
        names.push_back(QvPlatform::WideToUtf8(slide->GetName().Str()));
    // The sub-channel's slide stands where its placeholder stood.
    ASSERT_THAT(names, ElementsAre("News", "Sub"));
    QvCommon::Slide& news = *channel->GetSlides()[0];
    QvCommon::Slide& sub = *channel->GetSlides()[1];

    EXPECT_TRUE(IsCachedFile(Named(news, L"logo").GetImagePart()->GetImageSource(0)));
    EXPECT_TRUE(IsCachedFile(Named(sub, L"subpic").GetImagePart()->GetImageSource(0)));
    EXPECT_THAT(sub.GetAliasNames(), ElementsAre(CStringW(L"More"))) << "the placeholder's name finds it";

    // Linked by the play list: the ticker has read its feed, the clock its
    // zone, the widget object shows the name and the picture of its data.
    const QvLib::TickerObject& ticker = *Named(news, L"ticker").GetTickerPart()->GetTicker();
    ASSERT_EQ(ticker.GetItems().size(), 2u);
    EXPECT_EQ(ticker.GetItems()[1].title, CStringW(L"Second"));
    const QvLib::CObjClock& clock = *Named(news, L"clock").GetClock();
    EXPECT_TRUE(clock.IsOffsetKnown());
    EXPECT_EQ(clock.GetUtcOffsetMinutes(), 330);
    QvLib::CObj& person = Named(news, L"person");
    ASSERT_NE(person.GetImagePart(), nullptr);
    EXPECT_TRUE(IsCachedFile(person.GetImagePart()->GetImageSource(0)));

    for (const auto& line : log.lines)
        EXPECT_EQ(line.text.find("is not used"), std::string::npos) << line.text;
}

INSTANTIATE_TEST_SUITE_P(FromAFolderAndOverHttp, CachedChannel, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OverHttp" : "FromAFolder"; });

} // namespace
