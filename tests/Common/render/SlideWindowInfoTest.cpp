/*
 * Checks how CSlideWindowInfo places a slide in a player window and converts between window
 * pixels, DIPs and design units, and how SlideWindowInfo does the same for a picture export.
 * Settings reach the code through the process-wide g_Globals: PlayerSettings writes an ini into
 * the test home, loads it and uninitializes on destruction, so it must outlive each use of the
 * pointer from Get. Each test builds its info with an optional damage sink and a fixed DPI source,
 * calls UpdateDpiScale, then SetSettings where settings apply, and only then fits a rectangle,
 * whose result drives the scales, origin, band and repaint rectangles checked. Repaint requests
 * are captured by RecordingDamage.
 */
#include "Common/render/SlideWindowInfo.h"

#include "Lib/logic/Values.h"
#include "Lib/model/Slide.h"
#include "Utils/Globals.h"
#include "support/FakeWindow.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Found by argument lookup for RECT, which lives in the global namespace.
static bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lets gtest print a RECT as (left,top,right,bottom) in failure messages.
static void PrintTo(const RECT& r, std::ostream* out) { *out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")"; }

namespace {

using QvCommon::CSlideWindowInfo;
using QvCommon::SlideWindowInfo;
using QvLib::CSlide;
using QvLib::RectF;

class FixedDpi final : public QvCommon::IScreenDpiSource {
public:
    // A fixed DPI keeps every expected number independent of the screen the tests run on.
    explicit FixedDpi(double dpi) : m_dpi(dpi) {}
    double GetScreenDpi() override { return m_dpi; }

private:
    double m_dpi;
};

struct Damage {
    HWND window;
    RECT rect;
};

class RecordingDamage final : public QvCommon::IWindowDamage {
public:
    std::vector<Damage> seen;
    // Each request is appended in order; the tests clear the list first and expect exactly one
    // entry.
    void InvalidateWindowRect(HWND window, const RECT& rect) override { seen.push_back({window, rect}); }
};

// The player settings of the process, read from an ini of the test's own:
// the [General] lines and whether the toolbar shows.
class PlayerSettings {
public:
    PlayerSettings(const std::string& general, bool toolbar)
    {
        const std::filesystem::path ini = QvTest::Home() / "config/quorvanta/Quorvan.ini";
        std::filesystem::create_directories(ini.parent_path());
        // The ini is written before CreateManagers and ReadIniFile, so the managers load this
        // test's values: PlayOptions 0 with the toolbar, 32 without.
        QvTest::WriteFile(ini, "[General]\n" + general + "\n[Player]\nPlayOptions=" + (toolbar ? "0" : "32") + "\n");
        g_Globals.CreateManagers();
        g_Globals.ReadIniFile(g_Globals.GetIniPath().c_str(), false);
    }
    // Copies are deleted so that exactly one object undoes each load.
    ~PlayerSettings() { g_Globals.Uninitialize(); }
    PlayerSettings(const PlayerSettings&) = delete;
    PlayerSettings& operator=(const PlayerSettings&) = delete;

    // The pointer is only valid while this object lives.
    const QvUtils::PlayerSettingsManager* Get() const { return g_Globals.GetSettingsManager(); }
};

std::unique_ptr<CSlide> SlideWith(std::optional<std::pair<int, int>> ratio, std::optional<std::pair<int, int>> view = {})
{
    auto slide = std::make_unique<CSlide>();
    // A slide without a ratio leaves the settings' ratio, or none, to apply.
    if (ratio) slide->SetRatio(ratio->first, ratio->second);
    if (view)
        slide->GetViewSize() = {std::make_shared<QvLib::Number>(view->first), std::make_shared<QvLib::Number>(view->second)};
    return slide;
}

// ---- fitting into the player window -----------------------------------------------------------------

struct FitCase {
    const char* name;
    std::string general;                     // [General] lines
    bool toolbar;                            // at 96 DPI the band is 44 pixels
    std::optional<std::pair<int, int>> ratio; // the slide's RATIO
    std::optional<std::pair<int, int>> view;  // the slide's view size
    RECT client;
    RECT expected;
    double scaleX;
    double scaleY;
};

class SlideWindowFit : public testing::TestWithParam<FitCase> {};

TEST_P(SlideWindowFit, PlacesTheSlideAreaAndScalesDesignUnits)
{
    const FitCase& c = GetParam();
    PlayerSettings settings(c.general, c.toolbar);
    FixedDpi dpi(96);
    CSlideWindowInfo info(nullptr, &dpi);
    // The DPI scale is taken before fitting, because the band height and scales depend on it.
    info.UpdateDpiScale();
    info.SetSettings(settings.Get());
    const auto slide = SlideWith(c.ratio, c.view);

    EXPECT_TRUE(info.FitSlideToRect(c.client, slide.get()));
    EXPECT_EQ(info.GetSlideRect(), c.expected);
    int x = -1;
    int y = -1;
    info.GetSlideOffset(&x, &y);
    EXPECT_EQ(x, c.expected.left);
    EXPECT_EQ(y, c.expected.top);
    EXPECT_DOUBLE_EQ(info.GetScaleX(), c.scaleX);
    EXPECT_DOUBLE_EQ(info.GetScaleY(), c.scaleY);
    // For SlideRatioNoToolbar the area is 800 x 600, so the uniform scale is min(800 / 6400, 600 /
    // 4800) = 0.125.
    const double width = c.expected.right - c.expected.left;
    const double height = c.expected.bottom - c.expected.top;
    // The uniform scale always fits the default design size.
    EXPECT_DOUBLE_EQ(info.GetUniformScale(), std::min(width / 6400, height / 4800));
    float dipWidth = 0;
    float dipHeight = 0;
    info.GetSlideSize(&dipWidth, &dipHeight);
    // At 96 DPI one pixel is one DIP, so the slide size equals the area in pixels.
    EXPECT_FLOAT_EQ(dipWidth, static_cast<float>(width));
    EXPECT_FLOAT_EQ(dipHeight, static_cast<float>(height));
}

// Worked cases: 4:3 in 1000 x 600 is height-limited, 600 x 4 / 3 = 800 wide at left 100; 16:9 from
// the settings is width-limited, 1000 x 9 / 16 = 562.5 truncated to 562 at top 19; a 1920 x 1080
// view in 1920 x 1200 sits at top 60 with scales 1.0; 1000 x 4294968 exceeds 2^32, and the width
// 600 x 1000 / 4294968 is under 1, so 0 wide at x 500. Each case's name becomes the test name
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlideWindowFit,
    testing::Values(
        FitCase{"SlideRatioNoToolbar", "", false, {{4, 3}}, {}, {0, 0, 1000, 600}, {100, 0, 900, 600}, 0.125, 0.125},
        // 741 = 556 x 4 / 3 and 129 = (1000 - 741) / 2, both truncated.
        FitCase{"SlideRatioBelowToolbar", "", true, {{4, 3}}, {}, {0, 0, 1000, 600}, {129, 44, 870, 600}, 741.0 / 6400, 556.0 / 4800},
        // No ratio anywhere: the design size is stretched over the space below the band.
        FitCase{"NoRatioFillsBelowBand", "", true, {}, {}, {0, 0, 1000, 600}, {0, 44, 1000, 600}, 1000.0 / 6400, 556.0 / 4800},
        // The settings' ratio when the slide has none; the width limits: 562 high, centred.
        FitCase{"SettingsRatioCentresVertically", "RATIO=16:9", false, {}, {}, {0, 0, 1000, 600}, {0, 19, 1000, 581}, 1000.0 / 6400, 562.0 / 4800},
        // The slide's ratio wins over the settings'.
        FitCase{"SlideRatioBeforeSettings", "RATIO=16:9", false, {{4, 3}}, {}, {0, 0, 1000, 600}, {100, 0, 900, 600}, 0.125, 0.125},
        // A client rectangle not at the origin moves the area with it.
        FitCase{"ClientOffset", "", false, {{4, 3}}, {}, {10, 20, 1010, 620}, {110, 20, 910, 620}, 0.125, 0.125},
        // The view size replaces the design size of the scales.
        FitCase{"ViewSize", "", false, {{16, 9}}, {{1920, 1080}}, {0, 0, 1920, 1200}, {0, 60, 1920, 1140}, 1.0, 1.0},
        // Smaller than the band: a zero height and zero scales.
        FitCase{"ClientBelowBand", "", true, {}, {}, {0, 0, 300, 30}, {0, 44, 300, 44}, 300.0 / 6400, 0.0},
        // Ratio parts whose products leave 32 bits keep the ratio: the height
        // limits and the area is 0 wide (they wrapped to a 0-high area).
        FitCase{"HugeSlideRatio", "", false, {{1000, 4294968}}, {}, {0, 0, 1000, 600}, {500, 0, 500, 600}, 0.0, 0.125},
        FitCase{"HugeSettingsRatio", "RATIO=1:3000000", false, {}, {}, {0, 0, 1000, 600}, {500, 0, 500, 600}, 0.0, 0.125}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The window sits at screen (300, 200), yet the area is placed from the client origin; with no
// PlayerSettings here there is no band and the area starts at top 0.
TEST(SlideWindowFitToWindow, TheClientAreaStartsAtTheWindowOriginWhereverTheWindowIs)
{
    FixedDpi dpi(96);
    CSlideWindowInfo info(nullptr, &dpi);
    info.UpdateDpiScale();
    QvTest::LiveFakeWindow window(RECT{300, 200, 1300, 800});
    ASSERT_TRUE(IsWindow(window.Get()));
    const auto slide = SlideWith({{4, 3}});
    EXPECT_TRUE(info.FitSlideToWindow(window.Get(), slide.get()));
    EXPECT_EQ(info.GetSlideRect(), (RECT{100, 0, 900, 600}));

    // A window that is gone leaves nothing to fit into.
    window.Destroy();
    EXPECT_TRUE(info.FitSlideToWindow(window.Get(), slide.get()));
    EXPECT_EQ(info.GetSlideRect(), (RECT{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(info.GetScaleX(), 0.0);
}

TEST(SlideWindowDpi, At144DpiTheBandGrowsAndClicksBecomeDips)
{
    PlayerSettings settings("", true);
    FixedDpi dpi(144);
    CSlideWindowInfo info(nullptr, &dpi);
    info.UpdateDpiScale();
    // 144 / 96 = 1.5, so the 44-pixel band grows to 66.
    EXPECT_DOUBLE_EQ(info.GetDpiScaleX(), 1.5);
    EXPECT_DOUBLE_EQ(info.GetDpiScaleY(), 1.5);
    EXPECT_EQ(info.GetToolbarHeight(), 66);
    EXPECT_EQ(info.GetToolbarBandHeight(), 66);

    info.FitSlideToRect({0, 0, 1000, 600}, SlideWith({{4, 3}}).get());
    // 534 = (600 - 66) high, 712 = 534 x 4 / 3 wide, left (1000 - 712) / 2.
    EXPECT_EQ(info.GetSlideRect(), (RECT{144, 66, 856, 600}));
    // Scales are divided by the DPI scale because design units map to DIPs: 712 / 6400 / 1.5.
    EXPECT_DOUBLE_EQ(info.GetScaleX(), 712.0 / 6400 / 1.5);
    EXPECT_DOUBLE_EQ(info.GetScaleY(), 534.0 / 4800 / 1.5);
    float originX = 0;
    float originY = 0;
    info.GetSlideOrigin(&originX, &originY);
    // The origin in DIPs is the pixel offset over 1.5: 144 / 1.5 = 96 and 66 / 1.5 = 44.
    EXPECT_FLOAT_EQ(originX, 96.0f);
    EXPECT_FLOAT_EQ(originY, 44.0f);

    // 150 pixels right of the slide's left edge are 100 DIPs; the
    // conversion truncates toward zero, also left of and above the area.
    int x = 144 + 150;
    int y = 66 + 31;
    info.WindowToSlidePoint(&x, &y);
    EXPECT_EQ(x, 100);
    // 31 / 1.5 = 20.67, truncated to 20.
    EXPECT_EQ(y, 20);
    x = 143;
    y = 65;
    info.WindowToSlidePoint(&x, &y);
    // One pixel before the area gives -1 / 1.5 = -0.67, truncated toward zero to 0 rather than
    // down to -1.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(SlideWindowDpi, ReadsXftDpiFromTheResourceText)
{
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"Xft.dpi:\t144\n", 144.0},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120.0},
        {"Xft.dpi : 96.5", 96.5},
        {"Xft.dpis:\t200\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"*dpi:\t120\n", std::nullopt},
        {"", std::nullopt},
    };
    // The key must be exactly Xft.dpi, with blanks around the colon allowed; zero, a non-number, a
    // longer key, a wildcard key and empty text give no value. Each failing case prints its text.
    for (const auto& [text, dpi] : cases) EXPECT_EQ(QvCommon::ParseXftDpi(text), dpi) << text;
}

TEST(SlideWindowDpi, WithoutADisplayTheScreenHas96Dpi)
{
    // DISPLAY is unset for this scope and restored afterwards; with no display the source answers
    // 96.
    QvTest::ScopedEnv display("DISPLAY", std::nullopt);
    EXPECT_EQ(QvCommon::XResourcesDpiSource().GetScreenDpi(), 96.0);
}

// ---- repainting -----------------------------------------------------------------------------------

class SlideWindowRepaint : public testing::Test {
protected:
    // g_bRenderAll is process-wide and the code under test only ever sets it, so it is cleared
    // before and after each test.
    void SetUp() override { g_bRenderAll = false; }
    void TearDown() override { g_bRenderAll = false; }

    RECT Invalidate(CSlideWindowInfo& info, const RectF& rect, bool renderAll, bool addOffset)
    {
        damage.seen.clear();
        info.InvalidateSlideRect(&window, rect, renderAll, addOffset);
        EXPECT_EQ(damage.seen.size(), 1u);
        // With nothing recorded an empty RECT comes back instead of indexing an empty list.
        if (damage.seen.empty()) return {};
        EXPECT_EQ(damage.seen[0].window, &window);
        return damage.seen[0].rect;
    }

    QvTest::FakeWindow window;
    RecordingDamage damage;
};

TEST_F(SlideWindowRepaint, RoundsOutwardAndMovesByTheSlideOrigin)
{
    PlayerSettings settings("", true);
    FixedDpi dpi(96);
    CSlideWindowInfo info(&damage, &dpi);
    info.UpdateDpiScale();
    info.FitSlideToRect({0, 0, 1000, 600}, SlideWith({{4, 3}}).get()); // at (129, 44)

    const RectF rect{10.2f, 20.7f, 30.1f, 40.0f};
    // Left and top round down and right and bottom round up, so every partly touched pixel is
    // repainted: 30.1 becomes 31.
    EXPECT_EQ(Invalidate(info, rect, false, false), (RECT{10, 20, 31, 40}));
    // addOffset adds the area's origin (129, 44): 10 + 129 = 139 and 20 + 44 = 64.
    EXPECT_EQ(Invalidate(info, rect, false, true), (RECT{139, 64, 160, 84}));
    EXPECT_FALSE(g_bRenderAll);

    // renderAll sets the flag and leaves clearing it to the window.
    Invalidate(info, rect, true, false);
    EXPECT_TRUE(g_bRenderAll);
    Invalidate(info, rect, false, false);
    // A later request without renderAll leaves the flag set.
    EXPECT_TRUE(g_bRenderAll);
}

TEST_F(SlideWindowRepaint, ScalesDipsToPixelsAt144Dpi)
{
    FixedDpi dpi(144);
    CSlideWindowInfo info(&damage, &dpi);
    info.UpdateDpiScale();
    // A null slide is accepted; at 144 DPI the outward rule takes 31.05 down to 31 and 45.15 up to
    // 46.
    info.FitSlideToRect({0, 0, 1000, 600}, nullptr);
    // 15.3, 31.05, 45.15 and 60 pixels.
    EXPECT_EQ(Invalidate(info, RectF{10.2f, 20.7f, 30.1f, 40.0f}, false, false), (RECT{15, 31, 46, 60}));
}

TEST_F(SlideWindowRepaint, TheProgressBandIsScaledFromThePixelHeight)
{
    PlayerSettings settings("ProgressBarHeight=20", false);
    FixedDpi dpi(144);
    CSlideWindowInfo info(&damage, &dpi);
    info.UpdateDpiScale();
    info.SetSettings(settings.Get());
    // 1200 x 3 / 4 = 900 high, centred at (960 - 900) / 2 = 30.
    info.FitSlideToRect({0, 0, 1200, 960}, SlideWith({{4, 3}}).get()); // (0, 30)-(1200, 930)

    // 900 pixels high: 900 / 4800 x 20 = 3.75 DIPs (the DIP height would give 2.5).
    RectF band;
    EXPECT_EQ(info.GetBottomBandRect(&band), &band);
    EXPECT_FLOAT_EQ(band.left, 0.0f);
    // 1200 / 1.5 = 800 DIPs wide, and the bottom is (30 + 900) / 1.5 = 620.
    EXPECT_FLOAT_EQ(band.right, 800.0f);
    EXPECT_FLOAT_EQ(band.bottom, 620.0f);
    EXPECT_FLOAT_EQ(band.top, 620.0f - 3.75f);

    // The band is already in window DIPs: no offset is added.
    damage.seen.clear();
    info.InvalidateBottomBand(&window);
    ASSERT_EQ(damage.seen.size(), 1u);
    // Back in pixels: (620 - 3.75) x 1.5 = 924.375 rounds down to 924, and 620 x 1.5 = 930.
    EXPECT_EQ(damage.seen[0].rect, (RECT{0, 924, 1200, 930}));
    EXPECT_FALSE(g_bRenderAll);
}

TEST_F(SlideWindowRepaint, WithoutSettingsTheBandIsEmpty)
{
    FixedDpi dpi(96);
    CSlideWindowInfo info(&damage, &dpi);
    info.UpdateDpiScale();
    info.FitSlideToRect({0, 0, 1000, 600}, SlideWith({{4, 3}}).get());
    RectF band;
    info.GetBottomBandRect(&band);
    // Without settings the band has no height and sits on the area's bottom edge, 100 to 900 wide
    // at y 600.
    EXPECT_EQ(band, (RectF{100, 600, 900, 600}));
}

// ---- sizing the window to the aspect ratio ---------------------------------------------------------

TEST(SlideWindowAspect, TheOtherSideFollowsWithTheBand)
{
    PlayerSettings settings("RATIO=4:3", true);
    FixedDpi dpi(96);
    CSlideWindowInfo info(nullptr, &dpi);
    info.UpdateDpiScale();
    int width = 0;
    int height = 600;
    info.ApplyAspectRatio(&width, &height, false); // no settings yet: unchanged
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 600);

    info.SetSettings(settings.Get());
    // With true the width follows the height: the 44-pixel band comes off first, and 741.33
    // truncates to 741.
    info.ApplyAspectRatio(&width, &height, true);
    EXPECT_EQ(width, 741); // (600 - 44) x 4 / 3
    EXPECT_EQ(height, 600);
    width = 800;
    // With false the height follows the width, and the band is added back on.
    info.ApplyAspectRatio(&width, &height, false);
    EXPECT_EQ(height, 644); // 800 x 3 / 4 + 44
}

TEST(SlideWindowAspect, AHugeRatioClampsInsteadOfOverflowing)
{
    PlayerSettings settings("RATIO=1:3000000", false);
    // Default-constructed, with no DPI source and no damage sink; the settings hide the toolbar,
    // so no band is involved.
    CSlideWindowInfo info;
    info.SetSettings(settings.Get());
    int width = 1000;
    int height = 0;
    info.ApplyAspectRatio(&width, &height, false);
    // 1000 x 3000000 = 3e9 is past INT_MAX, so the height is clamped to INT_MAX.
    EXPECT_EQ(height, INT_MAX);
    info.ApplyAspectRatio(&width, &height, true);
    // From that height, 2147483647 / 3000000 = 715.8, truncated to 715.
    EXPECT_EQ(width, 715); // INT_MAX / 3000000
}

// ---- the picture export ---------------------------------------------------------------------------

TEST(PictureSlideWindow, TheSlideFillsThePictureAtOnePixelPerDip)
{
    SlideWindowInfo info;
    // Before any fit the picture window reports a scale of 1.
    EXPECT_DOUBLE_EQ(info.GetScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(info.GetUniformScale(), 1.0);

    EXPECT_TRUE(info.FitSlideToRect({0, 0, 1920, 1080}, SlideWith({{4, 3}}, {{1920, 1080}}).get()));
    EXPECT_EQ(info.GetSlideRect(), (RECT{0, 0, 1920, 1080})); // no ratio fitting
    EXPECT_DOUBLE_EQ(info.GetScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(info.GetScaleY(), 1.0);
    EXPECT_DOUBLE_EQ(info.GetUniformScale(), 0.225); // min(1920 / 6400, 1080 / 4800)
    EXPECT_DOUBLE_EQ(info.GetDpiScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(info.GetDpiScaleY(), 1.0);

    info.FitSlideToRect({5, 7, 0, 0}, nullptr); // a negative size counts as 0
    EXPECT_EQ(info.GetSlideRect(), (RECT{5, 7, 5, 7}));
    int x = 0;
    int y = 0;
    info.GetSlideOffset(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
    // With a zero-sized area the scales drop to 0.
    EXPECT_DOUBLE_EQ(info.GetScaleX(), 0.0);
    EXPECT_DOUBLE_EQ(info.GetUniformScale(), 0.0);
}

TEST(PictureSlideWindow, NothingIsRepaintedAndNoBandShows)
{
    g_bRenderAll = false;
    SlideWindowInfo info;
    info.FitSlideToRect({0, 0, 640, 480}, nullptr);
    QvTest::FakeWindow window;
    // Even with renderAll and an offset, the picture window requests no repaint and leaves the
    // flag unset.
    info.InvalidateSlideRect(&window, RectF{0, 0, 10, 10}, true, true);
    EXPECT_FALSE(g_bRenderAll);
    RectF band{1, 2, 3, 4};
    // The pointer passed in comes back, and the band is reset to an empty RectF although it held
    // values.
    EXPECT_EQ(info.GetBottomBandRect(&band), &band);
    EXPECT_EQ(band, RectF{});
}

} // namespace
