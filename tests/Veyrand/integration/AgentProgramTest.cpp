// The agent program as the desktop runs it: one per user, a killed agent's
// socket blocks no new one, its log exists only when asked for and starts
// anew, SIGTERM heals the screensaver registration before the agent ends
// with 0, and launch requests posted by another process open their target
// (a recording xdg-open) or end the agent. The agent runs as a copy in a
// folder of the test, with its Quorvan.ini beside it.
#include "Platform/Files/LockedFile.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Profile/Registry.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "support/RecordingOpener.h"
#include "support/HostileNames.h"
#include "support/PeerProcess.h"
#include "support/RegistryValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QvTest::PeerProcess;

constexpr UINT kLaunchUrl = 0x400;

// The agents' endpoints on the desktop "default".
std::vector<QvPlatform::Ipc::EndpointEntry> Agents()
{
    std::vector<QvPlatform::Ipc::EndpointEntry> agents;
    for (const auto& entry : QvPlatform::Ipc::ListEndpoints(QvPlatform::Ipc::Desktop::Default))
        if (entry.className == "VEYRAND") agents.push_back(entry);
    return agents;
}

// Waits, bounded, until the process's agent endpoint exists.
bool AwaitAgent(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        for (const auto& entry : Agents())
            if (static_cast<pid_t>(entry.processId) == pid) return true;
        ::poll(nullptr, 0, 10);
    }
    return false;
}

class AgentProgram : public ::testing::Test {
protected:
    AgentProgram()
    {
        fs::copy_file(QV_AGENT_PROGRAM, m_agent);
        fs::permissions(m_agent, fs::perms::owner_all);
        fs::create_directories(m_data);
        Set(L"Screen Saver", L"LocalPath", QvPlatform::Utf8ToWide(m_data.string()).c_str());
    }
    void Set(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, m_ini.c_str()));
    }
    std::unique_ptr<PeerProcess> Start()
    {
        auto agent = std::make_unique<PeerProcess>(m_agent.c_str(), std::vector<std::string>{});
        return agent;
    }
    void Request(pid_t agent, const std::string& text)
    {
        ASSERT_TRUE(QvPlatform::WritePrivateFileAtomic((m_data / "LaunchRequest").string(), text));
        ASSERT_TRUE(PostLaunch(agent));
    }
    // Posts QV_LAUNCH_URL to the agent; a queue full for the moment is tried
    // again, bounded.
    static bool PostLaunch(pid_t agent)
    {
        for (int i = 0; i < 2000; ++i) {
            for (const auto& entry : Agents()) {
                if (static_cast<pid_t>(entry.processId) != agent) continue;
                if (QvPlatform::Ipc::PostToWindow(entry.handle, kLaunchUrl, 0, 0)) return true;
                if (GetLastError() != ERROR_BUSY) return false;
            }
            ::poll(nullptr, 0, 10);
        }
        return false;
    }

    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_qvHome{"QV_HOME", m_home.path().string()};
    QvTest::RecordingOpener m_opener;
    QvTest::TempDir m_folder;
    const std::string m_agent = (m_folder / "Veyrand").string();
    const std::wstring m_ini = (m_folder / "Quorvan.ini").wstring();
    const fs::path m_data = m_folder / "data";
};

TEST_F(AgentProgram, ASecondAgentEndsAtOnceAndExitEndsTheFirst)
{
    auto first = Start();
    ASSERT_TRUE(AwaitAgent(first->Pid()));
    auto second = Start();
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(Agents().size(), 1u);

    Request(first->Pid(), "http://example.com/from-the-screensaver ");
    const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, std::vector<std::string>{"http://example.com/from-the-screensaver"});

    Request(first->Pid(), "EXIT\r\n");
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(AgentProgram, AKilledAgentsSocketDoesNotBlockTheNext)
{
    auto killed = Start();
    ASSERT_TRUE(AwaitAgent(killed->Pid()));
    killed->Kill(SIGKILL);
    EXPECT_EQ(killed->Wait(), 128 + SIGKILL);
    auto next = Start();
    EXPECT_TRUE(AwaitAgent(next->Pid()));
    next->Kill(SIGTERM);
    EXPECT_EQ(next->Wait(), 0);
}

TEST_F(AgentProgram, TheLogIsWrittenOnlyWhenAskedForAndStartsAnewAtEachStart)
{
    fs::remove_all(m_data);
    {
        auto agent = Start();
        ASSERT_TRUE(AwaitAgent(agent->Pid()));
        agent->Kill(SIGTERM);
        EXPECT_EQ(agent->Wait(), 0);
    }
    EXPECT_FALSE(fs::exists(m_data)) << "no data folder without the log";

    Set(L"Logging", L"LOGFLAG_VEYRAND", L"1");
    fs::create_directories(m_data);
    QvTest::WriteFile(m_data / "Veyrand.log", "an old line from before\n");
    auto agent = Start();
    ASSERT_TRUE(AwaitAgent(agent->Pid()));
    agent->Kill(SIGTERM);
    EXPECT_EQ(agent->Wait(), 0);
    const std::string log = QvTest::ReadFile(m_data / "Veyrand.log");
    EXPECT_EQ(log.find("an old line"), std::string::npos);
    EXPECT_NE(log.find("Location of Veyrand: " + m_folder.path().string() + "/"), std::string::npos);
    EXPECT_NE(log.find("WM_ENDSESSION"), std::string::npos);
}

TEST_F(AgentProgram, SigtermRegistersTheScreensaverAgainBeforeTheAgentEnds)
{
    Set(L"General", L"TriggerSelfHealing", L"1");
    const std::string screenSaver = (m_folder / "Quorvanta.scr").string();
    QvTest::WriteFile(screenSaver, "screen saver");
    auto agent = Start();
    ASSERT_TRUE(AwaitAgent(agent->Pid()));
    // Whatever the start registered is undone; the end registers it again.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop");
    agent->Kill(SIGTERM);
    EXPECT_EQ(agent->Wait(), 0);
    EXPECT_EQ(QvTest::ReadRegistryText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "SCRNSAVE.EXE"), screenSaver);
}

TEST_F(AgentProgram, ARestartStartsThePlayerBesideTheAgentHiddenOnlyForWParamOne)
{
    const fs::path player = m_folder / "Lumivue";
    QvTest::WriteFile(player, "#!/usr/bin/python3\n"
                              "import os\n"
                              "with open('" + (m_opener.Folder() / "journal").string() + "', 'w') as f:\n"
                              "    f.write('Lumivue\\x1d' + os.environ.get('QV_SHOWCMD', '-') + '\\x1eother\\n')\n");
    fs::permissions(player, fs::perms::owner_all);
    auto agent = Start();
    ASSERT_TRUE(AwaitAgent(agent->Pid()));
    for (const auto& [wParam, show] : {std::pair<WPARAM, const char*>{1, "0"}, {0, "1"}}) {
        for (const auto& entry : Agents()) {
            if (static_cast<pid_t>(entry.processId) == agent->Pid()) {
                ASSERT_TRUE(QvPlatform::Ipc::PostToWindow(entry.handle, 0x420, wParam, 0));
            }
        }
        const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->program, "Lumivue");
        EXPECT_EQ(record->arguments, std::vector<std::string>{show}) << wParam;
    }
    agent->Kill(SIGTERM);
    EXPECT_EQ(agent->Wait(), 0);
}

// A document whose name holds quotes, blanks or shell text opens as the one
// argument of the opener; the program a quote would split off never runs.
TEST_F(AgentProgram, ADocumentOfAnyNameOpensAsOneArgument)
{
    Set(L"General", L"AdRun", L"0");
    m_opener.WriteProgram(QvTest::kProgramBesideTheDocuments);
    const fs::path folder = fs::canonical(m_opener.Folder());
    auto agent = Start();
    ASSERT_TRUE(AwaitAgent(agent->Pid()));
    for (const char* name : QvTest::kHostileDocumentNames) {
        SCOPED_TRACE(name);
        const fs::path document = folder / name;
        QvTest::WriteFile(document, "%PDF");
        Request(agent->Pid(), document.string() + " ");
        const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->program, "xdg-open");
        EXPECT_EQ(record->arguments, std::vector<std::string>{document.string()});
    }
    Request(agent->Pid(), "exit");
    EXPECT_EQ(agent->Wait(), 0);
}

// A folder planted as the launch request is removed at the next launch
// message, and the request after it opens.
TEST_F(AgentProgram, APlantedRequestFolderBlocksNoLaterLaunch)
{
    auto agent = Start();
    ASSERT_TRUE(AwaitAgent(agent->Pid()));
    fs::create_directories(m_data / "LaunchRequest" / "inside");
    ASSERT_TRUE(PostLaunch(agent->Pid()));
    // Bounded: the agent takes the folder on its own time.
    for (int i = 0; i < 2000 && fs::exists(fs::symlink_status(m_data / "LaunchRequest")); ++i)
        ::poll(nullptr, 0, 10);
    ASSERT_FALSE(fs::exists(fs::symlink_status(m_data / "LaunchRequest"))) << "the folder stayed";
    Request(agent->Pid(), "http://example.com/after-the-folder ");
    const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, std::vector<std::string>{"http://example.com/after-the-folder"});
    Request(agent->Pid(), "exit");
    EXPECT_EQ(agent->Wait(), 0);
}

// A flood of launch messages without a request leaves a few "not used"
// lines a minute in the log and the count of the others.
TEST_F(AgentProgram, AFloodOfLaunchMessagesLeavesAFewLinesAndACount)
{
    Set(L"Logging", L"LOGFLAG_VEYRAND", L"1");
    // A player restart after the flood shows that the agent took every
    // message before it: the restart starts this "player", which reports.
    QvTest::WriteFile(m_folder / "Lumivue", "#!/usr/bin/python3\n"
                                            "with open('" + (m_opener.Folder() / "journal").string() + "', 'w') as f:\n"
                                            "    f.write('Lumivue\\x1d\\x1eother\\n')\n");
    fs::permissions(m_folder / "Lumivue", fs::perms::owner_all);
    auto agent = Start();
    ASSERT_TRUE(AwaitAgent(agent->Pid()));
    constexpr int kMessages = 30;
    for (int i = 0; i < kMessages; ++i)
        ASSERT_TRUE(PostLaunch(agent->Pid())) << i;
    for (const auto& entry : Agents())
        if (static_cast<pid_t>(entry.processId) == agent->Pid())
            ASSERT_TRUE(QvPlatform::Ipc::PostToWindow(entry.handle, 0x420, 0, 0));
    const std::optional<QvTest::OpenerRecord> restarted = m_opener.Next();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->program, "Lumivue");
    Request(agent->Pid(), "exit");
    EXPECT_EQ(agent->Wait(), 0);

    // "LaunchRequest "<path>" not used: no request", and the counts of that
    // line held back: "Log: <n> more lines "LaunchRequest "<path>..." were
    // not written".
    const std::string notUsed = "\" not used: no request";
    const std::string countPrefix = "Log: ";
    int lines = 0;
    long counted = 0;
    std::istringstream log(QvTest::ReadFile(m_data / "Veyrand.log"));
    for (std::string line; std::getline(log, line);) {
        const std::size_t count = line.find(countPrefix);
        if (count != std::string::npos && line.find("more lines \"LaunchRequest ") != std::string::npos)
            counted += std::strtol(line.c_str() + count + countPrefix.size(), nullptr, 10);
        else if (line.find(notUsed) != std::string::npos)
            ++lines;
    }
    EXPECT_EQ(lines + counted, kMessages);
    EXPECT_LT(lines, kMessages) << "every line was written";
    EXPECT_GT(counted, 0);
}

} // namespace
