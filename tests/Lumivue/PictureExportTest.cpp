// The player's picture export: the application object makes the exporter
// when desktop or lock-screen pictures are enabled, exports every channel it
// reads and exports again after a display change; with both outputs off it
// removes the pictures an exporter left behind, and nothing else.
#include "AppFixture.h"

#include "Common/render/ImageExporter.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Utils/PlayerSettingsManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

class PictureExport : public QvLumivueTest::AppFixture {
protected:
    // Both outputs into folders of the test, pictures of 320 x 200 pixels.
    void Enable(bool on)
    {
        QvUtils::PlayerSettingsManager& settings = *globals.GetSettingsManager();
        QvUtils::PlayerSectionRecord record = settings.GetPlayerSectionSettings().GetBase();
        record.EnableDesktopBackgroundImages = on;
        record.EnableLockedScreenImages = on;
        record.DesktopBackgroundImagesLocation = desktopFolder().wstring();
        record.LockedScreenImagesLocation = lockFolder().wstring();
        settings.GetPlayerSectionSettings().SetBase(record);
        const std::wstring& ini = settings.GetIniPath();
        WritePrivateProfileStringW(L"Desktop", L"ScreenWidth", L"320", ini.c_str());
        WritePrivateProfileStringW(L"Desktop", L"ScreenHeight", L"200", ini.c_str());
    }

    QvLumivue::LumivueAppPlayer& Player() { return static_cast<QvLumivue::LumivueAppPlayer&>(*app); }

    // A channel of one slide marked for both outputs.
    void ReadChannel(const wchar_t* slideName)
    {
        auto channel = std::make_unique<ChannelModel>();
        auto slide = std::make_shared<QvCommon::Slide>();
        slide->SetName(slideName);
        slide->SetDesktopBackgroundImage(true);
        slide->SetLockedScreenImage(true);
        channel->AddSlide(slide);
        app->OnChannelRead(std::move(channel), {});
    }

    void WaitForExport()
    {
        ASSERT_NE(Player().GetImageExporter(), nullptr);
        Player().GetImageExporter()->Wait();
    }

    fs::path desktopFolder() const { return pictures.path() / "desktop"; }
    fs::path lockFolder() const { return pictures.path() / "lock"; }

    QvTest::ScopedEnv noDisplay{"DISPLAY", std::nullopt}; // monitor sizes from the ini
    QvTest::TempDir pictures;
};

TEST_F(PictureExport, EveryChannelReadAndEveryDisplayChangeExportsThePictures)
{
    Enable(true);
    Make(false);
    ReadChannel(L"First");
    WaitForExport();
    for (const fs::path& folder : {desktopFolder(), lockFolder()})
        EXPECT_GT(fs::file_size(folder / "First.jpg"), 0u) << folder;

    ReadChannel(L"Second");
    WaitForExport();
    EXPECT_TRUE(fs::exists(desktopFolder() / "Second.jpg"));
    EXPECT_FALSE(fs::exists(desktopFolder() / "First.jpg")); // no longer marked in the channel shown

    fs::remove(desktopFolder() / "Second.jpg");
    app->OnDisplayChange(0, MAKELONG(1024, 768));
    WaitForExport();
    EXPECT_TRUE(fs::exists(desktopFolder() / "Second.jpg"));
}

// A channel file that cannot be read is stood in for by a status slide; its
// read exports nothing, so the pictures of the channel read before stay
// (and the export of the next read is not dropped behind its own).
TEST_F(PictureExport, AReadThatFailsLeavesThePicturesOfTheChannelBefore)
{
    Enable(true);
    const fs::path channel = home / "main.chn";
    QvTest::WriteFile(channel, "CHNL 1002\r\nSLIDE \"Shown\" DESKTOPBACKGROUNDIMAGE 1 SECONDS 5 END\r\n");
    globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(channel.wstring());
    Make(false);
    app->doReadSlides();
    WaitForExport();
    ASSERT_TRUE(fs::exists(desktopFolder() / "Shown.jpg"));

    fs::remove(channel);
    app->doReadSlides();
    WaitForExport();
    EXPECT_TRUE(fs::exists(desktopFolder() / "Shown.jpg"));
    EXPECT_EQ(QvTest::ReadFile(desktopFolder() / QvCommon::kExportManifestName), "Shown.jpg\n");

    QvTest::WriteFile(channel, "CHNL 1002\r\nSLIDE \"Renamed\" DESKTOPBACKGROUNDIMAGE 1 SECONDS 5 END\r\n");
    app->doReadSlides();
    WaitForExport();
    EXPECT_TRUE(fs::exists(desktopFolder() / "Renamed.jpg"));
    EXPECT_FALSE(fs::exists(desktopFolder() / "Shown.jpg"));
}

TEST_F(PictureExport, WithBothOutputsOffOnlyTheExportedPicturesAreRemoved)
{
    Enable(true);
    Make(false);
    ReadChannel(L"Shown");
    WaitForExport();
    QvTest::WriteFile(lockFolder() / "mine.jpg", "not the exporter's");
    app.reset();

    Enable(false);
    Make(false);
    EXPECT_EQ(Player().GetImageExporter(), nullptr);
    EXPECT_FALSE(fs::exists(desktopFolder())); // held only what the exporter wrote
    EXPECT_FALSE(fs::exists(lockFolder() / "Shown.jpg"));
    EXPECT_FALSE(fs::exists(lockFolder() / QvCommon::kExportManifestName));
    EXPECT_EQ(QvTest::ReadFile(lockFolder() / "mine.jpg"), "not the exporter's");
}

} // namespace
