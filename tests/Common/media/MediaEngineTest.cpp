// What only the Media Foundation engine does: whole-second times and the
// object's start offset, a loop that starts again at its start, a bus error
// after the first frame that fails the medium, mouse input mapped into the
// main window, wake-ups naming players by ids never reused, CloseVideo
// keeping only sound that plays, and a media window gone with its parent.
// Its players preroll while the slide goes on and start once they have.
// What it shares with the other engines is in the engine table. The clips
// are written by the tests; no display, no sound card: video and audio go to
// clocked sinks, so clips last their real length.
#include "MediaEngineFixture.h"

#include "Common/media/MfPlayerManager.h"
#include "Platform/Media/Player.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"

namespace QvCommon {
namespace {

using QvTest::MediaClips;
using QvTest::MediaObject;

// The Media Foundation engine in a headless main window of the recording
// class, which records the notices it is sent.
class MfEngine : public QvTest::MediaWindowTest {
protected:
    void SetUp() override
    {
        MediaWindowTest::SetUp();
        m_engine = std::make_unique<MfPlayerManager>();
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
    std::size_t Count() { return m_engine->Count(); }
    QvTest::Notices Notices() { return QvTest::Notices(m_window); }
    MfPlayerManager& Manager() { return *m_engine; }
    MfPlayerObject* Player(const std::wstring& source)
    {
        const MfPlayerObject* found = Manager().Find(source);
        return found ? MfPlayerObject::FromId(found->Id()) : nullptr;
    }
    // Runs until the source's player has prerolled and started.
    bool Started(const std::wstring& source)
    {
        return Until([&] { return Player(source) && Player(source)->GetState() == MfPlayerObject::kStarted; });
    }

    std::unique_ptr<MfPlayerManager> m_engine;
    std::vector<std::unique_ptr<QvCommon::Object>> m_objects;
};

TEST_F(MfEngine, TimesAreWholeSecondsAndTheObjectsOffsetMovesTheStart)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    auto notices = Notices();
    QvCommon::Object& object = Add(clip, kMediaPlayOnce);
    QvTest::ContentOf(object).SetTimes(0.5, 1.9);
    Play(object);
    ASSERT_NE(Player(clip), nullptr);
    // Held where it starts, once prerolled, until the position is known.
    ASSERT_TRUE(Started(clip));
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
    ASSERT_TRUE(Started(clip));
    m_engine->PauseAll();
    ASSERT_TRUE(Until([&] { return Player(clip)->Core()->Position().has_value(); }));
    const double start = *Player(clip)->Core()->Position();
    EXPECT_GE(start, 0.95) << "the offset is added to the start";
    EXPECT_LT(start, 1.5) << "0.7 loses its fraction";
}

TEST_F(MfEngine, AnEndNotAfterTheStartPlaysToTheEndAndAStartPastTheEndEndsAtOnce)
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

TEST_F(MfEngine, AnErrorAfterTheFirstFrameEndsTheMediumAsFailed)
{
    const std::wstring& clip = MediaClips::Get().red2s;
    auto notices = Notices();
    Play(Add(clip, kMediaLoop));
    MfPlayerObject* player = Player(clip);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetState(), MfPlayerObject::kOpenPending) << "prerolls while the slide goes on";
    ASSERT_TRUE(Started(clip));
    using Event = QvPlatform::Media::PlayerEvent;
    player->HandleEvent(Event{Event::Kind::Error, 0, "Internal data stream error."});
    EXPECT_EQ(player->GetState(), MfPlayerObject::kFailed);
    EXPECT_TRUE(player->IsFinished());
    const bool came = Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 2) >= 1; });
    ASSERT_TRUE(came);
    EXPECT_EQ(notices.Count(QV_DIRECTSHOW_NOTIFICATION, 2), 1u);
    EXPECT_TRUE(m_engine->IsFinished(m_window, 2, static_cast<LPARAM>(player->Id())));
    EXPECT_EQ(Count(), 0u);
}

// A medium whose file is missing fails with a media line that names the
// file and the channel's name of it, once, and its slide is told.
TEST_F(MfEngine, AMissingFileIsAMediaFailureNamedAsTheChannelNamesIt)
{
    QvTest::CapturingLog log;
    const std::wstring& missing = MediaClips::Get().missing;
    auto notices = Notices();
    QvCommon::Object& object = Add(missing, kMediaPlayOnce);
    QvTest::ContentOf(object).SetChannelReference(L"media\\intro.ogg?autoplay=1");
    Play(object);
    EXPECT_EQ(Count(), 0u);
    const std::string path = QvPlatform::WideToUtf8(missing);
    std::vector<std::string> lines;
    for (const std::string& text : log.Texts())
        if (text.find(path) != std::string::npos) lines.push_back(text);
    EXPECT_EQ(lines, std::vector<std::string>{"MfPlayerObject::OpenURL Error: 80070002 File: " + path +
                                              " (channel: media\\intro.ogg?autoplay=1)"});
    ASSERT_TRUE(Until([&] { return notices.Count(QV_DIRECTSHOW_NOTIFICATION, 2) >= 1; }));
}

TEST_F(MfEngine, EachLoopIsReportedAndTheLoopStartsAgainAtItsStart)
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

TEST_F(MfEngine, ARightClickOnTheVideoReachesTheMainWindowAtItsPoint)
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

TEST_F(MfEngine, AWakeUpNamesItsPlayerByAnIdThatIsNeverReused)
{
    const std::wstring& clip = MediaClips::Get().short05;
    Play(Add(clip, kMediaPlayOnce));
    const std::uint64_t first = Manager().Find(clip)->Id();
    Play(Add(clip, kMediaStop));
    EXPECT_EQ(MfPlayerObject::FromId(first), nullptr);
    Play(Add(clip, kMediaPlayOnce));
    ASSERT_NE(Manager().Find(clip), nullptr);
    EXPECT_NE(Manager().Find(clip)->Id(), first);
    ASSERT_TRUE(Started(clip));
    // A stale wake-up reaches the new player's window: it drains nothing.
    SendMessageW(Manager().Find(clip)->Window(), WM_MF_PLAYER_EVENT, static_cast<WPARAM>(first), 0);
    EXPECT_EQ(Manager().Find(clip)->GetState(), MfPlayerObject::kStarted);
}

TEST_F(MfEngine, CloseVideoKeepsOnlyPlayingSound)
{
    const auto& clips = MediaClips::Get();
    Play(Add(clips.red2s, kMediaLoop));
    Play(Add(clips.tone, kMediaLoop));
    ASSERT_EQ(Count(), 2u);
    ASSERT_TRUE(Started(clips.red2s) && Started(clips.tone));
    m_engine->CloseVideo();
    EXPECT_EQ(Manager().Find(clips.red2s), nullptr);
    ASSERT_NE(Manager().Find(clips.tone), nullptr);
    m_engine->PauseAll();
    EXPECT_EQ(Manager().Find(clips.tone)->GetState(), MfPlayerObject::kPaused);
    m_engine->CloseVideo();
    EXPECT_EQ(Count(), 0u) << "paused sound is not playing";
}

TEST_F(MfEngine, APlayerWhoseWindowWentWithTheMainWindowForgetsTheHandle)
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

} // namespace
} // namespace QvCommon
