// The media engines as the multimedia factory drives them, one table of
// engines over IPlayMultiMedia: what each medium's event does, which media
// an engine keeps, what it tells the main window (posted rows of message,
// wParam and lParam), and what the sound switches leave in the pipeline.
// The clips are written by the tests; no display, no sound card: video and
// audio go to clocked sinks, so clips last their real length.
#include "MediaEngineFixture.h"
#include "GstLeakTracker.h"

#include "Common/media/MfPlayerManager.h"
#include "Platform/Media/Player.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "support/ChildProcess.h"

#include <gst/gst.h>

#include <cmath>

namespace QvCommon {
namespace {

using QvCommonProjectScope::IPlayMultiMedia;
using QvTest::MediaClips;
using QvTest::MediaObject;
using QvTest::MessageRecorder;

// One engine of the table and what the tests need to look into it.
struct EngineKind {
    std::string name;
    std::function<std::unique_ptr<IPlayMultiMedia>()> make;
    WPARAM failure;        // wParam of a medium that cannot play
    bool sourceCaseMatters; // the key of a medium respects case
    std::function<std::size_t(IPlayMultiMedia&)> count;
    // playbin's mute for the medium of the source, read back.
    std::function<bool(IPlayMultiMedia&, const std::wstring&)> muted;
};

EngineKind MediaFoundation()
{
    return EngineKind{
        "MediaFoundation", [] { return std::make_unique<MfPlayerManager>(); }, 2, true,
        [](IPlayMultiMedia& e) { return static_cast<MfPlayerManager&>(e).Count(); },
        [](IPlayMultiMedia& e, const std::wstring& source) {
            const MfPlayerObject* player = static_cast<MfPlayerManager&>(e).Find(source);
            return player && player->IsMuted();
        }};
}

class MediaEngine : public QvTest::MediaWindowTest, public ::testing::WithParamInterface<EngineKind> {
protected:
    void SetUp() override
    {
        MediaWindowTest::SetUp();
        m_engine = GetParam().make();
    }

    void TearDown() override
    {
        m_engine.reset();
        MediaWindowTest::TearDown();
    }

    QvCommon::Object& Add(const std::wstring& source, int event, RECT rect = {100, 50, 420, 290})
    {
        m_objects.push_back(MediaObject(source, event, rect));
        return *m_objects.back();
    }
    void Play(QvCommon::Object& object) { m_engine->Play(m_window, &object); }
    std::size_t Count() { return GetParam().count(*m_engine); }
    bool Muted(const std::wstring& source) { return GetParam().muted(*m_engine, source); }
    std::unique_ptr<IPlayMultiMedia> m_engine;
    std::vector<std::unique_ptr<QvCommon::Object>> m_objects;
    QvTest::Notices Notices() { return QvTest::Notices(m_window); }
};

TEST_P(MediaEngine, WithoutMediaEverythingHasFinished)
{
    EXPECT_TRUE(m_engine->AllFinished());
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_TRUE(m_engine->IsVideoIdle());
}

TEST_P(MediaEngine, EventZeroAndAnEmptySourceStartNothing)
{
    Play(Add(MediaClips::Get().red2s, kMediaNone));
    Play(Add(L"", kMediaPlayOnce));
    EXPECT_EQ(Count(), 0u);
    auto notices = Notices();
    QvTest::PumpWaiting();
    for (const auto& r : notices.All()) EXPECT_NE(r.message, QV_DIRECTSHOW_NOTIFICATION);
}

TEST_P(MediaEngine, AMediumThatCannotPlayIsReportedAndNotKept)
{
    const auto& clips = MediaClips::Get();
    for (const std::wstring& source : {clips.missing, clips.text}) {
        auto notices = Notices();
        Play(Add(source, kMediaPlayOnce));
        EXPECT_EQ(Count(), 0u) << QvPlatform::WideToUtf8(source);
        ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, GetParam().failure) == 1; }))
            << QvPlatform::WideToUtf8(source);
        for (const auto& r : notices.All()) {
            if (r.message == QV_DIRECTSHOW_NOTIFICATION) {
                EXPECT_EQ(r.lParam, 0);
            }
        }
    }
}

TEST_P(MediaEngine, AClipWhoseCodecNoDecoderTakesIsReportedAndNotKept)
{
    // Theora taken out of autoplugging, as on a machine without its decoder.
    ASSERT_TRUE(QvPlatform::Media::InitializeGStreamer());
    GstPluginFeature* decoder = gst_registry_lookup_feature(gst_registry_get(), "theoradec");
    ASSERT_NE(decoder, nullptr);
    const guint rank = gst_plugin_feature_get_rank(decoder);
    gst_plugin_feature_set_rank(decoder, GST_RANK_NONE);
    auto notices = Notices();
    Play(Add(MediaClips::Get().red2s, kMediaPlayOnce));
    gst_plugin_feature_set_rank(decoder, rank);
    gst_object_unref(decoder);
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, GetParam().failure) == 1; }));
}

TEST_P(MediaEngine, AClipPlayedOnceEndsIsReportedAndIsRemovedByIsFinished)
{
    auto notices = Notices();
    Play(Add(MediaClips::Get().short05, kMediaPlayOnce));
    ASSERT_EQ(Count(), 1u);
    EXPECT_FALSE(m_engine->AllFinished());
    EXPECT_FALSE(m_engine->IsVideoIdle());
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) >= 1; }));
    EXPECT_TRUE(m_engine->AllFinished());
    EXPECT_TRUE(m_engine->IsVideoIdle());
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_EQ(Count(), 0u);
}

TEST_P(MediaEngine, OneSourcePlaysOnceAndASourceInAnotherCaseAsTheKeyRuleSays)
{
    // The same file under a name in another case: a link in this folder.
    const std::filesystem::path clip(MediaClips::Get().red2s);
    const std::filesystem::path upper = clip.parent_path() / "RED.ogg";
    std::error_code ignored;
    std::filesystem::create_symlink(clip, upper, ignored);
    Play(Add(clip.wstring(), kMediaLoop));
    Play(Add(clip.wstring(), kMediaLoop));
    EXPECT_EQ(Count(), 1u) << "the second finds the first playing";
    Play(Add(upper.wstring(), kMediaLoop));
    EXPECT_EQ(Count(), GetParam().sourceCaseMatters ? 2u : 1u);
}

TEST_P(MediaEngine, TheStopEventClosesOnlyItsSourceAndCloseAllClosesEverything)
{
    const auto& clips = MediaClips::Get();
    Play(Add(clips.red2s, kMediaLoop));
    Play(Add(clips.tone, kMediaLoop));
    ASSERT_EQ(Count(), 2u);
    Play(Add(clips.red2s, kMediaStop));
    EXPECT_EQ(Count(), 1u);
    EXPECT_FALSE(GetParam().muted(*m_engine, clips.tone)) << "the tone still plays";
    Play(Add(clips.red2s, kMediaLoop));
    ASSERT_EQ(Count(), 2u);
    Play(Add(L"anything", kMediaCloseAll));
    EXPECT_EQ(Count(), 0u);
}

TEST_P(MediaEngine, IsFinishedRemovesAtMostOneFinishedMedium)
{
    const auto& clips = MediaClips::Get();
    auto notices = Notices();
    Play(Add(clips.short05, kMediaPlayOnce));
    Play(Add(clips.tone, kMediaPlayOnce));
    ASSERT_EQ(Count(), 2u);
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) >= 2; }));
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_EQ(Count(), 1u);
    EXPECT_TRUE(m_engine->IsFinished(m_window, 0, 0));
    EXPECT_EQ(Count(), 0u);
}

TEST_P(MediaEngine, SoundSwitchesReachThePipelineButNeverUnmuteAnAlwaysMutedMedium)
{
    const auto& clips = MediaClips::Get();
    QvCommon::Object& plain = Add(clips.red2s, kMediaLoop);
    QvCommon::Object& flagged = Add(clips.short05, kMediaLoopMutable);
    QvCommon::Object& silent = Add(clips.tone, kMediaLoop);
    QvTest::ContentOf(silent).SetMediaFlag2(true);
    Play(plain);
    Play(flagged);
    Play(silent);
    ASSERT_EQ(Count(), 3u);
    struct Row {
        std::function<void()> action;
        bool plain, flagged, silent;
    } const rows[] = {
        {[] {}, false, false, true},
        {[&] { m_engine->MuteFlaggedObjects(); }, false, true, true},
        {[&] { m_engine->ToggleSound(false); }, false, false, true},
        {[&] { m_engine->ToggleSound(true); }, true, true, true},
        {[&] { m_engine->ToggleSound(false); }, false, false, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        row.action();
        EXPECT_EQ(Muted(clips.red2s), row.plain) << "row " << index;
        EXPECT_EQ(Muted(clips.short05), row.flagged) << "row " << index;
        EXPECT_EQ(Muted(clips.tone), row.silent) << "row " << index;
        ++index;
    }
}

TEST_P(MediaEngine, ALoopStartsAgainAtItsEndAndCountsAsFinished)
{
    auto notices = Notices();
    Play(Add(MediaClips::Get().short05, kMediaLoop));
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) >= 3; }));
    EXPECT_EQ(Count(), 1u) << "the loop is kept";
    EXPECT_TRUE(m_engine->AllFinished()) << "looped";
    EXPECT_FALSE(m_engine->IsVideoIdle()) << "still playing";
}

TEST_P(MediaEngine, AMediumOutlivesItsSlideObject)
{
    auto notices = Notices();
    Play(Add(MediaClips::Get().short05, kMediaLoop));
    m_objects.clear(); // the channel was read again
    m_engine->UpdatePositions();
    m_engine->ToggleSound(true);
    m_engine->MuteFlaggedObjects();
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) >= 2; }));
    EXPECT_EQ(Count(), 1u);
    EXPECT_TRUE(m_engine->AllFinished());
}

// Under GStreamer's leaks tracer (a child process started with it): a clip
// opened, looped twice and closed leaves none of GStreamer's objects alive
// beyond what a bare playbin of the clip leaves (GStreamer's own). A first
// round loads the plugins and makes the clock, which stay for the process.
TEST_P(MediaEngine, OpenLoopAndCloseLeaveNoGStreamerObjectAlive)
{
    QvTest::ScopedEnv tracers("GST_TRACERS", "leaks");
    QvTest::InChild([this] {
        const auto round = [&] {
            auto notices = Notices();
            Play(Add(MediaClips::Get().short05, kMediaLoop));
            const bool looped = Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) >= 2; });
            m_engine->CloseAll();
            QvTest::PumpWaiting();
            return looped && Count() == 0;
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
            engineAlive, QvTest::GstLeakTracker::AliveAfterBarePlaybin(QvPlatform::Media::MakeUri(MediaClips::Get().short05)));
        return QvTest::Expect(looped, "the clip did not loop and close") +
               QvTest::Expect(alive.empty(), "alive after the close:\n" + alive);
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, MediaEngine, ::testing::Values(MediaFoundation()),
                         [](const auto& info) { return info.param.name; });

// ---- what only the Media Foundation engine does ----------------------------------

class MfEngine : public MediaEngine {
protected:
    MfPlayerManager& Manager() { return static_cast<MfPlayerManager&>(*m_engine); }
    MfPlayerObject* Player(const std::wstring& source)
    {
        const MfPlayerObject* found = Manager().Find(source);
        return found ? MfPlayerObject::FromId(found->Id()) : nullptr;
    }
};

TEST_P(MfEngine, TimesAreWholeSecondsAndTheObjectsOffsetMovesTheStart)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    auto notices = Notices();
    QvCommon::Object& object = Add(clip, kMediaPlayOnce);
    QvTest::ContentOf(object).SetTimes(0.5, 1.9);
    Play(object);
    ASSERT_NE(Player(clip), nullptr);
    // Held where it starts, until the position is known.
    m_engine->PauseAll();
    ASSERT_TRUE(Until([&] { return Player(clip)->Core()->Position().has_value(); }));
    EXPECT_LT(*Player(clip)->Core()->Position(), 0.5) << "0.5 starts at 0";
    m_engine->ResumeAll();
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) == 1; }));
    ASSERT_TRUE(Until([&] { return Player(clip)->Core()->Position().has_value(); }));
    EXPECT_NEAR(*Player(clip)->Core()->Position(), 1.0, 0.1) << "1.9 ends at 1";
    Play(Add(clip, kMediaCloseAll));

    QvCommon::Object& offset = Add(clip, kMediaPlayOnce);
    QvTest::ContentOf(offset).SetTimes(0.7, 0);
    offset.SetHost(1);
    Play(offset);
    ASSERT_NE(Player(clip), nullptr);
    m_engine->PauseAll();
    ASSERT_TRUE(Until([&] { return Player(clip)->Core()->Position().has_value(); }));
    const double start = *Player(clip)->Core()->Position();
    EXPECT_GE(start, 0.95) << "the offset is added to the start";
    EXPECT_LT(start, 1.5) << "0.7 loses its fraction";
}

TEST_P(MfEngine, AnEndNotAfterTheStartPlaysToTheEndAndAStartPastTheEndEndsAtOnce)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    struct Row {
        double start, end;
    } const rows[] = {{1.2, 1.0}, {5.0, 0}};
    for (const Row& row : rows) {
        auto notices = Notices();
        QvCommon::Object& object = Add(clip, kMediaPlayOnce);
        QvTest::ContentOf(object).SetTimes(row.start, row.end);
        Play(object);
        ASSERT_TRUE(Until([&] {
            return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) + notices.Count(QV_DIRECTSHOW_NOTIFICATION, 2) == 1;
        })) << row.start;
        if (row.end > 0) {
            ASSERT_TRUE(Until([&] { return Player(clip)->Core()->Position().has_value(); }));
            EXPECT_NEAR(*Player(clip)->Core()->Position(), 2.0, 0.1) << "to the end";
        }
        Play(Add(clip, kMediaCloseAll));
    }
}

TEST_P(MfEngine, AnErrorAfterTheFirstFrameEndsTheMediumAsFailed)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    auto notices = Notices();
    Play(Add(clip, kMediaLoop));
    MfPlayerObject* player = Player(clip);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->GetState(), MfPlayerObject::kStarted);
    using Event = QvPlatform::Media::PlayerEvent;
    player->HandleEvent(Event{Event::Kind::Error, 0, "Internal data stream error."});
    EXPECT_EQ(player->GetState(), MfPlayerObject::kFailed);
    EXPECT_TRUE(player->IsFinished());
    const bool came = Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 2) >= 1; });
    ASSERT_TRUE(came);
    EXPECT_EQ(notices.Count(QV_DIRECTSHOW_NOTIFICATION, 2), 1u);
    EXPECT_TRUE(m_engine->IsFinished(m_window, 2, 0));
    EXPECT_EQ(Count(), 0u);
}

TEST_P(MfEngine, EachLoopIsReportedAndTheLoopStartsAgainAtItsStart)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    auto notices = Notices();
    QvCommon::Object& object = Add(clip, kMediaLoop);
    QvTest::ContentOf(object).SetTimes(1.0, 1.9);
    Play(object);
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 0) >= 3; }));
    const MfPlayerObject* player = Manager().Find(clip);
    ASSERT_NE(player, nullptr);
    EXPECT_GE(player->Core()->LoopCount(), 3u);
    EXPECT_TRUE(player->IsLooped());
    ASSERT_TRUE(Until([&] { return player->Core()->Position().has_value(); }));
    EXPECT_GE(*player->Core()->Position(), 0.95) << "never before the start";
}

TEST_P(MfEngine, ARightClickOnTheVideoReachesTheMainWindowAtItsPoint)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    Play(Add(clip, kMediaLoop, RECT{100, 50, 420, 290}));
    const MfPlayerObject* player = Manager().Find(clip);
    ASSERT_NE(player, nullptr);
    auto notices = Notices();
    SendMessageW(player->Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELONG(5, 7));
    ASSERT_TRUE(Until([&] { return notices.Count(WM_RBUTTONDOWN, MK_RBUTTON) == 1; }));
    for (const auto& r : notices.All()) {
        if (r.message == WM_RBUTTONDOWN) {
            EXPECT_EQ(r.lParam, static_cast<LPARAM>(MAKELONG(105, 57)));
        }
    }
}

TEST_P(MfEngine, AWakeUpNamesItsPlayerByAnIdThatIsNeverReused)
{
    const std::wstring& clip = MediaClips::Get().short05;
    Play(Add(clip, kMediaPlayOnce));
    const std::uint64_t first = Manager().Find(clip)->Id();
    Play(Add(clip, kMediaStop));
    EXPECT_EQ(MfPlayerObject::FromId(first), nullptr);
    Play(Add(clip, kMediaPlayOnce));
    ASSERT_NE(Manager().Find(clip), nullptr);
    EXPECT_NE(Manager().Find(clip)->Id(), first);
    // A stale wake-up reaches the new player's window: it drains nothing.
    SendMessageW(Manager().Find(clip)->Window(), WM_MF_PLAYER_EVENT, static_cast<WPARAM>(first), 0);
    EXPECT_EQ(Manager().Find(clip)->GetState(), MfPlayerObject::kStarted);
}

TEST_P(MfEngine, CloseVideoKeepsOnlyPlayingSound)
{
    const auto& clips = MediaClips::Get();
    Play(Add(clips.red2s, kMediaLoop));
    Play(Add(clips.tone, kMediaLoop));
    ASSERT_EQ(Count(), 2u);
    m_engine->CloseVideo();
    EXPECT_EQ(Manager().Find(clips.red2s), nullptr);
    ASSERT_NE(Manager().Find(clips.tone), nullptr);
    m_engine->PauseAll();
    EXPECT_EQ(Manager().Find(clips.tone)->GetState(), MfPlayerObject::kPaused);
    m_engine->CloseVideo();
    EXPECT_EQ(Count(), 0u) << "paused sound is not playing";
}

TEST_P(MfEngine, APlayerWhoseWindowWentWithTheMainWindowForgetsTheHandle)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    Play(Add(clip, kMediaLoop));
    ASSERT_NE(Manager().Find(clip), nullptr);
    const HWND video = Manager().Find(clip)->Window();
    ASSERT_NE(video, nullptr);
    DestroyWindow(m_window);
    EXPECT_FALSE(IsWindow(video));
    EXPECT_EQ(Manager().Find(clip)->Window(), nullptr);
    m_engine->UpdatePositions();
    m_engine->RepaintVideo();
    m_engine->CloseAll();
    EXPECT_EQ(Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, MfEngine, ::testing::Values(MediaFoundation()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace QvCommon
