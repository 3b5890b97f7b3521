/*
 * Tests font collections built from a list of files. The tests cover which families they list, how
 * a channel's own face takes precedence over the system family of the same name, and how WOFF and
 * WOFF2 files are unpacked into private temporary sfnt files. ListLoader hands the factory one
 * referenced file at a time, skipping files that cannot be referenced. The fixture builds a
 * collection from a list, measures a layout's width, or draws text onto a TextSurface so two
 * drawings can be compared pixel for pixel. Every test needs the Liberation fonts and is skipped
 * without them.
 */
#include "Platform/Gfx/TextFactory.h"

#include "support/TestEnvironment.h"
#include "support/TextFonts.h"
#include "support/fonts/WebFontFixtures.h"
#include "Platform/System/Folders.h"
#include "TextSurface.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace QvGfx;
namespace fs = std::filesystem;

namespace {

// Enumerates the files of a list, skipping those that cannot be referenced.
class ListLoader : public IFontCollectionLoader, public IFontFileEnumerator {
public:
    // The loader is both the collection loader and the enumerator, so one object carries the file
    // list and the cursor through it.
    explicit ListLoader(std::vector<fs::path> files) : m_files(std::move(files)) {}

    HRESULT CreateEnumeratorFromKey(TextFactory* factory, const void*, UINT,
                                    std::shared_ptr<IFontFileEnumerator>* enumerator) override
    {
        // MoveNext needs the factory to reference each file, so CreateEnumeratorFromKey must run
        // before the first MoveNext. The key and its size are not read.
        m_factory = factory;
        *enumerator = std::shared_ptr<IFontFileEnumerator>(std::shared_ptr<void>(), this);
        return S_OK;
    }
    HRESULT MoveNext(BOOL* hasCurrentFile) override
    {
        // Each call moves past the files the factory refuses to reference, so a missing file or a
        // file that is not a font yields no face rather than an error. hasCurrentFile turns false
        // once the list is used up.
        m_current.reset();
        while (!m_current && m_next < m_files.size())
            m_factory->CreateFontFileReference(m_files[m_next++].wstring().c_str(), &m_current);
        *hasCurrentFile = m_current != nullptr;
        return S_OK;
    }
    HRESULT GetCurrentFontFile(std::shared_ptr<FontFile>* file) override
    {
        *file = m_current;
        return S_OK;
    }

private:
    std::vector<fs::path> m_files;
    // m_next is the index of the next file to try, not of the current one.
    std::size_t m_next = 0;
    TextFactory* m_factory = nullptr;
    std::shared_ptr<FontFile> m_current;
};

class CustomFontCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
        // The ScopedEnv lives only until SetUp returns, so FONTCONFIG_FILE points at the
        // Liberation configuration while the factory is created.
        QvTest::ScopedEnv fonts("FONTCONFIG_FILE", QvTest::LiberationFontConfig().string());
        ASSERT_EQ(TextFactory::Create(&factory), S_OK);
    }

    std::shared_ptr<FontCollection> Collection(std::vector<fs::path> files)
    {
        ListLoader loader(std::move(files));
        // The key's value does not matter, because ListLoader ignores it; the factory only needs
        // some key and its size.
        const UINT key = 0;
        std::shared_ptr<FontCollection> collection;
        EXPECT_EQ(factory->CreateCustomFontCollection(&loader, &key, sizeof key, &collection), S_OK);
        return collection;
    }
    // Lays the text out in Liberation Sans at size 30 in a 2000-wide box, wide enough to keep this
    // text on one line, and returns the measured width. The tests pass nullptr for the system
    // fonts and a channel collection otherwise.
    float Width(const std::wstring& text, std::shared_ptr<FontCollection> collection, int weight)
    {
        std::shared_ptr<TextFormat> format;
        EXPECT_EQ(factory->CreateTextFormat(L"Liberation Sans", std::move(collection), weight,
                                            DWRITE_FONT_STYLE_NORMAL, 30, L"en-us", &format),
                  S_OK);
        std::shared_ptr<TextLayout> layout;
        EXPECT_EQ(factory->CreateTextLayout(text, *format, 2000, 100, &layout), S_OK);
        DWRITE_TEXT_METRICS metrics;
        EXPECT_EQ(layout->GetMetrics(&metrics), S_OK);
        return metrics.width;
    }
    // The text drawn in the family of the collection.
    std::unique_ptr<QvTest::TextSurface> Drawn(const std::wstring& text, std::shared_ptr<FontCollection> collection,
                                               int weight = DWRITE_FONT_WEIGHT_NORMAL,
                                               const wchar_t* family = L"Liberation Serif")
    {
        std::shared_ptr<TextFormat> format;
        EXPECT_EQ(factory->CreateTextFormat(family, std::move(collection), weight, DWRITE_FONT_STYLE_NORMAL, 30,
                                            L"en-us", &format),
                  S_OK);
        std::shared_ptr<TextLayout> layout;
        EXPECT_EQ(factory->CreateTextLayout(text, *format, 600, 60, &layout), S_OK);
        // The surface has the same 600 x 60 size as the layout box, so everything laid out is
        // drawn onto it.
        auto surface = std::make_unique<QvTest::TextSurface>(600, 60);
        layout->Draw(surface->cr(), 0, 0, ColorF{0, 0, 0, 1});
        return surface;
    }
    static std::vector<std::wstring> Families(const FontCollection& collection)
    {
        std::vector<std::wstring> names;
        for (UINT i = 0; i < collection.GetFontFamilyCount(); ++i) names.push_back(collection.GetFamilyName(i));
        return names;
    }

    QvTest::TempDir folder;
    std::shared_ptr<TextFactory> factory;
};

TEST_F(CustomFontCollectionTest, FamiliesOfTheFilesThatHoldFaces)
{
    // The file has a font extension but not a font's contents, so only the content decides whether
    // it yields a face.
    const fs::path notFont = folder / "notes.ttf";
    QvTest::WriteFile(notFont, "this is not a font");
    struct Case {
        std::vector<fs::path> files;
        std::vector<std::wstring> families;
    };
    const fs::path fonts = QvTest::LiberationFolder();
    // Cases: an empty list and a list holding only the non-font give no family. A missing file and
    // the non-font before a real font give only that font's family. Two faces of one family give
    // that family once.
    const Case cases[] = {
        {{}, {}},
        {{notFont}, {}},
        {{folder / "missing.ttf", notFont, fonts / "LiberationSerif-Regular.ttf"}, {L"Liberation Serif"}},
        {{fonts / "LiberationMono-Regular.ttf", fonts / "LiberationMono-Bold.ttf"}, {L"Liberation Mono"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.size());
        const auto collection = Collection(c.files);
        ASSERT_TRUE(collection);
        EXPECT_EQ(Families(*collection), c.families);
        UINT index = 0;
        BOOL exists = FALSE;
        for (const std::wstring& family : c.families) {
            ASSERT_EQ(collection->FindFamilyName(family.c_str(), &index, &exists), S_OK);
            EXPECT_TRUE(exists);
        }
        // Liberation Sans is never in any list, so it is not found even though the system has it.
        ASSERT_EQ(collection->FindFamilyName(L"Liberation Sans", &index, &exists), S_OK);
        EXPECT_FALSE(exists) << "a system family is not in the channel's collection";
    }
}

// The channel brings only the bold face of a family the system also has: a
// regular text asked of the channel's collection still takes the channel's
// face, where fontconfig alone would prefer the system's regular one.
TEST_F(CustomFontCollectionTest, ChannelFamilyWinsOverTheSystemFamily)
{
    // The copy's new name shows that the family comes from the file's contents, not from its name.
    const fs::path bold = folder / "channel-bold.ttf";
    fs::copy_file(QvTest::LiberationFolder() / "LiberationSans-Bold.ttf", bold);
    const std::wstring text = L"Hello wonderful world";
    const float regular = Width(text, nullptr, DWRITE_FONT_WEIGHT_NORMAL);
    const float systemBold = Width(text, nullptr, DWRITE_FONT_WEIGHT_BOLD);
    // The test needs system bold to be clearly wider than regular, or the comparison below could
    // not tell the faces apart.
    ASSERT_GT(systemBold, regular * 1.05f);

    const auto channel = Collection({bold});
    // Asked for regular, the channel collection must measure exactly as system bold, because its
    // only face is the bold one.
    EXPECT_FLOAT_EQ(Width(text, channel, DWRITE_FONT_WEIGHT_NORMAL), systemBold);
    EXPECT_FLOAT_EQ(Width(text, nullptr, DWRITE_FONT_WEIGHT_NORMAL), regular) << "the system family is unchanged";
}

// The unpacked forms of web fonts: the files this process made in the
// temporary folder.
std::vector<fs::path> UnpackedFonts()
{
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overload does not throw, so an unreadable temporary folder gives an empty
    // list.
    for (const auto& entry : fs::directory_iterator(QvPlatform::TempFolder(), error))
        if (entry.path().filename().string().rfind("quorvanta-font-", 0) == 0) files.push_back(entry.path());
    return files;
}

// A channel's WOFF or WOFF2 file draws exactly as the font it was made from,
// where the wrapped file itself was listed by fontconfig and then drawn with
// another face.
TEST_F(CustomFontCollectionTest, WebFontsDrawAsThePlainFontTheyWereMadeFrom)
{
    const std::string ttf = QvTest::ReadFile(QvTest::LiberationFolder() / "LiberationSerif-Regular.ttf");
    QvTest::WriteFile(folder / "serif.ttf", ttf);
    const std::wstring text = L"Quizzical jackdaws 0123";
    const auto plain = Drawn(text, Collection({folder / "serif.ttf"}));
    // Ink must pass a floor, so an empty surface cannot make the later pixel comparisons pass on
    // its own.
    ASSERT_GT(plain->Ink(), 255 * 300) << "glyphs drawn";
    // Mono must draw differently from Serif; equal pixels later then show that the same face was
    // used, not just any face.
    ASSERT_NE(plain->Pixels(), Drawn(text, nullptr, DWRITE_FONT_WEIGHT_NORMAL, L"Liberation Mono")->Pixels());

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"serif.woff", QvTest::WoffOf(ttf)}, {"serif.woff2", QvTest::Woff2Of(ttf)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QvTest::WriteFile(folder / c.name, c.bytes);
        const auto collection = Collection({folder / c.name});
        ASSERT_TRUE(collection);
        EXPECT_EQ(Families(*collection), std::vector<std::wstring>{L"Liberation Serif"});
        // The unpacked web font must reproduce the plain TTF's drawing exactly, pixel for pixel.
        EXPECT_EQ(Drawn(text, collection)->Pixels(), plain->Pixels());
    }
}

// The unpacked form is a private file of this process that lives as long as
// a collection uses it: the same channel loaded again keeps it, another
// channel and the factory's end delete it.
TEST_F(CustomFontCollectionTest, UnpackedFontsLiveWhileACollectionUsesThem)
{
    const fs::path woff = folder / "mono.woff";
    QvTest::WriteFile(woff, QvTest::WoffOf(QvTest::ReadFile(QvTest::LiberationFolder() / "LiberationMono-Regular.ttf")));
    // Nothing unpacked may exist before the test, so the count after loading counts only this
    // test's file.
    ASSERT_TRUE(UnpackedFonts().empty());

    // The returned collection is dropped at once, yet one unpacked file remains afterwards, as the
    // checks below expect.
    Collection({woff});
    const std::vector<fs::path> made = UnpackedFonts();
    ASSERT_EQ(made.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(made[0].c_str(), &info), 0);
    // Only the owner may read and write the unpacked file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QvTest::ReadFile(made[0]).substr(0, 4), std::string("\0\1\0\0", 4)) << "a TrueType sfnt";

    std::shared_ptr<FontFile> again;
    // Referencing the same WOFF again gives the existing unpacked file as its path, while
    // GetSourcePath still reports the WOFF.
    ASSERT_EQ(factory->CreateFontFileReference(woff.wstring().c_str(), &again), S_OK);
    EXPECT_EQ(fs::path(again->GetPath()), made[0]) << "the collection in use keeps its unpacked form";
    EXPECT_EQ(again->GetSourcePath(), woff.string());
    again.reset();
    Collection({woff});
    EXPECT_EQ(UnpackedFonts(), made) << "loaded again";

    // A changed file is unpacked afresh.
    QvTest::WriteFile(woff, QvTest::WoffOf(QvTest::ReadFile(QvTest::LiberationFolder() / "LiberationMono-Bold.ttf")));
    Collection({woff});
    ASSERT_EQ(UnpackedFonts().size(), 1u);
    EXPECT_NE(UnpackedFonts(), made);

    // A collection made of other files removes the unpacked file, and destroying the factory
    // removes the one made after it.
    Collection({QvTest::LiberationFolder() / "LiberationSerif-Regular.ttf"});
    EXPECT_TRUE(UnpackedFonts().empty()) << "another channel";
    Collection({woff});
    EXPECT_EQ(UnpackedFonts().size(), 1u);
    factory.reset();
    EXPECT_TRUE(UnpackedFonts().empty()) << "the factory's end";
}

TEST_F(CustomFontCollectionTest, DamagedWebFontIsNotReferenced)
{
    std::string woff = QvTest::WoffOf(QvTest::ReadFile(QvTest::LiberationFolder() / "LiberationSerif-Regular.ttf"));
    // The test finds the glyf table's entry in the WOFF directory and raises its stated original
    // length by 4. The table then inflates to fewer bytes than it claims.
    const std::size_t table = QvTest::WoffTableOf(woff, "glyf");
    const std::size_t length = QvTest::WoffFieldAt(table, QvTest::WoffField::OrigLength);
    QvTest::Set32(woff, length, QvTest::Get32(woff, length) + 4);
    QvTest::WriteFile(folder / "damaged.woff", woff);

    std::shared_ptr<FontFile> file;
    std::string reason;
    // The reference fails with HRESULT_FROM_WIN32(ERROR_INVALID_DATA) and no file. The reason
    // names the table and the altered length it was expected to reach.
    EXPECT_EQ(factory->CreateFontFileReference((folder / "damaged.woff").wstring().c_str(), &file, &reason),
              HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_FALSE(file);
    EXPECT_EQ(reason, "the WOFF table 'glyf' does not inflate to its " + std::to_string(QvTest::Get32(woff, length)) +
                          " bytes");
    // In a list, the damaged file is skipped like any unreferenceable file: no family is listed
    // and nothing is left unpacked.
    EXPECT_TRUE(Families(*Collection({folder / "damaged.woff"})).empty());
    EXPECT_TRUE(UnpackedFonts().empty());
}

// Bold asked of a channel family that has only its regular face: the face is
// emboldened, as DirectWrite simulates bold, whatever the fontconfig
// configuration says (the tests' one has no rule for it).
TEST_F(CustomFontCollectionTest, BoldOfAFamilyWithoutABoldFaceIsEmboldened)
{
    fs::copy_file(QvTest::LiberationFolder() / "LiberationSerif-Regular.ttf", folder / "serif.ttf");
    const auto channel = Collection({folder / "serif.ttf"});
    const std::wstring text = L"Quizzical jackdaws";
    // Bold, weight 700, must lay down over 15 % more ink than regular. Weight 500 draws exactly as
    // regular, so it is not emboldened.
    const long regular = Drawn(text, channel)->Ink();
    const long bold = Drawn(text, channel, DWRITE_FONT_WEIGHT_BOLD)->Ink();
    EXPECT_GT(bold, regular * 115 / 100);
    EXPECT_EQ(Drawn(text, channel, 500)->Ink(), regular) << "medium is no bold";
}

} // namespace
