/*
 * Drives the emulated Win32 message functions on the test thread, with a manual clock from the
 * fixture, so timers fire only when a test advances it. Each test posts, sends, invalidates or
 * sets timers, then drains the queue with PeekMessageW or GetMessageW and compares what comes out,
 * in order, with what the recording window procedure saw. TakeAll removes and also dispatches, so
 * paint validation and timer handlers run through the dispatch path; tests that only peek leave
 * those effects out. MessageRecorder::Instance().Taken() is read to see which messages reached a
 * procedure.
 */
#include "Platform/Win/Messages.h"

#include "Platform/Time/Clock.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/MessageQueue.h"
#include "support/MessageWindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using QvTest::MessageRecorder;
using QvTest::Received;
using namespace std::chrono_literals;

namespace {

// Message numbers in the application range from WM_USER up, distinct from every system message the
// tests also use.
constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;
// A window filter of -1 cast to HWND selects only messages posted to the thread itself, those
// whose hwnd is null; the second filter case below relies on it.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

class Messages : public QvTest::MessageWindowTest {
protected:
    // The window's rectangle spans 10..110 across and 10..60 down, so the invalid rectangles of
    // the paint test lie inside it.
    HWND SizedWindow() { return MessageWindowTest::SizedWindow(RECT{10, 10, 110, 60}); }

    // The messages taken by PeekMessageW, oldest first, each dispatched.
    static std::vector<UINT> TakeAll()
    {
        std::vector<UINT> taken;
        MSG msg;
        // Filters of nullptr and 0, 0 take every message of the thread, so the loop ends only once
        // nothing more is returned; a paint left unvalidated by the procedure would come back each
        // round.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(msg.message);
            // Dispatching lets DefWindowProcW validate paint and lets timer handlers run, which
            // later takes depend on.
            DispatchMessageW(&msg);
        }
        return taken;
    }
};

TEST_F(Messages, PostedComeBeforeQuitPaintAndTimersWhateverTheirOrderOfArrival)
{
    const HWND w = SizedWindow();
    ASSERT_TRUE(w);
    // SetTimer returns the given id for a window timer; 7 later arrives as the WM_TIMER wParam.
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    // The timer is due before the paint and the quit are queued, so its last place below comes
    // from priority, not from arrival.
    m_clock.Advance(100ms);
    ASSERT_TRUE(InvalidateRect(w, nullptr, FALSE));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageW(w, kFirst, 1, 0));
    // Posted to the thread with a null window: it is taken, but no window procedure sees it, so it
    // is absent from the recorder's list below.
    ASSERT_TRUE(PostMessageW(nullptr, kSecond, 2, 0));

    // The recording procedure leaves WM_PAINT to DefWindowProcW, which validates.
    EXPECT_EQ(TakeAll(), (std::vector<UINT>{kFirst, kSecond, WM_QUIT, WM_PAINT, WM_TIMER}));
    // WM_QUIT and the thread message kSecond have no window, so only three entries reach the
    // recording procedure.
    EXPECT_EQ(MessageRecorder::Instance().Taken(),
              (std::vector<Received>{{w, kFirst, 1, 0}, {w, WM_PAINT, 0, 0}, {w, WM_TIMER, 7, 0}}));
}

TEST_F(Messages, GetMessageReportsQuitWithItsExitCodeAfterThePostedMessages)
{
    PostQuitMessage(5);
    // The quit is requested first, yet the later posted message still comes out before it.
    PostMessageW(nullptr, kFirst, 0, 0);
    MSG msg{};
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, kFirst);
    // GetMessageW returns FALSE for WM_QUIT and carries the PostQuitMessage code, 5, in wParam.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    // Taking the quit clears it, so it is reported only once.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, PaintStaysUntilTheWindowIsValidated)
{
    const HWND w = SizedWindow();
    // A handler that returns 0 without validating keeps the window invalid, which is what makes
    // WM_PAINT come back each round.
    MessageRecorder::Instance().React(WM_PAINT, [](HWND, WPARAM, LPARAM) { return 0; });
    const RECT first{10, 10, 20, 20};
    const RECT second{50, 5, 60, 15};
    InvalidateRect(w, &first, FALSE);
    InvalidateRect(w, &second, FALSE);
    RECT update{};
    // The update region is the bounding box of both rectangles: left min(10, 50) = 10, top min(10,
    // 5) = 5, right max(20, 60) = 60, bottom max(20, 15) = 20.
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 5);
    EXPECT_EQ(update.right, 60);
    EXPECT_EQ(update.bottom, 20);

    MSG msg;
    // Two rounds show that WM_PAINT is generated again after each dispatch while the window stays
    // invalid.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_PAINT);
        DispatchMessageW(&msg);
    }
    // A rectangle short of the invalid one leaves it whole; one that covers it validates.
    ValidateRect(w, &first);
    EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
    // update still holds {10, 5, 60, 20}, the whole invalid area, so this validation clears it and
    // no paint remains.
    ValidateRect(w, &update);
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, TimersFireOnTheClockOnceAndRunTheirNextPeriodFromTheTaking)
{
    const HWND w = Window();
    // Timer 1 runs every 1000 ms.
    SetTimer(w, 1, 1000, nullptr);
    SetTimer(w, 2, 0, nullptr); // kept at the 10 ms minimum
    struct Step {
        std::chrono::milliseconds advance;
        std::vector<UINT_PTR> fired;
    };
    // Each step advances the clock and lists the timer ids that must then come out. Timer 2 is
    // next due 10 ms after it was taken: taken at 10 it is due at 20, taken at 999 it is due at
    // 1009.
    const Step steps[] = {
        {9ms, {}},
        {1ms, {2}},
        {9ms, {}},
        {980ms, {2}}, // 999 ms: timer 2 again, timer 1 a millisecond short
        {1ms, {1}},
        // Five periods pass: each timer fires once, not five times.
        {5000ms, {2, 1}},
        {10ms, {2}},
    };
    // At 6000 ms timer 2 (due since 1009) and timer 1 (due since 2000) each come out once, timer 2
    // first; their next dues become 6010 and 7000, so the last step at 6010 gives timer 2 alone.
    for (const Step& step : steps) {
        m_clock.Advance(step.advance);
        std::vector<UINT_PTR> fired;
        MSG msg;
        // Messages are removed but never dispatched; only the timing of the takes matters here.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(msg.message, WM_TIMER);
            fired.push_back(msg.wParam);
        }
        EXPECT_EQ(fired, step.fired) << "after " << step.advance.count() << " ms";
    }
}

TEST_F(Messages, TimerPeekedWithoutRemovingStaysDueAndNextDueIsReported)
{
    const HWND w = Window();
    // The queue of the calling thread, whose next timer due time is read directly.
    const auto& queue = QvPlatform::MessageQueue::OfCurrentThread();
    // With no timer set there is no due time.
    EXPECT_FALSE(queue->NextTimerDue());
    SetTimer(w, 4, 250, nullptr);
    // 250 ms on the manual clock, given in nanoseconds: 250'000'000.
    EXPECT_EQ(queue->NextTimerDue(), 250'000'000u);
    m_clock.Advance(300ms);
    MSG msg;
    // A peek that does not remove leaves the timer due, so the removing peek right after still
    // finds it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    // Taken at 300 ms, the next due is 300 + 250 = 550 ms, not 500: the period restarts at the
    // take.
    EXPECT_EQ(queue->NextTimerDue(), 550'000'000u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, TimerKilledOrReplacedInsideItsHandler)
{
    const HWND w = Window();
    auto& recorder = MessageRecorder::Instance();
    // Killing timer 1 inside its own handler stops it; setting timer 2 again replaces it with a
    // 500 ms period, so it is next due at 100 + 500 = 600 ms.
    recorder.React(WM_TIMER, [](HWND window, WPARAM id, LPARAM) {
        if (id == 1) KillTimer(window, 1);
        if (id == 2) SetTimer(window, 2, 500, nullptr);
        return 0;
    });
    SetTimer(w, 1, 100, nullptr);
    SetTimer(w, 2, 100, nullptr);
    m_clock.Advance(100ms);
    // Both are due at 100 ms and both are dispatched, which runs the handler once for each.
    EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_TIMER, WM_TIMER}));
    m_clock.Advance(400ms);
    // At 500 ms neither fires: timer 1 is gone and timer 2 is not due until 600 ms.
    EXPECT_TRUE(TakeAll().empty());
    m_clock.Advance(100ms);
    // Drains the record so the next check sees only what the last take dispatches.
    recorder.Taken();
    EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_TIMER}));
    EXPECT_EQ(recorder.Taken(), (std::vector<Received>{{w, WM_TIMER, 2, 0}}));
    // The timer killed in its handler no longer exists, so a second kill fails with
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Hold the last thread timer id passed to CountingTimerProc and how many times it ran; the test
// resets the count first because these globals outlive each test.
UINT_PTR g_procTimer = 0;
int g_procCalls = 0;
void CountingTimerProc(HWND, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(message, WM_TIMER);
    g_procTimer = id;
    ++g_procCalls;
}

TEST_F(Messages, ThreadTimersGetTheirOwnIdsAndCallTheirProcedure)
{
    g_procCalls = 0;
    // A null window and id 0 make SetTimer choose a new nonzero id for a thread timer, and two
    // such calls give different ids.
    const UINT_PTR a = SetTimer(nullptr, 0, 100, &CountingTimerProc);
    const UINT_PTR b = SetTimer(nullptr, 0, 300, &CountingTimerProc);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    // Naming an existing thread timer restarts it under its id.
    EXPECT_EQ(SetTimer(nullptr, a, 200, &CountingTimerProc), a);

    // Timer a now has a 200 ms period and b a 300 ms one, so at 200 ms only a is due.
    m_clock.Advance(200ms);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // A thread timer's WM_TIMER has no window and carries its id in wParam.
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, a);
    // Dispatching a WM_TIMER that names a timer procedure calls that procedure, with the timer id,
    // rather than a window procedure.
    DispatchMessageW(&msg);
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_EQ(g_procTimer, a);

    // After its timer is killed, a WM_TIMER naming the procedure calls nothing.
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
    DispatchMessageW(&msg);
    EXPECT_EQ(g_procCalls, 1);
}

TEST_F(Messages, FiltersSelectByWindowAndRangeAndQuitPassesAll)
{
    const HWND a = Window();
    const HWND b = Window();
    // Queue, oldest first: a/kFirst, b/kSecond, thread/kSecond, a/kSecond, then the quit.
    PostMessageW(a, kFirst, 0, 0);
    PostMessageW(b, kSecond, 0, 0);
    PostMessageW(nullptr, kSecond, 9, 0);
    PostMessageW(a, kSecond, 0, 0);
    PostQuitMessage(0);

    struct Case {
        HWND window;
        UINT first, last;
        HWND expectedWindow;
        UINT expectedMessage;
    };
    // The cases run in order and each removes what it takes, so later filters see a shorter queue:
    // the third skips a/kFirst to take a/kSecond, and the fourth then takes a/kFirst through a
    // null window and a kFirst-only range.
    const Case cases[] = {
        {b, 0, 0, b, kSecond},
        {kThreadOnly, 0, 0, nullptr, kSecond},
        {a, kSecond, kSecond, a, kSecond},
        {nullptr, kFirst, kFirst, a, kFirst},
        // Nothing posted passes any more: the quit passes every filter.
        {a, kFirst, kSecond, nullptr, WM_QUIT},
    };
    for (const Case& c : cases) {
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, c.window, c.first, c.last, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, c.expectedWindow);
        EXPECT_EQ(msg.message, c.expectedMessage);
    }
    MSG msg;
    // All five messages are gone.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, SendOnTheOwnThreadIsADirectCall)
{
    const HWND w = Window();
    // The handler returns wParam plus lParam, 40 + 2 = 42, which SendMessageW passes back.
    MessageRecorder::Instance().React(kFirst, [](HWND, WPARAM wParam, LPARAM lParam) {
        return static_cast<LRESULT>(wParam) + lParam;
    });
    EXPECT_EQ(SendMessageW(w, kFirst, 40, 2), 42);
    MSG msg;
    // A send on the window's own thread queues nothing.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Messages, NothingReachesADestroyedWindow)
{
    const HWND w = Window();
    const HWND other = Window();
    SetTimer(w, 1, 10, nullptr);
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, kFirst, 0, 0);
    PostMessageW(other, kSecond, 0, 0);
    MSG taken;
    // Takes kFirst, the first message posted to w, and keeps it for a dispatch after the window is
    // gone.
    ASSERT_TRUE(PeekMessageW(&taken, w, 0, 0, PM_REMOVE));
    // This second post, the due timer and the pending paint are still queued for w when it is
    // destroyed.
    PostMessageW(w, kFirst, 1, 0);
    m_clock.Advance(10ms);
    // Drops earlier records so that only the destruction messages are compared below.
    MessageRecorder::Instance().Taken();

    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_EQ(MessageRecorder::Instance().Taken(),
              (std::vector<Received>{{w, WM_DESTROY, 0, 0}, {w, WM_NCDESTROY, 0, 0}}));
    EXPECT_FALSE(IsWindow(w));

    // A message taken before the destruction is not dispatched after it.
    EXPECT_EQ(DispatchMessageW(&taken), 0);
    // Cleared so the error code checked next can only come from the failing post.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(w, kFirst, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(w, kFirst, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetTimer(w, 2, 10, nullptr));
    EXPECT_FALSE(DestroyWindow(w));
    MSG msg;
    // GetMessageW with a dead window as its filter returns -1 rather than waiting.
    EXPECT_EQ(GetMessageW(&msg, w, 0, 0), -1);

    // Its posted message, its timer and its paint are gone; the other window's message stays.
    EXPECT_EQ(TakeAll(), (std::vector<UINT>{kSecond}));
    // Only the other window's message reaches a procedure; the message taken before the
    // destruction never reached w's.
    EXPECT_EQ(MessageRecorder::Instance().Taken(), (std::vector<Received>{{other, kSecond, 0, 0}}));
}

TEST_F(Messages, DestroyInsideDestroyAndCloseThroughTheDefaultProcedure)
{
    const HWND w = Window();
    int destroys = 0;
    // The handler destroys the window again from inside WM_DESTROY and posts to it; the nested
    // destroy returns TRUE without a second WM_DESTROY, and the post leaves nothing behind.
    MessageRecorder::Instance().React(WM_DESTROY, [&](HWND window, WPARAM, LPARAM) {
        ++destroys;
        EXPECT_TRUE(DestroyWindow(window));
        PostMessageW(window, kFirst, 0, 0);
        return 0;
    });
    // WM_CLOSE to the default procedure destroys the window.
    EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(TakeAll().empty());
}

TEST_F(Messages, WindowClassesAndCreation)
{
    auto& recorder = MessageRecorder::Instance();
    // Names match without case.
    WNDCLASSW again{};
    again.lpfnWndProc = &MessageRecorder::Procedure;
    again.lpszClassName = L"qvtestrecordingWINDOW";
    // The recording class is already registered, so this name, which differs from it only in case,
    // fails as a duplicate.
    EXPECT_EQ(RegisterClassW(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // Without a window procedure even a new name is refused.
    again.lpfnWndProc = nullptr;
    again.lpszClassName = L"QvTestOther";
    EXPECT_EQ(RegisterClassW(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // An unregistered class name fails creation.
    EXPECT_EQ(CreateWindowExW(0, L"QvTestNoSuchClass", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // Only message-only windows, with HWND_MESSAGE as parent, are created; a null parent is
    // refused as unsupported even for a known class written in upper case.
    EXPECT_EQ(CreateWindowExW(0, L"QVTESTRECORDINGWINDOW", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

    // The creation messages carry the creation record; refusing either ends the window.
    int parameter = 0;
    // Returning -1 from WM_CREATE refuses the window after the handler has checked lpCreateParams
    // and the name passed to CreateWindowExW.
    recorder.React(WM_CREATE, [&](HWND, WPARAM, LPARAM lParam) -> LRESULT {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        EXPECT_EQ(create->lpCreateParams, &parameter);
        EXPECT_STREQ(create->lpszName, L"named");
        return -1;
    });
    EXPECT_EQ(CreateWindowExW(0, MessageRecorder::kClassName, L"named", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              &parameter),
              nullptr);
    // A refused WM_CREATE is still followed by WM_DESTROY and WM_NCDESTROY, and the handle they
    // carried is dead afterwards.
    const std::vector<Received> refused = recorder.Taken();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].message, WM_DESTROY);
    EXPECT_EQ(refused[1].message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(refused[0].window));

    // An empty reaction removes the WM_CREATE handler.
    recorder.React(WM_CREATE, {});
    // FALSE from WM_NCCREATE refuses the window earlier, so only WM_NCDESTROY follows.
    recorder.React(WM_NCCREATE, [](HWND, WPARAM, LPARAM) -> LRESULT { return FALSE; });
    EXPECT_EQ(QvTest::CreateMessageWindow(), nullptr);
    EXPECT_EQ(recorder.Taken().size(), 1u); // WM_NCDESTROY only
    recorder.React(WM_NCCREATE, {});

    // A class with a window cannot be unregistered; without one it can, and the name is free again.
    WNDCLASSW own{};
    own.lpfnWndProc = &MessageRecorder::Procedure;
    own.lpszClassName = L"QvTestShortLived";
    const ATOM atom = RegisterClassW(&own);
    ASSERT_NE(atom, 0);
    const HWND w = CreateWindowExW(0, L"QvTestShortLived", L"text", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
    ASSERT_TRUE(w);
    // The handle points at the window object, whose text is the name given at creation.
    EXPECT_EQ(w->GetText(), L"text");
    EXPECT_FALSE(UnregisterClassW(L"QvTestShortLived", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(w);
    // Unregistering matches the class name without case.
    EXPECT_TRUE(UnregisterClassW(L"qvtestshortlived", nullptr));
    // The class is already gone, so unregistering again fails.
    EXPECT_FALSE(UnregisterClassW(L"QvTestShortLived", nullptr));
    const ATOM next = RegisterClassW(&own);
    EXPECT_NE(next, 0);
    // Registering the freed name again gives a new atom, not the old one.
    EXPECT_NE(next, atom);
    // Unregisters again so no class of this name outlives the test.
    EXPECT_TRUE(UnregisterClassW(L"QvTestShortLived", nullptr));
}

} // namespace
