/*
 * Checks that FontLoader, given a list of font file paths, feeds a custom font collection. Missing
 * paths are skipped with one logged error each, and a file that is not a font adds nothing. The
 * loader hands itself out as a one-pass enumerator. Families builds a collection from a loader
 * through the shared text factory and returns its family names sorted, so the order of the files
 * does not matter.
 */
#include "Common/render/FontLoader.h"

#include "Utils/CapturingLog.h"

#include "support/TestEnvironment.h"
#include "support/TextFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace QvTest;
namespace fs = std::filesystem;

namespace {

class FontLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
        // FONTCONFIG_FILE is set only for the rest of SetUp, while the factory is created against
        // the Liberation configuration.
        ScopedEnv fonts("FONTCONFIG_FILE", LiberationFontConfig().string());
        ASSERT_EQ(QvGfx::TextFactory::Create(&factory), S_OK);
    }

    std::vector<std::wstring> Families(QvCommon::FontLoader& loader)
    {
        const UINT key = 0;
        std::shared_ptr<QvGfx::FontCollection> collection;
        EXPECT_EQ(factory->CreateCustomFontCollection(&loader, &key, sizeof key, &collection), S_OK);
        std::vector<std::wstring> names;
        // If creation fails, collection stays empty and the loop returns no names instead of
        // dereferencing it.
        for (UINT i = 0; collection && i < collection->GetFontFamilyCount(); ++i)
            names.push_back(collection->GetFamilyName(i));
        std::sort(names.begin(), names.end());
        return names;
    }
    static CStringW Path(const fs::path& path) { return CStringW(path.wstring().c_str()); }

    TempDir folder;
    std::shared_ptr<QvGfx::TextFactory> factory;
};

TEST_F(FontLoaderTest, CollectionHoldsTheFamiliesOfTheFontFilesThatExist)
{
    const fs::path fonts = LiberationFolder();
    const fs::path notFont = folder / "readme.ttf";
    WriteFile(notFont, "not a font at all");
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        std::vector<std::wstring> families;
        bool logged;
    };
    // Each missing path must log exactly one MoveNext error, whether it comes first or between
    // real fonts.
    const Case cases[] = {
        {"empty", {}, {}, false},
        {"deleted then fonts", {folder / "gone.ttf", fonts / "LiberationSerif-Regular.ttf", fonts / "LiberationMono-Bold.ttf"},
         {L"Liberation Mono", L"Liberation Serif"}, true},
        {"fonts around a deleted one", {fonts / "LiberationMono-Bold.ttf", folder / "gone.ttf", fonts / "LiberationSerif-Regular.ttf"},
         {L"Liberation Mono", L"Liberation Serif"}, true},
        {"not a font", {notFont}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CStringW> paths;
        for (const fs::path& file : c.files) paths.push_back(Path(file));
        // Each case gets a new loader, since a loader enumerates its files only once.
        auto loader = std::make_shared<QvCommon::FontLoader>(std::move(paths), factory.get());
        // The log is captured only around Families, so the expected error comes from enumeration
        // while the collection is built.
        CapturingLog log;
        EXPECT_EQ(Families(*loader), c.families);
        const auto texts = log.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "FontLoader::MoveNext Error: 80070002"), c.logged ? 1 : 0);
    }
}

TEST_F(FontLoaderTest, TheLoaderIsItsOwnEnumeratorAndEnumeratesOnce)
{
    auto loader = std::make_shared<QvCommon::FontLoader>(
        std::vector<CStringW>{Path(LiberationFolder() / "LiberationSans-Regular.ttf")}, factory.get());
    std::shared_ptr<QvGfx::IFontFileEnumerator> enumerator;
    ASSERT_EQ(loader->CreateEnumeratorFromKey(factory.get(), nullptr, 0, &enumerator), S_OK);
    EXPECT_EQ(enumerator.get(), static_cast<QvGfx::IFontFileEnumerator*>(loader.get()));

    BOOL has = FALSE;
    std::shared_ptr<QvGfx::FontFile> file;
    ASSERT_EQ(enumerator->MoveNext(&has), S_OK);
    ASSERT_TRUE(has);
    ASSERT_EQ(enumerator->GetCurrentFontFile(&file), S_OK);
    ASSERT_TRUE(file);
    EXPECT_EQ(fs::path(file->GetPath()), LiberationFolder() / "LiberationSans-Regular.ttf");
    // After the single file the enumerator reports no more files, and the current file becomes
    // empty, both still with S_OK.
    ASSERT_EQ(enumerator->MoveNext(&has), S_OK);
    EXPECT_FALSE(has);
    ASSERT_EQ(enumerator->GetCurrentFontFile(&file), S_OK);
    EXPECT_FALSE(file);
    // The same loader backs this collection, and its exhausted position yields an empty
    // collection.
    EXPECT_TRUE(Families(*loader).empty()) << "the position is never reset";
}

} // namespace
