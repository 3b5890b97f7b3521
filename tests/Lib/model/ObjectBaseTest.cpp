/*
 * Checks Object, the slide object built on ObjectBase: its layout geometry, look, tickers, branch
 * state, widget bindings, part linking, copies, fonts and timed text refresh. Most tests place the
 * object with Place and give it a FakeSlideWindow. The window's scales and offsets feed the
 * geometry, and its recorded repaints show what the object asked to redraw; TestWindow supplies
 * the handle those calls pass. The ticker and widget fixtures write their feeds into a temporary
 * folder. Tests that touch the private font table or the media duration source put it back before
 * they end.
 */
#include "Lib/model/ObjectBase.h"

#include "Common/update/MediaCacheManager.h"
#include "DesignTestSupport.h"
#include "Lib/logic/CoordinateReader.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/XmlWidget.h"
#include "Platform/Gfx/FontResources.h"
#include "ObjectTestSupport.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace QvCommon {
namespace {

using QvTest::FakeSlideWindow;
using QvTest::Place;
using QvTest::TestWindow;
using QvTest::Txt;

// Place sets all four edges, so the object answers position queries without the logged failure
// that an object without edges gives.
std::unique_ptr<Object> PlacedObject(int left, int top, int right, int bottom)
{
    auto object = std::make_unique<Object>();
    Place(*object, left, top, right, bottom);
    return object;
}

// ---- geometry ------------------------------------------------------------------------------

TEST(ObjectBase, PositionIsScaledToWindowPixelsAndMovedByTheOffset)
{
    // GetPosition multiplies the logical edges by the 1.5 factor and adds the offset: left 10
    // becomes 15 + 5 = 20, top 20 becomes 30 + 7 = 37, and the 100 x 50 size becomes 150 x 75.
    // GetRect gives the same box as edges, right 20 + 150 = 170 and bottom 37 + 75 = 112.
    FakeSlideWindow window;
    window.dpiX = window.dpiY = 1.5;
    window.offsetX = 5;
    window.offsetY = 7;
    auto object = PlacedObject(10, 20, 110, 70);
    object->SetWindowInfo(&window, nullptr);

    int x = 0, y = 0, width = 0, height = 0;
    object->GetPosition(&x, &y, &width, &height);
    EXPECT_EQ(x, 15 + 5);
    EXPECT_EQ(y, 30 + 7);
    EXPECT_EQ(width, 150);
    EXPECT_EQ(height, 75);
    const RECT rect = object->GetRect();
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.top, 37);
    EXPECT_EQ(rect.right, 170);
    EXPECT_EQ(rect.bottom, 112);

    // 1.5 x 3 = 4.5 and 1.5 x 1 = 1.5: halves round away from zero.
    Place(*object, 3, 1, 4, 2);
    object->GetPosition(&x, &y, &width, &height);
    EXPECT_EQ(x, 5 + 5);
    EXPECT_EQ(y, 2 + 7);
    EXPECT_EQ(width, 2);
}

TEST(ObjectBase, PositionBeforeTheLayoutIsZeroAndLogged)
{
    // Without edges GetPosition writes 0 to all four outputs and logs, while GetLeft throws.
    QvTest::CapturingLog log;
    Object object;
    int x = 1, y = 1, width = 1, height = 1;
    object.GetPosition(&x, &y, &width, &height);
    EXPECT_EQ(x | y | width | height, 0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].text, "ObjectBase::AreCoordinatesValid: Not all coordinates are valid");
    EXPECT_EQ(log.lines[0].mask, 0x20000u);
    EXPECT_THROW(object.GetLeft(), std::logic_error);
}

// The layout's helpers work on the object's edges: filled from it, laid
// out, and stored back, with the slide window giving the scales.
TEST(ObjectBase, EdgesGoThroughTheCoordinateLayout)
{
    // The resolver answers 0 for any named operand; these edges name no other object.
    struct NoObjects : QvLib::IDynamicCoordinateHelper {
        std::optional<int> ResolveOperand(const CStringW&, int) const override { return 0; }
    } slide;
    // With scales 0.5 and 2, left 100 gives 50, top "10+5" = 15 gives 30, right 301 gives 150.5,
    // kept exactly as well as rounded, and bottom 40 gives 80.
    FakeSlideWindow window;
    window.scaleX = 0.5;
    window.scaleY = 2;
    Object object;
    object.SetCoordinate(QvLib::EdgeA, std::make_unique<QvLib::DynamicCoordinate>(100));
    object.SetCoordinate(QvLib::EdgeB, QvLib::ParseCoordinateGroup(L"10+5", nullptr));
    object.SetCoordinate(QvLib::EdgeC, std::make_unique<QvLib::DynamicCoordinate>(301));
    object.SetCoordinate(QvLib::EdgeD, std::make_unique<QvLib::DynamicCoordinate>(40));
    // Coordinates alone are not a layout: the object stays invalid until LayoutObjectEdges has
    // computed pixels and SetEdges has stored them.
    ASSERT_FALSE(object.AreCoordinatesValid());

    // GetEdges hands out the object's own coordinate pointers, so the layout works on a copy of
    // the edges and SetEdges writes the results back.
    QvLib::ObjectEdges edges = object.GetEdges();
    EXPECT_EQ(edges[QvLib::EdgeB].coordinate, object.GetCoordinate(QvLib::EdgeB));
    QvLib::LayoutObjectEdges(edges, slide, window, QvLib::EdgeContent{}, L"Box");
    object.SetEdges(edges);

    EXPECT_TRUE(object.AreCoordinatesValid());
    EXPECT_EQ(object.GetLeft(), 50);
    EXPECT_EQ(object.GetTop(), 30);
    EXPECT_EQ(object.GetRight(), 151); // 150.5 rounds away from zero
    EXPECT_FLOAT_EQ(object.GetExactPixel(QvLib::EdgeC), 150.5f);
    EXPECT_EQ(object.GetLogical(QvLib::EdgeB), 15);
    EXPECT_EQ(object.GetBottom(), 80);
}

// Each side scales and rounds outwards: 5 x 1.5 = 7.5 gives 7 on the left and top and 8 on the
// right and bottom; with only padding[0] set, all four sides take its value.
TEST(ObjectBase, ScaledPaddingRoundsOutwards)
{
    Object object;
    auto& padding = object.GetOwnDesign()->GetStyle().padding;
    padding[0] = QvTest::Num(5);
    int left = 0, top = 0, right = 0, bottom = 0;
    object.GetScaledPadding(left, top, right, bottom, 1.5f, 1.5f);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 7);
    EXPECT_EQ(right, 8);
    EXPECT_EQ(bottom, 8);

    // padding[1] to [3] then give top, right and bottom: 3 x 0.5 = 1.5 goes down to 1, 4 x 1.5 = 6
    // stays, and 1 x 0.5 = 0.5 goes up to 1, while the left keeps 7 from padding[0].
    padding[1] = QvTest::Num(3);
    padding[2] = QvTest::Num(4);
    padding[3] = QvTest::Num(1);
    object.GetScaledPadding(left, top, right, bottom, 1.5f, 0.5f);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 1);   // 1.5 down
    EXPECT_EQ(right, 6); // exact
    EXPECT_EQ(bottom, 1); // 0.5 up
}

TEST(ObjectBase, LinkOfTheTextRoundsItsPaddingToTheNearest)
{
    // Link hit testing rounds the scaled padding to the nearest pixel, 8 rather than the 7 of
    // GetScaledPadding, so the 10-pixel link covers 108 to 117 and 118 lies past its right edge.
    FakeSlideWindow window;
    window.scaleX = window.scaleY = 1.5;
    auto object = PlacedObject(100, 100, 300, 200);
    object->SetWindowInfo(&window, nullptr);
    object->GetOwnDesign()->GetStyle().padding[0] = QvTest::Num(5); // 7.5: the text starts at 108
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetDocument(0, QvTest::LinkedDocument(L"Weather", 0, 0, 10, 10));
    object->SetTextObject(std::move(text));

    EXPECT_EQ(object->GetLinkAt(108, 108).Str(), L"Weather");
    EXPECT_EQ(object->GetLinkAt(107, 108).Str(), L"");
    EXPECT_EQ(object->GetLinkAt(117, 117).Str(), L"Weather");
    EXPECT_EQ(object->GetLinkAt(118, 117).Str(), L"");
}

TEST(ObjectBase, BoundsFollowTheDrawnImageOnlyWithoutBackground)
{
    // A drawn image rectangle is kept only with an image part and no background fill; otherwise
    // GetDrawnImageRect stays empty and GetBounds gives the object's own box.
    auto object = PlacedObject(0, 0, 200, 100);
    object->SetDrawnImageRect(10, 20, 30, 40);
    EXPECT_EQ(object->GetDrawnImageRect().right, 0) << "no image: nothing kept";
    EXPECT_EQ(object->GetBounds().right, 200);

    object->SetImagePart(std::make_unique<ImagePart>(std::make_shared<QvLib::ContentObjectImage>()));
    object->GetOwnDesign()->EnsureFill(0).SetType(FILL_PLAIN);
    object->SetDrawnImageRect(10, 20, 30, 40);
    EXPECT_EQ(object->GetDrawnImageRect().right, 0) << "a background: the object's own bounds";

    object->GetOwnDesign()->EnsureFill(0).SetType(FILL_NONE);
    object->SetDrawnImageRect(10, 20, 30, 40);
    const RECT bounds = object->GetBounds();
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.bottom, 40);
}

// ---- look ----------------------------------------------------------------------------------------

TEST(ObjectBase, BorderTable)
{
    // Kind and thickness are resolved separately, the own design before the used one; a thickness
    // counts only with a non-zero kind, and a kind without any thickness gives 0.
    const struct {
        const char* what;
        std::optional<int> ownKind, ownThickness, usedKind, usedThickness;
        int kind, thickness;
    } cases[] = {
        {"no design sets a border", {}, {}, {}, {}, 0, 0},
        {"own border", 1, 3, {}, {}, 1, 3},
        {"used border", {}, {}, 2, 4, 2, 4},
        {"own kind, used thickness", 1, {}, {}, 6, 1, 6},
        {"own wins over used", 1, 3, 2, 4, 1, 3},
        {"thickness without a border kind", {}, 5, {}, {}, 0, 0},
        {"border kind 0 has no thickness", 0, 5, {}, {}, 0, 0},
        {"kind but no thickness", 2, {}, {}, {}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object object;
        object.GetOwnDesign()->GetBorder().kind = c.ownKind;
        object.GetOwnDesign()->GetBorder().thickness = c.ownThickness;
        auto used = std::make_shared<QvLib::DesignObject>();
        used->GetBorder().kind = c.usedKind;
        used->GetBorder().thickness = c.usedThickness;
        object.GetDesignManager()->SetUsedDesign(used);
        // The -1 start values show that both outputs are written in every case.
        int kind = -1, thickness = -1;
        object.GetBorder(kind, thickness);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(thickness, c.thickness);
    }
}

TEST(ObjectBase, ScaleToFitAndTextWrapOfTheTextParts)
{
    // With no text part the scale-to-fit is 0 rather than a failure, and the style's textWrap is
    // reported as set.
    Object object;
    EXPECT_EQ(object.GetScaleToFit(), 0) << "no part: no throw";
    object.GetOwnDesign()->GetStyle().textWrap = 1;
    EXPECT_EQ(object.GetTextWrap(), 1);

    // While the text object is the only text part, its own value 3 is reported.
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetOwnScaleToFit(3);
    object.SetTextObject(std::move(text));
    EXPECT_EQ(object.GetScaleToFit(), 3);
    object.SetTimeDisplay(std::make_unique<QvLib::TimeDisplayObject>()); // own scale-to-fit 1, asked first
    EXPECT_EQ(object.GetScaleToFit(), 1);
    EXPECT_EQ(object.GetTextWrap(), 0) << "a time never wraps";
}

TEST(ObjectBase, DrawableContentTable)
{
    // A picture counts as drawable only if its file exists or a background is under it; a "[$...]"
    // placeholder does not count for pictures or media. A media file counts whether or not it
    // exists, and a web page needs a non-empty address. Text counts, and a fill of FILL_NONE alone
    // does not.
    QvTest::TempDir folder;
    QvTest::WriteFile(folder / "here.png", "png");
    const CStringW here((folder / "here.png").wstring());
    const CStringW missing((folder / "gone.png").wstring());
    const auto image = [](const CStringW& source) {
        return [source](Object& o) {
            auto content = std::make_shared<QvLib::ContentObjectImage>();
            content->SetSource(std::make_shared<QvLib::Text>(source));
            o.SetImagePart(std::make_unique<ImagePart>(content));
        };
    };
    const auto media = [](const wchar_t* file) {
        return [file](Object& o) {
            auto content = std::make_shared<QvLib::ContentObjectMedia>();
            content->SetSource(Txt(file));
            o.SetMediaPart(std::make_unique<MediaPart>(content));
        };
    };
    const auto page = [](const wchar_t* url) {
        return [url](Object& o) {
            auto content = std::make_shared<QvLib::ContentObjectBrowser>();
            content->SetSource(Txt(url));
            o.SetBrowserPart(std::make_unique<BrowserPart>(content));
        };
    };
    const auto fill = [](std::int32_t type) {
        return [type](Object& o) { o.GetOwnDesign()->EnsureFill(0).SetType(type); };
    };
    const auto text = [](Object& o) {
        auto content = std::make_shared<QvLib::ContentObjectText>();
        content->AddTextItem(Txt(L"Hello"), false);
        o.SetTextObject(std::make_unique<QvLib::TextObject>(content));
    };
    const struct {
        const char* what;
        std::vector<std::function<void(Object&)>> setup;
        bool drawable;
    } cases[] = {
        {"nothing", {}, false},
        {"an existing picture", {image(here)}, true},
        {"a missing picture", {image(missing)}, false},
        {"a missing picture over a background", {image(missing), fill(1)}, true},
        {"a picture placeholder", {image(CStringW(L"[$Logo]"))}, false},
        {"a media placeholder", {media(L"[$Clip]")}, false},
        {"a media file, present or not", {media(L"nowhere.mp4")}, true},
        {"a web page", {page(L"https://example.org/")}, true},
        {"an empty web page", {page(L"")}, false},
        {"no background", {fill(FILL_NONE)}, false},
        {"text", {text}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object object;
        // Steps run in list order, so in the missing-picture row the fill is added after the image
        // part.
        for (const auto& step : c.setup)
            step(object);
        EXPECT_EQ(object.HasDrawableContent(), c.drawable);
    }
}

// ---- tickers -------------------------------------------------------------------------------------

class ObjectTicker : public testing::Test {
protected:
    // The feed holds two items, titled A and B, that every ticker built from it reads.
    ObjectTicker()
    {
        QvTest::WriteFile(m_folder / "feed.xml", "<rss version=\"2.0\"><channel><item><title>A</title></item>"
                                                 "<item><title>B</title></item></channel></rss>");
    }

    // Each call builds a new TickerObject over the same feed. The name and the global flag decide
    // whether tickers are shared through the cache, and speed lets a later object's settings be
    // told apart. LinkParts runs before any Prepare.
    std::unique_ptr<Object> TickerObjectNamed(const wchar_t* name, bool global, int speed = 2)
    {
        auto ticker = std::make_shared<QvLib::TickerObject>();
        ticker->SetSource(std::make_shared<QvLib::Text>(CStringW((m_folder / "feed.xml").wstring())));
        ticker->SetDirection(QvLib::TICKER_RIGHT_LEFT);
        ticker->SetSpeed(speed);
        auto object = std::make_unique<Object>();
        object->SetName(CStringW(name));
        object->SetGlobal(global);
        object->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
        object->LinkParts();
        return object;
    }

    // The slide is shown: prepared, and its ticker started with a line.
    void Show(Object& object)
    {
        object.Prepare(&m_cache, false);
        object.TickerStep(false, false, true);
    }

    QvTest::TempDir m_folder;
    MediaCacheManager m_cache;
};

TEST_F(ObjectTicker, GlobalObjectsOfOneNameAndFeedShareOneTicker)
{
    // Two global objects named News and one named Sport: the first prepared object's own ticker
    // becomes the shared one. The second News object picks it up and applies speed 7 to it, and
    // Sport gets another ticker.
    auto first = TickerObjectNamed(L"News", true);
    auto second = TickerObjectNamed(L"News", true, 7);
    auto otherName = TickerObjectNamed(L"Sport", true);
    Show(*first);
    Show(*second);
    Show(*otherName);

    const auto shared = first->GetTickerInstance();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared, first->GetTickerPart()->GetTicker()) << "the first one lends its own ticker";
    EXPECT_EQ(second->GetTickerInstance(), shared);
    EXPECT_EQ(shared->GetSpeed(), 7) << "the later object runs it with its own settings";
    EXPECT_NE(otherName->GetTickerInstance(), shared);
    ASSERT_FALSE(shared->GetLines().empty());

    // Releasing the first object drops its hold and stops the ticker, but the lines stay because
    // the second object still holds it.
    first->ReleaseInstance();
    EXPECT_FALSE(first->GetTickerInstance());
    EXPECT_FALSE(shared->IsRunning());
    EXPECT_FALSE(shared->GetLines().empty()) << "a shared ticker keeps its lines";
    EXPECT_EQ(second->GetTickerInstance(), shared);

    // Once the cache is cleared the next object runs its own ticker.
    m_cache.ClearCache();
    Show(*second);
    EXPECT_EQ(second->GetTickerInstance(), second->GetTickerPart()->GetTicker());
}

TEST_F(ObjectTicker, ObjectThatIsNotGlobalRunsItsOwnTickerAndResetsIt)
{
    // Objects that are not global do not share, even with one name and one feed, and releasing one
    // empties its ticker's lines.
    auto first = TickerObjectNamed(L"News", false);
    auto second = TickerObjectNamed(L"News", false);
    Show(*first);
    Show(*second);
    EXPECT_EQ(first->GetTickerInstance(), first->GetTickerPart()->GetTicker());
    EXPECT_EQ(second->GetTickerInstance(), second->GetTickerPart()->GetTicker());

    const auto ticker = first->GetTickerInstance();
    ASSERT_FALSE(ticker->GetLines().empty());
    first->ReleaseInstance();
    EXPECT_TRUE(ticker->GetLines().empty());
}

TEST_F(ObjectTicker, StepRestartAndRepaint)
{
    // Prepare without a cache still gives the object a ticker instance; the first step starts it
    // with one line and the next moves it without adding a line.
    FakeSlideWindow window;
    auto object = TickerObjectNamed(L"News", false);
    object->SetWindowInfo(&window, nullptr);
    object->Prepare(nullptr, false);
    const auto ticker = object->GetTickerInstance();

    object->TickerStep(false, false, true);
    EXPECT_TRUE(ticker->IsRunning());
    EXPECT_EQ(ticker->GetLines().size(), 1u);
    EXPECT_FLOAT_EQ(ticker->GetScrollPosition(), 144);
    object->TickerStep(true, false, false);
    EXPECT_FLOAT_EQ(ticker->GetScrollPosition(), 147) << "speed 2 moves 3 pixels";
    EXPECT_EQ(ticker->GetLines().size(), 1u);

    // RepaintTicker asks for a repaint only once the object has edges, and then for its own
    // rectangle without renderAll.
    object->RepaintTicker(TestWindow());
    EXPECT_TRUE(window.repaints.empty()) << "moved, but the object is not laid out";
    Place(*object, 0, 400, 800, 450);
    object->RepaintTicker(TestWindow());
    ASSERT_EQ(window.repaints.size(), 1u);
    EXPECT_FALSE(window.repaints[0].renderAll);
    EXPECT_EQ(window.repaints[0].rect, (QvLib::RectF{0, 400, 800, 450}));
}

// ---- state -----------------------------------------------------------------------------------

TEST(ObjectBase, ReleaseKeepsTheClickedStateOfAPostBranchThatRunsOnce)
{
    // ReleaseInstance resets the clicked state to 0 unless a post branch that runs once exists,
    // whose clicked look stays as state 2; with SetOption2(true) the branch runs each time and the
    // state is reset.
    const struct {
        const char* what;
        bool post;
        bool repeating;
        std::int32_t after;
    } cases[] = {
        {"no post branch", false, false, 0},
        {"post branch that runs once", true, false, 2},
        {"post branch that runs each time", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object object;
        if (c.post) {
            object.SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Done")));
            object.GetPostBranch()->SetOption2(c.repeating);
        }
        object.SetDisplayState(QvLib::OBJECT_STATE_CLICKED);
        object.ReleaseInstance();
        EXPECT_EQ(object.GetDisplayState(), c.after);
    }
}

// Answers whether a post or hidden branch to a target has run, from two sets the test fills.
class FakeInfoManager : public IQvInfoManager {
public:
    bool HasPostBranch(const CStringW& target) override { return posts.count(target.Str()) > 0; }
    bool HasHiddenBranch(const CStringW& target) override { return hidden.count(target.Str()) > 0; }
    std::set<std::wstring> posts;
    std::set<std::wstring> hidden;
};

// A recorded target marks both branches done and shows the object clicked, unless the branch runs
// each time or the target is empty; a null manager leaves the branch untouched.
TEST(ObjectBase, RestoreBranchStateTable)
{
    const struct {
        const char* what;
        const wchar_t* target;
        bool repeating;
        bool recorded;
        bool done;
    } cases[] = {
        {"run before", L"Survey", false, true, true},
        {"not run before", L"Survey", false, false, false},
        {"runs each time", L"Survey", true, true, false},
        {"empty target", L"", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInfoManager info;
        // The comma operator records the target in both sets in one statement.
        if (c.recorded) info.posts.insert(c.target), info.hidden.insert(c.target);
        Object object;
        // Pointers to the two setters give both branches the same target and the same repeat flag.
        for (const auto setter : {&Object::SetPostBranch, &Object::SetHiddenBranch}) {
            auto branch = std::make_unique<BranchOptions>(Txt(c.target));
            branch->SetOption2(c.repeating);
            (object.*setter)(std::move(branch));
        }
        object.RestoreBranchState(&info);
        EXPECT_EQ(object.GetPostBranch()->IsDone(), c.done);
        EXPECT_EQ(object.GetHiddenBranch()->IsDone(), c.done);
        EXPECT_EQ(object.GetDisplayState(), c.done ? 2 : 0) << "a post branch run before shows clicked";
    }
    Object object;
    object.SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Survey")));
    object.RestoreBranchState(nullptr);
    EXPECT_FALSE(object.GetPostBranch()->IsDone());
}

TEST(ObjectBase, PrepareArmsRepeatingBranchesAgain)
{
    // Prepare clears the done mark of a branch that runs each time so it can run again, while a
    // branch that runs once stays done; PostBranchTargetIs compares with case.
    Object object;
    object.SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Post")));
    object.SetHiddenBranch(std::make_unique<BranchOptions>(Txt(L"Hidden")));
    object.GetPostBranch()->SetOption2(true);
    object.GetPostBranch()->SetDone(true);
    object.GetHiddenBranch()->SetDone(true); // runs once: stays done
    object.Prepare(nullptr, false);
    EXPECT_FALSE(object.GetPostBranch()->IsDone());
    EXPECT_TRUE(object.GetHiddenBranch()->IsDone());
    EXPECT_TRUE(object.PostBranchTargetIs(CStringW(L"Post")));
    EXPECT_FALSE(object.PostBranchTargetIs(CStringW(L"post")));
}

TEST(ObjectBase, ShowClickedRepaintsOnlyAClickedVariant)
{
    // ShowClicked always sets state 2 but repaints only when the design has a fill at index 2, the
    // clicked variant; that repaint redraws everything and adds the window offset.
    FakeSlideWindow window;
    auto object = PlacedObject(1, 2, 3, 4);
    object->SetWindowInfo(&window, nullptr);
    object->ShowClicked(TestWindow());
    EXPECT_EQ(object->GetDisplayState(), 2);
    EXPECT_TRUE(window.repaints.empty());

    object->GetOwnDesign()->EnsureFill(2);
    object->ShowClicked(TestWindow());
    ASSERT_EQ(window.repaints.size(), 1u);
    EXPECT_TRUE(window.repaints[0].renderAll);
    EXPECT_TRUE(window.repaints[0].addOffset);
}

TEST(ObjectBase, NotifySinkHandsTheObjectToTheMediaFactory)
{
    // Records each StartMedia call; the other methods do nothing.
    struct Factory : QvLib::IMultimediaFactory {
        void StartMedia(HWND window, ObjectBase* object, bool muteFlagged) override
        {
            calls.push_back({window, object, muteFlagged});
        }
        void MuteFlaggedMedia() override {}
        void PlayMedia(HWND, ObjectBase*) override {}
        struct Call {
            HWND window;
            ObjectBase* object;
            bool muteFlagged;
        };
        std::vector<Call> calls;
    } factory;
    // Before SetWindowInfo supplies a factory, NotifySink records nothing; afterwards it passes
    // the window handle, the object itself and the mute flag.
    Object object;
    object.NotifySink(TestWindow(), true); // no factory yet
    object.SetWindowInfo(nullptr, &factory);
    object.NotifySink(TestWindow(), true);
    ASSERT_EQ(factory.calls.size(), 1u);
    EXPECT_EQ(factory.calls[0].window, TestWindow());
    EXPECT_EQ(factory.calls[0].object, &object);
    EXPECT_TRUE(factory.calls[0].muteFlagged);
}

// ---- widgets ---------------------------------------------------------------------------------

class ObjectWidget : public testing::Test {
protected:
    // An object bound to a widget whose one item carries the fields.
    std::unique_ptr<Object> BoundObject(const std::string& item)
    {
        // The feed is a JSON array with one item, read through "$[*]" with the four fields mapped
        // to themselves and loaded by Refresh; the binding names the fields for image, branch and
        // QR code under the widget name "Feed".
        QvTest::WriteFile(m_folder / "items.json", "[" + item + "]");
        auto widget = std::make_shared<QvLib::XmlWidget>();
        widget->SetFeedIsJson(true);
        widget->SetRootPath(CStringW(L"$[*]"));
        for (const wchar_t* field : {L"image", L"link", L"qr", L"name"})
            widget->SetMapping(CStringW(field), CStringW(field));
        widget->SetFeed(std::make_shared<QvLib::Text>(CStringW((m_folder / "items.json").wstring())));
        widget->Refresh();
        auto binding = std::make_shared<QvLib::XmlWidgetObject>();
        binding->SetWidgetName(CStringW(L"Feed"));
        binding->SetImageElement(CStringW(L"image"));
        binding->SetBranchElement(CStringW(L"link"));
        binding->SetQrCodeElement(CStringW(L"qr"));
        binding->SetWidget(widget);
        auto object = std::make_unique<Object>();
        object->SetXmlWidgetObject(binding);
        Place(*object, 0, 0, 100, 100);
        return object;
    }

    // The widget gives one changed value per refresh.
    static void RefreshAll(Object& object)
    {
        // Four refreshes give every mapped value its turn, one per refresh.
        for (int i = 0; i < 4; ++i)
            object.RefreshWidgetParts();
    }

    QvTest::TempDir m_folder;
};

TEST_F(ObjectWidget, BranchTargetFromTheFeedIsOnlyASlideOrWebPage)
{
    // The doubled backslashes are JSON escapes, so the feed value holds single ones. A slide name,
    // a number and a web address pass as branch targets. A drive path, a file URL, a relative
    // path, a command line and an environment reference each give an empty target and leave the
    // object inactive.
    const struct {
        const char* link;
        const wchar_t* target;
    } cases[] = {
        {"Weather", L"Weather"},
        {"12", L"12"},
        {"https://example.org/page", L"https://example.org/page"},
        {"C:\\\\Windows\\\\System32\\\\calc.exe", L""},
        {"file:///etc/passwd", L""},
        {"..\\\\secret.chn", L""},
        {"cmd /c del", L""},
        {"%APPDATA%", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        QvTest::CapturingLog log;
        auto object = BoundObject(std::string(R"({"image":"a.png","link":")") + c.link + "\"}");
        RefreshAll(*object);
        EXPECT_EQ(object->GetBranchText().Str(), c.target);
        // The object answers a hit only when it has a target.
        EXPECT_EQ(object->IsActiveAt(50, 50), *c.target != 0);
        ASSERT_TRUE(object->GetBranchContent());
        EXPECT_TRUE(object->GetBranchContent()->IsRunTime()) << "never written as channel text";
    }
}

TEST_F(ObjectWidget, ImageAndQrCodeGoIntoAnImagePart)
{
    // No image part exists until the first refresh creates one that shares the object's design
    // manager; the image value comes first and the QR code on the next refresh.
    // GetQrCodeElementFor matches the widget name with case.
    auto object = BoundObject(R"({"image":"a.png","qr":"https://example.org/"})");
    ASSERT_FALSE(object->GetImagePart());
    object->RefreshWidgetParts();
    ASSERT_TRUE(object->GetImagePart());
    EXPECT_EQ(object->GetImagePart()->GetDesignManager(), object->GetDesignManager());
    EXPECT_EQ(object->GetImagePart()->GetImageSource(0).Str(), L"a.png");
    object->RefreshWidgetParts();
    EXPECT_EQ(object->GetImagePart()->GetImageSource(0).Str(), L"https://example.org/") << "the QR code's turn";
    EXPECT_EQ(object->GetQrCodeElementFor(CStringW(L"Feed")).Str(), L"qr");
    EXPECT_EQ(object->GetQrCodeElementFor(CStringW(L"feed")).Str(), L"");
}

TEST_F(ObjectWidget, TheTextElementIsTheObjectsText)
{
    // The text element is set before the refreshes so that its value becomes the text document.
    auto object = BoundObject(R"({"image":"a.png","name":"Apricots"})");
    object->GetXmlWidgetObject()->SetTextElement(CStringW(L"name"));
    RefreshAll(*object);
    const QvLib::TextDocument* document = object->GetTextDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPlainText().Str(), L"Apricots");
}

TEST_F(ObjectWidget, EachChangedValueRepaintsTheWholeObject)
{
    FakeSlideWindow window;
    auto object = BoundObject(R"({"image":"a.png","qr":"a.png","link":"Next","name":"Apricots"})");
    object->GetXmlWidgetObject()->SetTextElement(CStringW(L"name"));
    object->SetWindowInfo(&window, nullptr);
    for (int tick = 0; tick < 5; ++tick)
        object->RefreshTimedTexts(TestWindow());
    // The text and the picture arrive at the first tick, the branch at the
    // second; then nothing changes.
    ASSERT_EQ(window.repaints.size(), 2u);
    // Each repaint redraws the object's whole box, not only the changed part.
    for (const auto& repaint : window.repaints) {
        EXPECT_TRUE(repaint.renderAll);
        EXPECT_EQ(repaint.rect, (QvLib::RectF{0, 0, 100, 100}));
    }
}

// ---- linking -------------------------------------------------------------------------------

TEST(ObjectBase, LinkPartsReadsTheMediaDuration)
{
    // Answers 42 for clip.mp4 and 0 for any other path.
    struct Durations : IMediaDurationSource {
        std::uint32_t GetMediaDurationSeconds(const CStringW& path) override { return path == L"clip.mp4" ? 42 : 0; }
    } durations;
    auto content = std::make_shared<QvLib::ContentObjectMedia>();
    content->SetSource(Txt(L"clip.mp4"));
    Object object;
    object.SetMediaPart(std::make_unique<MediaPart>(content));
    object.GetMediaPart()->SetDuration(9);

    // Without an installed source LinkParts sets the duration to 0, over the 9; the source is
    // removed again right after so later tests see none.
    object.LinkParts();
    EXPECT_EQ(object.GetMediaPart()->GetDuration(), 0u) << "no source installed";
    SetMediaDurationSource(&durations);
    object.LinkParts();
    SetMediaDurationSource(nullptr);
    EXPECT_EQ(object.GetMediaPart()->GetDuration(), 42u);
}

TEST(ObjectBase, LinkPartsHandsTheDesignToEveryPart)
{
    // LinkParts gives the object's design manager to the image part, the text object and the
    // clock, turns on the image part's use-design flag and passes the unformat setting 1 to the
    // text.
    Object object;
    object.SetUnformatContent(1);
    object.SetImagePart(std::make_unique<ImagePart>(std::make_shared<QvLib::ContentObjectImage>()));
    object.SetTextObject(std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>()));
    object.SetClock(std::make_unique<QvLib::CObjClock>());
    object.LinkParts();
    const auto design = object.GetDesignManager();
    EXPECT_EQ(object.GetImagePart()->GetDesignManager(), design);
    EXPECT_TRUE(object.GetImagePart()->GetUseDesign());
    EXPECT_EQ(object.GetTextObject()->GetDesign(), design);
    EXPECT_EQ(object.GetTextObject()->GetUnformat(), 1);
    EXPECT_EQ(object.GetClock()->GetDesign(), design);
}

// ---- copies ----------------------------------------------------------------------------------

// Every member the object instance adds, set away from its default; the
// copy keeps what the channel gave the object and starts its run-time and
// layout state anew.
TEST(ObjectBase, CopyTable)
{
    FakeSlideWindow window;
    struct Factory : QvLib::IMultimediaFactory {
        void StartMedia(HWND, ObjectBase*, bool) override {}
        void MuteFlaggedMedia() override {}
        void PlayMedia(HWND, ObjectBase*) override {}
    } sink;
    MediaCacheManager cache;
    QvTest::TempDir folder;
    QvTest::WriteFile(folder / "feed.xml", "<rss><channel><item><title>A</title></item></channel></rss>");

    auto ticker = std::make_shared<QvLib::TickerObject>();
    ticker->SetSource(std::make_shared<QvLib::Text>(CStringW((folder / "feed.xml").wstring())));
    Object original;
    original.SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
    original.LinkParts();
    original.SetFlagsValue(0x4000001);
    original.SetHidden(true);
    original.SetCoordinate(QvLib::EdgeA, QvLib::ParseCoordinateGroup(L"\"Logo\"c+4", nullptr));
    original.SetCoordinate(QvLib::EdgeD, std::make_unique<QvLib::DynamicCoordinate>(90));
    original.SetCornerSize(SIZE{6, 7});
    Place(original, 1, 2, 3, 4);
    QvLib::ObjectEdges edges = original.GetEdges();
    edges[0].logical = 8;
    original.SetEdges(edges);
    original.SetLayoutDone(true);
    original.SetContentAspect(2);
    original.SetHost(99);
    original.ClearTickerFlag();
    original.SetChannelMapFlag(true);
    original.SetWindowInfo(&window, &sink);
    original.Prepare(&cache, false);
    original.SetDisplayState(QvLib::OBJECT_STATE_HOVER);
    // Prepare with the cache gave the original a ticker instance, and ClearTickerFlag with a
    // ticker part cleared its below-ticker flag; the copy must start without either.
    ASSERT_TRUE(original.GetTickerInstance());
    ASSERT_FALSE(original.IsBelowTicker());

    const auto copy = original.CloneInstance();
    // Coordinates are compared by their written text, "(none)" for an edge without one, so a clone
    // compares equal in content while its pointer must differ.
    const auto coordinateText = [](const QvLib::DynamicCoordinate* c) {
        return c ? QvTest::Written([c](std::wostream& out) { c->Write(out); }) : L"(none)";
    };

    // Copied.
    EXPECT_EQ(copy->GetFlagsValue(), 0x4000001);
    EXPECT_EQ(copy->GetCornerSize().cx, 6);
    EXPECT_EQ(copy->GetCornerSize().cy, 7);
    EXPECT_EQ(copy->GetContentAspect(), 2);
    EXPECT_TRUE(copy->GetChannelMapFlag());
    // Cloned.
    for (const auto edge : {QvLib::EdgeA, QvLib::EdgeB, QvLib::EdgeC, QvLib::EdgeD}) {
        SCOPED_TRACE(edge);
        EXPECT_EQ(coordinateText(copy->GetCoordinate(edge)), coordinateText(original.GetCoordinate(edge)));
        if (original.GetCoordinate(edge)) {
            EXPECT_NE(copy->GetCoordinate(edge), original.GetCoordinate(edge));
        }
    }
    // Started anew.
    EXPECT_FALSE(copy->IsHidden());
    EXPECT_FALSE(copy->GetLogical(QvLib::EdgeA));
    EXPECT_FALSE(copy->GetPixel(QvLib::EdgeA));
    EXPECT_EQ(copy->GetExactPixel(QvLib::EdgeA), 0);
    EXPECT_FALSE(copy->IsLayoutDone());
    EXPECT_EQ(copy->GetHost(), 0);
    EXPECT_TRUE(copy->IsBelowTicker()) << "the flag is set again in a copy";
    EXPECT_FALSE(copy->GetTickerInstance());
    EXPECT_EQ(copy->GetMediaFactory(), nullptr);
    EXPECT_EQ(copy->GetWindowInfo(), nullptr);
    EXPECT_EQ(copy->GetDrawnImageRect().right, 0);
    EXPECT_EQ(copy->GetDisplayState(), QvLib::OBJECT_STATE_NORMAL);
}

// ClearTickerFlag clears the below-ticker flag only in an object with a ticker part, while
// ClearBelowTickerFlag clears it in any object.
TEST(ObjectBase, BelowTickerFlagClearsOnlyWithATicker)
{
    Object picture;
    picture.ClearTickerFlag();
    EXPECT_TRUE(picture.IsBelowTicker());
    picture.ClearBelowTickerFlag();
    EXPECT_FALSE(picture.IsBelowTicker());

    Object ticker;
    ticker.SetTickerPart(std::make_unique<QvLib::TickerPart>(std::make_shared<QvLib::TickerObject>()));
    ticker.ClearTickerFlag();
    EXPECT_FALSE(ticker.IsBelowTicker());
}

TEST(ObjectBase, ResetLayoutsDropsTheTextLayoutAndTheDoneFlag)
{
    // ResetLayouts clears the done flag and sets the text document's laidOut back to 0.
    auto object = PlacedObject(0, 0, 10, 10);
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetDocument(0, QvTest::LinkedDocument(L"x", 0, 0, 1, 1));
    object->SetTextObject(std::move(text));
    object->SetLayoutDone(true);
    object->ResetLayouts();
    EXPECT_FALSE(object->IsLayoutDone());
    EXPECT_EQ(object->GetTextObject()->GetDocument(0, false)->laidOut, 0);
}


TEST(ObjectBase, FontsOfTheDesignAreRegisteredUntilTheObjectGoes)
{
    // The test needs a real font file and is skipped without one.
    const std::filesystem::path font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-liberation2 is missing";
    const std::wstring path = font.wstring();
    {
        Object object;
        object.GetOwnDesign()->GetStyle().fontPaths = {Txt(path.c_str()), Txt(L"")};
        // Two registrations and one release; an empty path sits beside the real one in the
        // design's list.
        object.RegisterPrivateFonts(true);
        object.RegisterPrivateFonts(true);
        object.RegisterPrivateFonts(false);
        // One registration is left for the object's destructor to take back.
    }
    // Removing a private font fails once no registration is left, so false here shows the
    // destructor took back the last one.
    EXPECT_FALSE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr)) << "nothing left registered";
}

TEST(ObjectBase, ACopyGoingAwayLeavesTheOriginalsFontsRegistered)
{
    const std::filesystem::path font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-liberation2 is missing";
    const std::wstring path = font.wstring();
    {
        // Destroying a clone must not release the shown object's font: the removal below succeeds,
        // so a registration was still there. Adding it back lets the shown object's destructor
        // find one to remove, which the final check confirms.
        Object shown;
        shown.GetOwnDesign()->GetStyle().fontPaths = {Txt(path.c_str())};
        shown.RegisterPrivateFonts(true);
        shown.CloneInstance().reset(); // e.g. the copy a picture export made
        ASSERT_TRUE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr)) << "the shown object's font went";
        AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
    }
    EXPECT_FALSE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr)) << "the shown object took its font back";
}

TEST(ObjectBase, ATimedRefreshKeepsTheMarkupOfATextExpression)
{
    // A countdown's item: its text changes with time, so it is never valid.
    struct Countdown final : QvLib::IText {
        CStringW text{L"3 days"};
        void Write(std::wostream&, int) const override {}
        CStringW GetText() const override { return text; }
        void SetText(const CStringW& value) override { text = value; }
        bool IsEmpty() const override { return text.IsEmpty(); }
        bool IsValid() const override { return false; }
        std::shared_ptr<QvLib::IText> Clone() const override { return std::make_shared<Countdown>(*this); }
    };
    auto countdown = std::make_shared<Countdown>();
    auto content = std::make_shared<QvLib::ContentObjectText>();
    content->SetExternalText(true);
    content->AddTextItem(Txt(L"<b>Sale</b> ends in "), false);
    content->AddTextItem(countdown, false);
    FakeSlideWindow window;
    auto object = PlacedObject(0, 0, 100, 100);
    object->SetWindowInfo(&window, nullptr);
    object->SetTextObject(std::make_unique<QvLib::TextObject>(content));
    // After the first build the countdown changes; the refresh must pick up "2 days" while still
    // reading the bold tags as markup, and must request a repaint.
    object->BuildStateDocuments();

    countdown->text = L"2 days";
    object->RefreshTimedTexts(TestWindow());
    const QvLib::TextDocument* document = object->GetTextDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPlainText().Str(), L"Sale ends in 2 days") << "the tags are not shown as text";
    EXPECT_FALSE(window.repaints.empty());
}

TEST(ObjectBase, StateDocumentsOfAnExternalText)
{
    // A hover text gets its own document, while the clicked state, with no variant, reuses the
    // normal one; a second build keeps the documents already made.
    auto content = std::make_shared<QvLib::ContentObjectText>();
    content->SetExternalText(true);
    content->AddTextItem(Txt(L"Normal"), false);
    content->SetHoverText(Txt(L"Over"));
    Object object;
    object.SetTextObject(std::make_unique<QvLib::TextObject>(content));
    object.BuildStateDocuments();

    QvLib::TextObject& text = *object.GetTextObject();
    const QvLib::TextDocument* normal = text.GetDocument(0, false);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->GetPlainText().Str(), L"Normal");
    ASSERT_NE(text.GetDocument(1, false), normal);
    EXPECT_EQ(text.GetDocument(1, false)->GetPlainText().Str(), L"Over");
    EXPECT_EQ(text.GetDocument(2, false), normal) << "no clicked variant: no clicked document";

    // A document already there is kept.
    const QvLib::TextDocument* hover = text.GetDocument(1, false);
    object.BuildStateDocuments();
    EXPECT_EQ(text.GetDocument(1, false), hover);
    EXPECT_EQ(text.GetDocument(0, false), normal);
}

TEST(ObjectBase, TimedTextsRepaintAChangedClock)
{
    // A clock in the "yyyy" format gets its text on the first tick, so the object's whole box 5,
    // 6, 7, 8 is repainted, yet the call returns false.
    FakeSlideWindow window;
    auto object = PlacedObject(5, 6, 7, 8);
    object->SetWindowInfo(&window, nullptr);
    auto clock = std::make_unique<QvLib::CObjClock>();
    clock->SetClockFormat(Txt(L"yyyy"));
    object->SetClock(std::move(clock));

    // The first tick shows the time: the text changed.
    EXPECT_FALSE(object->RefreshTimedTexts(TestWindow())) << "only a widget's change is reported";
    ASSERT_EQ(window.repaints.size(), 1u);
    EXPECT_TRUE(window.repaints[0].renderAll);
    EXPECT_EQ(window.repaints[0].rect, (QvLib::RectF{5, 6, 7, 8}));
}


TEST(ObjectBase, RefreshTextRebuildsOnlyAfterTheFileChanged)
{
    // RefreshText reads the file into the first document and keeps that same document while the
    // file is unchanged.
    QvTest::TempDir folder;
    const auto file = folder / "news.txt";
    QvTest::WriteFile(file, "Monday");
    auto content = std::make_shared<QvLib::ContentObjectText>();
    content->SetExternalText(true);
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(file.wstring())));
    Object object;
    object.SetTextObject(std::make_unique<QvLib::TextObject>(content));
    QvLib::TextObject& text = *object.GetTextObject();

    object.RefreshText();
    const QvLib::TextDocument* first = text.GetDocument(0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPlainText().Str(), L"Monday");
    object.RefreshText();
    EXPECT_EQ(text.GetDocument(0, false), first) << "unchanged file: the document stays";

    QvTest::WriteFile(file, "Tuesday");
    // Moving the write time an hour on makes the rewrite count as a change even if both writes
    // fell within the file system's time resolution.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
    object.RefreshText();
    ASSERT_NE(text.GetDocument(0, false), nullptr);
    EXPECT_EQ(text.GetDocument(0, false)->GetPlainText().Str(), L"Tuesday");
}

} // namespace
} // namespace QvCommon
