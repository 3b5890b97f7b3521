/*
 * Checks how the desktop export reads the Desktop section of a temporary ini: without a display
 * the configured screen size becomes the single monitor, and the Wallpaper key picks the back end.
 * Each case writes its keys with Set before the factory reads the file.
 */
#include "Common/render/ImageExporter.h"

#include "../../support/TestEnvironment.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace QvCommon;

namespace {

class ExportDesktopTest : public ::testing::Test {
protected:
    // A null value removes the key, so a case that leaves a setting unset does not see the
    // previous case's value.
    void Set(LPCWSTR key, LPCWSTR value) { WritePrivateProfileStringW(L"Desktop", key, value, ini.c_str()); }

    QvTest::TempDir folder;
    // Derived from folder, so it must stay declared after it, because members initialise in
    // declaration order.
    std::wstring ini = (folder.path() / "Quorvan.ini").wstring();
    // No display to ask: the configured size decides.
    QvTest::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
};

TEST_F(ExportDesktopTest, AnUnreachableDisplayHasNoMonitors)
{
    EXPECT_TRUE(XRandrDesktop(":987").GetMonitorSizes().empty());
}

TEST_F(ExportDesktopTest, WithoutADisplayTheConfiguredSizeIsTheOneMonitor)
{
    struct Case {
        LPCWSTR width;
        LPCWSTR height;
        std::vector<std::pair<LONG, LONG>> sizes;
    };
    // A monitor appears only when both sizes are present and the width is positive.
    const Case cases[] = {
        {L"1920", L"1080", {{1920, 1080}}},
        {nullptr, nullptr, {}},
        {L"1920", nullptr, {}},
        {L"0", L"1080", {}},
        {L"-5", L"1080", {}},
    };
    for (const Case& c : cases) {
        Set(L"ScreenWidth", c.width);
        Set(L"ScreenHeight", c.height);
        std::vector<std::pair<LONG, LONG>> sizes;
        for (const SIZE& size : CreateExportDesktop(ini.c_str())->GetMonitorSizes())
            sizes.emplace_back(size.cx, size.cy);
        EXPECT_EQ(sizes, c.sizes) << (c.width ? "width set" : "width unset");
    }
}

TEST_F(ExportDesktopTest, TheWallpaperKindSelectsTheBackEnd)
{
    struct Case {
        LPCWSTR kind;
        LPCWSTR command;
        const std::type_info& type;
    };
    const Case cases[] = {
        {nullptr, nullptr, typeid(NullWallpaper)},
        {L"gnome", nullptr, typeid(GnomeWallpaper)},
        {L"command", L"/usr/bin/true --flag", typeid(CommandWallpaper)},
        // A command kind without a program changes nothing.
        {L"command", L"   ", typeid(NullWallpaper)},
        {L"other", nullptr, typeid(NullWallpaper)},
    };
    for (const Case& c : cases) {
        Set(L"Wallpaper", c.kind);
        Set(L"WallpaperCommand", c.command);
        const auto wallpaper = CreateWallpaper(ini.c_str(), (folder.path() / "slideshow.xml").string());
        // typeid on a reference to the polymorphic interface reports the dynamic type of the back
        // end that was created.
        const IWallpaper& chosen = *wallpaper;
        EXPECT_EQ(typeid(chosen), c.type) << (c.kind ? QvPlatform::WideToUtf8(c.kind) : "unset");
    }
}

TEST_F(ExportDesktopTest, TheCommandRunsWithItsArgumentsAndTheFolder)
{
    const auto output = folder.path() / "args.txt";
    const auto script = folder.path() / "record.sh";
    // printf repeats its format for each argument, so the script writes every argument followed by
    // a bar into the path given first.
    QvTest::WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$1\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Set(L"Wallpaper", L"command");
    // The double space gives no empty argument: the script sees the output path, second, then the
    // folder appended last.
    Set(L"WallpaperCommand", (script.wstring() + L" " + output.wstring() + L"  second").c_str());
    const auto wallpaper = CreateWallpaper(ini.c_str(), {});
    ASSERT_TRUE(wallpaper->SetSlideshowFolder(L"/pictures/desktop"));
    EXPECT_EQ(QvTest::ReadFile(output), output.string() + "|second|/pictures/desktop|");
}

} // namespace
