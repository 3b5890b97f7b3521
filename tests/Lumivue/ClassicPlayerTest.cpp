// The player build's engine part: the engine's reports forwarded to a
// screensaver beside the player, the order of a finished update's posts,
// and the engine's flags mirrored into the tray state. The player and the
// screensaver are message-only windows of the test thread; the replicator is
// scripted.
#include "Lumivue/ClassicPlayer.h"

#include "Common/update/NotifyWindow.h"
#include "Common/update/ScriptedReplicator.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QvUtils;
using QvCommon::enPlayerStateDownloading;
using QvCommon::enPlayerStateError;
using QvPlay::CPlayer;

// The scripted replicator posts this to the screensaver window when its update finishes, to show
// where that finish falls among the player's posts.
constexpr UINT kMarker = WM_USER + 77; // the replicator's finish, seen in the queue

struct Posted {
    UINT message;
    WPARAM wParam;
    bool operator==(const Posted&) const = default;
    friend void PrintTo(const Posted& posted, std::ostream* out)
    {
        *out << "{" << PlayerMessageName(posted.message) << ", " << posted.wParam << "}";
    }
};
using Posts = std::vector<Posted>;

class ClassicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_playerWindow = QvTest::CreateNotifyWindow();
        m_screensaver = QvTest::CreateNotifyWindow();
        // The taskbar factory returns an empty pointer, so the player runs without a taskbar.
        m_player = std::make_unique<CPlayer>(m_journal.Factory(), [](HWND, UINT) {
            return std::unique_ptr<QvUtils::ITaskbar>();
        });
        m_player->Initialize(nullptr, m_playerWindow, QV_READSLIDES, QV_NOTIFYICON);
    }
    void TearDown() override
    {
        // The player is released first, while the windows it was given still exist.
        m_player.reset();
        DestroyWindow(m_playerWindow);
        DestroyWindow(m_screensaver);
    }

    // What was posted to the window since the last call, oldest first.
    static Posts Taken(HWND window)
    {
        Posts posts;
        MSG message;
        // Messages are removed without being dispatched, oldest first; wParam carries the status
        // code in these tests.
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
            posts.push_back({message.message, message.wParam});
        return posts;
    }

    QvTest::ReplicatorJournal m_journal;
    HWND m_playerWindow = nullptr;
    HWND m_screensaver = nullptr;
    std::unique_ptr<CPlayer> m_player;
};

TEST_F(ClassicPlayerTest, EveryStatusCodeButNothingToShowReachesPlayerAndScreensaver)
{
    struct Case {
        int code;
        bool withScreensaver;
        Posts player;
        Posts screensaver;
    };
    // Codes 0 to 2 are posted with the code as wParam, to the player and also to the screensaver
    // when one is set; code 3 posts nothing anywhere.
    const Case cases[] = {
        {0, false, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}}, {}},
        {1, true, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 1}}, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 1}}},
        {2, true, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 2}}, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 2}}},
        {3, true, {}, {}},
        {0, true, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}}, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Announcing a screensaver posts the last code to it at once, so the queue is drained
        // before the code under test is posted.
        m_player->InitializeIpcPlayerToScreensaver(c.withScreensaver ? m_screensaver : nullptr);
        Taken(m_screensaver);
        m_player->ChangeInfoSlideRequest(c.code);
        // The code is kept even when nothing is posted, as for code 3.
        EXPECT_EQ(m_player->GetInfoCode(), c.code);
        EXPECT_EQ(Taken(m_playerWindow), c.player);
        EXPECT_EQ(Taken(m_screensaver), c.screensaver);
    }
}

TEST_F(ClassicPlayerTest, AScreensaverAnnouncedLaterIsShownTheLastCodeAtOnce)
{
    // A new player starts with code 3, so there is nothing to show.
    EXPECT_EQ(m_player->GetInfoCode(), 3);
    m_player->ChangeInfoSlideRequest(0); // an update started before the screensaver did
    // Code 0 was kept, so the screensaver gets it as soon as it is announced.
    m_player->InitializeIpcPlayerToScreensaver(m_screensaver);
    EXPECT_EQ(m_player->GetScreensaverWindow(), m_screensaver);
    EXPECT_EQ(Taken(m_screensaver), (Posts{{QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}}));

    // A null window stops forwarding; later codes reach the player only.
    m_player->InitializeIpcPlayerToScreensaver(nullptr); // it stopped
    m_player->ChangeInfoSlideRequest(1);
    EXPECT_EQ(Taken(m_screensaver), Posts{});
}

TEST_F(ClassicPlayerTest, FinishingAnUpdatePausesTheScreensaverAroundTheEnginesFinish)
{
    m_player->CreateReplicator();
    m_journal.onFinishUpdate = [this] { PostMessageW(m_screensaver, kMarker, 0, 0); };
    QvTest::CapturingLog log;

    // Without a screensaver only the replicator's marker arrives: there is no pause or restart.
    m_player->FinishUpdate(); // without a screensaver
    EXPECT_EQ(Taken(m_screensaver), (Posts{{kMarker, 0}}));

    m_player->InitializeIpcPlayerToScreensaver(m_screensaver);
    Taken(m_screensaver);
    m_player->FinishUpdate();
    // The screensaver is paused before the engine finishes and then made to reread its slides and
    // play.
    EXPECT_EQ(Taken(m_screensaver), (Posts{{QV_PAUSE, 0}, {kMarker, 0}, {QV_READSLIDES, 0}, {QV_PLAY, 0}}));
    // The replicator is made once and then finishes once for each FinishUpdate.
    EXPECT_EQ(m_journal.Calls(), (std::vector<std::string>{"made #1", "FinishUpdate", "FinishUpdate"}));
    EXPECT_EQ(Taken(m_playerWindow), Posts{});

    const auto texts = log.Texts();
    // Each FinishUpdate, with or without a screensaver, writes a log line starting with this
    // prefix; rfind at position 0 is a prefix test.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("CPlayer::FinishUpdate: m_hWndScreensaver = ", 0) == 0; }),
              2);
}

TEST_F(ClassicPlayerTest, NewServerSettingsAreAnnouncedToADrivenScreensaverOnly)
{
    QvTest::CapturingLog log;
    m_player->ServerSettingsUpdated();
    EXPECT_EQ(Taken(m_screensaver), Posts{});
    m_player->InitializeIpcPlayerToScreensaver(m_screensaver);
    Taken(m_screensaver);
    m_player->ServerSettingsUpdated();
    // The settings notice is posted only once a screensaver is set, while the log line is written
    // on both calls.
    EXPECT_EQ(Taken(m_screensaver), (Posts{{QV_PLAYER_NOTIFICATION, 0}}));
    const auto texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "CPlayer::ServerSettingsUpdated"), 2);
}

// A new settings.xml from the server applies to the player itself too, not
// only to the screensaver it drives.
TEST_F(ClassicPlayerTest, NewServerSettingsAreReloadedByThePlayer)
{
    // The fake settings files give an override of LOGFLAG_KEEP only after downloaded is set,
    // standing for a new settings.xml.
    struct NewSettingsXml final : ISettingsFiles {
        bool downloaded = false;
        XmlOverrides ReadSettingsXml(const std::wstring&) override
        {
            XmlOverrides overrides;
            if (downloaded) overrides.LogFlags = LOGFLAG_KEEP;
            return overrides;
        }
        void ReadConfigJson(const std::wstring&, const CloudBaseRecords&) override {}
        bool UpdatePlayerObjectInConfigJson(const std::wstring&, const PlayerSectionRecord&) override { return true; }
    };
    QvTest::TempDir dir;
    // The ini file turns on LOGFLAG_TIMING alone, and the assertion fixes that starting point.
    QvTest::WriteFile(dir / "Quorvan.ini", "[Logging]\nLOGFLAG_TIMING=1\n");
    const auto files = std::make_shared<NewSettingsXml>();
    PlayerSettingsManager settings((dir / "Quorvan.ini").wstring(), files);
    settings.Initialize();
    ASSERT_EQ(settings.GetLogFlags(), LOGFLAG_TIMING);
    m_player->SetSettingsManager(&settings);

    files->downloaded = true;
    m_player->ServerSettingsUpdated();
    // ServerSettingsUpdated made the manager reread the files, so the override replaced the ini's
    // flag.
    EXPECT_EQ(settings.GetLogFlags(), LOGFLAG_KEEP);
    // The manager is a local of this test, while the player lives until TearDown, so the player is
    // let go of it first.
    m_player->SetSettingsManager(nullptr);
}

TEST_F(ClassicPlayerTest, TheEnginesAndThePlayersFlagsReachTheTrayState)
{
    // Both interfaces refer to the one player, so the engine's flags and the player's flags land
    // in the same tray state.
    QvCommon::IPlayerEngine& engine = *m_player;
    QvPlay::IPlayer& player = *m_player;
    QvTest::CapturingLog log(LOGFLAG_STATE_TRANSITIONS);
    engine.SetStateFlag(enPlayerStateDownloading);
    player.SetStateFlag(QvPlay::enPlayerStateUnseenChannel);
    engine.SetStateFlag(enPlayerStateError);
    // An error flag that is set and then reset leaves no trace in the flags.
    engine.ResetStateFlag(enPlayerStateError);
    EXPECT_EQ(m_player->GetPlayerState().GetFlags(), enPlayerStateDownloading | QvPlay::enPlayerStateUnseenChannel);
    // Newly seen content is not an error.
    EXPECT_EQ(log.Texts()[2], "SetStateFlag(\"enPlayerStateUnseenChannel\")");
    player.ResetStateFlag(QvPlay::enPlayerStateUnseenChannel);
    // Resetting the player's flag leaves the engine's downloading flag alone.
    EXPECT_EQ(m_player->GetPlayerState().GetFlags(), enPlayerStateDownloading);
}

} // namespace
