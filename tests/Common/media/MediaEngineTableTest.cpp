// Every engine acts on a media object's event the same way (0 to 5, and any
// other as 1), takes only the media of its side of the WMP flag, keys its
// media by source as its rule says, tells the main window in rows of
// (message, wParam, lParam) that name the medium, answers IsFinished for at
// most one medium per notice and false for a notice of a medium closed
// since, keeps its sound switches away from always-muted media, closes on
// CloseVideo what its rule says, and never waits for a pipeline: neither to
// open nor to close. One fixture over the four implementations: the Media
// Foundation engine, the DirectShow engine, the WMP engine and the
// dispatcher that owns the last two. What sets them apart is a row of rules
// per engine.
#include "Common/media/MainMultimediaObject.h"
#include "Common/media/MfPlayerManager.h"
#include "Common/media/PlayMultiMediaDirectShow.h"
#include "Common/media/WmpManager.h"

#include "EngineNoticeFixture.h"
#include "GstLeakTracker.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/TearDown.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        m_engine = MakeEngine();
    }
    static std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> MakeEngine()
    {
        switch (GetParam()) {
        case Engine::MediaFoundation:
            return std::make_unique<QvCommon::MfPlayerManager>();
        case Engine::DirectShow:
            return std::make_unique<CPlayMultiMediaDirectShow>(nullptr);
        case Engine::Wmp:
            return std::make_unique<QvCommon::CWmpManager>();
        default:
            return std::make_unique<QvCommon::MainMultimediaObject>(nullptr);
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
                             player->Settings().source, {0, static_cast<LPARAM>(player->Id())}});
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
    // The failure notices recorded so far.
    std::size_t Failures() const
    {
        return static_cast<std::size_t>(std::count_if(m_notices.begin(), m_notices.end(), [](const Notice& notice) {
            return notice.wParam == *RulesOf(GetParam()).failure;
        }));
    }
    // Plays a medium that cannot play, which may show only once it tried to
    // preroll; what went wrong, empty when the engine dropped it with its
    // failure notice or, without one, kept it showing its error.
    std::string PlayWhatCannotPlay(const std::filesystem::path& path)
    {
        m_notices.clear();
        Play(Fields(path, QvCommon::kMediaPlayOnce));
        const std::string name = path.filename().string() + ": ";
        if (const std::optional<WPARAM> failure = Rules().failure) {
            RunUntil([&] { return Failures() > 0; });
            return QvTest::Expect(Media().empty(), name + "kept") +
                   QvTest::Expect(Failures() == 1 && TakeWaitingNotices().empty(), name + "no single failure notice") +
                   QvTest::Expect(!m_answers.empty() && m_answers.back(), name + "the failure does not end the slide");
        }
        RunUntil([&] { return Media().size() != 1 || !Media().front().player || !Media().front().player->IsOpen(); },
                 false);
        const std::vector<MediumView> media = Media();
        return QvTest::Expect(media.size() == 1 && media.front().player && !media.front().player->IsOpen(),
                              name + "not kept closed, as a control that could not open its medium") +
               QvTest::Expect(m_notices.empty(), name + "a notice before the monitor's reset");
    }
    // Runs until every medium has prerolled (handing the notices back: a
    // DirectShow medium wakes the main window for its preroll too), then
    // forgets what was noticed and answered so far. A DirectShow wake-up
    // still waiting then (its medium prerolled as another's notice drained
    // every medium) is handed back too: later it would pass for the end of
    // its medium, which it names alike.
    void RunUntilPrerolled()
    {
        RunUntil([&] {
            const std::vector<MediumView> media = Media();
            MSG waiting;
            const bool wakeUpWaits = PeekMessageW(&waiting, nullptr, QvCommon::QV_DIRECTSHOW_NOTIFICATION,
                                                  QvCommon::QV_DIRECTSHOW_NOTIFICATION, PM_NOREMOVE) &&
                                     waiting.wParam > 2;
            return !wakeUpWaits && std::all_of(media.begin(), media.end(), [](const MediumView& medium) {
                       return medium.player && medium.player->IsPrerolled();
                   });
        });
        m_notices.clear();
        m_answers.clear();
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
        RunUntilPrerolled();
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
    RunUntilPrerolled();
    const Notice ended = Media().front().notice;
    RunUntil([&] { return !m_notices.empty(); }, false);
    EXPECT_EQ(m_notices, (std::vector<Notice>{ended}));
    m_engine->CloseAll();
    m_notices.clear();

    // The loops of a looping medium.
    Play(Fields(ShortClip(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 1u);
    RunUntilPrerolled();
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

    // A medium that cannot play: the Media Foundation engine names even a
    // file that got no player.
    Play(Fields(Missing(), QvCommon::kMediaPlayOnce));
    std::vector<Notice> failed = TakeWaitingNotices();
    // A wake-up of a medium closed before may still wait in the queue.
    std::erase_if(failed, [](const Notice& notice) { return notice.wParam > 2; });
    if (Rules().failure) {
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed.front().wParam, *Rules().failure);
        EXPECT_NE(failed.front().lParam, 0) << "named by an id of its own";
    } else {
        EXPECT_TRUE(failed.empty());
    }
}

TEST_P(MediaEngines, IsFinishedRemovesAtMostOneMediumPerNotice)
{
    Play(Fields(ShortClip(), QvCommon::kMediaPlayOnce));
    Play(Fields(SecondShortClip(), QvCommon::kMediaPlayOnce));
    RunUntilPrerolled();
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
    // Known to be sound alone once prerolled.
    RunUntilPrerolled();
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

// A notice still queued when the slide changes (the engine closed its
// media) names a medium that is gone: it changes nothing and answers false,
// also when nothing plays any more, so that it cannot end the next slide.
// The same holds for the failure notice of a medium refused for the slide
// that was left.
TEST_P(MediaEngines, ANoticeOfAMediumClosedSinceChangesNothing)
{
    for (const std::function<void()>& change : std::initializer_list<std::function<void()>>{
             [&] { m_engine->CloseVideo(); }, [&] { m_engine->CloseAll(); }}) {
        Play(Fields(ShortClip(), QvCommon::kMediaPlayOnce));
        RunUntilPrerolled();
        RunUntil([&] { return !m_notices.empty(); }, false);
        ASSERT_EQ(m_notices.size(), 1u);
        const Notice ended = m_notices.front();
        if (Rules().failure) Play(Fields(Missing(), QvCommon::kMediaPlayOnce));
        std::vector<Notice> queued{ended};
        for (const Notice& notice : TakeWaitingNotices()) queued.push_back(notice);
        m_notices.clear();

        change();
        ASSERT_TRUE(Media().empty());
        for (const Notice& notice : queued)
            EXPECT_FALSE(m_engine->IsFinished(m_window, notice.wParam, notice.lParam))
                << notice.wParam << ", " << notice.lParam;
        // A medium of the next slide is told apart.
        Play(Fields(Clip(), QvCommon::kMediaLoop));
        ASSERT_EQ(Media().size(), 1u);
        for (const Notice& notice : queued)
            EXPECT_FALSE(m_engine->IsFinished(m_window, notice.wParam, notice.lParam));
        EXPECT_EQ(Media().size(), 1u);
        m_engine->CloseAll();
        TakeWaitingNotices();
    }
}

// Each medium reads from a source that stalls, its source thread held in
// read(): closing them, by each of the ways an engine closes, returns at
// once with the threads still blocked; their tear-downs end once the
// sources let go.
TEST_P(MediaEngines, ClosingNeverWaitsForABlockedStreamingThread)
{
    const std::function<void()> closes[] = {
        [&] { m_engine->CloseAll(); },
        [&] { m_engine->CloseVideo(); },
        [&] { m_engine.reset(); },
    };
    int round = 0;
    for (const auto& close : closes) {
        ASSERT_TRUE(QvTest::TearDownsEnd());
        if (!m_engine) m_engine = MakeEngine();
        const std::string name = "stalled-" + std::to_string(++round);
        QvTest::StalledMedium first(*s_media / (name + "a.ogg"), Clip());
        QvTest::StalledMedium second(*s_media / (name + "b.ogg"), Clip());
        ASSERT_TRUE(first.Ready() && second.Ready());
        Play(Fields(first.Path(), QvCommon::kMediaLoop));
        Play(Fields(second.Path(), QvCommon::kMediaLoop));
        ASSERT_EQ(Media().size(), 2u);
        ASSERT_TRUE(first.AwaitBlockedRead() && second.AwaitBlockedRead());

        EXPECT_TRUE(QvTest::ReturnsWhileBlocked({&first, &second}, close)) << "close " << round;
        if (m_engine) {
            EXPECT_TRUE(Media().empty());
        }
        EXPECT_EQ(QvPlatform::Media::TearDownsPending(), 2u);
        first.Release();
        second.Release();
        EXPECT_TRUE(QvTest::TearDownsEnd());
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
            // The pipeline is freed on a tear-down thread.
            const bool freed = QvTest::TearDownsEnd();
            QvTest::PumpWaiting();
            return looped && freed && Media().empty();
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

} // namespace
