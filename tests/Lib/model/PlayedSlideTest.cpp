// The played slide: the display build under IF/ELSEIF/ELSE/ENDIF, the copy
// rules of its members, the passes over its objects and the collecting
// queries.
#include "Lib/model/PlayedSlide.h"

#include "Common/update/MediaCacheManager.h"
#include "Lib/model/Design.h"
#include "Lib/model/XmlWidget.h"

#include "../logic/RecordingFunctionProcessor.h"
#include "ObjectTestSupport.h"
#include "SlideTestSupport.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace QvLib;
using QvCommon::Object;
using QvCommon::Slide;
using QvSlideTest::Branch;
using QvSlideTest::EndIf;
using QvSlideTest::MakeObject;
using QvTest::Num;

namespace {

// "(Slide.Current(0).Variable(name).Equals(1))": true while the slide's
// number variable of that name is 1. The recording processor lists every
// variable it was asked about, which counts the evaluations.
std::wstring IsOne(const wchar_t* name)
{
    // Built by concatenation, so IsOne(L"a") gives "(Slide.Current(0).Variable(a).Equals(1))". The
    // logging test rebuilds the same string to predict the IF line, so both must stay in step.
    return L"(Slide.Current(0).Variable(" + std::wstring(name) + L").Equals(1))";
}

// The children become the branch's own nested level, so an If whose children hold another If
// models a nested IF with its own flag.
TextNode::Ptr If(const wchar_t* variable, std::initializer_list<TextNode::Ptr> children)
{
    return Branch(kConditionIf, IsOne(variable).c_str(), children);
}
TextNode::Ptr ElseIf(const wchar_t* variable, std::initializer_list<TextNode::Ptr> children)
{
    return Branch(kConditionElseIf, IsOne(variable).c_str(), children);
}
// An ELSE has no condition, so the text is empty; whether it is entered depends only on the flag
// its earlier siblings left.
TextNode::Ptr Else(std::initializer_list<TextNode::Ptr> children) { return Branch(kConditionElse, L"", children); }
// MakeObject gives an Object, the kind the build adds to the display list, unlike a bare CObj.
TextNode::Ptr Obj(const wchar_t* name) { return MakeObject(name); }

// Names in display order, so the comparisons check order as well as membership.
std::vector<std::wstring> DisplayNames(const Slide& slide)
{
    std::vector<std::wstring> names;
    for (const auto& object : slide.GetDisplayObjects())
        names.push_back(object->GetName().Str());
    return names;
}

// A slide whose build tree holds the statements, with number variables that
// the conditions read (1 answers true, anything else false).
class PlayedSlideBuild : public testing::Test {
protected:
    // Sets the value in place when the slide already has a number of that name, otherwise adds
    // one. The fixture is reused across the table, so a variable keeps the value an earlier case
    // gave it unless the current case sets it again.
    void SetValues(const std::map<std::wstring, int>& values)
    {
        for (const auto& [name, value] : values) {
            if (const auto number = m_slide.GetVariables().FindNumber(CStringW(name.c_str())))
                std::dynamic_pointer_cast<NumberVariable>(number)->SetValue(Num(value));
            else
                m_slide.GetVariables().AddNumber(std::make_shared<NumberVariable>(name.c_str(), Num(value)));
        }
    }

    // Clearing the record first makes asked list only this build's evaluations, in order, which
    // the cases compare exactly.
    void Build()
    {
        m_processor.asked.clear();
        m_slide.Build(m_processor);
    }

    // Declared before m_processor on purpose: members are built in declaration order, and the
    // processor takes a reference to these variables when it is constructed.
    Slide m_slide;
    QvLogicTest::RecordingFunctionProcessor m_processor{m_slide.GetVariables()};
};

// One row: the top-level statements in tree order, the number values to set, the names expected on
// the display list in order, and the variables expected to be evaluated in order.
struct BuildCase {
    const char* what;
    std::vector<TextNode::Ptr> statements;
    std::map<std::wstring, int> values;
    std::vector<std::wstring> shown;
    std::vector<std::wstring> asked;
};

TEST_F(PlayedSlideBuild, ConditionsChooseTheShownObjects)
{
    // Trace of the first row: a is 0, so the IF is false and "if" is skipped; b is 1, so the
    // ELSEIF is asked and true; the ELSE then stays skipped. Shown: before, elseif, after; asked:
    // a, b.
    const std::vector<BuildCase> cases = {
        {"IF false, ELSEIF true, ELSE: only the ELSEIF branch",
         {Obj(L"before"), If(L"a", {Obj(L"if")}), ElseIf(L"b", {Obj(L"elseif")}), Else({Obj(L"else")}), EndIf(),
          Obj(L"after")},
         {{L"a", 0}, {L"b", 1}},
         {L"before", L"elseif", L"after"},
         {L"a", L"b"}},
        {"IF true: the ELSEIF is not asked",
         {If(L"a", {Obj(L"if")}), ElseIf(L"b", {Obj(L"elseif")}), Else({Obj(L"else")}), EndIf()},
         {{L"a", 1}, {L"b", 1}},
         {L"if"},
         {L"a"}},
        {"IF false, ELSEIF false: the ELSE",
         {If(L"a", {Obj(L"if")}), ElseIf(L"b", {Obj(L"elseif")}), Else({Obj(L"else")}), EndIf()},
         {{L"a", 0}, {L"b", 0}},
         {L"else"},
         {L"a", L"b"}},
        // The flag starts true at every level.
        {"a lone ELSE at the start of a level is skipped", {Else({Obj(L"else")}), Obj(L"plain")}, {}, {L"plain"}, {}},
        {"a lone ELSEIF at the start of a level is neither asked nor entered",
         {ElseIf(L"b", {Obj(L"elseif")}), Obj(L"plain")},
         {{L"b", 1}},
         {L"plain"},
         {}},
        {"a nested IF inside a false branch is never asked",
         {If(L"a", {If(L"b", {Obj(L"inner")}), Obj(L"outer")}), EndIf()},
         {{L"a", 0}, {L"b", 1}},
         {},
         {L"a"}},
        {"a nested IF has its own flag",
         {If(L"a", {If(L"b", {Obj(L"inner if")}), Else({Obj(L"inner else")}), EndIf()}), Else({Obj(L"outer else")}),
          EndIf()},
         {{L"a", 1}, {L"b", 0}},
         {L"inner else"},
         {L"a", L"b"}},
        // ENDIF does not reset the flag.
        {"a second ELSE after a false IF is entered again",
         {If(L"a", {Obj(L"if")}), Else({Obj(L"else 1")}), EndIf(), Else({Obj(L"else 2")})},
         {{L"a", 0}},
         {L"else 1", L"else 2"},
         {L"a"}},
        {"an ELSE after a true IF and its ENDIF stays skipped",
         {If(L"a", {Obj(L"if")}), EndIf(), Else({Obj(L"else")})},
         {{L"a", 1}},
         {L"if"},
         {L"a"}},
        {"an ELSEIF after the ELSE of a false chain is still asked",
         {If(L"a", {Obj(L"if")}), Else({Obj(L"else")}), ElseIf(L"b", {Obj(L"elseif")})},
         {{L"a", 0}, {L"b", 1}},
         {L"else", L"elseif"},
         {L"a", L"b"}},
        {"depth-first order",
         {Obj(L"1"), If(L"a", {Obj(L"2"), Obj(L"3")}), Obj(L"4")},
         {{L"a", 1}},
         {L"1", L"2", L"3", L"4"},
         {L"a"}},
    };
    // SCOPED_TRACE tags every failure inside this iteration with the row's description.
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the tree so each row starts from its own statements; the variables are not
        // reset.
        m_slide.GetBuildTree()->GetChildren().clear();
        for (const auto& statement : c.statements)
            m_slide.GetBuildTree()->AddChild(statement);
        SetValues(c.values);
        Build();
        EXPECT_EQ(DisplayNames(m_slide), c.shown);
        EXPECT_EQ(m_processor.asked, c.asked);
    }
}

// The display list must be rebuilt, not appended to, on each build.
TEST_F(PlayedSlideBuild, SecondBuildShowsOnlyItsOwnObjects)
{
    QvSlideTest::AddStatements(m_slide, {Obj(L"always"), If(L"a", {Obj(L"one")}), Else({Obj(L"other")}), EndIf()});
    SetValues({{L"a", 1}});
    Build();
    ASSERT_EQ(DisplayNames(m_slide), (std::vector<std::wstring>{L"always", L"one"}));

    // 2 is not 1, so the IF is false and the ELSE is taken; "one" from the first build must be
    // gone.
    SetValues({{L"a", 2}});
    Build();
    EXPECT_EQ(DisplayNames(m_slide), (std::vector<std::wstring>{L"always", L"other"}));
}

// A bare CObj in the tree is passed over: it is neither shown nor logged.
TEST_F(PlayedSlideBuild, OnlyObjectInstancesAreShownAndAssignmentsAreNotRun)
{
    auto plain = std::make_shared<CObj>();
    plain->SetName(L"plain");
    QvSlideTest::AddStatements(m_slide, {plain, Obj(L"shaped")});
    QvTest::CapturingLog log;
    Build();
    EXPECT_EQ(DisplayNames(m_slide), std::vector<std::wstring>{L"shaped"});
    // The log holds only the begin and end markers and the one added object, so nothing was done
    // for the CObj.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Slide::Build::Begin", "Slide::Build: Add object shaped",
                                                     "Slide::Build::End"}));
}

// Both ELSEIFs and the ELSE follow an IF that was false.
TEST_F(PlayedSlideBuild, LogsEachStepUnderTheSlideFlowCategory)
{
    QvSlideTest::AddStatements(
        m_slide, {If(L"a", {Obj(L"if")}), ElseIf(L"b", {Obj(L"elseif")}), ElseIf(L"c", {}), Else({}), EndIf()});
    SetValues({{L"a", 0}, {L"b", 1}});
    QvTest::CapturingLog log;
    Build();

    const std::string condition = "Slide::Build: IF " + QvPlatform::WideToUtf8(IsOne(L"a")) + " false";
    // The IF line carries its condition text and result, the ELSEIF line only its result. The
    // ELSEIF on c follows a taken branch, so it is not asked and logs nothing, yet the skipped
    // ELSE still logs a line.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Slide::Build::Begin", condition, "Slide::Build: ELSEIF true",
                                                     "Slide::Build: Add object elseif", "Slide::Build:ELSE",
                                                     "Slide::Build:ENDIF", "Slide::Build::End"}));
    // Every line, not only the condition lines, must carry the display-slide program-flow mask.
    for (const auto& line : log.lines)
        EXPECT_EQ(line.mask, QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW) << line.text;
}

// Channel files set the depth; a walk that recursed would run out of stack.
TEST_F(PlayedSlideBuild, DeeplyNestedConditionsBuild)
{
    SetValues({{L"a", 1}});
    TextNode::Ptr inner = Obj(L"deepest");
    // Wraps from the inside out, so the object ends 100,000 levels deep, each level an IF on a.
    for (int i = 0; i < 100'000; ++i)
        inner = If(L"a", {inner});
    m_slide.GetBuildTree()->AddChild(inner);
    Build();
    EXPECT_EQ(DisplayNames(m_slide), std::vector<std::wstring>{L"deepest"});
    // One evaluation per level, so each nested IF was asked exactly once.
    EXPECT_EQ(m_processor.asked.size(), 100'000u);
}

// ---- members and copies ------------------------------------------------------------------

TEST(PlayedSlide, DefaultsAndCopyRules)
{
    // A default slide is ordinary, indexed, not forced in, with master id 0 and an empty build
    // tree.
    Slide source;
    EXPECT_EQ(source.GetKind(), QvCommon::kOrdinarySlide);
    EXPECT_TRUE(source.IsSlideIndexed());
    EXPECT_FALSE(source.IsForcedInclude());
    EXPECT_EQ(source.GetMasterId(), 0);
    EXPECT_TRUE(source.GetBuildTree()->GetChildren().empty());

    source.SetKind(QvCommon::kSubchannelSlide);
    source.SetSubchannelName(L"news.chn");
    source.AddAliasName(L"News");
    source.SetMasterId(4);
    source.SetDisplaySeconds(12);
    source.SetForcedInclude(true);
    source.SetSlideIndexed(false);
    source.SetAlertFramePhase(true);
    source.SetName(L"placeholder");
    source.AddObjectToBuildTree(MakeObject(L"object"));

    // The copy keeps the kind, master id, forced-include flag, name and objects, but drops the
    // subchannel name and aliases, zeroes the display seconds, clears the alert phase and sets
    // indexing back on.
    auto check = [](const CSlide& copied, const char* how) {
        SCOPED_TRACE(how);
        const auto* copy = dynamic_cast<const Slide*>(&copied);
        ASSERT_NE(copy, nullptr) << "a played slide copies as a played slide";
        EXPECT_EQ(copy->GetKind(), QvCommon::kSubchannelSlide);
        EXPECT_TRUE(copy->GetSubchannelName().IsEmpty());
        EXPECT_TRUE(copy->GetAliasNames().empty());
        EXPECT_EQ(copy->GetMasterId(), 4);
        EXPECT_EQ(copy->GetDisplaySeconds(), 0);
        EXPECT_TRUE(copy->IsForcedInclude());
        EXPECT_TRUE(copy->IsSlideIndexed()) << "indexed again";
        EXPECT_FALSE(copy->GetAlertFramePhase());
        EXPECT_EQ(copy->GetName(), L"placeholder");
        ASSERT_EQ(copy->GetAllObjects().size(), 1u);
    };
    // Clone returns the interface type, so it is cast to CSlide before the shared check; all three
    // copy paths must obey the same rules.
    const std::unique_ptr<ISlide> viaInterface = source.Clone();
    check(*dynamic_cast<CSlide*>(viaInterface.get()), "Clone");
    check(*source.CloneSlide(CopyMode::Deep), "CloneSlide");
    check(*source.ClonePlayed(), "ClonePlayed");
}

TEST(PlayedSlide, AddObjectWithRectOrdersTheCorners)
{
    Slide slide;
    auto own = std::make_unique<DesignObject>();
    // Corners are passed reversed (300, 400 then 100, 50), and the object must hold them ordered
    // as 100, 50, 300, 400.
    const auto object = slide.AddObjectWithRect(QvCommon::SHAPE_ELLIPSE, 300, 400, 100, 50);

    EXPECT_EQ(object->GetShape(), QvCommon::SHAPE_ELLIPSE);
    // Indexed by the edge value, so EdgeA to EdgeD are taken as 0 to 3.
    const int expected[] = {100, 50, 300, 400};
    // The slide serves as the coordinate helper; the coordinates are constants and need no
    // operands.
    const IDynamicCoordinateHelper& noOperands = slide;
    for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD}) {
        DynamicCoordinate* coordinate = object->GetCoordinate(edge);
        ASSERT_NE(coordinate, nullptr);
        DynamicCoordinate::Evaluate(coordinate, noOperands);
        EXPECT_EQ(coordinate->GetResult1(), std::optional<double>(expected[edge])) << edge;
    }
    // The object must get a design of its own.
    ASSERT_NE(object->GetDesignManager()->GetOwnDesign(), nullptr);
    // The same pointer must land in both the all-objects list and the build tree.
    ASSERT_EQ(slide.GetAllObjects().size(), 1u);
    EXPECT_EQ(slide.GetAllObjects()[0], object);
    ASSERT_EQ(slide.GetBuildTree()->GetChildren().size(), 1u);
    EXPECT_EQ(slide.GetBuildTree()->GetChildren()[0], object);

    QvLogicTest::RecordingFunctionProcessor processor(slide.GetVariables());
    // Adding an object does not fill the display list; only a build does.
    slide.Build(processor);
    EXPECT_EQ(slide.GetDisplayObjects().size(), 1u) << "shown by the next build";
}

// ---- passes ----------------------------------------------------------------------------------

// Records the objects handed to the media factory when the slide is shown;
// may build the slide again from inside the call, as the player's handling
// of a shown object can.
class RecordingSink : public QvLib::IMultimediaFactory {
public:
    // Defaulted equality lets whole event vectors be compared in one expectation.
    struct Event {
        HWND window;
        std::wstring object;
        bool flag;
        bool operator==(const Event&) const = default;
    };
    void StartMedia(HWND window, QvCommon::ObjectBase* object, bool muteFlagged) override
    {
        events.push_back({window, object->GetName().Str(), muteFlagged});
        // The hook runs inside StartMedia, so a test can build the slide again while the slide is
        // still walking its objects.
        if (rebuild) rebuild();
    }
    void MuteFlaggedMedia() override {}
    void PlayMedia(HWND, QvCommon::ObjectBase*) override {}
    std::vector<Event> events;
    std::function<void()> rebuild;
};

// Turns integers into distinct window handles; the recording sink only stores and compares them.
HWND Window(std::uintptr_t n) { return reinterpret_cast<HWND>(n); }

class PlayedSlidePasses : public testing::Test {
protected:
    // Writes a one-item RSS feed that every ticker from ObjectWithTicker reads; the slide's own
    // object is named so the sink can report it.
    PlayedSlidePasses()
    {
        QvTest::WriteFile(m_folder / "feed.xml", "<rss version=\"2.0\"><channel><item><title>A</title></item>"
                                                 "</channel></rss>");
        m_slide.GetSlideObject()->SetName(L"slide");
    }

    // Each call makes a fresh ticker on the same feed file, moving right to left.
    std::shared_ptr<Object> ObjectWithTicker(const wchar_t* name)
    {
        auto ticker = std::make_shared<QvLib::TickerObject>();
        ticker->SetSource(std::make_shared<Text>(CStringW((m_folder / "feed.xml").wstring())));
        ticker->SetDirection(TICKER_RIGHT_LEFT);
        auto object = MakeObject(name);
        object->SetTickerPart(std::make_unique<TickerPart>(ticker));
        // Called after the ticker part is set, so linking sees the part.
        object->LinkParts();
        return object;
    }

    // A fresh processor each time, bound to the slide's current variables.
    void Build()
    {
        QvLogicTest::RecordingFunctionProcessor processor(m_slide.GetVariables());
        m_slide.Build(processor);
    }

    // Declared before m_slide; the constructor writes into this folder.
    QvTest::TempDir m_folder;
    Slide m_slide;
};

TEST_F(PlayedSlidePasses, PrepareAndReleaseReachTheSlideObjectAndTheShownObjects)
{
    const auto shown = ObjectWithTicker(L"shown");
    const auto hidden = ObjectWithTicker(L"hidden");
    const auto own = m_slide.GetSlideObject();
    // The slide's own object gets a ticker borrowed from a throwaway object, so it has a ticker
    // part but no place in the build tree.
    own->SetTickerPart(std::make_unique<TickerPart>(ObjectWithTicker(L"x")->GetTickerPart()->GetTicker()));
    own->LinkParts();
    QvSlideTest::AddStatements(m_slide, {shown, If(L"never", {hidden}), EndIf()});
    Build();
    // Drops any instances made so far, so the checks below see only what PrepareObjects creates.
    for (const auto& object : {own, shown, hidden})
        object->ReleaseInstance();

    QvCommon::MediaCacheManager cache;
    // Prepares the slide's own object and the shown objects; the hidden one, never on the display
    // list, stays without an instance.
    m_slide.PrepareObjects(&cache, false);
    EXPECT_TRUE(own->GetTickerInstance());
    EXPECT_TRUE(shown->GetTickerInstance());
    EXPECT_FALSE(hidden->GetTickerInstance()) << "not shown, not prepared";

    m_slide.UpdateTickers(false, false, true);
    EXPECT_TRUE(shown->GetTickerInstance()->IsRunning());
    EXPECT_FALSE(own->GetTickerInstance()->IsRunning()) << "tickers step on the display objects only";

    // Unlike preparing and stepping, the host is set on every object, shown or not.
    m_slide.SetObjectsHost(7);
    for (const auto& object : {own, shown, hidden})
        EXPECT_EQ(object->GetHost(), 7) << object->GetName().Str();

    // Releasing drops the instances, stops the shown ticker and clears the host on every object.
    m_slide.ReleaseObjectResources();
    EXPECT_FALSE(own->GetTickerInstance());
    EXPECT_FALSE(shown->GetTickerInstance());
    EXPECT_FALSE(shown->GetTickerPart()->GetTicker()->IsRunning());
    for (const auto& object : {own, shown, hidden})
        EXPECT_EQ(object->GetHost(), 0) << "every object's host is cleared";
}

TEST_F(PlayedSlidePasses, RepaintRunningTickersRepaintsTheMovedTickers)
{
    QvTest::FakeSlideWindow window;
    const auto shown = ObjectWithTicker(L"shown");
    QvSlideTest::AddStatements(m_slide, {shown});
    // Repaints go to the fake window, which records them; there is no media factory here.
    m_slide.SetObjectsRepaintTarget(&window, nullptr);
    Build();
    m_slide.PrepareObjects(nullptr, false);
    m_slide.UpdateTickers(false, false, true);
    // Placed after the ticker starts, so the repaint must use the object's current edges: 0, 400,
    // 800, 450.
    QvTest::Place(*shown, 0, 400, 800, 450);

    m_slide.RepaintRunningTickers(QvTest::TestWindow());
    ASSERT_EQ(window.repaints.size(), 1u);
    EXPECT_EQ(window.repaints[0].rect, (RectF{0, 400, 800, 450}));
}

TEST_F(PlayedSlidePasses, MouseHitsTheFirstShownObjectAtThePoint)
{
    const auto back = MakeObject(L"back");
    const auto front = MakeObject(L"front");
    QvSlideTest::AddStatements(m_slide, {back, front});
    Build();
    QvTest::Place(*back, 0, 0, 100, 100);
    QvTest::Place(*front, 50, 50, 150, 150);

    bool found = false;
    // At 60, 60 both objects overlap; back is earlier on the display list and wins.
    EXPECT_EQ(m_slide.ObjectAtPoint(60, 60, &found), back);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_slide.ObjectAtPoint(120, 120), front);
    found = false;
    // No object at the point: null is returned and found is left false.
    EXPECT_EQ(m_slide.ObjectAtPoint(300, 300, &found), nullptr);
    EXPECT_FALSE(found);

    // The move reports true over an object and false over empty space.
    EXPECT_TRUE(m_slide.OnMouseMove(QvTest::TestWindow(), 120, 120));
    EXPECT_FALSE(m_slide.OnMouseMove(QvTest::TestWindow(), 300, 300));
}

TEST_F(PlayedSlidePasses, NotifyHandsTheSlideAndTheObjectsWithoutDelayToTheMediaFactory)
{
    RecordingSink sink;
    const auto plain = MakeObject(L"plain");
    const auto delayed = MakeObject(L"delayed");
    // The delayed object is left out of the notification.
    delayed->SetLegacyDelay(3);
    const auto posting = MakeObject(L"posting");
    auto post = std::make_unique<BranchOptions>(QvTest::Txt(L"Next"));
    post->SetOption4(true);
    BranchOptions* postBranch = post.get();
    posting->SetPostBranch(std::move(post));
    QvSlideTest::AddStatements(m_slide, {plain, delayed, posting});
    m_slide.SetObjectsRepaintTarget(nullptr, &sink);
    Build();

    m_slide.NotifyObjects(Window(5));
    using Event = RecordingSink::Event;
    // The slide's own object is reported first, then the undelayed shown objects in display order.
    EXPECT_EQ(sink.events, (std::vector<Event>{
                               {Window(5), L"slide", false}, {Window(5), L"plain", false}, {Window(5), L"posting", false}}));

    // The flag: a post branch that asks to be told has run.
    postBranch->SetDone(true);
    sink.events.clear();
    m_slide.NotifyObjects(Window(6));
    EXPECT_EQ(sink.events, (std::vector<Event>{
                               {Window(6), L"slide", true}, {Window(6), L"plain", true}, {Window(6), L"posting", true}}));

    // Still done, but without option 4 the flag stays off.
    postBranch->SetOption4(false);
    sink.events.clear();
    m_slide.NotifyObjects(Window(7));
    EXPECT_FALSE(sink.events.front().flag);
}

// The user's record of the branches already run reaches every object of the
// slide, shown or not, and the slide's own object.
TEST_F(PlayedSlidePasses, BranchStatesAreRestoredOnAllObjects)
{
    // Answers that only the target "Done" has a post branch already run, and that no hidden branch
    // has.
    class RunBranches : public QvCommon::IQvInfoManager {
    public:
        bool HasPostBranch(const CStringW& target) override { return target == L"Done"; }
        bool HasHiddenBranch(const CStringW&) override { return false; }
    } info;
    const auto posting = [](const wchar_t* name) {
        auto object = MakeObject(name);
        object->SetPostBranch(std::make_unique<BranchOptions>(QvTest::Txt(L"Done")));
        return object;
    };
    const auto shown = posting(L"shown");
    const auto hidden = posting(L"hidden");
    const auto own = m_slide.GetSlideObject();
    own->SetPostBranch(std::make_unique<BranchOptions>(QvTest::Txt(L"Done")));
    QvSlideTest::AddStatements(m_slide, {shown, If(L"never", {hidden}), EndIf()});
    Build();

    // The hidden object is reached too, so the restore walks all objects, not the display list.
    m_slide.RestoreBranchStates(&info);
    for (const auto& object : {own, shown, hidden}) {
        EXPECT_TRUE(object->GetPostBranch()->IsDone()) << object->GetName().Str();
        // A restored done branch also puts the object into its clicked display state.
        EXPECT_EQ(object->GetDisplayState(), OBJECT_STATE_CLICKED) << object->GetName().Str();
    }
}

// The player may build the slide again while it starts an object: the walk
// over the display objects must neither hold the lock nor use the list that
// the build empties and refills.
TEST_F(PlayedSlidePasses, MediaFactoryMayBuildTheSlideAgain)
{
    RecordingSink sink;
    std::vector<TextNode::Ptr> more;
    for (const wchar_t* name : {L"four", L"five", L"six", L"seven", L"eight"})
        more.push_back(MakeObject(name));
    // The five further objects sit under an IF on more, which starts at 0, so the first build
    // shows only three.
    auto moreShown = Branch(kConditionIf, IsOne(L"more").c_str(), {});
    for (const auto& object : more)
        moreShown->AddChild(object);
    QvSlideTest::AddStatements(m_slide, {MakeObject(L"one"), MakeObject(L"two"), MakeObject(L"three"), moreShown});
    m_slide.GetVariables().AddNumber(std::make_shared<NumberVariable>(L"more", Num(0)));
    m_slide.SetObjectsRepaintTarget(nullptr, &sink);
    Build();
    // The rebuild shows more objects than the list had room for.
    sink.rebuild = [this] {
        std::dynamic_pointer_cast<NumberVariable>(m_slide.GetVariables().FindNumber(L"more"))->SetValue(Num(1));
        Build();
    };

    m_slide.NotifyObjects(Window(1));
    std::vector<std::wstring> told;
    for (const auto& event : sink.events)
        told.push_back(event.object);
    // Only the three objects shown when the walk began, after the slide itself, are told; the five
    // added during the walk are not.
    EXPECT_EQ(told, (std::vector<std::wstring>{L"slide", L"one", L"two", L"three"}));
    EXPECT_EQ(m_slide.GetDisplayObjects().size(), 8u);
}

// ---- queries ---------------------------------------------------------------------------------

TEST(PlayedSlideQueries, ReferencedSlideRange)
{
    Slide slide;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    slide.AddObjectToBuildTree(MakeObject(L"none"));
    // With no references the range is left at its starting 0, 0.
    slide.GetReferencedSlideRange(minimum, maximum);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(0, 0));

    const auto text = MakeObject(L"text");
    // Text reaches -2, image 3 and branch 1, so the range becomes -2 to 3.
    text->SetTextReference(std::make_unique<ContentReference>(L"a", -2));
    const auto image = MakeObject(L"image");
    image->SetImageReference(std::make_unique<ContentReference>(L"b", 3));
    const auto branch = MakeObject(L"branch");
    branch->SetBranchReference(std::make_unique<ContentReference>(L"c", 1));
    for (const auto& object : {text, image, branch})
        slide.AddObjectToBuildTree(object);
    slide.GetReferencedSlideRange(minimum, maximum);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(-2, 3));

    // The result only widens the range passed in; -10 to 10 already covers -2 to 3.
    minimum = -10;
    maximum = 10;
    slide.GetReferencedSlideRange(minimum, maximum);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(-10, 10)) << "a wider range is kept";
}

TEST(PlayedSlideQueries, FontPathsAreDistinctInFirstSeenOrder)
{
    Slide slide;
    const auto first = MakeObject(L"first");
    first->GetOwnDesign()->GetStyle().AddFontPath(QvTest::Txt(L"b.ttf"));
    first->GetOwnDesign()->GetStyle().AddFontPath(QvTest::Txt(L"a.ttf"));
    const auto second = MakeObject(L"second");
    second->GetOwnDesign()->GetStyle().AddFontPath(QvTest::Txt(L"A.ttf"));
    second->GetOwnDesign()->GetStyle().AddFontPath(QvTest::Txt(L"b.ttf"));
    slide.AddObjectToBuildTree(first);
    slide.AddObjectToBuildTree(second);
    slide.GetVariables().AddFont(std::make_shared<FontVariable>(L"f", L"Face", L"a.ttf"));
    slide.GetVariables().AddFont(std::make_shared<FontVariable>(L"g", L"Face", L"var.ttf"));

    // Paths are kept in first-seen order and compared case-sensitively, so A.ttf stays apart from
    // a.ttf; the font variables come after the objects, and their a.ttf is not repeated.
    EXPECT_EQ(slide.CollectFontPaths(), (std::vector<CStringW>{L"b.ttf", L"a.ttf", L"A.ttf", L"var.ttf"}));
}

TEST(PlayedSlideQueries, WidgetElementsOfTheNamedWidget)
{
    Slide slide;
    const auto widgetObject = [&](const wchar_t* widget, const wchar_t* element) {
        auto object = MakeObject(L"o");
        auto data = std::make_shared<XmlWidgetObject>();
        data->SetWidgetName(widget);
        data->SetQrCodeElement(element);
        object->SetXmlWidgetObject(data);
        slide.AddObjectToBuildTree(object);
    };
    widgetObject(L"feed", L"link");
    widgetObject(L"Feed", L"other case");
    widgetObject(L"feed", L"");
    widgetObject(L"feed", L"code");
    widgetObject(L"feed", L"link");
    slide.AddObjectToBuildTree(MakeObject(L"no widget"));

    // The widget name must match exactly, so "Feed" is left out; the empty element is skipped and
    // the second "link" dropped as a repeat.
    EXPECT_EQ(slide.GetUsedWidgetElements(L"feed"), (std::vector<CStringW>{L"link", L"code"}));
    EXPECT_TRUE(slide.GetUsedWidgetElements(L"none").empty());
}

// Media durations come from the duration source when the parts are linked.
class FixedDurations : public QvCommon::IMediaDurationSource {
public:
    std::uint32_t GetMediaDurationSeconds(const CStringW& path) override
    {
        // An unknown path has a duration of 0.
        const auto found = durations.find(path.Str());
        return found == durations.end() ? 0 : found->second;
    }
    std::map<std::wstring, std::uint32_t> durations;
};

TEST(PlayedSlideQueries, LongestObjectDurationAndMedia)
{
    FixedDurations source;
    source.durations = {{L"short.mp4", 12}, {L"long.mp4", 95}};
    // Must be set before the media objects are built, since LinkParts inside the lambda reads the
    // durations; it is cleared once they are linked.
    QvCommon::SetMediaDurationSource(&source);
    Slide slide;
    EXPECT_EQ(slide.GetLongestObjectDuration(), 0u);
    EXPECT_FALSE(slide.HasMediaObject());

    auto media = [&](const wchar_t* name, const wchar_t* file) {
        auto content = std::make_shared<ContentObjectMedia>();
        content->SetSource(QvTest::Txt(file));
        auto object = MakeObject(name);
        object->SetMediaPart(std::make_unique<MediaPart>(content));
        object->LinkParts();
        return object;
    };
    QvSlideTest::AddStatements(slide, {media(L"short", L"short.mp4"), If(L"never", {media(L"long", L"long.mp4")}),
                                       EndIf(), MakeObject(L"still")});
    QvCommon::SetMediaDurationSource(nullptr);
    // 95 seconds comes from the object under a false IF, before any build.
    EXPECT_EQ(slide.GetLongestObjectDuration(), 95u) << "over all objects, shown or not";

    QvLogicTest::RecordingFunctionProcessor processor(slide.GetVariables());
    slide.Build(processor);
    EXPECT_TRUE(slide.HasMediaObject());
    // Erasing the first display object removes the only shown media object.
    slide.GetDisplayObjects().erase(slide.GetDisplayObjects().begin());
    EXPECT_FALSE(slide.HasMediaObject()) << "only the shown objects count";
}

TEST(PlayedSlideQueries, EveryXmlWidgetTakesItsStep)
{
    Slide slide;
    auto everyTick = std::make_shared<XmlWidget>();
    everyTick->SetPageDuration(1);
    auto slow = std::make_shared<XmlWidget>();
    slow->SetPageDuration(3);
    slide.SetXmlWidgets({everyTick, slow});

    // The slow widget's tick counter is 1, so the check steps every widget even after one has
    // already reported a change.
    EXPECT_TRUE(slide.AnyXmlWidgetChanged());
    EXPECT_EQ(slow->GetPaging()->GetTickCounter(), 1) << "asked after the first one changed";
    // With a page duration of 0 the first widget no longer changes; the slow one reaches tick 2
    // and does not either.
    everyTick->SetPageDuration(0);
    EXPECT_FALSE(slide.AnyXmlWidgetChanged());
    EXPECT_TRUE(slide.AnyXmlWidgetChanged()) << "the slow one's third tick";
}

TEST(PlayedSlideQueries, PostBranchTargetAndTicker)
{
    Slide slide;
    const auto posting = MakeObject(L"posting");
    posting->SetPostBranch(std::make_unique<BranchOptions>(QvTest::Txt(L"Next")));
    slide.AddObjectToBuildTree(posting);
    EXPECT_TRUE(slide.AnyObjectPostBranchesTo(L"Next"));
    // Target matching is case-sensitive, and an empty target matches nothing.
    EXPECT_FALSE(slide.AnyObjectPostBranchesTo(L"next"));
    EXPECT_FALSE(slide.AnyObjectPostBranchesTo(L""));
    EXPECT_FALSE(slide.HasTicker());
    // A ticker on the slide's own object alone is enough for HasTicker.
    slide.GetSlideObject()->SetTickerPart(std::make_unique<TickerPart>(std::make_shared<TickerObject>()));
    EXPECT_TRUE(slide.HasTicker());
}

} // namespace
