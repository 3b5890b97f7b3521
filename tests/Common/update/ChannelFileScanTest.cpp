/*
 * Tests how the replicator reads channel files. It resolves the paths a channel names against the
 * channel's own location, tells branch targets that are files apart from slide commands, and
 * collects every named file into the channel map. Records and Keys flatten maps into strings that
 * can be compared. ChannelScanTest writes channel text to a temporary file and runs
 * InterpretRemainingChannelFile into the fixture's ChannelMapManager and SubchannelSet; the tests
 * then inspect the new map, the local file map and the sub-channel entries. The last tests feed
 * JSON and RSS widget data through AddFilesFromWidgets.
 */
#include "Common/update/ChannelFileScan.h"

#include "Utils/CapturingLog.h"
#include "support/MockPlayerEngine.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using QvCommon::CFileInfo;
using QvCommon::ChannelMapManager;
using QvCommon::SubchannelSet;
using QvTest::CapturingLog;
using ::testing::ElementsAre;
using ::testing::Return;

namespace {

// "key kind distribute monitor channel-parameters" of each record.
std::vector<std::string> Records(const ChannelMapManager::FileMap& map)
{
    // One string per record, in the map's iteration order. For example, a record of kind 6 that is
    // distributed and monitored but has no channel parameters reads "key 6 dm-".
    std::vector<std::string> records;
    for (const auto& [key, info] : map)
        records.push_back(std::string(key.GetString()) + " " + std::to_string(info.fileType) + " " +
                          (info.distribute ? "d" : "-") + (info.monitor ? "m" : "-") +
                          (info.addChannelParameters ? "p" : "-"));
    return records;
}

std::vector<std::string> Keys(const ChannelMapManager::LocalFileMap& map)
{
    std::vector<std::string> keys;
    // Only the keys of the local file map, which holds texts such as QR codes rather than
    // downloads.
    for (const auto& entry : map) keys.emplace_back(entry.first.GetString());
    return keys;
}

// ---- locations ----------------------------------------------------------------------

struct LocationCase {
    const char* reference;
    const char* parent;
    const char* expected; // null: no location
};

// rule is one of the path resolvers. location starts as "unchanged", and its output is compared
// only when both the resolver and the case report a location. A reported success where the case
// expects null fails the found check.
void CheckLocations(bool (*rule)(CStringA&, const char*, const char*), const std::vector<LocationCase>& cases)
{
    for (const LocationCase& c : cases) {
        CStringA location("unchanged");
        const bool found = rule(location, c.reference, c.parent);
        EXPECT_EQ(found, c.expected != nullptr) << c.reference << " in " << c.parent;
        if (found && c.expected) {
            EXPECT_STREQ(location.GetString(), c.expected) << c.reference << " in " << c.parent;
        }
    }
}

TEST(ChannelFileScan, FileRemotePath)
{
    CheckLocations(QvCommon::GetFileRemotePath,
                   {
                       {"logo.png", "http://srv/ch/main.chn", "http://srv/ch/logo.png"},
                       {"img\\a.png", "http://srv/ch/main.chn", "http://srv/ch/img/a.png"},
                       {"img/a.png", "/data/ch/main.chn", "/data/ch/img/a.png"},
                       {"@/srv/pics/a.png", "/data/ch/main.chn", "/srv/pics/a.png"},
                       {"/srv/pics/a.png", "/data/ch/main.chn", "/srv/pics/a.png"},
                       {"@http://cdn/a.png", "/data/ch/main.chn", "http://cdn/a.png"},
                       {"http://cdn/a.png?v=2", "http://srv/ch/main.chn", "http://cdn/a.png?v=2"},
                       {"clip.mp4?t=3", "http://srv/ch/main.chn", "http://srv/ch/clip.mp4?t=3"},
                       {"anim.swf?x=1", "http://srv/ch/main.chn", "http://srv/ch/anim.swf"},
                       {"ANIM.SWF?x=1", "ftp://srv/ch/main.chn", "ftp://srv/ch/ANIM.SWF"},
                       // A file is named by its path alone.
                       {"media\\intro.mp4?autoplay=1", "/data/ch/main.chn", "/data/ch/media/intro.mp4"},
                       {"@/srv/clips/a.mp4?t=3", "/data/ch/main.chn", "/srv/clips/a.mp4"},
                       {"file:///srv/clips/a.mp4?t=3", "/data/ch/main.chn", "file:///srv/clips/a.mp4"},
                       {"clip.mp4?t=3", "file:///data/ch/main.chn", "file:///data/ch/clip.mp4"},
                       {"http://cdn/a.mp4?t=3", "/data/ch/main.chn", "http://cdn/a.mp4?t=3"},
                       // Drives and shares: only the file name, from the channel's folder.
                       {"C:\\pics\\a.png", "/data/ch/main.chn", "/data/ch/a.png"},
                       {"\\\\server\\share\\a.png", "/data/ch/main.chn", "/data/ch/a.png"},
                       {"@C:\\pics\\a.png", "/data/ch/main.chn", nullptr},
                       {"@\\\\server\\share\\a.png", "/data/ch/main.chn", nullptr},
                       // A channel from a server names no local file.
                       {"@/etc/passwd", "http://srv/ch/main.chn", nullptr},
                       {"/etc/passwd", "ftp://srv/ch/main.chn", nullptr},
                       {"file:///etc/passwd", "HTTPS://srv/ch/main.chn", nullptr},
                       {"\\etc\\passwd", "http://srv/ch/main.chn", nullptr},
                   });
}

TEST(ChannelFileScan, SubchannelRemotePath)
{
    CapturingLog log;
    // Unlike files, a share path is refused outright, a drive path keeps only its name, and a
    // parent with no folder gives no location.
    CheckLocations(QvCommon::GetSubchannelRemotePath,
                   {
                       {"news.chn", "http://srv/ch/main.chn", "http://srv/ch/news.chn"},
                       {"sub\\news.chn", "/data/ch/main.chn", "/data/ch/sub/news.chn"},
                       {"@http://other/news.chn", "/data/ch/main.chn", "http://other/news.chn"},
                       {"/data/other/news.chn", "/data/ch/main.chn", "/data/other/news.chn"},
                       {"D:\\other\\news.chn", "/data/ch/main.chn", "/data/ch/news.chn"},
                       {"\\\\server\\share\\news.chn", "/data/ch/main.chn", nullptr},
                       {"news.chn", "main.chn", nullptr},
                       {"/data/news.chn", "http://srv/ch/main.chn", nullptr},
                   });
    // Each call is logged with its output and both of its inputs.
    EXPECT_THAT(log.Texts(), ::testing::Contains("GetSubchannelRemotePath(out='http://srv/ch/news.chn', in='news.chn', "
                                                 "pszParentChannelPath='http://srv/ch/main.chn')"));
}

TEST(ChannelFileScan, BranchTargetFile)
{
    // Slide commands are matched without regard to case, with or without the space in "Slide ID
    // 12". Blank names are no file, and a command followed by more letters (Next Slides, Plays,
    // Slide I) counts as a file name.
    const struct {
        const char* target;
        bool file;
    } cases[] = {
        {"intro.chn", true},       {"  ", false},           {"", false},
        {"slide id 12", false},    {"Slide ID12", false},   {"CHANNEL ID 3", false},
        {"next slide", false},     {"Previous Slide", false}, {"FIRST SLIDE", false},
        {"Last Slide", false},     {"play", false},         {"Pause", false},
        {"close", false},          {"Next Slides", true},   {"Plays", true},
        {"Slide I", true},         {"closed.png", true},
    };
    for (const auto& c : cases) EXPECT_EQ(QvCommon::IsBranchTargetFile(c.target), c.file) << '"' << c.target << '"';
    // A null target counts as no file.
    EXPECT_FALSE(QvCommon::IsBranchTargetFile(nullptr));
}

TEST(ChannelFileScan, AddFileKeepsOnlyIncludedRecords)
{
    ChannelMapManager::FileMap map;
    const char* channel = "http://srv/ch/main.chn";
    // The calls take the map, four flags, a name, a kind and the channel. The expected records
    // show that the first, second and fourth flags read back as d, m and p.
    QvCommon::AddFile(map, true, false, false, false, "", 2, channel);
    QvCommon::AddFile(map, true, true, true, false, "excluded.mp4", 3, channel);
    QvCommon::AddFile(map, false, true, false, false, "kept.chn", 5, channel);
    QvCommon::AddFile(map, true, true, false, true, "branch.chn", 5, channel);
    QvCommon::AddFile(map, false, true, false, false, "a.png", 2, channel);
    QvCommon::AddFile(map, true, false, false, true, "a.png", 4, channel);
    QvCommon::AddFile(map, true, false, false, false, "/local.png", 2, channel);
    // Only two records remain. The empty name, the local path from a server channel, excluded.mp4
    // and kept.chn are absent, and a.png carries the kind and flags of its second call.
    EXPECT_THAT(Records(map), ElementsAre("http://srv/ch/a.png 4 d-p", "http://srv/ch/branch.chn 5 dmp"));
}

// ---- scanning a channel file --------------------------------------------------------

class ChannelScanTest : public ::testing::Test {
protected:
    ChannelScanTest()
    {
        // Every GetCacheDirectory call returns the fixture's own cache folder, which is separate
        // from the folder where the channel text is written.
        ON_CALL(m_engine, GetCacheDirectory()).WillByDefault(Return(CStringA(m_cache.path().string().c_str())));
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = m_dir.path() / name;
        QvTest::WriteFile(path, text);
        return path.string();
    }
    // localText is written as local.chn and read from there, while channel supplies the location
    // that relative names are resolved against.
    bool Scan(const char* channel, const std::string& localText)
    {
        return QvCommon::InterpretRemainingChannelFile(m_maps, m_subchannels, channel,
                                                       Write("local.chn", localText).c_str());
    }

    QvTest::TempDir m_dir;
    QvTest::TempDir m_cache;
    ::testing::NiceMock<QvTest::MockPlayerEngine> m_engine;
    CapturingLog m_log;
    ChannelMapManager m_maps{m_engine};
    SubchannelSet m_subchannels;
};

// One channel that uses each kind of reference: a design font, a JSON widget feed with a repeated
// replicate element and a mapping used as a QR code, images with a hover image, videos, branches
// to slide commands and files, a ticker, two clock locations, a QR code text, and a new and a
// known sub-channel.
constexpr const char* kChannel = "CHNL 1003\n"
                                "SLIDE \"one\"\n"
                                "DESIGN_BEGIN\nDESIGN_NAME \"d\"\nFONTPATH \"fonts\\a.ttf\"\nDESIGN_END\n"
                                "WIDGET_XML_BEGIN\nWIDGET_NAME \"news\"\nXML_FEED \"feeds/news.json\"\nFEED_IS_JSON 1\n"
                                "XML_ROOT_ELEMENT \"items\"\nXML_ELEMENT_REPLICATE \"image\"\nXML_ELEMENT_REPLICATE \"image\"\n"
                                "XML_MAPPING \"link\" \"address\"\nMAX_ELEMENTS 5\nWIDGET_XML_END\n"
                                "BIMAGE \"pics/logo.png\"\nHOVER_BIMAGE \"pics/hover.png\"\nRECTANGLE 0 0 10 10\n"
                                "FLAGS 0x20040\nBIMAGE \"pics/shared.png\"\nRECTANGLE 0 0 10 10\n"
                                "FLAGS 0x400080\nMCIFILE \"video/streamed.mp4\"\nRECTANGLE 0 0 20 20\n"
                                "FLAGS 0x80\nMCIFILE \"video/intro.mp4\"\nRECTANGLE 0 0 20 20\n"
                                "FLAGS 0x300\nBRANCH \"Next Slide\"\nRECTANGLE 0 0 5 5\n"
                                "FLAGS 0x300\nBRANCH \"Slide ID 4\"\nRECTANGLE 0 0 5 5\n"
                                "FLAGS 0x100\nBRANCH \"intro.chn\"\nRECTANGLE 0 0 5 5\n"
                                "BRANCH \"undistributed.chn\"\nRECTANGLE 0 0 5 5\n"
                                "CHANNELMAPFLAGS 1\nTICKER \"ticker.xml\"\nRECTANGLE 0 0 5 5\n"
                                "CLOCK_FORMAT \"HH:mm\"\nCLOCK_LOCATION \"zones/paris.json\"\nRECTANGLE 0 0 5 5\n"
                                "CLOCK_FORMAT \"HH:mm\"\nCLOCK_LOCATION \"UserLocation\"\nRECTANGLE 0 0 5 5\n"
                                "OBJECT_BEGIN USE_WIDGET \"news\" XML_ELEMENT_QRCODE \"address\" RECTANGLE 0 0 1 1 OBJECT_END\n"
                                "QRCODE \"hello\"\nRECTANGLE 0 0 1 1\n"
                                "END\n"
                                "SLIDE \"two\"\nSUBCHANNEL \"sub\\news.chn\"\nCHANNELMAPFLAGS 1\nEND\n"
                                "SLIDE \"three\"\nSUBCHANNEL \"known.chn\"\nEND\n";

TEST_F(ChannelScanTest, RecordsEveryFileTheSlidesName)
{
    // known.chn is entered as already processed before the scan runs.
    m_subchannels["http://srv/ch/known.chn"] = {true, false};
    EXPECT_TRUE(Scan("http://srv/ch/main.chn", kChannel));
    ASSERT_NE(m_maps.GetNewMap(), nullptr);
    // Nine records. streamed.mp4, undistributed.chn, the slide-command branches and the
    // UserLocation clock are absent.
    EXPECT_THAT(Records(*m_maps.GetNewMap()), ElementsAre("http://srv/ch/feeds/news.json 9 -m-",
                                                          "http://srv/ch/fonts/a.ttf 6 dm-",
                                                          "http://srv/ch/intro.chn 5 d--",
                                                          "http://srv/ch/pics/hover.png 2 -m-",
                                                          "http://srv/ch/pics/logo.png 2 -m-",
                                                          "http://srv/ch/pics/shared.png 2 d--",
                                                          "http://srv/ch/ticker.xml 4 -mp",
                                                          "http://srv/ch/video/intro.mp4 3 dm-",
                                                          "http://srv/ch/zones/paris.json 8 -m-"));
    // The repeated XML_ELEMENT_REPLICATE "image" yields one search element, so only image and the
    // link mapping remain, with the link marked as a QR code.
    const CFileInfo& feed = m_maps.GetNewMap()->at("http://srv/ch/feeds/news.json");
    EXPECT_EQ(feed.maxElements, 5u);
    ASSERT_EQ(feed.xmlSearchElements.size(), 2u);
    EXPECT_EQ(feed.xmlSearchElements[0].rootElement, L"items");
    EXPECT_EQ(feed.xmlSearchElements[0].nodeName, L"image");
    EXPECT_FALSE(feed.xmlSearchElements[0].isQrCode);
    EXPECT_EQ(feed.xmlSearchElements[1].nodeName, L"link");
    EXPECT_TRUE(feed.xmlSearchElements[1].isQrCode);
    // The QRCODE text becomes a key of the local file map, not a download record.
    EXPECT_THAT(Keys(m_maps.GetFileMap()), ElementsAre("hello"));

    // A new sub-channel waits for its scan; a known one keeps its entry.
    ASSERT_EQ(m_subchannels.size(), 2u);
    const QvCommon::SubchannelEntry& sub = m_subchannels.at("http://srv/ch/sub/news.chn");
    EXPECT_FALSE(sub.processed);
    EXPECT_TRUE(sub.addChannelParameters);
    EXPECT_TRUE(m_subchannels.at("http://srv/ch/known.chn").processed);
}

TEST_F(ChannelScanTest, AChannelFromAServerNamesNoLocalFile)
{
    // From a server channel, the '@'-absolute image, the file: video and the absolute sub-channel
    // are all dropped, and only the relative image is recorded.
    Scan("http://srv/ch/main.chn", "CHNL 1003\nSLIDE \"a\"\nFLAGS 0x40\nBIMAGE \"@/etc/shadow\"\nRECTANGLE 0 0 1 1\n"
                                   "FLAGS 0x80\nMCIFILE \"file:///home/user/clip.mp4\"\nRECTANGLE 0 0 1 1\n"
                                   "BIMAGE \"ok.png\"\nRECTANGLE 0 0 1 1\nEND\n"
                                   "SLIDE \"b\"\nSUBCHANNEL \"/data/private.chn\"\nEND\n");
    EXPECT_THAT(Records(*m_maps.GetNewMap()), ElementsAre("http://srv/ch/ok.png 2 -m-"));
    EXPECT_TRUE(m_subchannels.empty());
}

TEST_F(ChannelScanTest, AFileThatIsNoChannelAddsNothing)
{
    // Empty text and text without the leading magic line both count as no channel: the scan
    // returns false and leaves an empty new map. The log is cleared each round, so each message is
    // checked afresh.
    for (const char* text : {"", "SLIDE \"a\"\nBIMAGE \"a.png\"\nRECTANGLE 0 0 1 1\nEND\n"}) {
        m_log.lines.clear();
        EXPECT_FALSE(Scan("http://srv/ch/main.chn", text));
        ASSERT_NE(m_maps.GetNewMap(), nullptr);
        EXPECT_TRUE(m_maps.GetNewMap()->empty());
        EXPECT_THAT(m_log.Texts(),
                    ::testing::Contains("CReplicator::InterpretRemainingChannelFile: 'http://srv/ch/main.chn' is not a "
                                        "valid channel file (it misses the magic string 'CHNL 1002')"));
    }
}

// ---- files named by widget data -----------------------------------------------------

TEST_F(ChannelScanTest, WidgetDataAddsPicturesAndQrTexts)
{
    // A JSON feed record whose cached file lists three items.
    CFileInfo feed;
    feed.fileType = QvCommon::kJsonFeedKind;
    feed.cachedLocation = Write("feed.json", R"({"items": [{"image": "a.png", "link": "https://x/1"},)"
                                             R"( {"image": "/etc/passwd", "link": "https://x/2"},)"
                                             R"( {"image": "b.png"}]})")
                              .c_str();
    // Each element is a root path, a node name, and whether the node's values are QR texts rather
    // than files.
    feed.xmlSearchElements = {{L"$.items[*]", L"image", false}, {L"$.items[*]", L"link", true}};
    QvCommon::AddFilesFromWidgets(m_maps, "http://srv/ch/feeds/news.json", feed);
    // Relative images resolve against the feed's folder and are distributed. "/etc/passwd" from a
    // server feed is dropped, and the third item, which has no link, adds only its image.
    EXPECT_THAT(Records(*m_maps.GetNewMap()),
                ElementsAre("http://srv/ch/feeds/a.png 2 d--", "http://srv/ch/feeds/b.png 2 d--"));
    const CFileInfo& picture = m_maps.GetNewMap()->at("http://srv/ch/feeds/a.png");
    // Each picture lists the feed as its parent and is marked in use.
    EXPECT_THAT(picture.parentFiles, ElementsAre(CStringA("http://srv/ch/feeds/news.json")));
    EXPECT_TRUE(picture.inUse);
    EXPECT_THAT(Keys(m_maps.GetFileMap()), ElementsAre("https://x/1", "https://x/2"));

    // The maximum bounds the elements taken; an RSS record asks the XML reader.
    ChannelMapManager other(m_engine);
    // With a maximum of 1, only the first item is read, so b.png is not added.
    feed.maxElements = 1;
    QvCommon::AddFilesFromWidgets(other, "http://srv/ch/feeds/news.json", feed);
    EXPECT_THAT(Records(*other.GetNewMap()), ElementsAre("http://srv/ch/feeds/a.png 2 d--"));
    feed.fileType = QvCommon::kXmlFeedKind;
    feed.maxElements = 0;
    feed.cachedLocation = Write("feed.xml", "<rss><channel><item><enclosure>c.png</enclosure></item></channel></rss>")
                              .c_str();
    feed.xmlSearchElements = {{L"rss/channel", L"item/enclosure", false}};
    // This runs on the same manager, so a.png from the JSON pass stays beside c.png from the RSS
    // enclosure.
    QvCommon::AddFilesFromWidgets(other, "http://srv/ch/feeds/news.xml", feed);
    EXPECT_THAT(Records(*other.GetNewMap()),
                ElementsAre("http://srv/ch/feeds/a.png 2 d--", "http://srv/ch/feeds/c.png 2 d--"));
}

TEST_F(ChannelScanTest, UnreadableWidgetDataAddsNothing)
{
    CFileInfo feed;
    feed.fileType = QvCommon::kJsonFeedKind;
    feed.xmlSearchElements = {{L"$.items[*]", L"image", false}, {L"$.items[*]", L"link", true}};
    // A truncated JSON file and a missing file both leave the new map and the local file map
    // empty.
    for (const std::string& path : {Write("bad.json", "{\"items\": [{\"image\": "), m_dir.path().string() + "/none"}) {
        feed.cachedLocation = path.c_str();
        QvCommon::AddFilesFromWidgets(m_maps, "http://srv/ch/feeds/news.json", feed);
        EXPECT_TRUE(m_maps.GetNewMap()->empty()) << path;
        EXPECT_TRUE(m_maps.GetFileMap().empty()) << path;
    }
}

} // namespace
