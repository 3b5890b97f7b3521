/*
 * Tests ChannelMapManager, which holds an active map of records keyed by original location, a file
 * map of local records and an optional new map, and saves and reads them as channel.map in the
 * engine's cache folder. The fixture points a mock engine at a temporary cache folder. It writes
 * map files by hand or through SaveMap, then opens a fresh manager to read them back. Records are
 * compared through Stored, which keeps only the fields the file holds, so memory-only fields never
 * affect a comparison. A captured log checks the exact messages of failed reads, dropped locations
 * and rebuild decisions.
 */
#include "Common/update/ChannelMapManager.h"

#include "Utils/CapturingLog.h"
#include "support/FileSizeLimit.h"
#include "support/MockPlayerEngine.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using QvCommon::CFileInfo;
using QvCommon::ChannelMapManager;
using QvCommon::XmlSearchElement;
using QvTest::CapturingLog;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Return;

namespace {

// The fields channel.map keeps, in a form that compares and prints.
auto Stored(const CFileInfo& info)
{
    // Search elements become (root, node, QR flag) triples and parent files plain strings, so
    // gtest can compare and print them. Fields left out of the tuple, such as maxElements and
    // changed, never affect a comparison.
    std::vector<std::tuple<std::wstring, std::wstring, bool>> searchElements;
    for (const XmlSearchElement& element : info.xmlSearchElements)
        searchElements.emplace_back(element.rootElement.GetString(), element.nodeName.GetString(), element.isQrCode);
    std::vector<std::string> parents;
    for (const CStringA& parent : info.parentFiles)
        parents.emplace_back(parent.GetString());
    return std::make_tuple(std::string(info.cachedLocation.GetString()), info.distribute, info.monitor,
                           info.addChannelParameters, info.timeStamp, info.lastTimeInSlide, info.fileType,
                           searchElements, parents, info.local);
}

// Keys come out in the map's iteration order; the expectations below list them in ascending order,
// which is the order this gives.
std::vector<std::string> Keys(const ChannelMapManager::FileMap& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, _] : map)
        keys.emplace_back(key.GetString());
    return keys;
}

// The next search starts after the inserted text, so a replacement that contains from is not
// replaced again; "@CACHE@/a.png" gets the cache path exactly once.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A cache folder, the engine that names it, and the log.
class ChannelMapTest : public ::testing::Test {
protected:
    // Every manager opened here asks the mock engine for its cache folder and gets the temporary
    // folder by default; a test may override this with a later ON_CALL before calling Open.
    ChannelMapTest() { ON_CALL(m_engine, GetCacheDirectory()).WillByDefault(Return(CStringA(Cache().c_str()))); }

    std::string Cache() const { return m_cache.path().string(); }
    fs::path MapFile() const { return m_cache / "channel.map"; }
    // Uses a forward slash, as the @CACHE@/ forms in the hand-written records do.
    std::string Cached(const std::string& name) const { return Cache() + "/" + name; }

    // A channel.map of the given records; @CACHE@ stands for the cache folder.
    void WriteRecords(const std::string& records)
    {
        // Wraps the records in the declaration and a records element, so a test writes only record
        // elements; an empty string gives a records list with no record.
        QvTest::WriteFile(MapFile(),
                          "<?xml version=\"1.0\"?>\n<records>" + Replace(records, "@CACHE@", Cache()) + "</records>\n");
    }
    // A manager reads channel.map while it is constructed, so opening a new one is how the tests
    // read back what was written.
    std::unique_ptr<ChannelMapManager> Open() { return std::make_unique<ChannelMapManager>(m_engine); }

    // The one record of a map read from the given records, under key "k".
    CFileInfo ReadOne(const std::string& records)
    {
        WriteRecords(records);
        const auto map = Open();
        const auto& active = map->GetActiveMap();
        // EXPECT rather than ASSERT lets a table loop go on to its next case. A missing key yields
        // a default record instead of letting at() throw.
        EXPECT_THAT(Keys(active), ElementsAre("k")) << records;
        return active.contains("k") ? active.at("k") : CFileInfo{};
    }

    // The folder the mock engine names; its path is what @CACHE@ stands for.
    QvTest::TempDir m_cache;
    ::testing::NiceMock<QvTest::MockPlayerEngine> m_engine;
    // Collects log lines; tests call Clear just before the step whose messages they check.
    CapturingLog m_log;
};

// ---- the file format ----------------------------------------------------------------

TEST_F(ChannelMapTest, WritesTheGoldenFileAndReadsItBack)
{
    // One record of each kind the format must carry. There is a channel with addChannelParameters,
    // and an XML file with two search elements and two parents. A monitored file has a 64-bit time
    // stamp and a lastTimeInSlide above 2^32 (4294967296). One key has non-ASCII letters and XML
    // special characters, and there is a local record.
    const auto map = Open();
    auto& active = map->GetActiveMap();
    active["http://example.com/channel.chn"] = CFileInfo{.cachedLocation = Cached("channel.chn").c_str(),
                                                         .fileType = 1,
                                                         .addChannelParameters = true,
                                                         .lastTimeInSlide = 1700000000};
    active["http://example.com/data/weather.xml"] =
        CFileInfo{.cachedLocation = Cached("weather.xml").c_str(),
                  .distribute = false,
                  .fileType = 7,
                  .xmlSearchElements = {{L"/rss/channel", L"item/enclosure", false}, {L"/rss", L"qr", true}},
                  .maxElements = 12, // kept in memory only
                  .parentFiles = {"http://example.com/channel.chn", "http://example.com/sub.chn"},
                  .lastTimeInSlide = 2200000000}; // after January 2038
    active["ftp://files.example.com/media/clip.mp4"] =
        CFileInfo{.cachedLocation = Cached("0b7c5f1e-3d2a-4c8e-9f10-2a6b7c8d9e0f.mp4").c_str(),
                  .monitor = true,
                  .fileType = 3,
                  .changed = true, // kept in memory only
                  .timeStamp = 133000000000000000,
                  .parentFiles = {"http://example.com/channel.chn"},
                  .lastTimeInSlide = 5000000000}; // beyond 32 bits
    active["http://example.com/Grüße & <Preise>.jpg"] = CFileInfo{.cachedLocation = Cached("Grüße.jpg").c_str()};
    // Local records live in the file map behind pointers; the cached location is set through the
    // one AddLocalFile created.
    map->AddLocalFile("qr:Tagesangebot");
    map->GetFileMap().at("qr:Tagesangebot")->cachedLocation =
        Cached("5e0f7a2c-1b3d-4e5f-8a9b-0c1d2e3f4a5b.svg").c_str();

    ASSERT_TRUE(map->SaveMap());
    // The saved bytes must equal the golden file after @CACHE@ is replaced, so any change in
    // element order, escaping or number format fails here.
    EXPECT_EQ(QvTest::ReadFile(MapFile()),
              Replace(QvTest::ReadFile(QvTest::DataPath("update/channel.map")), "@CACHE@", Cache()));

    const auto reread = Open();
    // The key lists must match first, because the loop below looks each key up with at(), which
    // throws on a missing key.
    ASSERT_EQ(Keys(reread->GetActiveMap()), Keys(active));
    for (const auto& [key, info] : active)
        EXPECT_EQ(Stored(reread->GetActiveMap().at(key)), Stored(info)) << key.GetString();
    // Only the local record reaches the file map; the four active records are not mirrored there.
    ASSERT_EQ(reread->GetFileMap().size(), 1u);
    EXPECT_EQ(Stored(*reread->GetFileMap().at("qr:Tagesangebot")), Stored(*map->GetFileMap().at("qr:Tagesangebot")));
}

TEST_F(ChannelMapTest, AnEmptyMapIsWrittenAsAnEmptyListAndReadsBackEmpty)
{
    const auto writer = Open();
    // Cleared after the first open so that only the save and the reread are checked for messages.
    m_log.Clear();
    ASSERT_TRUE(writer->SaveMap());
    // An empty map still writes a complete document, with records as a self-closing element.
    EXPECT_EQ(QvTest::ReadFile(MapFile()), "<?xml version=\"1.0\"?>\n<records />\n");
    const auto reread = Open();
    EXPECT_TRUE(reread->GetActiveMap().empty());
    EXPECT_TRUE(m_log.Texts().empty());
}

TEST_F(ChannelMapTest, ReadToleratesWhatTheWriterNeverProduces)
{
    const CFileInfo defaults;
    struct Case {
        const char* what;
        std::string records;
        CFileInfo expected;
    };
    // Each case is a hand-written records list read through ReadOne and compared on the stored
    // fields against a record that starts from the defaults.
    const Case cases[] = {
        {"a later record replaces an earlier one with the same key",
         "<record><originalLocation>k</originalLocation><cachedLocation>a.png</cachedLocation>"
         "<fileType>3</fileType><monitor>1</monitor></record>"
         "<record><originalLocation>k</originalLocation><cachedLocation>b.png</cachedLocation></record>",
         {.cachedLocation = "b.png"}},
        {"a repeated element overrides the earlier one",
         "<record><originalLocation>k</originalLocation><fileType>3</fileType><fileType>9</fileType></record>",
         {.fileType = 9}},
        {"distribute alone clears distribute and leaves monitor",
         "<record><originalLocation>k</originalLocation><distribute>false</distribute></record>",
         {.distribute = false, .monitor = false}},
        {"elements missing read as the defaults", "<record><originalLocation>k</originalLocation></record>", defaults},
        {"unknown names and names in another case are ignored",
         "<record><OriginalLocation>K</OriginalLocation><originalLocation>k</originalLocation>"
         "<FileType>4</FileType><size>5</size><cachedlocation>x</cachedlocation></record>",
         defaults},
        {"CDATA and character references",
         "<record><originalLocation>&#107;</originalLocation>"
         "<cachedLocation><![CDATA[a&b.png]]></cachedLocation></record>",
         {.cachedLocation = "a&b.png"}},
        {"hexadecimal numbers",
         "<record><originalLocation>k</originalLocation><fileType>0x1F</fileType></record>",
         {.fileType = 31}},
        {"an empty number and a negative file type read as 0",
         "<record><originalLocation>k</originalLocation><timeStamp/><fileType>-5</fileType></record>",
         {.fileType = 0, .timeStamp = 0}},
        {"a time stamp needs 64 bits",
         "<record><originalLocation>k</originalLocation><timeStamp>133000000000000000</timeStamp></record>",
         {.timeStamp = 133000000000000000}},
        {"lastTimeInSlide needs 64 bits",
         "<record><originalLocation>k</originalLocation><lastTimeInSlide>5000000000</lastTimeInSlide></record>",
         {.lastTimeInSlide = 5000000000}},
        {"lastTimeInSlide written as a negative 32-bit number after 2038",
         "<record><originalLocation>k</originalLocation><lastTimeInSlide>-2094967296</lastTimeInSlide></record>",
         {.lastTimeInSlide = 2200000000}},
        {"empty parent files are skipped",
         "<record><originalLocation>k</originalLocation><parentFiles><parentFile/>"
         "<parentFile>p.chn</parentFile><parentFile></parentFile></parentFiles></record>",
         {.parentFiles = {"p.chn"}}},
        {"a list without a usable entry keeps the earlier list",
         "<record><originalLocation>k</originalLocation><parentFiles><parentFile>p.chn</parentFile></parentFiles>"
         "<parentFiles><parentFile/></parentFiles></record>",
         {.parentFiles = {"p.chn"}}},
        {"search elements without a root or node name are dropped; isQrCode read",
         "<record><originalLocation>k</originalLocation><xmlSearchElements>"
         "<xmlSearchElement><rootElement>/a</rootElement><nodeName></nodeName></xmlSearchElement>"
         "<xmlSearchElement><nodeName>n</nodeName></xmlSearchElement>"
         "<xmlSearchElement><rootElement>/r</rootElement><nodeName>q</nodeName><isQrCode>true</isQrCode>"
         "</xmlSearchElement>"
         "<xmlSearchElement><rootElement>/r</rootElement><nodeName>m</nodeName></xmlSearchElement>"
         "</xmlSearchElements></record>",
         {.xmlSearchElements = {{L"/r", L"q", true}, {L"/r", L"m", false}}}},
        {"a search list without a usable entry keeps the earlier list",
         "<record><originalLocation>k</originalLocation><xmlSearchElements><xmlSearchElement>"
         "<rootElement>/r</rootElement><nodeName>q</nodeName></xmlSearchElement></xmlSearchElements>"
         "<xmlSearchElements><xmlSearchElement><rootElement>/r</rootElement></xmlSearchElement>"
         "</xmlSearchElements></record>",
         {.xmlSearchElements = {{L"/r", L"q", false}}}},
    };
    // Worked numbers from the table: 0x1F reads as 31, and -2094967296 is 2200000000 minus
    // 4294967296, so a negative lastTimeInSlide is taken as its unsigned 32-bit value.
    for (const Case& c : cases)
        EXPECT_EQ(Stored(ReadOne(c.records)), Stored(c.expected)) << c.what;
}

TEST_F(ChannelMapTest, BooleanTextsAreTrueByTheirFirstCharacter)
{
    // Each text goes into monitor, addChannelParameters and distribute at once; only the first
    // character counts, so "Yes" and "T" are true.
    for (const char* text : {"1", "t", "True", "T", "y", "Yes", "Y"}) {
        // The ">" and "<" close the opening tag and start the closing one, so the text is spliced
        // between the two halves of each element below.
        const std::string element = std::string(">") + text + "<";
        const CFileInfo info = ReadOne("<record><originalLocation>k</originalLocation><monitor" + element +
                                       "/monitor><addChannelParameters" + element +
                                       "/addChannelParameters>"
                                       "<distribute" +
                                       element + "/distribute></record>");
        EXPECT_TRUE(info.monitor && info.addChannelParameters && info.distribute) << text;
    }
    // An empty text, a leading space or any other first letter reads as false, and each of these
    // texts turns all three flags off.
    for (const char* text : {"0", "false", "no", "", " true", "x"}) {
        const std::string element = std::string(">") + text + "<";
        const CFileInfo info = ReadOne("<record><originalLocation>k</originalLocation><monitor" + element +
                                       "/monitor><addChannelParameters" + element +
                                       "/addChannelParameters>"
                                       "<distribute" +
                                       element + "/distribute></record>");
        EXPECT_FALSE(info.monitor || info.addChannelParameters || info.distribute) << text;
    }
}

TEST_F(ChannelMapTest, CachedLocationOutsideTheCacheIsDroppedWhenRead)
{
    // A real subfolder inside the cache, and a link inside the cache that leads to a folder
    // outside it. A path through the link is dropped even though it is spelled under the cache.
    fs::create_directory(m_cache / "sub");
    QvTest::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), m_cache / "link");
    struct Case {
        std::string location;
        bool kept;
    };
    // Kept are files under the cache with either separator and a bare file name. Dropped are other
    // absolute paths, any .. that climbs out, the cache folder itself, paths through the link and
    // relative paths with a folder part.
    const Case cases[] = {
        {"@CACHE@/a.png", true},
        {"@CACHE@/sub/a.png", true},
        {"@CACHE@\\a.png", true},
        {"a.png", true},
        {"/etc/passwd", false},
        {"@CACHE@/../a.png", false},
        {"@CACHE@/sub/../../a.png", false},
        {"@CACHE@/link/a.png", false},
        {"@CACHE@", false},
        {"@CACHE@/", false},
        {"@CACHE@/..", false},
        {"../a.png", false},
        {"sub/a.png", false}, // relative to the working folder, not to the cache
        {"..", false},
        {"C:\\Cache\\a.png", false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of dropped messages belongs to this read alone.
        m_log.Clear();
        const CFileInfo info = ReadOne("<record><originalLocation>k</originalLocation><cachedLocation>" + c.location +
                                       "</cachedLocation><fileType>3</fileType></record>");
        const std::string location = Replace(c.location, "@CACHE@", Cache());
        // A dropped location becomes empty, while the record and its file type stay in the map.
        EXPECT_EQ(info.cachedLocation.GetString(), c.kept ? location : std::string()) << location;
        EXPECT_EQ(info.fileType, 3u) << "the record itself stays: " << location;
        const std::string dropped = "ChannelMapManager::ReadMapFromFile cachedLocation outside the cache dropped: ";
        const auto texts = m_log.Texts();
        // Exactly one message for each dropped location, naming the location after @CACHE@ is
        // replaced.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), dropped + location), c.kept ? 0 : 1) << location;
    }
}

TEST_F(ChannelMapTest, LocalRecordsGoToTheLocalMapAndTheActiveRecordWinsTheLookup)
{
    // Key "both" appears once as a local record and once as an active one; "qr:ä" is only local.
    WriteRecords("<record><originalLocation>both</originalLocation><cachedLocation>local.svg</cachedLocation>"
                 "<local>true</local></record>"
                 "<record><originalLocation>both</originalLocation><cachedLocation>active.png</cachedLocation>"
                 "</record>"
                 "<record><originalLocation>qr:ä</originalLocation><cachedLocation>@CACHE@/q.svg</cachedLocation>"
                 "<fileType>2</fileType><local>yes</local></record>");
    const auto map = Open();
    EXPECT_THAT(Keys(map->GetActiveMap()), ElementsAre("both"));
    // Both local records land in the file map, while the active map holds only the non-local
    // "both".
    ASSERT_EQ(map->GetFileMap().size(), 2u);
    EXPECT_EQ(map->GetCachedLocation(L"qr:ä"), CStringW((Cache() + "/q.svg").c_str()));
    // The active record answers before the local record of the same key, and keys are matched with
    // case, so "Both" finds nothing.
    EXPECT_EQ(map->GetCachedLocation(L"both"), L"active.png");
    EXPECT_EQ(map->GetCachedLocation(L"Both"), L"");

    CFileInfo info;
    info.fileType = 42;
    // GetFileInfo searches only the active map and leaves its output untouched on a miss, as
    // fileType keeping 42 shows.
    EXPECT_FALSE(map->GetFileInfo(info, "qr:ä")) << "the local map is not searched";
    EXPECT_EQ(info.fileType, 42u);
}

TEST_F(ChannelMapTest, AMapInAnotherEncodingIsDetectedByItsByteOrderMark)
{
    // Non-ASCII letters in the key check that the text is decoded rather than taken byte by byte.
    const std::u16string text = u"<records><record><originalLocation>Stra\u00DFe \u6771\u4EAC</originalLocation>"
                                u"<cachedLocation>s.png</cachedLocation></record></records>";
    std::string bytes = "\xFF\xFE"; // UTF-16, little-endian
    // Each UTF-16 code unit is written low byte first after the FF FE mark. The text has no XML
    // declaration, so the mark alone tells the encoding.
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    QvTest::WriteFile(MapFile(), bytes);
    const auto map = Open();
    EXPECT_EQ(map->GetCachedLocation(L"Stra\u00DFe \u6771\u4EAC"), L"s.png");
}

TEST_F(ChannelMapTest, AFileThatCannotBeReadLeavesTheMapsEmpty)
{
    // An empty file, an unclosed element, plain text and a declaration without a root each fail to
    // load. Each leaves the map empty, logs exactly one failure line and makes ReloadMap answer
    // false.
    for (const std::string bytes : {"", "<records><record>", "not xml", "<?xml version=\"1.0\"?>"}) {
        QvTest::WriteFile(MapFile(), bytes);
        m_log.Clear();
        const auto map = Open();
        EXPECT_TRUE(map->GetActiveMap().empty()) << bytes;
        EXPECT_THAT(m_log.Texts(), ElementsAre(" failed to load map from disk")) << bytes;
        EXPECT_FALSE(map->ReloadMap());
    }
    // With no file at all, IsRebuildNeeded answers true.
    fs::remove(MapFile());
    const auto missing = Open();
    EXPECT_TRUE(missing->IsRebuildNeeded());
}

TEST_F(ChannelMapTest, ReloadMapReplacesBothMapsWithTheFile)
{
    WriteRecords("<record><originalLocation>old</originalLocation></record>"
                 "<record><originalLocation>oldLocal</originalLocation><local>1</local></record>");
    const auto map = Open();
    // The in-memory addition and the local record read earlier must both be gone after the reload.
    map->GetActiveMap()["added"] = CFileInfo{};
    WriteRecords("<record><originalLocation>new</originalLocation></record>");
    EXPECT_TRUE(map->ReloadMap());
    EXPECT_THAT(Keys(map->GetActiveMap()), ElementsAre("new"));
    EXPECT_TRUE(map->GetFileMap().empty());
}

// ---- writing safely ------------------------------------------------------------------

TEST_F(ChannelMapTest, AFailedWriteKeepsTheOldMap)
{
    const auto map = Open();
    map->GetActiveMap()["http://example.com/a.png"] = CFileInfo{.cachedLocation = Cached("a.png").c_str()};
    ASSERT_TRUE(map->SaveMap());
    const std::string old = QvTest::ReadFile(MapFile());

    // Fifty more records make the new file larger than the limit set below.
    for (int i = 0; i < 50; ++i)
        map->GetActiveMap()["http://example.com/more/" + std::to_string(i) + ".png"] = CFileInfo{.fileType = 3};
    {
        // The limit allows the old size plus 100 bytes, so only the start of the new map fits; it
        // holds only inside this block.
        const QvTest::FileSizeLimit full(old.size() + 100); // the disk fills up half-way
        EXPECT_FALSE(map->SaveMap());
    }
    // The old file keeps its exact bytes, and the folder holds no other file after the failed
    // save.
    EXPECT_EQ(QvTest::ReadFile(MapFile()), old);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_cache.path()))
        files.push_back(entry.path().filename().string());
    EXPECT_THAT(files, ElementsAre("channel.map")) << "no temporary file is left behind";
    EXPECT_THAT(m_log.Texts(), Contains(::testing::StartsWith("LastError ChannelMapManager::WriteMapToFile")));

    // A fresh manager still reads the single record of the first save.
    const auto reread = Open();
    EXPECT_THAT(Keys(reread->GetActiveMap()), ElementsAre("http://example.com/a.png"));
}

TEST_F(ChannelMapTest, WithoutACacheFolderNothingIsReadOrWritten)
{
    // An empty folder name replaces the fixture's default answer before the manager is opened.
    ON_CALL(m_engine, GetCacheDirectory()).WillByDefault(Return(CStringA()));
    const auto map = Open();
    map->GetActiveMap()["k"] = CFileInfo{};
    EXPECT_FALSE(map->SaveMap());
    EXPECT_FALSE(map->IsChannelMapUpdated());
    EXPECT_FALSE(map->IsRebuildNeeded()) << "the map is not empty and no file can be tested";
    EXPECT_FALSE(map->ReloadMap());
    // A relative name, so this checks that an empty folder name is not taken as the working
    // folder.
    EXPECT_FALSE(fs::exists("channel.map"));
}

// ---- noticing rewrites ----------------------------------------------------------------

TEST_F(ChannelMapTest, IsChannelMapUpdatedAfterItsOwnWrite)
{
    WriteRecords("<record><originalLocation>k</originalLocation></record>");
    const auto map = Open();
    EXPECT_FALSE(map->IsChannelMapUpdated());

    // A rewrite within one tick of the file system's clock keeps the
    // modification time; it is seen all the same.
    const auto readTime = fs::last_write_time(MapFile());
    ASSERT_TRUE(map->SaveMap());
    fs::last_write_time(MapFile(), readTime);
    m_log.Clear();
    EXPECT_TRUE(map->IsChannelMapUpdated());
    EXPECT_THAT(m_log.lines, ElementsAre(CapturingLog::Line{QvUtils::LOGFLAG_REPLICATOR,
                                                            "IsChannelMapUpdated::Channelmap has changed"}));
    EXPECT_TRUE(map->IsChannelMapUpdated()) << "until the map is read again";
    // ReloadMap takes the file as read again, which clears the updated state.
    ASSERT_TRUE(map->ReloadMap());
    EXPECT_FALSE(map->IsChannelMapUpdated());
}

TEST_F(ChannelMapTest, IsChannelMapUpdatedSeesAnotherManagersWriteAndARemoval)
{
    // Opened with no channel.map, so a file missing both then and now counts as unchanged.
    const auto player = Open(); // no file yet
    EXPECT_FALSE(player->IsChannelMapUpdated()) << "missing then and now";

    // A second manager on the same folder writes the map the first one has not read.
    const auto replicator = Open();
    replicator->GetActiveMap()["k"] = CFileInfo{};
    ASSERT_TRUE(replicator->SaveMap());
    EXPECT_TRUE(player->IsChannelMapUpdated());
    ASSERT_TRUE(player->ReloadMap());
    EXPECT_THAT(Keys(player->GetActiveMap()), ElementsAre("k"));
    EXPECT_FALSE(player->IsChannelMapUpdated());

    // Removing a file that existed when it was read counts as a change.
    fs::remove(MapFile());
    EXPECT_TRUE(player->IsChannelMapUpdated());
}

TEST_F(ChannelMapTest, IsRebuildNeededForAnEmptyMapOrAMissingFile)
{
    // A records element with no record: the file exists but the active map is empty.
    WriteRecords("");
    const auto map = Open();
    EXPECT_TRUE(map->IsRebuildNeeded()) << "the file exists but holds nothing";
    EXPECT_THAT(m_log.Texts(), Contains(" ActiveFileMap empty, rebuild cache"));

    map->GetActiveMap()["k"] = CFileInfo{};
    // A non-empty map with its file present needs no rebuild.
    EXPECT_FALSE(map->IsRebuildNeeded());
    fs::remove(MapFile());
    m_log.Clear();
    // With the file gone a rebuild is needed even though the map holds a record, and only the
    // missing-file message is logged.
    EXPECT_TRUE(map->IsRebuildNeeded());
    EXPECT_THAT(m_log.Texts(), ElementsAre(" no channel.map, rebuild cache"));
}

// ---- the replicator's operations -------------------------------------------------------

TEST_F(ChannelMapTest, PurgeExpiredKeepsTheNewMapAndRecentlyNamedFiles)
{
    struct Case {
        std::int64_t threshold;
        std::vector<std::string> kept;
    };
    // Records: old (lastTimeInSlide 100), never (none), recent (300), late (2200000000) and shared
    // (400, also in the new map), plus new, which is only in the new map. A record survives only
    // when its lastTimeInSlide is above the threshold: at 100 old goes, at 300 recent goes, never
    // goes even at 0. Records of the new map always stay, so shared survives 5000000000.
    const Case cases[] = {
        {0, {"late", "new", "old", "recent", "shared"}},
        {100, {"late", "new", "recent", "shared"}},
        {200, {"late", "new", "recent", "shared"}},
        {300, {"late", "new", "shared"}},
        {2100000000, {"late", "new", "shared"}},
        {5000000000, {"new", "shared"}}, // in the future: only the new map
    };
    for (const Case& c : cases) {
        // The file is rewritten for each case, so every purge starts from the same five records.
        WriteRecords("<record><originalLocation>old</originalLocation><lastTimeInSlide>100</lastTimeInSlide>"
                     "</record>"
                     "<record><originalLocation>never</originalLocation></record>"
                     "<record><originalLocation>recent</originalLocation><lastTimeInSlide>300</lastTimeInSlide>"
                     "</record>"
                     "<record><originalLocation>late</originalLocation><lastTimeInSlide>2200000000"
                     "</lastTimeInSlide></record>"
                     "<record><originalLocation>shared</originalLocation><cachedLocation>old.png</cachedLocation>"
                     "<lastTimeInSlide>400</lastTimeInSlide></record>");
        const auto map = Open();
        map->EnsureNewMap();
        (*map->GetNewMap())["shared"] = CFileInfo{.cachedLocation = "new.png"};
        (*map->GetNewMap())["new"] = CFileInfo{};
        // The new map's records join the active map, replacing active records with the same key,
        // and the new map is released afterwards.
        map->PurgeExpired(c.threshold);
        EXPECT_EQ(Keys(map->GetActiveMap()), c.kept) << c.threshold;
        EXPECT_EQ(map->GetActiveMap().at("shared").cachedLocation, "new.png") << "the new map's record wins";
        EXPECT_EQ(map->GetNewMap(), nullptr);
    }
}

// Names the cached files "<n>.dat" and refuses the key "refused".
class NameCreator : public QvCommon::IFileNameCreator {
public:
    // New keys have no cached location yet, so none is passed. A refusal returns before the
    // counter moves, so the names handed out stay consecutive; the first is 1.dat.
    bool CreateLocalFileName(CStringA& cachedLocation, const char* originalLocation,
                             const char* currentCachedLocation) override
    {
        EXPECT_EQ(currentCachedLocation, nullptr);
        if (std::string(originalLocation) == "refused") return false;
        cachedLocation = (std::to_string(++m_count) + ".dat").c_str();
        return true;
    }

private:
    int m_count = 0;
};

TEST_F(ChannelMapTest, MergeNewFilesNamesTheNewFilesAndMarksTheKnownOnes)
{
    const auto map = Open();
    map->GetActiveMap()["known"] = CFileInfo{.cachedLocation = "known.png", .inUse = false};
    map->EnsureNewMap();
    (*map->GetNewMap())["known"] = CFileInfo{.cachedLocation = "other.png"};
    (*map->GetNewMap())["added"] = CFileInfo{.fileType = 3};
    (*map->GetNewMap())["refused"] = CFileInfo{};
    NameCreator creator;

    // Without a creator no file can be named, so nothing from the new map is merged.
    map->MergeNewFiles(nullptr);
    EXPECT_THAT(Keys(map->GetActiveMap()), ElementsAre("known")) << "nothing without a creator";

    // Afterwards added has 1.dat and keeps its file type, and refused is left out. Known keeps
    // known.png rather than the new map's other.png and is marked in use.
    map->MergeNewFiles(&creator);
    EXPECT_THAT(Keys(map->GetActiveMap()), ElementsAre("added", "known"));
    EXPECT_EQ(map->GetActiveMap().at("added").cachedLocation, "1.dat");
    EXPECT_EQ(map->GetActiveMap().at("added").fileType, 3u);
    EXPECT_EQ(map->GetActiveMap().at("known").cachedLocation, "known.png");
    EXPECT_TRUE(map->GetActiveMap().at("known").inUse);
    // Names are compared without case, and the new map, still present after merging, is searched
    // too; an empty name or null is never in use.
    EXPECT_TRUE(map->IsCachedNameUsed("1.DAT")) << "found without case";
    EXPECT_TRUE(map->IsCachedNameUsed("OTHER.png")) << "the new map counts too";
    EXPECT_FALSE(map->IsCachedNameUsed("2.dat"));
    EXPECT_FALSE(map->IsCachedNameUsed(""));
    EXPECT_FALSE(map->IsCachedNameUsed(nullptr));
}

TEST_F(ChannelMapTest, GetFileInfoCopiesWhatTheReplicatorAsksFor)
{
    const auto map = Open();
    // Every field is set away from its default, so the copy shows which fields GetFileInfo
    // carries.
    map->GetActiveMap()["k"] = CFileInfo{.cachedLocation = "k.png",
                                         .distribute = false,
                                         .monitor = true,
                                         .include = false,
                                         .fileType = 9,
                                         .changed = true,
                                         .timeStamp = 77,
                                         .addChannelParameters = true,
                                         .xmlSearchElements = {{L"/r", L"n", true}},
                                         .maxElements = 5,
                                         .parentFiles = {"p"},
                                         .inUse = false,
                                         .checked = true,
                                         .lastTimeInSlide = 99,
                                         .local = true};
    CFileInfo info;
    ASSERT_TRUE(map->GetFileInfo(info, "k"));
    const CFileInfo& record = map->GetActiveMap().at("k");
    EXPECT_EQ(std::tie(info.cachedLocation, info.distribute, info.monitor, info.include, info.fileType, info.changed,
                       info.timeStamp, info.addChannelParameters, info.parentFiles, info.inUse),
              std::tie(record.cachedLocation, record.distribute, record.monitor, record.include, record.fileType,
                       record.changed, record.timeStamp, record.addChannelParameters, record.parentFiles,
                       record.inUse));
    ASSERT_EQ(info.xmlSearchElements.size(), 1u);
    EXPECT_TRUE(info.xmlSearchElements[0].isQrCode);
    // maxElements, checked, lastTimeInSlide and local keep their defaults in the copy, while the
    // search element keeps its QR flag.
    EXPECT_EQ(std::tie(info.maxElements, info.checked, info.lastTimeInSlide, info.local),
              std::make_tuple(0u, false, std::int64_t{0}, false));
    // Changing the stored parent after the call leaves the copy's list as it was.
    map->GetActiveMap().at("k").parentFiles[0] = "changed";
    EXPECT_EQ(info.parentFiles[0], "p") << "a deep copy";
}

TEST_F(ChannelMapTest, UnusedRecordsAreRemoved)
{
    const auto map = Open();
    map->GetActiveMap()["used"] = CFileInfo{};
    map->GetActiveMap()["unused"] = CFileInfo{.inUse = false};
    // SetAllChecked marks unused records too; only inUse decides what RemoveUnusedFiles drops.
    map->SetAllChecked(true);
    EXPECT_TRUE(map->GetActiveMap().at("unused").checked);
    map->RemoveUnusedFiles();
    EXPECT_THAT(Keys(map->GetActiveMap()), ElementsAre("used"));

    // An empty name adds nothing.
    map->AddLocalFile("");
    EXPECT_TRUE(map->GetFileMap().empty());
    map->AddLocalFile("qr:a");
    map->AddLocalFile("qr:b");
    const auto& local = *map->GetFileMap().at("qr:a");
    // A local record starts with local set, file type 2 and in use.
    EXPECT_EQ(std::tie(local.local, local.fileType, local.inUse), std::make_tuple(true, 2u, true));
    // Every local record is in use, so nothing is removed and the call answers false.
    EXPECT_FALSE(map->RemoveUnusedLocalFiles());
    for (auto& [_, record] : map->GetFileMap())
        record->inUse = false;
    // Adding an existing name marks it in use again rather than making a second record, so only
    // qr:b is removed.
    map->AddLocalFile("qr:a"); // named again
    EXPECT_TRUE(map->RemoveUnusedLocalFiles());
    EXPECT_EQ(map->GetFileMap().count("qr:a"), 1u);
    EXPECT_EQ(map->GetFileMap().count("qr:b"), 0u);
    // Clears both the active and the local map.
    map->ClearMaps();
    EXPECT_TRUE(map->GetActiveMap().empty() && map->GetFileMap().empty());
}

} // namespace
