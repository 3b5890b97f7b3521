// The player program shows a slide object's web page over the slide, and a
// global web object that two slides share stays one page across the slide
// change: one view, loaded once, shown on both slides.
#include "PlayerProgram.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

constexpr unsigned long kBlue = 0x0000FF;

// The page's green after WebKit's drawing: near green.
bool IsGreen(unsigned long rgb) { return (rgb >> 16) < 60 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) < 60; }

// The colour at a point of the program's window given in hundredths of its
// width and height; 1 (no colour of the page or the slide) while the window
// is not shown.
unsigned long AtWindow(const Screen& screen, pid_t pid, int x, int y)
{
    const auto area = screen.WindowOf(pid);
    if (!area) return 1;
    return screen.Pixel(area->x + area->width * x / 100, area->y + area->height * y / 100);
}

// The journal lines of a method and path.
std::size_t Requests(const QvTest::LocalServer& server, const std::string& method, const std::string& path)
{
    const auto lines = server.JournalWhere("path", path);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return QvTest::JournalField(line, "method") == method;
    }));
}

TEST(WebSlide, AGlobalPageOnTwoSlidesIsOneViewLoadedOnce)
{
    // Both hosts; each logs one line per finished load.
    struct Row {
        const char* general; // the ini's [General] lines
        const char* loadLine;
    } const rows[] = {
        {"", "BrowserWindow::HideScrollbars: script result"},
        {"UseEdgeChromium=1\n", "BrowserWindowEdge::HandleNavigationCompleted "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.loadLine);
        const PlayerHome home({});
        // A second view would post again even if WebKit took the page itself
        // from its cache.
        QvTest::WriteCountingPage(home.Path() / "pages");
        QvTest::LocalServer server("http_server.py", {"--root", (home.Path() / "pages").string()});
        ASSERT_NE(server.Port(), 0);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/typed/page.html";
        // The object lies on the left of the first slide and on the right of
        // the second, so the screen tells when the second slide has placed it.
        const auto web = [&](const char* rectangle) {
            return "  OBJECT_BEGIN\n    BROWSER_URL \"" + url + "\"\n    IS_GLOBAL 1\n    RECTANGLE \"page\" " +
                   rectangle + "\n  OBJECT_END\n";
        };
        const auto channel = home.Path() / "channel/web.chn";
        QvTest::WriteFile(channel, "CHNL 1003\n"
                                   "SLIDE \"First\"\nBEGIN\n  ID 1\n" +
                                       web("400 1200 3000 3600") + "  COLOR 0 0 255 TYPE 0\n  SECONDS 10\nEND\n" +
                                       "SLIDE \"Second\"\nBEGIN\n  ID 2\n" + web("3400 1200 6000 3600") +
                                       "  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n");
        home.WriteIni(std::string("LOGFLAG_MCI=1\n[General]\n") + row.general);
        // WebKit draws into the window itself, so that the screen shows the page.
        const QvTest::ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
        const Screen screen;
        PlayerRun player(home, false, {channel.string()});

        const auto left = [&] { return AtWindow(screen, player.Pid(), 27, 50); };
        const auto right = [&] { return AtWindow(screen, player.Pid(), 73, 50); };
        ASSERT_TRUE(WaitUntil([&] { return IsGreen(left()) && right() == kBlue; }))
            << std::hex << left() << " " << right() << "\n" << player.Output() << home.LogText();
        EXPECT_EQ(AtWindow(screen, player.Pid(), 10, 10), kBlue) << "the slide around";

        // The second slide shows the same page where it puts the object.
        ASSERT_TRUE(WaitUntil([&] { return IsGreen(right()) && left() == kBlue; }))
            << std::hex << left() << " " << right() << "\n" << home.LogText();
        EXPECT_TRUE(home.LogHas("SlideHelper::GoSlide: Slide: Second; Previous Slide: First"));
        EXPECT_EQ(Requests(server, "GET", "/typed/page.html"), 1u);
        EXPECT_EQ(Requests(server, "POST", "/typed/seen.txt"), 1u) << "one document";
        EXPECT_EQ(home.LogLinesAfter(row.loadLine).size(), 1u) << home.LogText();
    }
}

// What happens on the pages reaches the player's log as one line each, and
// the element walk of the page host without Edge (after each load and each
// hide) only the debug output: a page of many elements would otherwise
// write itself whole into the log again and again.
TEST(WebSlide, APageThatCannotShowIsLoggedOnceAndTheElementWalkStaysOutOfTheLog)
{
    const PlayerHome home({});
    QvTest::WriteFile(home.Path() / "pages/walk.html",
                      "<html><body style='margin:0;background:#00ff00'>"
                      "<div id='player' class='walk-marker'>play</div></body></html>");
    const auto local = home.Path() / "pages/local.html";
    QvTest::WriteFile(local, "<html><body style='background:#ff0000'>a local file</body></html>");
    QvTest::LocalServer server("http_server.py", {"--root", (home.Path() / "pages").string()});
    ASSERT_NE(server.Port(), 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
    // A server's redirect to a local file, which a page from the network never reaches.
    const std::string redirected = origin + "/redirect-file" + local.string();
    const auto channel = home.Path() / "channel/web.chn";
    QvTest::WriteFile(channel, "CHNL 1003\nSLIDE \"Pages\"\nBEGIN\n  ID 1\n"
                               "  OBJECT_BEGIN\n    BROWSER_URL \"" + origin + "/typed/walk.html\"\n"
                               "    RECTANGLE \"walk\" 400 1200 3000 3600\n  OBJECT_END\n"
                               "  OBJECT_BEGIN\n    BROWSER_URL \"" + redirected + "\"\n"
                               "    RECTANGLE \"redirected\" 3400 1200 6000 3600\n  OBJECT_END\n"
                               "  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n");
    home.WriteIni("LOGFLAG_MCI=1\n");
    const QvTest::ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});

    ASSERT_TRUE(WaitUntil([&] { return IsGreen(AtWindow(screen, player.Pid(), 27, 50)); }))
        << player.Output() << home.LogText();
    const std::string failed = "BrowserWindow: load failed: " + redirected + ": ";
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas(failed); })) << home.LogText();
    // The local file never shows.
    const unsigned long redirectedArea = AtWindow(screen, player.Pid(), 73, 50);
    EXPECT_FALSE((redirectedArea >> 16) > 200 && ((redirectedArea >> 8) & 0xFF) < 60) << std::hex << redirectedArea;
    ASSERT_TRUE(WaitUntil([&] { return player.Output().find("className: walk-marker id: player tagName: DIV") !=
                                       std::string::npos; }))
        << player.Output();
    EXPECT_TRUE(home.LogHas("BrowserWindow::IterateElements: clicked \"player\"")) << home.LogText();
    EXPECT_FALSE(home.LogHas("walk-marker")) << home.LogText();
    EXPECT_EQ(home.LogLinesAfter("load failed: ").size(), 1u) << home.LogText();
}

} // namespace
