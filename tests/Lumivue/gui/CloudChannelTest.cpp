// The cloud edition in the real program: it signs in to the service (the
// mock on 127.0.0.1), fetches the slide document and the template archive,
// assembles the channel and shows the slide in the thingie's own colour,
// and reports the showing to the service with the service's headers. A push
// event on the player's own channel brings a change at once, and a quit
// during a transfer that trickles ends the program at once.
#include "PlayerProgram.h"

#include "Common/cloud/CloudChannel.h"
#include "Common/cloud/integration/MockCloud.h"
#include "Common/cloud/CloudStoreFixture.h"
#include "servers/LocalServer.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using QvTest::JournalField;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::MiddleOfWindow;
using QvTest::WaitUntil;

// The thingie's colour for the template's declared background (20 40 90).
constexpr unsigned long kThingieColour = 0x3C8C50;

// Every log the program wrote below its home, for failure messages.
std::string Logs(const std::filesystem::path& home)
{
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.path().extension() == ".log") text += QvTest::ReadFile(entry.path());
    return text;
}

// How many times the text occurs in the logs below the home.
std::size_t LogCount(const std::filesystem::path& home, const std::string& text)
{
    const std::string logs = Logs(home);
    std::size_t count = 0;
    for (std::size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + text.size()))
        ++count;
    return count;
}

// The service's slide document: one thingie in the colour given (#RRGGBB)
// over the template archive of the mock's files.
void WriteThingies(const QvTest::MockCloud& cloud, const std::string& colour)
{
    const std::string files = cloud.Origin() + "/files/";
    QvTest::WriteFile(cloud.root / "thingies.json", R"({"data":[{"type":"thingie","id":"T1","attributes":{"duration":600,"outputs":["screensaver","tv"],
        "variables":[{"attributes":{"key":"background","value":")" + colour + R"(","type":"color"}}]},
        "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}],
      "included":[{"type":"template","id":"TPL","attributes":{"file_url":")" + files + R"(tpl.zip","updated_at":5}}]})");
}

// A home of the cloud edition on the mock: the machine's switch, and the
// service (with more of the "orvex" object, and other objects, when given)
// in config.json.
void MakeCloudHome(const PlayerHome& home, const QvTest::MockCloud& cloud, const std::string& orvexExtra = {},
                   const std::string& otherObjects = {})
{
    QvTest::MakeZip(cloud.root / "files" / "tpl.zip", {{"template.chn", QvTest::TemplateChannel("20 40 90")}});
    WriteThingies(cloud, "#3C8C50");
    QvTest::WriteFile(cloud.root / "branding.json", R"({"data":{"attributes":{}}})");
    QvTest::WriteFile(home.Path() / "config/quorvanta/registry/HKEY_LOCAL_MACHINE.reg",
                      "REGEDIT4\n\n[Software\\Quorvanta\\Player]\n\"IsOrvexPlayer\"=dword:00000001\n");
    QvTest::WriteFile(home.Path() / "data/Orvex Slides/config.json",
                      R"({"orvex":{"api_url":")" + cloud.Origin() + R"(/acme/","credential_key":"0123456789abcdef")" +
                          orvexExtra + R"(},)" + otherObjects + R"(
                         "logging":["LOGFLAG_KEEP","LOGFLAG_REPLICATOR","LOGFLAG_DISPLAYSLIDE_PROGFLOW","LOGFLAG_MCI"]})");
}

TEST(CloudChannel, TheCloudEditionShowsTheSlideItFetchedAndReportsItsShowing)
{
    QvTest::MockCloud cloud(false);
    const PlayerHome home({{"Unused", 0x101010, 600}});
    MakeCloudHome(home, cloud);
    const Screen screen;
    PlayerRun player(home, false, {});
    // A desktop player plays the slides meant for its screensaver output.
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid(), true) == kThingieColour; }))
        << std::hex << MiddleOfWindow(screen, player.Pid(), true) << "\n"
        << player.Output() << Logs(home.Path());

    // The showing is reported once, with the service's headers.
    std::vector<std::string> reports;
    ASSERT_TRUE(WaitUntil([&] {
        reports = cloud.api->JournalWhere("path", "/acme/v1/api/thingies/T1/impressions");
        return !reports.empty();
    })) << Logs(home.Path());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(JournalField(reports[0], "method"), "POST");
    EXPECT_EQ(JournalField(reports[0], "authorization").rfind("Bearer eyJ", 0), 0u);
    EXPECT_EQ(JournalField(reports[0], "accept"), "application/vnd.api+json");
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

// The slide document trickles, four bytes a second (minutes for the whole,
// yet never slow enough for the stall limit): a request to end the program
// ends it without waiting for the transfer.
TEST(CloudChannel, TheProgramEndsAtOnceWhileTheServiceTricklesItsAnswer)
{
    QvTest::MockCloud cloud(false);
    const PlayerHome home({{"Unused", 0x101010, 600}});
    MakeCloudHome(home, cloud);
    cloud.SetBehaviour("/acme/v1/api/thingies", "trickle");
    PlayerRun player(home, false, {});
    ASSERT_TRUE(WaitUntil([&] {
        return !cloud.api->JournalWhere("path", "/acme/v1/api/thingies?include=color_theme,template").empty();
    })) << player.Output() << Logs(home.Path());
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output() << Logs(home.Path());
    std::vector<std::string> trickled;
    ASSERT_TRUE(WaitUntil([&] { return !(trickled = cloud.api->JournalWhere("event", "trickle")).empty(); }));
    EXPECT_LT(std::stoul(JournalField(trickled[0], "sent")), std::stoul(JournalField(trickled[0], "of")))
        << trickled[0];
}

// The service announces a changed slide over the Pusher connection: the
// player updates at once and shows the new colour, long before its next
// scheduled update. Only the channel it subscribed to counts.
TEST(CloudChannel, ASlideUpdatedEventOverPusherShowsTheChangedSlide)
{
    QvTest::MockCloud cloud(false);
    const PlayerHome home({{"Unused", 0x101010, 600}});
    const std::filesystem::path control = home.Path() / "push-control.json";
    const std::string connection =
        R"({"connections": [{"pusher": {"socket_id": "123.456", "signature": "key:signature"}}], "commands": [)";
    QvTest::WriteFile(control, connection + "]}");
    QvTest::LocalServer push("push_server.py", std::vector<std::string>{"--control", control.string()});
    MakeCloudHome(home, cloud, R"(,"pusher_url":"ws://127.0.0.1:)" + std::to_string(push.Port()) + R"(/app")");
    const Screen screen;
    PlayerRun player(home, false, {});
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid(), true) == kThingieColour; }))
        << std::hex << MiddleOfWindow(screen, player.Pid(), true) << "\n"
        << player.Output() << Logs(home.Path());
    std::string channel;
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& line : push.JournalWhere("event", "frame")) {
            const std::string text = JournalField(line, "text");
            const auto at = text.find(R"("channel":")");
            if (text.find("pusher:subscribe") != std::string::npos && at != std::string::npos)
                channel = text.substr(at + 11, text.find('"', at + 11) - at - 11);
        }
        return !channel.empty();
    })) << Logs(home.Path());
    EXPECT_EQ(channel.rfind("private-player.", 0), 0u) << channel;

    WriteThingies(cloud, "#C03020");
    QvTest::WriteFile(control, connection + R"({"id": 1, "frames": [{"event": "slide.updated", "channel": ")" +
                                   channel + R"(", "data": "{}"}]}]})");
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid(), true) == 0xC03020; }))
        << std::hex << MiddleOfWindow(screen, player.Pid(), true) << "\n" << Logs(home.Path());
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

// An update that finds nothing new leaves the playing slide alone, poll
// after poll: the slide is not entered again, and its web page not loaded
// again (which the channel read anew did at every poll).
TEST(CloudChannel, APollThatChangesNothingLeavesThePlayingSlideAlone)
{
    QvTest::MockCloud cloud(false);
    const PlayerHome home({{"Unused", 0x101010, 600}});
    QvTest::WriteCountingPage(home.Path() / "pages");
    QvTest::LocalServer pages("http_server.py", {"--root", (home.Path() / "pages").string()});
    MakeCloudHome(home, cloud, {}, R"("general":{"update_interval":2},)");
    QvTest::MakeZip(cloud.root / "files" / "tpl.zip",
                    {{"template.chn", "CHNL 1003\nSLIDE \"template\"\nBEGIN\n  ID 1\n"
                                      "  OBJECT_BEGIN\n    BROWSER_URL \"http://127.0.0.1:" +
                                          std::to_string(pages.Port()) +
                                          "/typed/page.html\"\n    RECTANGLE \"page\" 400 1200 3000 3600\n  OBJECT_END\n"
                                          "  COLOR 20 40 90 TYPE 0\n  SECONDS 600\nEND\n"}});
    const QvTest::ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    PlayerRun player(home, false, {});
    const std::string thingies = "/acme/v1/api/thingies?include=color_theme,template";
    const auto seen = [&] { return pages.JournalWhere("path", "/typed/seen.txt").size(); };
    // The slide, then its page (a web view starts slowly on a loaded machine).
    const char* const entered = "SlideHelper::GoSlide: Slide: T1";
    const char* const loaded = "BrowserWindow::HideScrollbars: script result";
    ASSERT_TRUE(WaitUntil([&] { return LogCount(home.Path(), entered) >= 1; })) << player.Output() << Logs(home.Path());
    ASSERT_TRUE(WaitUntil([&] { return seen() >= 1 && LogCount(home.Path(), loaded) >= 1; }))
        << player.Output() << Logs(home.Path());
    // Three more polls: a re-read the second asked for would have ended
    // before the third began.
    const std::size_t before = cloud.api->JournalWhere("path", thingies).size();
    ASSERT_TRUE(WaitUntil([&] { return cloud.api->JournalWhere("path", thingies).size() >= before + 3; }))
        << Logs(home.Path());
    EXPECT_EQ(LogCount(home.Path(), entered), 1u) << Logs(home.Path());
    EXPECT_EQ(LogCount(home.Path(), loaded), 1u) << Logs(home.Path());
    EXPECT_EQ(seen(), 1u);
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

} // namespace
