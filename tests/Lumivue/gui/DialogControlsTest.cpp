// The schedule grid and the link text on the display: the grid is drawn in
// its child window at its rectangle, takes real clicks and drags (XTest) and
// shows what they stored; a link label shows its address in blue and a click
// on it hands the whole link text to the desktop's opener.
#include "Lumivue/LinkText.h"
#include "Lumivue/ScheduleGrid.h"

#include "../../Platform/Ui/gui/GtkTest.h"
#include "../../Platform/System/ArgvRecorder.h"
#include "Platform/Files/ShellExecute.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>

namespace fs = std::filesystem;

namespace {

using L = QvLumivue::ScheduleGridLayout;

// The colours the grid shows for a set and a clear half-hour, as the tests below read them.
constexpr unsigned kBlue = 0x0000FFu, kGrey = 0xAFAFAFu;
// The grid's place in its parent; OnScreen and Shown add this offset to grid coordinates.
constexpr int kGridX = 20, kGridY = 30;

Display* XDisplay()
{
    // XTest events go through GDK's own X connection, so they reach the test's windows in the same
    // order as its other requests.
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

void MoveTo(int x, int y)
{
    // MoveTo does not flush; the next Button call's XFlush sends the queued motion before the
    // button event.
    XTestFakeMotionEvent(XDisplay(), DefaultScreen(XDisplay()), x, y, CurrentTime);
}

void Button(bool down)
{
    // Button 1 is the primary button.
    XTestFakeButtonEvent(XDisplay(), 1, down ? True : False, CurrentTime);
    XFlush(XDisplay());
}

class ScheduleGridOnScreen : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        // The recorder is cleared so Drag only sees notifications from this test.
        QvTest::MessageRecorder::Register();
        QvTest::MessageRecorder::Instance().Reset();
        QvPlatform::UseGtkWindows();
        ASSERT_NE(QvLumivue::RegisterScheduleGridClass(nullptr), 0);
        m_parent = QvTest::CreateRecordingWindow(RECT{0, 0, 400, 320}, WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE);
        ASSERT_NE(m_parent, nullptr);
        // OnScreen and Shown read the parent's GdkWindow and origin, which are only reliable once
        // the window is mapped.
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(m_parent))); }));
        // 1024 is the grid's id; Drag waits for a WM_COMMAND to the parent whose wParam equals it.
        m_grid = QvLumivue::CreateScheduleGrid(m_parent, kGridX, kGridY, L::kWidth, L::kHeight, 1024, nullptr);
        ASSERT_NE(m_grid, nullptr);
        ShowWindow(m_grid, SW_SHOW);
        // The grid stores clicks into m_words, which the tests read after each drag; the fixture
        // member outlives the grid, which TearDown destroys.
        SendMessageW(m_grid, QvLumivue::WM_SCHEDULEGRID_SETWORDS, 0, reinterpret_cast<LPARAM>(m_words.data()));
    }

    void TearDown() override
    {
        // Destroying the parent takes the grid with it, before its class is unregistered.
        if (IsWindow(m_parent)) DestroyWindow(m_parent);
        EXPECT_TRUE(QvLumivue::UnregisterScheduleGridClass(nullptr));
        QvPlatform::SetWindowFactory({});
        // Pending messages are handled before the recorder is cleared, so none leaks into the next
        // test.
        QvTest::PumpWaiting();
        QvTest::MessageRecorder::Instance().Reset();
    }

    GdkWindow* Gdk() const { return gtk_widget_get_window(GTK_WIDGET(QvPlatform::GtkWindowOf(m_parent))); }

    // A point of the grid's client area on the screen.
    POINT OnScreen(int x, int y) const
    {
        gint ox = 0, oy = 0;
        gdk_window_get_origin(Gdk(), &ox, &oy);
        return POINT{ox + kGridX + x, oy + kGridY + y};
    }

    // The colour of a point of the grid's client area as the screen shows it.
    unsigned Shown(int x, int y) const { return QvTest::WindowPixel(Gdk(), kGridX + x, kGridY + y); }

    bool Shows(std::initializer_list<std::tuple<int, int, unsigned>> points)
    {
        // Polls until every point has its colour, allowing for redraw delay; false on time-out.
        return PumpUntil([&] {
            for (const auto& [x, y, colour] : points)
                if (Shown(x, y) != colour) return false;
            return true;
        });
    }

    // Presses at one point of the grid, moves through the others and
    // releases at the last, then waits for the grid's notification.
    bool Drag(std::initializer_list<POINT> points)
    {
        const POINT first = OnScreen(points.begin()->x, points.begin()->y);
        MoveTo(first.x, first.y);
        // Presses at the first point, moves through every point including the first again, and
        // releases at the last.
        Button(true);
        for (const POINT& p : points) {
            const POINT s = OnScreen(p.x, p.y);
            MoveTo(s.x, s.y);
        }
        Button(false);
        return PumpUntil([&] {
            for (const auto& r : QvTest::MessageRecorder::Instance().Taken())
                if (r.window == m_parent && r.message == WM_COMMAND && r.wParam == 1024) return true;
            return false;
        });
    }

    std::array<WORD, 24> m_words{};
    HWND m_parent = nullptr;
    HWND m_grid = nullptr;
};

TEST_F(ScheduleGridOnScreen, CornerClicksToggleTheCornerHalfHoursAndShowThem)
{
    // Both corners start grey because m_words starts all zero.
    ASSERT_TRUE(Shows({{41, 16, kGrey}, {290, 253, kGrey}})) << std::hex << Shown(41, 16);
    ASSERT_TRUE(Drag({POINT{40, 15}}));
    // The top-left cell is word 0, bit 0: words are hours and bit 2 × column + half, with columns
    // 36 pixels wide from x 40 and half-hour rows 5 pixels high from y 15.
    EXPECT_EQ(m_words[0], 0x0001);
    ASSERT_TRUE(Drag({POINT{291, 254}}));
    // 291,254 is column 6, half-hour row 47, so word 23, bit 2 × 6 + 1 = 13.
    EXPECT_EQ(m_words[23], 1u << 13);
    EXPECT_TRUE(Shows({{41, 16, kBlue}, {290, 253, kBlue}, {77, 16, kGrey}}));
}

TEST_F(ScheduleGridOnScreen, TheMondayToFridayDragAllowsTheirWorkingHours)
{
    ASSERT_TRUE(Shows({{41, 16, kGrey}}));
    // Monday 08:00 to Friday 17:59, through the middle of the week.
    ASSERT_TRUE(Drag({POINT{40 + 36 + 2, 15 + 5 * 16 + 1}, POINT{150, 130}, POINT{40 + 36 * 5 + 20, 15 + 5 * 35 + 3}}));
    // Each hour from 8 to 17 gets bits 2 to 11, both halves of columns 1 to 5, which is 0x0FFC.
    for (int h = 0; h < 24; ++h) EXPECT_EQ(m_words[h], (h >= 8 && h <= 17) ? 0x0FFC : 0) << "word " << h;
    // Cells inside are blue; column 0, row 15 (07:30) and column 6 stay grey.
    EXPECT_TRUE(Shows({{40 + 36 + 1, 15 + 5 * 16 + 1, kBlue},
                       {40 + 36 * 5 + 30, 15 + 5 * 35 + 2, kBlue},
                       {40 + 1, 15 + 5 * 16 + 1, kGrey},
                       {40 + 36 + 1, 15 + 5 * 15 + 1, kGrey},
                       {40 + 36 * 6 + 1, 15 + 5 * 20 + 1, kGrey}}));
}

// ---- link text ---------------------------------------------------------------------------------

class LinkLabelOnScreen : public QvTest::GtkTest {};

TEST_F(LinkLabelOnScreen, AClickOpensTheWholeMailLinkAndTheLabelShowsTheAddressInBlue)
{
    QvTest::TempDir dir;
    const fs::path recorder = QvTest::WriteArgvRecorder(dir.path());
    const fs::path opened = dir / "opened";
    // The previous opener command is returned and put back at the end.
    const auto previous = QvPlatform::SetShellOpenCommand({recorder.string(), opened.string()});

    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* label = gtk_label_new("mailto:support@example.com");
    gtk_container_add(GTK_CONTAINER(window), label);
    // The label shows the address without its mailto: prefix, while a click hands on the whole
    // link.
    QvLumivue::MakeLinkLabel(label, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "support@example.com");
    gtk_widget_show_all(window);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(label) && gtk_widget_get_allocated_width(label) > 1; }));

    GdkWindow* gdk = gtk_widget_get_window(window);
    const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
    // Blue text: some pixel of the label is far more blue than red or green.
    const auto blueInk = [&] {
        // A fresh capture on each poll, released after the scan.
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height);
        if (!shot) return false;
        bool found = false;
        const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        for (int y = 0; y < height && !found; ++y)
            for (int x = 0; x < width && !found; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                // p[0], p[1] and p[2] are red, green and blue of an RGB pixbuf.
                found = p[2] > 200 && p[0] < 80 && p[1] < 80;
            }
        g_object_unref(shot);
        return found;
    };
    EXPECT_TRUE(PumpUntil(blueInk));

    gint ox = 0, oy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    GtkAllocation at;
    gtk_widget_get_allocation(label, &at);
    // Pointer to the label's centre in screen coordinates, then a click.
    MoveTo(ox + at.x + at.width / 2, oy + at.y + at.height / 2);
    Button(true);
    Button(false);
    const auto recorded = [&] {
        if (!fs::exists(opened)) return false;
        const std::string bytes = QvTest::ReadFile(opened);
        // The file is read only once its last byte is a NUL, so a half-written record is not
        // parsed.
        return !bytes.empty() && bytes.back() == '\0';
    };
    ASSERT_TRUE(PumpUntil(recorded));
    // Exactly one argument, the full mailto: link.
    EXPECT_EQ(QvTest::ReadRecordedArgv(opened), std::vector<std::string>{"mailto:support@example.com"});

    gtk_widget_destroy(window);
    QvPlatform::SetShellOpenCommand(previous);
}

} // namespace
