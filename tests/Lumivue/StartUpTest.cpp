#include "Lumivue/StartUp.h"

#include "AppFixture.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindow.h"
#include "Lib/model/ObjectServices.h"
#include "support/media/MediaFixtures.h"
#include "Platform/Ui/TopLevelWindow.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Win/Window.h"
#include "Utils/GlobalsTestSupport.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace QvLumivue {
namespace {

namespace fs = std::filesystem;

// A run of the program in an installation of its own, with the questions it
// asked journalled and, unless a test installs one, no window factory (so
// the main window cannot be created).
class ProgramRun {
public:
    explicit ProgramRun(std::string ini)
    {
        m_store = m_installation.Home() / "store";
        ini += "\n[Screen Saver]\nLocalPath=" + m_store.string() + "\n";
        QvTest::WriteFile(m_installation.IniFile(), ini);
        m_iniBefore = QvTest::ReadFile(m_installation.IniFile());
        QvPlatform::SetMessageBoxProvider(&boxes);
    }
    ~ProgramRun() { QvPlatform::SetMessageBoxProvider(nullptr); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    int Run(std::vector<const char*> argv) { return LumivueMain(static_cast<int>(argv.size()), argv.data()); }

    bool IniUnchanged() const { return QvTest::ReadFile(m_installation.IniFile()) == m_iniBefore; }
    const fs::path& Store() const { return m_store; }
    std::optional<std::string> FirstQuestion() const
    {
        const auto questions = boxes.Questions();
        if (questions.empty()) return std::nullopt;
        return questions.front().text;
    }

    QvPlatform::ScriptedMessageBoxes boxes;

private:
    QvTest::Installation m_installation;
    fs::path m_store;
    std::string m_iniBefore;
};

TEST(LumivueMain, EarlyEndsGiveTheirExitCodeAndWriteNoIni)
{
    struct Case {
        const char* what;
        std::vector<const char*> argv;
        const char* ini;
        int exitCode;
        const char* question; // the start of the only message box, or none
    };
    const Case cases[] = {
        {"help", {"/usr/bin/Lumivue", "/h"}, "", kExitDone, "usage: Lumivue [Options] [<ChannelName>]"},
        {"help, screensaver build", {"/opt/q/Quorvanta.scr", "-?"}, "", kExitDone, "usage: Quorvanta [Options]"},
        // Without a display the property sheet cannot show: nothing is asked or stored.
        {"configure", {"Lumivue", "/c"}, "", kExitFailed, nullptr},
        {"unknown letter, screensaver build", {"Quorvanta.scr", "/q"}, "", kExitFailed, nullptr},
        {"preview switched off", {"Quorvanta.scr", "/p", "4711"}, "[Player]\nPlayOptions=0x400\n",
         kExitPreviewDisabled, nullptr},
        {"preview without a window number", {"Quorvanta.scr", "/p"}, "", kExitFailed, nullptr},
        {"no main window", {"Lumivue", "x.chn"}, "", kExitFailed, nullptr},
        {"no screensaver window", {"Quorvanta.scr", "/s"}, "", kExitFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run(c.ini);
        EXPECT_EQ(run.Run(c.argv), c.exitCode);
        const auto question = run.FirstQuestion();
        if (c.question) {
            ASSERT_TRUE(question);
            EXPECT_EQ(question->rfind(c.question, 0), 0u) << *question;
            EXPECT_EQ(run.boxes.Questions().size(), 1u);
        } else {
            EXPECT_FALSE(question) << *question;
        }
        EXPECT_TRUE(run.IniUnchanged());
        EXPECT_EQ(g_pLog, nullptr);
    }
}

// Media objects last as long as their files play from the program's start
// on, once a probe thread has described the file.
TEST(LumivueMain, MediaDurationsAreReadFromTheFiles)
{
    QvTest::TempDir media;
    const auto clip = media.path() / "clip.ogv";
    ASSERT_TRUE(QvTest::WriteOggClip(clip, 2.0));
    const CStringW path(clip.wstring());
    QvCommon::SetMediaDurationSource(nullptr);
    ASSERT_EQ(QvCommon::GetMediaDurationSeconds(path), 0u);
    ProgramRun run("");
    EXPECT_EQ(run.Run({"Lumivue", "/h"}), kExitDone);
    EXPECT_EQ(QvCommon::GetMediaDurationSeconds(path), 0u) << "never waited for";
    ASSERT_TRUE(QvPlatform::Media::AwaitMediaProbes(std::chrono::seconds(60)));
    EXPECT_EQ(QvCommon::GetMediaDurationSeconds(path), 2u);
    QvCommon::SetMediaDurationSource(nullptr);
}

TEST(LumivueMain, LogsToTheStoreFolderOnlyWithLogFlags)
{
    {
        ProgramRun run("");
        run.Run({"Lumivue", "x.chn"});
        EXPECT_FALSE(fs::exists(run.Store() / "QvPlay.log"));
        EXPECT_TRUE(fs::is_directory(run.Store()));
    }
    {
        ProgramRun run("[Logging]\nLOGFLAG_SHOW_HIDE=1\n");
        run.Run({"Lumivue", "x.chn"});
        ASSERT_TRUE(fs::exists(run.Store() / "QvPlay.log"));
        EXPECT_NE(QvTest::ReadFile(run.Store() / "QvPlay.log").find("WinMain(lpszCmdParam='x.chn')"),
                  std::string::npos);
    }
    {
        ProgramRun run("[Logging]\nLOGFLAG_SHOW_HIDE=1\n");
        run.Run({"Quorvanta.scr", "/s"});
        EXPECT_TRUE(fs::exists(run.Store() / "QvSs.log"));
        EXPECT_FALSE(fs::exists(run.Store() / "QvPlay.log"));
    }
}

TEST(LumivueMain, CommandLineIdentityPresetsReachThePlayerInformation)
{
    ProgramRun run("");
    run.Run({"Quorvanta.scr", "/n:ann@example.org", "/s"});
    EXPECT_EQ(g_Globals.GetPlayerInfo().GetUserPrincipalName(), L"ann@example.org");
    EXPECT_TRUE(Process().softScreenSaver);
    EXPECT_EQ(Process().role, RUNROLE_SCREENSAVER);
}

} // namespace
} // namespace QvLumivue

namespace QvLumivue {
namespace {

TEST(LumivueMain, AChannelOnTheCommandLineBecomesTheConfiguredChannel)
{
    for (const char* channel : {"/srv/channels/lobby.chn", "relative/lobby.chn", "qv_chn:///srv/x.chn"}) {
        ProgramRun run("");
        run.Run({"Lumivue", channel});
        const std::string expected = std::string(channel).rfind("qv_chn://", 0) == 0 ? "/srv/x.chn" : channel;
        EXPECT_EQ(QvPlatform::WideToUtf8(
                      g_Globals.GetSettingsManager()->GetGeneralSettingsManager().GetChannelUnexpanded()),
                  expected);
    }
}

} // namespace
} // namespace QvLumivue

namespace QvLumivue {
namespace {

// The whole program on windows without a display: SIGTERM, once the loop
// runs, ends it as closing it does, and the normal end writes the ini.
TEST(LumivueMain, TerminationSignalRunsTheNormalShutDown)
{
    ProgramRun run("[Player]\nX=10\nY=20\nW=640\nH=480\n");
    {
        QvLumivueTest::TerminatedRun terminated;
        EXPECT_EQ(run.Run({"Lumivue"}), 0);
    }

    EXPECT_FALSE(run.IniUnchanged());
    EXPECT_EQ(MainWindow().app, nullptr);
    EXPECT_EQ(Process().mainWindow, nullptr);
}

// A request to end that comes while the program starts, before its loop
// runs, ends it all the same with the normal end (ini written, endpoint
// closed); SIGHUP, the end of the session, is such a request too.
TEST(LumivueMain, ARequestToEndWhileStartingRunsTheNormalShutDown)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ProgramRun run("[Player]\nX=10\nY=20\nW=640\nH=480\n");
        {
            QvLumivueTest::TerminatedDuringStart terminated(signal);
            EXPECT_EQ(run.Run({"Lumivue"}), 0);
        }
        EXPECT_FALSE(run.IniUnchanged());
        EXPECT_EQ(MainWindow().app, nullptr);
        EXPECT_EQ(Process().mainWindow, nullptr);
        EXPECT_EQ(FindWindowA(kPlayerClassName, nullptr), nullptr) << "the endpoint was closed";
    }
}

} // namespace
} // namespace QvLumivue
