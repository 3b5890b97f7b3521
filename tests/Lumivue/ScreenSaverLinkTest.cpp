/*
 * Tests ScreenSaverLink, which keeps the latest info code and posts messages to a screensaver
 * window only while Drive has given it one. The fixture publishes a receiver window as the
 * screensaver endpoint. Received posts a guard message and drains the queue up to it, so it
 * returns exactly what arrived since its last call.
 */
#include "Lumivue/ProcessNotifications.h"

#include "Platform/Ipc/Endpoint.h"
#include "support/IpcWindows.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace QvLumivue;
using namespace QvPlatform::Ipc;
using namespace QvUtils;

namespace {

// A message id used only to mark the end of what Received reads.
constexpr UINT kGuard = WM_USER + 99;

class ScreenSaverLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = QvTest::CreateReceiverWindow();
        m_endpoint = QvTest::Publish(m_window, Desktop::ScreenSaver, kScreenSaverWindowClass);
        ASSERT_TRUE(m_endpoint);
        m_handle = m_endpoint->Handle();
    }
    void TearDown() override
    {
        m_endpoint.reset();
        DestroyWindow(m_window);
        // Leftover messages are drained so that the next test starts with an empty queue.
        while (QvTest::WaitingMessage()) {
        }
    }

    // The (message, wParam) pairs the screensaver window received so far,
    // up to a guard posted now behind them.
    std::vector<std::pair<UINT, WPARAM>> Received()
    {
        EXPECT_TRUE(PostToWindow(m_handle, kGuard, 0, 0));
        std::vector<std::pair<UINT, WPARAM>> received;
        while (const auto m = QvTest::NextMessage()) {
            if (m->message == kGuard) break;
            EXPECT_EQ(m->hwnd, m_window);
            received.emplace_back(m->message, m->wParam);
        }
        return received;
    }

    HWND m_window = nullptr;
    std::unique_ptr<Endpoint> m_endpoint;
    HWND m_handle = nullptr;
    using Posts = std::vector<std::pair<UINT, WPARAM>>;
};

} // namespace

// A new link holds code 3. Driving a window posts the code held at that moment, here 0, once.
TEST_F(ScreenSaverLinkTest, ShowsTheLastInfoCodeToAScreenSaverThatAnnouncesItself)
{
    ScreenSaverLink link;
    EXPECT_EQ(link.InfoCode(), 3);
    link.ChangeInfoCode(0); // a download started before any screensaver ran
    link.Drive(m_handle);
    EXPECT_EQ(link.Window(), m_handle);
    EXPECT_EQ(Received(), (Posts{{QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}}));
}

// The first Received() call drops the code posted by Drive. Code 3 is then not posted, though it
// still becomes the held code before 1 replaces it.
TEST_F(ScreenSaverLinkTest, ForwardsEveryCodeButNothingToShow)
{
    ScreenSaverLink link;
    link.Drive(m_handle);
    Received();
    link.ChangeInfoCode(2);
    link.ChangeInfoCode(3);
    link.ChangeInfoCode(1);
    EXPECT_EQ(Received(), (Posts{{QV_NOTIFICATION_NEW_ERRORMESSAGE, 2}, {QV_NOTIFICATION_NEW_ERRORMESSAGE, 1}}));
    EXPECT_EQ(link.InfoCode(), 1);
}

// Before Drive, posts are dropped but the code change is kept, and it is posted when Drive starts.
// After Drive(nullptr), nothing more is sent.
TEST_F(ScreenSaverLinkTest, PostsOnlyWhileItDrivesAScreenSaver)
{
    ScreenSaverLink link;
    link.Post(QV_PAUSE, 0);
    link.ChangeInfoCode(2);
    EXPECT_TRUE(Received().empty());

    link.Drive(m_handle);
    link.Post(QV_PAUSE, 1);
    link.Drive(nullptr);
    link.Post(QV_PLAY, 0);
    link.ChangeInfoCode(1);
    EXPECT_EQ(Received(), (Posts{{QV_NOTIFICATION_NEW_ERRORMESSAGE, 2}, {QV_PAUSE, 1}}));
}
