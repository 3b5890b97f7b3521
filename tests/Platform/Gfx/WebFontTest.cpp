// Web fonts unpack to the sfnt they were made from, and a damaged or
// oversized one is refused with a reason before anything is read outside it
// or allocated beyond the caps. The fixtures are WOFF and WOFF2 files made
// from Liberation Serif, and WOFF files damaged one field at a time.
#include "Platform/Gfx/WebFont.h"

#include "support/TestEnvironment.h"
#include "support/TextFonts.h"
#include "support/fonts/WebFontFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace QvGfx;
using namespace QvTest;

namespace {

// Builds the WOFF fixture from the Liberation Serif TTF before each test; all tests are skipped
// when the fonts are missing.
class WebFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
        ttf = ReadFile(LiberationFolder() / "LiberationSerif-Regular.ttf");
        woff = WoffOf(ttf);
    }

    std::string ttf;
    std::string woff;
};

TEST_F(WebFontTest, WrappingIsToldByTheFirstFourBytes)
{
    EXPECT_EQ(FontWrappingOf(woff), FontWrapping::Woff);
    EXPECT_EQ(FontWrappingOf(Woff2Of(ttf)), FontWrapping::Woff2);
    EXPECT_EQ(FontWrappingOf(ttf), FontWrapping::None);
    // Three bytes are too short to tell a wrapping, and the signature is case-sensitive.
    EXPECT_EQ(FontWrappingOf("wOF"), FontWrapping::None);
    EXPECT_EQ(FontWrappingOf("WOFF"), FontWrapping::None);

    std::string reason;
    EXPECT_FALSE(UnpackWebFont(ttf, &reason));
    EXPECT_EQ(reason, "not a WOFF or WOFF2 file");
}

// Every table comes back as it was, in a directory an sfnt reader can search.
TEST_F(WebFontTest, WoffUnpacksToTheTablesOfItsFont)
{
    // Makes sure the fixture really compresses its tables, so the inflate path is exercised.
    ASSERT_LT(woff.size(), ttf.size() * 3 / 4) << "the fixture compresses its tables";
    std::string reason;
    const auto sfnt = UnpackWebFont(woff, &reason);
    ASSERT_TRUE(sfnt) << reason;
    EXPECT_EQ(sfnt->compare(0, 4, ttf, 0, 4), 0) << "the flavour of the font";
    EXPECT_EQ(SfntTables(*sfnt), SfntTables(ttf));
    // Offset 4 of the sfnt header holds the table count in its high 16 bits and the search range
    // in its low 16.
    const std::uint32_t count = Get32(*sfnt, 4) >> 16;
    const std::uint32_t searchRange = Get32(*sfnt, 4) & 0xFFFF;
    EXPECT_EQ(count, SfntTables(ttf).size());
    EXPECT_EQ(searchRange, 16u * 16u) << "16 is the largest power of two up to the table count";
    // Directory records start at offset 12 and are 16 bytes each; the table offset lies at +8 and
    // must be a multiple of 4.
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(Get32(*sfnt, 12 + 16 * i + 8) % 4, 0u) << "aligned table";
}

TEST_F(WebFontTest, Woff2UnpacksToAFontOfTheSameTables)
{
    std::string reason;
    const auto sfnt = UnpackWebFont(Woff2Of(ttf), &reason);
    ASSERT_TRUE(sfnt) << reason;
    const auto unpacked = SfntTables(*sfnt);
    const auto original = SfntTables(ttf);
    ASSERT_EQ(unpacked.size(), original.size());
    for (const auto& [tag, data] : original) {
        ASSERT_TRUE(unpacked.count(tag)) << tag;
        // The glyph tables are rebuilt from their transform and the head
        // table's checksum adjustment follows them; the others come back as
        // they were.
        if (tag != "glyf" && tag != "loca" && tag != "head") {
            EXPECT_EQ(unpacked.at(tag), data) << tag;
        }
    }
}

TEST_F(WebFontTest, DamagedWoffIsRefusedWithAReason)
{
    // The index of a table stored compressed, so the length and zlib cases below damage a table
    // that is actually inflated.
    const std::size_t packed = FirstCompressedWoffTable(woff);
    // The table count is the high 16 bits of the 32-bit word read at `kWoffNumTables`.
    const std::size_t last = (Get32(woff, kWoffNumTables) >> 16) - 1;
    const auto field = [&](std::size_t table, WoffField which) { return WoffFieldAt(table, which); };
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* reason; // how the reason starts
    };
    // Each case damages one field of a fresh copy of the fixture; the reason is checked only by
    // its start.
    const Case cases[] = {
        {"cut in the header", [](std::string& w) { w.resize(30); }, "the WOFF header is cut short"},
        {"cut in the data", [](std::string& w) { w.resize(w.size() - 100); }, "the WOFF header gives "},
        {"length of another file", [](std::string& w) { Set32(w, kWoffLength, 1000); }, "the WOFF header gives 1000 "},
        {"reserved field set", [](std::string& w) { Set16(w, kWoffReserved, 1); }, "the WOFF header's reserved field"},
        {"no table", [](std::string& w) { Set16(w, kWoffNumTables, 0); }, "the WOFF file holds no table"},
        {"directory past the end", [](std::string& w) { Set16(w, kWoffNumTables, 0xFFFF); },
         "the WOFF table directory reaches past"},
        {"table data in the directory", [&](std::string& w) { Set32(w, field(0, WoffField::Offset), 8); },
         "the WOFF table "},
        {"table data past the end", [&](std::string& w) { Set32(w, field(last, WoffField::Offset), 0xFFFFFFF0u); },
         "the WOFF table "},
        {"compressed length wraps around",
         [&](std::string& w) { Set32(w, field(packed, WoffField::CompLength), 0xFFFFFFFFu); }, "the WOFF table "},
        {"longer compressed than unpacked",
         [&](std::string& w) { Set32(w, field(packed, WoffField::OrigLength), 2); }, "the WOFF table "},
        {"unpacks past the cap",
         [&](std::string& w) { Set32(w, field(packed, WoffField::OrigLength), 0xFFFFFFFFu); },
         "the font would unpack to more than "},
        {"inflates to less than it says",
         [&](std::string& w) {
             const std::size_t at = field(packed, WoffField::OrigLength);
             // Claiming 4 more bytes than the stream inflates to.
             Set32(w, at, Get32(w, at) + 4);
         },
         "the WOFF table "},
        {"inflates to more than it says",
         [&](std::string& w) {
             const std::size_t at = field(packed, WoffField::OrigLength);
             // Claiming 1 byte fewer than the stream inflates to.
             Set32(w, at, Get32(w, at) - 1);
         },
         "the WOFF table "},
        {"zlib stream damaged",
         [&](std::string& w) {
             const std::size_t at = Get32(w, field(packed, WoffField::Offset));
             // Inverting bytes 2 to 11 leaves the 2-byte zlib header intact and damages the
             // compressed data after it.
             for (std::size_t i = 2; i < 12; ++i) w[at + i] = static_cast<char>(~w[at + i]);
         },
         "the WOFF table "},
        {"two tables share data",
         [&](std::string& w) { Set32(w, field(1, WoffField::Offset), Get32(w, field(0, WoffField::Offset))); },
         "the WOFF tables "},
        {"a tag twice",
         [&](std::string& w) { w.replace(field(1, WoffField::Tag), 4, w.substr(field(0, WoffField::Tag), 4)); },
         "the WOFF file holds the table "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = woff;
        c.damage(damaged);
        std::string reason;
        EXPECT_FALSE(UnpackWebFont(damaged, &reason));
        // `rfind(prefix, 0) == 0` is true only when the reason starts with the prefix.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

TEST_F(WebFontTest, OversizedOrDamagedFilesAreRefused)
{
    std::string huge = woff;
    // One byte past the wrapped-size cap must be refused, whatever the bytes hold.
    huge.resize(kMaxWrappedFontBytes + 1);
    std::string woff2 = Woff2Of(ttf);
    std::string cutWoff2 = woff2.substr(0, woff2.size() / 2);
    std::string damagedWoff2 = woff2;
    // Inverts 64 bytes from the middle of the WOFF2 file.
    for (std::size_t i = woff2.size() / 2; i < woff2.size() / 2 + 64; ++i)
        damagedWoff2[i] = static_cast<char>(~damagedWoff2[i]);
    const std::string headOnly = "wOF2";
    const struct {
        const char* name;
        // A reference is enough, since each string outlives the loop.
        const std::string& bytes;
    } cases[] = {{"past the wrapped cap", huge}, {"WOFF2 cut short", cutWoff2}, {"WOFF2 damaged", damagedWoff2},
                 {"WOFF2 header only", headOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(UnpackWebFont(c.bytes, &reason));
        EXPECT_FALSE(reason.empty());
    }
}

} // namespace
