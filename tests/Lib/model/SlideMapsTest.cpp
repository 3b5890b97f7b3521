// The channel's slide neighbourhood and index maps: the relative map of a
// play-list slide as stepping gives it, with wrapped duplicates dropped, the
// numbering of indexed slides and the two look-ups on them.
#include "Lib/model/ChannelModel.h"

#include "Lib/logic/Schedule.h"
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/PlayedSlide.h"

#include "SlideTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

using QvCommon::Slide;

namespace {

// A schedule that never allows the slide to play.
class NeverSchedule : public QvLib::ISchedule {
public:
    std::unique_ptr<QvLib::ISchedule> Clone() const override { return std::make_unique<NeverSchedule>(); }
    std::wstring ToText(const QvLib::ISchedule*) const override { return std::wstring(QvLib::kWeekTextLength, L' '); }
    bool IsActiveNow() const override { return false; }
    void Write(std::wostream&) const override {}
    void WriteInfo(std::wostream&) const override {}
};

using Entries = std::map<std::int32_t, std::wstring>;

class SlideMapsTest : public ::testing::Test {
protected:
    Slide& Add(const wchar_t* name, bool indexed = true)
    {
        auto slide = std::make_shared<Slide>();
        slide->SetName(CStringW(name));
        slide->SetId(static_cast<std::int32_t>(channel.GetSlides().size()) + 1);
        slide->SetSlideIndexed(indexed);
        channel.AddSlide(slide);
        return *slide;
    }
    Slide& Named(const wchar_t* name) { return *channel.FindRegularSlideByName(CStringW(name)); }
    void Rebuild() { channel.RebuildPlayList(0, kPlayListAll, nullptr); }

    // The map's entries by slide name; an entry without a slide is "".
    static Entries Names(const ChannelModel::RelativeSlideMap& map)
    {
        Entries names;
        for (const auto& [offset, slide] : map)
            names[offset] = slide ? std::wstring(slide->GetName().GetString()) : std::wstring();
        return names;
    }
    Entries Relative(const wchar_t* name, std::int32_t minimum, std::int32_t maximum)
    {
        return Names(channel.BuildRelativeMap(minimum, maximum, &Named(name)));
    }
    Entries IndexMap() { return Names(channel.GetSlideMapManager().GetIndexMap()); }

    ChannelModel channel;
};

TEST_F(SlideMapsTest, RelativeMapFollowsPlayOrder)
{
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"})
        Add(name);
    Rebuild();
    EXPECT_EQ(Relative(L"A", -2, 2), (Entries{{-2, L"D"}, {-1, L"E"}, {0, L"A"}, {1, L"B"}, {2, L"C"}}));
    EXPECT_EQ(Relative(L"C", -1, 1), (Entries{{-1, L"B"}, {0, L"C"}, {1, L"D"}}));
    EXPECT_EQ(Relative(L"E", 0, 1), (Entries{{0, L"E"}, {1, L"A"}}));
    EXPECT_EQ(Relative(L"B", 0, 0), (Entries{{0, L"B"}}));
}

TEST_F(SlideMapsTest, WrappedOffsetsOnShortPlayListsVanish)
{
    Add(L"A");
    Add(L"B");
    Add(L"C");
    Rebuild();
    EXPECT_EQ(Relative(L"B", -1, 1), (Entries{{-1, L"A"}, {0, L"B"}, {1, L"C"}}));
    // Behind is looked at first: -2 (C) and -1 (A) have twins at 1 and 2
    // and go; then 3 wraps onto B itself, while 2 keeps A, its twin gone.
    EXPECT_EQ(Relative(L"B", -2, 3), (Entries{{0, L"B"}, {1, L"C"}, {2, L"A"}}));

    ChannelModel twoSlides;
    for (const wchar_t* name : {L"A", L"B"}) {
        auto slide = std::make_shared<Slide>();
        slide->SetName(CStringW(name));
        twoSlides.AddSlide(slide);
    }
    twoSlides.RebuildPlayList(0, kPlayListAll, nullptr);
    // -2 and 2 land on A, -1 on B: only 1 keeps B, so SLIDE -1 from A is no slide.
    const auto map = twoSlides.BuildRelativeMap(-2, 2, twoSlides.GetPlayList()[0].get());
    EXPECT_EQ(Names(map), (Entries{{0, L"A"}, {1, L"B"}}));
}

TEST_F(SlideMapsTest, StepsThatReachNothingLeaveEmptyOffsets)
{
    for (const wchar_t* name : {L"A", L"B", L"C"})
        Add(name).AddSchedule(std::make_unique<NeverSchedule>());
    Rebuild();
    ASSERT_EQ(channel.GetPlayList().size(), 3u);
    EXPECT_EQ(Relative(L"A", -2, 2), (Entries{{-2, L""}, {-1, L""}, {0, L"A"}, {1, L""}, {2, L""}}));
}

TEST_F(SlideMapsTest, StepsSkipSlidesNotScheduledNow)
{
    Add(L"A");
    Add(L"B").AddSchedule(std::make_unique<NeverSchedule>());
    Add(L"C");
    Add(L"D");
    Rebuild();
    EXPECT_EQ(Relative(L"A", 0, 2), (Entries{{0, L"A"}, {1, L"C"}, {2, L"D"}}));
    EXPECT_EQ(Relative(L"A", -2, 0), (Entries{{-2, L"C"}, {-1, L"D"}, {0, L"A"}}));
    // D is both one behind and two ahead: the entry behind goes.
    EXPECT_EQ(Relative(L"A", -1, 2), (Entries{{0, L"A"}, {1, L"C"}, {2, L"D"}}));
}

TEST_F(SlideMapsTest, StepsFollowNextAndPreviousTargets)
{
    Add(L"A").SetNextSlide(QvSlideTest::Target(4, L"", QvLib::SlideIdentifier::kSlideById));
    Add(L"B");
    Add(L"C");
    Add(L"D").SetPreviousSlide(QvSlideTest::Target(0, L"B", QvLib::SlideIdentifier::kSlideByName));
    Rebuild();
    // Past D the play list wraps back onto A itself, which offset 0 holds.
    EXPECT_EQ(Relative(L"A", 0, 2), (Entries{{0, L"A"}, {1, L"D"}}));
    EXPECT_EQ(Relative(L"D", -2, 0), (Entries{{-2, L"A"}, {-1, L"B"}, {0, L"D"}}));
}

// Stepping goes round the play list: an offset past its size reaches what a
// nearer one reached, and is dropped as its twin. So the map is made from no
// more steps than the play list has slides, whatever the range asked for,
// and holds the same slides.
TEST_F(SlideMapsTest, FarOffsetsReachWhatTheWrappedStepsReach)
{
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    for (const wchar_t* name : {L"A", L"B", L"C"})
        Add(name);
    Rebuild();
    const Entries all{{0, L"A"}, {1, L"B"}, {2, L"C"}};
    EXPECT_EQ(Relative(L"A", -5, 5), all);
    EXPECT_EQ(Relative(L"A", kLeast, kMost), all);
    EXPECT_EQ(Relative(L"A", 0, kMost), all);
    EXPECT_EQ(Relative(L"A", kLeast, 0), (Entries{{-2, L"B"}, {-1, L"C"}, {0, L"A"}}));
}

// Steps that reach nothing keep their offsets as empty slots: as many as the
// play list has slides on each side, not as many as were asked for.
TEST_F(SlideMapsTest, EmptySlotsGoNoFurtherThanThePlayList)
{
    for (const wchar_t* name : {L"A", L"B", L"C"})
        Add(name).AddSchedule(std::make_unique<NeverSchedule>());
    Rebuild();
    EXPECT_EQ(Relative(L"A", -100000, 100000),
              (Entries{{-3, L""}, {-2, L""}, {-1, L""}, {0, L"A"}, {1, L""}, {2, L""}, {3, L""}}));
}

TEST(ChannelModelSlideMaps, DropDuplicateOffset)
{
    Slide a, b;
    const struct {
        std::int32_t offset;
        ChannelModel::RelativeSlideMap before, after;
    } cases[] = {
        {-1, {{0, &a}, {-1, &a}}, {{0, &a}}},
        {1, {{0, &a}, {1, &b}}, {{0, &a}, {1, &b}}},
        {1, {{0, &a}, {1, &b}, {-1, &b}}, {{0, &a}, {-1, &b}}},
        // a missing or empty entry is made empty and nothing else changes
        {2, {{0, &a}, {1, &b}}, {{0, &a}, {1, &b}, {2, nullptr}}},
        {2, {{0, &a}, {2, nullptr}, {3, nullptr}}, {{0, &a}, {2, nullptr}, {3, nullptr}}},
    };
    for (auto c : cases) {
        ChannelModel::DropDuplicateOffset(c.offset, c.before);
        EXPECT_EQ(c.before, c.after) << "offset " << c.offset;
    }
}

TEST_F(SlideMapsTest, IndexMapNumbersIndexedPlayListSlides)
{
    Add(L"A");
    Add(L"B", false);
    Add(L"C");
    // SLIDEINDEXED numbers the slide, not the slide part's own flag.
    Add(L"D").SetIndexed(false);
    Add(L"E").SetSkipped(true);
    channel.RebuildPlayList(0, kPlayListRegular, nullptr);
    EXPECT_EQ(IndexMap(), (Entries{{0, L"A"}, {1, L"C"}, {2, L"D"}}));

    // A rebuild numbers afresh: no number stays behind.
    Named(L"C").SetSlideIndexed(false);
    channel.RebuildPlayList(0, kPlayListRegular, nullptr);
    EXPECT_EQ(IndexMap(), (Entries{{0, L"A"}, {1, L"D"}}));
}

TEST_F(SlideMapsTest, LookUpsFromTheSelectedSlide)
{
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E", L"F"})
        Add(name, std::wstring(name) != L"B");
    Rebuild(); // indexed: 0 A, 1 C, 2 D, 3 E, 4 F

    const auto name = [](QvLib::ISlide* slide) { return slide ? std::wstring(slide->GetName().GetString()) : L"-"; };
    channel.SelectVariableScope(&Named(L"F"));
    EXPECT_EQ(channel.GetSlideMapManager().GetCurrentIndex(), 4);
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(1, 3)), L"E");
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(2, 3)), L"F");
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(3, 3)), L"-");
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(1, 0)), L"-");
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(1, -3)), L"-");
    channel.SelectVariableScope(&Named(L"D"));
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(1, 3)), L"A");
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(3, 3)), L"D");

    // B has no number: no group is reached from it.
    channel.SelectVariableScope(&Named(L"B"));
    EXPECT_EQ(channel.GetSlideMapManager().GetCurrentIndex(), -1);
    EXPECT_EQ(name(channel.FindVariableScopeForIndex(1, 1)), L"-");
    EXPECT_EQ(name(channel.FindVariableScope(0)), L"B");
}

// Slide-reference variables resolve through the maps when the play list is
// rebuilt: the slide at index 7 copies n from the slides it references.
TEST_F(SlideMapsTest, SlideReferenceVariablesResolveFromTheirScopes)
{
    for (int i = 0; i < 10; ++i) {
        Slide& slide = Add(std::to_wstring(i).c_str());
        slide.GetVariables().AddNumber(
            std::make_shared<QvLib::NumberVariable>(L"n", std::make_shared<QvLib::Number>(i * 10)));
    }
    Slide& hidden = Add(L"hidden", false);
    hidden.GetVariables().AddNumber(std::make_shared<QvLib::NumberVariable>(L"n", std::make_shared<QvLib::Number>(-1)));
    const struct {
        const wchar_t* name;
        QvLib::SlideReference reference;
        std::optional<int> value;
    } cases[] = {
        {L"first", QvLib::SlideReference(1, 5), 50},
        {L"second", QvLib::SlideReference(2, 5), 60},
        {L"fifth", QvLib::SlideReference(5, 5), 90},
        {L"sixth", QvLib::SlideReference(6, 5), std::nullopt},
        {L"pair", QvLib::SlideReference(2, 2), 70},
        {L"none", QvLib::SlideReference(1, 0), std::nullopt},
        {L"ahead", QvLib::SlideReference(1), 80},
        {L"behind", QvLib::SlideReference(-2), 50},
        {L"itself", QvLib::SlideReference(0), 70},
        // the slide without a number still plays: three ahead is that slide
        {L"unnumbered", QvLib::SlideReference(3), -1},
        // four ahead lies beyond what the objects reference, but the
        // variable's own reference widens the map: past "hidden" to 0
        {L"beyond", QvLib::SlideReference(4), 0},
    };
    Slide& seventh = Named(L"7");
    // The relative map spans the offsets that the slide's objects and
    // variables reference: here -2 to 4.
    for (const int offset : {-2, 3}) {
        auto object = QvSlideTest::MakeObject(L"linked");
        object->SetTextReference(std::make_unique<QvLib::ContentReference>(L"source", offset));
        seventh.AddObjectToBuildTree(object);
    }
    for (const auto& c : cases)
        seventh.GetVariables().AddNumber(std::make_shared<QvLib::NumberRefSlideVariable>(c.name, c.reference, L"n"));
    Rebuild();

    for (const auto& c : cases) {
        const auto variable = seventh.GetVariables().FindNumber(c.name);
        EXPECT_EQ(variable->IsEmpty() ? std::nullopt : std::optional(variable->GetValue()), c.value)
            << QvPlatform::WideToUtf8(CStringW(c.name).View());
    }
}

TEST_F(SlideMapsTest, CurrentSlideWithoutRelativeMapIsItsOwnOffsetZero)
{
    Slide& a = Add(L"A");
    EXPECT_EQ(channel.FindVariableScope(0), nullptr);
    channel.SelectVariableScope(&a);
    EXPECT_EQ(channel.FindVariableScope(0), &a);
    EXPECT_EQ(channel.FindVariableScope(1), nullptr);
    EXPECT_EQ(channel.FindVariableScope(-1), nullptr);
}

} // namespace
