/*
 * Exercises starting a slide through m_helper.GoSlide, with every service the start needs replaced
 * by a fake or a recorder that the SlideStart fixture wires into one SlideStartServices bundle.
 * Each test parses a small channel script into m_channel, calls Go with slide names, then checks
 * the recorders, the messages posted to a message-only window, the helper's flags and the hidden
 * state of the displayed objects. Transition tests first call WithTransitions, which adds an
 * offscreen Direct2D renderer and a wipe manager. The player state is global (g_Globals), so the
 * fixture sets it to idle before and after every test.
 */
#include "NavigationFixture.h"

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WicUtility.h"
#include "Common/render/WipeManager.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/ShapedObject.h"
#include "Lumivue/BranchManager.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"

#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;

// A window without display that keeps what is posted to it.
class MessageWindow {
public:
    // Registers a class whose window procedure is DefWindowProcW and creates a window with the
    // HWND_MESSAGE parent, so it is never shown but has a queue that PostMessage can fill.
    // RegisterClassW's result is ignored, so a class still registered from an earlier test is
    // simply reused.
    MessageWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = L"QvTestSlideStartWindow";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
    }
    ~MessageWindow() { DestroyWindow(m_window); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return m_window; }

    // The messages posted since the last call, as (message, wParam).
    std::vector<std::pair<UINT, WPARAM>> Posted()
    {
        std::vector<std::pair<UINT, WPARAM>> posted;
        MSG message{};
        // PM_REMOVE drains the queue, so each call returns only what arrived since the previous
        // call, and the next case starts empty. WM_PAINT is dropped so that the comparison holds
        // only the messages the start posted.
        while (PeekMessageW(&message, m_window, 0, 0, PM_REMOVE))
            if (message.message != WM_PAINT) posted.emplace_back(message.message, message.wParam);
        return posted;
    }

private:
    HWND m_window = nullptr;
};

// Records the hidden branches of started slides; may throw.
class RecordingBranches final : public QvLib::IBranchManager {
public:
    // Names of the slides whose hidden branches ran, as UTF-8, in call order.
    std::vector<std::string> hidden;
    // Set by a test to make HandleHiddenBranches throw, which drives the start's failure path.
    bool fail = false;

    // The other branch entry points are not under test and do nothing.
    void BranchByChannelId(HWND, bool, QvCommon::ObjectBase&, const ChannelModel*) override {}
    void HandlePostBranch(HWND, std::shared_ptr<QvCommon::ObjectBase>) override {}
    void CompletePostBranches() override {}
    void Branch(HWND, bool, const CStringW&, int, bool) override {}
    void HandleHiddenBranches(QvCommon::Slide& slide) override
    {
        // Throws before recording, so a failing call leaves no name in hidden.
        if (fail) throw std::runtime_error("branch store unreadable");
        hidden.push_back(QvPlatform::WideToUtf8(slide.GetName().Str()));
    }
};

// Records each background-sound call as "clear", "set <stream>" or "play", so a test can compare
// the whole sequence a start produced.
class RecordingSound final : public QvCommon::IBackgroundSound {
public:
    std::vector<std::string> calls;
    void ClearFile() override { calls.push_back("clear"); }
    void SetFile(const CStringW& stream) override { calls.push_back("set " + QvPlatform::WideToUtf8(stream.Str())); }
    void Play() override { calls.push_back("play"); }
};

// Reports every invalidation as successful and drops posted messages, so a wipe can run without a
// visible window.
class NoTransitionSink final : public QvCommon::ITransitionSink {
public:
    bool InvalidateWindow(DWORD) override { return true; }
    void PostWindowMessage(UINT, WPARAM, LPARAM) override {}
};

class SlideStart : public QvTest::NavigationFixture {
protected:
    // Points each service at a fixture member. Those members are declared before m_services, so
    // they already exist when this body runs. Renderer, transitions and imaging are set only by
    // WithTransitions.
    SlideStart()
    {
        m_services.window = m_window.Handle();
        m_services.functions = &m_functions;
        m_services.media = &m_media;
        m_services.branches = &m_branches;
        m_services.windowInfo = &m_windowInfo;
        m_services.coordinates = &m_coordinates;
        m_services.sound = &m_sound;
        m_coordinates.SetContext(&m_windowInfo, nullptr);
        QvUtils::SetPlayerState(QvUtils::STATE_IDLE, 0);
    }
    // Restores idle so that a state set by one test's cases cannot reach the next test.
    ~SlideStart() override { QvUtils::SetPlayerState(QvUtils::STATE_IDLE, 0); }

    // Transitions drawn by an offscreen renderer.
    void WithTransitions()
    {
        // A 64 by 48 target at 96 DPI is enough to render a wipe without a screen.
        m_renderer = std::make_unique<QvCommon::Direct2DRenderer>(
            64, 48, 96.0F, std::make_unique<QvCommon::D2DImageRenderer>(),
            std::make_unique<QvCommon::D2DTextRenderer>());
        m_renderer->SetWicUtility(&m_wic);
        ASSERT_EQ(m_renderer->Initialize(), S_OK);
        // The wipe manager draws with this renderer and reports through m_sink. A test that
        // asserts on IsRunning needs this object.
        m_wipes = std::make_unique<QvCommon::WipeManager>(&m_sink, m_renderer.get(), &m_windowInfo, false);
        ASSERT_TRUE(m_wipes->Initialize());
        // Only from here do starts see a renderer and a transition service; tests that skip this
        // call start slides with no transition able to run.
        m_services.renderer = m_renderer.get();
        m_services.transitions = m_wipes.get();
        m_services.imaging = &m_wic;
    }

    // Linear search by slide name. When nothing matches, it records a non-fatal failure and
    // returns null, so the test keeps running.
    ChannelModel::SlidePtr Slide(const char* name) const
    {
        for (const auto& slide : m_channel->GetSlides())
            if (NameOf(slide) == name) return slide;
        ADD_FAILURE() << "no slide " << name;
        return nullptr;
    }

    // A null previous name passes a null previous slide, which the tests use for a start with no
    // slide before it.
    void Go(const char* slide, const char* previous, bool noTransition = false)
    {
        m_helper.GoSlide(m_services, Slide(slide), previous ? Slide(previous) : nullptr, m_channel.get(),
                         noTransition);
    }

    // at() throws std::out_of_range when the slide has fewer displayed objects than index + 1.
    static QvCommon::ObjectBase& Shown(const ChannelModel::SlidePtr& slide, std::size_t index)
    {
        return *slide->GetDisplayObjects().at(index);
    }

    MessageWindow m_window;
    QvLib::FunctionProcessor m_functions;
    QvTest::FakeMedia m_media;
    RecordingBranches m_branches;
    RecordingSound m_sound;
    QvTest::Dpi96 m_dpi;
    // Window info over the fake 96-DPI source; the coordinate manager and the wipe manager both
    // read it.
    QvCommon::CSlideWindowInfo m_windowInfo{nullptr, &m_dpi};
    QvLib::DynamicCoordinateManager m_coordinates;
    WicUtility m_wic;
    NoTransitionSink m_sink;
    // Both stay null unless WithTransitions ran.
    std::unique_ptr<QvCommon::Direct2DRenderer> m_renderer;
    std::unique_ptr<QvCommon::WipeManager> m_wipes;
    SlideStartServices m_services;
    // Each test assigns this before its first Go.
    std::unique_ptr<ChannelModel> m_channel;
};

// Two slides, each with one 100 by 100 rectangle, so either can follow the other.
constexpr const char* kTwoSlides = "SLIDE \"a\" RECTANGLE \"box\" 0 0 100 100 END "
                                   "SLIDE \"b\" RECTANGLE \"box\" 0 0 100 100 END";

// A start made while the player is in a state that carries a pending request ends in idle and
// posts exactly one matching message. For example, STATE_INIT comes back as QV_INITCHANNEL with
// wParam 2. Transit, idle and paint post nothing.
TEST_F(SlideStart, AStateChangeDuringTheChangeIsReplayed)
{
    m_channel = Playable(Channel("main.chn", kTwoSlides));
    const std::tuple<QvUtils::PlayerState, UINT, WPARAM> cases[] = {
        {QvUtils::STATE_SIZE, WM_SIZE, 0},
        {QvUtils::STATE_INIT, QvUtils::QV_INITCHANNEL, 2},
        {QvUtils::STATE_UPDATE, QvUtils::QV_UPDATE, 0},
        {QvUtils::STATE_CONFIGURE, QvUtils::QV_CONFIGURE, 0},
        {QvUtils::STATE_DESTROY, QvUtils::QV_DESTROY, 0},
    };
    for (const auto& [state, message, wParam] : cases) {
        SCOPED_TRACE(QvUtils::PlayerStateName(state));
        QvUtils::SetPlayerState(state, 0);
        Go("b", "a");
        EXPECT_EQ(g_Globals.CurrentState, QvUtils::STATE_IDLE);
        // Posted drains the queue, so the next case is checked against its own messages only.
        EXPECT_THAT(m_window.Posted(), ElementsAre(std::make_pair(message, wParam)));
    }
    for (const QvUtils::PlayerState state : {QvUtils::STATE_TRANSIT, QvUtils::STATE_IDLE, QvUtils::STATE_PAINT}) {
        QvUtils::SetPlayerState(state, 0);
        Go("a", "b");
        EXPECT_EQ(g_Globals.CurrentState, QvUtils::STATE_IDLE);
        EXPECT_TRUE(m_window.Posted().empty());
    }
}

// With a previous slide, a changed channel closes all media and the same channel closes only the
// video. A first start without a previous slide only hides browsers and leaves the channel-changed
// flag set, while the other cases clear it.
TEST_F(SlideStart, AChannelChangeClosesAllMediaAndAStepOnlyTheVideo)
{
    m_channel = Playable(Channel("main.chn", kTwoSlides));
    struct Case {
        const char* previous;
        bool channelChanged;
        std::vector<std::string> calls;
        bool changedAfter;
    };
    const Case cases[] = {
        {"a", true, {"HideUnusedBrowsers", "CloseAll"}, false},
        {"a", false, {"HideUnusedBrowsers", "CloseVideo"}, false},
        {nullptr, true, {"HideUnusedBrowsers"}, true},
    };
    for (const Case& c : cases) {
        m_media.calls.clear();
        m_helper.SetChannelChanged(c.channelChanged);
        Go("b", c.previous);
        EXPECT_EQ(m_media.calls, c.calls);
        EXPECT_EQ(m_helper.IsChannelChanged(), c.changedAfter);
    }
}

TEST_F(SlideStart, HiddenBranchesRunForTheMasterThenTheSlide)
{
    // Slide "a" names master "m" through MASTERID 9, so the master's hidden branches must run
    // before the slide's.
    m_channel = Playable(Channel("main.chn", "SLIDE \"m\" ID 9 MASTER END SLIDE \"a\" MASTERID 9 END"));
    Go("a", nullptr);
    EXPECT_THAT(m_branches.hidden, ElementsAre("m", "a"));
}

// Without WithTransitions, b's declared Fade cannot run, so the delayed rectangle at index 0 is
// shown at once together with "plain" at index 1.
TEST_F(SlideStart, ObjectsWithAShowDelayAreUnhiddenAtOnceWithoutATransition)
{
    m_channel = Playable(Channel("main.chn", "SLIDE \"a\" END SLIDE \"b\" "
                                             "RECTANGLE \"late\" 0 0 100 100 DELAY 1500 "
                                             "RECTANGLE \"plain\" 0 0 100 100 "
                                             "TRANSITION \"Fade\" DURATION 600 END"));
    Go("b", "a");
    EXPECT_FALSE(m_helper.ObjectsStayHidden());
    EXPECT_FALSE(Shown(Slide("b"), 0).IsHidden());
    EXPECT_FALSE(Shown(Slide("b"), 1).IsHidden());
}

TEST_F(SlideStart, ObjectsWithAShowDelayStayHiddenWhileATransitionRuns)
{
    WithTransitions();
    m_channel = Playable(Channel("main.chn", "SLIDE \"a\" END SLIDE \"b\" "
                                             "RECTANGLE \"late\" 0 0 100 100 DELAY 1500 "
                                             "RECTANGLE \"plain\" 0 0 100 100 "
                                             "TRANSITION \"Fade\" DURATION 600 END"));
    // With a running wipe, only the object with a DELAY stays hidden; "plain" is shown
    // immediately.
    Go("b", "a");
    EXPECT_TRUE(m_wipes->IsRunning());
    EXPECT_TRUE(m_helper.ObjectsStayHidden());
    EXPECT_TRUE(Shown(Slide("b"), 0).IsHidden());
    EXPECT_FALSE(Shown(Slide("b"), 1).IsHidden());
    // Stopped here so that the following start does not meet a running wipe.
    m_wipes->AbandonTransition();

    // The next start clears the flag again.
    Go("a", "b", true);
    // A start with noTransition set clears the flag that the previous start left on.
    EXPECT_FALSE(m_helper.ObjectsStayHidden());
}

// A forward move uses the transition of the slide entered, and a backward move uses the transition
// of the slide left. With no previous slide, or when the caller passes noTransition, or when the
// player section disables transitions, no transition runs.
TEST_F(SlideStart, TheTransitionThatCountsDecidesWhetherOneRuns)
{
    WithTransitions();
    m_channel = Playable(Channel("main.chn", "SLIDE \"plain\" END "
                                             "SLIDE \"faded\" TRANSITION \"Fade\" DURATION 600 END"));
    struct Case {
        const char* what;
        const char* slide;
        const char* previous;
        bool backward;
        bool noTransition;
        bool disabled;
        bool runs;
    };
    const Case cases[] = {
        {"forward to a slide with a transition", "faded", "plain", false, false, false, true},
        {"forward to a slide without one", "plain", "faded", false, false, false, false},
        {"backward: the slide left behind has one", "plain", "faded", true, false, false, true},
        {"backward: the slide left behind has none", "faded", "plain", true, false, false, false},
        {"backward without a previous slide", "plain", nullptr, true, false, false, false},
        {"forward without a previous slide: nothing to blend from", "faded", nullptr, false, false, false, false},
        {"the caller asks for none", "faded", "plain", false, true, false, false},
        {"transitions are disabled", "faded", "plain", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Applies the case's DisableTransitions value to the player section before the start.
        SetPlayer([&](QvUtils::PlayerSectionRecord& r) { r.DisableTransitions = c.disabled; });
        // Sets the wipe manager's direction, which decides whether the entered slide's transition
        // or the left slide's transition counts.
        m_wipes->SetReverse(c.backward);
        Go(c.slide, c.previous, c.noTransition);
        EXPECT_EQ(m_wipes->IsRunning(), c.runs);
        // Stops any running wipe, so IsRunning in the next case reflects only that case's start.
        m_wipes->AbandonTransition();
    }
}

// The fake media's onHide hook runs during the outer start and begins a nested start for "b".
// Before that, it hides a's object. If that object stays hidden, the outer start did not resume
// its object walk after the nested start returned. The log must show the calls numbered 1 then 2,
// with nCalls falling to 0 at both exits.
TEST_F(SlideStart, ANestedStartTakesOverTheObjectsOfTheOuterOne)
{
    m_channel = Playable(Channel("main.chn", "SLIDE \"a\" RECTANGLE \"box\" 0 0 100 100 END "
                                             "SLIDE \"b\" RECTANGLE \"box\" 0 0 100 100 END"));
    QvTest::CapturingLog log;
    bool nested = false;
    m_media.onHide = [&] {
        // std::exchange returns the old value, so only the first hide nests. Without it, the
        // nested start would hide media again and recurse.
        if (std::exchange(nested, true)) return;
        Shown(Slide("a"), 0).SetHidden(true);
        Go("b", nullptr);
    };
    Go("a", nullptr);
    EXPECT_TRUE(Shown(Slide("a"), 0).IsHidden()) << "the outer start stopped its object walk";
    EXPECT_EQ(m_helper.GetGoSlideCallCount(), 0);
    std::vector<std::string> calls;
    // Keeps only the entry and exit lines of each GoSlide call from the captured log.
    for (const std::string& text : log.Texts())
        if (text.find("GoSlide: nThisCall") != std::string::npos) calls.push_back(text);
    EXPECT_THAT(calls, ElementsAre("<GoSlide: nThisCall = 1, nCalls = 1>", "<GoSlide: nThisCall = 2, nCalls = 2>",
                                   "</GoSlide: nThisCall = 2, nCalls = 0>", "</GoSlide: nThisCall = 1, nCalls = 0>"));

    // Alone, the walk reaches the object.
    m_media.onHide = nullptr;
    // Without the hook, the same start reaches the object and shows it again.
    Go("a", nullptr);
    EXPECT_FALSE(Shown(Slide("a"), 0).IsHidden());
}

// HandleHiddenBranches throws inside the start. The test expects the exception to be logged as
// "exception GoSlide" and the call count to return to 0. STATE_UPDATE is set because a completed
// start would post QV_UPDATE, as the first test shows; an empty queue therefore proves the start
// ended before that replay.
TEST_F(SlideStart, AFailureInsideTheStartIsLoggedAndEndsIt)
{
    m_channel = Playable(Channel("main.chn", kTwoSlides));
    QvTest::CapturingLog log;
    m_branches.fail = true;
    QvUtils::SetPlayerState(QvUtils::STATE_UPDATE, 0);
    Go("b", "a");
    const auto texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "exception GoSlide"), texts.end());
    EXPECT_EQ(m_helper.GetGoSlideCallCount(), 0);
    EXPECT_TRUE(m_window.Posted().empty()) << "the start ended before the replay";
}

// A slide is expected to be static only when nothing on it changes by itself. A show delay or a
// clock format on the slide makes it non-static, and so does a clock on its master ("framed" uses
// master "frame").
TEST_F(SlideStart, ASlideWithoutChangingObjectsIsStatic)
{
    m_channel = Playable(Channel("main.chn", "SLIDE \"still\" RECTANGLE \"box\" 0 0 100 100 END "
                                             "SLIDE \"late\" RECTANGLE \"box\" 0 0 100 100 DELAY 500 END "
                                             "SLIDE \"clock\" OBJECT_BEGIN \"c\" CLOCK_FORMAT \"HH:mm\" "
                                             "RECTANGLE \"c\" 0 0 100 100 OBJECT_END END "
                                             "SLIDE \"framed\" MASTERID 20 RECTANGLE \"box\" 0 0 100 100 END "
                                             "SLIDE \"frame\" MASTER ID 20 OBJECT_BEGIN \"c\" CLOCK_FORMAT \"HH:mm\" "
                                             "RECTANGLE \"c\" 0 0 100 100 OBJECT_END END"));
    // A still slide on a master whose clock runs is not still.
    const std::pair<const char*, bool> cases[] = {
        {"still", true}, {"late", false}, {"clock", false}, {"framed", false}};
    for (const auto& [slide, isStatic] : cases) {
        SCOPED_TRACE(slide);
        Go(slide, nullptr);
        EXPECT_EQ(m_helper.IsStaticSlide(), isStatic);
    }
}

TEST_F(SlideStart, TheBackgroundSoundFollowsTheSlide)
{
    // "muted" has a stream, but SOUND_MUTE_BY_MCIFILE together with its MCIFILE object makes the
    // start clear the sound instead.
    m_channel = Playable(Channel("main.chn", "SLIDE \"quiet\" END "
                                             "SLIDE \"song\" SOUND_STREAM \"song.mp3\" END "
                                             "SLIDE \"muted\" SOUND_MUTE_BY_MCIFILE 1 SOUND_STREAM \"song.mp3\" "
                                             "OBJECT_BEGIN \"v\" MCIFILE \"clip.mp4\" RECTANGLE \"v\" 0 0 9 9 "
                                             "OBJECT_END END"));
    struct Case {
        const char* slide;
        bool soundOff;
        std::vector<std::string> calls;
    };
    // With SoundOff set, the stream is still set but not played.
    const Case cases[] = {
        {"quiet", false, {"clear"}},
        {"song", false, {"set song.mp3", "play"}},
        {"song", true, {"set song.mp3"}},
        {"muted", false, {"clear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slide);
        SetPlayer([&](QvUtils::PlayerSectionRecord& r) { r.SoundOff = c.soundOff; });
        m_sound.calls.clear();
        Go(c.slide, nullptr);
        EXPECT_EQ(m_sound.calls, c.calls);
    }
}

TEST_F(SlideStart, SeparatedTextsAdvanceOneItemPerStartOnTheSlideAndItsMaster)
{
    m_channel = Playable(Channel("main.chn", "SLIDE \"m\" ID 9 MASTER "
                                             "OBJECT_BEGIN \"mt\" TEXT \"1|2|3\" SEPARATOR \"|\" "
                                             "RECTANGLE \"mt\" 0 0 9 9 OBJECT_END END "
                                             "SLIDE \"a\" MASTERID 9 "
                                             "OBJECT_BEGIN \"st\" TEXT \"x|y|z\" SEPARATOR \"|\" "
                                             "RECTANGLE \"st\" 0 0 9 9 OBJECT_END END"));
    // Returns the single displayed item, or "(all)" when the item list does not hold exactly one
    // entry; "(all)" appears in no expected value.
    const auto shownItem = [](const ChannelModel::SlidePtr& slide) {
        const auto items = slide->GetDisplayObjects().at(0)->GetTextContent()->GetDisplayItems();
        return items.size() == 1 ? QvPlatform::WideToUtf8(items[0].Str()) : std::string("(all)");
    };
    std::vector<std::string> shown;
    for (int start = 0; start < 3; ++start) {
        Go("a", nullptr);
        // Slide item first, then master item, so one string shows whether both advanced on the
        // same start.
        shown.push_back(shownItem(Slide("a")) + shownItem(Slide("m")));
    }
    // An item shows with the text after it; each start moves one item on.
    EXPECT_THAT(shown, ElementsAre("x|y|z1|2|3", "y|z2|3", "z3"));
}

} // namespace
