/*
 * Tests the slide object model CObj. They cover which visual parts (image, text, media, web page)
 * an object keeps as others are stored, how a clone copies every part deeply, and how fill, scale,
 * position and wrap settings resolve between the object's own design and its used design. They
 * also cover when text and content count as empty, which post branch targets a feed value may set,
 * and the exact lines the writer emits in legacy and block form. The maker helpers build each part
 * around a fresh content object. WriteObject captures one write at a chosen indent level, and
 * MarkedShape's shape line shows where the writer puts the shape.
 */
#include "Lib/model/SlideObject.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ModelWriting.h"
#include "Lib/model/TextStyleBlock.h"
#include "Lib/reader/ChannelEscape.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using QvLib::BranchObjSlideName;
using QvLib::CObj;
using QvLib::ContentObjectBranch;
using QvLib::ContentObjectBrowser;
using QvLib::ContentObjectImage;
using QvLib::ContentObjectMedia;
using QvLib::ContentObjectReference;
using QvLib::ContentObjectText;
using QvLib::ContentReference;
using QvLib::TextObject;
using QvTest::Txt;
using QvTest::Written;

// ---- part makers ---------------------------------------------------------------------

std::unique_ptr<TextObject> TextPart(const wchar_t* item)
{
    auto content = std::make_shared<ContentObjectText>();
    // A null item leaves the content with no text; the emptiness cases use this to get a text part
    // whose text is empty.
    if (item) content->AddText(item, false);
    return std::make_unique<TextObject>(content);
}

std::unique_ptr<ImagePart> ImageOf(const wchar_t* source)
{
    auto content = std::make_shared<ContentObjectImage>();
    // A null source is left unset, so the part has content but no source; MediaOf and BrowserOf
    // below follow the same rule.
    if (source) content->SetSource(Txt(source));
    return std::make_unique<ImagePart>(content);
}

std::unique_ptr<MediaPart> MediaOf(const wchar_t* source)
{
    auto content = std::make_shared<ContentObjectMedia>();
    if (source) content->SetSource(Txt(source));
    return std::make_unique<MediaPart>(content);
}

std::unique_ptr<BrowserPart> BrowserOf(const wchar_t* source)
{
    auto content = std::make_shared<ContentObjectBrowser>();
    if (source) content->SetSource(Txt(source));
    return std::make_unique<BrowserPart>(content);
}

// Returns the content itself rather than a part, since SetBranchContent takes the content
// directly.
std::shared_ptr<ContentObjectBranch> BranchOf(std::shared_ptr<QvLib::IText> source)
{
    auto content = std::make_shared<ContentObjectBranch>();
    content->SetSource(std::move(source));
    return content;
}

std::unique_ptr<QvLib::TickerPart> TickerOf(const wchar_t* feed)
{
    auto ticker = std::make_shared<QvLib::TickerObject>();
    // Unlike the other makers, this one always sets a source; the shape test clears it afterwards
    // with SetSource(nullptr).
    ticker->SetSource(Txt(feed));
    return std::make_unique<QvLib::TickerPart>(ticker);
}

// The arguments come in a different order from Write's (slideItself, carry, level): level comes
// before carry here, so most calls pass only the object.
std::wstring WriteObject(const CObj& object, bool slideItself = false, int level = 1, StyleWriteCarry* carry = nullptr)
{
    return Written([&](std::wostream& out) { object.Write(out, slideItself, carry, level); });
}

std::wstring TextOf(const std::shared_ptr<QvLib::IText>& value) { return value ? value->GetText().Str() : L"<none>"; }

// A shaped object in miniature: its shape statement is a marker line, so the
// tests see where the writer puts it.
class MarkedShape : public CObj {
public:
    using CObj::CObj;
    // Copies through the copy constructor, so a clone keeps the MarkedShape class that
    // NodeCloneKeepsTheClassOfTheObject checks for.
    std::unique_ptr<CObj> CloneObject() const override { return std::make_unique<MarkedShape>(*this); }

protected:
    void WriteShape(std::wostream& out, int level) const override
    {
        QvUtils::WriteIndent(out, level);
        // The name is written unescaped between quotes, after fixed coordinates; the writer tests
        // match this exact line.
        out << L"RECTANGLE \"" << GetName().Str() << L"\" 1, 2, 3, 4";
        QvLib::EndLine(out);
    }
};

// ---- construction and the parts that exclude each other ------------------------------------

TEST(CObj, NewObjectIsAnEmptyObjectNode)
{
    const CObj object(CStringW(L"Title"));
    EXPECT_EQ(object.GetKind(), TextNode::kObjectNode);
    EXPECT_EQ(object.GetName(), L"Title");
    EXPECT_EQ(object.GetContent(), nullptr);
    EXPECT_NE(object.GetDesignManager(), nullptr);
    // The manager exists from the start but holds no own design until something sets one.
    EXPECT_EQ(object.GetDesignManager()->GetOwnDesign(), nullptr);
    EXPECT_EQ(object.GetDisplayState(), QvLib::OBJECT_STATE_NORMAL);
}

struct PartsPresent {
    bool image, text, media, browser;
    // The defaulted comparison lets EXPECT_EQ check all four flags at once.
    bool operator==(const PartsPresent&) const = default;
};

PartsPresent Present(const CObj& object)
{
    return {object.GetImagePart() != nullptr, object.GetTextObject() != nullptr, object.GetMediaPart() != nullptr,
            object.GetBrowserPart() != nullptr};
}

TEST(CObj, VisualPartsExcludeEachOtherAsTheirKindRequires)
{
    struct Case {
        const char* name;
        std::function<void(CObj&)> store;
        PartsPresent after;
    };
    // Every case starts from an object that holds an image, a text and a web
    // page, and stores one more part.
    const Case cases[] = {
        {"media drops image, text and page",
         [](CObj& o) { o.SetMediaPart(MediaOf(L"a.mp4")); },
         {false, false, true, false}},
        {"page drops image, text and media",
         [](CObj& o) { o.SetBrowserPart(BrowserOf(L"https://x.test/")); },
         {false, false, false, true}},
        {"image keeps text and page", [](CObj& o) { o.SetImagePart(ImageOf(L"b.png")); }, {true, true, false, true}},
        {"text keeps image and page", [](CObj& o) { o.SetTextObject(TextPart(L"b")); }, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObj object;
        object.SetImagePart(ImageOf(L"a.png"));
        object.SetTextObject(TextPart(L"a"));
        object.SetBrowserPart(BrowserOf(L"https://a.test/"));
        // Storing the web page dropped the image and the text stored before it, so they are stored
        // again. The assertion confirms the start state of image, text and page, with no media.
        object.SetImagePart(ImageOf(L"a.png"));
        object.SetTextObject(TextPart(L"a"));
        ASSERT_EQ(Present(object), (PartsPresent{true, true, false, true}));
        // Stores the case's part; only media and web page clear other parts, while image and text
        // leave the page in place.
        c.store(object);
        EXPECT_EQ(Present(object), c.after);
    }
}

TEST(CObj, ImageOrTextStoredAfterMediaKeepTheMedia)
{
    CObj object;
    object.SetImagePart(ImageOf(L"a.png"));
    object.SetTextObject(TextPart(L"a"));
    object.SetBrowserPart(BrowserOf(L"https://a.test/"));
    object.SetMediaPart(MediaOf(L"clip.mp4"));
    EXPECT_EQ(Present(object), (PartsPresent{false, false, true, false}));
    // Image and text stored after the media are kept alongside it; only the web page stays gone.
    object.SetImagePart(ImageOf(L"b.png"));
    object.SetTextObject(TextPart(L"b"));
    EXPECT_EQ(Present(object), (PartsPresent{true, true, true, false}));
    // The media wins as the main content over the image and the text.
    EXPECT_EQ(object.GetContent(), object.GetMediaContent());
}

TEST(CObj, MainContentIsMediaThenImageThenText)
{
    CObj object;
    EXPECT_EQ(object.GetContent(), nullptr);
    object.SetTextObject(TextPart(L"t"));
    // With only a text, the main content is the text content; adding an image moves the main
    // content to the image.
    EXPECT_EQ(object.GetContent(), object.GetTextContent());
    object.SetImagePart(ImageOf(L"i.png"));
    EXPECT_EQ(object.GetContent(), object.GetImagePart()->GetImageContent());
}

// ---- copies ---------------------------------------------------------------------------------------

// One part per row: the source gets the part, the copy's part is changed,
// and the source must not see the change.
TEST(CObj, CloneCopiesEveryPartDeeply)
{
    // give installs one part on the source, change edits that part through the copy, and look
    // reads the value that is compared before and after.
    struct Case {
        const char* part;
        std::function<void(CObj&)> give;
        std::function<void(CObj&)> change;
        std::function<std::wstring(const CObj&)> look;
    };
    const Case cases[] = {
        {"text object", [](CObj& o) { o.SetTextObject(TextPart(L"old")); },
         [](CObj& o) { o.GetTextContent()->AddText(L"new", true); },
         [](const CObj& o) { return o.GetTextContent()->GetConcatenatedItems().Str(); }},
        {"image part", [](CObj& o) { o.SetImagePart(ImageOf(L"old.png")); },
         [](CObj& o) { o.GetImagePart()->GetImageContent()->GetSource()->SetText(L"new.png"); },
         [](const CObj& o) { return TextOf(o.GetImagePart()->GetImageContent()->GetSource()); }},
        {"media part", [](CObj& o) { o.SetMediaPart(MediaOf(L"old.mp4")); },
         [](CObj& o) { o.GetMediaContent()->GetSource()->SetText(L"new.mp4"); },
         [](const CObj& o) { return TextOf(o.GetMediaContent()->GetSource()); }},
        {"browser part", [](CObj& o) { o.SetBrowserPart(BrowserOf(L"https://old.test/")); },
         [](CObj& o) { o.GetBrowserContent()->SetSource(Txt(L"https://new.test/")); },
         [](const CObj& o) { return TextOf(o.GetBrowserContent()->GetSource()); }},
        {"branch content", [](CObj& o) { o.SetBranchContent(BranchOf(Txt(L"Old"))); },
         [](CObj& o) { o.GetBranchContent()->GetSource()->SetText(L"New"); },
         [](const CObj& o) { return TextOf(o.GetBranchContent()->GetSource()); }},
        {"ticker part", [](CObj& o) { o.SetTickerPart(TickerOf(L"old.xml")); },
         [](CObj& o) { o.GetTickerPart()->GetTicker()->SetSeparator(L"+"); },
         [](const CObj& o) { return o.GetTickerPart()->GetTicker()->GetSeparator().Str(); }},
        {"clock",
         [](CObj& o) {
             o.SetClock(std::make_unique<QvLib::CObjClock>());
             o.GetClock()->SetClockFormat(Txt(L"HH:mm"));
         },
         [](CObj& o) { o.GetClock()->GetClockFormat()->SetText(L"h:mm"); },
         [](const CObj& o) { return TextOf(o.GetClock()->GetClockFormat()); }},
        {"time display",
         [](CObj& o) {
             o.SetTimeDisplay(std::make_unique<QvLib::TimeDisplayObject>());
             o.GetTimeDisplay()->SetInput(Txt(L"1700000000"));
         },
         [](CObj& o) { o.GetTimeDisplay()->GetInput()->SetText(L"0"); },
         [](const CObj& o) { return TextOf(o.GetTimeDisplay()->GetInput()); }},
        {"XML widget object",
         [](CObj& o) {
             o.SetXmlWidgetObject(std::make_shared<QvLib::XmlWidgetObject>());
             o.GetXmlWidgetObject()->SetWidgetName(L"News");
         },
         [](CObj& o) { o.GetXmlWidgetObject()->SetWidgetName(L"Sport"); },
         [](const CObj& o) { return o.GetXmlWidgetObject()->GetWidgetName().Str(); }},
        {"text reference", [](CObj& o) { o.SetTextReference(std::make_unique<ContentReference>(L"Src", 2)); },
         [](CObj& o) { o.GetTextReference()->SetKeepSourceDesign(1); },
         [](const CObj& o) { return std::to_wstring(o.GetTextReference()->GetKeepSourceDesign()); }},
        {"branch reference", [](CObj& o) { o.SetBranchReference(std::make_unique<ContentReference>(L"Src", 2)); },
         [](CObj& o) { o.GetBranchReference()->SetKeepSourceDesign(1); },
         [](const CObj& o) { return std::to_wstring(o.GetBranchReference()->GetKeepSourceDesign()); }},
        {"image reference", [](CObj& o) { o.SetImageReference(std::make_unique<ContentReference>(L"Src", 2)); },
         [](CObj& o) { o.GetImageReference()->SetKeepSourceDesign(1); },
         [](const CObj& o) { return std::to_wstring(o.GetImageReference()->GetKeepSourceDesign()); }},
        {"post branch", [](CObj& o) { o.SetPostBranch(std::make_unique<BranchOptions>(Txt(L"https://a.test/"))); },
         [](CObj& o) { o.GetPostBranch()->GetTarget()->SetText(L"https://b.test/"); },
         [](const CObj& o) { return TextOf(o.GetPostBranch()->GetTarget()); }},
        {"hidden branch", [](CObj& o) { o.SetHiddenBranch(std::make_unique<BranchOptions>(Txt(L"https://a.test/"))); },
         [](CObj& o) { o.GetHiddenBranch()->SetOption2(true); },
         [](const CObj& o) { return std::to_wstring(o.GetHiddenBranch()->GetOption2()); }},
        {"design manager", [](CObj& o) { o.GetDesignManager()->SetUsedDesignName(L"Old"); },
         [](CObj& o) { o.GetDesignManager()->SetUsedDesignName(L"New"); },
         [](const CObj& o) { return o.GetDesignManager()->GetUsedDesignName().Str(); }},
        {"own design", [](CObj& o) { o.SetBackgroundColor(1, 2, 3); }, [](CObj& o) { o.ClearBackground(); },
         [](const CObj& o) { return std::to_wstring(o.GetDesignManager()->GetOwnDesign()->GetFill(0)->GetType()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CObj source(CStringW(L"Box"));
        c.give(source);
        const std::wstring before = c.look(source);
        const auto copy = source.CloneObject();
        // The copy must first match the source; otherwise the later check would prove nothing.
        ASSERT_EQ(c.look(*copy), before);
        c.change(*copy);
        // Guards against a change that has no effect, which would make the source check pass even
        // if the part were shared.
        ASSERT_NE(c.look(*copy), before) << "the change must show on the copy";
        // The source still shows the old value, so the copy owns its own object for this part.
        EXPECT_EQ(c.look(source), before);
    }
}

TEST(CObj, CloneCopiesTheBranchAndTheContentReferenceIntoNewParts)
{
    CObj source;
    source.SetBranch(std::make_unique<BranchObjSlideName>(L"Menu"));
    source.SetContentObjectReference(std::make_unique<ContentObjectReference>(L"Weather", 1));
    const auto copy = source.CloneObject();
    ASSERT_NE(copy->GetBranch(), nullptr);
    // The pointers differ while the slide name matches, so the branch was copied into a new
    // object, not shared.
    EXPECT_NE(copy->GetBranch(), source.GetBranch());
    EXPECT_EQ(dynamic_cast<const BranchObjSlideName&>(*copy->GetBranch()).GetName(), L"Menu");
    ASSERT_NE(copy->GetContentObjectReference(), nullptr);
    EXPECT_NE(copy->GetContentObjectReference(), source.GetContentObjectReference());
    EXPECT_EQ(copy->GetContentObjectReference()->GetContentName(), L"Weather");
}

TEST(CObj, CloneStartsNormalWithItsOwnDesignManagerAndKeepsTheSettings)
{
    CObj source(CStringW(L"Box"));
    source.SetDisplayState(QvLib::OBJECT_STATE_CLICKED);
    source.SetDelay(1.5);
    source.SetErase(2.5);
    source.SetChannelMapFlags(3);
    source.SetSlideItself(true);
    source.SetId(7);
    source.SetGlobal(true);
    source.SetBlockForm(true);
    source.SetUnformatContent(1);
    source.SetBackgroundColor(10, 20, 30);

    const auto copy = source.CloneObject();
    // A clone starts in the normal display state even though the source is clicked; the other
    // settings below are kept.
    EXPECT_EQ(copy->GetDisplayState(), QvLib::OBJECT_STATE_NORMAL);
    EXPECT_EQ(source.GetDisplayState(), QvLib::OBJECT_STATE_CLICKED);
    EXPECT_EQ(copy->GetKind(), TextNode::kObjectNode);
    EXPECT_EQ(copy->GetName(), L"Box");
    EXPECT_EQ(copy->GetDelay(), 1.5);
    EXPECT_EQ(copy->GetErase(), 2.5);
    EXPECT_EQ(copy->GetChannelMapFlags(), 3);
    EXPECT_TRUE(copy->IsSlideItself());
    EXPECT_EQ(copy->GetId(), 7);
    EXPECT_TRUE(copy->IsGlobal());
    EXPECT_TRUE(copy->IsBlockForm());
    EXPECT_EQ(copy->GetUnformatContent(), 1);

    ASSERT_NE(copy->GetDesignManager(), source.GetDesignManager());
    copy->SetBackgroundColor(99, 0, 0);
    // The new background colour on the copy does not reach the source's own design, which keeps
    // red 10.
    EXPECT_EQ(source.GetOwnDesign()->GetFill(0)->GetColors().at(0)->GetColor()->GetRed(), 10);
}

TEST(CObj, NodeCloneKeepsTheClassOfTheObject)
{
    const MarkedShape source(CStringW(L"Shape"));
    const std::unique_ptr<TextNode> node = static_cast<const TextNode&>(source).Clone();
    // The clone is made through the TextNode base; a non-null dynamic_cast shows it is still a
    // MarkedShape.
    const auto* copy = dynamic_cast<const MarkedShape*>(node.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), L"Shape");
}

// ---- design and fills --------------------------------------------------------------------------

TEST(CObj, BackgroundFillKindsMapToFillTypes)
{
    // Kinds 0 to 5 map to types 1 to 6, kind 6 to type 10, and kind 7 and any out-of-range kind
    // (-1, 100) to type 7.
    const std::pair<std::int32_t, std::int32_t> kindToType[] = {{0, 1}, {1, 2},  {2, 3}, {3, 4},  {4, 5},
                                                                {5, 6}, {6, 10}, {7, 7}, {-1, 7}, {100, 7}};
    for (const auto& [kind, type] : kindToType) {
        SCOPED_TRACE(kind);
        CObj object;
        // An empty colour list is passed; only the fill type is checked.
        object.SetBackgroundFill(kind, 30, {});
        EXPECT_EQ(object.GetOwnDesign()->GetFill(0)->GetType(), type);
    }
}

TEST(CObj, BackgroundFillReplacesTheColoursWithOpaqueOnes)
{
    CObj object;
    object.SetBackgroundColor(9, 9, 9);
    const std::uint32_t colors[] = {0x00332211, 0xFF665544};
    // The fill replaces the single colour set just before, so the count becomes 2. Each word is
    // read with red in the lowest byte: 0x00332211 gives red 0x11, green 0x22, blue 0x33 and alpha
    // 255.
    object.SetBackgroundFill(2, 30, colors);

    const FillSpec& fill = *object.GetOwnDesign()->GetFill(0);
    EXPECT_EQ(fill.GetType(), 3);
    EXPECT_EQ(fill.GetSteps(), 30);
    EXPECT_EQ(fill.GetColorCount(), 2);
    ASSERT_EQ(fill.GetColors().size(), 2u);
    const auto& first = *fill.GetColors()[0];
    const auto& second = *fill.GetColors()[1];
    EXPECT_EQ((std::vector<int>{first.GetColor()->GetRed(), first.GetColor()->GetGreen(), first.GetColor()->GetBlue(),
                                first.GetAlpha()}),
              (std::vector<int>{0x11, 0x22, 0x33, 255}));
    // The fourth byte is no alpha.
    EXPECT_EQ((std::vector<int>{second.GetColor()->GetRed(), second.GetColor()->GetGreen(),
                                second.GetColor()->GetBlue(), second.GetAlpha()}),
              (std::vector<int>{0x44, 0x55, 0x66, 255}));
}

TEST(CObj, BackgroundColourAndClearSetTypeAndCount)
{
    CObj object;
    const std::uint32_t colors[] = {0x1, 0x2, 0x3};
    object.SetBackgroundFill(1, 40, colors);
    // A plain colour after a three-colour fill resets the type to plain and the count to one.
    object.SetBackgroundColor(10, 20, 30);
    const FillSpec& fill = *object.GetOwnDesign()->GetFill(0);
    EXPECT_EQ(fill.GetType(), FILL_PLAIN);
    EXPECT_EQ(fill.GetColorCount(), 1);
    ASSERT_EQ(fill.GetColors().size(), 1u);
    EXPECT_EQ(fill.GetColors()[0]->GetColor()->GetGreen(), 20);

    // The fill reference taken before the clear is read after it: the test expects the same fill
    // to be changed in place, to none with no colours.
    object.ClearBackground();
    EXPECT_EQ(fill.GetType(), FILL_NONE);
    EXPECT_EQ(fill.GetColorCount(), 0);
}

TEST(CObj, ScaleToFitThrowsWhenNoDesignSetsIt)
{
    CObj object;
    // With neither design setting a scale, the getter throws std::logic_error instead of returning
    // a value.
    EXPECT_THROW(object.GetScaleToFit(), std::logic_error);
    auto used = std::make_shared<QvLib::DesignObject>();
    used->GetStyle().scaleToFit = 2;
    object.GetDesignManager()->SetUsedDesign(used);
    EXPECT_EQ(object.GetScaleToFit(), 2);
    // The own design's 0 wins over the used design's 2, so 0 counts as a set value here.
    object.GetOwnDesign()->GetStyle().scaleToFit = 0;
    EXPECT_EQ(object.GetScaleToFit(), 0);
}

TEST(CObj, BackgroundPositionCodeComesFromTheDesign)
{
    CObj object;
    // With no design setting a position, the code is 0; the used design gives 2, and the own
    // design's 5 then wins.
    EXPECT_EQ(object.GetBackgroundPositionCode(), 0);
    auto used = std::make_shared<QvLib::DesignObject>();
    used->GetImageLayout().GetPosition().SetFromBpos(2);
    object.GetDesignManager()->SetUsedDesign(used);
    EXPECT_EQ(object.GetBackgroundPositionCode(), 2);
    object.GetOwnDesign()->GetImageLayout().GetPosition().SetFromBpos(5);
    EXPECT_EQ(object.GetBackgroundPositionCode(), 5);
}

TEST(CObj, TextWrapPrefersTheOwnDesign)
{
    CObj object;
    // Text wrap starts at 0; the used design gives 1, and the own design's 0 then overrides it.
    EXPECT_EQ(object.GetTextWrap(), 0);
    auto used = std::make_shared<QvLib::DesignObject>();
    used->GetStyle().textWrap = 1;
    object.GetDesignManager()->SetUsedDesign(used);
    EXPECT_EQ(object.GetTextWrap(), 1);
    object.GetOwnDesign()->GetStyle().textWrap = 0;
    EXPECT_EQ(object.GetTextWrap(), 0);
}

TEST(CObj, PartsWalkVisitsOwnFontPathsThenImageMediaTextAndBranch)
{
    QvTest::RecordingVisitor visitor;
    CObj object;
    // CObj's own-design getter returns a design here, although a new object's manager holds none.
    object.GetOwnDesign()->GetStyle().fontPaths.push_back(Txt(L"fonts/own.ttf"));
    auto used = std::make_shared<QvLib::DesignObject>();
    used->GetStyle().fontPaths.push_back(Txt(L"fonts/used.ttf"));
    object.GetDesignManager()->SetUsedDesign(used);
    object.SetImagePart(ImageOf(L"pic.png"));
    auto text = TextPart(L"hello");
    text->GetContent()->SetSource(Txt(L"text.txt"));
    object.SetTextObject(std::move(text));
    object.SetBranchContent(BranchOf(Txt(L"next.html")));
    object.ApplyToParts(&visitor, false, false);
    // The font path of the used design is not visited; only the own design's path comes first,
    // followed by the image source, the text file and the branch target.
    EXPECT_EQ(visitor.seen, (std::vector<std::wstring>{L"fonts/own.ttf", L"pic.png", L"text.txt", L"next.html"}));

    CObj media;
    media.SetMediaPart(MediaOf(L"clip.mp4"));
    media.SetBranchContent(BranchOf(Txt(L"next.html")));
    visitor.seen.clear();
    visitor.rewrites[L"clip.mp4"] = L"cache/clip.mp4";
    // With the third argument true, the visitor's rewrite for clip.mp4 is stored back into the
    // media source; the branch target is visited without being changed.
    media.ApplyToParts(&visitor, false, true);
    EXPECT_EQ(visitor.seen, (std::vector<std::wstring>{L"clip.mp4", L"next.html"}));
    EXPECT_EQ(TextOf(media.GetMediaContent()->GetSource()), L"cache/clip.mp4");
}

// ---- texts and emptiness ----------------------------------------------------------------------

TEST(CObj, TextAndContentEmptiness)
{
    struct Case {
        const char* name;
        std::function<void(CObj&)> give;
        bool textEmpty, contentEmpty;
    };
    // Text counts as non-empty only when the text part holds items. Content counts as non-empty
    // only when an image, media or web page has a source. A branch alone leaves both empty.
    const Case cases[] = {
        {"nothing", [](CObj&) {}, true, true},
        {"text", [](CObj& o) { o.SetTextObject(TextPart(L"Hi")); }, false, true},
        {"empty text", [](CObj& o) { o.SetTextObject(TextPart(nullptr)); }, true, true},
        {"text object without content", [](CObj& o) { o.SetTextObject(std::make_unique<TextObject>(nullptr)); }, true,
         true},
        {"image", [](CObj& o) { o.SetImagePart(ImageOf(L"a.png")); }, true, false},
        {"image without source", [](CObj& o) { o.SetImagePart(ImageOf(nullptr)); }, true, true},
        {"image part without content", [](CObj& o) { o.SetImagePart(std::make_unique<ImagePart>()); }, true, true},
        {"media", [](CObj& o) { o.SetMediaPart(MediaOf(L"a.mp4")); }, true, false},
        {"media without source", [](CObj& o) { o.SetMediaPart(MediaOf(nullptr)); }, true, true},
        {"web page", [](CObj& o) { o.SetBrowserPart(BrowserOf(L"https://a.test/")); }, true, false},
        {"branch only", [](CObj& o) { o.SetBranchContent(BranchOf(Txt(L"x"))); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObj object;
        c.give(object);
        EXPECT_EQ(object.IsTextEmpty(), c.textEmpty);
        EXPECT_EQ(object.IsContentEmpty(), c.contentEmpty);
    }
}

TEST(CObj, MediaContentNeedsASourceThatIsNotEmpty)
{
    CObj object;
    EXPECT_FALSE(object.HasMediaContent());
    object.SetMediaPart(MediaOf(nullptr));
    EXPECT_FALSE(object.HasMediaContent());
    object.SetMediaPart(MediaOf(L""));
    // A source that is present but empty counts as no media content, just as a missing source
    // does.
    EXPECT_FALSE(object.HasMediaContent());
    object.SetMediaPart(MediaOf(L"clip.mp4"));
    EXPECT_TRUE(object.HasMediaContent());
}

TEST(CObj, PlainTextIsTheLaidOutTextElseTheDisplayTextOfTheState)
{
    CObj object;
    EXPECT_EQ(object.GetPlainText(), L"");
    EXPECT_EQ(object.GetDisplayText(), L"");

    object.SetTextObject(TextPart(L"Shown"));
    object.GetTextContent()->SetHoverText(Txt(L"Hovered"));
    EXPECT_EQ(object.GetPlainText(), L"Shown");
    object.SetDisplayState(QvLib::OBJECT_STATE_HOVER);
    // In the hover state, the display text becomes the hover text, and the plain text follows it
    // while no document is laid out.
    EXPECT_EQ(object.GetDisplayText(), L"Hovered");
    EXPECT_EQ(object.GetPlainText(), L"Hovered");
    object.SetDisplayState(QvLib::OBJECT_STATE_NORMAL);

    // A normal document that is built but not laid out does not count; once
    // laid out, its text answers even after the items change.
    object.GetTextObject()->UpdateText();
    // UpdateText builds the normal document, which is index 0; false asks for the existing
    // document without building it.
    QvLib::TextDocument* normal = object.GetTextObject()->GetDocument(0, false);
    ASSERT_NE(normal, nullptr);
    object.GetTextContent()->AddText(L"Changed", true);
    // The document is built but not laid out, so the plain text follows the current items, which
    // AddText with true replaced with "Changed".
    EXPECT_EQ(object.GetPlainText(), L"Changed");
    // Marking the document laid out makes its text answer again, so the plain text goes back to
    // "Shown" although the items changed.
    normal->laidOut = 1;
    EXPECT_EQ(object.GetPlainText(), L"Shown");
}

// ---- post branches bound to feed values -------------------------------------------------------------

TEST(CObj, PostBranchForVariableTakesSlideAndWebTargetsOfTheExactVariable)
{
    struct Case {
        const wchar_t* variable;
        const wchar_t* target;
        const wchar_t* expected; // the post branch target; null for no post branch
    };
    // The accepted targets are slide names, numbers, and http and https URLs, and only for the
    // variable named exactly Link. Other letter case, other names, an empty target, drive paths,
    // file URLs, absolute Unix paths, parent-relative paths and environment-variable paths all
    // leave no post branch.
    const Case cases[] = {
        {L"Link", L"Weather", L"Weather"},
        {L"Link", L"12", L"12"},
        {L"Link", L"https://example.test/page?a=1", L"https://example.test/page?a=1"},
        {L"Link", L"http://example.test/", L"http://example.test/"},
        {L"link", L"Weather", nullptr},
        {L"LINK", L"Weather", nullptr},
        {L"Other", L"Weather", nullptr},
        {L"Link", L"", nullptr},
        {L"Link", L"C:\\Windows\\System32\\calc.exe", nullptr},
        {L"Link", L"file:///etc/passwd", nullptr},
        {L"Link", L"/usr/bin/xterm", nullptr},
        {L"Link", L"..\\..\\secret.chn", nullptr},
        {L"Link", L"%APPDATA%\\x.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CStringA(c.variable).Str() << " " << CStringA(c.target).Str());
        QvTest::CapturingLog log;
        CObj object;
        // The branch content's source is a text variable named Link, which is the name
        // SetPostBranchForVariable matches against.
        object.SetBranchContent(BranchOf(std::make_shared<QvLib::TextVariable>(L"Link")));
        object.SetPostBranchForVariable(c.variable, c.target);
        if (c.expected) {
            ASSERT_NE(object.GetPostBranch(), nullptr);
            EXPECT_EQ(TextOf(object.GetPostBranch()->GetTarget()), c.expected);
            // An accepted target logs nothing; for refused targets, only the missing post branch
            // is checked.
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(object.GetPostBranch(), nullptr);
        }
    }
}

TEST(CObj, PostBranchForVariableLogsARefusedTargetAndKeepsTheBranch)
{
    QvTest::CapturingLog log;
    CObj object;
    object.SetBranchContent(BranchOf(std::make_shared<QvLib::TextVariable>(L"Link")));
    auto post = std::make_unique<BranchOptions>(Txt(L"Start"));
    post->SetOption2(true);
    object.SetPostBranch(std::move(post));

    object.SetPostBranchForVariable(L"Link", L"C:\\Windows\\calc.exe");
    // A refused target leaves the existing post branch untouched and logs one line naming the
    // dropped target.
    EXPECT_EQ(TextOf(object.GetPostBranch()->GetTarget()), L"Start");
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"Post branch: target from feed data dropped: C:\\Windows\\calc.exe"}));

    // An allowed target replaces the target of the record that is there.
    object.SetPostBranchForVariable(L"Link", L"News");
    EXPECT_EQ(TextOf(object.GetPostBranch()->GetTarget()), L"News");
    // The other settings of the existing post branch are kept; only its target changed.
    EXPECT_TRUE(object.GetPostBranch()->GetOption2());
}

TEST(CObj, PostBranchForVariableNeedsABranchHeldByAVariable)
{
    CObj noBranch;
    noBranch.SetPostBranchForVariable(L"Link", L"News");
    EXPECT_EQ(noBranch.GetPostBranch(), nullptr);

    CObj constant;
    constant.SetBranchContent(BranchOf(Txt(L"Link")));
    constant.SetPostBranchForVariable(L"Link", L"News");
    // A constant branch text with the same wording as the variable name does not count; the branch
    // source must be a variable.
    EXPECT_EQ(constant.GetPostBranch(), nullptr);
}

// ---- the writer ---------------------------------------------------------------------------------------

TEST(CObjWrite, ObjectWithoutPartsWritesNothing)
{
    const CObj object(CStringW(L"Empty"));
    // A name alone is not written; an object without parts produces no lines.
    EXPECT_EQ(WriteObject(object), L"");
}

TEST(CObjWrite, EmptyBlockWritesBeginAndEndAtTheSameLevel)
{
    CObj object;
    object.SetBlockForm(true);
    // Level 2 indents by four spaces, and a block with nothing inside still writes its begin and
    // end lines.
    EXPECT_EQ(WriteObject(object, false, 2), L"    OBJECT_BEGIN\n    OBJECT_END\n");
}

TEST(CObjWrite, DelayAndEraseRoundToMilliseconds)
{
    struct Case {
        double seconds;
        const wchar_t* written; // null: no line
    };
    // Seconds are written as milliseconds: 1.2345 becomes 1235, but -1.2345 becomes -1234. A delay
    // of 0 writes no line, while 0.0004 and -0.0004 each write 0, so the skip depends on the
    // seconds and not on the rounded value.
    const Case cases[] = {
        {1.2345, L"1235"}, {0.0004, L"0"},      {0, nullptr},    {2, L"2000"},
        {0.25, L"250"},    {-1.2345, L"-1234"}, {-0.0004, L"0"}, {3600.0006, L"3600001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CObj delay;
        delay.SetDelay(c.seconds);
        CObj erase;
        erase.SetErase(c.seconds);
        const std::wstring line = c.written ? std::wstring(c.written) + L"\n" : L"";
        EXPECT_EQ(WriteObject(delay), c.written ? L"  DELAY " + line : L"");
        EXPECT_EQ(WriteObject(erase), c.written ? L"  ERASE " + line : L"");
    }
}

TEST(CObjWrite, ChannelMapFlagsOnlyWhenPositive)
{
    CObj object;
    object.SetChannelMapFlags(-1);
    // Negative and zero flags write nothing; only a positive value gets a line.
    EXPECT_EQ(WriteObject(object), L"");
    object.SetChannelMapFlags(0);
    EXPECT_EQ(WriteObject(object), L"");
    object.SetChannelMapFlags(3);
    EXPECT_EQ(WriteObject(object), L"  CHANNELMAPFLAGS 3\n");
}

TEST(CObjWrite, BranchReferenceWinsOverBranchContent)
{
    CObj object;
    object.SetBranchContent(BranchOf(Txt(L"fallback")));
    object.SetBranchReference(std::make_unique<ContentReference>(L"", 2));
    // A reference with an empty name is written as BRANCH SLIDE 2 in place of the branch content;
    // clearing it brings the content's quoted target back.
    EXPECT_EQ(WriteObject(object), L"  FLAGS 768\n  BRANCH SLIDE 2\n");
    object.SetBranchReference(nullptr);
    EXPECT_EQ(WriteObject(object), L"  FLAGS 768\n  BRANCH \"fallback\"\n");
}

TEST(CObjWrite, GlobalObjectMarksItsMediaAndItsTickerEach)
{
    CObj object;
    object.SetMediaPart(MediaOf(L"clip.mp4"));
    object.GetMediaContent()->SetEventKind(-1);
    object.SetTickerPart(TickerOf(L"feed.xml"));
    object.SetGlobal(true);
    // The global flag writes IS_GLOBAL 1 twice, once before the media file and once before the
    // ticker. The ticker also writes the direction, speed and pause values a new ticker carries.
    EXPECT_EQ(WriteObject(object), L"  FLAGS 128\n"
                                   L"  IS_GLOBAL 1\n"
                                   L"  MCIFILE \"clip.mp4\"\n"
                                   L"  IS_GLOBAL 1\n"
                                   L"  TICKER \"feed.xml\"\n"
                                   L"  TICKER_DIRECTION \"BottomTop\"\n"
                                   L"  TICKER_SPEED 2\n"
                                   L"  TICKER_PAUSEITEM 1\n");
    object.SetGlobal(false);
    // Once the flag is cleared, neither IS_GLOBAL line is written.
    EXPECT_EQ(WriteObject(object).find(L"IS_GLOBAL"), std::wstring::npos);
}

TEST(CObjWrite, SlideItselfStartsWithTheCommentAndWritesBText)
{
    CObj object;
    object.SetTextObject(TextPart(L"Welcome"));
    // Writing as the slide itself adds the comment line and uses BTEXT instead of TEXT.
    EXPECT_EQ(WriteObject(object, true, 1), L"  %  -- Object (i.e. the Slide itself) --\n"
                                            L"  FLAGS 12320\n"
                                            L"  BTEXT \"Welcome\"\n");
    EXPECT_EQ(WriteObject(object, false, 1), L"  FLAGS 12320\n"
                                             L"  TEXT \"Welcome\"\n");
}

TEST(CObjWrite, NodeWriteUsesTheObjectsOwnSlideItselfFlag)
{
    CObj object;
    object.SetTextObject(TextPart(L"Welcome"));
    object.SetSlideItself(true);
    const std::wstring written =
        Written([&](std::wostream& out) { static_cast<const TextNode&>(object).Write(out, 2, nullptr); });
    EXPECT_EQ(written, L"    %  -- Object (i.e. the Slide itself) --\n"
                       L"    FLAGS 12320\n"
                       L"    BTEXT \"Welcome\"\n");
}

TEST(CObjWrite, UsedDesignNameIsEscapedAndReadsBack)
{
    const CStringW name(L"Big \"red\" ^title");
    CObj object;
    object.GetDesignManager()->SetUsedDesignName(name);
    const std::wstring written = WriteObject(object);
    // A quote is written as ^" and a caret as ^^ inside the quoted name.
    EXPECT_EQ(written, L"  USE_DESIGN \"Big ^\"red^\" ^^title\"\n");

    // The reader's string syntax: the string ends at the first quote that no
    // caret stands before.
    const std::wstring::size_type open = written.find(L'"');
    std::wstring::size_type close = open + 1;
    while (close < written.size() && written[close] != L'"')
        close += written[close] == L'^' ? 2 : 1;
    ASSERT_LT(close, written.size());
    // Unescaping the scanned text must give back the exact name, caret and quotes included.
    EXPECT_EQ(QvLib::UnescapeChannelString(CStringW(written.substr(open + 1, close - open - 1))), name);
    // The string closes at the final quote, right before the newline, and nothing else follows it.
    EXPECT_EQ(written.substr(close), L"\"\n");
}

TEST(CObjWrite, TextReferenceWritesTextOrExtTextAndKeepSourceDesign)
{
    CObj object;
    object.SetTextObject(TextPart(L"ignored"));
    auto reference = std::make_unique<ContentReference>(L"Headline", 1);
    reference->SetKeepSourceDesign(1);
    object.SetTextReference(std::move(reference));
    // The text reference replaces the text items: "ignored" is not written, and keep-source-design
    // 1 is written before the reference.
    EXPECT_EQ(WriteObject(object), L"  FLAGS 12320\n"
                                   L"  KEEPSOURCEDESIGN 1\n"
                                   L"  TEXT SLIDE 1 OBJECT \"Headline\"\n");
    object.GetTextContent()->SetExternalText(true);
    object.GetTextReference()->SetKeepSourceDesign(2);
    // With external text the reference is written as EXTTEXT, and keep-source-design 2 writes no
    // line.
    EXPECT_EQ(WriteObject(object), L"  FLAGS 12320\n"
                                   L"  EXTTEXT SLIDE 1 OBJECT \"Headline\"\n");
}

TEST(CObjWrite, LegacyFormWritesFontsOnlyForTextAndPassesTheCarry)
{
    auto styled = [](CObj& object) {
        StyleBlock& style = object.GetOwnDesign()->GetStyle();
        style.face = L"Arial";
        style.size = QvTest::Num(40);
        style.outline = 0;
    };
    CObj plain;
    styled(plain);
    // In legacy form, a styled object without text writes no font line and nothing else.
    EXPECT_EQ(WriteObject(plain), L"");

    CObj text;
    styled(text);
    text.SetTextObject(TextPart(L"Hi"));
    StyleWriteCarry carry;
    carry.outlineWritten = true;
    // The object before wrote an outline: this one has to undo it.
    EXPECT_EQ(WriteObject(text, false, 1, &carry), L"  FLAGS 12320\n"
                                                   L"  FONT \"Arial\" 40\n"
                                                   L"  OUTLINE 0\n"
                                                   L"  TEXT \"Hi\"\n");

    // A block stands alone: fonts always, no carry.
    plain.SetBlockForm(true);
    carry.outlineWritten = true;
    EXPECT_EQ(WriteObject(plain, false, 1, &carry), L"  OBJECT_BEGIN\n"
                                                    L"    FONT \"Arial\" 40\n"
                                                    L"  OBJECT_END\n");
    // The block wrote no OUTLINE and left the carry as it found it.
    EXPECT_TRUE(carry.outlineWritten);
}

// Every part at once, in block form and with the own design written in
// full: the order of the lines is the order the reader expects.
TEST(CObjWrite, FullObjectInBlockForm)
{
    MarkedShape object(CStringW(L"Full"));
    object.SetBlockForm(true);
    object.GetDesignManager()->SetUsedDesignName(L"Base");
    object.SetChannelMapFlags(2);
    object.SetContentObjectReference(std::make_unique<ContentObjectReference>(L"Weather", 0));
    object.SetImageReference(std::make_unique<ContentReference>(L"Logo", 3));
    // Before the image and the text, which a web page would drop.
    object.SetBrowserPart(BrowserOf(L"https://w.test/"));
    object.SetImagePart(ImageOf(L"back.png"));
    object.SetTextObject(TextPart(L"Hello"));
    object.GetTextContent()->SetSeparator(L"|");
    object.SetBranchContent(BranchOf(Txt(L"Menu")));
    object.SetBackgroundColor(1, 2, 3);
    object.SetHiddenBranch(std::make_unique<BranchOptions>(Txt(L"https://h.test/")));
    object.SetPostBranch(std::make_unique<BranchOptions>(Txt(L"https://p.test/")));
    object.SetTickerPart(TickerOf(L"feed.xml"));
    // Sets the ticker part from a flag bit, which contributes to the FLAGS value expected below.
    object.GetTickerPart()->SetFromFlags(QvLib::TickerPart::kFlagBit);
    object.SetClock(std::make_unique<QvLib::CObjClock>());
    object.GetClock()->SetClockFormat(Txt(L"HH:mm"));
    object.SetXmlWidgetObject(std::make_shared<QvLib::XmlWidgetObject>());
    object.GetXmlWidgetObject()->SetWidgetName(L"News");
    object.SetTimeDisplay(std::make_unique<QvLib::TimeDisplayObject>());
    object.GetTimeDisplay()->SetInput(Txt(L"1700000000"));
    object.SetBranch(std::make_unique<BranchObjSlideName>(L"Next"));
    object.SetDelay(1.5);
    object.SetErase(0.75);
    object.SetUnformatContent(1);

    // In block form the shape is the last line before OBJECT_END. The image reference comes before
    // the image source, and the browser URL comes after the ticker, clock, widget and time lines.
    EXPECT_EQ(WriteObject(object, false, 1), L"  OBJECT_BEGIN\n"
                                             L"    USE_DESIGN \"Base\"\n"
                                             L"    FLAGS 67122016\n"
                                             L"    CHANNELMAPFLAGS 2\n"
                                             L"    USE_CONTENT \"Weather\"\n"
                                             L"    BIMAGE SLIDE 3 OBJECT \"Logo\"\n"
                                             L"    BIMAGE \"back.png\"\n"
                                             L"    SEPARATOR \"|\" \n"
                                             L"    BRANCH \"Menu\"\n"
                                             L"    COLOR 1 2 3 TYPE 0\n"
                                             L"    HIDDENBRANCH \"https://h.test/\"\n"
                                             L"    POSTBRANCH \"https://p.test/\"\n"
                                             L"    TICKER \"feed.xml\"\n"
                                             L"    TICKER_DIRECTION \"BottomTop\"\n"
                                             L"    TICKER_SPEED 2\n"
                                             L"    TICKER_PAUSEITEM 1\n"
                                             L"    CLOCK_FORMAT \"HH:mm\"\n"
                                             L"    USE_WIDGET \"News\"\n"
                                             L"    XML_OFFSET 0\n"
                                             L"    TIME_INPUT \"1700000000\"\n"
                                             L"    BROWSER_URL \"https://w.test/\"\n"
                                             L" SLIDEBRANCH \"Next\"\n"
                                             L"    TEXT \"Hello\"\n"
                                             L"    DELAY 1500\n"
                                             L"    ERASE 750\n"
                                             L"    UNFORMATCONTENT 1\n"
                                             L"    RECTANGLE \"Full\" 1, 2, 3, 4\n"
                                             L"  OBJECT_END\n");
}

TEST(CObjWrite, LegacyShapeComesAfterTheTextFileAndBeforeTheTextItems)
{
    MarkedShape object(CStringW(L"News"));
    object.SetTextObject(TextPart(L"Fallback"));
    object.GetTextContent()->SetSource(Txt(L"news.txt"));
    object.GetTextContent()->SetBeginMarker(L"<b>");
    object.SetDelay(1);
    // In legacy form the shape follows the text-file lines and comes before the TEXT item and the
    // delay.
    EXPECT_EQ(WriteObject(object), L"  FLAGS 12320\n"
                                   L"  TEXTBEGIN \"<b>\"\n"
                                   L"  TEXTPATH \"news.txt\"\n"
                                   L"  RECTANGLE \"News\" 1, 2, 3, 4\n"
                                   L"  TEXT \"Fallback\"\n"
                                   L"  DELAY 1000\n");

    object.SetBlockForm(true);
    // In block form the same object moves the shape to the end of the block, after the delay.
    EXPECT_EQ(WriteObject(object), L"  OBJECT_BEGIN\n"
                                   L"    FLAGS 12320\n"
                                   L"    TEXTBEGIN \"<b>\"\n"
                                   L"    TEXTPATH \"news.txt\"\n"
                                   L"    TEXT \"Fallback\"\n"
                                   L"    DELAY 1000\n"
                                   L"    RECTANGLE \"News\" 1, 2, 3, 4\n"
                                   L"  OBJECT_END\n");
}

TEST(CObjWrite, ShapeClosesABlockAndCompletesALegacyObject)
{
    MarkedShape object(CStringW(L"Box"));
    object.SetTextObject(TextPart(L"Hi"));
    object.SetGlobal(true);
    object.SetTickerPart(TickerOf(L"feed.xml"));
    // With no ticker source, no TICKER line is written, but its direction, speed and pause lines
    // still are.
    object.GetTickerPart()->GetTicker()->SetSource(nullptr);
    object.SetDelay(2);
    object.SetErase(3);
    object.SetUnformatContent(1);

    // Legacy: only TEXT, DELAY and ERASE follow the shape.
    EXPECT_EQ(WriteObject(object, false, 1), L"  FLAGS 12320\n"
                                             L"  IS_GLOBAL 1\n"
                                             L"  TICKER_DIRECTION \"BottomTop\"\n"
                                             L"  TICKER_SPEED 2\n"
                                             L"  TICKER_PAUSEITEM 1\n"
                                             L"  UNFORMATCONTENT 1\n"
                                             L"  RECTANGLE \"Box\" 1, 2, 3, 4\n"
                                             L"  TEXT \"Hi\"\n"
                                             L"  DELAY 2000\n"
                                             L"  ERASE 3000\n");

    // Block: the shape is the last line inside the block.
    object.SetBlockForm(true);
    // In the block, UNFORMATCONTENT moves after ERASE and the shape closes the block; at level 0,
    // OBJECT_BEGIN has no indent and its lines have two spaces.
    EXPECT_EQ(WriteObject(object, false, 0), L"OBJECT_BEGIN\n"
                                             L"  FLAGS 12320\n"
                                             L"  IS_GLOBAL 1\n"
                                             L"  TICKER_DIRECTION \"BottomTop\"\n"
                                             L"  TICKER_SPEED 2\n"
                                             L"  TICKER_PAUSEITEM 1\n"
                                             L"  TEXT \"Hi\"\n"
                                             L"  DELAY 2000\n"
                                             L"  ERASE 3000\n"
                                             L"  UNFORMATCONTENT 1\n"
                                             L"  RECTANGLE \"Box\" 1, 2, 3, 4\n"
                                             L"OBJECT_END\n");

    // The slide's own object has no shape; its lines keep their order.
    object.SetBlockForm(false);
    // The slide's own object writes no shape line and uses BTEXT, keeping the block's order
    // otherwise.
    EXPECT_EQ(WriteObject(object, true, 0), L"%  -- Object (i.e. the Slide itself) --\n"
                                            L"FLAGS 12320\n"
                                            L"IS_GLOBAL 1\n"
                                            L"TICKER_DIRECTION \"BottomTop\"\n"
                                            L"TICKER_SPEED 2\n"
                                            L"TICKER_PAUSEITEM 1\n"
                                            L"BTEXT \"Hi\"\n"
                                            L"DELAY 2000\n"
                                            L"ERASE 3000\n"
                                            L"UNFORMATCONTENT 1\n");
}

} // namespace
