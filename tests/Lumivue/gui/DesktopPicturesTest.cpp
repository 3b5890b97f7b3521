// The real player with desktop pictures on: a slide marked
// DESKTOPBACKGROUNDIMAGE 1 is exported into the desktop folder of its data
// folder, and the configured wallpaper program ([Desktop] Wallpaper=command)
// is given that folder as this system spells it, where it finds the picture.
// The first start reads its channel before the channel is in the cache (a
// status slide stands in for it): that read leaves the pictures alone, so
// the folder holds the picture and not only its list.
#include "PlayerProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QvTest;

// What the wallpaper program was started with, one line a start: its last
// argument (the folder), then the names in that folder, sorted.
struct WallpaperCall {
    std::string folder;
    std::vector<std::string> files;
};

std::vector<WallpaperCall> Calls(const fs::path& journal)
{
    std::vector<WallpaperCall> calls;
    if (!fs::exists(journal)) return calls;
    std::istringstream lines(ReadFile(journal));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        WallpaperCall call;
        std::getline(fields, call.folder, '\x1f');
        for (std::string file; std::getline(fields, file, '\x1f');)
            call.files.push_back(file);
        calls.push_back(std::move(call));
    }
    return calls;
}

TEST(DesktopPictures, TheWallpaperProgramGetsTheFolderThatHoldsThePicture)
{
    PlayerHome home({});
    WriteFile(home.Channel(), "CHNL 1003\nTITLE \"Pictures\"\n"
                              "SLIDE \"Shown\"\nDESKTOPBACKGROUNDIMAGE 1\nBEGIN\n  ID 1\n  COLOR 200 50 50 TYPE 0\n"
                              "  SECONDS 600\nEND\n");
    const fs::path journal = home.Path() / "wallpaper.txt";
    const fs::path program = home.Path() / "set-wallpaper";
    WriteFile(program, "#!/usr/bin/python3\n"
                       "import os, sys\n"
                       "folder = sys.argv[-1]\n"
                       "files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []\n"
                       "with open(sys.argv[1], 'a') as out:\n"
                       "    out.write('\\x1f'.join([folder] + files) + '\\n')\n");
    fs::permissions(program, fs::perms::owner_all);
    home.WriteIni("[Player]\nEnableDesktopBackgroundImages=1\n"
                  "[Desktop]\nWallpaper=command\nWallpaperCommand=" + program.string() + " " + journal.string() + "\n");
    const fs::path folder = home.Path() / "data/quorvanta/player/DesktopBackgroundImages";

    PlayerRun player(home, false, {home.Channel().string()});
    const auto holdsThePicture = [&](const WallpaperCall& call) {
        return call.folder == folder.string() && call.files == std::vector<std::string>{"Shown.jpg"};
    };
    ASSERT_TRUE(WaitUntil([&] {
        for (const WallpaperCall& call : Calls(journal))
            if (holdsThePicture(call)) return true;
        return false;
    })) << (fs::exists(journal) ? ReadFile(journal) : std::string("no start")) << "\n" << player.Output();
    for (const WallpaperCall& call : Calls(journal))
        EXPECT_EQ(call.folder, folder.string());
    // The list of pictures is written after the program was told of them.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / ".exported-pictures"); }));
    EXPECT_EQ(ReadFile(folder / ".exported-pictures"), "Shown.jpg\n");
    EXPECT_TRUE(fs::exists(folder / "Shown.jpg"));
}

} // namespace
