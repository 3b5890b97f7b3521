/*
 * Checks that the Win32-style calls AddFontResourceExW and RemoveFontResourceExW with FR_PRIVATE
 * make faces appear in and disappear from fontconfig's font list. The suite points fontconfig at a
 * configuration that names no font folder, so every family count reflects the registrations alone.
 * Each test adds and removes files, then asks fontconfig through two small query helpers how many
 * faces or which file a family has. The tests cover per-file reference counting, Windows spellings
 * of one path, failing input with its last-error code, and web fonts unpacked to a temporary sfnt
 * file.
 */
#include "Platform/Gfx/FontResources.h"
#include "Platform/Win/Error.h"

#include "Platform/System/Folders.h"

#include "support/TestEnvironment.h"
#include "support/fonts/WebFontFixtures.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Source of the Liberation faces used below; SetUp skips each test when the regular Sans file is
// absent here.
const fs::path kFontFolder = "/usr/share/fonts/truetype/liberation2";

std::wstring Wide(const fs::path& path) { return path.wstring(); }

// How many faces of the family fontconfig offers in its current configuration.
int FacesOfFamily(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    // A null configuration means the current one, which SetUpTestSuite replaced; each listed face
    // comes back as one pattern, so nfont is the face count, and a null set counts as zero.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const int count = fonts ? fonts->nfont : 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return count;
}

// The file of the family's first face, or an empty path.
fs::path FileOfFamily(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    FcChar8* file = nullptr;
    fs::path path;
    // The string belongs to a pattern inside the set, so it is copied into path before the set is
    // destroyed below.
    if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return path;
}

// Fontconfig in this process sees no system font folder, so a family is
// listed only through the registrations under test.
class FontResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static so the folder named in the configuration, and its cache, stay for the whole suite
        // instead of being removed when this function returns.
        static QvTest::TempDir folder;
        const fs::path config = folder / "fonts.conf";
        // The configuration names only a cache folder and no font folder, which is what lets SetUp
        // expect zero Liberation Sans faces.
        QvTest::WriteFile(config, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + (folder / "cache").string() +
                                      "</cachedir></fontconfig>\n");
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        // Reloads fontconfig so the FONTCONFIG_FILE set just above takes effect; otherwise the
        // configuration already loaded would stay in use.
        ASSERT_TRUE(FcInitReinitialize());
    }

    void SetUp() override
    {
        if (!fs::exists(kFontFolder / "LiberationSans-Regular.ttf")) GTEST_SKIP() << "fonts-liberation2 is missing";
        // Guards the premise of every count below: a nonzero count here means fontconfig still
        // reads system folders, so counts would not reflect registrations.
        ASSERT_EQ(FacesOfFamily("Liberation Sans"), 0) << "fontconfig sees system fonts";
    }

    const std::wstring sans = Wide(kFontFolder / "LiberationSans-Regular.ttf");
    const std::wstring serif = Wide(kFontFolder / "LiberationSerif-Regular.ttf");
};

TEST_F(FontResourcesTest, FamilyIsSeenUntilTheLastRegistrationIsRemoved)
{
    // Each successful add returns 1 for this one-face file, including a repeated registration of
    // the same path.
    EXPECT_EQ(AddFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 1);
    EXPECT_EQ(AddFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 1) << "a second registration adds no face";

    EXPECT_TRUE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 1) << "one registration is left";
    EXPECT_TRUE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(FacesOfFamily("Liberation Sans"), 0);

    // Clearing the last error first ensures ERROR_FILE_NOT_FOUND comes from this failing remove
    // and not from an earlier call.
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
    // The same file as native, spelled with backslashes and other letter case; both must map to
    // one registered file, so the face stays until both registrations are removed.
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
    // Three ways to fail: a missing file, a file whose bytes are not a font, and a Windows drive
    // path that does not exist on this system.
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
        // A failing add must return 0 and leave no registration, so the remove that follows also
        // fails.
        EXPECT_EQ(AddFontResourceExW(c.path.c_str(), FR_PRIVATE, nullptr), 0);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(RemoveFontResourceExW(c.path.c_str(), FR_PRIVATE, nullptr)) << "nothing to take back";
    }
}

// A web font is registered in its sfnt form, which fontconfig's users can
// draw; the unpacked file goes with the last registration.
TEST_F(FontResourcesTest, WebFontIsRegisteredUnpacked)
{
    QvTest::TempDir folder;
    const std::string ttf = QvTest::ReadFile(kFontFolder / "LiberationMono-Regular.ttf");
    QvTest::WriteFile(folder / "mono.woff", QvTest::WoffOf(ttf));
    const std::wstring woff = Wide(folder / "mono.woff");

    // Registered twice so that the unpacked file must outlive the first remove below.
    ASSERT_EQ(AddFontResourceExW(woff.c_str(), FR_PRIVATE, nullptr), 1);
    ASSERT_EQ(AddFontResourceExW(woff.c_str(), FR_PRIVATE, nullptr), 1);
    const fs::path unpacked = FileOfFamily("Liberation Mono");
    // Fontconfig lists the unpacked file in the platform temp folder, not the .woff itself.
    EXPECT_EQ(unpacked.parent_path(), fs::path(QvPlatform::TempFolder()));
    EXPECT_EQ(QvTest::ReadFile(unpacked).substr(0, 4), std::string("\0\1\0\0", 4)) << "a TrueType sfnt";
    // Whatever SfntTables extracts must match between the unpacked file and the original TTF.
    EXPECT_EQ(QvTest::SfntTables(QvTest::ReadFile(unpacked)), QvTest::SfntTables(ttf));

    // Taking a font away rebuilds the set from what is left.
    ASSERT_EQ(AddFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_TRUE(RemoveFontResourceExW(sans.c_str(), FR_PRIVATE, nullptr));
    // After Sans is removed and the set rebuilt, the Mono face must still resolve to the same
    // unpacked file.
    EXPECT_EQ(FileOfFamily("Liberation Mono"), unpacked);

    EXPECT_TRUE(RemoveFontResourceExW(woff.c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(fs::exists(unpacked)) << "one registration is left";
    EXPECT_TRUE(RemoveFontResourceExW(woff.c_str(), FR_PRIVATE, nullptr));
    // The last remove of the web font deletes its unpacked file.
    EXPECT_FALSE(fs::exists(unpacked));
    EXPECT_EQ(FacesOfFamily("Liberation Mono"), 0);

    std::string damaged = QvTest::WoffOf(ttf);
    // A nonzero reserved field in the WOFF header is enough for the add to reject the file with
    // ERROR_INVALID_DATA.
    QvTest::Set16(damaged, QvTest::kWoffReserved, 7);
    QvTest::WriteFile(folder / "damaged.woff", damaged);
    SetLastError(0);
    EXPECT_EQ(AddFontResourceExW(Wide(folder / "damaged.woff").c_str(), FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

} // namespace
