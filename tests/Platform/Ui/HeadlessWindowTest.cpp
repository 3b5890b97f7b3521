/*
 * Checks the headless top-level windows that UseHeadlessWindows switches on, which keep their
 * state without a display. The tests cover show states and normal rectangles, WM_SHOWWINDOW and
 * WM_SIZE notices, top-most, style changes, enabling, coordinates, painting, thread ownership,
 * message-only windows and children. Windows come from the recording fixture, whose
 * MessageRecorder collects what the procedures receive. Taken drains that record, so each check
 * sees only the messages since the previous drain.
 */
#include "Platform/Ui/TopLevelWindow.h"

#include "Platform/Ui/Input.h"
#include "Platform/Win/Error.h"
#include "support/MessageWindowFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using QvTest::MessageRecorder;
using QvTest::Received;

namespace {


// kFloating has a caption and frame, while kFixed is a bare popup. Both clip their children.
constexpr DWORD kFloating = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFixed = WS_POPUP | WS_CLIPCHILDREN;

// Windows that keep their state without a display, as the window procedures
// of the player see them in their tests.
class HeadlessWindow : public QvTest::MessageWindowTest {
protected:
    void SetUp() override
    {
        MessageWindowTest::SetUp();
        // Switched on before any window of the test is created.
        QvPlatform::UseHeadlessWindows();
    }

    // The default rectangle is 320 x 240 at 10,20, and the expected rectangles below are derived
    // from it.
    HWND Create(DWORD style, DWORD exStyle = 0, RECT rect = {10, 20, 330, 260})
    {
        m_windows.push_back(QvTest::CreateRecordingWindow(rect, style, exStyle));
        return m_windows.back();
    }

    // The WM_SHOWWINDOW and WM_SIZE messages received since the last call.
    static std::vector<Received> Notices()
    {
        std::vector<Received> notices;
        // Taken empties the record, so a second call returns only later messages.
        for (const Received& r : MessageRecorder::Instance().Taken())
            if (r.message == WM_SHOWWINDOW || r.message == WM_SIZE) notices.push_back(r);
        return notices;
    }

    static RECT Rect(HWND w)
    {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
};

// RECT has no equality operator.
bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(HeadlessWindow, AWindowCreatedVisibleShowsAfterItsCreationAndStartsMinimisedWhenAsked)
{
    const HWND visible = Create(kFloating | WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(visible));
    // Creating a window visible sends exactly one WM_SHOWWINDOW with TRUE.
    EXPECT_EQ(Notices(), (std::vector<Received>{{visible, WM_SHOWWINDOW, TRUE, 0}}));

    // Created hidden and minimised, as the player starting in the tray is.
    const HWND tray = Create(kFloating | WS_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(tray));
    EXPECT_TRUE(IsIconic(tray));
    EXPECT_TRUE(Notices().empty());
    // The style keeps exactly the bits it was created with.
    EXPECT_EQ(GetWindowLongPtrW(tray, GWL_STYLE), static_cast<LONG_PTR>(kFloating | WS_MINIMIZE));

    // Restoring brings it back to its creation rectangle.
    EXPECT_FALSE(ShowWindow(tray, SW_RESTORE));
    EXPECT_FALSE(IsIconic(tray));
    EXPECT_TRUE(Same(Rect(tray), RECT{10, 20, 330, 260}));
}

TEST_F(HeadlessWindow, ShowCommandsMoveBetweenTheStatesAndRestoreToTheNormalRectangle)
{
    const HWND w = Create(kFixed);
    struct Step {
        int command;
        bool visible, minimised, maximised;
    };
    // SW_RESTORE returns to the state the window had before it was minimised: maximised in the
    // first pass, normal in the second. SW_HIDE keeps the minimised state even though the window
    // is hidden.
    const Step steps[] = {
        {SW_SHOW, true, false, false},          {SW_SHOWMAXIMIZED, true, false, true},
        {SW_MINIMIZE, true, true, false},       {SW_RESTORE, true, false, true}, // back to maximised
        {SW_SHOWNORMAL, true, false, false},    {SW_SHOWMINNOACTIVE, true, true, false},
        {SW_RESTORE, true, false, false},       {SW_HIDE, false, false, false},
        {SW_SHOWMINIMIZED, true, true, false},  {SW_HIDE, false, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        ShowWindow(w, s.command);
        EXPECT_EQ(IsWindowVisible(w) != FALSE, s.visible);
        EXPECT_EQ(IsIconic(w) != FALSE, s.minimised);
        EXPECT_EQ(IsZoomed(w) != FALSE, s.maximised);
    }

    ShowWindow(w, SW_RESTORE);
    MoveWindow(w, 50, 60, 400, 300, TRUE);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    MoveWindow(w, 0, 0, 1920, 1080, TRUE); // the display's maximised size
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The normal rectangle is the one from before maximising: 50,60 plus 400 x 300 gives 450,360.
    // Moving the window while maximised does not change it.
    EXPECT_TRUE(Same(placement.rcNormalPosition, RECT{50, 60, 450, 360}));
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(Same(Rect(w), RECT{50, 60, 450, 360}));
}

TEST_F(HeadlessWindow, TheProcedureHearsOfShowingHidingAndEveryChangeOfSizeOrState)
{
    const HWND w = Create(kFixed); // 320 x 240
    const auto size = [](WORD width, WORD height) { return static_cast<LPARAM>(MAKELONG(width, height)); };
    ShowWindow(w, SW_SHOW);
    ShowWindow(w, SW_SHOWMAXIMIZED); // headless: maximised in place
    ShowWindow(w, SW_RESTORE);
    // The window is already 320 x 240, so the move sends no WM_SIZE.
    MoveWindow(w, 0, 0, 320, 240, TRUE); // moved, not sized
    MoveWindow(w, 0, 0, 400, 300, TRUE);
    ShowWindow(w, SW_MINIMIZE);
    ShowWindow(w, SW_HIDE);
    // The window is already hidden, so the second hide sends nothing.
    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(Notices(), (std::vector<Received>{{w, WM_SHOWWINDOW, TRUE, 0},
                                                {w, WM_SIZE, SIZE_MAXIMIZED, size(320, 240)},
                                                {w, WM_SIZE, SIZE_RESTORED, size(320, 240)},
                                                {w, WM_SIZE, SIZE_RESTORED, size(400, 300)},
                                                {w, WM_SIZE, SIZE_MINIMIZED, size(400, 300)},
                                                {w, WM_SHOWWINDOW, FALSE, 0}}));
}

TEST_F(HeadlessWindow, TopMostComesAndGoesWithSetWindowPosAndMovesOnlyWhenAsked)
{
    const HWND w = Create(kFixed | WS_VISIBLE);
    // With SWP_NOMOVE and SWP_NOSIZE, only the top-most flag changes.
    ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOPMOST));
    EXPECT_TRUE(Same(Rect(w), RECT{10, 20, 330, 260}));

    ASSERT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 100, 200, 0, 0, SWP_NOSIZE));
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE), 0);
    // The size stays 320 x 240, so the window spans 100,200 to 420,440.
    EXPECT_TRUE(Same(Rect(w), RECT{100, 200, 420, 440}));

    // SWP_NOZORDER leaves the order alone whatever the insert-after window.
    ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE));
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE), 0);
    // The size of 640 x 480 applies at 100,200, giving 740,680.
    EXPECT_TRUE(Same(Rect(w), RECT{100, 200, 740, 680}));

    ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(w));

    // Created top-most.
    const HWND above = Create(kFixed, WS_EX_TOPMOST);
    EXPECT_EQ(GetWindowLongPtrW(above, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOPMOST));
}

TEST_F(HeadlessWindow, SettingTheStyleKeepsTheShowStateAndFullScreenIsMaximisedWithoutCaption)
{
    const HWND w = Create(kFloating | WS_VISIBLE);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    // As the player switches to full screen: plain visible, clipped children.
    EXPECT_EQ(SetWindowLongPtrW(w, GWL_STYLE, WS_VISIBLE | WS_CLIPCHILDREN),
              static_cast<LONG_PTR>(kFloating | WS_VISIBLE | WS_MAXIMIZE));
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE), static_cast<LONG_PTR>(WS_VISIBLE | WS_CLIPCHILDREN | WS_MAXIMIZE));
    QvPlatform::WithLiveWindow(w, [](HWND__& live) {
        EXPECT_TRUE(dynamic_cast<QvPlatform::TopLevelWindow&>(live).IsFullScreen());
    });
    // A style without WS_VISIBLE does not hide the window.
    SetWindowLongPtrW(w, GWL_STYLE, kFloating);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsZoomed(w));

    EXPECT_EQ(GetWindowLongPtrW(w, 0), 0);
    // An index that is not a style index fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(HeadlessWindow, EnablingCoordinatesAndPaintingAtOnce)
{
    const HWND w = Create(kFixed | WS_VISIBLE);
    // EnableWindow answers whether the window was disabled before the call.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));

    POINT p{5, 6};
    ASSERT_TRUE(ClientToScreen(w, &p));
    // kFixed has no frame, so the client origin is the window origin 10,20: 5 + 10 = 15 and 6 + 20
    // = 26.
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 26);
    ASSERT_TRUE(ScreenToClient(w, &p));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);

    // Drained so that only the paint shows up in the record.
    MessageRecorder::Instance().Taken();
    UpdateWindow(w); // nothing invalid: no paint
    const RECT part{0, 0, 10, 10};
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w); // paints at once, before any message is taken
    const auto received = MessageRecorder::Instance().Taken();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_PAINT);
    // PumpWaiting finds no WM_PAINT waiting.
    EXPECT_FALSE(QvTest::PumpWaiting()); // the default procedure validated it
}

TEST_F(HeadlessWindow, OnlyTheOwningThreadChangesAWindowWhileAnyThreadMayAsk)
{
    // The window belongs to the test's thread, not to the other one.
    const HWND w = Create(kFixed | WS_VISIBLE);
    BOOL shown = TRUE;
    BOOL moved = TRUE;
    DWORD error = 0;
    BOOL visible = FALSE;
    std::thread other([&] {
        shown = ShowWindow(w, SW_HIDE);
        moved = SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // The error is read after SetWindowPos and shows that the change was denied.
        error = GetLastError();
        visible = IsWindowVisible(w);
    });
    // Joined before the checks, so the thread's writes can be read.
    other.join();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(moved);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(visible);
    // The other thread's top-most request left the extended style untouched.
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE), 0);
}

TEST_F(HeadlessWindow, MessageOnlyWindowsAreNotTopLevelWindows)
{
    // The fixture's message-only window has no show state, so ShowWindow fails with
    // ERROR_INVALID_WINDOW_HANDLE.
    const HWND w = Window();
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
}

} // namespace

namespace {

TEST_F(HeadlessWindow, AChildIsPlacedInItsParentsClientAreaAndGoesWithIt)
{
    const HWND parent = Create(kFixed | WS_VISIBLE, 0, RECT{100, 200, 740, 680});
    // The child's rectangle is given in the parent's client coordinates, and kFixed makes those
    // start at the parent's origin.
    const HWND child = QvTest::CreateRecordingWindow(RECT{10, 20, 170, 140}, WS_CHILD | WS_VISIBLE, 0, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(parent), nullptr);
    // The parent sits at 100,200, so 10,20 becomes 110,220.
    EXPECT_TRUE(Same(Rect(child), RECT{110, 220, 270, 340})) << "screen rectangle";
    RECT client{};
    ASSERT_TRUE(GetClientRect(child, &client));
    EXPECT_TRUE(Same(client, RECT{0, 0, 160, 120}));

    POINT point{5, 7};
    // The result packs the offset between the two windows, 10 and 20, and the point moves by it.
    EXPECT_EQ(MapWindowPoints(child, parent, &point, 1), MAKELONG(10, 20));
    EXPECT_EQ(point.x, 15);
    EXPECT_EQ(point.y, 27);
    ASSERT_TRUE(MoveWindow(child, 30, 40, 160, 120, TRUE));
    point = POINT{0, 0};
    MapWindowPoints(child, nullptr, &point, 1);
    // Moved to 30,40 inside a parent at 100,200, the child's origin lies at 130,240 on the screen.
    EXPECT_EQ(point.x, 130);
    EXPECT_EQ(point.y, 240);
    ASSERT_TRUE(MoveWindow(parent, 0, 0, 640, 480, TRUE));
    EXPECT_TRUE(Same(Rect(child), RECT{30, 40, 190, 160})) << "the child follows its parent";

    MessageRecorder::Instance().Taken();
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& r : MessageRecorder::Instance().Taken())
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) order.emplace_back(r.window, r.message);
    const std::vector<std::pair<HWND, UINT>> expected{
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected) << "the parent hears WM_DESTROY first and is freed last";
    POINT stale{0, 0};
    // Once destroyed, the child's handle maps nothing and the call answers 0.
    EXPECT_EQ(MapWindowPoints(child, nullptr, &stale, 1), 0);
}

} // namespace
