/*
 * Tests MsgBreaker against a message-only window whose procedure records each test message it
 * takes, and sets the global player state from wParam on kRaiseState. Each test posts messages,
 * calls MsgBreaker, then checks what the window took and what MsgBreaker returned. Two things stop
 * it before the queue is empty: a dispatched message that leaves the state at STATE_WAIT or above,
 * or a WM_QUIT, which it posts again. SetUp and TearDown reset the global state, the record and
 * the queue, so no case leaks into the next.
 */
#include "Lumivue/MsgBreaker.h"

#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"

#include <gtest/gtest.h>

#include <vector>

namespace QvLumivue {
namespace {

using QvUtils::PlayerState;

constexpr UINT kWork = WM_USER + 200;
constexpr UINT kRaiseState = WM_USER + 201;
constexpr wchar_t kClassName[] = L"MsgBreakerTestWindow";

// What the window took, and the state a kRaiseState message sets (wParam).
std::vector<UINT>& Taken()
{
    // Static and shared by every test, so SetUp clears it.
    static std::vector<UINT> taken;
    return taken;
}

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kWork || message == kRaiseState) Taken().push_back(message);
    // The state changes during dispatch, so MsgBreaker sees it right after this message.
    if (message == kRaiseState) g_Globals.CurrentState = static_cast<PlayerState>(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

class MsgBreakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &RecordingProc;
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        // HWND_MESSAGE makes a hidden window that only receives posted messages.
        m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        Taken().clear();
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        MSG message;
        // Drains leftover posts, including a re-posted WM_QUIT, before the next test.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterClassW(kClassName, nullptr);
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
    }

    HWND m_window = nullptr;
};

TEST_F(MsgBreakerTest, DispatchesEverythingWaitingAndAnswersFalseWhenIdleAfterwards)
{
    PostMessageW(m_window, kWork, 0, 0);
    PostMessageW(m_window, kWork, 0, 0);
    EXPECT_FALSE(MsgBreaker());
    EXPECT_EQ(Taken(), (std::vector<UINT>{kWork, kWork}));
    EXPECT_FALSE(MsgBreaker()); // an empty queue
}

TEST_F(MsgBreakerTest, StopsAfterTheMessageThatRaisedTheStateToWaitOrAbove)
{
    struct Case {
        PlayerState state;
        bool stops;
    };
    const Case cases[] = {
        {QvUtils::STATE_IDLE, false},    {QvUtils::STATE_TRANSIT, false}, {QvUtils::STATE_WAIT, true},
        {QvUtils::STATE_BREAK, true},    {QvUtils::STATE_SIZE, true},     {QvUtils::STATE_CONFIGURE, true},
        {QvUtils::STATE_DESTROY, true},
    };
    for (const Case& c : cases) {
        // Reset each case, since the previous kRaiseState left the state raised.
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
        Taken().clear();
        PostMessageW(m_window, kRaiseState, c.state, 0);
        // This trailing kWork shows whether MsgBreaker stopped: one message taken means it did.
        PostMessageW(m_window, kWork, 0, 0);
        EXPECT_EQ(MsgBreaker(), c.stops ? TRUE : FALSE) << QvUtils::PlayerStateName(c.state);
        // A stop leaves the rest for the loop.
        EXPECT_EQ(Taken().size(), c.stops ? 1u : 2u) << QvUtils::PlayerStateName(c.state);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(MsgBreakerTest, TakingWmQuitStopsAndPostsItAgainForTheOuterLoop)
{
    QvTest::CapturingLog log;
    PostMessageW(m_window, kWork, 0, 0);
    // Exit code 7 lets the test recognise the re-posted WM_QUIT.
    PostQuitMessage(7);
    EXPECT_TRUE(MsgBreaker());
    EXPECT_EQ(Taken(), std::vector<UINT>{kWork});
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"MsgBreaker: PostQuitMessage"});

    MSG message{};
    // GetMessageW answers FALSE only for WM_QUIT, which carries the exit code in wParam.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
}

} // namespace
} // namespace QvLumivue
