// The cached-item map and its file replicationmap.json: the writer's exact
// bytes (a golden text with quotes, controls and a character beyond the BMP),
// the reader's tolerance of encodings, old keys and wrong kinds, its refusal
// of records that lead out of the store folder, the age rule of RemoveUnused
// on an injected clock, and the rewrite through a temporary file.
#include "Common/cloud/CachedItemManager.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using Orvex::CachedItem;
using Orvex::CachedItemManager;
using Orvex::CachedLocation;

// Each test gets a fresh temporary folder, with the map file at its top and cached files under its
// "Store" subfolder, which the reader requires of every record. Store builds wide paths and StoreA
// narrow ones, so the golden bytes can splice the same path into UTF-8 text.
class CachedItemManagerTest : public ::testing::Test {
protected:
    std::wstring Folder() const { return folder.path().wstring(); }
    std::wstring Store(const std::wstring& name) const { return (folder.path() / "Store").wstring() + L"/" + name; }
    std::string StoreA(const std::string& name) const { return (folder.path() / "Store").string() + "/" + name; }
    std::filesystem::path MapFile() const { return folder / "replicationmap.json"; }
    // Binary mode, so byte-order marks and the zero bytes of UTF-16 and UTF-32 reach the file
    // unchanged.
    void WriteMap(const std::string& bytes) const { std::ofstream(MapFile(), std::ios::binary) << bytes; }
    std::string ReadMap() const
    {
        std::ifstream in(MapFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Defaults to zero stamps and an empty id. As the golden text shows, the writer omits a
    // lastTimeInSlide of 0 and an empty id.
    std::unique_ptr<CachedItem> Item(const std::wstring& original, const std::wstring& cached, std::int64_t stamp = 0,
                                     std::int64_t lastInSlide = 0, const std::wstring& id = L"")
    {
        auto item = std::make_unique<CachedItem>();
        item->SetOriginalLocation(original);
        item->SetCachedLocation(cached);
        item->SetTimestamp(stamp);
        item->SetLastTimeInSlide(lastInSlide);
        item->SetId(id);
        return item;
    }
    std::unique_ptr<CachedLocation> Location(const std::wstring& original, const std::wstring& cached)
    {
        auto location = std::make_unique<CachedLocation>();
        location->SetOriginalLocation(original);
        location->SetCachedLocation(cached);
        return location;
    }

    QvTest::TempDir folder;
};

TEST_F(CachedItemManagerTest, SavesTheGoldenBytesAndReadsThemBack)
{
    CachedItemManager map(Folder());
    map.SetSlidesLocation(Location(L"https://api/v1/api/thingies", Store(L"slides.json")));
    map.AddTemplate(Item(L"https://cdn/t.zip", Store(L"t.zip"), 5));
    // 132000000000000000 is far beyond 32 bits, so this checks that 64-bit stamps survive writing
    // and reading.
    map.AddItem(Item(L"https://cdn/a \"q\" \\ \u00e9.png", Store(L"a.png"), 132000000000000000LL, 1700000000, L"m-1"));
    map.AddItem(Item(L"https://cdn/\t\n\x01\U0001F600", Store(L"b.png"), -1));
    map.AddLocalItem(Location(L"qr text", Store(L"qr.svg")));
    map.SetFontset(Item(L"https://cdn/fonts.zip", Store(L"fonts.zip"), 7, 0, L"f-9"));
    ASSERT_TRUE(map.SaveMap());

    // StoreA("") ends in '/', so store + "slides.json" is the full cached path.
    const std::string store = StoreA("");
    const std::string expected =
        "\xEF\xBB\xBF{\"zvt_slides\":{\"cachedLocation\":\"" + store +
        "slides.json\",\"originalLocation\":\"https://api/v1/api/thingies\"},"
        "\"zvt_templates\":[{\"cachedLocation\":\"" + store + "t.zip\",\"originalLocation\":\"https://cdn/t.zip\","
        "\"timestamp\":5}],"
        "\"items\":[{\"cachedLocation\":\"" + store + "a.png\",\"originalLocation\":\"https://cdn/a \\\"q\\\" \\\\ "
        "\xC3\xA9.png\",\"timestamp\":132000000000000000,\"lastTimeInSlide\":1700000000,\"id\":\"m-1\"},"
        "{\"cachedLocation\":\"" + store + "b.png\",\"originalLocation\":\"https://cdn/\\t\\n\\u0001\xF0\x9F\x98\x80\","
        "\"timestamp\":-1}],"
        "\"localItems\":[{\"cachedLocation\":\"" + store + "qr.svg\",\"originalLocation\":\"qr text\"}],"
        "\"fontset\":{\"cachedLocation\":\"" + store + "fonts.zip\",\"originalLocation\":\"https://cdn/fonts.zip\","
        "\"timestamp\":7,\"id\":\"f-9\"}}";
    EXPECT_EQ(ReadMap(), expected);

    CachedItemManager again(Folder());
    EXPECT_EQ(again.Serialize(), expected);
    ASSERT_NE(again.FindItem(L"https://cdn/\t\n\x01\U0001F600"), nullptr);
    EXPECT_EQ(again.FindItemById(L"m-1")->GetLastTimeInSlide(), 1700000000);
}

// The three lists are written even when empty. Slides and fontset appear only once they are set.
TEST_F(CachedItemManagerTest, AnEmptyMapWritesItsThreeListsOnly)
{
    CachedItemManager map(Folder());
    EXPECT_EQ(map.Serialize(), "\xEF\xBB\xBF{\"zvt_templates\":[],\"items\":[],\"localItems\":[]}");
}

// The older keys "media" and "external" are merged into items in file order and are written back
// as "items" only.
TEST_F(CachedItemManagerTest, MediaAndExternalAreReadAsItemsAndWrittenAsItems)
{
    WriteMap("{\"media\":[{\"cachedLocation\":\"" + StoreA("m") + "\",\"originalLocation\":\"M\"}],"
             "\"external\":[{\"cachedLocation\":\"" + StoreA("e") + "\",\"originalLocation\":\"E\"}]}");
    CachedItemManager map(Folder());
    ASSERT_EQ(map.Items().size(), 2u);
    EXPECT_EQ(map.Items()[0]->GetOriginalLocation(), L"M");
    EXPECT_EQ(map.Items()[1]->GetOriginalLocation(), L"E");
    EXPECT_NE(map.Serialize().find("\"items\":[{\"cachedLocation\""), std::string::npos);
    EXPECT_EQ(map.Serialize().find("media"), std::string::npos);
}

// The text in the encodings the reader detects.
std::string Encode(const std::u32string& text, int unitBytes, bool bigEndian, bool mark)
{
    // The mark U+FEFF goes in front of the text, so it is encoded in the same unit size and byte
    // order.
    std::u32string all = mark ? U"\uFEFF" + text : text;
    std::string bytes;
    auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            // For example, with unitBytes 2, big-endian and unit 0x00E9, i=0 uses shift 8 and
            // writes 0x00, then i=1 uses shift 0 and writes 0xE9. Little-endian writes the same
            // bytes in reverse order.
            const int shift = 8 * (bigEndian ? unitBytes - 1 - i : i);
            bytes += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    for (char32_t c : all) {
        // U+1F600 becomes the pair 0xD83D 0xDE00: 0x1F600 - 0x10000 = 0xF600, then 0xF600 >> 10 =
        // 0x3D and 0xF600 & 0x3FF = 0x200.
        if (unitBytes == 2 && c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return bytes;
}

// UTF-16 and UTF-32 are each tried in both byte orders with a mark. The cases without a mark leave
// out little-endian UTF-32.
TEST_F(CachedItemManagerTest, ReadsUtf16AndUtf32FilesOfEitherByteOrder)
{
    const std::wstring wide = L"{\"items\":[{\"cachedLocation\":\"" + QvPlatform::Utf8ToWide(StoreA("x")) +
                              L"\",\"originalLocation\":\"caf\u00e9 \U0001F600\",\"timestamp\":3}]}";
    const std::u32string text(wide.begin(), wide.end());
    struct Case {
        int unitBytes;
        bool bigEndian;
        bool mark;
    };
    for (const Case c : {Case{2, false, true}, Case{2, true, true}, Case{4, false, true}, Case{4, true, true},
                         Case{2, false, false}, Case{2, true, false}, Case{4, false, false}}) {
        SCOPED_TRACE(std::to_string(c.unitBytes) + (c.bigEndian ? " BE" : " LE") + (c.mark ? " BOM" : ""));
        WriteMap(Encode(text, c.unitBytes, c.bigEndian, c.mark));
        CachedItemManager map(Folder());
        ASSERT_EQ(map.Items().size(), 1u);
        EXPECT_EQ(map.Items()[0]->GetOriginalLocation(), L"caf\u00e9 \U0001F600");
        EXPECT_EQ(map.Items()[0]->GetTimestamp(), 3);
    }
}

// A member of the wrong kind falls back to its default without dropping the record: a number as
// originalLocation, 1.0 as a whole number, a string stamp, an array id. INT64_MAX and a negative
// stamp are kept. Entries that are not objects (3, null) are skipped. Templates and fontset of the
// wrong kind stay empty and unset.
TEST_F(CachedItemManagerTest, AMemberOfTheWrongKindKeepsItsDefault)
{
    const std::string cached = "\"cachedLocation\":\"" + StoreA("x") + "\"";
    WriteMap("{\"items\":[{" + cached + ",\"originalLocation\":7,\"timestamp\":1.0,\"lastTimeInSlide\":\"9\",\"id\":[]},"
             "{" + cached + ",\"timestamp\":9223372036854775807,\"lastTimeInSlide\":-5}, 3, null],"
             "\"zvt_templates\":{},\"fontset\":[],\"localItems\":\"x\"}");
    CachedItemManager map(Folder());
    ASSERT_EQ(map.Items().size(), 2u);
    EXPECT_EQ(map.Items()[0]->GetOriginalLocation(), L"");
    EXPECT_EQ(map.Items()[0]->GetTimestamp(), 0);
    EXPECT_EQ(map.Items()[0]->GetLastTimeInSlide(), 0);
    EXPECT_EQ(map.Items()[0]->GetId(), L"");
    EXPECT_EQ(map.Items()[1]->GetTimestamp(), INT64_MAX);
    EXPECT_EQ(map.Items()[1]->GetLastTimeInSlide(), -5);
    EXPECT_TRUE(map.Templates().empty());
    EXPECT_EQ(map.GetFontset(), nullptr);
}

// The dropped cases are an absolute path elsewhere, a path climbing out through "..", a relative
// path, the store folder itself with or without a slash, "Store2" (which only shares the prefix),
// and an empty path. A ".." that stays inside is accepted. A slides location outside the store is
// dropped too.
TEST_F(CachedItemManagerTest, ARecordLeadingOutOfTheStoreIsDropped)
{
    const std::string store = (folder.path() / "Store").string();
    const std::string outside[] = {"/etc/passwd", store + "/../replicationmap.json", "relative/x", store,
                                   store + "2/x", store + "/", ""};
    std::string items;
    for (const std::string& path : outside)
        items += "{\"cachedLocation\":\"" + path + "\",\"originalLocation\":\"O\"},";
    WriteMap("{\"items\":[" + items + "{\"cachedLocation\":\"" + store + "/sub/../in\",\"originalLocation\":\"I\"}],"
             "\"zvt_slides\":{\"cachedLocation\":\"/tmp/slides.json\",\"originalLocation\":\"S\"}}");
    CachedItemManager map(Folder());
    ASSERT_EQ(map.Items().size(), 1u);
    EXPECT_EQ(map.Items()[0]->GetOriginalLocation(), L"I");
    EXPECT_EQ(map.GetSlidesLocation(L"S"), nullptr);
}

// Half a file, an array root, empty input, a byte-order mark alone and arrays nested 100 deep all
// leave the map with no items.
TEST_F(CachedItemManagerTest, AMalformedOrDeepFileLeavesTheMapEmpty)
{
    const std::string valid = "{\"items\":[{\"cachedLocation\":\"" + StoreA("x") + "\",\"originalLocation\":\"O\"}]}";
    const std::string cases[] = {valid.substr(0, valid.size() / 2), "[]", "", "\xEF\xBB\xBF",
                                 "{\"items\":" + std::string(100, '[') + std::string(100, ']') + "}"};
    for (const std::string& bytes : cases) {
        WriteMap(bytes);
        CachedItemManager map(Folder());
        EXPECT_TRUE(map.Items().empty());
    }
    // Every cut of a valid file reads without harm.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        // Every strict prefix of the valid text lacks its closing brace, so each must give an
        // empty map rather than a partial one.
        WriteMap(valid.substr(0, length));
        CachedItemManager map(Folder());
        EXPECT_TRUE(map.Items().empty());
    }
}

// Lookup by original location matches items and local items with exact case and returns the first
// of equal ones. Templates and the fontset are not matched. IsCachedLocationKnown matches the end
// of a cached path, the fontset included: "nts.zip" ends "fonts.zip", while "x.zip" ends no stored
// path.
TEST_F(CachedItemManagerTest, LookupsFindItemsAndLocalItemsOnlyTheFirstOfEqualOnes)
{
    CachedItemManager map(Folder());
    map.AddItem(Item(L"A", Store(L"first")));
    map.AddItem(Item(L"A", Store(L"second")));
    map.AddLocalItem(Location(L"Q", Store(L"qr.svg")));
    map.AddTemplate(Item(L"T", Store(L"t.zip")));
    map.SetFontset(Item(L"F", Store(L"fonts.zip")));
    EXPECT_EQ(map.GetCachedLocation(L"A"), CStringW(Store(L"first").c_str()));
    EXPECT_EQ(map.GetCachedLocation(L"Q"), CStringW(Store(L"qr.svg").c_str()));
    EXPECT_EQ(map.GetCachedLocation(L"T"), CStringW());
    EXPECT_EQ(map.GetCachedLocation(L"F"), CStringW());
    EXPECT_EQ(map.GetCachedLocation(L"a"), CStringW());
    EXPECT_FALSE(map.IsCachedLocationKnown(L"x.zip"));
    EXPECT_TRUE(map.IsCachedLocationKnown(L"nts.zip"));
    EXPECT_TRUE(map.IsCachedLocationKnown(L"r.svg"));
}

// The clock is pinned, so "now" is fixed. With a 30-day period, an item last shown 29 days ago
// stays and one shown 31 days ago goes. An item never shown (0) goes too. One marked in use stays
// however old. A template and a slides location that are not in use are removed.
TEST_F(CachedItemManagerTest, RemoveUnusedKeepsWhatWasUsedWithinThePeriod)
{
    QvPlatform::ManualClock clock(QvPlatform::TicksFromCivil(2026, 6, 1));
    QvPlatform::ScopedClock scoped(clock);
    // Seconds since 1970: the tick difference divided by 10,000,000, the number of ticks per
    // second, so it can be compared with multiples of 86400.
    const std::int64_t now = (static_cast<std::int64_t>(QvPlatform::TicksFromCivil(2026, 6, 1)) -
                              static_cast<std::int64_t>(QvPlatform::TicksFromCivil(1970, 1, 1))) / 10000000;
    CachedItemManager map(Folder());
    map.AddItem(Item(L"29 days", Store(L"a"), 0, now - 29 * 86400));
    map.AddItem(Item(L"31 days", Store(L"b"), 0, now - 31 * 86400));
    map.AddItem(Item(L"never", Store(L"c")));
    map.AddItem(Item(L"in use, old", Store(L"d"), 0, 1));
    map.AddTemplate(Item(L"template", Store(L"t")));
    map.SetSlidesLocation(Location(L"slides", Store(L"s")));
    map.SetAllInUse(false);
    map.FindItem(L"in use, old")->SetInUse(true);
    map.RemoveUnused(30);
    std::vector<std::wstring> left;
    for (const auto& item : map.Items())
        left.push_back(item->GetOriginalLocation());
    EXPECT_EQ(left, (std::vector<std::wstring>{L"29 days", L"in use, old"}));
    EXPECT_TRUE(map.Templates().empty());
    EXPECT_EQ(map.GetSlidesLocation(L"slides"), nullptr);
}

// A read-only map file makes SaveMap return false. The map's bytes stay the same, and the folder
// still holds only that one file afterwards.
TEST_F(CachedItemManagerTest, ARefusedWriteLeavesTheOldFile)
{
    CachedItemManager map(Folder());
    map.AddItem(Item(L"A", Store(L"a")));
    ASSERT_TRUE(map.SaveMap());
    const std::string before = ReadMap();
    ASSERT_EQ(::chmod(MapFile().c_str(), 0444), 0);
    map.AddItem(Item(L"B", Store(L"b")));
    EXPECT_FALSE(map.SaveMap());
    EXPECT_EQ(ReadMap(), before);
    // No temporary file is left behind either.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

} // namespace
