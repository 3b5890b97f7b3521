// The WMP engine's monitor, in the test's time: a live stream from a local
// server that sends half a clip and then stalls is reset after more than ten
// checks of 500 ms; the host tells the main window once, and the IsFinished
// that answers it gives the host a new pipeline. A live stream whose frame
// rate stays low is reset after more than 120 checks.
#include "Common/media/WmpManager.h"

#include "EngineNoticeFixture.h"
#include "Platform/Media/Player.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

namespace {

using QvCommon::CWMPHost;
using QvTest::Notice;

class WmpMonitor : public QvTest::MediaEngineTest {
protected:
    void SetUp() override
    {
        MediaEngineTest::SetUp();
        m_server = std::make_unique<QvTest::LocalServer>(
            "http_server.py", std::vector<std::string>{"--root", Clip().parent_path().string(), "--stall", "600"});
        ASSERT_NE(m_server->Port(), 0);
        auto engine = std::make_unique<QvCommon::CWmpManager>();
        m_wmp = engine.get();
        m_engine = std::move(engine);
    }
    void TearDown() override
    {
        MediaEngineTest::TearDown();
        m_server.reset();
    }

    // Half of the red clip, without a length, then nothing more.
    std::wstring StallingStream() const
    {
        return L"http://127.0.0.1:" + std::to_wstring(m_server->Port()) + L"/stream-stall/red.ogg";
    }
    CWMPHost& Host() const { return *m_wmp->Hosts().front(); }
    Notice HostNotice() const { return {0, static_cast<LPARAM>(Host().Id())}; }
    // Runs the checks one by one until the host has told the main window;
    // how many it took.
    int ChecksUntilNotice(int bound)
    {
        const std::size_t before = m_notices.size();
        for (int checks = 1; checks <= bound; ++checks) {
            Checks(1);
            if (m_notices.size() > before) return checks;
        }
        return bound + 1;
    }

    std::unique_ptr<QvTest::LocalServer> m_server;
    QvCommon::CWmpManager* m_wmp = nullptr;
};

TEST_F(WmpMonitor, AStalledStreamIsResetOnceNoticedAndGetsANewPipeline)
{
    Play({StallingStream(), QvCommon::kMediaLoop, true});
    ASSERT_EQ(m_wmp->Hosts().size(), 1u);
    ASSERT_NE(Host().GetPlayer(), nullptr);
    RunUntil([&] { return !Host().GetPlayer()->IsOpen() || Host().GetPlayer()->IsPrerolled(); });
    ASSERT_TRUE(Host().GetPlayer()->IsPrerolled()) << "half a clip prerolls";
    EXPECT_EQ(Host().GetPlayer()->Scheme(), "http");
    // The stream runs dry: the host waits for its buffer.
    RunUntil([&] { return Host().GetWMPCorePlayState() == QvCommon::kWmpBuffering; });
    EXPECT_EQ(Host().Duration(), 0) << "a stream without a length is live";
    EXPECT_GE(Host().ResetTime(), 21600);
    EXPECT_LE(Host().ResetTime(), 28200);
    EXPECT_NE(Host().StatusText().find(L"Buffering"), std::wstring::npos);

    const std::uint64_t firstPlayer = Host().GetPlayer()->Id();
    // The first check may still see the position of the preroll move.
    const int checks = ChecksUntilNotice(40);
    EXPECT_GT(checks, CWMPHost::kStalledLimit) << "reset after more than ten checks";
    EXPECT_LE(checks, CWMPHost::kStalledLimit + 2);
    ASSERT_EQ(m_notices, (std::vector<Notice>{HostNotice()}));
    EXPECT_TRUE(Host().ResetRequested());
    Checks(30);
    EXPECT_EQ(m_notices.size(), 1u) << "told once";

    // The main window hands the notice back: the host is re-initialised and,
    // looping, plays on from its start.
    EXPECT_FALSE(m_engine->IsFinished(m_window, m_notices[0].wParam, m_notices[0].lParam));
    ASSERT_EQ(m_wmp->Hosts().size(), 1u);
    EXPECT_FALSE(Host().ResetRequested());
    ASSERT_NE(Host().GetPlayer(), nullptr);
    EXPECT_NE(Host().GetPlayer()->Id(), firstPlayer) << "a new pipeline";
    EXPECT_TRUE(m_engine->AllFinished()) << "the rewind counts as a loop";

    // The new connection stalls too, and the host may tell again.
    RunUntil([&] { return Host().GetWMPCorePlayState() == QvCommon::kWmpBuffering; });
    EXPECT_GT(ChecksUntilNotice(40), CWMPHost::kStalledLimit);
    EXPECT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices.back(), HostNotice());
}

TEST_F(WmpMonitor, ALiveStreamWithALowFrameRateIsResetAfterMoreThan120Checks)
{
    Play({StallingStream(), QvCommon::kMediaPlayOnce, true});
    ASSERT_EQ(m_wmp->Hosts().size(), 1u);
    // Half a clip prerolls, before the test's time runs past the preroll's
    // time-out.
    RunUntil([&] { return Host().GetPlayer()->IsPrerolled(); });
    // Paused, the stream is not stalled in the monitor's eyes, and renders
    // no frames.
    m_engine->PauseAll();
    EXPECT_EQ(Host().GetWMPCorePlayState(), QvCommon::kWmpPaused);
    Checks(CWMPHost::kLowFrameRateLimit);
    EXPECT_TRUE(m_notices.empty());
    Checks(1);
    EXPECT_EQ(m_notices, (std::vector<Notice>{HostNotice()}));

    // Not looping, the host that IsFinished re-initialises has finished.
    EXPECT_TRUE(m_engine->IsFinished(m_window, m_notices[0].wParam, m_notices[0].lParam));
    EXPECT_TRUE(m_wmp->Hosts().empty());
}

} // namespace
