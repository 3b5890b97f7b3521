#include "Utils/PlayerState.h"

#include "Platform/System/FolderPicker.h"
#include "Platform/System/Module.h"

#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

// Full path of the running test program. GetModuleFileNameA with a null module names the calling
// process's executable, and the returned length, not a terminator, bounds the string.
fs::path ProgramPath()
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return fs::path(std::string(path, length));
}

// Names of the product's programs beside the running test program, each
// the test program itself, removed again at the end.
class ProgramsBeside {
public:
    // Any leftover entry of the same name is removed first, so a run that ended early cannot make
    // create_symlink fail on an existing file. Every link points at this test program, so each
    // listed program reports this build's QV_VERSION.
    explicit ProgramsBeside(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const fs::path link = ProgramPath().parent_path() / name;
            fs::remove(link);
            fs::create_symlink(ProgramPath(), link);
            m_links.push_back(link);
        }
    }
    // Removes only the links this object made; other files beside the program stay.
    ~ProgramsBeside()
    {
        for (const fs::path& link : m_links)
            fs::remove(link);
    }

private:
    std::vector<fs::path> m_links;
};

} // namespace

// Each state name is left-aligned in a fixed column, and the call site is printed with at least
// three digits, so 7 shows as (007) while 1000 keeps all four digits. Setting the state it already
// has writes nothing.
TEST(SetPlayerState, LogsEachChangeWithTheCallSite)
{
    // Records the category and text of each line logged while it lives, for the comparison at the
    // end.
    CapturingLog log;
    PlayerState current = STATE_IDLE;
    SetPlayerState(current, STATE_PAINT, 7);
    EXPECT_EQ(current, STATE_PAINT);
    SetPlayerState(current, STATE_PAINT, 8); // the same state: no line
    SetPlayerState(current, STATE_CONFIGURE, 123);
    SetPlayerState(current, static_cast<PlayerState>(12), 1000);
    const std::vector<CapturingLog::Line> expected = {
        {LOGFLAG_STATE_TRANSITIONS, "STATE_IDLE      -> STATE_PAINT     (007)"},
        {LOGFLAG_STATE_TRANSITIONS, "STATE_PAINT     -> STATE_CONFIGURE (123)"},
        {LOGFLAG_STATE_TRANSITIONS, "STATE_CONFIGURE -> ??              (1000)"},
    };
    EXPECT_EQ(log.lines, expected);
}

// The state must change even when the line is dropped: first under a logger that takes only the
// replicator category, then with no logger at all.
TEST(SetPlayerState, ChangesTheStateWithoutALoggerOrWithItsCategoryOff)
{
    PlayerState current = STATE_IDLE;
    {
        CapturingLog log(LOGFLAG_REPLICATOR);
        SetPlayerState(current, STATE_UPDATE, 1);
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_EQ(current, STATE_UPDATE);
    // With g_pLog null, SetPlayerState must not log. The old logger is restored before the check,
    // so a failed expectation does not leave later tests without one.
    ILog* previous = std::exchange(g_pLog, nullptr);
    SetPlayerState(current, STATE_DESTROY, 2);
    g_pLog = previous;
    EXPECT_EQ(current, STATE_DESTROY);
}

TEST(NamesTables, NameEveryValueAndMarkTheRest)
{
    const char* const states[] = {"STATE_IDLE", "STATE_TRANSIT", "STATE_WAIT",   "STATE_BREAK",     "STATE_PAINT",
                                  "STATE_SIZE", "STATE_INIT",    "STATE_UPDATE", "STATE_CONFIGURE", "STATE_DESTROY"};
    // The loop relies on the state enum numbering 0 to 9 in the order of the array above.
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(PlayerStateName(static_cast<PlayerState>(i)), states[i]);
    EXPECT_STREQ(PlayerStateName(static_cast<PlayerState>(10)), "??");
    EXPECT_STREQ(PlayerStateName(static_cast<PlayerState>(-1)), "??");

    EXPECT_STREQ(WindowStyleName(NS_FLOATING), "NS_FLOATING");
    EXPECT_STREQ(WindowStyleName(NS_INPLACE), "NS_INPLACE");
    EXPECT_STREQ(WindowStyleName(NS_FULLSCREEN), "NS_FULLSCREEN");
    EXPECT_STREQ(WindowStyleName(static_cast<PlayerWindowStyle>(3)), "??");
    EXPECT_STREQ(PopupModeName(enNever), "enNever");
    EXPECT_STREQ(PopupModeName(enSelective), "enSelective");
    EXPECT_STREQ(PopupModeName(enEveryUpdate), "enEveryUpdate");
    EXPECT_STREQ(PopupModeName(static_cast<PopupMode>(-2)), "??");
}

TEST(PlayerMessageName, NamesThePrivateMessagesAndFormatsTheOthers)
{
    const struct {
        UINT message;
        const char* name;
    } named[] = {
        {1034, "QV_INITCHANNEL"},
        {1035, "QV_CHANGESTYLE"},
        {1036, "QV_SETTOOLBAR"},
        {1037, "QV_CONFIGURE"},
        {1038, "QV_RECONFIGURE"},
        {1039, "QV_NOTIFYICON"},
        {1040, "QV_DESTROY"},
        {1041, "QV_CHANGESLIDE"},
        {1042, "QV_PLAY"},
        {1043, "QV_PAUSE"},
        {1044, "QV_UPDATE"},
        {1045, "QV_CLOSE"},
        {1047, "QV_READSLIDES"},
        {1048, "QV_SCREENSAVER_NOTIFICATION"},
        {1050, "QV_DIRECTSHOW_NOTIFICATION"},
        {1052, "QV_FIRSTTIME_READING_SLIDES"},
        {1053, "QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL"},
        {1056, "QV_PLAYER_NOTIFICATION"},
        {QV_NOTIFICATION_NEW_ERRORMESSAGE, "?? WM_USER + 30 = 1054"},
        {QV_WIPE_ENDED, "?? WM_USER + 31 = 1055"},
        {1024, "?? WM_USER + 0 = 1024"},
        {1046, "?? WM_USER + 22 = 1046"},
        {1057, "?? WM_USER + 33 = 1057"},
        {15, "?? WM_USER + -1009 = 15"},
    };
    for (const auto& n : named)
        EXPECT_STREQ(PlayerMessageName(n.message), n.name) << n.message;
}

// Text formatted for an unnamed message is kept per thread. A pointer returned on this thread
// keeps its text while another thread formats a different message.
TEST(PlayerMessageName, EachThreadKeepsItsOwnText)
{
    const char* mine = PlayerMessageName(1054);
    std::string theirs;
    std::thread([&theirs] {
        const char* text = PlayerMessageName(1055);
        theirs = text;
    }).join();
    EXPECT_STREQ(mine, "?? WM_USER + 30 = 1054"); // not overwritten by the other thread
    EXPECT_EQ(theirs, "?? WM_USER + 31 = 1055");
}

TEST(StripChannelUrlScheme, RemovesTheChannelLinkPrefixes)
{
    const struct {
        const char* text;
        std::size_t skipped;
    } cases[] = {
        {"qv_chn_http://server/channel.chn", 7},
        {"QV_CHN_HTTP://server/channel.chn", 7},
        {"qv_chn_ftp://server/channel.chn", 7},
        {"Qv_Chn_Ftp://server/channel.chn", 7},
        {"qv_chn://C:\\Channels\\local.chn", 9},
        {"QV_CHN:///home/user/local.chn", 9},
        {"http://server/channel.chn", 0},
        {"qv_chn_https://server/x", 0},
        {"qv_chn:/x", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripChannelUrlScheme(c.text), c.text + c.skipped) << c.text;
    EXPECT_STREQ(StripChannelUrlScheme("qv_chn_http://server/a"), "http://server/a");
    EXPECT_STREQ(StripChannelUrlScheme("qv_chn://C:\\x.chn"), "C:\\x.chn");
    // A null text comes back as null instead of being read.
    EXPECT_EQ(StripChannelUrlScheme(nullptr), nullptr);
}

// The holder is nulled only when it still holds the given address; another address leaves it as it
// was.
TEST(ClearPointerIfSame, ClearsOnlyTheSamePointer)
{
    int a = 0, b = 0;
    int* holder = &a;
    ClearPointerIfSame(&b, holder);
    EXPECT_EQ(holder, &a);
    ClearPointerIfSame(&a, holder);
    EXPECT_EQ(holder, nullptr);
}

// The name is joined to the folder of the running program. A 4-byte buffer cannot hold that path,
// so the call reports failure.
TEST(GetPathInModuleFolder, JoinsTheProgramsFolderAndTheName)
{
    char buffer[MAX_PATH];
    ASSERT_TRUE(GetPathInModuleFolder(buffer, sizeof buffer, "Quorvan.ini"));
    EXPECT_EQ(fs::path(buffer), ProgramPath().parent_path() / "Quorvan.ini");
    char tiny[4];
    EXPECT_FALSE(GetPathInModuleFolder(tiny, sizeof tiny, "Quorvan.ini"));
}

TEST(LogModuleVersions, ListsTheProgramsBesideThisOne)
{
    // The log gets one line per linked program between an opening and a closing tag. The buffer
    // gets name - version lines, each ending in CR LF, and a terminator.
    ProgramsBeside programs({"Lumivue", "Veyrand"});
    CapturingLog log;
    char buffer[256];
    // Filling with # makes a missing terminator show up as extra characters in the string
    // comparison.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_TRUE(LogModuleVersions(buffer, sizeof buffer));
    const std::string version = QV_VERSION;
    const std::vector<std::string> expected = {
        "<Versions>",
        "  <Version module='Lumivue' version-no='" + version + "'/>",
        "  <Version module='Veyrand' version-no='" + version + "'/>",
        "</Versions>",
    };
    EXPECT_EQ(log.Texts(), expected);
    EXPECT_STREQ(buffer, ("Lumivue - " + version + "\r\nVeyrand - " + version + "\r\n").c_str());

    log.Clear();
    // With a null buffer of size 0, the lines are still logged and the call succeeds.
    EXPECT_TRUE(LogModuleVersions(nullptr, 0));
    EXPECT_EQ(log.Texts(), expected);
}

// An 8-byte buffer cannot take even the first line, so the result is false, the buffer holds an
// empty string, and logging stops after the first version line. Each line is logged before it is
// appended, so the line that does not fit is still logged.
TEST(LogModuleVersions, StopsAtTheFirstLineThatDoesNotFit)
{
    ProgramsBeside programs({"Lumivue", "Veyrand"});
    CapturingLog log;
    const std::string first = std::string("Lumivue - ") + QV_VERSION + "\r\n";

    char tiny[8];
    EXPECT_FALSE(LogModuleVersions(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
    const std::vector<std::string> loggedFirst = {
        "<Versions>",
        std::string("  <Version module='Lumivue' version-no='") + QV_VERSION + "'/>",
    };
    EXPECT_EQ(log.Texts(), loggedFirst);

    log.Clear();
    // Five bytes past the first line is less than the second line needs. The first line is kept,
    // and the second is logged but not written.
    std::vector<char> oneLine(first.size() + 5);
    EXPECT_FALSE(LogModuleVersions(oneLine.data(), oneLine.size()));
    EXPECT_EQ(std::string(oneLine.data()), first);
    EXPECT_EQ(log.Texts().size(), 3u); // both version lines, no closing line
}

TEST(BrowseForFolderA, AsksThePickerAndWritesTheChosenPath)
{
    QvTest::TempDir dir;
    const std::string start = dir.path().string();
    QvPlatform::ScriptedFolderPicker picker;
    // The picker answers in queue order: a folder for the first call, then nothing, which counts
    // as a cancel.
    picker.QueueAnswer(start + "/Chosen");
    picker.QueueAnswer(std::nullopt);
    QvPlatform::IFolderPicker* previous = QvPlatform::SetFolderPicker(&picker);

    char path[MAX_PATH];
    std::strcpy(path, start.c_str());
    // With false as the last argument the picker is rooted at /, and with true at the desktop
    // folder, as the recorded questions show.
    EXPECT_NE(BrowseForFolderA(nullptr, "Local store", path, 1, false), 0);
    EXPECT_EQ(std::string(path), start + "/Chosen");

    std::strcpy(path, "/no/such/folder");
    // A start that is not an existing folder is not offered to the picker, and the cancel leaves
    // the buffer as it was.
    EXPECT_EQ(BrowseForFolderA(nullptr, "Again", path, sizeof path, true), 0);
    EXPECT_STREQ(path, "/no/such/folder"); // cancelled: untouched
    QvPlatform::SetFolderPicker(previous);

    const auto questions = picker.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].title, "Local store");
    EXPECT_EQ(questions[0].root, "/");
    EXPECT_EQ(questions[0].start, start);
    char desktop[MAX_PATH];
    // The desktop path the second question must use as its root.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop), S_OK);
    EXPECT_EQ(questions[1].root, desktop);
    EXPECT_EQ(questions[1].start, ""); // a start that is no folder is not offered

    // Without a picker (no display) the dialog counts as cancelled.
    EXPECT_EQ(BrowseForFolderA(nullptr, "None", path, sizeof path, false), 0);
}
