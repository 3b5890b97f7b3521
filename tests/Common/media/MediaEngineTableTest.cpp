// Every engine acts on a media object's event the same way (0 to 5, and any
// other as 1), takes only the media of its side of the WMP flag, keys its
// media by source as its rule says, tells the main window in rows of
// (message, wParam, lParam) that name the medium, answers IsFinished for at
// most one medium per notice, keeps its sound switches away from
// always-muted media, and closes on CloseVideo what its rule says. One
// fixture over the four implementations: the Media Foundation engine, the
// DirectShow engine, the WMP engine and the dispatcher that owns the last
// two. What sets them apart is a row of rules per engine.
#include "Common/media/MainMultimediaObject.h"
#include "Common/media/MfPlayerManager.h"
#include "Common/media/PlayMultiMediaDirectShow.h"
#include "Common/media/WmpManager.h"

#include "EngineNoticeFixture.h"
#include "GstLeakTracker.h"
#include "Platform/Media/Player.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <optional>

namespace {

using QvTest::MediaFields;
using QvTest::Notice;

enum class Engine { MediaFoundation, DirectShow, Wmp, Dispatcher };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info)
{
    switch (info.param) {
    case Engine::MediaFoundation:
        return "MediaFoundation";
    case Engine::DirectShow:
        return "DirectShow";
    case Engine::Wmp:
        return "Wmp";
    default:
        return "Dispatcher";
    }
}

// Where the engines differ (the dispatcher is given WMP media, so it follows
// the WMP engine's rules but for the flag).
struct EngineRules {
    bool takesBothSides;           // plays media of either side of the WMP flag
    std::optional<WPARAM> failure; // wParam of a medium that cannot play; none: kept, showing its error
    bool sourceCaseMatters;        // the key of a medium respects case
    bool endedCountsAsFinished;    // an ended medium waiting for its notice counts as finished
    bool noticeEachLoop;           // every loop tells the main window
    bool closeVideoKeepsSound;     // CloseVideo leaves a playing audio-only medium
};

EngineRules RulesOf(Engine engine)
{
    switch (engine) {
    case Engine::MediaFoundation:
        return {true, WPARAM{2}, true, true, true, true};
    case Engine::DirectShow:
        return {false, WPARAM{1}, false, false, true, true};
    case Engine::Wmp:
        return {false, std::nullopt, false, false, false, false};
    default:
        return {true, std::nullopt, false, false, false, false};
    }
}

// One medium of an engine as the tests look at it.
struct MediumView {
    const QvPlatform::Media::Player* player;
    bool looped;
    std::uint64_t loops;
    std::wstring source;
    // The wParam and lParam that name it in its engine's notices.
    Notice notice;
};

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

class MediaEngines : public QvTest::MediaEngineTest, public ::testing::WithParamInterface<Engine> {
protected:
    static void SetUpTestSuite()
    {
        MediaEngineTest::SetUpTestSuite();
        std::filesystem::copy_file(ShortClip(), SecondShortClip());
        // The clip under a name in another case, as the same file.
        std::filesystem::create_symlink(Clip(), ClipInAnotherCase());
    }
    static std::filesystem::path SecondShortClip() { return *s_media / "short-2.ogg"; }
    static std::filesystem::path ClipInAnotherCase() { return *s_media / "RED.ogg"; }

    void SetUp() override
    {
        MediaEngineTest::SetUp();
        switch (GetParam()) {
        case Engine::MediaFoundation:
            m_engine = std::make_unique<QvCommon::MfPlayerManager>();
            break;
        case Engine::DirectShow:
            m_engine = std::make_unique<CPlayMultiMediaDirectShow>(nullptr);
            break;
        case Engine::Wmp:
            m_engine = std::make_unique<QvCommon::CWmpManager>();
            break;
        case Engine::Dispatcher:
            m_engine = std::make_unique<QvCommon::MainMultimediaObject>(nullptr);
            break;
        }
    }

    static EngineRules Rules() { return RulesOf(GetParam()); }
    // The side of the WMP flag the tests give this engine's media.
    static bool Side() { return GetParam() == Engine::Wmp || GetParam() == Engine::Dispatcher; }
    static MediaFields Fields(const std::filesystem::path& path, std::int32_t event, bool alwaysMuted = false)
    {
        return MediaFields{path.wstring(), event, Side(), alwaysMuted};
    }

    static std::vector<MediumView> Of(const QvCommon::MfPlayerManager& mf)
    {
        std::vector<MediumView> media;
        for (const QvCommon::MfPlayerObject* player : mf.Players())
            media.push_back({player->Core(), player->IsLooped(), player->Core()->LoopCount(),
                             player->Settings().source, {0, 0}});
        return media;
    }
    static std::vector<MediumView> Of(CPlayMultiMediaDirectShow* ds)
    {
        std::vector<MediumView> media;
        if (!ds) return media;
        for (const auto& object : ds->Objects()) {
            const auto* player = object->GetPlayer();
            media.push_back({player, object->looped, player->LoopCount(), object->Settings().source,
                             {static_cast<WPARAM>(player->Id()), 0}});
        }
        return media;
    }
    static std::vector<MediumView> Of(QvCommon::CWmpManager* wmp)
    {
        std::vector<MediumView> media;
        if (!wmp) return media;
        for (const auto& host : wmp->Hosts())
            media.push_back({host->GetPlayer(), host->looped, host->Loops(), host->Settings().source,
                             {0, static_cast<LPARAM>(host->Id())}});
        return media;
    }
    // Every medium of the engine: DirectShow's first in the dispatcher.
    std::vector<MediumView> Media() const
    {
        if (auto* mf = dynamic_cast<QvCommon::MfPlayerManager*>(m_engine.get())) return Of(*mf);
        if (auto* ds = dynamic_cast<CPlayMultiMediaDirectShow*>(m_engine.get())) return Of(ds);
        if (auto* wmp = dynamic_cast<QvCommon::CWmpManager*>(m_engine.get())) return Of(wmp);
        auto* both = dynamic_cast<QvCommon::MainMultimediaObject*>(m_engine.get());
        std::vector<MediumView> media = Of(both->DirectShow());
        for (const MediumView& medium : Of(both->Wmp())) media.push_back(medium);
        return media;
    }
    // playbin's mute of the medium of the source, read back.
    bool Muted(const std::filesystem::path& source) const
    {
        for (const MediumView& medium : Media())
            if (medium.source == source.wstring()) return medium.player && medium.player->IsMuted();
        ADD_FAILURE() << source << " does not play";
        return false;
    }
    // Plays a medium that cannot play; what went wrong, empty when the
    // engine dropped it with its failure notice or, without one, kept it
    // showing its error.
    std::string PlayWhatCannotPlay(const std::filesystem::path& path)
    {
        Play(Fields(path, QvCommon::kMediaPlayOnce));
        const std::vector<Notice> notices = TakeWaitingNotices();
        const std::vector<MediumView> media = Media();
        const std::string name = path.filename().string() + ": ";
        if (const std::optional<WPARAM> failure = Rules().failure)
            return QvTest::Expect(media.empty(), name + "kept") +
                   QvTest::Expect(notices == std::vector<Notice>{{*failure, 0}}, name + "no single failure notice");
        return QvTest::Expect(media.size() == 1 && media.front().player && !media.front().player->IsOpen(),
                              name + "not kept closed, as a control that could not open its medium") +
               QvTest::Expect(notices.empty(), name + "a notice before the monitor's reset");
    }
    // Runs until the only medium has looped so often (or is gone).
    void RunUntilLooped(std::uint64_t loops, bool handBack = true)
    {
        RunUntil([&] { return Media().empty() || Media().front().loops >= loops; }, handBack);
    }
};

TEST_P(MediaEngines, WithoutMediaEverythingHasFinished)
{
    EXPECT_TRUE(m_engine->AllFinished());
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_TRUE(m_engine->IsVideoIdle());
}

TEST_P(MediaEngines, TheEventDecidesWhatPlayDoes)
{
    struct Row {
        std::int32_t event;
        bool plays;
        bool loops;
    } const rows[] = {
        {QvCommon::kMediaNone, false, false}, {QvCommon::kMediaPlayOnce, true, false},
        {9, true, false},                     {QvCommon::kMediaLoop, true, true},
        {QvCommon::kMediaLoopMutable, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        m_engine->CloseAll();
        // What the last row's medium told before it closed is not this row's.
        TakeWaitingNotices();
        m_answers.clear();
        Play(Fields(ShortClip(), row.event));
        ASSERT_EQ(Media().size(), row.plays ? 1u : 0u);
        EXPECT_EQ(m_engine->AllFinished(), !row.plays) << "nothing has ended or looped yet";
        EXPECT_EQ(m_engine->IsVideoIdle(), !row.plays);
        if (!row.plays) {
            EXPECT_TRUE(TakeWaitingNotices().empty());
            continue;
        }
        if (row.loops) {
            // The 0.5 s clip starts again at its end, at least three times,
            // and stays.
            RunUntilLooped(3);
            ASSERT_EQ(Media().size(), 1u);
            EXPECT_TRUE(Media().front().looped);
            EXPECT_TRUE(m_engine->AllFinished());
            EXPECT_FALSE(m_engine->IsVideoIdle()) << "still playing";
            for (const bool answer : m_answers) EXPECT_TRUE(answer) << "a looping medium counts as finished";
        } else {
            RunUntil([&] { return Media().empty(); });
            ASSERT_FALSE(m_answers.empty());
            EXPECT_TRUE(m_answers.back());
            EXPECT_TRUE(m_engine->AllFinished());
            EXPECT_TRUE(m_engine->IsVideoIdle());
        }
    }
}

TEST_P(MediaEngines, TheStopEventClosesOnlyItsSourceAndCloseAllClosesEverything)
{
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    Play(Fields(Tone(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 2u);

    // A stop naming the source in another case: the engine's key rule.
    Play(Fields(Upper(Clip().wstring()), QvCommon::kMediaStop));
    EXPECT_EQ(Media().size(), Rules().sourceCaseMatters ? 2u : 1u);
    // As written, it always names it; the other medium plays on.
    Play(Fields(Clip(), QvCommon::kMediaStop));
    ASSERT_EQ(Media().size(), 1u);
    EXPECT_EQ(Media().front().source, Tone().wstring());
    ASSERT_NE(Media().front().player, nullptr);
    EXPECT_TRUE(Media().front().player->IsOpen()) << "the tone still plays";
    // A stop with an empty source stops nothing.
    Play(Fields(std::filesystem::path(), QvCommon::kMediaStop));
    EXPECT_EQ(Media().size(), 1u);
    // What was stopped plays again.
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 2u);

    // Close-all closes everything, whatever its source and whichever side
    // its object's flag names.
    MediaFields closeAll = Fields(L"anything", QvCommon::kMediaCloseAll);
    closeAll.wmp = !closeAll.wmp;
    Play(closeAll);
    EXPECT_TRUE(Media().empty());
    EXPECT_TRUE(m_engine->AllFinished());
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_TRUE(m_engine->IsVideoIdle());
}

TEST_P(MediaEngines, AnEmptySourceStartsNothingAndOneSourcePlaysOnceAsTheKeyRuleSays)
{
    Play(Fields(std::filesystem::path(), QvCommon::kMediaPlayOnce));
    EXPECT_TRUE(Media().empty());
    EXPECT_TRUE(TakeWaitingNotices().empty());

    Play(Fields(Clip(), QvCommon::kMediaLoop));
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    EXPECT_EQ(Media().size(), 1u) << "the second finds the first playing";
    Play(Fields(ClipInAnotherCase(), QvCommon::kMediaLoop));
    EXPECT_EQ(Media().size(), Rules().sourceCaseMatters ? 2u : 1u);
}

TEST_P(MediaEngines, EachEngineTakesTheMediaOfItsSideOfTheWmpFlag)
{
    for (const bool wmp : {false, true}) {
        MediaFields fields{(wmp ? Clip() : ShortClip()).wstring(), QvCommon::kMediaLoop, wmp};
        Play(fields);
    }
    const std::vector<MediumView> media = Media();
    switch (GetParam()) {
    case Engine::MediaFoundation:
        EXPECT_EQ(media.size(), 2u) << "the flag means nothing to it";
        break;
    case Engine::DirectShow:
        ASSERT_EQ(media.size(), 1u);
        EXPECT_EQ(media.front().source, ShortClip().wstring());
        break;
    case Engine::Wmp:
        ASSERT_EQ(media.size(), 1u);
        EXPECT_EQ(media.front().source, Clip().wstring());
        break;
    case Engine::Dispatcher: {
        auto* both = dynamic_cast<QvCommon::MainMultimediaObject*>(m_engine.get());
        ASSERT_EQ(Of(both->DirectShow()).size(), 1u);
        EXPECT_EQ(Of(both->DirectShow()).front().source, ShortClip().wstring());
        ASSERT_EQ(Of(both->Wmp()).size(), 1u);
        EXPECT_EQ(Of(both->Wmp()).front().source, Clip().wstring());
        break;
    }
    }
}

TEST_P(MediaEngines, AMediumThatCannotPlayIsReportedAndNotKeptOrKeptShowingItsError)
{
    for (const auto& path : {Missing(), Text()}) {
        m_engine->CloseAll();
        EXPECT_EQ(PlayWhatCannotPlay(path), "");
    }
}

// Theora taken out of autoplugging, as on a machine without its decoder (in
// a process of its own, where the ranks are read at start).
TEST_P(MediaEngines, AClipWhoseCodecNoDecoderTakesCannotPlayEither)
{
    QvTest::ScopedEnv ranks("GST_PLUGIN_FEATURE_RANK", "theoradec:NONE,avdec_theora:NONE");
    QvTest::InChild([this] { return PlayWhatCannotPlay(Clip()); });
}

TEST_P(MediaEngines, NoticesArePostedRowsThatNameTheirMedium)
{
    // The end of a medium played once.
    Play(Fields(ShortClip(), QvCommon::kMediaPlayOnce));
    ASSERT_EQ(Media().size(), 1u);
    const Notice ended = Media().front().notice;
    RunUntil([&] { return !m_notices.empty(); }, false);
    EXPECT_EQ(m_notices, (std::vector<Notice>{ended}));
    m_engine->CloseAll();
    m_notices.clear();

    // The loops of a looping medium.
    Play(Fields(ShortClip(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 1u);
    const Notice looping = Media().front().notice;
    RunUntilLooped(2);
    for (const Notice& notice : TakeWaitingNotices()) m_notices.push_back(notice);
    if (Rules().noticeEachLoop) {
        EXPECT_GE(m_notices.size(), 2u);
        for (const Notice& notice : m_notices) EXPECT_EQ(notice, looping);
    } else {
        EXPECT_TRUE(m_notices.empty()) << "the host starts again by itself";
    }
    m_engine->CloseAll();

    // A medium that cannot play.
    Play(Fields(Missing(), QvCommon::kMediaPlayOnce));
    const std::vector<Notice> failed = TakeWaitingNotices();
    if (Rules().failure)
        EXPECT_EQ(failed, (std::vector<Notice>{{*Rules().failure, 0}}));
    else
        EXPECT_TRUE(failed.empty());
}

TEST_P(MediaEngines, IsFinishedRemovesAtMostOneMediumPerNotice)
{
    Play(Fields(ShortClip(), QvCommon::kMediaPlayOnce));
    Play(Fields(SecondShortClip(), QvCommon::kMediaPlayOnce));
    const std::vector<MediumView> started = Media();
    ASSERT_EQ(started.size(), 2u);
    // Both end before the main window hands anything back.
    RunUntil([&] { return m_notices.size() >= 2; }, false);
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_TRUE((m_notices[0] == started[0].notice && m_notices[1] == started[1].notice) ||
                (m_notices[0] == started[1].notice && m_notices[1] == started[0].notice));

    EXPECT_EQ(m_engine->IsFinished(m_window, m_notices[0].wParam, m_notices[0].lParam),
              Rules().endedCountsAsFinished)
        << "the other medium has ended too, and waits for its notice";
    ASSERT_EQ(Media().size(), 1u) << "one medium per notice";
    EXPECT_TRUE(m_engine->IsFinished(m_window, m_notices[1].wParam, m_notices[1].lParam));
    EXPECT_TRUE(Media().empty());
}

TEST_P(MediaEngines, SoundSwitchesAreReadBackFromThePipelineAndSpareAlwaysMutedMedia)
{
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    Play(Fields(ShortClip(), QvCommon::kMediaLoopMutable));
    Play(Fields(Tone(), QvCommon::kMediaLoop, true));
    ASSERT_EQ(Media().size(), 3u);
    struct Row {
        const char* what;
        std::function<void()> action;
        bool plain, flagged, alwaysMuted;
    } const rows[] = {
        {"from the start", [] {}, false, false, true},
        {"only event 5 is flagged", [&] { m_engine->MuteFlaggedObjects(); }, false, true, true},
        {"unmuted", [&] { m_engine->ToggleSound(false); }, false, false, true},
        {"muted", [&] { m_engine->ToggleSound(true); }, true, true, true},
        {"always muted stays muted", [&] { m_engine->ToggleSound(false); }, false, false, true},
        {"flagged again", [&] { m_engine->MuteFlaggedObjects(); }, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.action();
        EXPECT_EQ(Muted(Clip()), row.plain);
        EXPECT_EQ(Muted(ShortClip()), row.flagged);
        EXPECT_EQ(Muted(Tone()), row.alwaysMuted);
    }
}

TEST_P(MediaEngines, CloseVideoKeepsOnlyWhatTheEnginesRuleKeeps)
{
    Play(Fields(Tone(), QvCommon::kMediaLoop));
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 2u);
    m_engine->CloseVideo();
    const std::vector<MediumView> media = Media();
    if (Rules().closeVideoKeepsSound) {
        ASSERT_EQ(media.size(), 1u) << "the playing sound is kept";
        EXPECT_EQ(media.front().source, Tone().wstring());
        if (GetParam() == Engine::DirectShow) {
            EXPECT_TRUE(m_engine->IsVideoIdle());
        }
    } else {
        EXPECT_TRUE(media.empty()) << "WMP closes every host, sound too";
    }
}

TEST_P(MediaEngines, AMediumOutlivesItsSlideObject)
{
    Play(Fields(ShortClip(), QvCommon::kMediaLoop));
    m_objects.clear(); // the channel was read again
    m_engine->UpdatePositions();
    m_engine->ToggleSound(true);
    m_engine->MuteFlaggedObjects();
    RunUntilLooped(2);
    ASSERT_EQ(Media().size(), 1u);
    EXPECT_GE(Media().front().loops, 2u);
    EXPECT_TRUE(m_engine->AllFinished());
}

// Each close of a player takes three seconds of the test's clock: the
// closes of one call share the one time-out, so later ones are given what is
// left and the last nothing, instead of the whole time-out each.
TEST_P(MediaEngines, ClosingSeveralMediaWaitsOneTimeOutInAll)
{
    QvTest::CloseTimeouts timeouts(m_clock, std::chrono::milliseconds(3000));
    const std::vector<std::uint32_t> shared{QvCommon::kMediaCloseTimeoutMs, QvCommon::kMediaCloseTimeoutMs - 3000, 0};
    const std::function<void()> closes[] = {
        [&] { m_engine->CloseAll(); },
        [&] { m_engine->CloseVideo(); },
        [&] { m_engine.reset(); },
    };
    for (const auto& close : closes) {
        Play(Fields(Clip(), QvCommon::kMediaLoop));
        Play(Fields(ShortClip(), QvCommon::kMediaLoop));
        Play(Fields(SecondShortClip(), QvCommon::kMediaLoop));
        ASSERT_EQ(Media().size(), 3u);
        timeouts.Take();
        close();
        EXPECT_EQ(timeouts.Take(), shared);
    }
}

// Under GStreamer's leaks tracer (a child process started with it): a clip
// opened, looped twice and closed leaves none of GStreamer's objects alive
// beyond what a bare playbin of the clip leaves (GStreamer's own). A first
// round loads the plugins and makes the clock, which stay for the process.
TEST_P(MediaEngines, OpenLoopAndCloseLeaveNoGStreamerObjectAlive)
{
    QvTest::ScopedEnv tracers("GST_TRACERS", "leaks");
    QvTest::InChild([this] {
        const auto round = [&] {
            Play(Fields(ShortClip(), QvCommon::kMediaLoop));
            RunUntilLooped(2);
            const bool looped = Media().size() == 1 && Media().front().loops >= 2;
            m_engine->CloseAll();
            QvTest::PumpWaiting();
            return looped && Media().empty();
        };
        round();
        bool looped = false;
        std::map<std::string, long> engineAlive;
        {
            // One tracking at a time: the tracer cannot nest them.
            QvTest::GstLeakTracker tracker;
            if (!tracker.Active()) return std::string("the leaks tracer is not active\n");
            looped = round();
            engineAlive = tracker.Alive();
        }
        const std::string alive = QvTest::GstLeakTracker::Beyond(
            engineAlive, QvTest::GstLeakTracker::AliveAfterBarePlaybin(QvPlatform::Media::MakeUri(ShortClip().wstring())));
        return QvTest::Expect(looped, "the clip did not loop and close") +
               QvTest::Expect(alive.empty(), "alive after the close:\n" + alive);
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, MediaEngines,
                         ::testing::Values(Engine::MediaFoundation, Engine::DirectShow, Engine::Wmp,
                                           Engine::Dispatcher),
                         EngineName);

TEST(MainMultimediaObject, BeforeItsFirstPlayEveryQuestionAnswersTrue)
{
    QvCommon::MainMultimediaObject dispatcher(nullptr);
    EXPECT_TRUE(dispatcher.AllFinished());
    EXPECT_TRUE(dispatcher.IsFinished(nullptr, 0, 0));
    EXPECT_TRUE(dispatcher.IsVideoIdle());
    dispatcher.CloseAll();
    dispatcher.PauseAll();
    EXPECT_EQ(dispatcher.DirectShow(), nullptr);
    EXPECT_EQ(dispatcher.Wmp(), nullptr);
}

class MainMultimediaObjectPlay : public QvTest::MediaEngineTest {};

TEST_F(MainMultimediaObjectPlay, WithoutTheMediaRuntimeNothingPlaysNotEvenWmpMediaUntilItCanBeMade)
{
    auto dispatcher = std::make_unique<QvCommon::MainMultimediaObject>(nullptr);
    QvCommon::MainMultimediaObject* engine = dispatcher.get();
    m_engine = std::move(dispatcher);
    QvPlatform::Media::OverrideRuntimeAvailable(false);
    Play({Clip().wstring(), QvCommon::kMediaLoop, true});
    EXPECT_EQ(engine->DirectShow(), nullptr);
    ASSERT_NE(engine->Wmp(), nullptr) << "the WMP engine is made";
    EXPECT_TRUE(engine->Wmp()->Hosts().empty()) << "but not asked to play";
    QvPlatform::Media::OverrideRuntimeAvailable(true);
    Play({Clip().wstring(), QvCommon::kMediaLoop, true});
    EXPECT_NE(engine->DirectShow(), nullptr) << "made on a later Play";
    EXPECT_EQ(engine->Wmp()->Hosts().size(), 1u);
}

// The dispatcher closes its two engines one after the other: within each
// engine the closes share one time-out, but the second engine is not left
// what the first did not use. Each close of a player takes three seconds of
// the test's clock.
TEST_F(MainMultimediaObjectPlay, EachEngineClosesWithinATimeOutOfItsOwn)
{
    QvTest::CloseTimeouts timeouts(m_clock, std::chrono::milliseconds(3000));
    constexpr std::uint32_t whole = QvCommon::kMediaCloseTimeoutMs;
    // DirectShow's two closes, then WMP's two.
    const std::vector<std::uint32_t> perEngine{whole, whole - 3000, whole, whole - 3000};
    const std::function<void()> closes[] = {
        [&] { m_engine->CloseAll(); },
        [&] { m_engine->CloseVideo(); },
        [&] { m_engine.reset(); },
    };
    for (const auto& close : closes) {
        if (!m_engine) m_engine = std::make_unique<QvCommon::MainMultimediaObject>(nullptr);
        for (const bool wmp : {false, true}) {
            Play({Clip().wstring(), QvCommon::kMediaLoop, wmp});
            Play({ShortClip().wstring(), QvCommon::kMediaLoop, wmp});
        }
        auto* both = dynamic_cast<QvCommon::MainMultimediaObject*>(m_engine.get());
        ASSERT_EQ(both->DirectShow()->Objects().size(), 2u);
        ASSERT_EQ(both->Wmp()->Hosts().size(), 2u);
        timeouts.Take();
        close();
        EXPECT_EQ(timeouts.Take(), perEngine);
    }
}

} // namespace
