// The media core plays what a test wrote with GStreamer's test sources: it
// prerolls or fails after Open without the owner waiting, ends a stream
// where a seek's stop says, loops by seeking back on end of stream, reports
// through wake-ups on the owner's queue, and reads its mute state back from
// playbin. Neither opening nor closing waits for a streaming thread: a pipe
// whose writer (the test) stalls holds one in its read for as long as the
// test likes.
#include "Platform/Media/Player.h"

#include "Platform/Media/Runtime.h"
#include "Platform/Media/TearDown.h"
#include "support/ChildProcess.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using QvPlatform::Media::MakeUri;
using QvPlatform::Media::OpenResult;
using QvPlatform::Media::Player;
using QvPlatform::Media::PlayerEvent;
using QvPlatform::Media::PlayerOptions;
using Kind = QvPlatform::Media::PlayerEvent::Kind;

namespace {

constexpr UINT kWake = WM_APP + 5;

class MediaPlayer : public QvTest::MessageWindowTest {
protected:
    static void SetUpTestSuite() { s_media = new QvTest::SuiteMedia; }
    static void TearDownTestSuite()
    {
        delete s_media;
        s_media = nullptr;
    }
    void SetUp() override
    {
        MessageWindowTest::SetUp();
        ASSERT_TRUE(s_media->Ready()) << "GStreamer could not write the test media";
        m_window = Window();
    }

    static std::filesystem::path Clip() { return s_media->Clip(); }
    static std::filesystem::path ShortClip() { return s_media->ShortClip(); }
    static std::filesystem::path Tone() { return s_media->Tone(); }

    PlayerOptions Options(bool endAndErrorOnly = false) const
    {
        PlayerOptions options;
        options.wakeWindow = m_window;
        options.wakeMessage = kWake;
        options.endAndErrorOnly = endAndErrorOnly;
        return options;
    }

    // Waits on the queue for the player's wake-ups and drains them until the
    // predicate holds for an event or the stream ends; every event drained.
    std::vector<PlayerEvent> RunUntil(Player& player, bool (*done)(const std::vector<PlayerEvent>&))
    {
        std::vector<PlayerEvent> all;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != kWake) {
                DispatchMessageW(&msg);
                continue;
            }
            // A wake-up of a player closed before this one names an id no
            // player has any more: it is stale and changes nothing.
            if (msg.wParam != static_cast<WPARAM>(player.Id())) {
                ++m_staleWakeUps;
                continue;
            }
            const std::vector<PlayerEvent> drained = player.Drain();
            if (drained.empty()) ++m_emptyWakeUps;
            all.insert(all.end(), drained.begin(), drained.end());
            if (done(all)) break;
        }
        return all;
    }
    static bool Ended(const std::vector<PlayerEvent>& events)
    {
        for (const PlayerEvent& event : events)
            if (event.kind == Kind::End || event.kind == Kind::Error) return true;
        return false;
    }
    static bool OpenDecided(const std::vector<PlayerEvent>& events)
    {
        for (const PlayerEvent& event : events)
            if (event.kind == Kind::Opened || event.kind == Kind::OpenFailed) return true;
        return false;
    }
    // Opens the medium and runs until the open is decided; the event that
    // decided it (Opened or OpenFailed), none when Open failed at once.
    std::optional<PlayerEvent> OpenAndWait(Player& player, const std::filesystem::path& path)
    {
        const OpenResult started = player.Open(path.wstring());
        if (!started.ok) return std::nullopt;
        for (const PlayerEvent& event : RunUntil(player, &OpenDecided))
            if (event.kind == Kind::Opened || event.kind == Kind::OpenFailed) return event;
        return std::nullopt;
    }
    void ExpectOpened(Player& player, const std::filesystem::path& path)
    {
        const std::optional<PlayerEvent> decided = OpenAndWait(player, path);
        ASSERT_TRUE(decided) << path;
        ASSERT_EQ(decided->kind, Kind::Opened) << path << ": " << decided->detail;
        EXPECT_TRUE(player.IsPrerolled());
    }

    HWND m_window = nullptr;
    int m_staleWakeUps = 0;
    // Wake-ups whose drain brought no event.
    int m_emptyWakeUps = 0;
    static inline QvTest::SuiteMedia* s_media = nullptr;
};

TEST(MediaUri, NetworkAddressesPassAsWrittenAndEverythingElseIsAFilePath)
{
    struct Case {
        std::wstring source;
        std::string uri; // empty: a file URI
    };
    const Case cases[] = {
        {L"http://host/a%20b.mp4", "http://host/a%20b.mp4"},
        {L"HTTPS://host/clip.ogg?x=1", "HTTPS://host/clip.ogg?x=1"},
        {L"rtsp://camera:554/live", "rtsp://camera:554/live"},
        {L"rtspt://camera/live", "rtspt://camera/live"},
        {L"ftp://host/clip.ogg", ""},
        {L"file:///etc/passwd", ""},
        {L"mms://host/stream", ""},
        {L"/tmp/a b#c.ogg", ""},
    };
    for (const Case& c : cases) {
        const std::string uri = MakeUri(c.source);
        if (!c.uri.empty()) {
            EXPECT_EQ(uri, c.uri);
        } else {
            EXPECT_TRUE(uri.starts_with("file:///")) << uri;
            EXPECT_EQ(uri.find(' '), std::string::npos) << uri;
        }
    }
    EXPECT_EQ(MakeUri(L"/tmp/a b#c.ogg"), "file:///tmp/a%20b%23c.ogg");
    EXPECT_EQ(MakeUri(L""), "");
}

TEST(MediaRuntime, AvailableWithPlaybinAndTestsCanDenyIt)
{
    EXPECT_TRUE(QvPlatform::Media::IsRuntimeAvailable());
    QvPlatform::Media::OverrideRuntimeAvailable(false);
    EXPECT_FALSE(QvPlatform::Media::IsRuntimeAvailable());
    QvPlatform::Media::ClearProbeOverrides();
    EXPECT_TRUE(QvPlatform::Media::IsRuntimeAvailable());
}

// Runs the default main context, as the GTK thread does, until done holds
// or a minute has passed; a ticking source keeps each turn short.
bool RunDefaultContextUntil(const std::function<bool()>& done)
{
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

// The video sink finalizes against its widget, which lives on the GTK
// thread: a pipeline handed over is stopped by a tear-down thread but freed
// by the thread that runs the default main context, and its widget after it.
TEST(MediaTearDown, APipelineIsStoppedElsewhereAndFreedOnTheGtkThreadBeforeItsWidget)
{
    ASSERT_TRUE(QvPlatform::Media::InitializeGStreamer());
    ASSERT_TRUE(QvTest::TearDownsEnd());
    struct Freed {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::thread::id>> objects;
        std::size_t Count()
        {
            std::lock_guard lock(mutex);
            return objects.size();
        }
    } freed;
    struct Watch {
        Freed* freed;
        const char* name;
    } pipelineWatch{&freed, "pipeline"}, widgetWatch{&freed, "widget"};
    const GWeakNotify note = [](gpointer data, GObject*) {
        const auto* watch = static_cast<Watch*>(data);
        std::lock_guard lock(watch->freed->mutex);
        watch->freed->objects.emplace_back(watch->name, std::this_thread::get_id());
    };
    GstElement* pipeline = gst_parse_launch("videotestsrc is-live=true ! fakesink sync=true", nullptr);
    ASSERT_TRUE(pipeline);
    gst_object_ref_sink(pipeline);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GObject* widget = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_weak_ref(G_OBJECT(pipeline), note, &pipelineWatch);
    g_object_weak_ref(widget, note, &widgetWatch);

    QvPlatform::Media::TearDownLater(pipeline, widget);
    EXPECT_TRUE(RunDefaultContextUntil([&] { return freed.Count() == 2; })) << freed.Count();
    std::lock_guard lock(freed.mutex);
    ASSERT_EQ(freed.objects.size(), 2u);
    EXPECT_EQ(freed.objects[0].first, "pipeline");
    EXPECT_EQ(freed.objects[1].first, "widget");
    for (const auto& [name, thread] : freed.objects) EXPECT_EQ(thread, std::this_thread::get_id()) << name;
    EXPECT_EQ(QvPlatform::Media::TearDownsPending(), 0u);
}

TEST_F(MediaPlayer, OpenPrerollsAndKnowsTheLengthAndTheStreams)
{
    struct Case {
        std::filesystem::path path;
        double seconds;
        int videoStreams;
    };
    const Case cases[] = {{Clip(), 2.0, 1}, {Tone(), 1.0, 0}};
    for (const Case& c : cases) {
        Player player(Options());
        const std::optional<PlayerEvent> decided = OpenAndWait(player, c.path);
        ASSERT_TRUE(decided) << c.path;
        ASSERT_EQ(decided->kind, Kind::Opened) << c.path << ": " << decided->detail;
        EXPECT_FALSE(decided->live);
        EXPECT_EQ(player.Scheme(), "file");
        ASSERT_TRUE(player.Duration());
        EXPECT_NEAR(*player.Duration(), c.seconds, 0.1) << c.path;
        EXPECT_EQ(player.VideoStreams(), c.videoStreams) << c.path;
    }
}

// A missing file fails as the pipeline starts, a file that is no medium
// only once read: either way the player ends closed with the reason, and no
// wake-up is left behind.
TEST_F(MediaPlayer, OpenFailsAndLeavesNothingOpenForMissingOrUnreadableMedia)
{
    QvTest::WriteFile(*s_media / "text.mp4", "this is not a video\n");
    for (const std::filesystem::path& path : {*s_media / "missing.ogg", *s_media / "text.mp4"}) {
        Player player(Options());
        const OpenResult result = player.Open(path.wstring());
        std::string error = result.error;
        if (result.ok) {
            const std::vector<PlayerEvent> events = RunUntil(player, &OpenDecided);
            ASSERT_FALSE(events.empty()) << path;
            EXPECT_EQ(events.back().kind, Kind::OpenFailed) << path;
            error = events.back().detail;
        }
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(player.IsOpen()) << path;
        EXPECT_TRUE(player.Drain().empty()) << path;
    }
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, kWake, kWake, PM_REMOVE)) << "a failed open leaves no wake-up behind";
}

TEST_F(MediaPlayer, AStreamWithoutADecoderFailsToOpenRatherThanPlayingTheRest)
{
    // Ranks are read when GStreamer starts, so a process of its own sees the
    // video decoders taken away; its audio could still play.
    QvTest::ScopedEnv ranks("GST_PLUGIN_FEATURE_RANK", "theoradec:NONE,avdec_theora:NONE");
    // The filter of the end and errors does not hide the missing decoder's
    // element message from Open.
    QvTest::InChild([this] {
        std::string failures;
        for (const bool filtered : {false, true}) {
            Player player(Options(filtered));
            const std::optional<PlayerEvent> decided = OpenAndWait(player, Clip());
            const std::string row = filtered ? " (filtered bus)" : "";
            failures += QvTest::Expect(decided && decided->kind == Kind::OpenFailed,
                                       "the clip opened without a video decoder" + row) +
                        QvTest::Expect(decided && !decided->detail.empty(), "no error text" + row) +
                        QvTest::Expect(!player.IsOpen(), "the player stayed open" + row);
        }
        return failures;
    });
}

TEST_F(MediaPlayer, PlaysToTheEndWithFramesRenderedAndAWakeUpPerBatch)
{
    Player player(Options());
    ExpectOpened(player, ShortClip());
    ASSERT_TRUE(player.Play());
    const std::vector<PlayerEvent> events = RunUntil(player, &Ended);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::End);
    EXPECT_GE(player.RenderedFrames(), 10u);
    EXPECT_EQ(player.LoopCount(), 0u);
    // The bus's tags, latency and QoS reports and the elements' own state
    // changes wake nobody.
    EXPECT_EQ(m_emptyWakeUps, 0);
}

TEST_F(MediaPlayer, ASeekWithAStopEndsTheStreamThere)
{
    Player player(Options());
    ExpectOpened(player, Clip());
    ASSERT_TRUE(player.Seek(0.5, 1.0));
    ASSERT_TRUE(player.Play());
    RunUntil(player, &Ended);
    ASSERT_TRUE(player.Position());
    EXPECT_NEAR(*player.Position(), 1.0, 0.1);
}

TEST_F(MediaPlayer, ALoopingPlayerSeeksBackOnEndOfStreamAndStaysOpen)
{
    Player player(Options());
    ExpectOpened(player, ShortClip());
    player.SetLoop(true);
    ASSERT_TRUE(player.Play());
    const std::vector<PlayerEvent> events = RunUntil(player, [](const std::vector<PlayerEvent>& all) {
        int loops = 0;
        for (const PlayerEvent& event : all) loops += event.kind == Kind::Looped;
        return loops >= 3 || Ended(all);
    });
    EXPECT_FALSE(Ended(events));
    EXPECT_GE(player.LoopCount(), 3u);
    EXPECT_TRUE(player.IsOpen());
}

TEST_F(MediaPlayer, TheEndAndErrorFilterKeepsOnlyThoseOnTheBus)
{
    for (const bool filtered : {false, true}) {
        Player player(Options(filtered));
        ExpectOpened(player, ShortClip());
        ASSERT_TRUE(player.Play());
        const std::vector<PlayerEvent> events = RunUntil(player, &Ended);
        bool others = false;
        for (const PlayerEvent& event : events) others |= event.kind != Kind::End && event.kind != Kind::Error;
        EXPECT_EQ(others, !filtered);
    }
}

TEST_F(MediaPlayer, AWakeUpOfAClosedPlayerNamesItsOwnIdAndNotTheNextPlayers)
{
    auto first = std::make_unique<Player>(Options());
    ExpectOpened(*first, ShortClip());
    ASSERT_TRUE(first->Play());
    // The first player's wake-up waits in the queue when it is closed.
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, kWake, kWake), 0);
    ASSERT_TRUE(PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam));
    const std::uint64_t firstId = first->Id();
    first.reset();

    Player second(Options());
    EXPECT_NE(second.Id(), firstId);
    ExpectOpened(second, ShortClip());
    ASSERT_TRUE(second.Play());
    const std::vector<PlayerEvent> events = RunUntil(second, &Ended);
    EXPECT_GE(m_staleWakeUps, 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::End);
}

TEST_F(MediaPlayer, MuteIsReadBackFromThePipeline)
{
    Player player(Options());
    ExpectOpened(player, Tone());
    EXPECT_FALSE(player.IsMuted());
    player.SetMuted(true);
    EXPECT_TRUE(player.IsMuted());
    player.SetMuted(false);
    EXPECT_FALSE(player.IsMuted());
}

TEST_F(MediaPlayer, IdsAreNeverReusedAndCloseDropsUndrainedMessages)
{
    auto first = std::make_unique<Player>(Options());
    const std::uint64_t firstId = first->Id();
    EXPECT_GT(firstId, 2u) << "never one of the notices' codes";
    ExpectOpened(*first, ShortClip());
    first.reset();
    Player second(Options());
    EXPECT_GT(second.Id(), firstId);
    ExpectOpened(second, ShortClip());
    ASSERT_TRUE(second.Play());
    second.Close();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(second.Drain().empty());
}

// A source that stalls: a pipe (QvTest::StalledMedium) whose writer, the
// test, holds the player's source thread in read() for as long as it likes.
class StalledPlayer : public MediaPlayer {};

// Stopping the pipeline waits for the source thread, held in its read by
// the test: Close hands that to a tear-down thread and returns at once,
// with the thread still blocked, and the tear-down ends once it may.
TEST_F(StalledPlayer, CloseReturnsWhileAStreamingThreadIsBlocked)
{
    ASSERT_TRUE(QvTest::TearDownsEnd()) << "a tear-down of another test is still running";
    QvTest::StalledMedium source(*s_media / "stalled-close.ogg", Clip());
    ASSERT_TRUE(source.Ready());
    Player player(Options());
    ASSERT_TRUE(player.Open(source.Path().wstring()).ok);
    ASSERT_TRUE(player.Play());
    // Blocked in read() once it has read what there was; it reads nothing
    // more until the test lets go.
    ASSERT_TRUE(source.AwaitBlockedRead());

    EXPECT_TRUE(QvTest::ReturnsWhileBlocked({&source}, [&] { player.Close(); }));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(QvPlatform::Media::TearDownsPending(), 1u) << "the tear-down waits for the blocked thread";
    source.Release();
    EXPECT_TRUE(QvTest::TearDownsEnd());
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, kWake, kWake, PM_REMOVE)) << "no wake-up after the close";
}

// A preroll that never ends fails at its time-out, timed on the owner's
// thread by the current clock (the test's), not before; the player is
// closed then.
TEST_F(StalledPlayer, APrerollThatNeverEndsFailsAtItsTimeOut)
{
    QvTest::StalledMedium source(*s_media / "stalled-open.ogg", Clip());
    ASSERT_TRUE(source.Ready());
    Player player(Options());
    ASSERT_TRUE(player.Open(source.Path().wstring(), 3000).ok);
    m_clock.Advance(std::chrono::milliseconds(2900));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    for (const PlayerEvent& event : player.Drain()) EXPECT_NE(event.kind, Kind::OpenFailed);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.IsPrerolled());

    m_clock.Advance(std::chrono::milliseconds(100));
    const std::vector<PlayerEvent> events = RunUntil(player, &OpenDecided);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::OpenFailed);
    EXPECT_EQ(events.back().detail, "preroll timed out");
    EXPECT_FALSE(player.IsOpen());
    source.Release();
    EXPECT_TRUE(QvTest::TearDownsEnd());
}

} // namespace
