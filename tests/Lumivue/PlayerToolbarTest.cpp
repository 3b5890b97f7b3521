/*
 * Tests the player's window-size rule and its toolbar: where the buttons sit for each band width
 * and DPI, which command a click posts, how the window procedure routes messages, and which
 * colours are drawn. The click and drawing tests share one fixture: a toolbar with the properties
 * button, 44 pixels high and laid out in 400 pixels. Its owner is a message-only window, and the
 * test reads the posted WM_COMMANDs back from that window's queue. Each layout test builds its own
 * toolbar, calling CreateButtons before Layout.
 */
#include "Lumivue/PlayerToolbar.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerWindowRect, SizeRulesOfAStoredRectangle)
{
    struct Case {
        RECT in;
        bool halfScreen;
        RECT out;
        bool changed;
    };
    const SIZE screen{1920, 1080};
    // Half of 1920 x 1080 is 960 x 540, centred: left 480, top 270, right 1440, bottom 810. A 1000
    // x 600 rectangle is already at least half and stays as it is.
    const Case cases[] = {
        // Below half the screen: half of it, at a quarter.
        {{100, 100, 500, 400}, true, {480, 270, 1440, 810}, true},
        {{100, 100, 1100, 700}, true, {100, 100, 1100, 700}, false},
        // Never below 16 pixels, in place.
        {{5, 5, 15, 15}, false, {5, 5, 21, 21}, true},
        // A rectangle never stored (all zero) gets a usable size.
        {{0, 0, 0, 0}, true, {480, 270, 1440, 810}, true},
        {{0, 0, 0, 0}, false, {0, 0, 16, 16}, true},
    };
    for (const Case& c : cases) {
        RECT rect = c.in;
        // The result says whether the rectangle was changed; c.in.right tells the failing row
        // apart.
        EXPECT_EQ(QvLumivue::ClampPlayerWindowRect(rect, c.halfScreen, screen), c.changed) << c.in.right;
        EXPECT_EQ(rect.left, c.out.left);
        EXPECT_EQ(rect.top, c.out.top);
        EXPECT_EQ(rect.right, c.out.right);
        EXPECT_EQ(rect.bottom, c.out.bottom);
    }
}

} // namespace

// The toolbar itself: its buttons' places per property-page mask and DPI,
// which command one click gives, and what it draws.
#include "Common/render/SlideWindowInfo.h"
#include "Lumivue/Commands.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "support/MessageWindowFixture.h"

#include <cairo.h>

namespace {

using QvLumivue::PlayerToolbar;

// A fixed DPI, so the geometry's scaling does not depend on the machine's display.
class ScreenDpi final : public QvCommon::IScreenDpiSource {
public:
    explicit ScreenDpi(double dpi) : m_dpi(dpi) {}
    double GetScreenDpi() override { return m_dpi; }

private:
    double m_dpi;
};

// Each button's command and rectangle, in the toolbar's button order.
std::vector<std::pair<int, RECT>> Places(const PlayerToolbar& toolbar)
{
    std::vector<std::pair<int, RECT>> places;
    for (const auto& button : toolbar.Buttons()) places.emplace_back(button->Command(), button->Rect());
    return places;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(PlayerToolbarLayout, LeftGroupFromTheLeftRightGroupEndsAtTheRight)
{
    // With 44-pixel buttons in a 400-pixel band, 403, 406 and 404 sit at 0, 44 and 88. Without the
    // properties button, 405 ends at 400; with it, 407 takes 356 to 400 and 405 moves to 312.
    struct Case {
        bool properties;
        std::vector<std::pair<int, RECT>> places;
    } cases[] = {
        {false,
         {{403, {0, 0, 44, 44}}, {406, {44, 0, 88, 44}}, {404, {88, 0, 132, 44}}, {405, {356, 0, 400, 44}}}},
        {true,
         {{403, {0, 0, 44, 44}},
          {406, {44, 0, 88, 44}},
          {404, {88, 0, 132, 44}},
          {405, {312, 0, 356, 44}},
          {407, {356, 0, 400, 44}}}},
    };
    for (const Case& c : cases) {
        PlayerToolbar toolbar;
        toolbar.CreateButtons(44, c.properties);
        toolbar.Layout(400);
        const auto places = Places(toolbar);
        ASSERT_EQ(places.size(), c.places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].first, c.places[i].first);
            EXPECT_TRUE(SameRect(places[i].second, c.places[i].second)) << places[i].first;
        }
    }
}

TEST(PlayerToolbarLayout, At144DpiTheBandAndTheButtonsAre66Pixels)
{
    ScreenDpi dpi(144);
    QvCommon::CSlideWindowInfo geometry(nullptr, &dpi);
    // The toolbar height is read only after UpdateDpiScale has taken in the fake 144 DPI.
    geometry.UpdateDpiScale();
    ASSERT_EQ(geometry.GetToolbarHeight(), 66);
    PlayerToolbar toolbar(&geometry);
    toolbar.CreateButtons(geometry.GetToolbarHeight(), true);
    toolbar.Layout(800);
    for (const auto& button : toolbar.Buttons()) {
        EXPECT_EQ(button->Rect().bottom - button->Rect().top, 66);
        EXPECT_EQ(button->Rect().right - button->Rect().left, 66);
    }
    // The right group still ends exactly at the band's width.
    EXPECT_EQ(toolbar.Buttons().back()->Rect().right, 800);
}

class PlayerToolbarClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder class must be registered before a message window can be created.
        QvTest::MessageRecorder::Register();
        m_owner = QvTest::CreateMessageWindow();
        ASSERT_NE(m_owner, nullptr);
        // The owner receives the WM_COMMANDs that clicks post.
        m_toolbar.SetOwner(m_owner);
        m_toolbar.CreateButtons(44, true);
        m_toolbar.Layout(400);
    }
    void TearDown() override { DestroyWindow(m_owner); }
    // Drains the owner's queue, keeping only WM_COMMAND wParams, which also leaves the queue empty
    // for the next case.
    std::vector<WPARAM> Commands()
    {
        std::vector<WPARAM> commands;
        MSG msg;
        while (PeekMessageW(&msg, m_owner, 0, 0, PM_REMOVE))
            if (msg.message == WM_COMMAND) commands.push_back(msg.wParam);
        return commands;
    }

    HWND m_owner = nullptr;
    PlayerToolbar m_toolbar;
};

TEST_F(PlayerToolbarClicks, TheReleaseDecidesAndASeamGivesOneCommand)
{
    struct Case {
        int downX, upX, y;
        std::vector<WPARAM> commands;
    } cases[] = {
        {110, 20, 20, {QvLumivue::CMD_TB_PREVSLIDE}},  // pressed over next, released over previous
        {20, 20, 44, {QvLumivue::CMD_TB_PREVSLIDE}},   // the bottom edge belongs to the button
        {44, 44, 20, {QvLumivue::CMD_TB_PREVSLIDE}},   // the seam of previous and play/pause
        {356, 356, 20, {QvLumivue::CMD_TB_MUTE}},      // the seam of sound and properties
        {200, 200, 20, {}},                            // between the groups
        {20, 20, 45, {}},                              // below the band
    };
    for (const Case& c : cases) {
        // A press only arms a button; the command comes from the release, even over another
        // button.
        m_toolbar.HitTest(nullptr, c.downX, c.y, true);
        EXPECT_TRUE(Commands().empty()) << "a press posts nothing";
        m_toolbar.HitTest(nullptr, c.upX, c.y, false);
        EXPECT_EQ(Commands(), c.commands) << c.downX << " -> " << c.upX << ", " << c.y;
    }
}

TEST_F(PlayerToolbarClicks, TheWindowProcedureRoutesMessagesAndDestroyingPostsNoQuit)
{
    CREATESTRUCTW create{};
    // WM_CREATE reads the toolbar from the creation parameters and binds the window to it.
    create.lpCreateParams = &m_toolbar;
    const HWND window = QvTest::CreateMessageWindow();
    EXPECT_EQ(PlayerToolbar::WindowProc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)), 0);
    EXPECT_EQ(m_toolbar.Window(), window);
    // x sits in the low word and y in the high word: x 400 is the properties button's right edge,
    // which still counts as a hit.
    PlayerToolbar::WindowProc(window, WM_LBUTTONUP, 0, static_cast<LPARAM>((10 << 16) | 400));
    EXPECT_EQ(Commands(), std::vector<WPARAM>{QvLumivue::CMD_TB_PROPERTIES});
    // The command travels in wParam and the state in lParam; button index 3 is 405, which the seam
    // case above showed to be mute.
    PlayerToolbar::WindowProc(window, QvLumivue::kToolbarSetButtonState, QvLumivue::CMD_TB_MUTE, 1);
    const auto* mute = dynamic_cast<const QvLumivue::ToolbarCheckButton*>(m_toolbar.Buttons()[3].get());
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->Checked());
    PlayerToolbar::WindowProc(window, WM_DESTROY, 0, 0);
    EXPECT_FALSE(m_toolbar.Exists());
    MSG msg;
    bool quit = false;
    // Every pending message on the thread is dispatched, including the paints the clicks
    // requested, while watching for a WM_QUIT.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || msg.message == WM_QUIT;
        DispatchMessageW(&msg); // the repaint the clicks asked for
    }
    EXPECT_FALSE(quit) << "the player's exit code is the main window's";
    DestroyWindow(window);
}

struct Rgb {
    int r, g, b;
    // Defaulted equality, so EXPECT_EQ can compare whole colours.
    bool operator==(const Rgb&) const = default;
};

Rgb PixelAt(cairo_surface_t* surface, int x, int y)
{
    // Flushing first makes sure all drawing has reached the pixel data before it is read.
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // In RGB24 each pixel is a 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7.
    const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

Rgb Drawn(const PlayerToolbar& toolbar, int x, int y)
{
    // The surface matches the fixture's 400 x 44 band, and each call draws afresh.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 44);
    cairo_t* cr = cairo_create(surface);
    toolbar.Draw(cr);
    cairo_destroy(cr);
    const Rgb rgb = PixelAt(surface, x, y);
    cairo_surface_destroy(surface);
    return rgb;
}

TEST_F(PlayerToolbarClicks, EachStateHasItsBackgroundAndCheckedButtonsTheirOtherPicture)
{
    const Rgb grey{242, 242, 242}, hover{204, 228, 247}, pressed{153, 201, 239}, glyph{64, 64, 64};
    // (90, 2) lies inside next (88 to 132), close to its top edge and clear of its glyph, so it
    // shows only the button's background.
    EXPECT_EQ(Drawn(m_toolbar, 200, 20), grey) << "the band between the groups";
    EXPECT_EQ(Drawn(m_toolbar, 90, 2), grey) << "next, normal";
    m_toolbar.OnMouseMove(nullptr, 110, 20);
    EXPECT_EQ(Drawn(m_toolbar, 90, 2), hover) << "next, hovered";
    m_toolbar.HitTest(nullptr, 110, 20, true);
    EXPECT_EQ(Drawn(m_toolbar, 90, 2), pressed) << "next, pressed";
    // Moving out of the band clears both the hover and the pressed look.
    m_toolbar.OnMouseMove(nullptr, -1, -1);
    EXPECT_EQ(Drawn(m_toolbar, 90, 2), grey);

    // Play/pause: two bars with a gap at x 21 of its picture; paused
    // (checked), a triangle covering it.
    EXPECT_EQ(Drawn(m_toolbar, 44 + 17, 22), glyph);
    // At x 22 the unchecked picture shows the band grey; checking draws the triangle over that
    // spot.
    EXPECT_EQ(Drawn(m_toolbar, 44 + 22, 22), grey);
    m_toolbar.SetButtonState(QvLumivue::CMD_TB_PLAY_PAUSE, true);
    EXPECT_EQ(Drawn(m_toolbar, 44 + 22, 22), glyph);
    // A command no button has, and a plain button, change nothing.
    m_toolbar.SetButtonState(4711, true);
    m_toolbar.SetButtonState(QvLumivue::CMD_TB_NEXTSLIDE, true);
    EXPECT_EQ(Drawn(m_toolbar, 90, 2), grey);
}

} // namespace
