// The web hosts in the window layer's child windows over a slide: the page
// shows at its object's rectangle and the slide around it, follows the
// object, hides and shows; a click on a page reaches the page, the main
// window at the same point, or nobody, as the host and its interactivity
// say.
#include "Common/media/BrowserWindow.h"
#include "Common/media/BrowserWindowEdge.h"

#include "MediaEngineFixture.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "WebObjects.h"
#include "support/web/WebFixtures.h"
#include "support/SolidBackBuffer.h"

#include <gtk/gtk.h>

namespace QvCommon {
namespace {

bool IsSlide(QvTest::Rgb c) { return c.r < 30 && c.g < 30 && c.b > 200; }

class BrowserChildWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_ready = QvTest::InitWebGui();
        if (s_ready) RegisterBrowserWindowEdgeClass(nullptr, (QvTest::Home() / "child-window-data").wstring());
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "no display";
        QvTest::MessageRecorder::Register();
        QvTest::MessageRecorder::Instance().Reset();
        QvPlatform::UseGtkWindows();
        m_window = QvTest::CreateRecordingWindow(RECT{0, 0, 400, 300}, WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(m_window))); }));
        ASSERT_TRUE(QvTest::PresentSolidBackBuffer(m_window, 400, 300, 0x0000FF));
        m_pages.Write("green.html", "<html><body style='margin:0;background:#00ff00'></body></html>");
    }
    void TearDown() override
    {
        if (IsWindow(m_window)) DestroyWindow(m_window);
        QvPlatform::SetWindowFactory({});
        QvTest::PumpWaiting();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        QvTest::MessageRecorder::Instance().Reset();
    }
    static bool Pump(const std::function<bool()>& done)
    {
        return QvTest::RunUntil([&] {
            QvTest::PumpWaiting();
            return done();
        });
    }
    static bool Shows(std::initializer_list<std::tuple<int, int, bool (*)(QvTest::Rgb)>> points)
    {
        return Pump([&] {
            for (const auto& [x, y, is] : points)
                if (!is(QvTest::ScreenPixel(x, y))) return false;
            return true;
        });
    }
    std::wstring Url() const { return QvPlatform::Utf8ToWide(m_pages.Url("green.html")); }

    static inline bool s_ready = false;
    QvTest::PageServer m_pages;
    HWND m_window = nullptr;
};

TEST_F(BrowserChildWindow, ThePageShowsAtItsObjectFollowsItHidesAndShows)
{
    const std::wstring url = Url();
    auto object = QvTest::WebObject({url.c_str(), L"w", false, 0, RECT{100, 50, 200, 110}});
    BrowserWindowEdge host(object.get());
    ASSERT_EQ(host.InitInstance(nullptr, m_window, {}, false), 1);
    EXPECT_TRUE(Shows({{150, 80, QvTest::IsGreen}, {102, 52, QvTest::IsGreen}, {197, 107, QvTest::IsGreen},
                       {97, 80, IsSlide}, {203, 80, IsSlide}, {150, 47, IsSlide}, {150, 113, IsSlide}}));

    QvTest::Place(*object, 200, 150, 300, 210);
    host.UpdatePosition();
    EXPECT_TRUE(Shows({{250, 180, QvTest::IsGreen}, {150, 80, IsSlide}}));
    host.HideBrowser();
    EXPECT_TRUE(Shows({{250, 180, IsSlide}}));
    host.ShowBrowser();
    EXPECT_TRUE(Shows({{250, 180, QvTest::IsGreen}}));
}

TEST_F(BrowserChildWindow, ARightClickOnThePageArrivesAtTheMainWindowMapped)
{
    const std::wstring url = Url();
    auto object = QvTest::WebObject({url.c_str(), L"w", false, 0, RECT{100, 50, 200, 110}});
    BrowserWindow host(m_window, object.get());
    ASSERT_NE(host.Page(), nullptr);
    ASSERT_TRUE(Shows({{110, 70, QvTest::IsGreen}}));
    ASSERT_TRUE(QvTest::RunProgram({"xdotool", "mousemove", "110", "70", "click", "3"}));
    QvTest::Notices notices(m_window);
    EXPECT_TRUE(Pump([&] {
        for (const auto& r : notices.All())
            if (r.message == WM_RBUTTONDOWN && r.lParam == static_cast<LPARAM>(MAKELONG(110, 70))) return true;
        return false;
    }));
}

// Real pointer presses, as the X server delivers them to the child window
// and the page inside it.
TEST_F(BrowserChildWindow, ClicksReachThePageTheMainWindowOrNobodyPerHostAndInteractivity)
{
    m_pages.Write("click.html", "<html><body style='margin:0;height:100%;background:#00ff00'"
                                " onmousedown='window.clicks.push(event.button)'>"
                                "<script>window.clicks = [];</script></body></html>");
    const std::wstring url = QvPlatform::Utf8ToWide(m_pages.Url("click.html"));
    enum class Host { Edge, EdgeInteractive, Ie };
    struct Row {
        Host host;
        int button;             // X's button: 1 left, 3 right
        const char* pageClicks; // the page's record of DOM buttons afterwards
        UINT atMainWindow;      // the message the main window gets; 0 none
    } const rows[] = {
        {Host::Edge, 1, "", WM_LBUTTONDOWN},
        {Host::Edge, 3, "", WM_RBUTTONDOWN},
        {Host::EdgeInteractive, 1, "0", 0},
        {Host::EdgeInteractive, 3, "2", 0},
        {Host::Ie, 1, "", 0},
        {Host::Ie, 3, "", WM_RBUTTONDOWN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "host " << static_cast<int>(row.host) << " button " << row.button);
        // The view at (100, 50): the click at (10, 20) of it.
        auto object = QvTest::WebObject({url.c_str(), L"w", false, 0, RECT{100, 50, 200, 110}});
        std::unique_ptr<BrowserWindowEdge> edge;
        std::unique_ptr<BrowserWindow> ie;
        BrowserPage* page = nullptr;
        if (row.host == Host::Ie) {
            ie = std::make_unique<BrowserWindow>(m_window, object.get());
            page = ie->Page();
        } else {
            edge = std::make_unique<BrowserWindowEdge>(object.get());
            ASSERT_EQ(edge->InitInstance(nullptr, m_window, {}, row.host == Host::EdgeInteractive), 1);
            page = edge->Page();
        }
        ASSERT_NE(page, nullptr);
        // WebKit's own menu on a right click would hold the pointer: it is
        // left out, the press reaches the page all the same.
        g_signal_connect(page->View().View(), "context-menu",
                         G_CALLBACK(+[](GtkWidget*, GObject*, GObject*, GObject*) -> gboolean { return TRUE; }),
                         nullptr);
        ASSERT_TRUE(Pump([&] { return page->FinishedLoads() > 0; }));
        ASSERT_TRUE(Shows({{110, 70, QvTest::IsGreen}}));
        QvTest::MessageRecorder::Instance().Reset();
        QvTest::Notices notices(m_window);

        ASSERT_TRUE(QvTest::RunProgram({"xdotool", "mousemove", "110", "70", "click", std::to_string(row.button)}));
        // A click that goes nowhere is followed by a right click, which the
        // host passes on: once that arrived, the first one has been handled.
        const bool marked = !row.atMainWindow && !*row.pageClicks;
        if (marked) {
            ASSERT_TRUE(QvTest::RunProgram({"xdotool", "click", "3"}));
        }
        const auto atMainWindow = [&] {
            std::vector<UINT> pointer;
            for (const auto& r : notices.All())
                if (r.message >= WM_LBUTTONDOWN && r.message <= WM_MBUTTONDBLCLK) {
                    pointer.push_back(r.message);
                    EXPECT_EQ(r.lParam, static_cast<LPARAM>(MAKELONG(110, 70))) << "mapped into the main window";
                }
            return pointer;
        };
        const auto pageClicks = [&] { return QvTest::Evaluate(page->View().View(), "window.clicks.join()"); };
        if (row.atMainWindow || marked)
            EXPECT_TRUE(Pump([&] { return !atMainWindow().empty(); }));
        else
            EXPECT_TRUE(Pump([&] { return pageClicks() == std::string(row.pageClicks); }));
        // Input reaches the page before a script sent after it.
        EXPECT_EQ(pageClicks(), std::string(row.pageClicks));
        const UINT expected = marked ? WM_RBUTTONDOWN : row.atMainWindow;
        EXPECT_EQ(atMainWindow(), expected ? std::vector<UINT>{expected} : std::vector<UINT>{});
    }
}

TEST_F(BrowserChildWindow, AHostWithoutAWindowToHoldItFailsItsStart)
{
    const std::wstring url = Url();
    auto object = QvTest::WebObject({url.c_str()});
    BrowserWindowEdge host(object.get());
    EXPECT_EQ(host.InitInstance(nullptr, nullptr, {}, false), 0) << "no parent: no child window";
    BrowserWindowEdge none(nullptr);
    EXPECT_EQ(none.InitInstance(nullptr, m_window, {}, false), 1) << "nothing to make without an object";
    EXPECT_EQ(none.Page(), nullptr);
}

} // namespace
} // namespace QvCommon
