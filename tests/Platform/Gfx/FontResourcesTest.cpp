#include "Platform/Gfx/FontResources.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kFontFolder = "/usr/share/fonts/truetype/liberation2";

std::wstring Wide(const fs::path& path) { return path.wstring(); }

// How many faces of the family fontconfig offers in its current configuration.
int FacesOfFamily(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const int count = fonts ? fonts->nfont : 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return count;
}

// Fontconfig in this process sees no system font folder, so a family is
// listed only through the registrations under test.
class FontResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QvTest::TempDir folder;
        const fs::path config = folder / "fonts.conf";
        QvTest::WriteFile(config, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + (folder / "cache").string() +
                                      "</cachedir></fontconfig>\n");
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        ASSERT_TRUE(FcInitReinitialize());
    }

    void SetUp() override
    {
        if (!fs::exists(kFontFolder / "LiberationSans-Regular.ttf")) GTEST_SKIP() << "fonts-liberation2 is missing";
        ASSERT_EQ(FacesOfFamily("Liberation Sans"), 0) << "fontconfig sees system fonts";
    }

    const std::wstring sans = Wide(kFontFolder / "LiberationSans-Regular.ttf");
    const std::wstring serif = Wide(kFontFolder / "LiberationSerif-Regular.ttf");
};

TEST_F(FontResourcesTest, FamilyIsSeenUntilTheLastRegistrationIsRemoved)
{
    EXPECT_EQ(AddFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 1);
    EXPECT_EQ(AddFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 1) << "a second registration adds no face";

    EXPECT_TRUE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 1) << "one registration is left";
    EXPECT_TRUE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 0);

    SetLastError(0);
    EXPECT_FALSE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FontResourcesTest, RemovingOneFileKeepsTheOthers)
{
    ASSERT_EQ(AddFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr), 1);
    ASSERT_EQ(AddFontResourceExW(serif.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(FacesOfFamily("Liberation Serif"), 1);

    EXPECT_TRUE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 0);
    EXPECT_EQ(FacesOfFamily("Liberation Serif"), 1);

    EXPECT_TRUE(RemoveFontResourceExW(serif.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Serif"), 0);
}

TEST_F(FontResourcesTest, WindowsSpellingsOfOnePathCountAsOneFile)
{
    QvTest::TempDir folder;
    fs::create_directory(folder / "Fonts");
    fs::copy_file(kFontFolder / "LiberationMono-Regular.ttf", folder / "Fonts" / "Mono.ttf");
    const std::wstring written = Wide(folder.path()) + L"\\fonts\\MONO.ttf";
    const std::wstring native = Wide(folder / "Fonts" / "Mono.ttf");

    EXPECT_EQ(AddFontResourceExW(written.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(AddFontResourceExW(native.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(FacesOfFamily("Liberation Mono"), 1);
    EXPECT_TRUE(RemoveFontResourceExW(native.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Mono"), 1);
    EXPECT_TRUE(RemoveFontResourceExW(written.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Mono"), 0);
}

TEST_F(FontResourcesTest, FileThatGivesNoFontIsNotRegistered)
{
    QvTest::TempDir folder;
    QvTest::WriteFile(folder / "notes.ttf", "no font in here");
    const struct {
        std::wstring path;
        DWORD error;
    } cases[] = {
        {Wide(folder / "missing.ttf"), ERROR_FILE_NOT_FOUND},
        {Wide(folder / "notes.ttf"), ERROR_INVALID_DATA},
        {L"C:\\Windows\\Fonts\\arial.ttf", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        SetLastError(0);
        EXPECT_EQ(AddFontResourceExW(c.path.c_str(), FR_PRIVATE, nullptr), 0);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(RemoveFontResourceExW(c.path.c_str(), FR_PRIVATE, nullptr)) << "nothing to take back";
    }
}

} // namespace
