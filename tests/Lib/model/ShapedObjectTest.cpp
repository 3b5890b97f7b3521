/*
 * Exercises the shaped object from hit geometry to its written shape statement. Most tests place
 * an object with PlacedObject or LaidOutPolygon so its box or points carry pixel values. They
 * attach a FakeSlideWindow through SetWindowInfo when scale or repaint requests matter, then query
 * HitTest, IsActiveAt or the display state after OnMouseDown and OnMouseMove. Other groups check
 * objects that were never laid out, which setups give hover and clicked variants, what the clone
 * methods carry over and reset, and the RECTANGLE, ROUNDRECT, ELLIPSE and POLY lines that Write
 * emits, including that they read back.
 */
#include "Lib/model/ShapedObject.h"

#include "DesignTestSupport.h"
#include "ObjectTestSupport.h"
#include "Lib/logic/CoordinateReader.h"
#include "Lib/reader/ChannelEscape.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QvCommon {
namespace {

using QvTest::FakeSlideWindow;
using QvTest::LaidOutPolygon;
using QvTest::Place;
using QvTest::TestWindow;
using QvTest::Txt;

// Gives the object pixel coordinates for left, top, right and bottom through Place, so hit and
// activity checks work without a real layout pass.
std::unique_ptr<Object> PlacedObject(ObjectShape shape, int left, int top, int right, int bottom)
{
    auto object = std::make_unique<Object>();
    object->SetShape(shape);
    Place(*object, left, top, right, bottom);
    return object;
}

// A fill for the hover or clicked state in the object's own design is enough to count as that
// variant, as the design fills row of VariantsTable shows.
void GiveHoverVariant(Object& object) { object.GetOwnDesign()->EnsureFill(QvLib::OBJECT_STATE_HOVER); }
void GiveClickedVariant(Object& object) { object.GetOwnDesign()->EnsureFill(QvLib::OBJECT_STATE_CLICKED); }

// ---- hit geometry ----------------------------------------------------------------------------

struct HitCase {
    const char* what;
    ObjectShape shape;
    // Passed to SetCornerSize; only rounded rows set it, and its pixel radius follows the window's
    // horizontal scale.
    SIZE corner;
    // Becomes the window's scaleX; every row uses 1 except the one showing the corner shrinking at
    // 0.5.
    double scale;
    int x, y;
    bool hit;
};

TEST(ShapedObject, HitTable)
{
    // The object spans 10..110 x 20..70: an ellipse centred at (60, 45) with
    // radii 50 and 25.
    const HitCase cases[] = {
        {"rectangle: top left corner", SHAPE_RECTANGLE, {}, 1, 10, 20, true},
        {"rectangle: bottom right corner", SHAPE_RECTANGLE, {}, 1, 110, 70, true},
        {"rectangle: one beyond the right edge", SHAPE_RECTANGLE, {}, 1, 111, 70, false},
        {"rectangle: one beyond the bottom edge", SHAPE_RECTANGLE, {}, 1, 60, 71, false},
        {"rectangle: one before the left edge", SHAPE_RECTANGLE, {}, 1, 9, 45, false},
        {"rectangle: one above the top edge", SHAPE_RECTANGLE, {}, 1, 60, 19, false},
        {"ellipse: centre", SHAPE_ELLIPSE, {}, 1, 60, 45, true},
        {"ellipse: corner of its rectangle", SHAPE_ELLIPSE, {}, 1, 10, 20, false},
        {"ellipse: far corner of its rectangle", SHAPE_ELLIPSE, {}, 1, 110, 70, false},
        {"ellipse: right end of the wide axis", SHAPE_ELLIPSE, {}, 1, 110, 45, true},
        {"ellipse: top end of the narrow axis", SHAPE_ELLIPSE, {}, 1, 60, 20, true},
        {"ellipse: exactly on the outline", SHAPE_ELLIPSE, {}, 1, 20, 30, true},
        {"ellipse: one outside the outline", SHAPE_ELLIPSE, {}, 1, 19, 30, false},
        // Corner 4 x 2 tenths: radii 20 x 10 at scale 1, corner centre (30, 30).
        {"rounded: cut-away corner", SHAPE_ROUNDRECT, {4, 2}, 1, 10, 20, false},
        {"rounded: where the top edge starts", SHAPE_ROUNDRECT, {4, 2}, 1, 30, 20, true},
        {"rounded: where the left edge starts", SHAPE_ROUNDRECT, {4, 2}, 1, 10, 30, true},
        {"rounded: on the corner arc", SHAPE_ROUNDRECT, {4, 2}, 1, 14, 24, true},
        {"rounded: just outside the corner arc", SHAPE_ROUNDRECT, {4, 2}, 1, 13, 24, false},
        {"rounded: bottom right corner cut away", SHAPE_ROUNDRECT, {4, 2}, 1, 109, 69, false},
        {"rounded: edge middle", SHAPE_ROUNDRECT, {4, 2}, 1, 110, 45, true},
        // At half the horizontal scale the corner is 10 wide: (13, 24) lies inside.
        {"rounded: the corner scales with the window", SHAPE_ROUNDRECT, {4, 2}, 0.5, 13, 24, true},
        {"rounded: no corner is a rectangle", SHAPE_ROUNDRECT, {0, 0}, 1, 10, 20, true},
        {"rounded: corners larger than the object end at its middle", SHAPE_ROUNDRECT, {100, 100}, 1, 60, 20, true},
        {"rounded: oversized corner still cuts the corner", SHAPE_ROUNDRECT, {100, 100}, 1, 12, 22, false},
    };
    // Each row gets its own window and object, so one row's scale or corner never carries into the
    // next. Oversized {100, 100} corners end at the middle, radii 50 x 25, so (12, 22) gives about
    // 0.92 + 0.85 and misses.
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlideWindow window;
        window.scaleX = c.scale;
        auto object = PlacedObject(c.shape, 10, 20, 110, 70);
        object->SetCornerSize(c.corner);
        object->SetWindowInfo(&window, nullptr);
        EXPECT_EQ(object->HitTest(c.x, c.y), c.hit);
    }
}

// Non-zero winding counts a point inside when the outline circles it a net number of times other
// than zero, so the U's notch stays empty while its edge at x 30 and its floor at y 60 still hit.
TEST(ShapedObject, PolygonHitUsesNonZeroWinding)
{
    // A U: the notch between x 30 and 70 above y 60 is inside the box but
    // not the polygon.
    auto u = LaidOutPolygon({{0, 0}, {30, 0}, {30, 60}, {70, 60}, {70, 0}, {100, 0}, {100, 100}, {0, 100}});
    // A pentagram drawn in one stroke: its middle is circled twice, so
    // non-zero winding fills it where even-odd would leave it empty.
    auto star = LaidOutPolygon({{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}});
    // The cases hold references to u and star, which are declared first in the same scope and so
    // outlive the array.
    const struct {
        const char* what;
        const Object& object;
        int x, y;
        bool hit;
    } cases[] = {
        {"U: left arm", *u, 15, 30, true},
        {"U: inside the notch", *u, 50, 30, false},
        {"U: on the notch's edge", *u, 30, 30, true},
        {"U: one into the notch", *u, 31, 30, false},
        {"U: the notch's floor", *u, 50, 60, true},
        {"U: below the notch", *u, 50, 61, true},
        {"U: a corner point", *u, 100, 100, true},
        {"star: middle circled twice", *star, 50, 50, true},
        {"star: a tip", *star, 50, 5, true},
        {"star: between two tips", *star, 20, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.object.HitTest(c.x, c.y), c.hit);
    }
}

// A shape value cast from 9 is none the tests name, and even the middle of its box misses.
TEST(ShapedObject, UnknownShapeIsNeverHit)
{
    auto object = PlacedObject(static_cast<ObjectShape>(9), 0, 0, 100, 100);
    EXPECT_FALSE(object->HitTest(50, 50));
}

TEST(ShapedObject, HiddenObjectIsNeitherHitNorActive)
{
    auto object = PlacedObject(SHAPE_RECTANGLE, 0, 0, 100, 100);
    object->SetBranch(std::make_unique<QvLib::BranchObjSlide>(QvLib::BRANCH_NEXT_SLIDE));
    // Asserting activity first ties the later false results to SetHidden alone; unhiding brings
    // the hit back.
    ASSERT_TRUE(object->IsActiveAt(50, 50));
    object->SetHidden(true);
    EXPECT_FALSE(object->HitTest(50, 50));
    EXPECT_FALSE(object->IsActiveAt(50, 50));
    object->SetHidden(false);
    EXPECT_TRUE(object->HitTest(50, 50));
}

// ---- before the layout -----------------------------------------------------------------------

// A rectangle whose coordinates were never computed, and a polygon whose box
// is known but whose points are not: the pointer passes over both without
// effect, and nothing throws out of the mouse handling.
TEST(ShapedObject, PointerBeforeTheLayoutHitsNothing)
{
    QvTest::CapturingLog log;
    FakeSlideWindow window;
    // Never placed, so its box has no computed coordinates; the polygon below gets a box through
    // Place, but its points keep no pixel values.
    auto unplaced = std::make_unique<Object>();
    auto polygon = std::make_unique<Object>();
    polygon->SetShape(SHAPE_POLY);
    polygon->AddPoint(QvTest::Point(0, 0));
    polygon->AddPoint(QvTest::Point(100, 0));
    polygon->AddPoint(QvTest::Point(50, 100));
    Place(*polygon, 0, 0, 100, 100);

    // Both objects receive everything that would otherwise make them react: a branch, clicked and
    // hover variants, a normal fill and a linked text covering the point tested.
    for (Object* object : {unplaced.get(), polygon.get()}) {
        SCOPED_TRACE(object == polygon.get() ? "polygon" : "rectangle");
        object->SetWindowInfo(&window, nullptr);
        object->SetBranch(std::make_unique<QvLib::BranchObjSlide>(QvLib::BRANCH_NEXT_SLIDE));
        GiveClickedVariant(*object);
        GiveHoverVariant(*object);
        object->GetOwnDesign()->EnsureFill(QvLib::OBJECT_STATE_NORMAL); // a background: the bounds are its own
        auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
        text->SetDocument(0, QvTest::LinkedDocument(L"Weather", 0, 0, 100, 100));
        object->SetTextObject(std::move(text));

        // Starting from true means the false checks can only pass when the calls really return
        // false.
        bool hit = true, active = true;
        EXPECT_NO_THROW(hit = object->HitTest(50, 50));
        EXPECT_NO_THROW(active = object->IsActiveAt(50, 50));
        EXPECT_FALSE(hit);
        EXPECT_FALSE(active);
        EXPECT_NO_THROW(object->OnMouseMove(TestWindow(), 50, 50));
        EXPECT_NO_THROW(object->OnMouseDown(TestWindow(), 50, 50));
        // No state change happened and no repaint request reached the window.
        EXPECT_EQ(object->GetDisplayState(), QvLib::OBJECT_STATE_NORMAL);
        EXPECT_TRUE(window.repaints.empty());
    }
    // Non-empty and non-zero starting values show that GetLinkAt and GetBounds overwrite them with
    // an empty link and an all-zero box.
    CStringW link(L"x");
    EXPECT_NO_THROW(link = unplaced->GetLinkAt(50, 50));
    EXPECT_EQ(link.Str(), L"");
    RECT bounds{1, 1, 1, 1};
    EXPECT_NO_THROW(bounds = unplaced->GetBounds());
    EXPECT_EQ(bounds.left + bounds.top + bounds.right + bounds.bottom, 0);

    // The drawing side still learns that the points are missing.
    try {
        // Unlike the hit test, GetPolygonPoints throws std::logic_error with the Nullable message
        // when the points have no pixels.
        polygon->GetPolygonPoints();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Value of Nullable is not set.");
    }
}

TEST(ShapedObject, PolygonPointsAreTheComputedPixels)
{
    // LaidOutPolygon gives each point its pixel value, and GetPolygonPoints returns them in the
    // order given.
    auto polygon = LaidOutPolygon({{5, 6}, {70, 8}, {30, 90}});
    const auto points = polygon->GetPolygonPoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].x, 70);
    EXPECT_EQ(points[2].y, 90);
}

// ---- what a click does -----------------------------------------------------------------------

TEST(ShapedObject, ActiveTable)
{
    // Each setup is applied alone to a fresh ellipse over 0..100, so each row names one thing that
    // does or does not make a click do something.
    const struct {
        const char* what;
        void (*setup)(Object&);
        bool activeInside;
    } cases[] = {
        {"nothing to do", [](Object&) {}, false},
        {"branch object", [](Object& o) { o.SetBranch(std::make_unique<QvLib::BranchObjSlideName>(CStringW(L"S"))); },
         true},
        {"branch content",
         [](Object& o) {
             auto branch = std::make_shared<QvLib::ContentObjectBranch>();
             branch->SetSource(Txt(L"Weather"));
             o.SetBranchContent(branch);
         },
         true},
        {"empty branch content",
         [](Object& o) {
             // An empty source leaves the branch content inactive, unlike the Weather row.
             auto branch = std::make_shared<QvLib::ContentObjectBranch>();
             branch->SetSource(Txt(L""));
             o.SetBranchContent(branch);
         },
         false},
        {"post branch", [](Object& o) { o.SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Done"))); }, true},
        {"clicked variant", [](Object& o) { GiveClickedVariant(o); }, true},
        {"media played by a click",
         [](Object& o) {
             auto media = std::make_shared<QvLib::ContentObjectMedia>();
             media->SetSource(Txt(L"clip.mp4"));
             // A play value of 1 makes the media active; without SetPlayValue, as in the next row,
             // it is not.
             media->SetPlayValue(1);
             o.SetMediaPart(std::make_unique<MediaPart>(media));
         },
         true},
        {"media that plays by itself",
         [](Object& o) {
             auto media = std::make_shared<QvLib::ContentObjectMedia>();
             media->SetSource(Txt(L"clip.mp4"));
             o.SetMediaPart(std::make_unique<MediaPart>(media));
         },
         false},
    };
    // (2, 2) is outside the ellipse whatever the setup: ((2-50)/50)^2 + ((2-50)/50)^2 = 0.9216 +
    // 0.9216, above 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto object = PlacedObject(SHAPE_ELLIPSE, 0, 0, 100, 100);
        c.setup(*object);
        EXPECT_EQ(object->IsActiveAt(50, 50), c.activeInside);
        EXPECT_FALSE(object->IsActiveAt(2, 2)) << "a corner outside the ellipse";
    }
}

TEST(ShapedObject, TextWithoutBranchIsActiveOnlyOverItsLinks)
{
    // Scale 2 across and 0.5 down; the padding is scaled, but the link's own box is added to the
    // text start as it stands.
    FakeSlideWindow window;
    window.scaleX = 2;
    window.scaleY = 0.5;
    auto object = PlacedObject(SHAPE_RECTANGLE, 100, 100, 300, 200);
    object->SetWindowInfo(&window, nullptr);
    // PADDING 5 scales to 10 across and 2 (2.5 rounded down) down: the text
    // starts at (110, 102); its link covers 20..40 x 0..10 of it.
    object->GetOwnDesign()->GetStyle().padding[0] = QvTest::Num(5);
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetDocument(0, QvTest::LinkedDocument(L"Weather", 20, 0, 40, 10));
    object->SetTextObject(std::move(text));

    // The link is half-open: x 130..149 and y 102..111 are active but x 150 is not, unlike the
    // object's own edges, which HitTable shows are inclusive.
    EXPECT_TRUE(object->IsActiveAt(130, 102));
    EXPECT_TRUE(object->IsActiveAt(149, 111));
    EXPECT_FALSE(object->IsActiveAt(150, 105)) << "right of the link";
    EXPECT_FALSE(object->IsActiveAt(129, 105)) << "left of the link";
    EXPECT_FALSE(object->IsActiveAt(130, 101)) << "above the link";
    EXPECT_FALSE(object->IsActiveAt(200, 150)) << "plain text";

    // A document that is not laid out has no links yet.
    object->GetTextObject()->GetDocument(0, false)->laidOut = 0;
    EXPECT_FALSE(object->IsActiveAt(130, 102));
}

// ---- the display state under the mouse -------------------------------------------------------

TEST(ShapedObject, MouseStateTable)
{
    // Down calls OnMouseDown and Move calls OnMouseMove; states 0, 1 and 2 are normal, hover and
    // clicked, as the case names use them.
    enum Action { Down, Move };
    const struct {
        const char* what;
        // These choose the clicked variant, the hover variant and a post branch, given before the
        // action.
        bool clicked, hover, post;
        std::int32_t from;
        Action action;
        bool inside;
        std::int32_t to;
    } cases[] = {
        {"press on a clicked variant", true, false, false, 0, Down, true, 2},
        {"press from hover", true, true, false, 1, Down, true, 2},
        {"press outside", true, false, false, 0, Down, false, 0},
        {"press without clicked variant", false, true, false, 0, Down, true, 0},
        {"press with a post branch", true, false, true, 0, Down, true, 0},
        {"enter with a hover variant", false, true, false, 0, Move, true, 1},
        {"leave from hover", false, true, false, 1, Move, false, 0},
        {"move within hover", false, true, false, 1, Move, true, 1},
        {"enter without hover variant", true, false, false, 0, Move, true, 0},
        {"leave the clicked state", true, true, false, 2, Move, false, 2},
        {"enter while clicked without clicked variant", false, true, false, 2, Move, true, 2},
        {"leave while clicked without clicked variant", false, true, false, 2, Move, false, 2},
    };
    // In these rows a press inside goes to clicked only with a clicked variant and no post branch;
    // a move goes to hover inside and to normal outside, only with a hover variant; once clicked,
    // moves leave the state alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlideWindow window;
        auto object = PlacedObject(SHAPE_RECTANGLE, 10, 20, 110, 70);
        object->SetWindowInfo(&window, nullptr);
        if (c.clicked) GiveClickedVariant(*object);
        if (c.hover) GiveHoverVariant(*object);
        if (c.post) object->SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Done")));
        object->SetDisplayState(c.from);

        // x 50 lies within the box 10..110 and 200 beyond it; y 40 is within 20..70 either way.
        const int x = c.inside ? 50 : 200;
        if (c.action == Down)
            object->OnMouseDown(TestWindow(), x, 40);
        else
            object->OnMouseMove(TestWindow(), x, 40);

        EXPECT_EQ(object->GetDisplayState(), c.to);
        // A change brings exactly one repaint of the whole object's box, with renderAll and
        // addOffset set, on the window the event came from.
        if (c.to == c.from) {
            EXPECT_TRUE(window.repaints.empty());
        } else {
            // A change repaints the whole object, moved to the slide area.
            ASSERT_EQ(window.repaints.size(), 1u);
            EXPECT_EQ(window.repaints[0].window, TestWindow());
            EXPECT_EQ(window.repaints[0].rect, (QvLib::RectF{10, 20, 110, 70}));
            EXPECT_TRUE(window.repaints[0].renderAll);
            EXPECT_TRUE(window.repaints[0].addOffset);
        }
    }
}

// A post branch overrides the clicked variant on a press, yet it still makes the point active.
TEST(ShapedObject, PostBranchWithClickedVariantStaysNormalOnPressButIsActive)
{
    auto object = PlacedObject(SHAPE_RECTANGLE, 0, 0, 100, 100);
    GiveClickedVariant(*object);
    object->SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Done")));
    object->OnMouseDown(TestWindow(), 50, 50);
    EXPECT_EQ(object->GetDisplayState(), QvLib::OBJECT_STATE_NORMAL);
    EXPECT_TRUE(object->IsActiveAt(50, 50));
}

TEST(ShapedObject, VariantsTable)
{
    // An image part settles both variants when present: named pictures give them, and empty names
    // take them away even though the text part names external files. Without an image part, a
    // clicked text alone yields only the clicked variant.
    const struct {
        const char* what;
        void (*setup)(Object&);
        bool clicked, hover;
    } cases[] = {
        {"none", [](Object&) {}, false, false},
        {"design fills", [](Object& o) { GiveClickedVariant(o), GiveHoverVariant(o); }, true, true},
        {"clicked and hover pictures",
         [](Object& o) {
             auto image = std::make_shared<QvLib::ContentObjectImage>();
             image->SetClickedImage(Txt(L"down.png"));
             image->SetHoverImage(Txt(L"over.png"));
             o.SetImagePart(std::make_unique<ImagePart>(image));
         },
         true, true},
        // An empty picture decides: the external texts are not asked then.
        {"empty pictures over texts",
         [](Object& o) {
             auto image = std::make_shared<QvLib::ContentObjectImage>();
             image->SetClickedImage(Txt(L""));
             image->SetHoverImage(Txt(L""));
             o.SetImagePart(std::make_unique<ImagePart>(image));
             auto content = std::make_shared<QvLib::ContentObjectText>();
             content->SetClickedText(Txt(L"down.txt"));
             content->SetHoverText(Txt(L"over.txt"));
             o.SetTextObject(std::make_unique<QvLib::TextObject>(content));
         },
         false, false},
        {"clicked text only",
         [](Object& o) {
             auto content = std::make_shared<QvLib::ContentObjectText>();
             content->SetClickedText(Txt(L"down.txt"));
             o.SetTextObject(std::make_unique<QvLib::TextObject>(content));
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object object;
        c.setup(object);
        EXPECT_EQ(object.HasClickedVariant(), c.clicked);
        EXPECT_EQ(object.HasHoverVariant(), c.hover);
    }
}

// ---- copies ----------------------------------------------------------------------------------

TEST(ShapedObject, CopyTakesShapeLegacyValuesAndOwnPoints)
{
    // The original is laid out and in the clicked state so the copies show what is reset: the
    // state goes back to normal and the points lose their pixel values.
    auto original = LaidOutPolygon({{0, 0}, {10, 0}, {5, 10}});
    original->SetLegacyDelay(3);
    original->SetLegacyErase(4);
    original->SetName(CStringW(L"Tri"));
    original->SetDisplayState(QvLib::OBJECT_STATE_CLICKED);

    const std::unique_ptr<QvLib::CObj> objectCopy = original->CloneObject();
    const std::unique_ptr<TextNode> nodeCopy = original->Clone();
    // CloneObject and Clone go through the same checks by viewing both copies as TextNode.
    for (const TextNode* copy : {static_cast<const TextNode*>(objectCopy.get()), static_cast<const TextNode*>(nodeCopy.get())}) {
        const auto* object = dynamic_cast<const Object*>(copy);
        ASSERT_NE(object, nullptr) << "a copy is a shaped object";
        EXPECT_EQ(object->GetShape(), SHAPE_POLY);
        EXPECT_EQ(object->GetLegacyDelay(), 3);
        EXPECT_EQ(object->GetLegacyErase(), 4);
        EXPECT_EQ(object->GetName(), L"Tri");
        EXPECT_EQ(object->GetDisplayState(), QvLib::OBJECT_STATE_NORMAL);
        ASSERT_EQ(object->GetPoints().size(), 3u);
        // Each point is a new object holding the same x value, not one shared with the original.
        EXPECT_NE(object->GetPoints()[1].get(), original->GetPoints()[1].get());
        EXPECT_EQ(object->GetPoints()[1]->x->GetValue()->GetValue(), 10);
        EXPECT_FALSE(object->GetPoints()[1]->x->pixel) << "the copy is laid out anew";
    }
    // CloneInstance also yields a shaped object.
    auto instance = original->CloneInstance();
    EXPECT_NE(dynamic_cast<Object*>(instance.get()), nullptr);
}

// ---- the shape statement ---------------------------------------------------------------------

std::unique_ptr<QvLib::DynamicCoordinate> Group(const wchar_t* text)
{
    return QvLib::ParseCoordinateGroup(text, nullptr);
}

std::wstring WrittenShape(const Object& object)
{
    // The whole object is written, and the first line whose text starts with a shape keyword is
    // returned; the sentinel marks that none was written.
    std::wostringstream out;
    object.Write(out, 0, nullptr);
    std::wistringstream lines(out.str());
    std::wstring line;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(L' ');
        if (start == std::wstring::npos) continue;
        for (const wchar_t* keyword : {L"RECTANGLE", L"ROUNDRECT", L"ELLIPSE", L"POLY"})
            if (line.compare(start, std::wcslen(keyword), keyword) == 0) return line;
    }
    return L"(no shape line)";
}

TEST(ShapedObject, ShapeStatementGoldens)
{
    // Golden lines: the name is quoted with ^ before each quote and ^ doubled, plain coordinates
    // appear as numbers and groups in brackets.
    auto plain = std::make_unique<Object>();
    plain->SetName(CStringW(L"Say \"hi\" ^ bye"));
    plain->SetCoordinate(QvLib::EdgeA, std::make_unique<QvLib::DynamicCoordinate>(100));
    plain->SetCoordinate(QvLib::EdgeB, std::make_unique<QvLib::DynamicCoordinate>(-20));
    plain->SetCoordinate(QvLib::EdgeC, Group(L"\"Title\"c+10"));
    plain->SetCoordinate(QvLib::EdgeD, Group(L"100:300"));

    const struct {
        ObjectShape shape;
        const wchar_t* golden;
    } boxed[] = {
        {SHAPE_RECTANGLE, LR"(RECTANGLE "Say ^"hi^" ^^ bye" 100 -20 ["Title"c+10] [100:300])"},
        {SHAPE_ROUNDRECT, LR"(ROUNDRECT "Say ^"hi^" ^^ bye" 100 -20 ["Title"c+10] [100:300] 12 8)"},
        {SHAPE_ELLIPSE, LR"(ELLIPSE "Say ^"hi^" ^^ bye" 100 -20 ["Title"c+10] [100:300])"},
    };
    for (const auto& c : boxed) {
        plain->SetShape(c.shape);
        // The corner size is set on every shape, yet only ROUNDRECT writes it, as 12 8 at the end.
        plain->SetCornerSize(SIZE{12, 8});
        EXPECT_EQ(WrittenShape(*plain), c.golden);
    }

    Object polygon;
    polygon.SetShape(SHAPE_POLY);
    polygon.AddPoint(QvTest::Point(0, 0));
    polygon.AddPoint(std::make_unique<QvLib::DynamicPoint>(Group(L"\"A\"w/2"),
                                                           std::make_unique<QvLib::DynamicCoordinate>(40)));
    polygon.AddPoint(QvTest::Point(80, 0));
    // Each point becomes FROM or TO followed by its x and y, bracketing groups as the box
    // coordinates do.
    EXPECT_EQ(WrittenShape(polygon), LR"(POLY FROM 0 0 TO ["A"w/2] 40 TO 80 0)") << "no name, no blank pair";
    polygon.SetName(CStringW(L"^\"Roof\""));
    // The name ^"Roof" escapes to ^^^"Roof^": the ^ doubles and each quote gains one.
    EXPECT_EQ(WrittenShape(polygon), LR"(POLY "^^^"Roof^"" FROM 0 0 TO ["A"w/2] 40 TO 80 0)");
}

TEST(ShapedObject, ShapeStatementReadsBack)
{
    Object object;
    object.SetShape(SHAPE_ELLIPSE);
    object.SetName(CStringW(L"a \"quoted\" ^name^"));
    object.SetCoordinate(QvLib::EdgeA, Group(L"(\"Logo\"a+5)*2"));
    object.SetCoordinate(QvLib::EdgeB, std::make_unique<QvLib::DynamicCoordinate>(7));
    object.SetCoordinate(QvLib::EdgeC, Group(L":900"));
    object.SetCoordinate(QvLib::EdgeD, Group(L"\"Logo\"d"));

    // Read the line as the channel reader does: the quoted name up to the
    // first unescaped quote, then one coordinate per token.
    const std::wstring line = WrittenShape(object);
    // 9 is the length of ELLIPSE followed by a space and a quote, so the name starts there.
    ASSERT_EQ(line.rfind(L"ELLIPSE \"", 0), 0u) << line;
    std::size_t end = 9;
    while (line[end] != L'"') end += line[end] == L'^' ? 2 : 1;
    // The scan above steps over ^ and the character it escapes, so an escaped quote never ends the
    // name; unescaping the slice must give the name back.
    EXPECT_EQ(QvLib::UnescapeChannelString(CStringW(line.substr(9, end - 9))), object.GetName());

    // Splitting on spaces works because none of these coordinates writes a space; bracketed tokens
    // lose their brackets and are parsed as groups, plain ones as integers.
    std::wistringstream tokens(line.substr(end + 1));
    for (const QvLib::EdgeIndex edge : {QvLib::EdgeA, QvLib::EdgeB, QvLib::EdgeC, QvLib::EdgeD}) {
        std::wstring token;
        ASSERT_TRUE(tokens >> token);
        const auto read = token.front() == L'[' ? Group(token.substr(1, token.size() - 2).c_str())
                                                : std::make_unique<QvLib::DynamicCoordinate>(std::stoi(token));
        ASSERT_NE(read, nullptr) << token;
        // Read-back is judged by writing both coordinates again and comparing the text.
        std::wostringstream again, original;
        read->Write(again);
        object.GetCoordinate(edge)->Write(original);
        EXPECT_EQ(again.str(), original.str());
    }
}

TEST(ShapedObject, LegacyDelayAndEraseFollowTheLegacyShapeAndItsText)
{
    Object object;
    object.SetName(CStringW(L"Late"));
    for (const QvLib::EdgeIndex edge : {QvLib::EdgeA, QvLib::EdgeB, QvLib::EdgeC, QvLib::EdgeD})
        object.SetCoordinate(edge, std::make_unique<QvLib::DynamicCoordinate>(10));
    auto content = std::make_shared<QvLib::ContentObjectText>();
    content->AddText(CStringW(L"Hello"), true);
    object.SetTextObject(std::make_unique<QvLib::TextObject>(content));
    object.SetLegacyDelay(5);
    object.SetLegacyErase(9);

    // The legacy shape reads TEXT, then DELAY, then ERASE right after it.
    std::wostringstream legacy;
    // Without an own delay, the legacy delay and erase follow the TEXT line as DELAY 5 and ERASE
    // 9.
    object.Write(legacy, false, nullptr, 1);
    EXPECT_NE(legacy.str().find(L"RECTANGLE \"Late\" 10 10 10 10\n  TEXT \"Hello\"\n  DELAY 5\n  ERASE 9\n"),
              std::wstring::npos)
        << legacy.str();

    // An own delay wins; in a block the legacy values do not exist.
    object.SetDelay(1.5);
    std::wostringstream own;
    object.Write(own, false, nullptr, 1);
    EXPECT_NE(own.str().find(L"  DELAY 1500\n  ERASE 9\n"), std::wstring::npos) << own.str();
    object.SetDelay(0);
    // Back at a zero own delay, block form drops DELAY entirely, the legacy one included.
    object.SetBlockForm(true);
    std::wostringstream block;
    object.Write(block, false, nullptr, 1);
    EXPECT_EQ(block.str().find(L"DELAY"), std::wstring::npos) << block.str();
}

TEST(ShapedObject, NoShapeLineWithoutCoordinates)
{
    // A name alone is not enough: with no coordinates Write emits no shape line.
    Object rectangle;
    rectangle.SetName(CStringW(L"Loose"));
    EXPECT_EQ(WrittenShape(rectangle), L"(no shape line)");
    Object polygon;
    polygon.SetShape(SHAPE_POLY);
    // EdgeA alone would be a box coordinate; for a polygon it does not lead to a line.
    polygon.SetCoordinate(QvLib::EdgeA, std::make_unique<QvLib::DynamicCoordinate>(1));
    EXPECT_EQ(WrittenShape(polygon), L"(no shape line)") << "a polygon is placed by its points";

    // "POLY FROM 0 0 TO 5" in a channel: the second point has no y.
    polygon.AddPoint(QvTest::Point(0, 0));
    polygon.AddPoint(std::make_unique<QvLib::DynamicPoint>(std::make_unique<QvLib::DynamicCoordinate>(5), nullptr));
    EXPECT_EQ(WrittenShape(polygon), L"(no shape line)") << "a point without both coordinates";
    // Pixels go to the three coordinates that exist, yet the missing y still makes
    // GetPolygonPoints throw.
    polygon.GetPoints()[0]->x->pixel = 0;
    polygon.GetPoints()[0]->y->pixel = 0;
    polygon.GetPoints()[1]->x->pixel = 5;
    EXPECT_THROW(polygon.GetPolygonPoints(), std::logic_error) << "no computed points without both coordinates";
}

} // namespace
} // namespace QvCommon
