// The two web hosts over pages served on 127.0.0.1, in frames of a window of
// the test's own: the page shows at the object's rectangle and follows it,
// hides and shows; the Edge host hides the scroll bars after successful
// loads only and restarts media after a suspend; the IE host clicks its
// "player" elements; clicks reach the page, the player window or nobody as
// each host and its interactivity say; reloads come when their time has
// passed.
#include "Common/media/BrowserWindow.h"
#include "Common/media/BrowserWindowEdge.h"

#include "Platform/Time/Clock.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "WebObjects.h"
#include "support/web/BrowserStage.h"
#include "support/web/WebFixtures.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

namespace QvCommon {
namespace {

using namespace std::chrono_literals;

// A page with no margin and a pure green body, so any screen pixel inside the view reads as green
// through IsGreen while the page shows.
constexpr const char* kGreen = "<html><body style='margin:0;background:#00ff00'></body></html>";


// Does nothing of its own: the tests read the player window's button messages straight from its
// queue with PeekMessageW.
LRESULT PlayerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class BrowserHosts : public ::testing::Test {
protected:
    // Runs once for the suite; when InitWebGui fails, s_ready stays false and each SetUp fails
    // with "no display" instead of touching the web layer. Both window classes are registered
    // here, before any test makes an Edge host or a player window.
    static void SetUpTestSuite()
    {
        s_ready = QvTest::InitWebGui();
        if (!s_ready) return;
        RegisterBrowserWindowEdgeClass(nullptr, (QvTest::Home() / "browser-data").wstring());
        WNDCLASSW player{};
        player.lpfnWndProc = PlayerProcedure;
        player.lpszClassName = L"QvTestPlayerWindow";
        RegisterClassW(&player);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "no display";
        m_stage = std::make_unique<QvTest::BrowserStage>();
        // The player is a zero-sized message-only window (parent HWND_MESSAGE); it is the parent
        // the hosts are given and the place that clicks passed on by a host arrive.
        m_player = CreateWindowExW(0, L"QvTestPlayerWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The player goes first, then the stage; the GLib loop is then drained of pending sources
        // so nothing queued by one test runs in the next.
        if (m_player) DestroyWindow(m_player);
        m_stage.reset();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that yields
    // a value; a failed start is reported and the host is still handed back.
    std::unique_ptr<BrowserWindowEdge> Edge(ObjectBase* object, bool interactive = false)
    {
        auto host = std::make_unique<BrowserWindowEdge>(object);
        EXPECT_EQ(host->InitInstance(nullptr, m_player, {}, interactive), 1);
        return host;
    }
    // A null page fails at once without waiting; otherwise waits until the page counts at least
    // count finished loads, which failed loads also reach, as the missing-page and refused-port
    // rows rely on.
    static bool Loaded(BrowserPage* page, std::uint64_t count = 1)
    {
        return page && QvTest::RunUntil([&] { return page->FinishedLoads() >= count; });
    }
    static std::optional<std::string> Eval(BrowserPage* page, const std::string& script)
    {
        return QvTest::Evaluate(page->View().View(), script);
    }
    // The next button message the player window received.
    std::optional<MSG> PlayerClick()
    {
        MSG message{};
        // The filter runs from WM_LBUTTONDOWN to WM_MBUTTONUP, covering left, right and middle
        // presses, releases and left and right double clicks; PM_REMOVE takes each message off, so
        // the next call sees the next one, and a timeout gives nullopt.
        if (!QvTest::RunUntil([&] { return PeekMessageW(&message, m_player, WM_LBUTTONDOWN, WM_MBUTTONUP, PM_REMOVE); }))
            return std::nullopt;
        return message;
    }
    static void Click(int button)
    {
        // Screen point (110, 70) is (10, 20) inside a view placed at (100, 50); a failed ASSERT
        // here ends only Click, not the calling test.
        ASSERT_TRUE(QvTest::RunProgram({"xdotool", "mousemove", "110", "70", "click", std::to_string(button)}));
    }

    static inline bool s_ready = false;
    std::unique_ptr<QvTest::BrowserStage> m_stage;
    HWND m_player = nullptr;
};

TEST_F(BrowserHosts, TheEdgePageShowsAtTheObjectAndFollowsItHidesAndShows)
{
    QvTest::PageServer pages;
    pages.Write("green.html", kGreen);
    const std::wstring url = QvPlatform::Utf8ToWide(pages.Url("green.html"));
    auto object = QvTest::WebObject({url.c_str(), L"w", false, 0, RECT{100, 50, 200, 110}});
    auto host = Edge(object.get());
    ASSERT_TRUE(Loaded(host->Page()));
    // Checked at once: (90, 80) lies 10 pixels left of the view and (150, 120) 10 below it.
    EXPECT_TRUE(QvTest::RunUntil([] { return QvTest::IsGreen(QvTest::ScreenPixel(150, 80)); }));
    EXPECT_FALSE(QvTest::IsGreen(QvTest::ScreenPixel(90, 80))) << "the slide outside";
    EXPECT_FALSE(QvTest::IsGreen(QvTest::ScreenPixel(150, 120)));

    // The object moves to (200, 150)-(300, 210), so after UpdatePosition the new centre (250, 180)
    // turns green and the old centre (150, 80) must stop being green.
    QvTest::Place(*object, 200, 150, 300, 210);
    host->UpdatePosition();
    EXPECT_TRUE(QvTest::RunUntil([] { return QvTest::IsGreen(QvTest::ScreenPixel(250, 180)); }));
    EXPECT_TRUE(QvTest::RunUntil([] { return !QvTest::IsGreen(QvTest::ScreenPixel(150, 80)); }));

    host->HideBrowser();
    EXPECT_TRUE(QvTest::RunUntil([] { return !QvTest::IsGreen(QvTest::ScreenPixel(250, 180)); }));
    host->ShowBrowser();
    EXPECT_TRUE(QvTest::RunUntil([] { return QvTest::IsGreen(QvTest::ScreenPixel(250, 180)); }));

    object.reset();
    host->UpdatePosition(); // the channel dropped the object: the page stays where it is
    // Read without waiting: after Refresh with no object the page is still green at its last
    // place.
    host->Refresh();
    EXPECT_TRUE(QvTest::IsGreen(QvTest::ScreenPixel(250, 180)));
}

TEST_F(BrowserHosts, TheEdgeHostHidesTheScrollBarsAfterSuccessfulLoadsOnly)
{
    QvTest::PageServer pages;
    pages.Write("tall.html", "<html><body><div style='height:5000px'></div></body></html>");
    struct Row {
        std::string uri;
        std::string overflow;
    } const rows[] = {
        {pages.Url("tall.html"), "hidden"},
        {pages.Url("missing.html"), "visible"},
        {"http://127.0.0.1:" + std::to_string(QvTest::RefusedPort()) + "/", "visible"}, // the empty document left
    };
    // Each row gets a fresh object and host, destroyed at the end of the iteration, so one row's
    // styles cannot leak into the next.
    for (const Row& row : rows) {
        const std::wstring url = QvPlatform::Utf8ToWide(row.uri);
        auto object = QvTest::WebObject({url.c_str()});
        auto host = Edge(object.get());
        ASSERT_TRUE(Loaded(host->Page())) << row.uri;
        // Scripts run in order: the host's, if any, ran before this one.
        EXPECT_EQ(Eval(host->Page(), "document.body ? getComputedStyle(document.body).overflow : 'none'"),
                  row.overflow)
            << row.uri;
    }
}

TEST_F(BrowserHosts, ShowingASuspendedPageStartsItsMediaAgain)
{
    QvTest::PageServer pages;
    // play is replaced by a counter, so each call on the one video and the one audio element adds
    // one to window.plays.
    pages.Write("media.html", "<html><body><video></video><audio></audio><script>window.plays = 0;"
                              "HTMLMediaElement.prototype.play = function() { window.plays++; return Promise.resolve(); };"
                              "</script></body></html>");
    const std::wstring url = QvPlatform::Utf8ToWide(pages.Url("media.html"));
    auto object = QvTest::WebObject({url.c_str()});
    auto host = Edge(object.get());
    ASSERT_TRUE(Loaded(host->Page()));
    host->ShowBrowser();
    EXPECT_EQ(Eval(host->Page(), "window.plays"), "0") << "show alone starts nothing";

    host->HideBrowser();
    // Suspend mutes the view; the ShowBrowser after it unmutes and calls play on both media
    // elements, giving 2, and a further ShowBrowser with no new suspend leaves it at 2.
    host->Suspend();
    EXPECT_TRUE(host->Page()->View().IsMuted());
    host->ShowBrowser();
    EXPECT_FALSE(host->Page()->View().IsMuted());
    EXPECT_EQ(Eval(host->Page(), "window.plays"), "2") << "the video and the audio element";
    host->ShowBrowser();
    EXPECT_EQ(Eval(host->Page(), "window.plays"), "2") << "once per suspend";
}

TEST_F(BrowserHosts, TheIeHostClicksItsPlayerElementsOnLoadAndOnHide)
{
    QvTest::PageServer pages;
    // Two elements share the id 'player' and one differs only in case: the host clicks both
    // 'player' ones on load (2) and again on HideBrowser (4), never 'Player', and the tall div
    // gives the page something to scroll.
    pages.Write("player.html", "<html><body><script>window.player = 0; window.other = 0;</script>"
                               "<div id='player' onclick='window.player++'>a</div>"
                               "<div id='player' onclick='window.player++'>b</div>"
                               "<div id='Player' onclick='window.other++'>c</div>"
                               "<div style='height:5000px'></div></body></html>");
    const std::wstring url = QvPlatform::Utf8ToWide(pages.Url("player.html"));
    auto object = QvTest::WebObject({url.c_str()});
    BrowserWindow host(m_player, object.get());
    ASSERT_TRUE(Loaded(host.Page()));
    EXPECT_EQ(Eval(host.Page(), "window.player"), "2");
    EXPECT_EQ(Eval(host.Page(), "getComputedStyle(document.documentElement).overflow"), "hidden");
    EXPECT_EQ(Eval(host.Page(), "getComputedStyle(document.body).overflow"), "hidden");
    host.HideBrowser();
    EXPECT_EQ(Eval(host.Page(), "window.player"), "4");
    EXPECT_EQ(Eval(host.Page(), "window.other"), "0");
}

TEST_F(BrowserHosts, TheIeHostHidesTheScrollBarsAfterAFailedLoadToo)
{
    QvTest::PageServer pages;
    const std::wstring url = QvPlatform::Utf8ToWide(pages.Url("missing.html"));
    auto object = QvTest::WebObject({url.c_str()});
    BrowserWindow host(m_player, object.get());
    ASSERT_TRUE(Loaded(host.Page()));
    // The IE host sets the root's overflow to hidden even on the missing page, where the Edge
    // host's rows expect visible.
    EXPECT_EQ(Eval(host.Page(), "getComputedStyle(document.documentElement).overflow"), "hidden");
}

TEST_F(BrowserHosts, ClicksReachThePagePlayerOrNobodyPerHost)
{
    QvTest::PageServer pages;
    pages.Write("click.html", "<html><body style='margin:0;height:100%' onmousedown='window.clicks++'>"
                              "<script>window.clicks = 0;</script></body></html>");
    const std::wstring url = QvPlatform::Utf8ToWide(pages.Url("click.html"));
    // The view at (100, 50); each click at (10, 20) of it.
    auto object = QvTest::WebObject({url.c_str(), L"w", false, 0, RECT{100, 50, 200, 110}});

    {   // Edge, not interactive: every click goes on to the player, mapped.
        auto host = Edge(object.get(), false);
        ASSERT_TRUE(Loaded(host->Page()));
        // Each press must come to the player as the matching down message, its lParam holding x in
        // the low word and y in the high word, both equal to the screen point.
        for (const auto& [button, message] : {std::pair{1, WM_LBUTTONDOWN}, std::pair{3, WM_RBUTTONDOWN}}) {
            Click(button);
            const auto received = PlayerClick();
            ASSERT_TRUE(received) << button;
            EXPECT_EQ(received->message, message);
            EXPECT_EQ(LOWORD(received->lParam), 110);
            EXPECT_EQ(HIWORD(received->lParam), 70);
        }
        // Neither press reached the page's onmousedown.
        EXPECT_EQ(Eval(host->Page(), "window.clicks"), "0");
    }
    {   // Edge, interactive: the page takes both.
        auto host = Edge(object.get(), true);
        ASSERT_TRUE(Loaded(host->Page()));
        Click(1);
        EXPECT_TRUE(QvTest::RunUntil([&] { return Eval(host->Page(), "window.clicks") == "1"; }));
        Click(3);
        EXPECT_TRUE(QvTest::RunUntil([&] { return Eval(host->Page(), "window.clicks") == "2"; }));
        // Checked without waiting: nothing at all is queued for the player after the interactive
        // host took both presses.
        MSG message{};
        EXPECT_FALSE(PeekMessageW(&message, m_player, WM_LBUTTONDOWN, WM_MBUTTONUP, PM_REMOVE));
    }
    {   // IE: the left click goes nowhere, the right one to the player.
        // The same object and rectangle; PlayerClick returns the first button message, so getting
        // WM_RBUTTONDOWN shows that the left press put nothing ahead of it.
        BrowserWindow host(m_player, object.get());
        ASSERT_TRUE(Loaded(host.Page()));
        Click(1);
        Click(3);
        const auto received = PlayerClick();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->message, WM_RBUTTONDOWN) << "the left click came first and was swallowed";
        EXPECT_EQ(LOWORD(received->lParam), 110);
        EXPECT_EQ(HIWORD(received->lParam), 70);
        EXPECT_EQ(Eval(host.Page(), "window.clicks"), "0");
    }
}

TEST_F(BrowserHosts, PagesReloadWhenTheirTimeHasPassed)
{
    QvTest::PageServer pages;
    pages.Write("green.html", kGreen);
    const std::wstring url = QvPlatform::Utf8ToWide(pages.Url("green.html"));
    // A manual clock is installed for each host, so time moves only by Advance and both hosts see
    // the same steps.
    for (const bool edge : {true, false}) {
        QvPlatform::ManualClock clock;
        QvPlatform::ScopedClock scoped(clock);
        auto object = QvTest::WebObject({url.c_str(), L"w", false, 60});
        // Held through BrowserWindowBase so Refresh is called the same way on both hosts; the page
        // is taken before the move, while made still owns the host.
        std::unique_ptr<BrowserWindowBase> host;
        BrowserPage* page = nullptr;
        if (edge) {
            auto made = Edge(object.get());
            page = made->Page();
            host = std::move(made);
        } else {
            auto made = std::make_unique<BrowserWindow>(m_player, object.get());
            page = made->Page();
            host = std::move(made);
        }
        // Forgets the requests of the previous iteration's host so the counts below belong to this
        // one.
        pages.Server().ClearJournal();
        ASSERT_TRUE(Loaded(page));
        EXPECT_EQ(pages.Requests("/typed/green.html"), 1u);
        // One Refresh at exactly 60000 ms and another 1 ms later: the test does not say which of
        // the two reloads, only that together they cause one.
        clock.Advance(60000ms);
        host->Refresh();
        clock.Advance(1ms);
        host->Refresh();
        // Waits for a second finished load; exactly 2 requests means the two Refresh calls
        // reloaded once, not once each.
        ASSERT_TRUE(Loaded(page, 2)) << "edge " << edge;
        EXPECT_EQ(pages.Requests("/typed/green.html"), 2u) << "edge " << edge;
    }
}

} // namespace
} // namespace QvCommon
