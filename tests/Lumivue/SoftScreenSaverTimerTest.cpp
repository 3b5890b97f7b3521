// The screensaver's timer 1 beside a player that replicates for it: the soft
// screensaver says every second that it still runs, and the updates the
// player's replicator wrote are taken up by a new replicator of its engine.
#include "Lumivue/MainWindowTimers.h"

#include "AppFixture.h"
#include "Lumivue/StartUp.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/MockPlayerEngine.h"

#include <algorithm>

namespace QvLumivueTest {
namespace {

using namespace QvLumivue;
using ::testing::NiceMock;
using ::testing::Return;

class SoftScreenSaverTimer : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Process() is shared across tests, so the flag is saved here and restored in TearDown.
        m_keptSoft = Process().softScreenSaver;
    }
    void TearDown() override
    {
        Process().softScreenSaver = m_keptSoft;
        AppFixture::TearDown();
    }

    // The flags are set before Make, so the app is built with them; the mock engine is handed to
    // it.
    void Run(bool soft, bool playerReplicates)
    {
        Process().softScreenSaver = soft;
        globals.GetSettingsManager()->PlayerRunsReplicatorForScreensaver = playerReplicates;
        Make(true, &engine);
    }
    // Ticks main timer 1 synchronously and counts captured log lines that start with the running
    // notice and carry flag 2.
    std::size_t AnnouncementsAfterTicks(int ticks)
    {
        QvTest::CapturingLog log;
        for (int i = 0; i < ticks; ++i)
            HandleScreensaverWM_TIMER(window, kMainTimer, *app);
        const auto texts = log.Texts();
        return static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("NotifyPlayerScreenSaverIsRunning(") == 0 && text.find("flag = 2)") != std::string::npos;
        }));
    }

    NiceMock<QvTest::MockPlayerEngine> engine;

private:
    bool m_keptSoft = false;
};

TEST_F(SoftScreenSaverTimer, OnlyASoftScreenSaverWithAReplicatingPlayerAnnouncesItselfEachTick)
{
    const struct {
        bool soft;
        bool playerReplicates;
        std::size_t announcements;
    } cases[] = {{true, true, 3}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        Run(c.soft, c.playerReplicates);
        EXPECT_EQ(AnnouncementsAfterTicks(3), c.announcements) << c.soft << c.playerReplicates;
        // Drops the app so that the next case's Run makes a new one.
        app.reset();
    }
}

TEST_F(SoftScreenSaverTimer, AnUpdateOfTheReplicatingPlayerIsTakenUpByANewReplicator)
{
    Run(true, true);
    // The channel map reads as updated only at the first check, so exactly one replicator is made
    // over two ticks and no FinishUpdate is done.
    EXPECT_CALL(engine, IsChannelMapUpdated()).WillOnce(Return(true)).WillRepeatedly(Return(false));
    EXPECT_CALL(engine, CreateReplicator()).Times(1);
    EXPECT_CALL(engine, FinishUpdate()).Times(0);
    AnnouncementsAfterTicks(2);
    EXPECT_FALSE(app->IsUpdateToFinalise());
}

TEST_F(SoftScreenSaverTimer, WithoutAReplicatingPlayerTheScreenSaverFinishesItsOwnUpdate)
{
    Run(true, false);
    // Marks an update pending, which the screensaver finishes itself on one tick without asking
    // the engine about the channel map.
    app->MarkForReRead(true);
    EXPECT_CALL(engine, IsChannelMapUpdated()).Times(0);
    EXPECT_CALL(engine, CreateReplicator()).Times(0);
    EXPECT_CALL(engine, FinishUpdate()).Times(1);
    AnnouncementsAfterTicks(1);
}

} // namespace
} // namespace QvLumivueTest
