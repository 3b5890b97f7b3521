// A branch with the print launch option prints its document through the
// print spooler when the object is clicked in the real player: the
// stand-in lp (and xdg-open) in the program's PATH record how they were
// started.
#include "PlayerProgram.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

// A program of the name in the folder that writes its arguments, each
// followed by NUL, into the file "<name>.args" beside the folder.
void WriteRecorder(const fs::path& folder, const char* name)
{
    const fs::path program = folder / name;
    QvTest::WriteFile(program, "#!/usr/bin/python3\n"
                               "import os, sys\n"
                               "me = os.path.realpath(__file__)\n"
                               "record = os.path.join(os.path.dirname(os.path.dirname(me)), os.path.basename(me))\n"
                               "with open(record + '.part', 'wb') as out:\n"
                               "    for argument in sys.argv[1:]:\n"
                               "        out.write(os.fsencode(argument) + b'\\0')\n"
                               "os.rename(record + '.part', record + '.args')\n");
    ::chmod(program.c_str(), 0755);
}

std::string Recorded(const fs::path& file) { return fs::exists(file) ? QvTest::ReadFile(file) : std::string(); }

TEST(PrintBranch, AClickPrintsTheDocumentThroughTheSpooler)
{
    const PlayerHome home({});
    const fs::path bin = home.Path() / "bin";
    fs::create_directories(bin);
    WriteRecorder(bin, "lp");
    WriteRecorder(bin, "xdg-open");
    const fs::path document = fs::canonical(home.Path()) / "Menu of the day.pdf";
    QvTest::WriteFile(document, "%PDF-1.4\n");
    const fs::path channel = home.Path() / "print.chn";
    QvTest::WriteFile(channel, "CHNL 1003\nSLIDE \"Menu\"\nBEGIN\n  ID 1\n"
                               "  OBJECT_BEGIN\n    COLOR 0 128 0 TYPE 0\n    FLAGS 1024\n"
                               "    BRANCH \"" + document.string() + "\"\n"
                               "    RECTANGLE \"print\" 1600 1200 4800 3600\n  OBJECT_END\n"
                               "  COLOR 0 0 0 TYPE 0\n  SECONDS 600\nEND\n");
    const char* path = std::getenv("PATH");
    const QvTest::ScopedEnv programs("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});
    ASSERT_TRUE(WaitUntil([&] { return QvTest::MiddleOfWindow(screen, player.Pid()) == 0x008000; }))
        << player.Output() << "\n" << home.LogText();

    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);
    screen.MovePointer(area->x + area->width / 2, area->y + area->height / 2);
    screen.Click();
    const fs::path printed = home.Path() / "lp.args";
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(printed); })) << home.LogText();
    EXPECT_EQ(Recorded(printed), "--" + std::string(1, '\0') + document.string() + std::string(1, '\0'));
    EXPECT_EQ(Recorded(home.Path() / "xdg-open.args"), "") << "the document is printed, not opened";
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

} // namespace
