// The WMP engine's hosts: each is watched by a timer of its window on the UI
// thread, so that its checks run in the message loop and in the current
// clock's time; a host that cannot open its medium is reset after more than
// ten checks; a notice names its host by an id that no later host gets; and
// a host starts with its looped byte clear.
#include "Common/media/WmpManager.h"

#include "EngineNoticeFixture.h"
#include "Platform/Media/Player.h"
#include "support/ChildProcess.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using QvCommon::CWMPHost;
using QvTest::MediaFields;
using QvTest::Notice;

class WmpEngine : public QvTest::MediaEngineTest {
protected:
    void SetUp() override
    {
        MediaEngineTest::SetUp();
        auto engine = std::make_unique<QvCommon::CWmpManager>();
        m_wmp = engine.get();
        m_engine = std::move(engine);
    }
    CWMPHost& Host() const { return *m_wmp->Hosts().back(); }
    Notice HostNotice() const { return {0, static_cast<LPARAM>(Host().Id())}; }

    QvCommon::CWmpManager* m_wmp = nullptr;
};

TEST_F(WmpEngine, AHostThatCannotOpenItsMediumIsResetByItsWindowsTimerAfterMoreThanTenChecks)
{
    Play({Missing().wstring(), QvCommon::kMediaPlayOnce, true});
    ASSERT_EQ(m_wmp->Hosts().size(), 1u) << "kept, as a control that could not open its URL";
    EXPECT_EQ(Host().StatusText(), L"Error");
    // Nothing is checked while the clock stands still, however long the
    // loop runs.
    Checks(0);
    Checks(CWMPHost::kErrorLimit, std::chrono::milliseconds(500));
    EXPECT_TRUE(m_notices.empty());
    Checks(1);
    EXPECT_EQ(m_notices, (std::vector<Notice>{HostNotice()}));
    EXPECT_TRUE(Host().ResetRequested());
    EXPECT_TRUE(m_engine->IsFinished(m_window, m_notices[0].wParam, m_notices[0].lParam));
    EXPECT_TRUE(m_wmp->Hosts().empty());
}

// The control's failure line carries what the media core said and the
// channel's name of the medium, once.
TEST_F(WmpEngine, AHostThatCannotOpenItsMediumLogsWhyWithTheChannelsName)
{
    QvTest::CapturingLog log;
    QvCommon::Object& object = Medium({Text().wstring(), QvCommon::kMediaPlayOnce, true});
    object.GetMediaPart()->GetContent()->SetChannelReference(L"media\\intro.mp4?autoplay=1");
    m_engine->Play(m_window, &object);
    const std::string failure = "CWMPHost::InitializePlayer:put_URL Error: 80004005 File: " + Text().string() +
                                " (channel: media\\intro.mp4?autoplay=1): ";
    std::vector<std::string> lines;
    const auto failureLines = [&] {
        lines.clear();
        for (const std::string& text : log.Texts())
            if (text.find(":put_URL ") != std::string::npos) lines.push_back(text);
        return !lines.empty();
    };
    // The open fails once the medium has tried to preroll.
    RunUntil(failureLines, false);
    Checks(1);
    failureLines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.Texts());
    EXPECT_TRUE(lines[0].starts_with(failure)) << lines[0];
    EXPECT_NE(lines[0].find_first_not_of(" \n", failure.size()), std::string::npos) << "a reason follows: " << lines[0];
}

TEST_F(WmpEngine, TheMonitorIsATimerOfTheHostWindow)
{
    Play({Clip().wstring(), QvCommon::kMediaLoop, true});
    ASSERT_NE(Host().Window(), nullptr);
    EXPECT_TRUE(KillTimer(Host().Window(), 1)) << "no thread of its own watches the host";
}

TEST_F(WmpEngine, ANoticeOfAClosedHostNamesNoLaterHost)
{
    // A later host at the address of a closed one shows what naming hosts
    // by their address would do; freed memory is reused at once only
    // without the address sanitizer's quarantine, so in a process of its own.
    const std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    QvTest::ScopedEnv noQuarantine("ASAN_OPTIONS", options + (options.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    // A source of another size than a host, so that the allocator hands the
    // memory of a closed host to the next host rather than to its source.
    const std::filesystem::path longName = *s_media / (std::string(200, 'x') + ".ogg");
    std::filesystem::copy_file(ShortClip(), longName, std::filesystem::copy_options::overwrite_existing);
    QvTest::InChild([this, longName] {
        // Every closed host's notice, handed back while a new host is ready
        // and not yet playing (a notice naming it would end it).
        std::vector<Notice> stale;
        for (int round = 0; round < 20; ++round) {
            if (!m_wmp->Hosts().empty()) stale.push_back(HostNotice());
            m_engine->CloseAll();
            Play({longName.wstring(), QvCommon::kMediaPlayOnce, true});
            for (const Notice& notice : stale) {
                if (m_wmp->Hosts().size() != 1) return std::string("no host\n");
                if (HostNotice() == notice) return std::string("a new host has a closed host's notice\n");
                if (m_engine->IsFinished(m_window, notice.wParam, notice.lParam) || m_wmp->Hosts().size() != 1)
                    return std::string("a closed host's notice ended a new host\n");
            }
        }
        return std::string();
    });
}

TEST_F(WmpEngine, AHostStartsWithItsLoopedByteClearAndSetsItOnEveryRewind)
{
    Play({ShortClip().wstring(), QvCommon::kMediaLoop, true});
    EXPECT_FALSE(Host().looped);
    EXPECT_FALSE(m_engine->AllFinished()) << "no slide is let go before the first loop";
    RunUntil([&] { return Host().Loops() >= 1; });
    EXPECT_TRUE(Host().looped);
    EXPECT_TRUE(m_engine->AllFinished());
}

TEST_F(WmpEngine, TheEndBecomesTheDurationWhenItIsNotAfterTheStart)
{
    Play({Clip().wstring(), QvCommon::kMediaPlayOnce, true, false, 1.5, 1.0});
    RunUntil([&] { return Host().Duration() > 0; });
    EXPECT_NEAR(Host().Duration(), 2.0, 0.1);
    EXPECT_DOUBLE_EQ(Host().End(), Host().Duration());
    EXPECT_EQ(Host().ResetTime(), 0) << "a medium with a length has no reset time";
}

// The monitor's end check: a medium with an end is stopped at the first
// check that finds its position there, and then ends (or, looping, starts
// again at its start) as a medium that played out does. The host is held
// paused so that the position is the test's: the player is moved past the
// end as playback would have moved it.
TEST_F(WmpEngine, TheEndCheckStopsAMediumAtItsEndAtTheNextCheck)
{
    struct Row {
        std::int32_t event;
        double end;
        bool stops;
    } const rows[] = {
        {QvCommon::kMediaPlayOnce, 0.5, true},
        {QvCommon::kMediaLoop, 0.5, true},
        {QvCommon::kMediaPlayOnce, 0, false}, // no end: plays to the medium's end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "event " << row.event << " end " << row.end);
        m_engine->CloseAll();
        m_notices.clear();
        Play({Clip().wstring(), row.event, true, false, 0, row.end});
        ASSERT_EQ(m_wmp->Hosts().size(), 1u);
        RunUntil([&] { return Host().GetWMPCorePlayState() == QvCommon::kWmpPlaying; }, false);
        m_engine->PauseAll();
        ASSERT_EQ(Host().GetWMPCorePlayState(), QvCommon::kWmpPaused);
        Checks(3);
        EXPECT_TRUE(m_notices.empty()) << "before its end";
        EXPECT_EQ(Host().GetWMPCorePlayState(), QvCommon::kWmpPaused);

        auto* player = const_cast<QvPlatform::Media::Player*>(Host().GetPlayer());
        ASSERT_TRUE(player->Seek(1.0));
        RunUntil([&] { return player->Position().value_or(0) >= 0.95; }, false);
        EXPECT_TRUE(m_notices.empty()) << "nothing is checked while the clock stands still";
        Checks(1);
        if (!row.stops) {
            EXPECT_TRUE(m_notices.empty());
            EXPECT_EQ(Host().GetWMPCorePlayState(), QvCommon::kWmpPaused);
        } else if (row.event == QvCommon::kMediaLoop) {
            EXPECT_TRUE(m_notices.empty()) << "a loop is not finished";
            EXPECT_EQ(Host().Loops(), 1u) << "started again at its start";
            EXPECT_TRUE(Host().looped);
        } else {
            EXPECT_EQ(m_notices, (std::vector<Notice>{HostNotice()}));
            EXPECT_EQ(Host().GetWMPCorePlayState(), QvCommon::kWmpStopped);
            EXPECT_TRUE(m_engine->IsFinished(m_window, m_notices[0].wParam, m_notices[0].lParam));
            EXPECT_TRUE(m_wmp->Hosts().empty());
        }
    }
}

} // namespace
