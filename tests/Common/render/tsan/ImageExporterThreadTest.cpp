/*
 * Starts an image export of a channel and keeps mutating that channel on the test thread while the
 * export runs, so any state the two share is touched from both threads at once. The settings
 * enable desktop and lock screen images into two folders under a temp dir. The test builds three
 * slides, each with one rectangle and marked for both kinds of image. After Start, twenty rounds
 * rebuild, tick and repaint every slide and rebuild the play list. Wait then blocks until the
 * export is done, and one JPEG per slide name must exist in each folder.
 */
#include "Common/render/ImageExporter.h"

#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/Design.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using QvCommon::Slide;

// A single fixed 320 by 180 monitor keeps the export size independent of the machine.
class FixedDesktop final : public QvCommon::IDesktop {
public:
    std::vector<SIZE> GetMonitorSizes() override { return {{320, 180}}; }
};

void Paint(QvCommon::ObjectBase& object, BYTE red)
{
    // Gives the object its own design; clearing the colours first makes repeated calls replace the
    // fill rather than add to it.
    FillSpec& fill = object.GetDesignManager()->EnsureOwnDesign().EnsureFill(QvLib::OBJECT_STATE_NORMAL);
    fill.SetType(FILL_PLAIN);
    fill.GetColors().clear();
    fill.AddColor(std::make_shared<QvLib::ColorWithAlpha>(red, 0, 0, 255));
}

// The player goes on building, laying out and changing its channel while the
// export thread builds, ticks, lays out and draws its copy: nothing of the
// two may be shared.
TEST(ImageExporterThreads, TheExportSharesNothingWithThePlayersChannel)
{
    QvTest::TempDir root;
    QvUtils::PlayerSettingsManager settings((root / "Quorvan.ini").wstring());
    QvUtils::PlayerSectionRecord record = settings.GetPlayerSectionSettings().GetBase();
    record.EnableDesktopBackgroundImages = true;
    record.EnableLockedScreenImages = true;
    record.DesktopBackgroundImagesLocation = (root / "desktop").wstring();
    record.LockedScreenImagesLocation = (root / "lock").wstring();
    settings.GetPlayerSectionSettings().SetBase(record);

    ChannelModel channel;
    std::vector<std::shared_ptr<Slide>> slides;
    for (const wchar_t* name : {L"One", L"Two", L"Three"}) {
        auto slide = std::make_shared<Slide>();
        slide->SetName(name);
        slide->SetDesktopBackgroundImage(true);
        slide->SetLockedScreenImage(true);
        Paint(*slide->GetSlideObject(), 200);
        Paint(*slide->AddObjectWithRect(QvCommon::SHAPE_RECTANGLE, 10, 10, 100, 80), 90);
        channel.AddSlide(slide);
        slides.push_back(slide);
    }

    FixedDesktop desktop;
    QvCommon::NullWallpaper wallpaper;
    QvCommon::ImageExporter exporter(&settings, &desktop, &wallpaper);
    QvLib::FunctionProcessor processor;
    processor.SetChannel(&channel);
    ASSERT_TRUE(exporter.Start(channel));
    for (int round = 0; round < 20; ++round) {
        for (const auto& slide : slides) {
            slide->Build(processor);
            slide->UpdateTickers(true, true, false);
            slide->ReloadObjectTexts();
            for (const auto& object : slide->GetDisplayObjects())
                Paint(*object, static_cast<BYTE>(round));
            Paint(*slide->GetSlideObject(), static_cast<BYTE>(round));
        }
        channel.RebuildPlayList(0, kPlayListAll, &processor);
    }
    // Checking the files is only meaningful once Wait has returned.
    exporter.Wait();
    for (const char* name : {"One.jpg", "Two.jpg", "Three.jpg"}) {
        EXPECT_TRUE(std::filesystem::exists(root / "desktop" / name)) << name;
        EXPECT_TRUE(std::filesystem::exists(root / "lock" / name)) << name;
    }
}

} // namespace
