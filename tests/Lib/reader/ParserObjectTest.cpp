// The object level of CParser: legacy shapes and OBJECT_BEGIN blocks, the
// object keywords, references, branches, the FLAGS bits spread over the
// parts, the slide's own object, and objects written by the model's writer
// reading back to the same text.
#include "ParserTestSupport.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/References.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextContent.h"

#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace QvLib;
using QvCommon::Object;
using QvCommon::Slide;
using QvParserTest::OnlySlide;
using QvParserTest::Read;
using QvParserTest::Written;

// Wraps object text in one slide named "s", so each test body only needs the object lines.
std::wstring SlideWith(const std::wstring& body) { return L"SLIDE \"s\"\nBEGIN\n" + body + L"\nEND\n"; }

// The objects placed on the slide, in order.
std::vector<std::shared_ptr<Object>> Objects(Slide& slide)
{
    // Keeps slide order. An entry that is not an Object would become null here.
    std::vector<std::shared_ptr<Object>> objects;
    for (const auto& object : slide.GetAllObjects())
        objects.push_back(std::dynamic_pointer_cast<Object>(object));
    return objects;
}

// The texts of the text content's items; none without a text content.
std::vector<std::wstring> Items(const CObj& object)
{
    // Takes only the plain text of each item; an object without text content gives an empty list.
    std::vector<std::wstring> items;
    if (const auto text = object.GetTextContent()) {
        for (const auto& item : text->GetItems())
            items.push_back(item->GetText().Str());
    }
    return items;
}

std::shared_ptr<ContentObjectImage> Image(const CObj& object)
{
    // Null when the object has no image part, or when the part holds no image content.
    return object.GetImagePart() ? object.GetImagePart()->GetImageContent() : nullptr;
}

std::wstring Source(const std::shared_ptr<BaseContentObject>& content)
{
    return content ? content->GetSourceText().Str() : L"<none>";
}

std::optional<int> Value(const DynamicCoordinate* coordinate)
{
    // Gives nullopt both for a missing edge and for an edge that is an expression or range rather
    // than a plain value.
    if (!coordinate) return std::nullopt;
    return coordinate->GetValue() ? std::optional<int>(coordinate->GetValue()->GetValue()) : std::nullopt;
}

// The one object the body places.
struct OneObject {
    // Throws unless the slide holds exactly one placed object, so a parse that splits or drops
    // objects fails loudly. The channel is kept beside the object so tests can still inspect its
    // slide.
    explicit OneObject(const std::wstring& body) : channel(Read(SlideWith(body)))
    {
        const auto objects = Objects(OnlySlide(channel));
        if (objects.size() != 1) throw std::logic_error("expected exactly one object");
        object = objects[0];
    }
    QvParserTest::ReadChannel channel;
    std::shared_ptr<Object> object;
};

TEST(ParserObject, LegacyShapeIsAWholeObject)
{
    // Legacy form: style, shape, TEXT, DELAY and ERASE follow each other without delimiters, and
    // the next shape keyword starts the next object. The rectangle's four edges are a number, a
    // number, a bracket expression and a placeholder.
    auto channel = Read(SlideWith(L"RECTANGLE \"Title\" 100 200 [10+20] $right\n"
                                  L"TEXT \"Hello &amp; welcome\"\nDELAY 5\nERASE 6\n"
                                  L"ELLIPSE 1 2 3 4 ERASE 7"));
    Slide& slide = OnlySlide(channel);
    const auto objects = Objects(slide);
    ASSERT_EQ(objects.size(), 2u);
    const Object& title = *objects[0];
    EXPECT_EQ(title.GetName(), L"Title");
    EXPECT_EQ(title.GetShape(), QvCommon::SHAPE_RECTANGLE);
    EXPECT_EQ(Value(title.GetCoordinate(EdgeA)), 100);
    EXPECT_EQ(Value(title.GetCoordinate(EdgeB)), 200);
    EXPECT_TRUE(title.GetCoordinate(EdgeC));
    // Only $right is registered; [10+20] holds no variable.
    EXPECT_EQ(slide.GetVariables().GetNumberPlaceholders().size(), 1u);
    // The &amp; entity in the text is decoded to a plain ampersand.
    EXPECT_EQ(Items(title), std::vector<std::wstring>{L"Hello & welcome"});
    EXPECT_EQ(title.GetLegacyDelay(), 5);
    EXPECT_EQ(title.GetLegacyErase(), 6);
    EXPECT_FALSE(title.IsBlockForm());
    EXPECT_TRUE(title.GetDesignManager()->GetOwnDesign());

    const Object& ellipse = *objects[1];
    EXPECT_EQ(ellipse.GetShape(), QvCommon::SHAPE_ELLIPSE);
    // The ellipse had no DELAY of its own, so the 5 from the rectangle does not carry over. ERASE
    // 7 written after the ellipse's shape still belongs to it.
    EXPECT_EQ(ellipse.GetLegacyDelay(), 0);
    EXPECT_EQ(ellipse.GetLegacyErase(), 7);
    EXPECT_TRUE(Items(ellipse).empty());
    // Each legacy object also becomes a node of the slide's build tree.
    EXPECT_EQ(slide.GetBuildTree()->GetChildren().size(), 2u);
}

TEST(ParserObject, ShapeForms)
{
    OneObject round(L"ROUNDRECT 1 2 3 4 15 25");
    EXPECT_EQ(round.object->GetShape(), QvCommon::SHAPE_ROUNDRECT);
    // The two numbers after the four edges give the corner width and height.
    EXPECT_EQ(round.object->GetCornerSize().cx, 15);
    EXPECT_EQ(round.object->GetCornerSize().cy, 25);

    // Without FROM the first point is the two coordinates that follow.
    OneObject poly(L"POLY \"p\" 1 2 TO 3 4 TO 5 6 ID 9");
    EXPECT_EQ(poly.object->GetShape(), QvCommon::SHAPE_POLY);
    ASSERT_EQ(poly.object->GetPoints().size(), 3u);
    EXPECT_EQ(Value(poly.object->GetPoints()[2]->x.get()), 5);
    EXPECT_EQ(Value(poly.object->GetPoints()[2]->y.get()), 6);
    EXPECT_FALSE(poly.object->GetCoordinate(EdgeA));
    EXPECT_EQ(OnlySlide(poly.channel).GetId(), 9);

    // With FROM, the tested result is a single point.
    OneObject from(L"POLY FROM 1 2 3 4");
    EXPECT_EQ(from.object->GetPoints().size(), 1u);

    // A coordinate that is no number stays empty; the object is still placed.
    QvTest::CapturingLog log;
    // The string "x" fails as the third edge, but the fourth coordinate 4 is still read into
    // EdgeD. The failure is logged once.
    OneObject missing(L"RECTANGLE \"m\" 1 2 \"x\" 4");
    EXPECT_EQ(Value(missing.object->GetCoordinate(EdgeB)), 2);
    EXPECT_FALSE(missing.object->GetCoordinate(EdgeC));
    EXPECT_EQ(Value(missing.object->GetCoordinate(EdgeD)), 4);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"CParser::ParseCoordinate: Exception"});
}

TEST(ParserObject, TextReadsEveryContinuedItem)
{
    // The writer puts the second and later items on lines of their own.
    OneObject legacy(L"RECTANGLE 0 0 1 1\nTEXT \"one\"\n + \"two\"\n + \"three\"\n");
    EXPECT_EQ(Items(*legacy.object), (std::vector<std::wstring>{L"one", L"two", L"three"}));

    // In a block, TEXT may come before the shape, and the shape keyword ends the item list.
    OneObject block(L"OBJECT_BEGIN\nTEXT \"one\"\n + \"two\"\nRECTANGLE 0 0 1 1\nOBJECT_END");
    EXPECT_EQ(Items(*block.object), (std::vector<std::wstring>{L"one", L"two"}));

    // A later TEXT replaces the items.
    OneObject replaced(L"OBJECT_BEGIN TEXT \"old\" + \"older\" TEXT \"new\" RECTANGLE 0 0 1 1 OBJECT_END");
    EXPECT_EQ(Items(*replaced.object), std::vector<std::wstring>{L"new"});
}

TEST(ParserObject, TextEscapesAreUndoneExactlyOnce)
{
    // In the source, ^" gives a quote and ^^ gives one caret, so ^^^^ becomes ^^. Both legacy and
    // block forms must undo each escape once only.
    const std::vector<std::wstring> expected{L"say \"hi\" ^ ^^x"};
    OneObject legacy(L"RECTANGLE 0 0 1 1 TEXT \"say ^\"hi^\" ^^ ^^^^x\"");
    EXPECT_EQ(Items(*legacy.object), expected);
    OneObject block(L"OBJECT_BEGIN TEXT \"say ^\"hi^\" ^^ ^^^^x\" RECTANGLE 0 0 1 1 OBJECT_END");
    EXPECT_EQ(Items(*block.object), expected);

    // Written and read again, twice: no caret is added on the way.
    std::wstring text = Written(OnlySlide(legacy.channel));
    // Two full write-read cycles show that writing re-escapes exactly what reading undid, so
    // carets do not pile up.
    for (int cycle = 0; cycle < 2; ++cycle) {
        auto channel = Read(text);
        const auto objects = Objects(OnlySlide(channel));
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(Items(*objects[0]), expected);
        text = Written(OnlySlide(channel));
    }
}

TEST(ParserObject, WrittenLegacyLooksReadBackTheSame)
{
    // Style keywords appear once at the start and then change between shapes, e.g. SHADOW 0 0
    // before "b" and a gradient COLOR with STEPS before "c". Writing must reproduce every look
    // exactly.
    auto channel = Read(SlideWith(L"COLOR 255 0 0 BORDER 1 THICKNESS 3 BPEN 0 255 0 FONT \"Serif\" 70 SHADOW 2 3\n"
                                  L"CSPACE 4 JUSTIFY LEFT TOP\n"
                                  L"RECTANGLE \"a\" 0 0 1 1 TEXT \"a\"\n"
                                  L"SHADOW 0 0 RECTANGLE \"b\" 0 0 2 2 TEXT \"b\"\n"
                                  L"COLOR 0 0 255 TO 0 255 0 STEPS 20 TYPE 2 CSPACE 0 ELLIPSE \"c\" 0 0 3 3\n"
                                  L"OUTLINE 2 POLY FROM 1 1 TO 2 2 TEXT \"d\""));
    const std::wstring written = Written(OnlySlide(channel));
    // Written text read again must write identically, so it is a fixed point.
    auto again = Read(written);
    ASSERT_EQ(Objects(OnlySlide(again)).size(), 4u);
    EXPECT_EQ(Written(OnlySlide(again)), written);
    const auto face = [](const Object& object) { return object.GetDesignManager()->GetOwnDesign()->GetStyle().face; };
    // The ellipse, without text, is written without its font: the next
    // object still reads the face carried from the first.
    const std::size_t ellipseStart = written.find(L"TEXT \"b\"");
    const std::wstring ellipseLines = written.substr(ellipseStart, written.find(L"ELLIPSE") - ellipseStart);
    EXPECT_EQ(ellipseLines.find(L"FONT"), std::wstring::npos) << ellipseLines;
    // The POLY still gets "Serif", so the face carried from the first object survives the ellipse
    // that wrote no font.
    EXPECT_EQ(face(*Objects(OnlySlide(again))[3]), L"Serif");
}

TEST(ParserObject, ExternalTextItemsAndPlaceholders)
{
    // EXTTEXT items can mix a string, a counter placeholder with a display pattern in parentheses,
    // and a plain text placeholder.
    OneObject object(L"OBJECT_BEGIN EXTTEXT \"<b>now</b>\" + $SALE(HH:MM:SS left) + $name "
                     L"RECTANGLE 0 0 1 1 OBJECT_END");
    const auto text = object.object->GetTextContent();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->IsExternalText());
    const auto items = text->GetItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetText(), L"<b>now</b>");
    const auto* counter = dynamic_cast<const TextPlaceholder*>(items[1].get());
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->GetName(), L"SALE");
    EXPECT_EQ(counter->GetDisplayPattern(), L"HH:MM:SS left");
    // Both $SALE and $name are registered as text placeholders on the slide.
    EXPECT_EQ(OnlySlide(object.channel).GetVariables().GetTextPlaceholders().size(), 2u);

    // A quote of the markup ended the string early: read on to the end of it.
    OneObject html(L"OBJECT_BEGIN EXTTEXT \"<html><a href=\"x\">y</a></html>\" RECTANGLE 0 0 1 1 OBJECT_END");
    EXPECT_EQ(Items(*html.object), std::vector<std::wstring>{L"<html><a href=\"x\">y</a></html>"});
}

TEST(ParserObject, LegacyShapesCarryTheLookOfTheShapeBefore)
{
    // The first shape sets red and "Serif". The second shape has no style and reuses it. The third
    // changes only the colour. BEGIN before the fourth drops the carried style.
    auto channel = Read(SlideWith(L"COLOR 255 0 0 FONT \"Serif\" 70 RECTANGLE \"red\" 0 0 1 1\n"
                                  L"RECTANGLE \"same\" 0 0 2 2\n"
                                  L"COLOR 0 0 255 RECTANGLE \"blue\" 0 0 3 3\n"
                                  L"BEGIN RECTANGLE \"plain\" 0 0 4 4"));
    const auto objects = Objects(OnlySlide(channel));
    ASSERT_EQ(objects.size(), 4u);
    // Reports the red and blue parts of the first colour of the own design's first fill, plus the
    // font face, or the face alone when no colour is set.
    const auto look = [](const Object& object) {
        const DesignObject* own = object.GetDesignManager()->GetOwnDesign();
        const FillSpec* fill = own ? own->GetFill(0) : nullptr;
        if (!fill || fill->GetColors().empty()) return std::wstring(L"no colour, face ") + own->GetStyle().face.Str();
        const auto color = fill->GetColors()[0]->GetColor();
        return std::to_wstring(color->GetRed()) + L" " + std::to_wstring(color->GetBlue()) + L", face " +
               own->GetStyle().face.Str();
    };
    EXPECT_EQ(look(*objects[0]), L"255 0, face Serif");
    EXPECT_EQ(look(*objects[1]), L"255 0, face Serif");
    EXPECT_EQ(look(*objects[2]), L"0 255, face Serif");
    // After BEGIN the face falls back to Arial and no fill colour is set.
    EXPECT_EQ(look(*objects[3]), L"no colour, face Arial");
    // Each object has a design of its own.
    EXPECT_NE(objects[0]->GetDesignManager()->GetOwnDesign(), objects[1]->GetDesignManager()->GetOwnDesign());
}

TEST(ParserObject, EachObjectShowsItsOwnWidgetElement)
{
    // XML_ELEMENT 2 gives an unnamed widget element. USE_WIDGET names one, both in legacy and
    // block form. The last block asks for none.
    auto channel = Read(SlideWith(L"XML_ELEMENT 2 RECTANGLE \"a\" 0 0 1 1\n"
                                  L"USE_WIDGET \"news\" RECTANGLE \"b\" 0 0 1 1\n"
                                  L"OBJECT_BEGIN USE_WIDGET \"weather\" RECTANGLE \"c\" 0 0 1 1 OBJECT_END\n"
                                  L"OBJECT_BEGIN RECTANGLE \"d\" 0 0 1 1 OBJECT_END"));
    const auto objects = Objects(OnlySlide(channel));
    ASSERT_EQ(objects.size(), 4u);
    ASSERT_TRUE(objects[0]->GetXmlWidgetObject() && objects[1]->GetXmlWidgetObject() &&
                objects[2]->GetXmlWidgetObject());
    // The first two objects each hold their own widget element, not a shared one.
    EXPECT_NE(objects[0]->GetXmlWidgetObject(), objects[1]->GetXmlWidgetObject());
    EXPECT_EQ(objects[0]->GetXmlWidgetObject()->GetWidgetName(), L"");
    EXPECT_EQ(objects[1]->GetXmlWidgetObject()->GetWidgetName(), L"news");
    EXPECT_EQ(objects[2]->GetXmlWidgetObject()->GetWidgetName(), L"weather");
    EXPECT_FALSE(objects[3]->GetXmlWidgetObject());
}

TEST(ParserObject, CompletionMovesEveryPendingPart)
{
    // Media, ticker, clock and time parts are read before the shape and wait until it arrives. The
    // FLAGS value is spread over the media content and the ticker part.
    OneObject media(L"MCIFILE \"v.mp4\" TICKER \"feed.xml\" "
                    L"CLOCK_FORMAT \"HH:mm\" TIME_INPUT \"12:00\" FLAGS 0x4C80082 RECTANGLE 0 0 1 1");
    const Object& o = *media.object;
    const auto content = o.GetMediaContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(Source(content), L"v.mp4");
    // These expectations are set by the FLAGS value; the second object below, read without FLAGS,
    // shows the defaults.
    EXPECT_EQ(content->GetPlayValue(), 1);
    EXPECT_TRUE(content->GetPathMarker());
    EXPECT_TRUE(content->GetWalkFlag());
    EXPECT_TRUE(content->GetKeepQuery());
    EXPECT_TRUE(content->GetMediaFlag1());
    EXPECT_TRUE(content->GetMediaFlag2());
    ASSERT_TRUE(o.GetTickerPart());
    EXPECT_EQ(o.GetTickerPart()->GetFlagBits(), TickerPart::kFlagBit);
    EXPECT_TRUE(o.GetClock());
    EXPECT_TRUE(o.GetTimeDisplay());

    // A web page takes the object's IS_GLOBAL, which stands before the shape.
    OneObject page(L"IS_GLOBAL 1 BROWSER_URL \"http://x\" RECTANGLE 0 0 1 1");
    ASSERT_TRUE(page.object->GetBrowserContent());
    EXPECT_TRUE(page.object->GetBrowserContent()->IsGlobal());
    // In a block, IS_GLOBAL may follow BROWSER_URL and still reaches the content, as long as it
    // comes before the shape.
    OneObject blockPage(L"OBJECT_BEGIN BROWSER_URL \"http://x\" IS_GLOBAL 1 RECTANGLE 0 0 1 1 OBJECT_END");
    ASSERT_TRUE(blockPage.object->GetBrowserContent());
    EXPECT_TRUE(blockPage.object->GetBrowserContent()->IsGlobal());

    // Nothing of it reaches the next object.
    auto channel = Read(SlideWith(L"MCIFILE \"v.mp4\" RECTANGLE 0 0 1 1 RECTANGLE 0 0 2 2"));
    const auto objects = Objects(OnlySlide(channel));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[0]->GetMediaContent());
    EXPECT_FALSE(objects[1]->GetMediaContent());
    // Without FLAGS the play value is 0 and the path marker is clear. The walk flag is set by
    // default.
    EXPECT_EQ(objects[0]->GetMediaContent()->GetPlayValue(), 0);
    EXPECT_FALSE(objects[0]->GetMediaContent()->GetPathMarker());
    EXPECT_TRUE(objects[0]->GetMediaContent()->GetWalkFlag());
}

TEST(ParserObject, ObjectBlock)
{
    // The COLOR before OBJECT_BEGIN is slide-level style, and the BIMAGE after OBJECT_END belongs
    // to the slide rather than to the block.
    OneObject block(L"COLOR 10 20 30 TYPE 0\nOBJECT_BEGIN\n  BIMAGE \"a.png\"\n  RECTANGLE \"box\" 1 2 3 4\nOBJECT_END\n"
                    L"BIMAGE \"bg.png\"");
    EXPECT_TRUE(block.object->IsBlockForm());
    EXPECT_EQ(block.object->GetName(), L"box");
    EXPECT_EQ(Source(Image(*block.object)), L"a.png");
    // A block takes nothing of the style the slide level wrote before it.
    EXPECT_EQ(block.object->GetDesignManager()->GetFill(0), nullptr);
    // What follows the last object describes the slide itself.
    EXPECT_EQ(Source(Image(*OnlySlide(block.channel).GetSlideObject())), L"bg.png");

    // A block without a shape has no place on the slide.
    auto channel = Read(SlideWith(L"OBJECT_BEGIN BIMAGE \"a.png\" OBJECT_END"));
    // The block's BIMAGE is dropped with the block; it does not fall through to the slide object
    // either.
    EXPECT_TRUE(Objects(OnlySlide(channel)).empty());
    EXPECT_EQ(Source(Image(*OnlySlide(channel).GetSlideObject())), L"<none>");
}

TEST(ParserObject, BlockTakesFlagsAndGlobalBeforeItsShapeOnly)
{
    // FLAGS after the shape reaches only the branch content.
    OneObject late(L"OBJECT_BEGIN RECTANGLE 0 0 1 1 BRANCH \"http://x\" FLAGS 0x110 OBJECT_END");
    EXPECT_EQ(late.object->GetFlagsValue(), 0);
    const auto branch = late.object->GetBranchContent();
    ASSERT_TRUE(branch);
    EXPECT_TRUE(branch->GetPathMarker());
    EXPECT_TRUE(branch->GetBranchFlag10());
    EXPECT_FALSE(branch->GetWalkFlag());

    OneObject global(L"OBJECT_BEGIN IS_GLOBAL 1 RECTANGLE 0 0 1 1 OBJECT_END");
    EXPECT_TRUE(global.object->CObj::IsGlobal());
    // IS_GLOBAL after the shape is ignored, while CHANNELMAPFLAGS after the shape is still
    // applied. Position relative to the shape matters per keyword.
    OneObject lateGlobal(L"OBJECT_BEGIN RECTANGLE 0 0 1 1 IS_GLOBAL 1 CHANNELMAPFLAGS 1 OBJECT_END");
    EXPECT_FALSE(lateGlobal.object->CObj::IsGlobal());
    EXPECT_TRUE(lateGlobal.object->GetChannelMapFlag());
    EXPECT_EQ(lateGlobal.object->GetChannelMapFlags(), 1);

    // DELAY and ERASE mean nothing inside a block.
    OneObject timing(L"OBJECT_BEGIN RECTANGLE 0 0 1 1 DELAY 5 ERASE 6 OBJECT_END");
    EXPECT_EQ(timing.object->GetLegacyDelay(), 0);
    EXPECT_EQ(timing.object->GetLegacyErase(), 0);
}

TEST(ParserObject, FlagsBitsSpreadOverTheParts)
{
    // Bits 5, 6, 8, 9, 11, 14 set; 12, 13, 15, 16, 17 clear; bits 0-3 shift out.
    OneObject object(L"BIMAGE \"i.png\" BRANCH \"b\" FLAGS 0x4B6F RECTANGLE 0 0 1 1 TEXT \"t\"");
    const CObj& o = *object.object;
    const auto text = o.GetTextContent();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->GetPathMarker());
    EXPECT_TRUE(text->GetWalkFlag());
    EXPECT_TRUE(text->GetStripMarkup());
    EXPECT_TRUE(text->GetBeginMatchCase());
    EXPECT_TRUE(text->GetEndMatchCase());
    EXPECT_TRUE(text->GetKeepBegin());
    EXPECT_FALSE(text->GetKeepEnd());
    const auto image = Image(*object.object);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->GetPathMarker());
    EXPECT_TRUE(image->GetWalkFlag());
    const auto branch = o.GetBranchContent();
    ASSERT_TRUE(branch);
    EXPECT_TRUE(branch->GetPathMarker());
    EXPECT_TRUE(branch->GetWalkFlag());
    EXPECT_FALSE(branch->GetBranchFlag10());
    EXPECT_FALSE(branch->GetBranchFlag400());
    // The object keeps FLAGS shifted right by four, e.g. 0x4B6F >> 4 = 0x4B6.
    EXPECT_EQ(object.object->GetFlagsValue(), 0x4B6F >> 4);

    // A second value flips the tested bits, checking that each flag follows its own bit rather
    // than a shared default.
    OneObject clear(L"BIMAGE \"i.png\" BRANCH \"b\" FLAGS 0x3F410 RECTANGLE 0 0 1 1 TEXT \"t\"");
    const auto clearText = clear.object->GetTextContent();
    EXPECT_FALSE(clearText->GetPathMarker());
    EXPECT_FALSE(clearText->GetWalkFlag());
    EXPECT_FALSE(clearText->GetBeginMatchCase());
    EXPECT_FALSE(clearText->GetEndMatchCase());
    EXPECT_TRUE(clearText->GetKeepEnd());
    EXPECT_FALSE(Image(*clear.object)->GetWalkFlag());
    EXPECT_TRUE(clear.object->GetBranchContent()->GetBranchFlag10());
    EXPECT_TRUE(clear.object->GetBranchContent()->GetBranchFlag400());
    EXPECT_FALSE(clear.object->GetBranchContent()->GetPathMarker());
}

// One line of branch keywords, paired with the checks its parsed object must pass.
struct BranchCase {
    const wchar_t* line;
    std::function<void(const Object&)> check;
};

TEST(ParserObject, Branches)
{
    // For the exact player-action names, the branch becomes a BranchObjSlide of the given kind and
    // no branch content is made.
    const auto playerAction = [](std::int32_t kind) {
        return [kind](const Object& o) {
            const auto* branch = dynamic_cast<const BranchObjSlide*>(o.GetBranch());
            ASSERT_TRUE(branch);
            EXPECT_EQ(branch->GetKind(), kind);
            EXPECT_FALSE(o.GetBranchContent());
        };
    };
    // Any other text becomes branch content with that source, and no branch object.
    const auto branchValue = [](const wchar_t* value) {
        return [value](const Object& o) {
            EXPECT_FALSE(o.GetBranch());
            EXPECT_EQ(Source(o.GetBranchContent()), value);
        };
    };
    const BranchCase cases[] = {
        {L"BRANCH \"Next Slide\"", playerAction(BRANCH_NEXT_SLIDE)},
        {L"BRANCH \"Close\"", playerAction(BRANCH_CLOSE)},
        {L"BRANCH \"slide id 12\"",
         [](const Object& o) {
             const auto* branch = dynamic_cast<const BranchObjSlideId*>(o.GetBranch());
             ASSERT_TRUE(branch);
             EXPECT_EQ(branch->GetSlideId(), 12);
         }},
        {L"BRANCH \"Slide ID\"",
         [](const Object& o) {
             EXPECT_FALSE(o.GetBranch());
             EXPECT_FALSE(o.GetBranchContent());
         }},
        {L"BRANCH \"next slide\"", branchValue(L"next slide")},
        {L"BRANCH \"http://example.com/?a=1&amp;b=2\"", branchValue(L"http://example.com/?a=1&b=2")},
        {L"BRANCH $target",
         [](const Object& o) {
             ASSERT_TRUE(o.GetBranchContent());
             const auto* target = dynamic_cast<const TextPlaceholder*>(o.GetBranchContent()->GetSource().get());
             ASSERT_TRUE(target);
             EXPECT_EQ(target->GetName(), L"target");
         }},
        {L"BRANCH SLIDE [2/5] OBJECT \"x\"",
         [](const Object& o) {
             const ContentReference* reference = o.GetBranchReference();
             ASSERT_TRUE(reference);
             EXPECT_TRUE(reference->IsTwoPart());
             EXPECT_EQ(reference->GetFirst(), 2);
             EXPECT_EQ(reference->GetSecond(), 5);
             EXPECT_EQ(reference->GetObjectName(), L"");
         }},
        {L"SLIDEBRANCH \"Menu\"",
         [](const Object& o) {
             const auto* branch = dynamic_cast<const BranchObjSlideName*>(o.GetBranch());
             ASSERT_TRUE(branch);
             EXPECT_FALSE(dynamic_cast<const BranchObjSubchannel*>(branch));
             EXPECT_EQ(branch->GetName(), L"Menu");
         }},
        {L"SUBCHANNELBRANCH \"Sports\"",
         [](const Object& o) {
             const auto* branch = dynamic_cast<const BranchObjSubchannel*>(o.GetBranch());
             ASSERT_TRUE(branch);
             EXPECT_EQ(branch->GetName(), L"Sports");
         }},
        {L"HIDDEN_OPTIONS 7 HIDDENBRANCH \"run.exe\" POSTBRANCH \"post\" POST_OPTIONS 7",
         [](const Object& o) {
             ASSERT_TRUE(o.GetHiddenBranch() && o.GetPostBranch());
             EXPECT_EQ(o.GetHiddenBranch()->GetTarget()->GetText(), L"run.exe");
             EXPECT_TRUE(o.GetHiddenBranch()->GetOption1());
             EXPECT_TRUE(o.GetHiddenBranch()->GetOption2());
             EXPECT_FALSE(o.GetHiddenBranch()->GetOption4());
             EXPECT_EQ(o.GetPostBranch()->GetTarget()->GetText(), L"post");
             EXPECT_TRUE(o.GetPostBranch()->GetOption4());
         }},
    };
    // Each case is wrapped in its own block with a rectangle, so exactly one object is placed.
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line);
        OneObject object(L"OBJECT_BEGIN " + std::wstring(c.line) + L" RECTANGLE 0 0 1 1 OBJECT_END");
        c.check(*object.object);
    }
}

TEST(ParserObject, ContentAspect)
{
    // Upper-case A, B and C give 0 to 2, lower-case b gives 3, and a quoted letter reads like the
    // bare one.
    const std::pair<const wchar_t*, int> cases[] = {{L"A", 0}, {L"B", 1}, {L"C", 2}, {L"b", 3}, {L"\"A\"", 0}};
    for (const auto& [word, aspect] : cases) {
        SCOPED_TRACE(::testing::Message() << word);
        OneObject object(L"OBJECT_BEGIN CONTENTASPECT " + std::wstring(word) + L" RECTANGLE 0 0 1 1 OBJECT_END");
        EXPECT_EQ(object.object->GetContentAspect(), aspect);
    }
}

TEST(ParserObject, ReferencesAndUsedParts)
{
    // One block carries a text reference, an image reference with a two-part slide, a used design,
    // a content reference and UNFORMATCONTENT together. Each must land on its own part.
    OneObject text(L"OBJECT_BEGIN TEXT SLIDE 2 OBJECT \"Title &amp; more\" KEEPSOURCEDESIGN 1 "
                   L"BIMAGE SLIDE [1/3] OBJECT \"Photo\" USE_DESIGN \"Big\" USE_CONTENT \"promo\" SLIDE 4 "
                   L"UNFORMATCONTENT 1 RECTANGLE 0 0 1 1 OBJECT_END");
    const Object& o = *text.object;
    ASSERT_TRUE(o.GetTextReference());
    EXPECT_EQ(o.GetTextReference()->GetFirst(), 2);
    // Names of references are taken as written.
    EXPECT_EQ(o.GetTextReference()->GetObjectName(), L"Title &amp; more");
    EXPECT_EQ(o.GetTextReference()->GetKeepSourceDesign(), 1);
    ASSERT_TRUE(o.GetImageReference());
    EXPECT_TRUE(o.GetImageReference()->IsTwoPart());
    EXPECT_EQ(o.GetImageReference()->GetObjectName(), L"Photo");
    EXPECT_EQ(o.GetDesignManager()->GetUsedDesignName(), L"Big");
    ASSERT_TRUE(o.GetContentObjectReference());
    EXPECT_EQ(o.GetContentObjectReference()->GetContentName(), L"promo");
    EXPECT_EQ(o.GetContentObjectReference()->GetFirst(), 4);
    EXPECT_EQ(o.GetUnformatContent(), 1);

    // Without SLIDE the slide part is 0 and the token is read on.
    OneObject local(L"OBJECT_BEGIN USE_CONTENT \"promo\" KEEPSOURCEDESIGN 1 RECTANGLE 0 0 1 1 OBJECT_END ID 5");
    ASSERT_TRUE(local.object->GetContentObjectReference());
    EXPECT_TRUE(local.object->GetContentObjectReference()->IsUnset());
    EXPECT_EQ(OnlySlide(local.channel).GetId(), 5);
    // KEEPSOURCEDESIGN without a text reference is forgotten with the object.
    OneObject next(L"OBJECT_BEGIN KEEPSOURCEDESIGN 1 RECTANGLE 0 0 1 1 OBJECT_END "
                   L"TEXT SLIDE 1 OBJECT \"x\"");
    ASSERT_TRUE(OnlySlide(next.channel).GetSlideObject()->GetTextReference());
    EXPECT_EQ(OnlySlide(next.channel).GetSlideObject()->GetTextReference()->GetKeepSourceDesign(), 0);
}

TEST(ParserObject, FilePathVariablesAreMarked)
{
    // Both variables are text variables. Only $photo, used as an image source, is marked as a file
    // path; $caption, used as a hidden branch, is not.
    auto channel = Read(SlideWith(L"VAR_BEGIN TEXT $photo {\"a.png\"} TEXT $caption {\"c\"} VAR_END\n"
                                  L"OBJECT_BEGIN BIMAGE $photo HIDDENBRANCH $caption RECTANGLE 0 0 1 1 OBJECT_END"));
    const auto paths = OnlySlide(channel).GetVariables().GetPathTextVariables();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->GetName(), L"photo");
}

TEST(ParserObject, TheSlideItselfTakesWhatFollowsTheLastObject)
{
    // Everything after the rectangle describes the slide itself: FLAGS, BRANCH, references and
    // IS_GLOBAL.
    auto channel = Read(SlideWith(L"RECTANGLE \"a\" 1 2 3 4\nFLAGS 0x300 BRANCH \"Menu\" TEXT SLIDE 1 "
                                  L"BIMAGE SLIDE 2 IS_GLOBAL 1"));
    Slide& slide = OnlySlide(channel);
    const auto own = slide.GetSlideObject();
    ASSERT_EQ(Objects(slide).size(), 1u);
    EXPECT_NE(own, Objects(slide)[0]);
    // The slide object is not the rectangle and keeps its default size of 6400 by 4800.
    EXPECT_EQ(Value(own->GetCoordinate(EdgeC)), 6400);
    EXPECT_EQ(Value(own->GetCoordinate(EdgeD)), 4800);
    EXPECT_EQ(Source(own->GetBranchContent()), L"Menu");
    EXPECT_TRUE(own->GetBranchContent()->GetPathMarker());
    EXPECT_TRUE(own->GetTextReference());
    EXPECT_TRUE(own->GetImageReference());
    EXPECT_TRUE(own->CObj::IsGlobal());
    EXPECT_TRUE(own->GetDesignManager()->GetOwnDesign());
    // The trailing BRANCH went to the slide, not back to the last object.
    EXPECT_FALSE(Objects(slide)[0]->GetBranchContent());
}

TEST(ParserObject, WrittenObjectsReadBackTheSame)
{
    auto channel =
        Read(SlideWith(L"RECTANGLE \"Legacy ^\"one^\"\" 10 20 [$w/2] 40\n"
                       L"TEXT \"a\" + \"b^^\"\nDELAY 3\nERASE 4\n"
                       L"IF (x)\n"
                       L"OBJECT_BEGIN\n"
                       L"  USE_DESIGN \"Big\"\n"
                       L"  FLAGS 0x4B20\n"
                       L"  CHANNELMAPFLAGS 1\n"
                       L"  USE_CONTENT \"promo\" SLIDE [1/2]\n"
                       L"  BIMAGE SLIDE -1 OBJECT \"Photo\"\n"
                       L"  BRANCH \"Slide ID 4\"\n"
                       L"  HIDDENBRANCH \"h\" HIDDEN_OPTIONS 3\n"
                       L"  POSTBRANCH $p POST_OPTIONS 4\n"
                       L"  EXTTEXT \"<b>x</b>\" + $SALE(HH:MM left)\n"
                       L"  UNFORMATCONTENT 1\n"
                       L"  POLY \"shape\" FROM 1 2 TO 3 4 TO [5+1] 6\n"
                       L"OBJECT_END\n"
                       L"ELSE\n"
                       L"ROUNDRECT 1 2 3 4 5 6\n"
                       L"TEXT SLIDE 3 OBJECT \"T\" KEEPSOURCEDESIGN 1\n"
                       L"ENDIF\n"
                       L"OBJECT_BEGIN BRANCH SLIDE 2 SUBCHANNELBRANCH \"Sports\" ELLIPSE 0 0 9 9 OBJECT_END\n"
                       L"OBJECT_BEGIN FLAGS 0x710 BRANCH \"http://x\" RECTANGLE 0 0 5 5 OBJECT_END\n"
                       L"FLAGS 0x300 BRANCH \"Menu\""));
    const std::wstring written = Written(OnlySlide(channel));
    // The writer indents by nesting, so objects inside IF and ELSE are deeper than top-level ones.
    // FLAGS is written in decimal: 0x710 = 1808 and 0x300 = 768.
    for (const wchar_t* line : {L"  RECTANGLE \"Legacy ^\"one^\"\" 10 20 [$w/2] 40\n  TEXT \"a\"\n + \"b^^\"\n",
                                L"      BIMAGE SLIDE -1 OBJECT \"Photo\"\n", L"BRANCH \"Slide ID 4\"\n",
                                L"      EXTTEXT \"<b>x</b>\" + $SALE(HH:MM left)\n",
                                L"    ROUNDRECT 1 2 3 4 5 6\n    TEXT SLIDE 3 OBJECT \"T\"\n", L"    BRANCH SLIDE 2\n",
                                L"    FLAGS 1808\n    BRANCH \"http://x\"\n", L"  FLAGS 768\n  BRANCH \"Menu\"\n"}) {
        EXPECT_NE(written.find(line), std::wstring::npos) << line;
    }
    auto again = Read(written);
    // Reading the written text and writing it again gives the same text. The five objects are the
    // legacy rectangle, the POLY block, the ROUNDRECT, the ELLIPSE block and the last rectangle
    // block.
    EXPECT_EQ(Written(OnlySlide(again)), written);
    EXPECT_EQ(Objects(OnlySlide(again)).size(), 5u);
}

} // namespace
