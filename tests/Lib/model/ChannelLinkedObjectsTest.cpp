// Binding what objects borrow from other slides and from their own slide.
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/ObjectServices.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/References.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Utils/CapturingLog.h"

#include "ChannelTestSupport.h"
#include "SlideTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using QvCommon::Object;
using QvCommon::Slide;
using QvSlideTest::MakeObject;
using QvSlideTest::MakeTextObject;

// Two slides: the one being linked ("here") and its neighbour ("there"),
// which slide references 1 and -1 reach.
class LinkTest : public ::testing::Test {
protected:
    // Step map for here: offset 0 is here itself, and both 1 and -1 lead to there. Any other
    // offset, such as 5, has no entry and reaches no slide.
    LinkTest()
    {
        here->SetId(1);
        there->SetId(2);
        maps.GetStepMaps()[here.get()] = {{0, here.get()}, {1, there.get()}, {-1, there.get()}};
        // Offsets in a reference are looked up in the current slide's step map, so here must be
        // current.
        maps.SetCurrentSlide(here.get());
    }

    // Returns the object so the test keeps a handle to it after it joins the slide's build tree.
    std::shared_ptr<Object> Add(Slide& slide, std::shared_ptr<Object> object)
    {
        slide.AddObjectToBuildTree(object);
        return object;
    }

    // Only here is resolved; there serves only as the source that here's references point at.
    void Resolve() { here->ResolveLinkedObjects(&maps, nullptr, maps); }

    // Reads the text of state 0 without the flag, the text a linked target is checked by. It needs
    // a text object, so it is used only on objects that have one.
    static CStringW TextOf(const Object& object) { return object.GetTextObject()->GetStateText(0, false); }

    // Builds a named content object with a text part when text is non-null and an empty media part
    // when media is set: the two parts that content binding can take.
    static std::shared_ptr<QvLib::ContentObject> Content(const wchar_t* name, const wchar_t* text, bool media)
    {
        auto content = std::make_shared<QvLib::ContentObject>();
        content->SetName(CStringW(name));
        if (text) {
            auto textContent = std::make_shared<QvLib::ContentObjectText>();
            textContent->AddText(CStringW(text), false);
            content->SetTextContent(textContent);
        }
        if (media) content->SetMediaContent(std::make_shared<QvLib::ContentObjectMedia>());
        return content;
    }

    std::shared_ptr<Slide> here = std::make_shared<Slide>();
    std::shared_ptr<Slide> there = std::make_shared<Slide>();
    QvLib::SlideMapManager maps;
};

// referenced is the name in the reference, sourceName the name of the object on the neighbour
// slide, and expected the target's text: borrowed when the names match, own when they do not.
struct NameCase {
    const wchar_t* referenced;
    const wchar_t* sourceName;
    const wchar_t* expected;
};

class LinkTextNameTest : public LinkTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LinkTextNameTest, FindsTheSourceObjectWithoutRegardToCase)
{
    const NameCase& c = GetParam();
    const auto target = Add(*here, MakeTextObject(L"target", {L"own"}));
    // Offset 1 reaches the neighbour slide through the step map.
    target->SetTextReference(std::make_unique<QvLib::ContentReference>(CStringW(c.referenced), 1));
    Add(*there, MakeTextObject(c.sourceName, {L"borrowed"}));
    Resolve();
    EXPECT_EQ(TextOf(*target), CStringW(c.expected));
}

// Matching folds case beyond ASCII: ÄRGER finds ärger and ſign finds SIGN, but Logo does not find
// the longer Logos, so the target keeps its own text.
INSTANTIATE_TEST_SUITE_P(Table, LinkTextNameTest,
                         ::testing::Values(NameCase{L"Logo", L"logo", L"borrowed"},
                                           NameCase{L"ÄRGER", L"ärger", L"borrowed"},
                                           NameCase{L"ΟΔΟΣ", L"οδος", L"borrowed"}, // final sigma folds to sigma
                                           NameCase{L"ſign", L"SIGN", L"borrowed"},
                                           NameCase{L"Logo", L"Logos", L"own"}));

// The two external flags are set on the target's and the source's text content, keepSourceDesign
// is stored on the reference, expected is the text shown, and takesSourceDesign tells whether the
// target ends up with the source's design manager.
struct DesignCase {
    bool targetExternal, sourceExternal;
    std::int32_t keepSourceDesign;
    const wchar_t* expected;
    bool takesSourceDesign;
};

class LinkTextDesignTest : public LinkTest, public ::testing::WithParamInterface<DesignCase> {};

TEST_P(LinkTextDesignTest, ExternalTextsAndKeepSourceDesign)
{
    const DesignCase& c = GetParam();
    const auto target = Add(*here, MakeTextObject(L"target", {L"own"}));
    target->GetTextContent()->SetExternalText(c.targetExternal);
    auto reference = std::make_unique<QvLib::ContentReference>(CStringW(L"source"), -1);
    reference->SetKeepSourceDesign(c.keepSourceDesign);
    target->SetTextReference(std::move(reference));
    const auto source = Add(*there, MakeTextObject(L"source", {L"<b>Hi</b>"}));
    source->GetTextContent()->SetExternalText(c.sourceExternal);
    Resolve();

    EXPECT_EQ(TextOf(*target), CStringW(c.expected));
    EXPECT_EQ(target->GetTextObject()->GetDesign() == source->GetDesignManager(), c.takesSourceDesign);
}

// keepSourceDesign matters only when both texts are external. With 0 the tags are stripped and the
// target keeps its design; 1 and 2 keep the tags and take the source's design. When either side is
// not external, the tags stay and the design is not taken.
INSTANTIATE_TEST_SUITE_P(Table, LinkTextDesignTest,
                         ::testing::Values(DesignCase{true, true, 0, L"Hi", false},
                                           DesignCase{true, true, 1, L"<b>Hi</b>", true},
                                           DesignCase{true, true, 2, L"<b>Hi</b>", true},
                                           DesignCase{true, false, 1, L"<b>Hi</b>", false},
                                           DesignCase{false, true, 1, L"<b>Hi</b>", false}));

TEST_F(LinkTest, APlainTextTakesTheSourcesNormalDocumentWhenItHasOne)
{
    const auto target = Add(*here, MakeTextObject(L"target", {L"own"}));
    target->SetTextReference(std::make_unique<QvLib::ContentReference>(CStringW(L"source"), 1));
    const auto source = Add(*there, MakeTextObject(L"source", {L"from the document"}));
    // Rebuilding state 0 fills the source's normal document from its current text, so the expected
    // result shows that the link reads that document, not the content changed afterwards.
    source->GetTextObject()->Rebuild(0, true);
    source->GetTextObject()->SetText(L"from the content"); // the document keeps the earlier text
    Resolve();
    EXPECT_EQ(TextOf(*target), CStringW(L"from the document"));
}

TEST_F(LinkTest, ImagesAreSharedAndBranchesLeadToTheSlideWhateverObjectIsNamed)
{
    const auto target = Add(*here, MakeObject(L"target"));
    target->SetImageReference(std::make_unique<QvLib::ContentReference>(CStringW(L"picture"), 1));
    target->SetBranchReference(std::make_unique<QvLib::ContentReference>(CStringW(L"nobody"), -1));
    // The source is named Picture while the reference says picture, so image links also ignore
    // case.
    const auto source = Add(*there, MakeObject(L"Picture"));
    source->SetImagePart(std::make_unique<ImagePart>(std::make_shared<QvLib::ContentObjectImage>()));
    Resolve();

    ASSERT_NE(target->GetImagePart(), nullptr);
    // The image content is shared with the source, but the new part works with the target's own
    // design manager.
    EXPECT_EQ(target->GetImagePart()->GetImageContent(), source->GetImagePart()->GetImageContent());
    EXPECT_EQ(target->GetImagePart()->GetDesignManager(), target->GetDesignManager());
    // The branch reference names no object that exists, yet it becomes a slide-id branch to the
    // slide that offset -1 reaches, id 2.
    const auto* branch = dynamic_cast<const QvLib::BranchObjSlideId*>(target->GetBranch());
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->GetSlideId(), 2);
}

TEST_F(LinkTest, UnresolvableReferencesAreSkipped)
{
    const auto target = Add(*here, MakeTextObject(L"target", {L"own"}));
    // Offset 5 has no step-map entry, so the text and branch references reach no slide; the image
    // reference reaches there, but the object found has no image part.
    target->SetTextReference(std::make_unique<QvLib::ContentReference>(CStringW(L"source"), 5));
    target->SetBranchReference(std::make_unique<QvLib::ContentReference>(CStringW(L"source"), 5));
    target->SetImageReference(std::make_unique<QvLib::ContentReference>(CStringW(L"source"), 1)); // no image there
    Add(*there, MakeTextObject(L"source", {L"borrowed"}));
    Resolve();
    // A reference that cannot be resolved leaves the target untouched: its own text, no branch, no
    // image part.
    EXPECT_EQ(TextOf(*target), CStringW(L"own"));
    EXPECT_EQ(target->GetBranch(), nullptr);
    EXPECT_EQ(target->GetImagePart(), nullptr);
}

TEST_F(LinkTest, ContentOfAnotherSlideIsBoundOrItsAbsenceLogged)
{
    QvTest::CapturingLog log;
    const auto found = Add(*here, MakeObject(L"found"));
    // Content object names also match without regard to case and accented capitals; the unformat
    // value set here is carried over to the text object the link creates.
    found->SetContentObjectReference(std::make_unique<QvLib::ContentObjectReference>(CStringW(L"ΝΈΟΣ"), 1));
    found->SetUnformatContent(1);
    const auto missing = Add(*here, MakeTextObject(L"missing", {L"own"}));
    missing->SetContentObjectReference(std::make_unique<QvLib::ContentObjectReference>(CStringW(L"gone"), 1));
    // Only there gets a content object, and none is named gone, so the second reference fails and
    // is logged.
    there->AddContentObject(Content(L"νέος", L"headline", false));
    Resolve();

    ASSERT_NE(found->GetTextObject(), nullptr);
    EXPECT_EQ(found->GetTextObject()->GetContent(), there->GetContentObjects()[0]->GetTextContent());
    EXPECT_EQ(found->GetTextObject()->GetUnformat(), 1);
    EXPECT_EQ(found->GetTextObject()->GetDesign(), found->GetDesignManager());
    EXPECT_EQ(TextOf(*missing), CStringW(L"own"));
    // The failure is logged as exactly this line, naming the content object that was looked for.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        QvTest::CapturingLog::Line{std::nullopt, "Slide::ResolveLinkedObjects:Content Object not found gone"}),
              log.lines.end());
}

TEST_F(LinkTest, ContentBindingOrderDecidesWhichPartsRemain)
{
    // Text first, then media: a media part made here drops the text object.
    const auto bare = Add(*here, MakeObject(L"bare"));
    // Offset 0 points at this slide, and LinkLocalParts alone binds it.
    bare->SetContentObjectReference(std::make_unique<QvLib::ContentObjectReference>(CStringW(L"clip"), 0));
    // An object that already has a media part keeps the text beside it.
    const auto withMedia = Add(*here, MakeObject(L"withMedia"));
    withMedia->SetMediaPart(std::make_unique<MediaPart>());
    withMedia->SetContentObjectReference(std::make_unique<QvLib::ContentObjectReference>(CStringW(L"clip"), 0));
    here->AddContentObject(Content(L"Clip", L"caption", true));
    // Only local linking runs here; ResolveLinkedObjects is never called in this test.
    here->LinkLocalParts();

    const auto& clip = here->GetContentObjects()[0];
    // The bare object got a text object first, which was dropped when its media part was made, so
    // only a media part holding the clip's media is left.
    EXPECT_EQ(bare->GetTextObject(), nullptr);
    ASSERT_NE(bare->GetMediaPart(), nullptr);
    EXPECT_EQ(bare->GetMediaPart()->GetContent(), clip->GetMediaContent());
    ASSERT_NE(withMedia->GetTextObject(), nullptr);
    // withMedia keeps its media part, now pointing at the clip's media content, and also gains a
    // text object over the clip's text.
    EXPECT_EQ(withMedia->GetTextObject()->GetContent(), clip->GetTextContent());
    EXPECT_EQ(withMedia->GetMediaPart()->GetContent(), clip->GetMediaContent());
}

TEST_F(LinkTest, LocalDesignsAndWidgetsMatchExactly)
{
    // Makes an empty design entry that has only a name, enough for name matching.
    auto design = [](const wchar_t* name) {
        auto entry = std::make_shared<QvLib::DesignObject>();
        entry->SetName(CStringW(name));
        return entry;
    };
    here->AddDesign(design(L"title"));
    here->AddDesign(design(L"Body"));
    auto widget = std::make_shared<QvLib::XmlWidget>();
    widget->SetName(L"Feed");
    here->AddXmlWidget(widget);

    const auto exact = Add(*here, MakeObject(L"exact"));
    // Design names match exactly: Body finds the second design, but Title does not find title, so
    // its used design stays null.
    exact->GetDesignManager()->SetUsedDesignName(L"Body");
    const auto otherCase = Add(*here, MakeObject(L"otherCase"));
    otherCase->GetDesignManager()->SetUsedDesignName(L"Title");
    // Two widget objects, one named exactly as the widget and one that differs only in case.
    for (const wchar_t* name : {L"Feed", L"feed"}) {
        auto widgetObject = std::make_shared<QvLib::XmlWidgetObject>();
        widgetObject->SetWidgetName(name);
        Add(*here, MakeObject(name))->SetXmlWidgetObject(widgetObject);
    }
    here->LinkLocalParts();

    EXPECT_EQ(exact->GetDesignManager()->GetUsedDesign(), here->GetDesigns()[1]);
    EXPECT_EQ(otherCase->GetDesignManager()->GetUsedDesign(), nullptr);
    // Objects 2 and 3 are the Feed and feed widget objects, added after exact and otherCase; only
    // the exact name is bound to the widget.
    EXPECT_EQ(here->GetAllObjects()[2]->GetXmlWidgetObject()->GetWidget(), widget);
    EXPECT_EQ(here->GetAllObjects()[3]->GetXmlWidgetObject()->GetWidget(), nullptr);
}

// ---- through the play-list rebuild ------------------------------------------------------------

// Playing times by file name, counting the questions.
class FakeDurations final : public QvCommon::IMediaDurationSource {
public:
    // Installs itself as the process-wide duration source when built and removes itself when
    // destroyed, so it must outlive every call that asks for a duration.
    FakeDurations() { QvCommon::SetMediaDurationSource(this); }
    ~FakeDurations() { QvCommon::SetMediaDurationSource(nullptr); }
    // Counts every question and answers 0 for a path it does not know; paths are looked up exactly
    // as given, case included.
    std::uint32_t GetMediaDurationSeconds(const CStringW& path) override
    {
        ++asked;
        const auto found = seconds.find(std::wstring(path.GetString()));
        return found == seconds.end() ? 0 : found->second;
    }
    std::map<std::wstring, std::uint32_t> seconds;
    int asked = 0;
};

TEST(ChannelLinking, TheRebuildLinksEveryPlayListSlideAndStoresMediaDurations)
{
    FakeDurations durations;
    // Two known files, so the rebuild must store the longer one, 95 seconds.
    durations.seconds = {{L"short.mp4", 12}, {L"long.mp4", 95}};
    QvChannelTest::TestChannel channel;
    const auto first = channel.Add(L"first", 1);
    const auto second = channel.Add(L"second", 2);
    // HEADLINE is looked up one step ahead, on second, where an object named headline lives; the
    // lookup ignores case.
    const auto borrower = MakeTextObject(L"borrower", {L"own"});
    borrower->SetTextReference(std::make_unique<QvLib::ContentReference>(CStringW(L"HEADLINE"), 1));
    first->AddObjectToBuildTree(borrower);
    second->AddObjectToBuildTree(MakeTextObject(L"headline", {L"news"}));
    for (const wchar_t* file : {L"short.mp4", L"long.mp4"}) {
        auto media = std::make_shared<QvLib::ContentObjectMedia>();
        // The media source text is the bare file name, the key the fake looks up.
        media->SetSource(std::make_shared<QvLib::Text>(CStringW(file)));
        auto object = MakeObject(file);
        object->SetMediaPart(std::make_unique<MediaPart>(media));
        second->AddObjectToBuildTree(object);
    }
    // Before the rebuild no duration has been stored, so the longest is 0.
    EXPECT_EQ(second->GetLongestObjectDuration(), 0u); // not linked yet

    // The rebuild links each play-list slide: first's reference is resolved, and second's media
    // durations are asked for and stored.
    channel.Rebuild();
    EXPECT_EQ(borrower->GetTextObject()->GetStateText(0, false), CStringW(L"news"));
    // The longer of 12 and 95 is kept; first has no media and stays at 0.
    EXPECT_EQ(second->GetLongestObjectDuration(), 95u);
    EXPECT_EQ(first->GetLongestObjectDuration(), 0u);
    // At least one question per media file; more may be asked, so only a lower bound is checked.
    EXPECT_GE(durations.asked, 2);
}

} // namespace
