/*
 * Checks ChannelModel through TestChannel, which builds a model of named slides whose schedules
 * each test switches on and off through a shared flag. Most tests add slides, call Rebuild so the
 * play list holds every slide, then ask StepSlide, the play-order calls or the look-ups for a
 * slide and compare its name through NameOf, where "-" means no slide. Rebuild has to come before
 * stepping: until then the play list is empty and stepping finds nothing. Later groups cover how
 * RebuildPlayList picks slides by mode and minimum priority, how copies of a channel are made, the
 * default colours, and how widget paging states are shared through a media cache.
 */
#include "Lib/model/ChannelModel.h"

#include "Common/update/MediaCacheManager.h"
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/XmlWidget.h"

#include "ChannelTestSupport.h"
#include "SlideTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace QvChannelTest;
using QvCommon::Slide;
using QvSlideTest::Target;

// ---- stepping ---------------------------------------------------------------------------------

struct StepCase {
    const char* what;
    // Each character names one slide to switch off before stepping, so L"CA" turns off C and A,
    // and an empty string turns off none.
    const wchar_t* off;     // the slides not scheduled now
    // One of the kStep constants, or another number such as 9 to check what an unknown step does.
    std::int32_t step;
    const wchar_t* current; // null: no current slide
    const char* expected;   // "-": no slide
};

class ChannelStepTest : public ::testing::TestWithParam<StepCase> {};

// Every case uses slides A, B and C with ids 1 to 3, all in the play list, so the expected names
// follow from that order and from the wrap between C and A.
TEST_P(ChannelStepTest, StepsThroughThePlayListByTheSchedules)
{
    const StepCase& c = GetParam();
    TestChannel channel;
    channel.AddLetters(L"ABC");
    channel.Rebuild();
    // Schedules are switched after Rebuild, so the slides stay in the play list and stepping
    // itself has to pass over the ones that are off.
    for (const wchar_t* name = c.off; *name; ++name)
        channel.SetScheduled(std::wstring(1, *name).c_str(), false);
    // A null current means stepping with no slide playing; Get would record a test failure for a
    // name it does not know.
    const SlidePtr current = c.current ? channel.Get(c.current) : nullptr;

    // NameOf turns a null result into "-", which the "nothing scheduled" rows expect.
    EXPECT_EQ(NameOf(channel.model.StepSlide(c.step, current.get())), c.expected);
}

// Trace of "next wraps past slides that are off": C and A are off and B is current, so next finds
// C off, wraps to A, also off, and comes back to B, the only slide that is on.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelStepTest,
    ::testing::Values(StepCase{"next wraps from the last", L"", kStepNext, L"C", "A"},
                      StepCase{"previous wraps from the first", L"", kStepPrevious, L"A", "C"},
                      StepCase{"first", L"", kStepFirst, L"C", "A"},
                      StepCase{"current keeps the slide", L"", kStepCurrent, L"B", "B"},
                      StepCase{"an unknown step keeps the slide", L"", 9, L"B", "B"},
                      StepCase{"next without a slide starts at the first", L"", kStepNext, nullptr, "A"},
                      StepCase{"previous without a slide starts at the last", L"", kStepPrevious, nullptr, "C"},
                      StepCase{"next passes over a slide that is off", L"B", kStepNext, L"A", "C"},
                      StepCase{"previous passes over a slide that is off", L"B", kStepPrevious, L"C", "A"},
                      StepCase{"current moves on from a slide that is off", L"B", kStepCurrent, L"B", "C"},
                      StepCase{"first moves on from a first slide that is off", L"A", kStepFirst, L"C", "B"},
                      StepCase{"next wraps past slides that are off", L"CA", kStepNext, L"B", "B"},
                      StepCase{"nothing scheduled: next", L"ABC", kStepNext, L"A", "-"},
                      StepCase{"nothing scheduled: previous", L"ABC", kStepPrevious, L"A", "-"},
                      StepCase{"nothing scheduled: first", L"ABC", kStepFirst, nullptr, "-"},
                      StepCase{"nothing scheduled: current", L"ABC", kStepCurrent, L"B", "-"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ChannelStepping, AnEmptyPlayListGivesNoSlide)
{
    TestChannel channel;
    channel.AddLetters(L"AB");
    // AddLetters only adds slides to the model, and the play list stays empty until
    // RebuildPlayList, so even kStepFirst finds nothing.
    EXPECT_EQ(channel.model.StepSlide(kStepFirst, nullptr), nullptr); // not rebuilt yet
}

TEST(ChannelStepping, NextAndPreviousTargetsByIdNameAndSubchannel)
{
    // Ids 1, 2, 0, 0, 0 and 7 give the play list A, B, S1, S2, S3, C; the three S slides share the
    // alias "news", which the subchannel targets use.
    TestChannel channel;
    channel.Add(L"A", 1);
    channel.Add(L"B", 2);
    for (const wchar_t* name : {L"S1", L"S2", L"S3"})
        channel.Add(name, 0)->AddAliasName(L"news");
    channel.Add(L"C", 7);
    channel.Rebuild();
    const SlidePtr a = channel.Get(L"A");
    const SlidePtr c = channel.Get(L"C");

    // A target by id 7 jumps from A to C, over B and the S slides.
    a->SetNextSlide(Target(7, L"", QvLib::SlideIdentifier::kSlideById));
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, a.get())), "C");
    channel.SetScheduled(L"C", false); // the scan goes on after the target, wrapping
    // From the target C the scan runs past the end of the list and wraps, so A, the first slide
    // that is on, comes before B.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, a.get())), "A");
    channel.SetScheduled(L"C", true);

    a->SetNextSlide(Target(0, L"C", QvLib::SlideIdentifier::kSlideByName));
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, a.get())), "C");
    channel.SetScheduled(L"C", false); // a name finds only a slide that is on: the follower stays
    // B is A's plain follower in the play list, the slide next gives when there is no target.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, a.get())), "B");
    channel.SetScheduled(L"C", true);

    // For next, a subchannel target gives the first slide carrying the alias; the previous target
    // below gives the last.
    a->SetNextSlide(Target(0, L"news", QvLib::SlideIdentifier::kSubchannelByName));
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, a.get())), "S1");
    a->SetPreviousSlide(Target(0, L"news", QvLib::SlideIdentifier::kSubchannelByName));
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepPrevious, a.get())), "S3");
    c->SetPreviousSlide(Target(99, L"", QvLib::SlideIdentifier::kSlideById)); // no such id: the slide before
    // S3 is the slide just before C in the play list.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepPrevious, c.get())), "S3");
}

TEST(ChannelStepping, ALoopSlideStaysForEveryStep)
{
    TestChannel channel;
    channel.AddLetters(L"ABC");
    channel.Rebuild();
    const SlidePtr b = channel.Get(L"B");
    b->SetLoopSlide(true);
    for (std::int32_t step : {kStepCurrent, kStepNext, kStepPrevious, kStepFirst})
        EXPECT_EQ(NameOf(channel.model.StepSlide(step, b.get())), "B") << "step " << step;
}

TEST(ChannelStepping, ACurrentSlideOutsideThePlayListStartsFromTheFirst)
{
    TestChannel channel;
    channel.AddLetters(L"ABC");
    // A master slide with id 9 is added but never played, so the current slide has no place in the
    // play list.
    const SlidePtr outside = channel.Add(L"M", 9);
    outside->SetKind(QvCommon::kMasterSlide); // never in the play list
    channel.Rebuild();

    // Current and next both start at A, the first slide that is on; previous starts at C, the
    // last.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepCurrent, outside.get())), "A");
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, outside.get())), "A");
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepPrevious, outside.get())), "C");
    // Once the outside slide loops, every step gives A: looping cannot keep a slide that is not in
    // the play list.
    outside->SetLoopSlide(true);
    for (std::int32_t step : {kStepCurrent, kStepNext, kStepPrevious, kStepFirst})
        EXPECT_EQ(NameOf(channel.model.StepSlide(step, outside.get())), "A") << "step " << step;
    channel.SetScheduled(L"A", false);
    // The looping outside slide sends every step, previous included, to the first slide that is
    // on, which is now B.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepPrevious, outside.get())), "B");
    outside->SetLoopSlide(false);
    // Without the loop, current also starts at the first slide that is on, B.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepCurrent, outside.get())), "B");
}

// ---- play order -------------------------------------------------------------------------------

TEST(ChannelPlayOrder, EntriesCountTheOccurrencesOfEachName)
{
    // Built with no slides: the play order works on names alone.
    ChannelModel model;
    EXPECT_FALSE(model.HasPlayOrder());
    EXPECT_EQ(model.GetCurrentPlayOrderEntry().slideName, CStringW());
    // Entries A, B, A: the second A counts as occurrence 1 of that name.
    for (const wchar_t* name : {L"A", L"B", L"A"})
        model.AppendToPlayOrder(CStringW(name));
    ASSERT_TRUE(model.HasPlayOrder());
    EXPECT_EQ(model.GetCurrentPlayOrderEntry().slideName, CStringW(L"A"));
    // With no play list the selection returns no slide, but the position still moves to the
    // matching entry, index 2.
    EXPECT_EQ(model.SelectPlayOrderEntry(SlidePosition(L"A", 1)), nullptr); // no play list
    EXPECT_EQ(model.GetPlayOrderPosition(), 2u);
    const SlidePosition entry = model.GetCurrentPlayOrderEntry();
    EXPECT_EQ(entry.slideName, CStringW(L"A"));
    EXPECT_EQ(entry.occurrence, 1);
}

TEST(ChannelPlayOrder, SelectingAnEntryMovesThePositionToIt)
{
    TestChannel channel;
    channel.AddLetters(L"AB");
    channel.Rebuild();
    // Play order A, B, A gives entries 0, 1 and 2 with occurrences 0, 0 and 1.
    channel.AppendToPlayOrder({L"A", L"B", L"A"});

    // ("A", 1) names the second A, which is entry 2.
    EXPECT_EQ(channel.model.SelectPlayOrderEntry(SlidePosition(L"A", 1)), channel.Get(L"A"));
    EXPECT_EQ(channel.model.GetPlayOrderPosition(), 2u);
    // ("B", 0) moves the position back to entry 1, so a selection can move backward as well as
    // forward.
    EXPECT_EQ(channel.model.SelectPlayOrderEntry(SlidePosition(L"B", 0)), channel.Get(L"B"));
    EXPECT_EQ(channel.model.GetPlayOrderPosition(), 1u);

    // Without a name: the first entry from the position on whose slide is on.
    channel.SetScheduled(L"B", false);
    // From entry 1, B is off, so the scan moves to entry 2, an A, and leaves the position there.
    EXPECT_EQ(channel.model.SelectPlayOrderEntry(SlidePosition()), channel.Get(L"A"));
    EXPECT_EQ(channel.model.GetPlayOrderPosition(), 2u);
    channel.SetScheduled(L"A", false);
    // With both slides off no entry qualifies; the test below shows where the position then rests.
    EXPECT_EQ(channel.model.SelectPlayOrderEntry(SlidePosition()), nullptr);
}

TEST(ChannelPlayOrder, StepsFollowThePlayOrderBeforeThePlayList)
{
    // Play order Z, X, Y over the play list X, Y, Z: each step with no current slide reads the
    // play order, not the play-list order.
    TestChannel channel;
    channel.AddLetters(L"XYZ");
    channel.Rebuild();
    channel.AppendToPlayOrder({L"Z", L"X", L"Y"});
    const SlidePtr x = channel.Get(L"X");

    // First goes to entry 0 (Z), next to entry 1 (X), previous back to 0, and one more previous
    // wraps to entry 2 (Y).
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepFirst, nullptr)), "Z");
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, nullptr)), "X");
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepPrevious, nullptr)), "Z");
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepPrevious, nullptr)), "Y"); // wraps to the end
    EXPECT_EQ(channel.model.GetPlayOrderPosition(), 2u);

    // Y off: next from Y's entry passes to Z, and the position stays there.
    channel.SetScheduled(L"Y", false);
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, nullptr)), "Z");
    EXPECT_EQ(channel.model.GetPlayOrderPosition(), 0u);

    // A loop slide gives way to the play order.
    x->SetLoopSlide(true);
    // Even with X current and looping, next reads the play order, here from Z's entry on to X.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, x.get())), "X");
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepNext, x.get())), "Z"); // Y passed over
}

TEST(ChannelPlayOrder, NothingFoundInThePlayOrderContinuesAsNextFromTheCurrentSlide)
{
    TestChannel channel;
    channel.AddLetters(L"ABC");
    channel.Rebuild();
    // The only entry names no slide, so stepping falls back to the play list.
    channel.model.AppendToPlayOrder(L"gone");
    // First from A gives A's follower B, not A.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepFirst, channel.Get(L"A").get())), "B");
    // Current from C keeps C; this fallback does not wrap to A.
    EXPECT_EQ(NameOf(channel.model.StepSlide(kStepCurrent, channel.Get(L"C").get())), "C");
}

// A selection that finds nothing scheduled leaves the position past the last
// entry; every step taken from there reads an entry of the play order (the
// player steps to the current slide when the channel starts).
TEST(ChannelPlayOrder, StepsFromBehindTheLastEntryWrapToTheFirst)
{
    // Each row gives the step kind, the expected slide name and the play-order position
    // afterwards; step 9 gives the same result as current.
    const struct {
        std::int32_t step;
        const char* expected;
        std::uint32_t position;
    } cases[] = {
        {kStepCurrent, "A", 0}, {9, "A", 0}, {kStepNext, "A", 0}, {kStepPrevious, "B", 1}, {kStepFirst, "A", 0},
    };
    // A fresh channel for each case, because every step moves the model's position.
    for (const auto& c : cases) {
        TestChannel channel;
        channel.AddLetters(L"AB");
        channel.Rebuild();
        channel.AppendToPlayOrder({L"A", L"B"});
        channel.SetScheduled(L"A", false);
        channel.SetScheduled(L"B", false);
        // The ASSERTs end the case if the setup does not leave the position at 2, so each step
        // below starts from there.
        ASSERT_EQ(channel.model.SelectPlayOrderEntry(SlidePosition()), nullptr);
        ASSERT_EQ(channel.model.GetPlayOrderPosition(), 2u);
        // With both slides back on, the result depends only on how each step treats a position
        // past the end.
        channel.SetScheduled(L"A", true);
        channel.SetScheduled(L"B", true);

        // From position 2, current, 9, next and first all read entry 0 (A); previous reads entry 1
        // (B), the last.
        EXPECT_EQ(NameOf(channel.model.StepSlide(c.step, nullptr)), c.expected) << "step " << c.step;
        EXPECT_EQ(channel.model.GetPlayOrderPosition(), c.position) << "step " << c.step;
    }
}

// ---- play-list rebuild ------------------------------------------------------------------------

struct SlideFlags {
    const wchar_t* name;
    int priority; // 0: none given (5)
    // Each flag goes to one Slide setter in Fill; forced keeps a slide in every mode in the table,
    // even with priority 1 under a minimum of 9.
    bool alerting, skipped, lockScreen, desktop, tv, screensaver, forced;
    // Master and subchannel kinds appear in no expected list, whatever their flags.
    QvCommon::SlideKind kind;
};

struct RebuildCase {
    // Modes 0 and 3 are raw numbers; their rows fix the lists the model must give for those
    // values.
    std::int32_t mode;
    // The minimum filters by priority in the regular, alerting, tv and screensaver rows; the
    // lock-screen, desktop and all rows pass 9 and still keep slides of priority 5 or 3.
    std::int32_t minimum;
    std::vector<std::string> expected;
};

class ChannelRebuildTest : public ::testing::TestWithParam<RebuildCase> {
protected:
    // Adds the rows in table order, so the expected lists follow that order; a zero priority
    // leaves the alert info untouched.
    static void Fill(TestChannel& channel)
    {
        using QvCommon::kMasterSlide;
        using QvCommon::kOrdinarySlide;
        using QvCommon::kSubchannelSlide;
        // name prio alert skip lock desk tv  saver forced kind
        const SlideFlags slides[] = {
            {L"plain", 0, false, false, false, false, false, false, false, kOrdinarySlide},
            {L"p6", 6, false, false, false, false, false, false, false, kOrdinarySlide},
            {L"alert", 0, true, false, false, false, false, false, false, kOrdinarySlide},
            {L"skipped", 0, false, true, false, false, false, false, false, kOrdinarySlide},
            {L"lock", 0, false, true, true, false, false, false, false, kOrdinarySlide},
            {L"desk", 3, false, true, false, true, false, false, false, kOrdinarySlide},
            {L"tv", 6, false, false, false, false, true, false, false, kOrdinarySlide},
            {L"saver", 0, false, true, false, false, false, true, false, kOrdinarySlide},
            {L"forced", 1, true, true, false, false, false, false, true, kOrdinarySlide},
            {L"master", 9, false, false, true, true, true, true, true, kMasterSlide},
            {L"sub", 9, false, false, true, true, true, true, false, kSubchannelSlide},
        };
        for (const SlideFlags& flags : slides) {
            const SlidePtr slide = channel.Add(flags.name);
            // Priority is set through the alert info as a Number, the same way the high-priority
            // test sets 10.
            if (flags.priority) slide->GetAlertInfo().SetPriority(std::make_shared<QvLib::Number>(flags.priority));
            slide->SetAlerting(flags.alerting);
            slide->SetSkipped(flags.skipped);
            slide->SetLockedScreenImage(flags.lockScreen);
            slide->SetDesktopBackgroundImage(flags.desktop);
            slide->SetTvOutput(flags.tv);
            slide->SetScreensaverOutput(flags.screensaver);
            slide->SetForcedInclude(flags.forced);
            slide->SetKind(flags.kind);
        }
    }
};

TEST_P(ChannelRebuildTest, ChoosesThePlayListByModeFlagsAndPriority)
{
    const RebuildCase& c = GetParam();
    TestChannel channel;
    Fill(channel);
    // Calls RebuildPlayList directly, because Rebuild always uses mode all with minimum 0.
    channel.model.RebuildPlayList(c.minimum, c.mode, nullptr);
    EXPECT_EQ(NamesOf(channel.model.GetPlayList()), c.expected);
}

// Trace for regular with minimum 6: plain has the default 5 and drops out, p6 and tv have 6 and
// stay, alert and the skipped slides are not regular, and forced stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelRebuildTest,
    ::testing::Values(
        RebuildCase{kPlayListRegular, 0, {"plain", "p6", "tv", "forced"}},
        RebuildCase{kPlayListRegular, 6, {"p6", "tv", "forced"}},
        RebuildCase{kPlayListAlerting, 0, {"alert", "forced"}},
        RebuildCase{kPlayListAlerting, 6, {"forced"}},
        RebuildCase{kPlayListLockScreenPictures, 9, {"lock", "forced"}},
        RebuildCase{kPlayListDesktopPictures, 9, {"desk", "forced"}},
        RebuildCase{kPlayListTvOutput, 0, {"tv", "forced"}},
        RebuildCase{kPlayListTvOutput, 7, {"forced"}},
        RebuildCase{kPlayListScreensaverOutput, 5, {"saver", "forced"}},
        RebuildCase{kPlayListScreensaverOutput, 6, {"forced"}},
        RebuildCase{kPlayListAll, 9, {"plain", "p6", "alert", "skipped", "lock", "desk", "tv", "saver", "forced"}},
        RebuildCase{0, 0, {"plain", "p6", "alert", "tv", "forced"}},
        RebuildCase{3, 6, {"p6", "tv", "forced"}}),
    [](const auto& info) { return "mode" + std::to_string(info.param.mode) + "_min" + std::to_string(info.param.minimum); });

TEST(ChannelRebuild, HighPrioritySlidesSetTheFlagAndAreFoundWhenOn)
{
    // A to C start with no priority given, so the flag is off; after B and C get priority 10 and
    // the channel is rebuilt, it is on.
    TestChannel channel;
    channel.AddLetters(L"ABC");
    channel.Rebuild();
    EXPECT_FALSE(channel.model.HasHighPrioritySlide());
    EXPECT_EQ(channel.model.FindHighPrioritySlide(), nullptr);

    for (const wchar_t* name : {L"B", L"C"})
        channel.Get(name)->GetAlertInfo().SetPriority(std::make_shared<QvLib::Number>(10));
    // Rebuild again so that the check reads the priorities set above.
    channel.Rebuild();
    EXPECT_TRUE(channel.model.HasHighPrioritySlide());
    EXPECT_EQ(NameOf(channel.model.FindHighPrioritySlide()), "B");
    channel.SetScheduled(L"B", false);
    // With B off the search moves on to C, while the names list below still holds both.
    EXPECT_EQ(NameOf(channel.model.FindHighPrioritySlide()), "C");
    EXPECT_EQ(channel.model.GetHighPrioritySlideNames(), (std::vector<CStringW>{L"B", L"C"}));

    channel.model.RebuildPlayList(0, kPlayListLockScreenPictures, nullptr); // nothing plays
    // None of A to C is a lock-screen picture, so the rebuilt list is empty and the flag clears.
    EXPECT_FALSE(channel.model.HasHighPrioritySlide());
}

TEST(ChannelRebuild, FillsTheSlideMapsForReferences)
{
    TestChannel channel;
    channel.AddLetters(L"ABC");
    // B still plays but is not indexed, so the maps hold three entries while the indexes skip B.
    channel.Get(L"B")->SetSlideIndexed(false);
    channel.Rebuild();

    auto& maps = channel.model.GetSlideMapManager();
    EXPECT_EQ(maps.GetStepMaps().size(), 3u);
    channel.model.SelectVariableScope(channel.Get(L"C").get());
    // C is the third slide in the play list but gets index 1, because A holds 0 and B has none.
    EXPECT_EQ(maps.GetCurrentIndex(), 1); // B has no index
    EXPECT_EQ(channel.model.FindVariableScope(0), static_cast<QvLib::ISlide*>(channel.Get(L"C").get()));

    // A rebuild starts the maps afresh: a slide that left the play list has none.
    channel.Get(L"A")->SetSkipped(true);
    // A skipped slide leaves the regular list, so this rebuild drops A's map and keeps two.
    channel.model.RebuildPlayList(0, kPlayListRegular, nullptr);
    EXPECT_EQ(maps.GetStepMaps().size(), 2u);
    EXPECT_EQ(maps.GetStepMaps().count(channel.Get(L"A").get()), 0u);
}

TEST(ChannelRebuild, ResolvesEachSlidesVariablesFromItsOwnPlaceInThePlayList)
{
    TestChannel channel;
    channel.AddLetters(L"ABC");
    // The slides get N = 10, 20 and 30 in play-list order.
    for (const auto& [name, value] : {std::pair{L"A", 10}, {L"B", 20}, {L"C", 30}})
        channel.Get(name)->GetVariables().AddNumber(
            std::make_shared<QvLib::NumberVariable>(L"N", std::make_shared<QvLib::Number>(value)));
    // Slide 3 of A's group of three, slide 2 of C's: each seen from its own index.
    channel.Get(L"A")->GetVariables().AddNumber(
        std::make_shared<QvLib::NumberRefSlideVariable>(L"copy", QvLib::SlideReference(3, 3), L"N"));
    channel.Get(L"C")->GetVariables().AddNumber(
        std::make_shared<QvLib::NumberRefSlideVariable>(L"copy", QvLib::SlideReference(2, 3), L"N"));
    // References are resolved during Rebuild: A's copy reads the third slide, C, giving 30; C's
    // copy reads the second, B, giving 20.
    channel.Rebuild();

    EXPECT_EQ(channel.Get(L"A")->GetVariables().FindNumber(L"copy")->GetValue(), 30);
    EXPECT_EQ(channel.Get(L"C")->GetVariables().FindNumber(L"copy")->GetValue(), 20);
}

// ---- look-ups ---------------------------------------------------------------------------------

TEST(ChannelLookups, NamesIdsAliasesAndMasters)
{
    TestChannel channel;
    // A master and a regular slide share the name A; the master has id 5, which the regular A
    // names as its master.
    const SlidePtr master = channel.Add(L"A", 5);
    master->SetKind(QvCommon::kMasterSlide);
    const SlidePtr a = channel.Add(L"A", 1);
    a->SetMasterId(5);
    for (const wchar_t* name : {L"X1", L"X2", L"X3"})
        channel.Add(name, 7)->AddAliasName(L"sub");
    channel.Rebuild();

    // Both name look-ups give the regular A, not the master.
    EXPECT_EQ(channel.model.FindRegularSlideByName(L"A"), a);
    EXPECT_EQ(channel.model.FindActiveSlideByName(L"A"), a);
    EXPECT_EQ(channel.model.FindActiveSlideByName(L"a"), nullptr); // exact
    // With A off only the active look-up loses it; the regular look-up ignores schedules.
    channel.SetScheduled(*a, false);
    EXPECT_EQ(channel.model.FindActiveSlideByName(L"A"), nullptr);
    EXPECT_EQ(channel.model.FindRegularSlideByName(L"A"), a);

    // Three slides share id 7, and the first in play-list order is found.
    EXPECT_EQ(NameOf(channel.model.FindSlideById(7)), "X1");
    EXPECT_EQ(channel.model.FindSlideById(5), nullptr); // the master is not played
    // By alias, false gives the first holder and true the last; alias matching is case-sensitive,
    // like name matching.
    EXPECT_EQ(NameOf(channel.model.FindSlideByAlias(L"sub", false)), "X1");
    EXPECT_EQ(NameOf(channel.model.FindSlideByAlias(L"sub", true)), "X3");
    EXPECT_EQ(channel.model.FindSlideByAlias(L"Sub", false), nullptr);

    // The master is found through A's master id; asking for the master of the master, or using an
    // id with no slide behind it, gives null.
    EXPECT_EQ(channel.model.GetMasterSlide(*a), master.get());
    EXPECT_EQ(channel.model.GetMasterSlide(*master), nullptr);
    a->SetMasterId(6);
    EXPECT_EQ(channel.model.GetMasterSlide(*a), nullptr);

    EXPECT_FALSE(channel.model.HasSinglePlayableSlide()); // three X slides are on
    // A is still off from above, so once X1 and X2 go off only X3 plays.
    for (const wchar_t* name : {L"X1", L"X2"})
        channel.SetScheduled(name, false);
    EXPECT_TRUE(channel.model.HasSinglePlayableSlide());
}

TEST(ChannelLookups, KeepOnlyNamedSlidesKeepsTheOrder)
{
    TestChannel channel;
    channel.AddLetters(L"ABCD");
    channel.Rebuild();
    // An empty name list keeps every slide.
    channel.model.KeepOnlyNamedSlides({});
    EXPECT_EQ(NamesOf(channel.model.GetPlayList()), (std::vector<std::string>{"A", "B", "C", "D"}));
    // Names match exactly, so "b" keeps nothing and the second B changes nothing; the result keeps
    // play-list order, B before D.
    channel.model.KeepOnlyNamedSlides({L"D", L"b", L"B"});
    EXPECT_EQ(NamesOf(channel.model.GetPlayList()), (std::vector<std::string>{"B", "D"}));
}

TEST(ChannelLookups, ToastSlideNames)
{
    TestChannel channel;
    channel.AddLetters(L"ABC");
    // Works without a Rebuild, from the slides in the order they were added.
    channel.Get(L"A")->SetToastNotification(true);
    channel.Get(L"C")->SetToastNotification(true);
    EXPECT_EQ(channel.model.GetToastSlideNames(), (std::vector<CStringW>{L"A", L"C"}));
}

TEST(ChannelLookups, FontPathsOfAllSlidesEachOnce)
{
    TestChannel channel;
    channel.Add(L"A")->GetVariables().AddFont(std::make_shared<QvLib::FontVariable>(L"f", L"Face", L"a.ttf"));
    const SlidePtr b = channel.Add(L"B");
    // B adds b.ttf, a.ttf again and A.ttf: the repeated a.ttf is dropped, A.ttf stays because
    // paths are compared case-sensitively, and the order is the order of first appearance.
    for (const wchar_t* path : {L"b.ttf", L"a.ttf", L"A.ttf"})
        b->GetVariables().AddFont(std::make_shared<QvLib::FontVariable>(path, L"Face", path));
    EXPECT_EQ(channel.model.CollectFontPaths(), (std::vector<CStringW>{L"a.ttf", L"b.ttf", L"A.ttf"}));
}

// ---- copies, colours and the media cache ------------------------------------------------------

TEST(ChannelCopy, CopiesSlidesAndTextsButNotThePlayListAndSharesNothingWithTheSource)
{
    // The source has a media cache of its own; its slides come from TestChannel, whose model holds
    // them as well.
    ChannelModel source(std::make_shared<QvCommon::MediaCacheManager>());
    TestChannel channel;
    source.AddSlide(channel.Add(L"A", 1));
    source.AddSlide(channel.Add(L"B", 2));
    source.GetSlides()[0]->SetSeconds(std::make_shared<QvLib::Number>(30));
    auto widget = std::make_shared<QvLib::XmlWidget>();
    widget->SetName(L"news");
    source.GetSlides()[1]->AddXmlWidget(widget);
    source.SetTitle(L"title");
    source.SetKeywords(L"k");
    source.SetPopup(true);
    source.SetChannelRead(true);
    // Play order, play list, popup and read state are set so the copy can show that it takes none
    // of them.
    source.AppendToPlayOrder(L"A");
    source.RebuildPlayList(0, kPlayListAll, nullptr);

    // The copy gets a new cache of its own.
    ChannelModel copy(source, std::make_shared<QvCommon::MediaCacheManager>());
    ASSERT_EQ(copy.GetSlides().size(), 2u);
    // The copy's slides are new objects, not the source's pointers.
    EXPECT_NE(copy.GetSlides()[0], source.GetSlides()[0]);
    EXPECT_EQ(copy.GetSlides()[1]->GetName(), CStringW(L"B"));
    EXPECT_EQ(copy.GetTitle(), CStringW(L"title"));
    EXPECT_EQ(copy.GetKeywords(), CStringW(L"k"));
    EXPECT_TRUE(copy.GetPlayList().empty());
    EXPECT_FALSE(copy.HasPlayOrder());
    EXPECT_FALSE(copy.IsPopup());
    EXPECT_FALSE(copy.IsChannelRead());

    // The copy goes to another thread: no value and no paging state is shared.
    EXPECT_EQ(copy.GetSlides()[0]->GetSeconds(), 30);
    // The seconds value is a separate object holding the same 30.
    EXPECT_NE(copy.GetSlides()[0]->GetSecondsValue(), source.GetSlides()[0]->GetSecondsValue());
    // Each model collects its widgets into its own cache, so the two paging states must differ.
    source.CollectXmlWidgets(*source.GetMediaCache());
    copy.CollectXmlWidgets(*copy.GetMediaCache());
    const auto& copiedWidget = copy.GetSlides()[1]->GetXmlWidgets().at(0);
    ASSERT_NE(copiedWidget->GetPaging(), nullptr);
    EXPECT_NE(copiedWidget->GetPaging(), widget->GetPaging());

    // Rebuilding the copy gives it a play list from its copied slides.
    copy.RebuildPlayList(0, kPlayListAll, nullptr);
    EXPECT_EQ(copy.GetPlayList().size(), 2u);
}

TEST(ChannelColors, DefaultsAndCopiesThatTheChannelsColourDoesNotReach)
{
    ChannelModel model;
    std::wostringstream text;
    // Both default colours are written as text with Write and compared in one string.
    model.GetBackgroundColor().Write(text);
    text << L'|';
    model.GetForegroundColor().Write(text);
    EXPECT_EQ(text.str(), L"255 255 255|189 189 194");

    auto color = std::make_shared<QvLib::Color>(1, 2, 3);
    // Setting a colour with alpha 128 stores a copy: the getter returns a different Color object
    // from the one passed in.
    model.SetBackgroundColor(color, 128);
    const QvLib::ColorWithAlpha copy = model.GetBackgroundColor();
    EXPECT_EQ(copy.GetAlpha(), 128);
    EXPECT_NE(copy.GetColor(), color);
}

TEST(ChannelXmlWidgets, WidgetsOfOneKeyPageTogetherAndUnusedStatesAreDropped)
{
    // One cache shared by both channels below, as when the same channel is read a second time.
    QvCommon::MediaCacheManager cache;
    TestChannel channel;
    auto widgetFor = [](const wchar_t* name) {
        auto widget = std::make_shared<QvLib::XmlWidget>();
        widget->SetName(CStringW(name));
        return widget;
    };
    const auto first = widgetFor(L"news");
    const auto second = widgetFor(L"news");
    const auto other = widgetFor(L"weather");
    channel.Add(L"A")->AddXmlWidget(first);
    channel.Add(L"B")->AddXmlWidget(second);
    channel.Get(L"B")->AddXmlWidget(other);

    // Collection gives each widget a paging state for its key text; the two news widgets share one
    // and weather gets another.
    channel.model.CollectXmlWidgets(cache);
    ASSERT_NE(first->GetPaging(), nullptr);
    EXPECT_EQ(first->GetPaging(), second->GetPaging());
    EXPECT_NE(first->GetPaging(), other->GetPaging());
    EXPECT_EQ(first->GetPaging()->GetKeyText(), first->GetKeyText());
    // The cache keeps the state under the widget's key text.
    const auto weatherState = cache.GetSharedMedia(other->GetKeyText());
    EXPECT_EQ(weatherState, other->GetPaging());

    // A re-read channel finds the states again; a widget that disappeared loses its state.
    TestChannel reread;
    const auto again = widgetFor(L"news");
    reread.Add(L"A")->AddXmlWidget(again);
    // Collecting the re-read channel finds the news state in the cache again, while the weather
    // state, which no widget uses any more, is removed.
    reread.model.CollectXmlWidgets(cache);
    EXPECT_EQ(again->GetPaging(), first->GetPaging());
    EXPECT_EQ(cache.GetSharedMedia(other->GetKeyText()), nullptr);
}

} // namespace
