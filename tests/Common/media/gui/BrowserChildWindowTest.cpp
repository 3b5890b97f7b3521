// The web hosts in the window layer's child windows over a slide: the page
// shows at its object's rectangle and the slide around it, follows the
// object, hides and shows; a right click on a page reaches the main window
// at the same point.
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
