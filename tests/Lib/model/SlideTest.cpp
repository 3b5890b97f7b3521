// The slide: its defaults, what a copy shares and what it clones, the
// lookups, the display iteration, the tree operations, the variable runs and
// the XML widget settings.
#include "Lib/model/Slide.h"

#include "Lib/logic/Schedule.h"
#include "Lib/model/Assignment.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/XmlWidget.h"

#include "../logic/RecordingFunctionProcessor.h"
#include "SlideTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <clocale>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

// Needed by posix_spawnp below, which hands localedef the test process's environment as it is at
// the moment of the call.
extern char** environ;

using namespace QvLib;
using namespace QvSlideTest;
using QvTest::Num;
using QvTest::Txt;

namespace {

// Reads edges A to D as plain integers, writing -1 where an edge has no coordinate or its
// coordinate holds no value. This lets a test compare all four edges in one vector.
std::vector<int> PlainEdges(const QvCommon::ObjectBase& object)
{
    std::vector<int> edges;
    for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD}) {
        const DynamicCoordinate* coordinate = object.GetCoordinate(edge);
        edges.push_back(coordinate && coordinate->GetValue() ? coordinate->GetValue()->GetValue() : -1);
    }
    return edges;
}

// The 0,0,6400,4800 slide-object edges and the opaque black plain fill checked here are the same
// baseline the copy rows compare against later.
TEST(Slide, NewSlideHasTheDefaults)
{
    CSlide slide;

    EXPECT_EQ(slide.GetName(), L"unnamed");
    EXPECT_EQ(slide.GetId(), 0);
    EXPECT_EQ(slide.GetSeconds(), 20);
    EXPECT_TRUE(slide.IsIndexed());
    EXPECT_FALSE(slide.IsSkipped() || slide.IsLoopSlide() || slide.IsToastNotification() || slide.IsAlerting() ||
                 slide.IsLockedScreenImage() || slide.IsDesktopBackgroundImage() || slide.IsTvOutput() ||
                 slide.IsScreensaverOutput());
    EXPECT_EQ(slide.GetRatioWidth(), 0);
    EXPECT_EQ(slide.GetRatioHeight(), 0);
    EXPECT_EQ(slide.GetBuildTree()->GetKind(), TextNode::kPlainNode);
    EXPECT_TRUE(slide.GetBuildTree()->GetChildren().empty());
    EXPECT_TRUE(slide.GetAllObjects().empty());
    EXPECT_TRUE(slide.GetDisplayObjects().empty());
    EXPECT_EQ(slide.GetTransition(), nullptr);
    EXPECT_EQ(slide.GetSound(), nullptr);
    EXPECT_FALSE(slide.HasSchedules());
    EXPECT_EQ(slide.GetNextSlide(), nullptr);
    EXPECT_EQ(slide.GetPreviousSlide(), nullptr);
    // Both view size parts are null pointers until set, not Numbers holding zero.
    EXPECT_EQ(slide.GetViewSize().width, nullptr);
    EXPECT_EQ(slide.GetViewSize().height, nullptr);
    EXPECT_TRUE(slide.GetFunctionManager().GetRoot()->GetChildren().empty());

    // The slide object exists from construction, so the design and fill chain below can be
    // followed once the asserts pass.
    const auto object = slide.GetSlideObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PlainEdges(*object), (std::vector<int>{0, 0, 6400, 4800}));
    const DesignObject* design = object->GetDesignManager()->GetOwnDesign();
    ASSERT_NE(design, nullptr);
    const FillSpec* fill = design->GetFill(0);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetType(), FILL_PLAIN);
    EXPECT_EQ(fill->GetColorCount(), 1);
    EXPECT_EQ(fill->GetSteps(), 50);
    ASSERT_EQ(fill->GetColors().size(), 1u);
    const auto& black = *fill->GetColors()[0];
    EXPECT_EQ((std::vector<int>{black.GetColor()->GetRed(), black.GetColor()->GetGreen(), black.GetColor()->GetBlue(),
                                black.GetAlpha()}),
              (std::vector<int>{0, 0, 0, 255}));
}

TEST(Slide, SettersStoreWhatTheyAreGiven)
{
    CSlide slide;
    // A null seconds value is accepted and reads back as 0, not as the 20-second default.
    slide.SetSeconds(nullptr);
    EXPECT_EQ(slide.GetSeconds(), 0);
    // An empty name is stored as given; the "unnamed" default is not put back.
    slide.SetName(CStringW());
    EXPECT_TRUE(slide.GetName().IsEmpty());
    // Ratio parts are stored separately, and a zero height is kept without any check against the
    // width.
    slide.SetRatio(16, 0);
    EXPECT_EQ(slide.GetRatioWidth(), 16);
    EXPECT_EQ(slide.GetRatioHeight(), 0);
}

TEST(Slide, ObjectsAddedToTheBuildTreeAreListedOnce)
{
    CSlide slide;
    for (const wchar_t* name : {L"a", L"b", L"c"})
        slide.AddObjectToBuildTree(MakeObject(name));

    // AddObjectToBuildTree puts each object both among the top-level tree children and in the
    // all-objects list. Both lists keep the same order and hold the same node pointer.
    ASSERT_EQ(slide.GetBuildTree()->GetChildren().size(), 3u);
    ASSERT_EQ(slide.GetAllObjects().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(slide.GetAllObjects()[i], slide.GetBuildTree()->GetChildren()[i]);
}

TEST(Slide, SchedulesDecideWhetherTheSlideRunsNow)
{
    CSlide slide;
    // With no schedules the slide counts as running now. An empty week grid marks no slot, so one
    // such schedule makes IsScheduledNow false, and clearing brings back the no-schedule answer.
    EXPECT_TRUE(slide.IsScheduledNow());
    slide.AddSchedule(std::make_unique<CSchedule>(CSchedule::WeekGrid{})); // never
    EXPECT_TRUE(slide.HasSchedules());
    EXPECT_FALSE(slide.IsScheduledNow());
    slide.ClearSchedules();
    EXPECT_FALSE(slide.HasSchedules());
    EXPECT_TRUE(slide.IsScheduledNow());
}

TEST(Slide, EmptyListEntriesAreNotTaken)
{
    CSlide slide;
    // Null entries given to the add methods, or inside the lists given to the set methods, are
    // dropped, so each list ends up with only its one real entry.
    slide.AddContentObject(nullptr);
    slide.AddXmlWidget(nullptr);
    slide.AddDesign(nullptr);
    slide.SetXmlWidgets({nullptr, std::make_shared<XmlWidget>()});
    slide.SetContentObjects({std::make_shared<ContentObject>(), nullptr});
    EXPECT_TRUE(slide.GetDesigns().empty());
    EXPECT_EQ(slide.GetXmlWidgets().size(), 1u);
    EXPECT_EQ(slide.GetContentObjects().size(), 1u);
    // The lookups walk them without tripping over a gap.
    EXPECT_EQ(slide.FindXmlWidget(L"x"), nullptr);
    EXPECT_EQ(slide.FindContentObjectByKeyword(L"x"), nullptr);
}

// ---- copy ------------------------------------------------------------------------

// A slide with every member set. The build tree holds IF (hidden) ELSE
// (shown) ENDIF and then plain, whose coordinate A is the variable x.
class SlideCopy : public testing::Test {
protected:
    // Sets every member that CloneSlide deals with, so each table row can check one member alone.
    // Each test gets a fresh fixture, so a row that changes the source or the copy cannot affect
    // another row.
    void SetUp() override
    {
        source.SetName(L"Welcome");
        source.SetId(12);
        source.SetSkipped(true);
        source.SetRatio(16, 9);
        source.SetIndexed(false);
        source.SetLoopSlide(true);
        source.SetToastNotification(true);
        source.SetLockedScreenImage(true);
        source.SetDesktopBackgroundImage(true);
        source.SetAlerting(true);
        source.SetTvOutput(true);
        source.SetScreensaverOutput(true);
        source.SetSeconds(seconds);
        AddStatements(source, {Branch(kConditionIf, L"(Device.Kind.Equals(TV))", {hidden}),
                               Branch(kConditionElse, L"", {shown}), EndIf(), plain});
        // plain is already in the tree as the same pointer, so the edge A placeholder set here
        // reaches the tree's node before any clone is made.
        plain->SetCoordinate(EdgeA, DynamicCoordinate::InitValue(std::make_shared<NumberPlaceholder>(L"x")));
        // The display list is filled by hand here; the copy rows show that CloneSlide leaves it
        // empty on the copy.
        source.GetDisplayObjects().push_back(shown);
        auto transition = std::make_unique<Transition>(TRANSITION_PUSH);
        transition->SetTransitionValues(1500, 60, 30, 50, 110, DIRECTION_FROM_TOP);
        source.SetTransition(std::move(transition));
        source.SetSound(std::make_unique<SlideSound>(std::make_unique<SlideSoundEntry>(L"music.mp3", true)));
        auto design = std::make_shared<DesignObject>();
        design->SetName(L"Title");
        source.AddDesign(design);
        source.GetVariables().AddNumber(std::make_shared<NumberVariable>(L"count", Num(3)));
        source.GetFunctionManager().GetRoot()->AddChild(std::make_shared<Assignment>(L"a", L"b"));
        auto widget = std::make_shared<XmlWidget>();
        widget->SetName(L"news");
        source.AddXmlWidget(widget);
        auto content = std::make_shared<ContentObject>();
        content->SetName(CStringW(L"promo"));
        source.AddContentObject(content);
        // One target is given by id and one by name, so the targets row can check that both kinds
        // survive the clone.
        source.SetNextSlide(Target(4, L"", SlideIdentifier::kSlideById));
        source.SetPreviousSlide(Target(0, L"Intro", SlideIdentifier::kSlideByName));
        // An all-zero week grid marks no slot, so a clone of it must also leave the copy
        // unscheduled.
        source.AddSchedule(std::make_unique<CSchedule>(CSchedule::WeekGrid{}));
        source.GetViewSize() = {std::make_shared<Number>(1920), std::make_shared<Number>(1080)};
        source.GetAlertInfo().SetAlertFrame(true);
        source.GetAlertInfo().SetAlertLevelNumber(Num(3));
    }

    // Kept as a field so a test can change the seconds variable after cloning and see whether the
    // copy follows it.
    std::shared_ptr<NumberVariable> seconds = std::make_shared<NumberVariable>(L"time", std::make_shared<Number>(30));
    std::shared_ptr<Object> hidden = MakeObject(L"hidden");
    std::shared_ptr<Object> shown = MakeObject(L"shown");
    std::shared_ptr<Object> plain = MakeObject(L"plain");
    CSlide source;
};

// One clone member to check: the member string names the instantiated test, and check receives
// both the source and the copy.
struct CopyRow {
    const char* member;
    std::function<void(CSlide& source, CSlide& copy)> check;
};

class SlideCopyTable : public SlideCopy, public testing::WithParamInterface<CopyRow> {};

TEST_P(SlideCopyTable, MemberIsSharedOrCloned)
{
    // Default-mode clone; the deep mode is tested separately further down.
    const auto copy = source.CloneSlide();
    GetParam().check(source, *copy);
}

// Each row says whether a default clone shares, clones or drops one member of the slide.
const CopyRow kCopyRows[] = {
    {"plain_values",
     [](CSlide& source, CSlide& copy) {
         EXPECT_EQ(copy.GetName(), source.GetName());
         EXPECT_EQ(copy.GetId(), 12);
         EXPECT_TRUE(copy.IsSkipped());
         EXPECT_EQ(copy.GetRatioWidth(), 16);
         EXPECT_EQ(copy.GetRatioHeight(), 9);
         EXPECT_FALSE(copy.IsIndexed());
         EXPECT_TRUE(copy.IsLoopSlide() && copy.IsToastNotification() && copy.IsLockedScreenImage() &&
                     copy.IsDesktopBackgroundImage() && copy.IsAlerting() && copy.IsTvOutput() &&
                     copy.IsScreensaverOutput());
     }},
    {"seconds_shared",
     [](CSlide& source, CSlide& copy) {
         // The same pointer in both slides: the default clone shares the seconds value instead of
         // cloning it.
         EXPECT_EQ(copy.GetSecondsValue(), source.GetSecondsValue());
         std::dynamic_pointer_cast<NumberVariable>(source.GetSecondsValue())->SetValue(std::make_shared<Number>(45));
         EXPECT_EQ(copy.GetSeconds(), 45); // a change inside the value is seen by both
         // SetSeconds replaces only the copy's pointer, so the source keeps reading 45 from the
         // shared variable.
         copy.SetSeconds(std::make_shared<Number>(5));
         EXPECT_EQ(source.GetSeconds(), 45); // replacing it is not
     }},
    {"slide_object_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_NE(copy.GetSlideObject(), source.GetSlideObject());
         EXPECT_EQ(PlainEdges(*copy.GetSlideObject()), (std::vector<int>{0, 0, 6400, 4800}));
         // The source's red component stays 0 only if both the slide object and its own design
         // were cloned.
         copy.GetSlideObject()->SetBackgroundColor(255, 0, 0);
         const auto color = source.GetSlideObject()->GetDesignManager()->GetOwnDesign()->GetFill(0)->GetColors()[0];
         EXPECT_EQ(color->GetColor()->GetRed(), 0);
     }},
    {"build_tree_cloned",
     [](CSlide& source, CSlide& copy) {
         const auto& from = source.GetBuildTree()->GetChildren();
         const auto& to = copy.GetBuildTree()->GetChildren();
         ASSERT_NE(copy.GetBuildTree(), source.GetBuildTree());
         ASSERT_EQ(to.size(), from.size());
         for (std::size_t i = 0; i < to.size(); ++i) {
             // Every top-level node is new but keeps its kind, in the order IF, ELSE, ENDIF,
             // plain.
             EXPECT_NE(to[i], from[i]);
             EXPECT_EQ(to[i]->GetKind(), from[i]->GetKind());
         }
         ASSERT_EQ(to[0]->GetChildren().size(), 1u);
         // The reference cast throws if the cloned child is not a CObj, which fails the test
         // instead of crashing it.
         EXPECT_EQ(dynamic_cast<CObj&>(*to[0]->GetChildren()[0]).GetName(), L"hidden");
     }},
    {"all_objects_from_the_cloned_tree",
     [](CSlide& source, CSlide& copy) {
         const auto& tree = copy.GetBuildTree()->GetChildren();
         // The copy's all-objects list is rebuilt from its own tree in tree order. hidden comes
         // from inside IF at index 0 and shown from inside ELSE at index 1. plain is top-level
         // node 3, and the ENDIF node at 2 is skipped.
         const std::vector<TextNode::Ptr> expected{tree[0]->GetChildren()[0], tree[1]->GetChildren()[0], tree[3]};
         ASSERT_EQ(copy.GetAllObjects().size(), 3u);
         for (std::size_t i = 0; i < 3; ++i) {
             EXPECT_EQ(copy.GetAllObjects()[i], expected[i]);
             EXPECT_NE(copy.GetAllObjects()[i], source.GetAllObjects()[i]);
         }
     }},
    {"display_objects_empty",
     [](CSlide& source, CSlide& copy) {
         EXPECT_EQ(source.GetDisplayObjects().size(), 1u);
         // Display objects are not carried over, so the copy starts with an empty display list.
         EXPECT_TRUE(copy.GetDisplayObjects().empty());
     }},
    {"transition_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_NE(copy.GetTransition(), nullptr);
         EXPECT_NE(copy.GetTransition(), source.GetTransition());
         EXPECT_EQ(copy.GetTransition()->GetType(), TRANSITION_PUSH);
         EXPECT_EQ(copy.GetTransition()->GetDuration(), 1500);
         EXPECT_EQ(copy.GetTransition()->GetDirection(), DIRECTION_FROM_TOP);
     }},
    {"sound_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_NE(copy.GetSound(), nullptr);
         EXPECT_NE(copy.GetSound(), source.GetSound());
         // The sound entry is cloned as well as the sound that holds it, and its stream name and
         // mute flag keep their values.
         EXPECT_NE(copy.GetSound()->GetEntry(), source.GetSound()->GetEntry());
         EXPECT_EQ(copy.GetSound()->GetEntry()->streamName, L"music.mp3");
         EXPECT_TRUE(copy.GetSound()->GetEntry()->muteByMedia);
     }},
    {"designs_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_EQ(copy.GetDesigns().size(), 1u);
         EXPECT_NE(copy.GetDesigns()[0], source.GetDesigns()[0]);
         EXPECT_EQ(copy.GetDesigns()[0]->GetName(), L"Title");
     }},
    {"variables_cloned",
     [](CSlide& source, CSlide& copy) {
         const auto mine = copy.GetVariables().FindNumber(L"count");
         ASSERT_NE(mine, nullptr);
         EXPECT_NE(mine, source.GetVariables().FindNumber(L"count"));
         mine->SetValue(std::make_shared<Number>(8));
         // The count found in the copy is a separate variable: setting it to 8 leaves the source's
         // count at 3.
         EXPECT_EQ(source.GetVariables().FindNumber(L"count")->GetValue(), 3);
     }},
    {"functions_not_copied",
     [](CSlide& source, CSlide& copy) {
         EXPECT_EQ(source.GetFunctionManager().GetRoot()->GetChildren().size(), 1u);
         // The function tree is not copied at all, so the copy's root has no children while the
         // source keeps its one assignment.
         EXPECT_TRUE(copy.GetFunctionManager().GetRoot()->GetChildren().empty());
     }},
    {"xml_widgets_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_EQ(copy.GetXmlWidgets().size(), 1u);
         EXPECT_NE(copy.GetXmlWidgets()[0], source.GetXmlWidgets()[0]);
         // The lookup returns the copy's own cloned widget, showing that the copy searches its own
         // list.
         EXPECT_EQ(copy.FindXmlWidget(L"news"), copy.GetXmlWidgets()[0].get());
     }},
    {"content_objects_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_EQ(copy.GetContentObjects().size(), 1u);
         EXPECT_NE(copy.GetContentObjects()[0], source.GetContentObjects()[0]);
         EXPECT_EQ(copy.FindContentObjectByName(L"promo"), copy.GetContentObjects()[0].get());
     }},
    {"targets_cloned",
     [](CSlide& source, CSlide& copy) {
         ASSERT_NE(copy.GetNextSlide(), nullptr);
         ASSERT_NE(copy.GetPreviousSlide(), nullptr);
         EXPECT_NE(copy.GetNextSlide(), source.GetNextSlide());
         EXPECT_NE(copy.GetPreviousSlide(), source.GetPreviousSlide());
         EXPECT_EQ(copy.GetNextSlide()->number, 4);
         EXPECT_EQ(copy.GetPreviousSlide()->text, L"Intro");
         EXPECT_EQ(copy.GetPreviousSlide()->kind, SlideIdentifier::kSlideByName);
     }},
    {"schedules_cloned",
     [](CSlide& source, CSlide& copy) {
         EXPECT_TRUE(copy.HasSchedules());
         // The cloned schedule still marks no slot. Clearing the copy's list leaves the source's
         // schedule in place.
         EXPECT_FALSE(copy.IsScheduledNow()); // a clone of the never-schedule
         copy.ClearSchedules();
         EXPECT_TRUE(source.HasSchedules());
     }},
    {"view_size_cloned",
     [](CSlide& source, CSlide& copy) {
         EXPECT_NE(copy.GetViewSize().width, source.GetViewSize().width);
         EXPECT_NE(copy.GetViewSize().height, source.GetViewSize().height);
         EXPECT_EQ(copy.GetViewSize().width->GetValue(), 1920);
         EXPECT_EQ(copy.GetViewSize().height->GetValue(), 1080);
     }},
    {"alert_information_cloned",
     [](CSlide& source, CSlide& copy) {
         EXPECT_TRUE(copy.GetAlertInfo().HasAlertFrame());
         // The alert level is a new Number still holding 3, and the frame flag comes along with
         // it.
         EXPECT_NE(copy.GetAlertInfo().GetAlertLevelNumber(), source.GetAlertInfo().GetAlertLevelNumber());
         EXPECT_EQ(copy.GetAlertInfo().GetAlertLevelNumber()->GetValue(), 3);
     }},
    {"variable_uses_registered_with_the_copy",
     [](CSlide& source, CSlide& copy) {
         const auto& uses = copy.GetVariables().GetNumberPlaceholders();
         // Index 2 of the all-objects list is plain in both slides.
         const auto& mine = dynamic_cast<QvCommon::ObjectBase&>(*copy.GetAllObjects()[2]);
         const auto& theirs = dynamic_cast<QvCommon::ObjectBase&>(*source.GetAllObjects()[2]);
         // Identity is decided by the pointer of edge A's value, not by the variable name.
         const auto used = [&uses](const QvCommon::ObjectBase& object) {
             const auto& value = object.GetCoordinate(EdgeA)->GetValue();
             return std::find(uses.begin(), uses.end(), value) != uses.end();
         };
         EXPECT_TRUE(used(mine));
         EXPECT_FALSE(used(theirs));
         // Nothing in the source is registered, since RegisterVariableUses is never called on it;
         // every registered use belongs to the copy.
         EXPECT_TRUE(source.GetVariables().GetNumberPlaceholders().empty());
     }},
};

// Each instance is named after its row's member string, so a failure names the member.
INSTANTIATE_TEST_SUITE_P(Members, SlideCopyTable, testing::ValuesIn(kCopyRows),
                         [](const testing::TestParamInfo<CopyRow>& row) { return std::string(row.param.member); });

TEST_F(SlideCopy, CloneThroughTheInterfaceIsTheSameCopy)
{
    // Cloning through ISlide gives a CSlide that behaves like CloneSlide: it shares the seconds
    // value and rebuilds the three-object list.
    const std::unique_ptr<ISlide> copy = static_cast<const ISlide&>(source).Clone();
    auto* slide = dynamic_cast<CSlide*>(copy.get());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->GetSecondsValue(), source.GetSecondsValue());
    EXPECT_EQ(slide->GetAllObjects().size(), 3u);
}

// A copy for another thread shares nothing the source may change later.
TEST_F(SlideCopy, DeepCopySharesNoValueWithTheSource)
{
    // Values that a plain copy of a design or of an image content shares.
    auto style = std::make_shared<DesignObject>();
    // The values the deep copy must not reuse are the design style size, the plain object's own
    // design size, both image blurs and a font path text.
    style->GetStyle().size = std::make_shared<NumberPlaceholder>(L"size");
    style->GetStyle().AddFontPath(Txt(L"fonts/title.ttf"));
    source.AddDesign(style);
    plain->GetOwnDesign()->GetStyle().size = std::make_shared<NumberPlaceholder>(L"objectSize");
    auto image = std::make_shared<ContentObjectImage>();
    image->GetImageLayout().SetBlurDeviation(std::make_shared<NumberPlaceholder>(L"blur"));
    shown->SetImagePart(std::make_unique<ImagePart>(image));
    auto contentImage = std::make_shared<ContentObjectImage>();
    contentImage->GetImageLayout().SetBlurDeviation(std::make_shared<NumberPlaceholder>(L"contentBlur"));
    source.GetContentObjects()[0]->SetImageContent(contentImage);

    // Changing the source's seconds variable to 45 right after the clone must leave the copy
    // reading 30. That shows the variable was cloned rather than shared, unlike in the default
    // clone.
    const auto copy = source.CloneSlide(CopyMode::Deep);
    seconds->SetValue(std::make_shared<Number>(45));

    EXPECT_EQ(copy->GetSeconds(), 30);
    EXPECT_NE(copy->GetSecondsValue(), source.GetSecondsValue());
    EXPECT_NE(copy->GetViewSize().width, source.GetViewSize().width);
    EXPECT_NE(copy->GetViewSize().height, source.GetViewSize().height);
    EXPECT_NE(copy->GetVariables().FindNumber(L"count"), source.GetVariables().FindNumber(L"count"));
    // Index 1 because the fixture already added the Title design, so the style design added here
    // is the second one.
    const StyleBlock& copied = copy->GetDesigns()[1]->GetStyle();
    EXPECT_NE(copied.size, style->GetStyle().size);
    ASSERT_EQ(copied.fontPaths.size(), 1u);
    EXPECT_NE(copied.fontPaths[0], style->GetStyle().fontPaths[0]);
    EXPECT_EQ(copied.fontPaths[0]->GetText(), L"fonts/title.ttf");
    // Same tree order as in the default clone: index 2 is plain and index 1 is shown.
    const auto& copiedPlain = dynamic_cast<CObj&>(*copy->GetAllObjects()[2]);
    EXPECT_NE(copiedPlain.GetDesignManager()->GetOwnDesign()->GetStyle().size,
              plain->GetDesignManager()->GetOwnDesign()->GetStyle().size);
    const auto& copiedShown = dynamic_cast<CObj&>(*copy->GetAllObjects()[1]);
    ASSERT_NE(copiedShown.GetImagePart(), nullptr);
    EXPECT_NE(copiedShown.GetImagePart()->GetImageContent()->GetImageLayout().GetBlurDeviation(),
              image->GetImageLayout().GetBlurDeviation());
    EXPECT_NE(copy->GetContentObjects()[0]->GetImageContent()->GetImageLayout().GetBlurDeviation(),
              contentImage->GetImageLayout().GetBlurDeviation());
    // No use the copy resolves is a value of the source.
    const std::vector<const void*> sourceValues{source.GetSecondsValue().get(), style->GetStyle().size.get(),
                                                plain->GetDesignManager()->GetOwnDesign()->GetStyle().size.get(),
                                                image->GetImageLayout().GetBlurDeviation().get(),
                                                contentImage->GetImageLayout().GetBlurDeviation().get()};
    const auto& uses = copy->GetVariables().GetNumberPlaceholders();
    EXPECT_EQ(uses.size(), 5u); // SECONDS, coordinate A, the two sizes and the object image's blur
    // Compared by raw address, so any registered use that points at one of the listed source
    // values fails. The content object's blur is in that list even though it is not among the five
    // counted uses.
    for (const auto& use : uses)
        EXPECT_EQ(std::find(sourceValues.begin(), sourceValues.end(), use.get()), sourceValues.end());
}

// ---- lookups ---------------------------------------------------------------------

using Finder = CObj* (ISlide::*)(const CStringW&);

// One lookup run through a pointer to an ISlide member, with the query and the name of the object
// that must come back.
struct LookupCase {
    const char* label;
    Finder find;
    const wchar_t* query;
    const wchar_t* found; // the name of the object found; null for none
};

class SlideLookup : public testing::TestWithParam<LookupCase> {
protected:
    // Logo comes before logo so the first-match rule can be seen. Each later object carries one
    // kind of searchable value: joined text items, a media source, a ticker source, post and
    // hidden branch targets, an empty post target, or branch content.
    SlideLookup()
    {
        for (const wchar_t* name : {L"Logo", L"logo", L"Banner1", L"\u0130zmir"})
            slide.AddObjectToBuildTree(MakeObject(name));

        auto text = MakeTextObject(L"text", {L"Hel", L"lo"});
        auto media = MakeObject(L"media");
        auto clip = std::make_shared<ContentObjectMedia>();
        clip->SetSource(Txt(L"clip.mp4"));
        media->SetMediaPart(std::make_unique<MediaPart>(clip));
        auto ticker = MakeObject(L"ticker");
        auto feed = std::make_shared<TickerObject>();
        feed->SetSource(Txt(L"news.xml"));
        ticker->SetTickerPart(std::make_unique<TickerPart>(feed));
        auto branches = MakeObject(L"branches");
        branches->SetPostBranch(std::make_unique<BranchOptions>(Txt(L"Next")));
        branches->SetHiddenBranch(std::make_unique<BranchOptions>(Txt(L"Secret")));
        auto emptyTarget = MakeObject(L"empty target");
        emptyTarget->SetPostBranch(std::make_unique<BranchOptions>(Txt(L"")));
        auto link = MakeObject(L"link");
        auto branch = std::make_shared<ContentObjectBranch>();
        branch->SetSource(Txt(L"Target"));
        link->SetBranchContent(branch);
        auto hiddenLink = MakeObject(L"hidden link");
        // hidden link gets a copy of link's branch content, so only the display list tells the two
        // apart.
        hiddenLink->SetBranchContent(std::make_shared<ContentObjectBranch>(*branch));
        // hidden link comes before link in tree order, so the branch-content lookup must skip it
        // because it is not displayed.
        for (const auto& object : {text, media, ticker, emptyTarget, branches, hiddenLink, link})
            slide.AddObjectToBuildTree(object);
        slide.GetDisplayObjects().push_back(link); // hidden link is not displayed
    }

    CSlide slide;
};

TEST_P(SlideLookup, FindsTheFirstMatch)
{
    const LookupCase& test = GetParam();
    // Calls the chosen member through the pointer on the fixture's slide.
    const CObj* object = (slide.*test.find)(CStringW(test.query));
    if (!test.found) {
        // gtest streams the message only when the expectation fails, so object is dereferenced
        // only when it is not null.
        EXPECT_EQ(object, nullptr) << QvPlatform::WideToUtf8(object->GetName().View());
        return;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetName(), test.found);
    // The first in list order: the earlier of two equal names.
    const auto first = std::find_if(slide.GetAllObjects().begin(), slide.GetAllObjects().end(),
                                    [object](const auto& entry) { return entry.get() == object; });
    EXPECT_NE(first, slide.GetAllObjects().end());
}

// Name lookup ignores case, and IZMIR reaches the name that starts with a capital dotted I. A
// pattern's trailing star matches any rest, a lone star takes the first object, and a pattern
// without a star must match the whole name. Text and content lookups are case-exact. An empty post
// target never matches, not even an empty query.
INSTANTIATE_TEST_SUITE_P(
    Objects, SlideLookup,
    testing::Values(LookupCase{"name_without_case", &ISlide::FindObjectByName, L"LOGO", L"Logo"},
                    LookupCase{"name_first_of_two", &ISlide::FindObjectByName, L"logo", L"Logo"},
                    LookupCase{"name_lowered_capital_dotted_i", &ISlide::FindObjectByName, L"IZMIR", L"\u0130zmir"},
                    LookupCase{"name_whole_only", &ISlide::FindObjectByName, L"Banner", nullptr},
                    LookupCase{"pattern_prefix", &ISlide::FindObjectByNamePattern, L"ban*", L"Banner1"},
                    LookupCase{"pattern_star_alone", &ISlide::FindObjectByNamePattern, L"*", L"Logo"},
                    LookupCase{"pattern_without_star", &ISlide::FindObjectByNamePattern, L"banner", nullptr},
                    LookupCase{"pattern_whole_name", &ISlide::FindObjectByNamePattern, L"BANNER1", L"Banner1"},
                    LookupCase{"pattern_longer_than_name", &ISlide::FindObjectByNamePattern, L"Logo1*", nullptr},
                    LookupCase{"text_joined_items", &ISlide::FindObjectByText, L"Hello", L"text"},
                    LookupCase{"text_exact_case", &ISlide::FindObjectByText, L"hello", nullptr},
                    LookupCase{"content_source", &ISlide::FindObjectByContentName, L"clip.mp4", L"media"},
                    LookupCase{"content_exact_case", &ISlide::FindObjectByContentName, L"CLIP.mp4", nullptr},
                    LookupCase{"ticker_source", &ISlide::FindObjectByTickerSource, L"news.xml", L"ticker"},
                    LookupCase{"post_branch", &ISlide::FindObjectByPostBranchTarget, L"Next", L"branches"},
                    LookupCase{"post_branch_empty_never", &ISlide::FindObjectByPostBranchTarget, L"", nullptr},
                    LookupCase{"hidden_branch", &ISlide::FindObjectByHiddenBranchTarget, L"Secret", L"branches"},
                    LookupCase{"hidden_branch_not_post", &ISlide::FindObjectByHiddenBranchTarget, L"Next", nullptr},
                    LookupCase{"branch_content_displayed_only", &ISlide::FindDisplayObjectByBranchContent, L"Target",
                               L"link"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.label); });

// Builds tr_TR.UTF-8 in the folder; false when this system cannot.
bool BuildTurkishLocale(const std::filesystem::path& folder)
{
    // Compiles the locale with localedef into folder/tr_TR.UTF-8. Because localedef's exit status
    // is not read, success is judged only by whether the LC_CTYPE file appeared. A spawn that
    // fails, such as when localedef is not on PATH, returns false at once.
    std::string target = (folder / "tr_TR.UTF-8").string();
    char* argv[] = {const_cast<char*>("localedef"),
                    const_cast<char*>("-i"),
                    const_cast<char*>("tr_TR"),
                    const_cast<char*>("-f"),
                    const_cast<char*>("UTF-8"),
                    target.data(),
                    nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::filesystem::exists(folder / "tr_TR.UTF-8" / "LC_CTYPE");
}

// The process locale and ICU's default locale for the scope; restored after.
class ScopedTurkishLocale {
public:
    // m_saved copies the current locale name before anything changes it. LOCPATH is set only for
    // the setlocale call, so the locale is looked up in folder.
    explicit ScopedTurkishLocale(const std::filesystem::path& folder) : m_saved(std::setlocale(LC_ALL, nullptr))
    {
        const QvTest::ScopedEnv path("LOCPATH", folder.string());
        m_active = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
        UErrorCode status = U_ZERO_ERROR;
        // ICU keeps its own default locale apart from setlocale, so both are switched. The status
        // is left unread.
        icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    }
    // Restores ICU's default first, then the C locale from the saved name.
    ~ScopedTurkishLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_icuSaved, status);
        std::setlocale(LC_ALL, m_saved.c_str());
    }
    ScopedTurkishLocale(const ScopedTurkishLocale&) = delete;
    ScopedTurkishLocale& operator=(const ScopedTurkishLocale&) = delete;
    bool IsActive() const { return m_active; }

private:
    std::string m_saved;
    // Initialised before the constructor body runs, so it holds ICU's default from before the
    // switch.
    icu::Locale m_icuSaved = icu::Locale::getDefault();
    bool m_active = false;
};

// In Turkish, the process locale and ICU's default lower I to a dotless i;
// the lookups must not follow them.
TEST(SlideLookupLocale, NamesMatchUnderATurkishLocale)
{
    QvTest::TempDir folder;
    if (!BuildTurkishLocale(folder.path())) GTEST_SKIP() << "no Turkish locale can be built here";
    const ScopedTurkishLocale turkish(folder.path());
    // A locale that was built but will not load fails the test instead of skipping it.
    ASSERT_TRUE(turkish.IsActive());
    ASSERT_EQ(std::towlower(L'I'), L'\u0131') << "the locale must lower I to a dotless i for the test to show anything";

    CSlide slide;
    slide.AddObjectToBuildTree(MakeObject(L"Ticker"));
    auto content = std::make_shared<ContentObject>();
    content->SetName(CStringW(L"PRICE LIST"));
    slide.AddContentObject(content);

    EXPECT_NE(slide.FindObjectByName(L"TICKER"), nullptr);
    EXPECT_NE(slide.FindObjectByNamePattern(L"TI*"), nullptr);
    EXPECT_EQ(slide.FindContentObjectByName(L"price list"), content.get());
    EXPECT_EQ(slide.FindContentObjectByNameNoCase(L"price list"), content.get());
}

TEST(SlideLookup, ContentObjectsAndWidgets)
{
    CSlide slide;
    const auto named = [](const wchar_t* name, const wchar_t* keyword) {
        auto content = std::make_shared<ContentObject>();
        if (name) content->SetName(CStringW(name));
        if (keyword) content->SetKeyword(CStringW(keyword));
        return content;
    };
    // Promo and promo share a name, and Sale and sale are keywords on two different contents. This
    // shows which lookups ignore case and which return the earlier entry.
    const auto anonymous = named(nullptr, L"Sale");
    const auto promo = named(L"Promo", L"sale");
    slide.SetContentObjects({anonymous, promo, named(L"promo", nullptr)});
    auto widget = std::make_shared<XmlWidget>();
    widget->SetName(L"News");
    slide.AddXmlWidget(widget);

    // Both name lookups ignore case here and return promo, the earlier of the two equal names.
    EXPECT_EQ(slide.FindContentObjectByName(L"PROMO"), promo.get());
    EXPECT_EQ(slide.FindContentObjectByNameNoCase(L"pRoMo"), promo.get());
    EXPECT_EQ(slide.FindContentObjectByName(L""), nullptr); // a content without name never matches
    // Keyword lookup is case-exact: sale finds promo, Sale finds the content without a name, and
    // SALE finds nothing.
    EXPECT_EQ(slide.FindContentObjectByKeyword(L"sale"), promo.get());
    EXPECT_EQ(slide.FindContentObjectByKeyword(L"Sale"), anonymous.get());
    EXPECT_EQ(slide.FindContentObjectByKeyword(L"SALE"), nullptr);
    EXPECT_EQ(slide.FindXmlWidget(L"News"), widget.get());
    // Widget lookup by name is case-exact.
    EXPECT_EQ(slide.FindXmlWidget(L"news"), nullptr);
}

// IF (hidden) ELSE (shown) ENDIF, then plain; only shown is displayed.
class SlideTree : public testing::Test {
protected:
    SlideTree()
    {
        // AddStatements builds four top-level nodes: IF holding hidden, ELSE holding shown, ENDIF,
        // and then plain.
        AddStatements(slide, {Branch(kConditionIf, L"(Device.Kind.Equals(TV))", {hidden}),
                              Branch(kConditionElse, L"", {shown}), EndIf(), plain});
        slide.GetDisplayObjects().push_back(shown);
    }

    std::shared_ptr<Object> hidden = MakeObject(L"hidden");
    std::shared_ptr<Object> shown = MakeObject(L"shown");
    std::shared_ptr<Object> plain = MakeObject(L"plain");
    CSlide slide;
};

TEST_F(SlideTree, ObjectsAreNumberedInTreeOrderAndTheSlideItselfIsZero)
{
    hidden->SetSlideItself(true);
    // Normal numbering counts from 1 in tree order, as the next test shows. An object flagged as
    // the slide itself takes 0 instead and uses up no number, so shown and plain get 1 and 2.
    slide.NumberObjects();
    EXPECT_EQ(hidden->GetId(), 0);
    EXPECT_EQ(shown->GetId(), 1);
    EXPECT_EQ(plain->GetId(), 2);
}

TEST_F(SlideTree, ObjectByIdIsFoundAlsoInABranchThatIsNotDisplayed)
{
    // Id 0 gives the slide object itself, not a tree object.
    EXPECT_EQ(slide.GetObjectById(0), slide.GetSlideObject().get());
    EXPECT_EQ(slide.GetObjectById(1), hidden.get()); // numbered afresh: hidden 1, shown 2, plain 3
    EXPECT_EQ(slide.GetObjectById(2), shown.get());
    EXPECT_EQ(slide.GetObjectById(3), plain.get());
    EXPECT_EQ(slide.GetObjectById(4), nullptr);
    // A display object answers by the id it holds, before any renumbering.
    shown->SetId(40);
    // shown is found by its stored id 40, even though fresh numbering of the tree would give it 2.
    EXPECT_EQ(slide.GetObjectById(40), shown.get());
}

TEST_F(SlideTree, RemovingAnObjectInsideAnIfLeavesTheListsAlone)
{
    auto other = MakeObject(L"other");
    slide.GetBuildTree()->GetChildren()[0]->AddChild(other);

    // Only hidden's node in the IF branch goes: the IF node and its other child stay, all four
    // top-level nodes stay, and the all-objects list still holds hidden.
    slide.RemoveObject(hidden.get());

    const auto& branch = slide.GetBuildTree()->GetChildren()[0]->GetChildren();
    ASSERT_EQ(branch.size(), 1u);
    EXPECT_EQ(branch[0], other);
    EXPECT_EQ(slide.GetBuildTree()->GetChildren().size(), 4u);
    EXPECT_NE(std::find(slide.GetAllObjects().begin(), slide.GetAllObjects().end(), hidden),
              slide.GetAllObjects().end());
}

TEST_F(SlideTree, RemovingAnObjectTakesEveryNodeOfIt)
{
    slide.GetBuildTree()->GetChildren()[1]->AddChild(plain); // plain also in the ELSE branch
    // plain is now in the tree twice, at the top level and inside ELSE. One call removes both
    // nodes, leaving three top-level nodes and shown alone in ELSE.
    slide.RemoveObject(plain.get());
    EXPECT_EQ(slide.GetBuildTree()->GetChildren().size(), 3u);
    EXPECT_EQ(slide.GetBuildTree()->GetChildren()[1]->GetChildren().size(), 1u);
    // A null pointer matches no node, so the tree stays as it was.
    slide.RemoveObject(nullptr); // nothing matches
    EXPECT_EQ(slide.GetBuildTree()->GetChildren().size(), 3u);
}

TEST_F(SlideTree, DisplayIterationVisitsTheDisplayedObjectsInOrder)
{
    CSlide empty;
    CObj* object = plain.get();
    // With an empty display list, FirstDisplayObject returns no iterator and leaves the
    // out-parameter as it was.
    EXPECT_EQ(empty.FirstDisplayObject(object), nullptr);
    EXPECT_EQ(object, plain.get()); // untouched

    slide.GetDisplayObjects().push_back(plain);
    std::vector<CObj*> seen;
    // FirstDisplayObject writes the first displayed object into the out-parameter and returns an
    // iterator. NextDisplayObject advances that iterator and updates the object until it returns
    // false.
    auto iterator = slide.FirstDisplayObject(object);
    ASSERT_NE(iterator, nullptr);
    do
        seen.push_back(object);
    while (slide.NextDisplayObject(*iterator, object));
    EXPECT_EQ(seen, (std::vector<CObj*>{shown.get(), plain.get()}));
    // Another call past the end keeps returning false.
    EXPECT_FALSE(slide.NextDisplayObject(*iterator, object)); // still at the end
    // The iterator is handed back to the slide that gave it out, which reports success.
    EXPECT_TRUE(slide.ReleaseIterator(std::move(iterator)));
}

TEST_F(SlideTree, EveryFileReferenceIsHandedToTheVisitorInOrder)
{
    auto design = std::make_shared<DesignObject>();
    design->GetStyle().AddFontPath(Txt(L"design.ttf"));
    slide.AddDesign(design);
    auto content = std::make_shared<ContentObject>();
    auto contentImage = std::make_shared<ContentObjectImage>();
    contentImage->SetSource(Txt(L"content.png"));
    content->SetImageContent(contentImage);
    slide.AddContentObject(content);
    const auto font = std::make_shared<FontVariable>(L"f", L"Face", L"fonts/f.ttf?v=2");
    slide.GetVariables().AddFont(font);
    slide.GetVariables().AddFont(std::make_shared<FontVariable>(L"g", L"Face", L"[placeholder]"));
    slide.GetSlideObject()->GetOwnDesign()->GetStyle().AddFontPath(Txt(L"self.ttf"));
    auto image = std::make_shared<ContentObjectImage>();
    image->SetSource(Txt(L"hidden.png"));
    hidden->SetImagePart(std::make_unique<ImagePart>(image));

    QvTest::RecordingVisitor visitor;
    visitor.rewrites[L"fonts/f.ttf"] = L"local/f.ttf";
    // Visit order is designs, content objects, font variables, the slide object's design, then
    // tree objects. The font whose path is in square brackets is not handed over. The font path
    // goes out without its ?v=2 suffix, and the rewritten part is stored with that suffix kept.
    slide.ApplyToAllParts(&visitor, false, true);

    EXPECT_EQ(visitor.seen,
              (std::vector<std::wstring>{L"design.ttf", L"content.png", L"fonts/f.ttf", L"self.ttf", L"hidden.png"}));
    EXPECT_EQ(font->GetFontPath(), L"local/f.ttf?v=2");
}

// ---- variables -----------------------------------------------------------------

// VAR: a 1, b refers to c, c 7; FUNCTION a = b; SECONDS is $a.
TEST(SlideFunctions, ReferencesThenFunctionsThenUses)
{
    // Runs once with a recording processor and once with none. With the processor, SECONDS bound
    // to a reads 7 after the functions run; with a null processor it reads a's own 1.
    for (const bool withProcessor : {true, false}) {
        CSlide slide;
        VariableManager& variables = slide.GetVariables();
        variables.AddNumber(std::make_shared<NumberVariable>(L"a", Num(1)));
        variables.AddNumber(std::make_shared<NumberRefVariable>(L"b", L"c"));
        variables.AddNumber(std::make_shared<NumberVariable>(L"c", Num(7)));
        slide.GetFunctionManager().GetRoot()->AddChild(std::make_shared<Assignment>(L"a", L"b"));
        slide.SetSeconds(std::make_shared<NumberPlaceholder>(L"a"));
        slide.RegisterVariableUses();
        QvLogicTest::RecordingFunctionProcessor processor(variables);

        slide.RunFunctions(slide, withProcessor ? &processor : nullptr);

        // b had its value from c before a = b ran, and SECONDS read a after it.
        EXPECT_EQ(slide.GetSeconds(), withProcessor ? 7 : 1) << withProcessor;
    }
}

template <class List> std::vector<std::wstring> UseNames(const List& uses)
{
    std::vector<std::wstring> names;
    for (const auto& use : uses)
        names.push_back(use->GetName().Str());
    return names;
}

TEST(SlideFunctions, EveryValueThatIsAVariableIsRegisteredInOrder)
{
    CSlide slide;
    slide.SetSeconds(std::make_shared<NumberPlaceholder>(L"seconds"));
    slide.GetViewSize() = {std::make_shared<NumberPlaceholder>(L"width"), std::make_shared<Number>(1080)};
    slide.GetAlertInfo().SetAlertLevelNumber(std::make_shared<NumberPlaceholder>(L"level"));
    slide.GetAlertInfo().SetAlertLevelText(std::make_shared<TextPlaceholder>(L"levelText"));
    auto contentText = std::make_shared<ContentObjectText>();
    contentText->SetSource(std::make_shared<TextPlaceholder>(L"contentPath"));
    auto content = std::make_shared<ContentObject>();
    content->SetTextContent(contentText);
    slide.AddContentObject(content);
    auto widget = std::make_shared<XmlWidget>();
    widget->SetFeed(std::make_shared<TextPlaceholder>(L"feed"));
    slide.AddXmlWidget(widget);
    auto design = std::make_shared<DesignObject>();
    design->GetStyle().normalPens.text = std::make_shared<ColorPlaceholder>(L"pen");
    design->GetStyle().fontVariable = std::make_shared<FontRefVariable>(L"font", L"other");
    design->GetStyle().size = Num(50); // a constant counts for nothing
    slide.AddDesign(design);
    // The slide object's edge C lands after the slide's own values and before the tree object's
    // edge A in the number list.
    slide.GetSlideObject()->SetCoordinate(EdgeC,
                                          DynamicCoordinate::InitValue(std::make_shared<NumberPlaceholder>(L"right")));

    auto object = MakeObject(L"object");
    auto text = std::make_shared<ContentObjectText>();
    text->AddTextItem(std::make_shared<TextPlaceholder>(L"item"), false);
    object->SetTextObject(std::make_unique<TextObject>(text));
    object->SetPostBranch(std::make_unique<BranchOptions>(std::make_shared<TextPlaceholder>(L"post")));
    auto ticker = std::make_shared<TickerObject>();
    ticker->SetSource(std::make_shared<TextPlaceholder>(L"ticker"));
    object->SetTickerPart(std::make_unique<TickerPart>(ticker));
    auto time = std::make_unique<TimeDisplayObject>();
    time->SetInput(std::make_shared<TextPlaceholder>(L"time"));
    object->SetTimeDisplay(std::move(time));
    object->SetCoordinate(EdgeA, DynamicCoordinate::InitValue(std::make_shared<NumberPlaceholder>(L"a")));
    AddStatements(slide, {Branch(kConditionIf, L"(Device.Kind.Equals(TV))", {object}), EndIf()});

    // Fills one list per value type. Slide-level values come first, in the order seconds, view
    // size, alert, content, widget, design and slide object. Objects in the tree follow, including
    // one that sits inside an IF branch.
    slide.RegisterVariableUses();

    const VariableManager& uses = slide.GetVariables();
    // The height 1080 is a constant Number and is left out, so width is the only view size entry
    // after seconds.
    EXPECT_EQ(UseNames(uses.GetNumberPlaceholders()),
              (std::vector<std::wstring>{L"seconds", L"width", L"level", L"right", L"a"}));
    EXPECT_EQ(UseNames(uses.GetTextPlaceholders()),
              (std::vector<std::wstring>{L"levelText", L"contentPath", L"feed", L"item", L"post", L"ticker", L"time"}));
    EXPECT_EQ(UseNames(uses.GetColorPlaceholders()), std::vector<std::wstring>{L"pen"});
    // A font reference variable counts as a font use under its own name.
    EXPECT_EQ(UseNames(uses.GetFontPlaceholders()), std::vector<std::wstring>{L"font"});
}

TEST(SlideFunctions, TheSlideSelectsItsOwnVariables)
{
    CSlide slide;
    const SlideReference other(2);
    // With or without a reference to another slide, this slide answers with its own variable
    // manager.
    EXPECT_EQ(slide.SelectVariables(nullptr), &slide.GetVariables());
    EXPECT_EQ(slide.SelectVariables(&other), &slide.GetVariables());
}

// A feed value bound to a post branch may name a slide or a web page only.
TEST(SlideFunctions, BoundTextVariableTargetsFromOutsideAreDropped)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* target; // null: no post branch
    };
    const Case cases[] = {
        {L"file:///etc/passwd", nullptr}, {L"C:\\Windows\\System32\\cmd.exe", nullptr},
        {L"..\\..\\cmd.exe", nullptr},    {L"%COMSPEC%", nullptr},
        {L"Offers", L"Offers"},           {L"https://example.org/offers", L"https://example.org/offers"},
    };
    // Each case uses a fresh slide whose button takes its branch source from the text variable
    // link. Binding a slide name or a web address yields that post target. A local file URL, a
    // drive path, a relative path or an environment variable form leaves no target.
    for (const Case& test : cases) {
        CSlide slide;
        auto object = MakeObject(L"button");
        auto branch = std::make_shared<ContentObjectBranch>();
        branch->SetSource(std::make_shared<TextVariable>(L"link"));
        object->SetBranchContent(branch);
        slide.AddObjectToBuildTree(object);

        slide.BindTextVariable(L"link", test.value);

        const BranchOptions* post = object->GetPostBranch();
        if (!test.target) {
            // A dropped value may show as no post branch, a branch with no target, or an empty
            // target; any of these passes.
            EXPECT_TRUE(!post || !post->GetTarget() || post->GetTarget()->IsEmpty())
                << QvPlatform::WideToUtf8(test.value);
            continue;
        }
        ASSERT_NE(post, nullptr) << QvPlatform::WideToUtf8(test.value);
        EXPECT_EQ(post->GetTarget()->GetText(), test.target);
        // An accepted target can also be found through the post-branch lookup.
        EXPECT_EQ(slide.FindObjectByPostBranchTarget(test.target), object.get());
    }
}

// ---- schedules, widgets, coordinates ----------------------------------------------

TEST(SlideSchedule, WeekTextFitsTheGivenLength)
{
    CSlide slide;
    CSchedule::WeekGrid grid{};
    grid[0] = 1; // Sunday 0:00 to 0:30
    const CSchedule schedule(grid);
    const std::wstring week = schedule.ToText(nullptr);
    // One character per half-hour slot of the week: 7 days of 48 slots gives 336, and grid[0]
    // marks the first slot.
    ASSERT_EQ(week.size(), 336u);

    struct Case {
        std::size_t length;
        const ISchedule* schedule;
        std::wstring text;
    };
    // length behaves like a buffer size that keeps room for a terminator, so the text is cut to at
    // most length minus 1 characters. Thus 337 or more gives all 336, 336 gives 335, 5 gives 4,
    // and 1 or 0 give empty text. With no schedule every slot is X.
    const Case cases[] = {
        {400, nullptr, std::wstring(336, L'X')},
        {337, nullptr, std::wstring(336, L'X')},
        {336, nullptr, std::wstring(335, L'X')},
        {10, nullptr, std::wstring(9, L'X')},
        {1, nullptr, L""},
        {0, nullptr, L""},
        {1024, &schedule, week},
        {5, &schedule, week.substr(0, 4)},
    };
    for (const Case& test : cases)
        EXPECT_EQ(slide.ScheduleToText(test.length, test.schedule), test.text) << test.length;
}

// Property name, old and new value, then the feed, name, root path and replicate names that every
// widget must hold afterwards.
struct WidgetCase {
    const char* label;
    const wchar_t* property;
    const wchar_t* oldValue;
    const wchar_t* newValue;
    std::wstring feed, name, root;
    std::vector<std::wstring> replicate;
};

class SlideWidgetProperty : public testing::TestWithParam<WidgetCase> {};

TEST_P(SlideWidgetProperty, ChangesTheNamedValueWhereItIsTheOldOne)
{
    const WidgetCase& test = GetParam();
    CSlide slide;
    std::vector<std::shared_ptr<XmlWidget>> widgets;
    for (int i = 0; i < 2; ++i) { // every widget of the slide is changed
        auto widget = std::make_shared<XmlWidget>();
        widget->SetName(L"news");
        widget->SetFeed(Txt(L"feed.xml"));
        widget->SetRootPath(L"items/item");
        // item appears twice, so replacing it removes both entries and adds entry once at the end,
        // giving row, entry.
        widget->GetReplicateNames() = {L"item", L"row", L"item"};
        widgets.push_back(widget);
    }
    slide.SetXmlWidgets(widgets);

    // In every case here the return value is false, whether or not anything changed.
    EXPECT_FALSE(slide.SetXmlWidgetProperty(test.property, test.oldValue, test.newValue));

    for (const auto& widget : widgets) {
        EXPECT_EQ(widget->GetFeed()->GetText(), test.feed);
        EXPECT_EQ(widget->GetName(), test.name);
        EXPECT_EQ(widget->GetRootPath(), test.root);
        std::vector<std::wstring> names;
        for (const CStringW& name : widget->GetReplicateNames())
            names.push_back(name.Str());
        EXPECT_EQ(names, test.replicate);
    }
}

const std::vector<std::wstring> kUnchangedReplicate{L"item", L"row", L"item"};

// Feed and name change only when the old value matches exactly, so FEED.xml leaves feed.xml in
// place. The property name must also match case, and an unknown property changes nothing.
INSTANTIATE_TEST_SUITE_P(Properties, SlideWidgetProperty,
                         testing::Values(WidgetCase{"replicate",
                                                    L"XML_ELEMENT_REPLICATE",
                                                    L"item",
                                                    L"entry",
                                                    L"feed.xml",
                                                    L"news",
                                                    L"items/item",
                                                    {L"row", L"entry"}},
                                         WidgetCase{"replicate_absent", L"XML_ELEMENT_REPLICATE", L"cell", L"entry",
                                                    L"feed.xml", L"news", L"items/item", kUnchangedReplicate},
                                         WidgetCase{"feed", L"XML_FEED", L"feed.xml", L"other.xml", L"other.xml",
                                                    L"news", L"items/item", kUnchangedReplicate},
                                         WidgetCase{"feed_other", L"XML_FEED", L"FEED.xml", L"other.xml", L"feed.xml",
                                                    L"news", L"items/item", kUnchangedReplicate},
                                         WidgetCase{"name", L"WIDGET_NAME", L"news", L"sport", L"feed.xml", L"sport",
                                                    L"items/item", kUnchangedReplicate},
                                         WidgetCase{"root", L"XML_ROOT_ELEMENT", L"items/item", L"rows/row",
                                                    L"feed.xml", L"news", L"rows/row", kUnchangedReplicate},
                                         WidgetCase{"property_with_case", L"widget_name", L"news", L"sport",
                                                    L"feed.xml", L"news", L"items/item", kUnchangedReplicate},
                                         WidgetCase{"unknown_property", L"XML_MAPPING", L"news", L"sport", L"feed.xml",
                                                    L"news", L"items/item", kUnchangedReplicate}),
                         [](const testing::TestParamInfo<WidgetCase>& info) { return std::string(info.param.label); });

TEST(SlideCoordinates, CoordinatesOfADisplayedObjectByName)
{
    CSlide slide;
    auto box = MakeObject(L"box");
    ObjectEdges edges = box->GetEdges();
    edges[EdgeA].logical = 100;
    edges[EdgeB].logical = 50;
    edges[EdgeC].logical = 300;
    box->SetEdges(edges);
    auto far = MakeObject(L"far");
    edges = far->GetEdges();
    edges[EdgeA].logical = INT32_MIN;
    edges[EdgeC].logical = INT32_MAX;
    far->SetEdges(edges);
    slide.AddObjectToBuildTree(box);
    slide.AddObjectToBuildTree(far);
    slide.GetDisplayObjects() = {box, far};

    struct Case {
        const wchar_t* name;
        int which;
        std::optional<int> value;
    };
    // Selectors 0, 1 and 2 read edges A, B and C. Selector 3 gives no value, and 4 gives C minus
    // A: 300 minus 100 is 200 for box. Selectors 5, 6 and -1, a wrong-case name and an unknown
    // name all give 0. For far, INT32_MAX minus INT32_MIN is beyond int range and comes back as
    // INT32_MAX.
    const Case cases[] = {
        {L"box", 0, 100}, {L"box", 1, 50}, {L"box", 2, 300},       {L"box", 3, std::nullopt},
        {L"box", 4, 200}, {L"box", 5, 0},  {L"box", 6, 0},         {L"box", -1, 0},
        {L"Box", 0, 0},   {L"gone", 4, 0}, {L"far", 4, INT32_MAX},
    };
    for (const Case& test : cases)
        EXPECT_EQ(slide.GetObjectCoordinate(test.name, test.which), test.value)
            << QvPlatform::WideToUtf8(test.name) << " " << test.which;
    // ResolveOperand with the same name and selector gives the same 200 as GetObjectCoordinate.
    EXPECT_EQ(slide.ResolveOperand(L"box", 4), 200);
}

} // namespace
