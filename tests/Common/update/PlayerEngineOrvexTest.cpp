/*
 * Tests PlayerEngineOrvex through a subclass whose Update reports no changes. The tests cover four
 * things. Status codes are posted to a notify window, except code 3. Set expands environment
 * variables in the cache folder, keeps the old folder for a null argument, and calls the exit hook
 * after a message box for an empty one. A backslash path is mapped to the casing already on disk.
 * DownloadChannel stores the clock's Unix time in the process-wide LastDownload.
 */
#include "Common/update/PlayerEngineOrvex.h"

#include "NotifyWindow.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"
#include "Utils/PlayerState.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <vector>

using QvCommon::PlayerEngineOrvex;
using ::testing::Contains;
using QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE;
using QvUtils::QV_READSLIDES;

namespace {

// Update always answers enUpdateAction_NoChanges, so the calls under test find no content to
// apply.
class IdleEngine final : public PlayerEngineOrvex {
public:
    int Update(BYTE) override { return QvCommon::enUpdateAction_NoChanges; }
};

// Each round drains the queue with PM_REMOVE, so one code's message is never read in the next
// round. Codes 0 to 2 post QV_NOTIFICATION_NEW_ERRORMESSAGE with the code in wParam; code 3 posts
// nothing.
TEST(PlayerEngineOrvex, StatusCodesArePostedExceptNewContent)
{
    const HWND window = QvTest::CreateNotifyWindow();
    IdleEngine engine;
    engine.SetNotifyWindow(window, QV_READSLIDES);
    for (int code : {0, 1, 2, 3}) {
        engine.ChangeInfoSlideRequest(code);
        MSG msg{};
        const BOOL posted = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        EXPECT_EQ(posted, code != 3) << "code " << code;
        if (!posted) continue;
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.message, QV_NOTIFICATION_NEW_ERRORMESSAGE);
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(code));
    }
    DestroyWindow(window);
}

// RecordExit is installed as the process-exit hook, so the test keeps running and can read the
// exit code.
int g_exitCode = -1;
void RecordExit(int code) { g_exitCode = code; }

TEST(PlayerEngineOrvex, CacheDirectoryIsExpandedKeptWhenMissingAndAnEmptyOneEndsTheProgram)
{
    // QV_TEST_CACHE_ROOT is set only for this test, so "%QV_TEST_CACHE_ROOT%/player" expands to
    // "/srv/cache/player".
    QvTest::ScopedEnv cacheRoot("QV_TEST_CACHE_ROOT", "/srv/cache");
    QvPlatform::ScriptedMessageBoxes boxes;
    QvPlatform::SetMessageBoxProvider(&boxes);
    const QvCommon::ProcessExit previous = QvCommon::SetProcessExit(&RecordExit);
    QvTest::CapturingLog log;

    IdleEngine engine;
    EXPECT_EQ(engine.GetCacheDirectory(), "");
    engine.Set(L"", "http://example.test/c.chn", "%QV_TEST_CACHE_ROOT%/player");
    EXPECT_EQ(engine.GetCacheDirectory(), "/srv/cache/player");
    EXPECT_THAT(log.Texts(), Contains("PlayerEngineOrvex::Set(\"http://example.test/c.chn\", "
                                      "\"%QV_TEST_CACHE_ROOT%/player\")"));
    // A null folder keeps the folder set before and shows no message box.
    engine.Set(L"", "c.chn", nullptr);
    EXPECT_EQ(engine.GetCacheDirectory(), "/srv/cache/player");
    EXPECT_TRUE(boxes.Questions().empty());

    g_exitCode = -1;
    // An empty folder shows one box and calls the exit hook with 1. The hook returns, so the
    // engine keeps its previous folder.
    engine.Set(L"", "c.chn", "");
    EXPECT_EQ(g_exitCode, 1);
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_EQ(boxes.Questions()[0].text, "Cache directory not defined. Quitting");
    EXPECT_EQ(engine.GetCacheDirectory(), "/srv/cache/player");

    // The exit hook and message-box provider are process-wide, so both are restored for later
    // tests.
    QvCommon::SetProcessExit(previous);
    QvPlatform::SetMessageBoxProvider(nullptr);
}

// The default cache folder is written with backslashes; transfers write
// their files below it without mapping the path themselves.
TEST(PlayerEngineOrvex, ACacheDirectoryWrittenTheWindowsWayIsKeptAsThisFileSystemSpellsIt)
{
    // Only Data/Store exists on disk. The first case finds it despite wrong case. The second keeps
    // the on-disk "Data" and appends the missing "new/cache" as given. The third, already in
    // forward slashes, stays unchanged.
    QvTest::TempDir dir;
    std::filesystem::create_directories(dir / "Data/Store");
    const std::string root = dir.path().string();
    struct Case {
        std::string given;
        std::string kept;
    };
    const Case cases[] = {
        {root + "\\data\\store", root + "/Data/Store"},
        {root + "\\Data\\new\\cache", root + "/Data/new/cache"},
        {root + "/Data/Store", root + "/Data/Store"},
    };
    for (const Case& c : cases) {
        IdleEngine engine;
        engine.Set(L"", "c.chn", c.given.c_str());
        EXPECT_EQ(std::string(engine.GetCacheDirectory()), c.kept) << c.given;
    }
}

TEST(PlayerEngineOrvex, DownloadChannelRestartsThePollIntervalFromTheClock)
{
    // The clock starts at Unix time 1704067200. After 90 seconds, LastDownload must read
    // 1704067290, which shows it is kept in Unix seconds.
    QvPlatform::ManualClock clock; // 2024-01-01 00:00:00 UTC
    QvPlatform::ScopedClock scoped(clock);
    clock.Advance(std::chrono::seconds(90));
    // g_Globals is process-wide, so its value is saved here and restored after the check.
    const LONGLONG saved = g_Globals.LastDownload;
    IdleEngine engine;
    engine.DownloadChannel(0);
    EXPECT_EQ(g_Globals.LastDownload, 1704067200 + 90);
    g_Globals.LastDownload = saved;
}

} // namespace
