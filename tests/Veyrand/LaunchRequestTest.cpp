// A launch request runs at most one target, once, and only one that the
// player's allow-list admits: the file is taken before it is read, must be a
// private regular file of this user, is cut at 1024 bytes, and its text
// reaches the opener as one argument whatever characters it holds.
#include "Veyrand/LaunchRequest.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Ipc/Endpoint.h"
#include "support/RecordingOpener.h"
#include "Utils/CapturingLog.h"
#include "Veyrand/AgentDesktop.h"
#include "support/IpcWindows.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QvVeyrand::CLaunchParameters;

// The real desktop, with the order of its steps recorded.
class RecordingDesktop final : public QvVeyrand::ILaunchDesktop {
public:
    bool MinimizeAllWindows() override
    {
        steps.push_back("minimise");
        return m_real.MinimizeAllWindows();
    }
    void StopScreenSavers() override
    {
        steps.push_back("stop");
        m_real.StopScreenSavers();
    }
    void Open(const std::string& target, int showCommand) override
    {
        steps.push_back("open " + target);
        shows.push_back(showCommand);
        m_real.Open(target, showCommand);
    }

    std::vector<std::string> steps;
    std::vector<int> shows;

private:
    QvVeyrand::AgentDesktop m_real{nullptr};
};

class LaunchRequest : public ::testing::Test {
protected:
    LaunchRequest()
    {
        // The data folder is made owner-only (rwx for the owner, nothing for group or others), so
        // the request file and the cache under it sit in a private folder, as the code under test
        // requires of the request.
        fs::permissions(m_data.path(), fs::perms::owner_all, fs::perm_options::replace);
        // The cache is the document folder the server-channel policies below point at; only
        // documents inside it are admitted under that policy.
        fs::create_directories(m_cache);
    }

    // Writes the request as the screensaver does (a private file replaced
    // atomically) and carries it out.
    bool Run(const std::string& bytes, const QvCommon::BranchPolicy& policy = {}, bool fullScreen = false)
    {
        // EXPECT rather than ASSERT, so a failed write is reported but the request is still
        // carried out and the outcome checked.
        EXPECT_TRUE(QvPlatform::WritePrivateFileAtomic(m_request, bytes));
        return RunWritten(policy, fullScreen);
    }
    bool RunWritten(const QvCommon::BranchPolicy& policy = {}, bool fullScreen = false)
    {
        // Each run builds fresh parameters on the same request path, so nothing carries over
        // between runs but the files on disk and the recording desktop and opener.
        CLaunchParameters parameters(m_request, nullptr);
        // The launch method is created before the policy and full-screen flag are set on the
        // parameters, and the policy defaults to an empty BranchPolicy.
        parameters.CreateLaunchMethod();
        parameters.m_policy = policy;
        parameters.m_bLaunchFullScreen = fullScreen;
        // The result is true only for an exit request, as the EXIT test shows; every launch or
        // refusal in these tests returns false.
        return QvVeyrand::ExecuteBranchDefaultDesktop(parameters, m_desktop);
    }
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> opened;
        for (const std::string& step : m_desktop.steps)
            if (step.rfind("open ", 0) == 0) opened.push_back(step.substr(5));
        return opened;
    }
    // Writes a small file, then replaces its permissions entirely, so the mode is exactly the one
    // given, e.g. owner read and write without execute.
    std::string MakeFile(const fs::path& path, fs::perms perms)
    {
        QvTest::WriteFile(path, "content");
        fs::permissions(path, perms, fs::perm_options::replace);
        return path.string();
    }

    // Members are built in declaration order: m_home must come before m_qvHome, which reads its
    // path, and m_data before m_request and m_cache, which are paths under it.
    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_qvHome{"QV_HOME", m_home.path().string()};
    // Records each program the launch starts with its arguments; Next() hands the records back one
    // at a time, oldest first.
    QvTest::RecordingOpener m_opener;
    QvTest::TempDir m_data;
    const std::string m_request = (m_data / "LaunchRequest").string();
    const fs::path m_cache = m_data / "cache";
    RecordingDesktop m_desktop;
};

TEST(LaunchRequestText, IsCutAtNulAndLosesLineEndsAndTheBlankBeforeEmptyArguments)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The NUL case needs the length-taking constructor: a plain literal would end at the NUL. The
    // cases show a trailing blank is dropped only once, after line ends: "  " becomes " ", and a
    // blank inside the text stays.
    const Case cases[] = {
        {"http://a.example/ \r\n", "http://a.example/"},
        {"http://a.example/ x", "http://a.example/ x"},
        {std::string("prog \0junk", 10), "prog"},
        {"exit\n\n", "exit"},
        {"  ", " "},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvVeyrand::RequestText(c.bytes), c.text) << c.bytes;
}

TEST_F(LaunchRequest, AdmittedTargetsReachTheirProgramAsOneArgument)
{
    // The space in the file name checks that a cached document reaches the opener as one argument.
    // The file is owner read and write only, so it is a document and not an executable.
    const std::string cached = MakeFile(m_cache / "price list.pdf", fs::perms::owner_read | fs::perms::owner_write);
    m_opener.WriteProgram("prog");
    const std::string program = (m_opener.Folder() / "prog").string();
    QvCommon::BranchPolicy programs;
    // Programs are admitted only under this policy; the local channel, left default, admits web
    // and mail addresses alone.
    programs.allowPrograms = true;
    QvCommon::BranchPolicy serverChannel;
    serverChannel.documentFolder = m_cache.string();
    const QvCommon::BranchPolicy localChannel;

    struct Case {
        std::string request;
        QvCommon::BranchPolicy policy;
        std::string program;
        std::vector<std::string> arguments;
    };
    // The last case leaves its arguments empty, so only the argument count is checked for it (one
    // argument) and not its exact text.
    const Case cases[] = {
        {"http://example.com/a?b=1&c=2 \r\n", localChannel, "xdg-open", {"http://example.com/a?b=1&c=2"}},
        {"mailto:someone@example.com ", localChannel, "xdg-open", {"mailto:someone@example.com"}},
        {cached + " ", serverChannel, "xdg-open", {cached}},
        {program + " ", programs, "prog", {}},
        // Shell syntax inside a web address stays in the one argument.
        {"http://example.com/;touch$(id)`id`|x\"q ", localChannel, "xdg-open", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_FALSE(Run(c.request, c.policy));
        const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->program, c.program);
        // A program started with nothing after its path is recorded with a single empty argument,
        // not with none.
        if (c.program == "prog")
            EXPECT_EQ(record->arguments, std::vector<std::string>{""}) << "no arguments";
        else if (!c.arguments.empty())
            EXPECT_EQ(record->arguments, c.arguments);
        else
            EXPECT_EQ(record->arguments.size(), 1u);
        // Each run consumes the request file, whether the target was admitted or not.
        EXPECT_FALSE(fs::exists(m_request)) << "the request was taken";
    }
}

TEST_F(LaunchRequest, RefusedTargetsOpenNothingAndRunNoShell)
{
    const std::string outside = MakeFile(m_data / "outside.pdf", fs::perms::owner_read | fs::perms::owner_write);
    const std::string executable = MakeFile(m_cache / "tool.sh", fs::perms::owner_all);
    m_opener.WriteProgram("prog");
    const std::string program = (m_opener.Folder() / "prog").string();
    QvCommon::BranchPolicy serverChannel;
    serverChannel.documentFolder = m_cache.string();
    // The refused cases that hold "touch F" would create this file in the working folder if any of
    // them were run by a shell.
    const fs::path marker = fs::current_path() / "F";

    // Cases use the aggregate form {true, ""} for their policy; the first group is refused by the
    // policy itself, the rest by what the text holds.
    const std::pair<std::string, QvCommon::BranchPolicy> cases[] = {
        {program + " ", {}},               // a program without AdRun 1
        {outside + " ", serverChannel},    // a document outside the cache
        {executable + " ", serverChannel}, // an executable in the cache is no document
        {"-x ", {}},
        {"--help ", {true, ""}},
        {"; touch F ", {true, ""}},
        {"$(touch F) ", {true, ""}},
        {"`touch F` ", {true, ""}},
        {"a | touch F ", {true, ""}},
        {"a\ntouch F ", {true, ""}},
        {"\"; touch F\" ", {true, ""}},
    };
    for (const auto& [request, policy] : cases) {
        SCOPED_TRACE(request);
        EXPECT_FALSE(Run(request, policy));
        // No open step at all, so neither the desktop nor the opener was reached for a refused
        // request.
        EXPECT_EQ(Opened(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(m_request));
    }
    // Nothing reached an opener meanwhile: the next record is the next admitted request.
    EXPECT_FALSE(Run("http://example.com/next ", {}));
    const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
    ASSERT_TRUE(record);
    // Only this URL is in the opener's next record, so none of the refused requests above left a
    // record before it.
    EXPECT_EQ(record->arguments, std::vector<std::string>{"http://example.com/next"});
}

TEST_F(LaunchRequest, ExitInAnyCaseEndsTheAgentAndABlankRequestStopsNoScreensaver)
{
    // "EXIT" with a line end and "exit" with a trailing blank both return true: the word is
    // matched regardless of case, after the line end and the blank are removed.
    EXPECT_TRUE(Run("EXIT\r\n"));
    EXPECT_TRUE(Run("exit "));
    // Whitespace-only and empty requests return false and record no desktop step, so not even the
    // screensavers are stopped.
    EXPECT_FALSE(Run("  \t \r\n"));
    EXPECT_FALSE(Run(""));
    EXPECT_EQ(m_desktop.steps, std::vector<std::string>{});
    // A missing request file is not an error that ends the agent: false, and still no desktop
    // step.
    EXPECT_FALSE(RunWritten()) << "no request file";
    EXPECT_EQ(m_desktop.steps, std::vector<std::string>{});
}

TEST_F(LaunchRequest, ALongRequestIsCutAt1024Bytes)
{
    const std::string url = "http://example.com/" + std::string(1500 - 19, 'a');
    EXPECT_FALSE(Run(url));
    const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, std::vector<std::string>{url.substr(0, 1024)});
}

TEST_F(LaunchRequest, ScreensaversOfBothDesktopsGetARightButtonPressBeforeTheLaunch)
{
    const UINT accepted[] = {QvVeyrand::kScreenSaverStopMessage};
    const HWND window = QvTest::CreateReceiverWindow();
    // One endpoint of the screensaver class is opened on each desktop; both are attached to one
    // receiver window, so both stop messages arrive in its queue.
    QvPlatform::Ipc::SetCurrentDesktop(QvPlatform::Ipc::Desktop::ScreenSaver);
    auto onSaverDesktop = QvPlatform::Ipc::Endpoint::Open(QvVeyrand::kScreenSaverClass, false, accepted);
    // The current desktop is put back to Default before the second endpoint is opened, and it
    // stays there for the rest of the test.
    QvPlatform::Ipc::SetCurrentDesktop(QvPlatform::Ipc::Desktop::Default);
    auto onDefault = QvPlatform::Ipc::Endpoint::Open(QvVeyrand::kScreenSaverClass, false, accepted);
    ASSERT_TRUE(onSaverDesktop && onDefault);
    onSaverDesktop->Attach(window);
    onDefault->Attach(window);

    EXPECT_FALSE(Run("http://example.com/ ", {}, true));
    // With full screen on, no minimise step is recorded: stop comes first, then the open.
    EXPECT_EQ(m_desktop.steps, (std::vector<std::string>{"stop", "open http://example.com/"}));
    EXPECT_EQ(m_desktop.shows, std::vector<int>{SW_SHOWMAXIMIZED});
    // Exactly two stop messages are read, one per endpoint, sent before the open.
    for (int i = 0; i < 2; ++i) {
        const std::optional<MSG> message = QvTest::NextMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->message, QvVeyrand::kScreenSaverStopMessage);
    }
    EXPECT_TRUE(m_opener.Next());
    // The endpoints are released before the window they are attached to is destroyed.
    onDefault.reset();
    onSaverDesktop.reset();
    DestroyWindow(window);
}

TEST_F(LaunchRequest, ALinkedForeignOrWritableRequestIsRefused)
{
    const std::string target = MakeFile(m_data / "elsewhere", fs::perms::owner_read | fs::perms::owner_write);
    QvTest::WriteFile(target, "http://example.com/linked ");

    // The request path is a symbolic link to a private file of this user; it is still refused.
    fs::create_symlink(target, m_request);
    EXPECT_FALSE(RunWritten());
    // create_hard_link throws if the path already exists, so this line also shows that the refused
    // link was removed from the request name.
    fs::create_hard_link(target, m_request);
    EXPECT_FALSE(RunWritten());
    EXPECT_EQ(QvTest::ReadFile(target), "http://example.com/linked ") << "the linked file is left alone";

    QvTest::WriteFile(m_request, "http://example.com/writable ");
    // Group write permission alone makes the request refused, even though the owner is this user.
    fs::permissions(m_request, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::replace);
    EXPECT_FALSE(RunWritten());

    if (::geteuid() == 0) {
        // Root can give the file away; another user cannot be made here otherwise.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        // The file is first written privately, so that the owner is the only thing that differs
        // from an admitted request.
        ASSERT_TRUE(QvPlatform::WritePrivateFileAtomic(m_request, "http://example.com/foreign "));
        ASSERT_EQ(::chown(m_request.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_FALSE(RunWritten());
    }
    // None of the linked, writable or foreign requests reached the desktop.
    EXPECT_EQ(Opened(), std::vector<std::string>{});
}

// A folder planted as the request is refused once and removed with what it
// holds (a link in it removed, not followed), as is a folder left under the
// name a request is taken by: the next request runs.
TEST_F(LaunchRequest, APlantedFolderIsRemovedAndBlocksNoLaterRequest)
{
    // Captures the log texts written while it is alive, read back with Texts() at the end of the
    // test.
    QvTest::CapturingLog log;
    const fs::path outside = m_data / "outside";
    QvTest::WriteFile(outside / "kept.txt", "kept");
    fs::create_directories(fs::path(m_request) / "inner" / "deeper");
    QvTest::WriteFile(fs::path(m_request) / "inner" / "file", "x");
    // A directory link inside the planted folder points at a folder outside it whose file must
    // survive the removal.
    fs::create_directory_symlink(outside, fs::path(m_request) / "link");
    EXPECT_FALSE(RunWritten());
    // symlink_status is used so that a leftover dangling link under the request name would also
    // count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_request)));
    EXPECT_EQ(QvTest::ReadFile(outside / "kept.txt"), "kept");

    // The pid in the name matches this test process, which is the one taking the request.
    fs::create_directories(m_data / (".LaunchRequest.taken." + std::to_string(::getpid())) / "left");
    EXPECT_FALSE(Run("http://example.com/after "));
    EXPECT_EQ(Opened(), std::vector<std::string>{"http://example.com/after"});
    const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, std::vector<std::string>{"http://example.com/after"});

    // Only the cache and the outside folder are left, so neither the planted folder nor the
    // leftover folder under the taken name remains in the data folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_data.path()))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cache", "outside"}));
    const std::vector<std::string> texts = log.Texts();
    // The folder refusal is logged exactly once, for the planted request.
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "LaunchRequest \"" + m_request + "\" not used: the request is a folder"),
              1);
}

TEST_F(LaunchRequest, TwoQuickRequestsRunTheSecondOnce)
{
    // The second atomic write replaces the first before any run, so the first URL is never seen;
    // the second run finds no file and opens nothing.
    ASSERT_TRUE(QvPlatform::WritePrivateFileAtomic(m_request, "http://example.com/first "));
    ASSERT_TRUE(QvPlatform::WritePrivateFileAtomic(m_request, "http://example.com/second "));
    EXPECT_FALSE(RunWritten());
    EXPECT_FALSE(RunWritten());
    EXPECT_EQ(Opened(), std::vector<std::string>{"http://example.com/second"});
}

TEST_F(LaunchRequest, TheFollowUpReportsFinishedAtTheFirstTick)
{
    CLaunchParameters parameters(m_request, nullptr);
    // With no launch method yet, the parameters already report finished.
    EXPECT_TRUE(parameters.IsFinished()) << "no launch method";
    parameters.CreateLaunchMethod();
    EXPECT_TRUE(parameters.IsFinished());
    // Finished is reported even though the dump still shows the state waiting for the target
    // window.
    EXPECT_NE(parameters.Dump().find("m_enState=enStateWaitingForTargetWindow"), std::string::npos);
}

} // namespace
