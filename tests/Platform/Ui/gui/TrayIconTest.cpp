/*
 * Tests the tray icon layer, which uses a GTK status icon for a notification-area icon.
 * CreateTaskbar ties the icon to a receiver window, a message number and an icon id. Notify with
 * NIM_ADD creates the status icon and NIM_DELETE removes it, and GTK's activate and popup-menu
 * signals come back to the window as queued mouse-button messages. IconFile builds an icon file in
 * memory so that LoadIconFromFile and IconPixbuf can be checked pixel by pixel.
 */
#include "Platform/Ui/TrayIcon.h"

#include "Platform/Ui/Icon.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Error.h"
#include "support/IpcWindows.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // the status icon's accessors

using namespace QvUtils;

namespace {

// Clicks checks every queued message against these two values, so each taskbar here must be
// created with exactly them.
constexpr UINT kTrayMessage = WM_USER + 15;
constexpr UINT kIconId = 7;

// A 16 x 16 icon file of one colour (32-bit BGRA rows, bottom up, then an
// all-clear AND mask).
std::string IconFile(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::string bytes;
    // Appends the low size bytes of value, least significant first: put(22, 4) adds 22, 0, 0, 0.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // pixels is 1024 bytes (256 pixels of four bytes each), and mask is 64 bytes (16 rows of 4
    // bytes).
    const std::uint32_t pixels = 16 * 16 * 4, mask = 16 * 4;
    put(0, 2), put(1, 2), put(1, 2);                                       // icon file, one image
    put(16, 1), put(16, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2);    // 16 x 16, 32 bits
    // The image is 40 + 1024 + 64 = 1128 bytes long and starts at byte 22, just after the 6 header
    // bytes and the 16 entry bytes put before it.
    put(40 + pixels + mask, 4), put(22, 4);                                // size and offset
    put(40, 4), put(16, 4), put(32, 4), put(1, 2), put(32, 2), put(0, 4);   // info header, height doubled
    put(pixels + mask, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    // Each pixel is stored as blue, green, red, then 255. IconFile(200, 10, 20) therefore writes
    // 20, 10, 200, 255, and ChangesItsIcon expects the pixbuf to give back 200, 10, 20.
    for (int i = 0; i < 16 * 16; ++i)
        put(blue | (green << 8) | (red << 16) | (0xFFu << 24), 4);
    bytes.append(mask, '\0');
    return bytes;
}

class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        m_window = QvTest::CreateReceiverWindow();
    }
    void TearDown() override
    {
        DestroyWindow(m_window);
        // Drains whatever is still queued, so that no click from one test reaches the next test's
        // Clicks.
        while (QvTest::WaitingMessage()) {
        }
    }

    HWND m_window = nullptr;
};

// Takes every queued message, expecting each one to be the tray message for kIconId sent to
// window, and returns their lParams in order. An empty result means nothing was reported.
std::vector<LPARAM> Clicks(HWND window)
{
    std::vector<LPARAM> clicks;
    while (const auto m = QvTest::WaitingMessage()) {
        EXPECT_EQ(m->hwnd, window);
        EXPECT_EQ(m->message, kTrayMessage);
        EXPECT_EQ(m->wParam, kIconId);
        clicks.push_back(m->lParam);
    }
    return clicks;
}

} // namespace

TEST_F(TrayIcon, ShowsNothingUntilAddedAndOnlyOnce)
{
    auto taskbar = CreateTaskbar(m_window, kTrayMessage, kIconId);
    EXPECT_EQ(QvPlatform::StatusIconOf(*taskbar), nullptr);
    // Before NIM_ADD there is no status icon, so modifying, deleting and showing a balloon all
    // fail.
    EXPECT_FALSE(taskbar->Notify(NIM_MODIFY, nullptr, "tip"));
    EXPECT_FALSE(taskbar->Notify(NIM_DELETE, nullptr, nullptr));
    EXPECT_FALSE(taskbar->ShowBalloon("text", "title", 1000)) << "no icon, no balloon";

    HICON icon = BuiltInIcon();
    EXPECT_TRUE(taskbar->Notify(NIM_ADD, icon, "Quorvanta Slide Player"));
    // A second NIM_ADD is refused and keeps the first tooltip, as the check below shows.
    EXPECT_FALSE(taskbar->Notify(NIM_ADD, icon, "again"));
    GtkStatusIcon* shown = QvPlatform::StatusIconOf(*taskbar);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gtk_status_icon_get_pixbuf(shown), QvPlatform::IconPixbuf(icon));
    gchar* tip = gtk_status_icon_get_tooltip_text(shown);
    EXPECT_STREQ(tip, "Quorvanta Slide Player");
    g_free(tip);

    EXPECT_TRUE(taskbar->Notify(NIM_DELETE, nullptr, nullptr));
    EXPECT_EQ(QvPlatform::StatusIconOf(*taskbar), nullptr);
    taskbar.reset();
    DestroyIcon(icon);
}

TEST_F(TrayIcon, ShowsTheFirstSixtyThreeCharactersOfATip)
{
    auto taskbar = CreateTaskbar(m_window, kTrayMessage, kIconId);
    ASSERT_TRUE(taskbar->Notify(NIM_ADD, nullptr, nullptr));
    const std::string hundred(100, 'x');
    taskbar->SetTip(hundred.c_str());
    gchar* tip = gtk_status_icon_get_tooltip_text(QvPlatform::StatusIconOf(*taskbar));
    EXPECT_EQ(std::string(tip), hundred.substr(0, 63));
    g_free(tip);

    const std::string accented = std::string(62, 'a') + "\xC3\xA9"; // the last character would be cut in two
    taskbar->SetTip(accented.c_str());
    tip = gtk_status_icon_get_tooltip_text(QvPlatform::StatusIconOf(*taskbar));
    // 62 one-byte characters plus one two-byte character make 64 bytes. A cut at 63 would split
    // the last character, so the whole character is dropped and 62 bytes remain.
    EXPECT_EQ(std::string(tip), std::string(62, 'a'));
    g_free(tip);
}

TEST_F(TrayIcon, ReportsClicksToTheOwnerWindow)
{
    auto taskbar = CreateTaskbar(m_window, kTrayMessage, kIconId);
    ASSERT_TRUE(taskbar->Notify(NIM_ADD, nullptr, nullptr));
    GtkStatusIcon* shown = QvPlatform::StatusIconOf(*taskbar);
    // The signal is emitted directly. Activate arrives as a left button down then up, and
    // popup-menu with button 3 arrives as a right button down then up.
    g_signal_emit_by_name(shown, "activate");
    EXPECT_EQ(Clicks(m_window), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    gboolean handled = FALSE;
    g_signal_emit_by_name(shown, "popup-menu", 3u, 0u, &handled);
    EXPECT_EQ(Clicks(m_window), (std::vector<LPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}));

    taskbar.reset();
    EXPECT_TRUE(Clicks(m_window).empty()) << "a removed icon reports nothing";
}

TEST_F(TrayIcon, ChangesItsIcon)
{
    const QvTest::TempDir folder;
    QvTest::WriteFile(folder / "Error.ico", IconFile(200, 10, 20));
    HICON error = LoadIconFromFile((folder / "Error.ico").c_str());
    ASSERT_NE(error, nullptr);
    GdkPixbuf* pixbuf = QvPlatform::IconPixbuf(error);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 16);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 16);
    const guchar* pixel = gdk_pixbuf_get_pixels(pixbuf);
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{200, 10, 20}));

    auto taskbar = CreateTaskbar(m_window, kTrayMessage, kIconId);
    HICON builtIn = BuiltInIcon();
    ASSERT_TRUE(taskbar->Notify(NIM_ADD, builtIn, nullptr));
    taskbar->SetIcon(error);
    // The pointers are compared: the status icon must show the very pixbuf that IconPixbuf gives
    // for the new icon.
    EXPECT_EQ(gtk_status_icon_get_pixbuf(QvPlatform::StatusIconOf(*taskbar)), pixbuf);
    taskbar.reset();
    DestroyIcon(error);
    DestroyIcon(builtIn);
}

TEST(Icon, AMissingOrUnreadableFileGivesNoIcon)
{
    const QvTest::TempDir folder;
    // Clearing the error first means the ERROR_FILE_NOT_FOUND checked below can only come from the
    // failed load.
    SetLastError(0);
    EXPECT_EQ(LoadIconFromFile((folder / "Default.ico").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    QvTest::WriteFile(folder / "Broken.ico", "not an icon");
    EXPECT_EQ(LoadIconFromFile((folder / "Broken.ico").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

    HICON builtIn = BuiltInIcon();
    ASSERT_NE(builtIn, nullptr);
    // The built-in icon is 32 pixels wide, unlike the 16-pixel file made by IconFile.
    EXPECT_EQ(gdk_pixbuf_get_width(QvPlatform::IconPixbuf(builtIn)), 32);
    DestroyIcon(builtIn);
}
