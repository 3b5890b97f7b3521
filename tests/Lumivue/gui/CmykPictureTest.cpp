// CMYK JPEG pictures on a slide of the real player show in their colours,
// in the Adobe form (inverted inks, YCCK) as in the plain one.
#include "ChannelCorpus.h"
#include "ImageFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

TEST(CmykPicture, ShowsInItsColoursInTheAdobeAndThePlainForm)
{
    const PlayerHome home({});
    const std::filesystem::path folder = home.Path() / "pictures";
    // Red ink mix in Photoshop's form on the left, blue in the plain one on the right.
    QvTest::WriteFile(folder / "red.jpg", QvTest::MakeCmykJpeg(64, 64, 0x00FFFF00, QvTest::CmykForm::AdobeYcck));
    QvTest::WriteFile(folder / "blue.jpg", QvTest::MakeCmykJpeg(64, 64, 0xFFFF0000, QvTest::CmykForm::Plain));
    QvTest::WriteFile(folder / "pictures.chn",
                      "CHNL 1003\nSLIDE \"Inks\"\nBEGIN\n  ID 1\n"
                      "  OBJECT_BEGIN\n    BIMAGE \"red.jpg\"\n    BSIZE STRETCH\n"
                      "    RECTANGLE \"left\" 0 0 3200 4800\n  OBJECT_END\n"
                      "  OBJECT_BEGIN\n    BIMAGE \"blue.jpg\"\n    BSIZE STRETCH\n"
                      "    RECTANGLE \"right\" 3200 0 6400 4800\n  OBJECT_END\n"
                      "  COLOR 0 0 0 TYPE 0\n  SECONDS 600\nEND\n");
    const Screen screen;
    PlayerRun player(home, false, {(folder / "pictures.chn").string()});
    constexpr int kToolbar = 44;
    const auto at = [&](int quarter) {
        const auto area = screen.WindowOf(player.Pid());
        return area ? screen.Pixel(area->x + area->width * quarter / 4, area->y + kToolbar + (area->height - kToolbar) / 2)
                    : 1ul;
    };
    // Within JPEG's rounding.
    EXPECT_TRUE(WaitUntil([&] { return QvTest::Near(at(1), 0xFF0000, 3) && QvTest::Near(at(3), 0x0000FF, 3); }))
        << std::hex << at(1) << " " << at(3) << "\n" << home.LogText();
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

} // namespace
