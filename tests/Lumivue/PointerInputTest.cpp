/*
 * Tests the slide player's pointer handling. It covers the screensaver's filter that drops small
 * or slow mouse moves, hit testing on a slide laid over its master, how clicks are dispatched, the
 * cursor shape, and parking a hidden pointer. The PointerInput fixture parses a three-slide
 * channel from text, fits it to 640 x 480 pixels and builds each slide so that objects have pixel
 * rectangles. Every fixture test first sets m_slide to slide "a". RecordingBranches turns each
 * branch call into a text line, so a test can check both the calls and their order.
 */
#include "NavigationFixture.h"

#include "Common/render/SlideWindowInfo.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lumivue/BranchManager.h"
#include "Platform/Ui/Cursors.h"
#include "Utils/CapturingLog.h"
#include "support/FakeWindow.h"

#include <gmock/gmock.h>

#include <climits>

namespace {

using ::testing::ElementsAre;

// ---- the screensaver's jitter filter -----------------------------------------------------------

constexpr ULONGLONG kSecond = 10'000'000ULL; // FILETIME units

// Each case starts from the last position (100, 100). Within the first 3 s every move is ignored,
// but the last position still moves to the new point. After that, an interval above a tenth of a
// second is ignored and leaves the position unchanged. A move counts only if one axis changes by
// more than 5 pixels: (105, 95) is ignored, while (106, 100) counts even at exactly kSecond / 10.
TEST(PointerJitter, OnlyAQuickMoveOfMoreThanFivePixelsCounts)
{
    // Both times are in FILETIME units. sinceStart is measured from the start and interval from
    // the previous move; lastAfter is the position expected to be written back.
    struct Case {
        const char* what;
        ULONGLONG sinceStart;
        int x, y;
        ULONGLONG interval;
        bool ignored;
        POINT lastAfter;
    };
    // The last position is (100, 100) before each case.
    const Case cases[] = {
        {"any move within 3 s of the start", 3 * kSecond - 1, 400, 400, 1, true, {400, 400}},
        {"after the grace a long pause eats the move", 3 * kSecond, 400, 400, kSecond / 10 + 1, true, {100, 100}},
        {"5 pixels both ways within 0.1 s", 3 * kSecond, 105, 95, kSecond / 10, true, {100, 100}},
        {"6 pixels to the right", 3 * kSecond, 106, 100, kSecond / 10, false, {106, 100}},
        {"6 pixels up", 10 * kSecond, 100, 94, 1, false, {100, 94}},
        {"no move at all", 10 * kSecond, 100, 100, 1, true, {100, 100}},
    };
    // The last position is reset for every case because the filter writes the new position back
    // through lastX and lastY.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int lastX = 100;
        int lastY = 100;
        EXPECT_EQ(SlideHelper::IsInsignificantMouseMove(c.sinceStart, c.x, c.y, lastX, lastY, c.interval), c.ignored);
        EXPECT_EQ(lastX, c.lastAfter.x);
        EXPECT_EQ(lastY, c.lastAfter.y);
    }
}

// A default ScreenSaverPointer supplies the starting last position. At 5 s, past the grace, and
// with an interval of only 10 units, the move to (-20, 7) counts and is stored. The log gets three
// lines: the padded coordinates, the short-time note and a delta line whose numbers are not fixed.
TEST(PointerJitter, TheFirstMoveAfterTheGraceMeasuresFromNoPosition)
{
    // Collects the log lines written during the call, so that Texts() can compare them.
    QvTest::CapturingLog log;
    ScreensaverPointer pointer;
    EXPECT_FALSE(SlideHelper::IsInsignificantMouseMove(5 * kSecond, -20, 7, pointer.lastX, pointer.lastY, 10));
    EXPECT_EQ(pointer.lastX, -20);
    EXPECT_THAT(log.Texts(), ElementsAre("Mouse move detected (x= -20, y=   7)", "  significant move (Time is short 10)",
                                         ::testing::StartsWith("  significant move (deltaX = ")));
}

// ---- clicks and the cursor ---------------------------------------------------------------------

class RecordingBranches final : public QvLib::IBranchManager {
public:
    // One line per branch call, in the order the calls were made.
    std::vector<std::string> calls;

    // The line is "object" followed by the object's name. A click on empty slide space gives an
    // empty name, so the line becomes "object  (saver)" with two spaces.
    void BranchByChannelId(HWND, bool screensaver, QvCommon::ObjectBase& object, const ChannelModel*) override
    {
        calls.push_back("object " + QvPlatform::WideToUtf8(object.GetName().Str()) + (screensaver ? " (saver)" : ""));
    }
    void HandlePostBranch(HWND, std::shared_ptr<QvCommon::ObjectBase> object) override
    {
        calls.push_back("post " + QvPlatform::WideToUtf8(object->GetName().Str()));
    }
    // The line shows the link in quotes and the launch option, plus " close" when closeAfter is
    // set.
    void Branch(HWND, bool, const CStringW& link, int launchOption, bool closeAfter) override
    {
        calls.push_back("link '" + QvPlatform::WideToUtf8(link.Str()) + "' " + std::to_string(launchOption) +
                        (closeAfter ? " close" : ""));
    }
    void HandleHiddenBranches(QvCommon::Slide&) override {}
    void CompletePostBranches() override {}
};

// A slide of 640 x 480 pixels (a tenth of its design units) over a master:
// "box" covers pixels 0..100, the master's "band" 0..640 x 400..480.
class PointerInput : public QvTest::NavigationFixture {
protected:
    // Slide "m" is master 9 and holds the band; slide "a" takes it as its master and adds the box,
    // which branches to the empty slide "b". Design units are ten per pixel, so 4000..4800 becomes
    // rows 400..480.
    void SetUp() override
    {
        m_channel = Playable(Channel("main.chn", "SLIDE \"m\" ID 9 MASTER "
                                                 "RECTANGLE \"band\" 0 4000 6400 4800 END "
                                                 "SLIDE \"a\" MASTERID 9 "
                                                 "OBJECT_BEGIN \"box\" BRANCH \"b\" RECTANGLE \"box\" 0 0 1000 1000 "
                                                 "OBJECT_END END "
                                                 "SLIDE \"b\" END"));
        m_windowInfo.FitSlideToRect({0, 0, 640, 480}, m_slide.get());
        m_coordinates.SetContext(&m_windowInfo, nullptr);
        // Each slide is built, given its repaint target, and then has its coordinates calculated.
        // Hit tests and cursor checks read the pixel rectangles produced here.
        for (const auto& slide : m_channel->GetSlides()) {
            slide->Build(m_functions);
            slide->SetObjectsRepaintTarget(&m_windowInfo, nullptr);
            m_coordinates.CalculateSlideCoordinates(*slide, nullptr);
        }
    }

    // Returns "(none)" for no object and "(slide)" when the slide's own object was hit; otherwise
    // it returns the object's name. found is written by FindObjectAtPoint.
    std::string NameAt(int x, int y, bool& found) const
    {
        const auto object = SlideHelper::FindObjectAtPoint(*m_slide, x, y, found, m_channel.get());
        if (!object) return "(none)";
        return object == m_slide->GetSlideObject() ? "(slide)" : QvPlatform::WideToUtf8(object->GetName().Str());
    }

    std::unique_ptr<ChannelModel> m_channel;
    std::shared_ptr<QvCommon::Slide> m_slide;
    QvLib::FunctionProcessor m_functions;
    QvTest::Dpi96 m_dpi;
    QvCommon::CSlideWindowInfo m_windowInfo{nullptr, &m_dpi};
    QvLib::DynamicCoordinateManager m_coordinates;
    RecordingBranches m_branches;
    // The screen rectangle is 640 x 480 pixels at (100, 50), matching the slide size; ParkCursor
    // relies on these edges.
    QvTest::LiveFakeWindow m_window{{100, 50, 740, 530}};
};

// (50, 50) lies in the box, and (300, 450) lies in the master's band at rows 400..480. (300, 200)
// hits neither, so the result falls back to the slide object with found false. hit starts at the
// opposite of the expected value, which proves the call writes it.
TEST_F(PointerInput, TheHitTestLooksAtTheMasterAndFallsBackToTheSlide)
{
    m_slide = m_channel->GetSlides()[1];
    const std::tuple<int, int, const char*, bool> cases[] = {
        {50, 50, "box", true}, {300, 450, "band", true}, {300, 200, "(slide)", false}};
    for (const auto& [x, y, name, found] : cases) {
        SCOPED_TRACE(name);
        bool hit = !found;
        EXPECT_EQ(NameAt(x, y, hit), name);
        EXPECT_EQ(hit, found);
    }
}

// A click on the box yields the object branch, then its post branch, then two link calls with an
// empty link and option 0, and HandleClick returns true.
TEST_F(PointerInput, AClickGoesToTheObjectItsPostBranchAndItsLinks)
{
    m_slide = m_channel->GetSlides()[1];
    EXPECT_TRUE(m_helper.HandleClick(m_window.Get(), m_slide, 50, 50, false, &m_branches, m_channel.get()));
    EXPECT_THAT(m_branches.calls, ElementsAre("object box", "post box", "link '' 0", "link '' 0"));

    // Empty slide space uses the slide's own branch.
    m_branches.calls.clear();
    // With the screensaver flag set, the object line carries the " (saver)" suffix; the name is
    // empty because the slide's own object is used.
    EXPECT_TRUE(m_helper.HandleClick(m_window.Get(), m_slide, 300, 200, true, &m_branches, m_channel.get()));
    EXPECT_EQ(m_branches.calls.front(), "object  (saver)");
}

// With InteractiveScreensaver off, the screensaver click returns false and records nothing. The
// player click still records its four calls. A click with no slide still returns true.
TEST_F(PointerInput, TheScreensaverIgnoresClicksUnlessItIsInteractive)
{
    m_slide = m_channel->GetSlides()[1];
    SetScreenSaver([](QvUtils::ScreenSaverRecord& r) { r.InteractiveScreensaver = false; });
    EXPECT_FALSE(m_helper.HandleClick(m_window.Get(), m_slide, 50, 50, true, &m_branches, m_channel.get()));
    EXPECT_TRUE(m_helper.HandleClick(m_window.Get(), m_slide, 50, 50, false, &m_branches, m_channel.get()));
    EXPECT_EQ(m_branches.calls.size(), 4u) << "only the player's click";
    EXPECT_TRUE(m_helper.HandleClick(m_window.Get(), nullptr, 50, 50, false, &m_branches, m_channel.get()));
}

// The hand shows over the box and over the master's band, and the arrow shows over empty space.
// Once hidden is set, the arrow left from the previous step stays even over the box.
TEST_F(PointerInput, TheCursorIsTheHandOverAnObject)
{
    m_slide = m_channel->GetSlides()[1];
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    m_helper.UpdateCursorAt(m_window.Get(), m_slide.get(), 50, 50, m_channel.get());
    EXPECT_EQ(GetCursor(), hand);
    m_helper.UpdateCursorAt(m_window.Get(), m_slide.get(), 300, 450, m_channel.get());
    EXPECT_EQ(GetCursor(), hand) << "over the master's object";
    m_helper.UpdateCursorAt(m_window.Get(), m_slide.get(), 300, 200, m_channel.get());
    EXPECT_EQ(GetCursor(), arrow);

    // While the pointer is hidden the cursor is left alone.
    m_helper.GetPointer().hidden = true;
    m_helper.UpdateCursorAt(m_window.Get(), m_slide.get(), 50, 50, m_channel.get());
    EXPECT_EQ(GetCursor(), arrow);
}

// A shown pointer is not moved. A hidden one goes to (739, 529), which is the window rectangle's
// right and bottom edges minus one. The move is logged with the position before and after; a
// second park finds the pointer already there and logs nothing.
TEST_F(PointerInput, AHiddenPointerIsParkedInTheWindowsLastPixel)
{
    QvTest::CapturingLog log;
    SetCursorPos(300, 300);
    m_helper.ParkCursor(m_window.Get());
    POINT point{};
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 300) << "a shown pointer stays";

    m_helper.GetPointer().hidden = true;
    m_helper.ParkCursor(m_window.Get());
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 739);
    EXPECT_EQ(point.y, 529);
    EXPECT_THAT(log.Texts(), ElementsAre("Mouse Cursor Before = 300 300\n", "Mouse Cursor After = 739 529\n"));

    log.Clear();
    m_helper.ParkCursor(m_window.Get());
    EXPECT_TRUE(log.lines.empty()) << "already parked";
}

} // namespace
