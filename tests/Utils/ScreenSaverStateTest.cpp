#include "Utils/ScreenSaverControl.h"

#include "CapturingLog.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/System/DesktopExports.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Error.h"
#include "support/IpcWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

// The desktop functions as the window layer offers them, over a recorded
// desktop.
struct FakeDesktop {
    BOOL active = TRUE;
    int timeout = 300;
    POINT pointer{10, 20};
    bool failMoves = false;
    std::vector<std::string> calls;

    static FakeDesktop& Current()
    {
        static FakeDesktop desktop;
        return desktop;
    }
    static BOOL SystemParametersInfo(UINT action, UINT uiParam, PVOID param, UINT)
    {
        FakeDesktop& d = Current();
        switch (action) {
        case SPI_GETSCREENSAVEACTIVE: *static_cast<BOOL*>(param) = d.active; return TRUE;
        case SPI_SETSCREENSAVEACTIVE: d.active = uiParam ? TRUE : FALSE; break;
        case SPI_GETSCREENSAVETIMEOUT: *static_cast<int*>(param) = d.timeout; return TRUE;
        case SPI_SETSCREENSAVETIMEOUT: d.timeout = static_cast<int>(uiParam); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
        }
        d.calls.push_back("SPI " + std::to_string(action) + " " + std::to_string(uiParam));
        return TRUE;
    }
    static BOOL GetCursorPos(POINT* point)
    {
        *point = Current().pointer;
        return TRUE;
    }
    static BOOL SetCursorPos(int x, int y)
    {
        FakeDesktop& d = Current();
        if (d.failMoves) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        d.pointer = POINT{x, y};
        d.calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        return TRUE;
    }
};

class ScreenSaverState : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvPlatform::RegisterExport("user32", "SystemParametersInfoA",
                                   reinterpret_cast<FARPROC>(&FakeDesktop::SystemParametersInfo));
        QvPlatform::RegisterExport("user32", "GetCursorPos", reinterpret_cast<FARPROC>(&FakeDesktop::GetCursorPos));
        QvPlatform::RegisterExport("user32", "SetCursorPos", reinterpret_cast<FARPROC>(&FakeDesktop::SetCursorPos));
        FakeDesktop::Current() = FakeDesktop{};
    }
    void TearDown() override { SetThreadExecutionState(ES_CONTINUOUS); }
};

} // namespace

TEST(ExecutionStateNames, JoinTheNamesOfTheSetBits)
{
    const struct {
        EXECUTION_STATE flags;
        const char* names;
    } cases[] = {
        {0, ""},
        {ES_DISPLAY_REQUIRED, " ES_DISPLAY_REQUIRED"},
        {ES_CONTINUOUS | ES_DISPLAY_REQUIRED, " ES_DISPLAY_REQUIRED |  ES_CONTINUOUS"},
        {ES_CONTINUOUS | ES_SYSTEM_REQUIRED, "ES_SYSTEM_REQUIRED |  ES_CONTINUOUS"},
        {ES_CONTINUOUS, " ES_CONTINUOUS"},
    };
    for (const auto& c : cases) {
        char buffer[100];
        FormatExecutionStateNames(c.flags, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.names) << c.flags;
    }
}

TEST_F(ScreenSaverState, SwitchesTheScreenSaverByEachInhibitMethod)
{
    CapturingLog log;
    SetScreenSaverEnabled(OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE, false);
    EXPECT_FALSE(IsScreenSaverActive());
    SetScreenSaverEnabled(OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE, true);
    EXPECT_TRUE(IsScreenSaverActive());

    SetScreenSaverEnabled(OPTION_INHIBITSCREENSAVER_METHOD_THREADEXECUTIONSTATE, false);
    EXPECT_EQ(QvPlatform::GetRequestedExecutionState() & ES_DISPLAY_REQUIRED, ES_DISPLAY_REQUIRED);
    SetScreenSaverEnabled(OPTION_INHIBITSCREENSAVER_METHOD_THREADEXECUTIONSTATE, true);
    EXPECT_EQ(QvPlatform::GetRequestedExecutionState() & ES_DISPLAY_REQUIRED, 0u);

    SetScreenSaverEnabled(0x1 | 0x2 | 0x10, false); // methods that act elsewhere
    EXPECT_TRUE(IsScreenSaverActive());

    const auto texts = log.Texts();
    const std::vector<std::string> expected{"DisableScreenSaver_SetScreenSaverActive",
                                            "EnableScreenSaver_SetScreenSaverActive",
                                            "DisableScreenSaver_ThreadExecutionState",
                                            " SetThreadExecutionState(\" ES_DISPLAY_REQUIRED |  ES_CONTINUOUS\")",
                                            "EnableScreenSaver_ThreadExecutionState",
                                            " SetThreadExecutionState(\" ES_CONTINUOUS\")"};
    std::vector<std::string> ours;
    for (const std::string& t : texts)
        if (t.find("ScreenSaver_") != std::string::npos || t.find(" SetThreadExecutionState") == 0) ours.push_back(t);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(FakeDesktop::Current().calls, (std::vector<std::string>{"SPI 17 0", "SPI 17 1"}));
}

TEST_F(ScreenSaverState, KicksByMovingThePointerOnePixelAndBack)
{
    KickScreensaverBySimulatingMouseMovement();
    EXPECT_EQ(FakeDesktop::Current().calls, (std::vector<std::string>{"move 11,20", "move 10,20"}));

    CapturingLog log;
    FakeDesktop::Current().failMoves = true;
    KickScreensaverBySimulatingMouseMovement();
    EXPECT_EQ(log.lines.back(),
              (CapturingLog::Line{LOGFLAG_ERROR, "LastError SetCursorPos  " + std::to_string(ERROR_ACCESS_DENIED)}));
}

TEST_F(ScreenSaverState, WritesTheTimeOutBackToRestartTheIdleCount)
{
    CapturingLog log;
    FakeDesktop::Current().timeout = 420;
    ResetScreensaverTimeoutValue();
    EXPECT_EQ(FakeDesktop::Current().calls, (std::vector<std::string>{"SPI 15 420"}));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"ResetScreensaverTimeoutValue",
                                                     "SystemParametersInfo(SPI_SETSCREENSAVETIMEOUT, 420, 0, 0)"}));
}

TEST_F(ScreenSaverState, WithoutTheDesktopFunctionsEveryCallFails)
{
    QvPlatform::RegisterExport("user32", "SystemParametersInfoA", nullptr); // no window layer
    CapturingLog log;
    EXPECT_FALSE(IsScreenSaverActive());
    DisableScreenSaver_SetScreenSaverActive();
    EXPECT_EQ(log.lines.back(),
              (CapturingLog::Line{LOGFLAG_ERROR,
                                  "LastError SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, 0, "
                                  "SPIF_SENDWININICHANGE  " +
                                      std::to_string(ERROR_PROC_NOT_FOUND)}));
}

TEST_F(ScreenSaverState, RunningMeansALiveScreenSaverWindowOnEitherDesktop)
{
    bool running = true;
    EXPECT_TRUE(GetScreenSaverRunning(&running));
    EXPECT_FALSE(running);

    CapturingLog log(LOGFLAG_INTERACTION_PLAYER_SAVER);
    const HWND window = QvTest::CreateReceiverWindow();
    auto saver = QvTest::Publish(window, QvPlatform::Ipc::Desktop::ScreenSaver, "WindowsScreenSaverClass");
    EXPECT_TRUE(GetScreenSaverRunning(&running));
    EXPECT_TRUE(running);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"GetScreenSaverRunningViaScreenSaverClass", "    running = true",
                                                     "    return true"}));
    saver.reset();
    EXPECT_TRUE(GetScreenSaverRunning(&running));
    EXPECT_FALSE(running);
    DestroyWindow(window);
}

TEST_F(ScreenSaverState, ClosesTheWindowsOfTheScreenSaverDesktopOnly)
{
    const HWND saverWindow = QvTest::CreateReceiverWindow();
    const HWND playerWindow = QvTest::CreateReceiverWindow();
    auto saver = QvTest::Publish(saverWindow, QvPlatform::Ipc::Desktop::ScreenSaver, "WindowsScreenSaverClass");
    auto player = QvTest::Publish(playerWindow, QvPlatform::Ipc::Desktop::Default, "Lumivue");
    CloseScreenSaverDesktopWindows();
    QvPlatform::Ipc::PostToWindow(player->Handle(), WM_USER, 0, 0);
    QvPlatform::Ipc::PostToWindow(saver->Handle(), WM_USER, 0, 0);
    std::vector<std::pair<HWND, UINT>> received;
    while (received.size() < 3) {
        const auto m = QvTest::NextMessage();
        if (!m) break;
        received.emplace_back(m->hwnd, m->message);
    }
    EXPECT_EQ(std::count(received.begin(), received.end(), std::pair{saverWindow, WM_CLOSE}), 1);
    EXPECT_EQ(std::count(received.begin(), received.end(), std::pair{playerWindow, WM_CLOSE}), 0);
    saver.reset();
    player.reset();
    DestroyWindow(saverWindow);
    DestroyWindow(playerWindow);
}
