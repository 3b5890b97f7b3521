// The GUI thread shows a slide again and again and clicks an object while
// the branch threads of the previous showings still notify the server and
// mark their records.
#include "Lumivue/BranchManager.h"

#include "Lib/logic/Values.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lumivue/NavigationFixture.h"
#include "Lumivue/PerUserStore.h"
#include "Utils/Globals.h"
#include "servers/LocalServer.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each char of the URL becomes one wide char, which gives the same text only for ASCII URLs such
// as the ones this test builds.
std::unique_ptr<BranchOptions> RepeatingBranch(const std::string& url)
{
    auto record = std::make_unique<BranchOptions>(std::make_shared<QvLib::Text>(CStringW(std::wstring(url.begin(), url.end()).c_str())));
    record->SetOption2(true);
    return record;
}

TEST(BranchThreadRace, ShowingAndClickingWhileEarlierBranchesStillReport)
{
    QvTest::TempDir root;
    QvTest::WriteFile(root / "hit", "ok");
    QvTest::LocalServer server("http_server.py", {"--root", root.path().string()});
    ASSERT_NE(server.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/hit";

    QvUtils::CGlobals globals;
    globals.CreateManagers();
    QvTest::FakeMedia media;
    QvCommon::QvInfoManager store; // no current user: records nothing
    QvCommon::BranchManager manager;
    manager.SetServices(&globals, &media, &store);
    QvTest::MessageRecorder::Register();
    QvTest::MessageRecorder::Instance().Reset();
    // When QV_POST_BRANCH_RAN arrives, the recorder calls CompletePostBranches on the thread that
    // pumps messages (this one), while branch threads from earlier rounds may still be running.
    QvTest::MessageRecorder::Instance().React(QvCommon::QV_POST_BRANCH_RAN, [&](HWND, WPARAM, LPARAM) {
        manager.CompletePostBranches();
        return LRESULT{0};
    });
    const HWND window = QvTest::CreateMessageWindow();

    auto slide = std::make_shared<QvCommon::Slide>();
    auto shown = std::make_shared<QvCommon::Object>();
    // The two records get different queries ("?n=hidden", "?n=post"); only `shown` sits in the
    // slide, and `clicked` is handed to the manager directly.
    shown->SetHiddenBranch(RepeatingBranch(url + "?n=hidden"));
    slide->GetDisplayObjects() = {shown};
    auto clicked = std::make_shared<QvCommon::Object>();
    clicked->SetPostBranch(RepeatingBranch(url + "?n=post"));
    clicked->GetPostBranch()->SetOption4(true);

    // Counts the branches expected to start; after the loop it is compared with the server's
    // journal of POST requests.
    int started = 0;
    for (int round = 0; round < 40; ++round) {
        // Preparing again in each of the 40 rounds re-arms the records while threads from earlier
        // rounds may still hold them.
        slide->PrepareObjects(nullptr, false);
        clicked->Prepare(nullptr, false);
        // Only this thread starts a branch: one that does not run now and
        // was armed again starts below.
        for (const BranchOptions* record : {shown->GetHiddenBranch(), clicked->GetPostBranch()})
            started += !record->IsRunning() && !record->IsDone() ? 1 : 0;
        manager.HandleHiddenBranches(*slide);
        manager.HandlePostBranch(window, clicked);
        // Pumping here delivers the QV_POST_BRANCH_RAN messages within the same round, so
        // completion interleaves with later starts.
        QvTest::PumpWaiting();
    }
    // Polls every millisecond for up to 60 seconds until neither record is running, so Shutdown
    // and the count see every thread finished.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown->GetHiddenBranch()->IsRunning() || clicked->GetPostBranch()->IsRunning()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a branch thread did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    manager.Shutdown();
    QvTest::PumpWaiting();

    // Every branch that was started reached the server once, no more.
    EXPECT_EQ(server.JournalWhere("method", "POST").size(), static_cast<std::size_t>(started));
    EXPECT_EQ(clicked->GetDisplayState(), QvLib::OBJECT_STATE_CLICKED);
    EXPECT_THAT(media.calls, ::testing::Contains("MuteFlaggedMedia"));
    // Reset runs before `manager` leaves scope, because the reaction registered above captures it
    // by reference.
    DestroyWindow(window);
    QvTest::MessageRecorder::Instance().Reset();
}

} // namespace
