/*
 * Tests of the branch command path. AdmitBranchTarget decides under a BranchPolicy which targets
 * may open and returns the resolved target. BranchManager::Branch splits a link text into a target
 * and arguments in angle brackets, then hands admitted ones to an injected opener. In the
 * screensaver, it writes a launch request file and wakes an agent instead of opening anything. The
 * fixture swaps in recording lambdas for the opener and the waker, so nothing is started, and
 * files are made in a temporary directory with chosen permissions.
 */
#include "Common/update/MediaCacheManager.h"
#include "Lumivue/BranchManager.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "support/MockPlayerEngine.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QvCommon::BranchPolicy;
using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Return;
using ::testing::SetArgReferee;

std::string Real(const fs::path& path)
{
    // Admitted local targets come back fully resolved, so expectations use canonical paths;
    // canonical throws if the file does not exist.
    return fs::canonical(path).string();
}

void MakeFile(const fs::path& path, std::string_view bytes, fs::perms perms)
{
    fs::create_directories(path.parent_path());
    QvTest::WriteFile(path, bytes);
    // Permissions are set after writing; in these tests the owner execute bit is what makes a file
    // a program instead of a document.
    fs::permissions(path, perms);
}

constexpr auto kDocument = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
constexpr auto kProgram = kDocument | fs::perms::owner_exec;

class BranchAdmission : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    void SetUp() override
    {
        // "cache-other" shares the prefix "cache" and "link.txt" inside the cache points outside
        // it; both must still count as outside the cache.
        MakeFile(dir / "cache/menu.pdf", "%PDF", kDocument);
        MakeFile(dir / "cache/tool.sh", "#!/bin/sh\n", kProgram);
        MakeFile(dir / "cache/x.chn.exe", "MZ", kProgram);
        MakeFile(dir / "cache-other/menu.pdf", "%PDF", kDocument);
        MakeFile(dir / "outside.txt", "text", kDocument);
        fs::create_symlink(dir / "outside.txt", dir / "cache/link.txt");
    }
};

TEST_F(BranchAdmission, DocumentsOpenProgramsNeedAdRunAndServerChannelsStayInTheirCache)
{
    // Three policies: the default, one with its first member set to true (the table treats this as
    // AdRun), and one bound to the cache directory, as for a server channel.
    const BranchPolicy local{};
    const BranchPolicy adRun{true, {}};
    const BranchPolicy server{false, (dir / "cache").string()};
    struct Case {
        std::string command;
        const BranchPolicy* policy;
        bool admitted;
    } const cases[] = {
        {(dir / "cache/menu.pdf").string(), &local, true},
        {(dir / "CACHE/Menu.PDF").string(), &local, true}, // found without case
        {(dir / "outside.txt").string(), &local, true},    // a local channel's documents open anywhere
        {(dir / "cache/tool.sh").string(), &local, false},
        {(dir / "cache/x.chn.exe").string(), &local, false},
        {(dir / "cache/tool.sh").string(), &adRun, true},
        {(dir / "cache/missing.pdf").string(), &adRun, false},
        {(dir / "cache/menu.pdf").string(), &server, true},
        {(dir / "outside.txt").string(), &server, false},
        {(dir / "cache/../outside.txt").string(), &server, false},
        {(dir / "cache/link.txt").string(), &server, false},       // a link leading out of the cache
        {(dir / "cache-other/menu.pdf").string(), &server, false}, // a sibling with the same prefix
        {(dir / "cache/tool.sh").string(), &server, false},
        {"file:///etc/passwd", &local, false},
        {"file:///etc/passwd", &adRun, true},
        {"http://host/setup.exe", &server, true},
        {"", &adRun, false},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto target = QvCommon::AdmitBranchTarget(c.command, *c.policy, &why);
        // The reason is printed with the command so a failing row can be identified.
        EXPECT_EQ(target.has_value(), c.admitted) << c.command << ": " << why;
        if (!c.admitted) {
            // Every refusal must come with a reason.
            EXPECT_FALSE(why.empty()) << c.command;
        }
    }
    // A path found without regard to case is returned as the real path of the file on disk.
    EXPECT_EQ(QvCommon::AdmitBranchTarget((dir / "CACHE/Menu.PDF").string(), local), Real(dir / "cache/menu.pdf"));
    EXPECT_EQ(QvCommon::AdmitBranchTarget("www.example.org/a", local), "http://www.example.org/a");
    EXPECT_EQ(QvCommon::AdmitBranchTarget("mailto:desk@example.org", local), "mailto:desk@example.org");
}

struct Opened {
    std::string target;
    std::string arguments;
    // "open" is the default, so most expectations leave the verb out; the print option is what
    // changes it.
    std::string verb = "open";
    bool operator==(const Opened&) const = default;
};

void PrintTo(const Opened& o, std::ostream* out)
{
    *out << "{" << o.target << ", " << o.arguments << ", " << o.verb << "}";
}

class BranchManagerTest : public ::testing::Test {
protected:
    static constexpr wchar_t kClassName[] = L"BranchManagerTestWindow";

    QvTest::TempDir dir;
    QvUtils::CGlobals globals;
    QvCommon::BranchManager manager;
    HWND window = nullptr;
    std::vector<Opened> opened;
    std::vector<std::string> requestsSeenByAgent;
    std::string requestPath;

    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        QvCommon::InstallMediaCacheManager();
        globals.CreateManagers();
        // The launch request path is read into a 300-byte buffer and made native; the agent waker
        // reads the file at this path.
        char path[300] = {};
        const auto native = QvPlatform::NativePath(std::string_view(globals.GetLaunchRequestPath(path, sizeof path)));
        ASSERT_TRUE(native);
        requestPath = *native;
        manager.SetServices(&globals);
        manager.SetOpener(
            [this](HWND, const char* verb, const std::string& target, const std::string& arguments) -> INT_PTR {
                // The call is recorded instead of launched, with a fixed return value.
                opened.push_back({target, arguments, verb});
                return 42;
            });
        // The agent reads the file when it is woken: it must be complete by then.
        manager.SetAgentWaker([this] {
            requestsSeenByAgent.push_back(fs::exists(requestPath) ? QvTest::ReadFile(requestPath) : "<none>");
            return true;
        });
    }

    void TearDown() override
    {
        QvCommon::SetPlayerEngine(nullptr);
        DestroyWindow(window);
    }

    void SetAdRun(int value)
    {
        // The local settings are read, changed and written back whole, so their other fields keep
        // their values.
        auto& general = globals.GetSettingsManager()->GetGeneralSettingsManager();
        auto local = general.GetLocal();
        local.AdRun = value;
        general.SetLocal(local);
    }

    void Link(const std::string& text, bool screensaver = false, bool closeAfter = false)
    {
        manager.Branch(window, screensaver, CStringW(QvPlatform::Utf8ToWide(text).c_str()), 0, closeAfter);
    }

    std::vector<UINT> PostedMessages()
    {
        std::vector<UINT> messages;
        MSG message;
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
            messages.push_back(message.message);
        return messages;
    }
};

TEST_F(BranchManagerTest, WebAddressesAndDocumentsOpenWithTheirArgumentsProgramsOnlyWithAdRun)
{
    MakeFile(dir / "tool.sh", "#!/bin/sh\n", kProgram);
    MakeFile(dir / "notes.txt", "notes", kDocument);
    const std::string tool = Real(dir / "tool.sh");

    Link("http://host/page?a=1");
    // The leading blanks are dropped. The program is refused while AdRun is off, and the file URL
    // is refused for the default policy, so only the web address and the document are opened, each
    // without arguments.
    Link("  " + (dir / "notes.txt").string());
    Link(tool + " <-v --name x>");
    Link("file:///etc/passwd");
    EXPECT_THAT(opened, ElementsAre(Opened{"http://host/page?a=1", ""}, Opened{Real(dir / "notes.txt"), ""}));

    opened.clear();
    SetAdRun(1);
    // With AdRun on, the quotes around the path are removed and the text in angle brackets becomes
    // the arguments.
    Link("\"" + tool + "\" <-v --name x>");
    EXPECT_THAT(opened, ElementsAre(Opened{tool, "-v --name x"}));
}

TEST_F(BranchManagerTest, TheLaunchOptionPrintsTheDocument)
{
    MakeFile(dir / "menu.pdf", "%PDF", kDocument);
    // Launch option 1 opens the document with the verb "print".
    manager.Branch(window, false, CStringW(QvPlatform::Utf8ToWide((dir / "menu.pdf").string()).c_str()), 1, false);
    EXPECT_THAT(opened, ElementsAre(Opened{Real(dir / "menu.pdf"), "", "print"}));
}

TEST_F(BranchManagerTest, CloseAfterIsPostedAlsoWhenTheTargetIsRefused)
{
    Link((dir / "missing.exe").string(), false, true);
    Link("http://host/", false, true);
    Link("   ", false, true); // blank: nothing at all
    EXPECT_EQ(opened.size(), 1u);
    // The refused missing program still closes, and the opened web address closes too; the blank
    // text does nothing at all, so there are only two closes.
    EXPECT_THAT(PostedMessages(), ElementsAre(QvUtils::QV_CLOSE, QvUtils::QV_CLOSE));
}

TEST_F(BranchManagerTest, ScreensaverHandsTheExactRequestToTheAgentAndCloses)
{
    Link("http://host/page <a b>", true);
    Link("http://host/other", true);
    EXPECT_TRUE(opened.empty()) << "the screensaver starts nothing itself";
    // A request is the target, a blank and the arguments; with no arguments it ends in the blank.
    // Each request was complete when the agent was woken.
    EXPECT_THAT(requestsSeenByAgent, ElementsAre("http://host/page a b", "http://host/other "));
    EXPECT_EQ(QvTest::ReadFile(requestPath), "http://host/other ");
    struct stat st {};
    ASSERT_EQ(::stat(requestPath.c_str(), &st), 0);
    // The request file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Each screensaver branch posts QV_CLOSE and then WM_CLOSE.
    EXPECT_THAT(PostedMessages(), ElementsAre(QvUtils::QV_CLOSE, WM_CLOSE, QvUtils::QV_CLOSE, WM_CLOSE));
}

TEST_F(BranchManagerTest, LaunchRequestOverTheLimitIsRefusedNotCut)
{
    const std::string target = "http://host/" + std::string(300, 'p');
    // A first request makes sure the file exists, so the test can later check that a refused
    // request leaves it untouched.
    ASSERT_TRUE(manager.ExecuteBranchIndirectlyExpectingVeyrand("http://host/first", "")) << requestPath << " error " << GetLastError();

    // The target is 12 + 300 = 312 characters, and fits has kLaunchRequestLimit − 313 of them, so
    // target, blank and fits come to exactly the limit; one more 'a' goes over it.
    const std::string fits(QvCommon::kLaunchRequestLimit - target.size() - 1, 'a');
    EXPECT_TRUE(manager.ExecuteBranchIndirectlyExpectingVeyrand(target, fits));
    EXPECT_EQ(QvTest::ReadFile(requestPath), target + " " + fits);

    EXPECT_FALSE(manager.ExecuteBranchIndirectlyExpectingVeyrand(target, fits + "a"));
    EXPECT_EQ(QvTest::ReadFile(requestPath), target + " " + fits) << "the earlier request stays whole";
    EXPECT_EQ(requestsSeenByAgent.size(), 2u) << "the agent is not woken for a refused request";
}

TEST_F(BranchManagerTest, ServerChannelOpensCachedCopiesAndOnlyDocumentsOfItsCache)
{
    MakeFile(dir / "cache/menu.pdf", "%PDF", kDocument);
    MakeFile(dir / "elsewhere.pdf", "%PDF", kDocument);
    QvTest::MockPlayerEngine engine;
    QvCommon::SetPlayerEngine(&engine);
    // The engine reports a server channel with a cache directory. Every local copy lookup fails
    // except the one for menu.pdf, which maps to the cached file; gmock matches the later, more
    // specific expectation first.
    EXPECT_CALL(engine, GetChannel()).WillRepeatedly(Return(CStringA("http://server/shop.chn")));
    EXPECT_CALL(engine, GetCacheDirectory()).WillRepeatedly(Return(CStringA((dir / "cache").string().c_str())));
    EXPECT_CALL(engine, GetLocalChannelFile(_, _, _, false)).WillRepeatedly(Return(false));
    EXPECT_CALL(engine, GetLocalChannelFile(::testing::StrEq("http://server/menu.pdf"), _, _, false))
        .WillRepeatedly(DoAll(SetArgReferee<2>(CStringA((dir / "cache/menu.pdf").string().c_str())), Return(true)));

    Link("http://server/menu.pdf");
    Link((dir / "elsewhere.pdf").string());
    Link((dir / "cache/menu.pdf").string());
    // The web address of a file of the channel opens its cached copy, and the cache path opens
    // directly. The document outside the cache is refused.
    EXPECT_THAT(opened, ElementsAre(Opened{Real(dir / "cache/menu.pdf"), ""}, Opened{Real(dir / "cache/menu.pdf"), ""}));
}

TEST(LaunchRequest, TargetBlankArgumentsAlsoWhenEmpty)
{
    EXPECT_EQ(QvCommon::FormatLaunchRequest("prog", "a b"), "prog a b");
    // Even with empty arguments the blank after the target is kept.
    EXPECT_EQ(QvCommon::FormatLaunchRequest("prog", ""), "prog ");
    EXPECT_EQ(QvCommon::FormatLaunchRequest(std::string(338, 'x'), ""), std::string(338, 'x') + " ");
    // 338 characters plus the blank (339 in all) still fit, while 339 plus the blank (340 in all)
    // return no request.
    EXPECT_FALSE(QvCommon::FormatLaunchRequest(std::string(339, 'x'), ""));
}

} // namespace
