/*
 * Checks WindowPresenter on a real fake window: the client size, the DPI with 0 falling back to
 * 96, InvalidateAll marking the whole client area dirty, and Present refusing with E_HANDLE.
 * Present refuses both a window with no GTK window behind it and a destroyed window.
 */
#include "Lumivue/WindowPresenter.h"

#include "Platform/Gfx/Drawing.h"
#include "Platform/Win/Messages.h"
#include "support/FakeWindow.h"

#include <gtest/gtest.h>

namespace {

using QvLumivue::WindowPresenter;

TEST(WindowPresenter, ReadsTheClientAreaAndAsksForWholeRepaints)
{
    QvTest::LiveFakeWindow window(RECT{10, 20, 210, 120});
    ASSERT_TRUE(IsWindow(window.Get()));
    WindowPresenter presenter(window.Get(), 144);
    // The window rectangle 10,20 to 210,120 gives a client area of 200 by 100.
    EXPECT_EQ(presenter.GetClientSize().cx, 200);
    EXPECT_EQ(presenter.GetClientSize().cy, 100);
    EXPECT_EQ(presenter.GetDpi(), 144.0f);
    EXPECT_EQ(WindowPresenter(window.Get(), 0).GetDpi(), 96.0f);

    RECT dirty{};
    EXPECT_FALSE(GetUpdateRect(window.Get(), &dirty, FALSE));
    presenter.InvalidateAll();
    ASSERT_TRUE(GetUpdateRect(window.Get(), &dirty, FALSE));
    EXPECT_EQ(dirty.right - dirty.left, 200);
    EXPECT_EQ(dirty.bottom - dirty.top, 100);
    // Clears the pending repaint this test caused.
    ValidateRect(window.Get(), nullptr);
}

TEST(WindowPresenter, AWindowThatIsNotAPlayerWindowOrIsGoneShowsNothing)
{
    std::shared_ptr<QvGfx::BitmapRenderTarget> target;
    ASSERT_EQ(QvGfx::Factory::Create()->CreateRenderTarget({4, 4}, 96, &target), S_OK);
    std::shared_ptr<QvGfx::DeviceBitmap> frame;
    ASSERT_EQ(target->GetBitmap(&frame), S_OK);

    QvTest::LiveFakeWindow window(RECT{0, 0, 4, 4});
    WindowPresenter presenter(window.Get(), 96);
    const RECT dirty{0, 0, 2, 2};
    EXPECT_EQ(presenter.Present(*frame, &dirty), E_HANDLE); // no GTK window behind it
    window.Destroy();
    EXPECT_EQ(presenter.Present(*frame, nullptr), E_HANDLE);
    // Once the window is gone, the client size reads as 0 by 0.
    EXPECT_EQ(presenter.GetClientSize().cx, 0);
    EXPECT_EQ(presenter.GetClientSize().cy, 0);
}

} // namespace
