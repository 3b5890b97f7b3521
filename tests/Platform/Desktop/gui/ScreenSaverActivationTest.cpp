// The watch of the X server's screensaver: each start is told with the
// server's idle time then, and while the role is taken the server shows the
// watch's invisible window instead of blanking the screen. An X server of
// the suite's own: the screensaver's settings are the whole server's.
#include "Platform/Desktop/ScreenSaverActivation.h"

#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Last: Xlib's macros (None, Bool) would rename GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

class ScreenSaverActivation : public QvTest::OnPrivateXServer {
protected:
    void SetUp() override
    {
        OnPrivateXServer::SetUp();
        if (HasFatalFailure()) return;
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        if (m_display) XCloseDisplay(m_display);
    }

    // Waits, bounded, for the next start the watch tells; its idle time.
    std::optional<std::uint64_t> NextStart()
    {
        std::unique_lock lock(m_lock);
        const std::size_t seen = m_starts.size();
        if (!m_told.wait_for(lock, std::chrono::seconds(20), [&] { return m_starts.size() > seen; }))
            return std::nullopt;
        return m_starts.back();
    }
    // The kind of the server's screensaver now.
    int Kind()
    {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info);
        return info.kind;
    }
    QvPlatform::ScreenSaverActivation::Listener Listener()
    {
        return [this](std::uint64_t idle) {
            std::lock_guard lock(m_lock);
            m_starts.push_back(idle);
            m_told.notify_all();
        };
    }

    Display* m_display = nullptr;
    std::mutex m_lock;
    std::condition_variable m_told;
    std::vector<std::uint64_t> m_starts;
};

TEST_F(ScreenSaverActivation, TellsEachStartAndShowsItsWindowWhileTheRoleIsTaken)
{
    const auto watch = QvPlatform::ScreenSaverActivation::Watch(Listener());
    ASSERT_TRUE(watch);
    ASSERT_TRUE(watch->TakeRole(true));
    XSetScreenSaver(m_display, 1, 0, DefaultBlanking, DefaultExposures);
    XResetScreenSaver(m_display);
    XSync(m_display, False);
    std::optional<std::uint64_t> idle = NextStart();
    ASSERT_TRUE(idle);
    EXPECT_GE(*idle, 1000u);
    EXPECT_EQ(Kind(), ScreenSaverExternal) << "the screen was blanked";

    // A second client cannot take the window while the watch holds it.
    const auto other = QvPlatform::ScreenSaverActivation::Watch(nullptr);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->TakeRole(true));

    // Given back, the server blanks again at its next start.
    ASSERT_TRUE(watch->TakeRole(false));
    XResetScreenSaver(m_display);
    XSync(m_display, False);
    idle = NextStart();
    ASSERT_TRUE(idle);
    EXPECT_EQ(Kind(), ScreenSaverBlanked);
    XSetScreenSaver(m_display, 0, 0, DefaultBlanking, DefaultExposures);
    XSync(m_display, False);
}

} // namespace
