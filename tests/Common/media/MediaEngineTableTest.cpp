// Every engine acts on a media object's event the same way, takes only the
// media of its side of the WMP flag, counts a source in another case as the
// same, answers IsFinished for at most one medium per notice, keeps its
// sound switches away from always-muted media, and closes on CloseVideo what
// its rule says. One fixture over the DirectShow engine, the WMP engine and
// the dispatcher that owns both.
#include "Common/media/MainMultimediaObject.h"
#include "Common/media/PlayMultiMediaDirectShow.h"
#include "Common/media/WmpManager.h"

#include "EngineNoticeFixture.h"
#include "GstLeakTracker.h"
#include "Platform/Media/Player.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

using QvTest::MediaFields;
using QvTest::Notice;

enum class Engine { DirectShow, Wmp, Dispatcher };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info)
{
    switch (info.param) {
    case Engine::DirectShow:
        return "DirectShow";
    case Engine::Wmp:
        return "Wmp";
    default:
        return "Dispatcher";
    }
}

// One medium of an engine as the tests look at it.
struct MediumView {
    const QvPlatform::Media::Player* player;
    bool looped;
    std::uint64_t loops;
    std::wstring source;
    // The lParam and wParam that name it in its engine's notices.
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
    }
    static std::filesystem::path SecondShortClip() { return *s_media / "short-2.ogg"; }

    void SetUp() override
    {
        MediaEngineTest::SetUp();
        switch (GetParam()) {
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

    // The side of the WMP flag this engine plays (the dispatcher: both; the
    // tests give it the WMP side, and the routing test both).
    bool Side() const { return GetParam() != Engine::DirectShow; }
    MediaFields Fields(const std::filesystem::path& path, std::int32_t event, bool alwaysMuted = false) const
    {
        return MediaFields{path.wstring(), event, Side(), alwaysMuted};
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
        if (auto* ds = dynamic_cast<CPlayMultiMediaDirectShow*>(m_engine.get())) return Of(ds);
        if (auto* wmp = dynamic_cast<QvCommon::CWmpManager*>(m_engine.get())) return Of(wmp);
        auto* both = dynamic_cast<QvCommon::MainMultimediaObject*>(m_engine.get());
        std::vector<MediumView> media = Of(both->DirectShow());
        for (const MediumView& medium : Of(both->Wmp())) media.push_back(medium);
        return media;
    }
};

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
        m_answers.clear();
        Play(Fields(ShortClip(), row.event));
        ASSERT_EQ(Media().size(), row.plays ? 1u : 0u);
        EXPECT_EQ(m_engine->AllFinished(), !row.plays) << "nothing has ended or looped yet";
        EXPECT_EQ(m_engine->IsVideoIdle(), !row.plays);
        if (!row.plays) continue;
        if (row.loops) {
            // The 0.5 s clip starts again at its end, at least three times,
            // and stays.
            RunUntil([&] { return Media().empty() || Media().front().loops >= 3; });
            ASSERT_EQ(Media().size(), 1u);
            EXPECT_TRUE(Media().front().looped);
            EXPECT_TRUE(m_engine->AllFinished());
            for (const bool answer : m_answers) EXPECT_TRUE(answer) << "a looping medium counts as finished";
        } else {
            RunUntil([&] { return Media().empty(); });
            ASSERT_FALSE(m_answers.empty());
            EXPECT_TRUE(m_answers.back());
        }
    }
}

TEST_P(MediaEngines, StopAndCloseAllEvents)
{
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    Play(Fields(ShortClip(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 2u);

    // A stop names its source in any case; it leaves the other medium.
    Play(Fields(Upper(Clip().wstring()), QvCommon::kMediaStop));
    ASSERT_EQ(Media().size(), 1u);
    EXPECT_EQ(Media().front().source, ShortClip().wstring());
    // A stop with an empty source stops nothing.
    Play(Fields(std::filesystem::path(), QvCommon::kMediaStop));
    EXPECT_EQ(Media().size(), 1u);

    // Close-all closes everything, whichever side its object's flag names.
    MediaFields closeAll = Fields(std::filesystem::path(), QvCommon::kMediaCloseAll);
    closeAll.wmp = !closeAll.wmp;
    Play(closeAll);
    EXPECT_TRUE(Media().empty());
    EXPECT_TRUE(m_engine->AllFinished());
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_TRUE(m_engine->IsVideoIdle());
}

TEST_P(MediaEngines, AnEmptySourceOrOneAlreadyPlayingInAnotherCaseStartsNothing)
{
    Play(Fields(std::filesystem::path(), QvCommon::kMediaPlayOnce));
    EXPECT_TRUE(Media().empty());
    EXPECT_TRUE(TakeWaitingNotices().empty());

    Play(Fields(Clip(), QvCommon::kMediaLoop));
    Play(Fields(Upper(Clip().wstring()), QvCommon::kMediaLoop));
    EXPECT_EQ(Media().size(), 1u);
}

TEST_P(MediaEngines, EachEngineTakesTheMediaOfItsSideOfTheWmpFlag)
{
    for (const bool wmp : {false, true}) {
        MediaFields fields{(wmp ? Clip() : ShortClip()).wstring(), QvCommon::kMediaLoop, wmp};
        Play(fields);
    }
    const std::vector<MediumView> media = Media();
    switch (GetParam()) {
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

TEST_P(MediaEngines, IsFinishedRemovesAtMostOneMediumAndNoticesNameTheirMedium)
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

    EXPECT_FALSE(m_engine->IsFinished(m_window, m_notices[0].wParam, m_notices[0].lParam));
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
    const auto muted = [&] {
        std::vector<bool> result;
        for (const MediumView& medium : Media()) result.push_back(medium.player->IsMuted());
        return result;
    };
    EXPECT_EQ(muted(), (std::vector<bool>{false, false, true})) << "always muted from the start";
    m_engine->ToggleSound(true);
    EXPECT_EQ(muted(), (std::vector<bool>{true, true, true}));
    m_engine->ToggleSound(false);
    EXPECT_EQ(muted(), (std::vector<bool>{false, false, true})) << "always muted stays muted";
    m_engine->MuteFlaggedObjects();
    EXPECT_EQ(muted(), (std::vector<bool>{false, true, true})) << "only event 5 is flagged";
}

TEST_P(MediaEngines, CloseVideoKeepsOnlyWhatTheEnginesRuleKeeps)
{
    Play(Fields(Tone(), QvCommon::kMediaLoop));
    Play(Fields(Clip(), QvCommon::kMediaLoop));
    ASSERT_EQ(Media().size(), 2u);
    m_engine->CloseVideo();
    const std::vector<MediumView> media = Media();
    if (GetParam() == Engine::DirectShow) {
        ASSERT_EQ(media.size(), 1u) << "DirectShow keeps its first audio-only medium";
        EXPECT_EQ(media.front().source, Tone().wstring());
        EXPECT_TRUE(m_engine->IsVideoIdle());
    } else {
        EXPECT_TRUE(media.empty()) << "WMP closes every host, sound too";
    }
}

// Each close of a player takes three seconds of the test's clock: the
// closes of one call share the one time-out, so later ones are given what is
// left and the last nothing, instead of the whole time-out each.
TEST_P(MediaEngines, ClosingSeveralMediaWaitsOneTimeOutInAll)
{
    std::vector<std::uint32_t> timeouts;
    QvPlatform::Media::Player::SetCloseObserver([&](std::uint32_t timeoutMs) {
        timeouts.push_back(timeoutMs);
        m_clock.Advance(std::chrono::milliseconds(3000));
    });
    struct Unobserve {
        ~Unobserve() { QvPlatform::Media::Player::SetCloseObserver({}); }
    } unobserve;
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
        timeouts.clear();
        close();
        EXPECT_EQ(timeouts, shared);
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
            RunUntil([&] { return Media().empty() || Media().front().loops >= 2; });
            const bool looped = Media().size() == 1 && Media().front().loops >= 2;
            m_engine->CloseAll();
            QvTest::PumpWaiting();
            return looped;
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
        return QvTest::Expect(looped, "the clip did not loop") +
               QvTest::Expect(alive.empty(), "alive after the close:\n" + alive);
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, MediaEngines,
                         ::testing::Values(Engine::DirectShow, Engine::Wmp, Engine::Dispatcher), EngineName);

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
