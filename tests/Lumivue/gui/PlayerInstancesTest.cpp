// The real program in several processes on the display of the test: one
// player per desktop however it is started, the hand-over of a second
// start, a killed player's place taken over, the screensaver announcing
// itself to the player and taking up the updates that the player runs for it.
#include "PlayerProgram.h"

#include "Platform/Ipc/Endpoint.h"
#include "Utils/PlayerState.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using QvPlatform::Ipc::Desktop;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::WaitUntil;

constexpr int kKilled = 128 + SIGKILL;

// The processes whose windows of the class other programs find on the
// desktop of the home.
std::vector<pid_t> EndpointProcesses(const PlayerHome& home, const char* className, Desktop desktop = Desktop::Default)
{
    const QvTest::ScopedEnv env("QV_HOME", home.Path().string());
    std::vector<pid_t> processes;
    for (const auto& entry : QvPlatform::Ipc::ListEndpoints(desktop))
        if (entry.className == className) processes.push_back(static_cast<pid_t>(entry.processId));
    return processes;
}

bool IsOnlyPlayer(const PlayerHome& home, const PlayerRun& run)
{
    return EndpointProcesses(home, "Lumivue") == std::vector<pid_t>{run.Pid()};
}

// The names in the desktop's folder of the home's runtime folder.
std::vector<std::string> SocketNames(const PlayerHome& home)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(home.Path() / "run/default", ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlayerInstances, TwoStartsAtOnceLeaveOnePlayerAndASecondStartHandsItsChannelOver)
{
    const PlayerHome home({{"Red", 0xFF0000, 600}});
    {
        PlayerRun first(home, false, {});
        PlayerRun second(home, false, {});
        ASSERT_TRUE(WaitUntil([&] { return first.HasEnded() || second.HasEnded(); }))
            << first.Output() << second.Output();
        PlayerRun& ended = first.HasEnded() ? first : second;
        PlayerRun& running = first.HasEnded() ? second : first;
        EXPECT_EQ(ended.WaitForExit(), 0) << ended.Output();
        ASSERT_TRUE(WaitUntil([&] { return home.LogHas("QV_ACTIVATE"); })) << home.LogText();
        EXPECT_FALSE(running.HasEnded()) << running.Output();
        EXPECT_TRUE(IsOnlyPlayer(home, running));

        // A later start with a channel: the running player takes it.
        const fs::path other = home.Path() / "channel/other.chn";
        fs::copy_file(home.Channel(), other);
        PlayerRun third(home, false, {"qv_chn://" + other.string()});
        EXPECT_EQ(third.WaitForExit(), 0) << third.Output();
        EXPECT_EQ(home.IniValue(L"Screen Saver", L"Channel"), other.string());
        EXPECT_TRUE(WaitUntil([&] { return home.LogHas("HandlePlayerQV_CONFIGURE::QV_RECONFIGURE"); }))
            << home.LogText();
        EXPECT_TRUE(WaitUntil([&] { return home.LogLinesAfter("QV_ACTIVATE").size() == 2; }));
        EXPECT_TRUE(home.LogHas("WinMain::Player already started: Opening channel qv_chn://" + other.string()));
        EXPECT_TRUE(IsOnlyPlayer(home, running));
        EXPECT_EQ(running.Terminate(SIGTERM), 0) << running.Output();
    }
    EXPECT_EQ(SocketNames(home), std::vector<std::string>{}) << "the player removes its sockets as it ends";
}

TEST(PlayerInstances, AKilledPlayersPlaceIsTakenByTheNextStart)
{
    const PlayerHome home({{"Red", 0xFF0000, 600}});
    PlayerRun killed(home, false, {});
    ASSERT_TRUE(WaitUntil([&] { return IsOnlyPlayer(home, killed); })) << killed.Output();
    const std::vector<std::string> leftBehind = SocketNames(home);
    ::kill(killed.Pid(), SIGKILL);
    ASSERT_EQ(killed.WaitForExit(), kKilled);
    EXPECT_EQ(SocketNames(home), leftBehind) << "a killed process leaves its sockets";
    EXPECT_TRUE(EndpointProcesses(home, "Lumivue").empty()) << "but nobody finds it";

    PlayerRun next(home, false, {});
    ASSERT_TRUE(WaitUntil([&] { return IsOnlyPlayer(home, next); })) << next.Output();
    // The first message of the loop: from now on SIGTERM ends it normally.
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas("QV_FIRSTTIME_READING_SLIDES"); })) << next.Output();
    EXPECT_FALSE(next.HasEnded()) << next.Output();
    for (const std::string& name : SocketNames(home))
        EXPECT_EQ(name.find(std::to_string(killed.Pid())), std::string::npos) << name << " is the killed one's";
    EXPECT_EQ(next.Terminate(SIGTERM), 0) << next.Output();
}

// A screensaver state change as the player's log shows it: sent by a
// screensaver (which names its window) or posted by the player to itself.
struct Announcement {
    bool fromScreenSaver;
    int state;
    bool operator==(const Announcement&) const = default;
};

std::vector<Announcement> Announcements(const PlayerHome& home)
{
    std::vector<Announcement> found;
    for (const std::string& line : home.LogLinesAfter("HandlePlayerQV_SCREENSAVER_NOTIFICATION(sender=")) {
        const auto state = line.find(", lParam ");
        if (state == std::string::npos) continue;
        const bool named = line.substr(0, state).find_first_not_of('0') != std::string::npos;
        found.push_back(Announcement{named, std::atoi(line.c_str() + state + 9)});
    }
    return found;
}

std::size_t CountOf(const PlayerHome& home, Announcement announcement)
{
    const auto all = Announcements(home);
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), announcement));
}

TEST(ScreenSaverAndPlayer, AnnouncementsReachThePlayerAndAKilledSoftScreenSaverIsNoticed)
{
    const PlayerHome home({{"Red", 0xFF0000, 600}});
    QvTest::WriteFile(home.Ini(), "[Logging]\nLOGFLAG_SHOW_HIDE=1\nLOGFLAG_INTERACTION_PLAYER_SAVER=1\n"
                                  "[Screen Saver]\nChannel=" +
                                      home.Channel().string() + "\n");
    PlayerRun player(home, false, {});
    ASSERT_TRUE(WaitUntil([&] { return IsOnlyPlayer(home, player); })) << player.Output();

    // The soft screensaver says every second that it runs; killed, it says
    // nothing more, and the player's countdown notices.
    {
        PlayerRun soft(home, true, {"/r"});
        ASSERT_TRUE(WaitUntil([&] { return CountOf(home, {true, 2}) >= 2; })) << home.LogText("QvSs.log");
        EXPECT_EQ(EndpointProcesses(home, "WindowsScreenSaverClass"), std::vector<pid_t>{soft.Pid()})
            << "on the user's desktop";
        ::kill(soft.Pid(), SIGKILL);
        EXPECT_EQ(soft.WaitForExit(), kKilled);
    }
    ASSERT_TRUE(WaitUntil([&] { return CountOf(home, {false, 0}) == 1; })) << home.LogText();
    EXPECT_TRUE(home.LogHas("Screensaver stopped"));

    // The screensaver run on its own desktop says that it started and, at
    // its end, that it stopped.
    {
        const auto slideStarts = [&] { return home.LogLinesAfter("No previous slide", "QvSs.log").size(); };
        const std::size_t softSlideStarts = slideStarts();
        PlayerRun saver(home, true, {"/s"});
        ASSERT_TRUE(WaitUntil([&] { return CountOf(home, {true, 1}) == 1; })) << home.LogText("QvSs.log");
        EXPECT_EQ(EndpointProcesses(home, "WindowsScreenSaverClass", Desktop::ScreenSaver),
                  std::vector<pid_t>{saver.Pid()});
        // Its first slide starts at a tick of its loop, which from then on
        // ends the run normally on SIGTERM (the soft screensaver's log is
        // the same file).
        ASSERT_TRUE(WaitUntil([&] { return slideStarts() > softSlideStarts; }));
        EXPECT_EQ(saver.Terminate(SIGTERM), 0) << saver.Output();
    }
    EXPECT_TRUE(WaitUntil([&] { return CountOf(home, {true, 0}) == 1; })) << home.LogText();
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

// Runs the notifications' sending process in the home to its end.
int Notify(const PlayerHome& home, const std::vector<std::string>& command)
{
    const QvTest::ScopedEnv env("QV_HOME", home.Path().string());
    QvTest::PeerProcess peer(QV_NOTIFY_PEER, command);
    while (!peer.ReadLine().empty()) {
    }
    return peer.Wait();
}

// The home's channel of one red slide, with the slide blue.
std::string InBlue(const PlayerHome& home)
{
    std::string blue = QvTest::ReadFile(home.Channel());
    blue.replace(blue.find("255 0 0"), 7, "0 0 255");
    return blue;
}

TEST(ScreenSaverAndPlayer, ABranchToAnotherChannelIsAppliedByBoth)
{
    constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF;
    const PlayerHome home({{"Red", kRed, 600}});
    const fs::path other = home.Path() / "channel/blue.chn";
    QvTest::WriteFile(other, InBlue(home));
    QvTest::WriteFile(home.Ini(), "[Logging]\nLOGFLAG_SHOW_HIDE=1\nLOGFLAG_INTERACTION_PLAYER_SAVER=1\n"
                                  "[Screen Saver]\nChannel=" +
                                      home.Channel().string() + "\n");
    const QvTest::Screen screen;
    const auto middle = [&] { return screen.Pixel(screen.Width() / 2, screen.Height() / 2); };

    PlayerRun player(home, false, {});
    // The screensaver shows the player's cache: it starts once the player's
    // first update has put the channel there, so that what it shows first
    // does not hang on how that update and its own start interleave.
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas("CPlayer::FinishUpdate"); })) << home.LogText();
    PlayerRun saver(home, true, {"/s"});
    // Its first slide starts in its loop, over the whole screen.
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas("No previous slide", "QvSs.log"); })) << saver.Output();
    ASSERT_TRUE(WaitUntil([&] { return middle() == kRed; }))
        << std::hex << middle() << std::dec << "\n" << home.LogText() << home.LogText("QvSs.log");

    // The screensaver's branch stores the channel for the user and tells
    // the player, which takes it.
    EXPECT_EQ(Notify(home, {"new-channel", other.string()}), 0);
    const std::string overrules = "PreferredChannel \"" + other.string() + "\" overrules";
    EXPECT_TRUE(WaitUntil([&] { return home.LogHas(overrules); })) << home.LogText();
    // The player's update done, it has the screensaver read its slides,
    // which then takes the same channel.
    EXPECT_EQ(Notify(home, {"to-saver", "0", std::to_string(QvUtils::QV_READSLIDES), "0"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return home.LogHas(overrules, "QvSs.log"); })) << home.LogText("QvSs.log");
    EXPECT_TRUE(WaitUntil([&] { return middle() == kBlue; })) << std::hex << middle();

    EXPECT_EQ(saver.Terminate(SIGTERM), 0) << saver.Output();
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
    EXPECT_EQ(home.IniValue(L"Screen Saver", L"Channel"), other.string()) << "the player's channel";
}

TEST(ScreenSaverAndPlayer, AnUpdateThePlayerRunsIsHandedToTheScreenSaverPausedReadAndPlayed)
{
    constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF;
    const PlayerHome home({{"Red", kRed, 600}});
    // The player polls its channel every second: no other process may ask
    // it for an update.
    home.WriteIni("LOGFLAG_INTERACTION_PLAYER_SAVER=1\nLOGFLAG_QV_MESSAGES=1\nLOGFLAG_REPLICATOR=1\n"
                  "[Screen Saver]\nSecsUpdateInterval=1\nChannel=" +
                  home.Channel().string() + "\n");
    const QvTest::Screen screen;
    const auto middle = [&] { return screen.Pixel(screen.Width() / 2, screen.Height() / 2); };
    const std::string finished = "CPlayer::FinishUpdate: m_hWndScreensaver = ";

    // The player replicates the folder channel into its cache and finishes
    // that first update while no screensaver runs.
    PlayerRun player(home, false, {});
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas(finished); })) << home.LogText();
    PlayerRun saver(home, true, {"/s"});
    ASSERT_TRUE(WaitUntil([&] { return CountOf(home, {true, 1}) == 1; })) << home.LogText("QvSs.log");
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas("No previous slide", "QvSs.log"); })) << saver.Output();
    ASSERT_TRUE(WaitUntil([&] { return middle() == kRed; })) << std::hex << middle();

    // The source changes; the player's next update finds it and, finishing
    // it, has the screensaver pause, read its slides and play again.
    const fs::file_time_type firstCopy = fs::last_write_time(home.Channel());
    const std::size_t saverLogBefore = home.LogText("QvSs.log").size();
    // Renamed into place with its time set, so that a poll sees one change.
    const fs::path changed = home.Path() / "changed.chn";
    QvTest::WriteFile(changed, InBlue(home));
    // A later time even where the file system's clock is coarse.
    fs::last_write_time(changed, firstCopy + std::chrono::seconds(2));
    fs::rename(changed, home.Channel());
    ASSERT_TRUE(WaitUntil([&] { return home.LogLinesAfter(finished).size() == 2; })) << home.LogText();
    const std::string window = home.LogLinesAfter(finished).back();
    ASSERT_NE(window, home.LogLinesAfter(finished).front()) << "the player knows the screensaver's window now";

    const auto received = [&] {
        std::vector<std::string> messages;
        std::istringstream lines(home.LogText("QvSs.log").substr(saverLogBefore));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (const char* message : {"HandleQV_PAUSE", "QV_READSLIDES", "HandleQV_PLAY"})
                if (line.ends_with(message)) messages.emplace_back(message);
        }
        return messages;
    };
    const std::vector<std::string> order{"HandleQV_PAUSE", "QV_READSLIDES", "HandleQV_PLAY"};
    EXPECT_TRUE(WaitUntil([&] { return received() == order; })) << home.LogText("QvSs.log").substr(saverLogBefore);
    // Both logs stamp their lines with the time of day.
    const auto finishedAt = home.LogTimeOf(finished + window);
    const auto pausedAt = home.LogTimeOf("HandleQV_PAUSE", "QvSs.log");
    ASSERT_TRUE(finishedAt && pausedAt);
    EXPECT_LE(*finishedAt, *pausedAt);
    EXPECT_TRUE(WaitUntil([&] { return middle() == kBlue; })) << std::hex << middle();

    EXPECT_EQ(saver.Terminate(SIGTERM), 0) << saver.Output();
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

} // namespace
