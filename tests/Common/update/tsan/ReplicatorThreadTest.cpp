// The classic replicator between the engine's monitor thread, which runs its
// updates, and the player's GUI thread, which looks cached files up and
// aborts it.
#include "Common/update/Replicator.h"

#include "../ReplicatorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using QvCommon::enPlayerStateDownloading;
using QvCommon::enUpdateAction_ChannelStructureChanged;
using QvCommon::enUpdateAction_NoChanges;

// The capturing logger is for one thread: while both threads run, nothing is logged.
class NoLog {
public:
    NoLog() : m_previous(g_pLog) { g_pLog = nullptr; }
    ~NoLog() { g_pLog = m_previous; }
    NoLog(const NoLog&) = delete;
    NoLog& operator=(const NoLog&) = delete;

private:
    QvUtils::ILog* m_previous;
};

// The server stalls every request for the changed picture far beyond the
// test's life (its time check first) and the copier would wait for it: only
// the abort reaching the transfer ends it.
TEST(ReplicatorThread, AbortFromAnotherThreadEndsTheRunningTransfer)
{
    QvTest::HttpChannel run({"--stall", "600"});
    QvPlatform::Net::TransferOptions patient;
    patient.stallTimeoutMs = 600000;
    run.copier = QvReplicationUtils::Create_CReplicateGeneral(L"QvTest", L"", true, true, false, false, patient);
    run.ExpectFirstRun();
    run.Put("logo.png", "logo 2");
    run.SetMode("slow /ch/logo.png");
    run.server->ClearJournal();

    const NoLog quiet;
    std::thread gui([&] {
        while (run.server->Journal().empty()) std::this_thread::yield();
        run.Replicator().Abort();
    });
    EXPECT_EQ(run.Update(), enUpdateAction_NoChanges);
    gui.join();
    EXPECT_FALSE(run.flags.contains(enPlayerStateDownloading));
    EXPECT_EQ(run.Cached("logo.png"), "logo 1");
}

// The GUI thread finds the cached channel while a rebuild collects a new
// one; it sees the old copy until the finish.
TEST(ReplicatorThread, LookupsDuringARebuildSeeTheActiveMap)
{
    QvTest::ReplicatorFixture run;
    run.ExpectFirstRun();
    const std::string before = run.CachedPath("main.chn");
    run.Put("main.chn", QvTest::kMainChannel);
    std::atomic<bool> done{false};
    int result = 0;
    const NoLog quiet;
    std::thread monitor([&] {
        result = run.Update();
        done = true;
    });
    const std::string location = run.Location("main.chn");
    int lookups = 0, stale = 0;
    while (!done) {
        CStringA file;
        ++lookups;
        if (!run.Replicator().GetLocalizedFileName(location.c_str(), file) || before != file.GetString()) ++stale;
    }
    monitor.join();
    EXPECT_GT(lookups, 0);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(result, enUpdateAction_ChannelStructureChanged);
    run.Replicator().FinishUpdate();
    EXPECT_NE(run.CachedPath("main.chn"), before);
}

} // namespace
