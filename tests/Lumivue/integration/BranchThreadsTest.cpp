// Hidden and post branches against a local HTTP server: each runs on a
// thread of its own, marks its record done only when the server took the
// notification, and hands what it changes on screen back to the GUI thread.
#include "Lumivue/BranchManager.h"

#include "Lib/logic/Values.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lumivue/AppFixture.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/NavigationFixture.h"
#include "Lumivue/PerUserStore.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// What the branch threads record for the user, from their own threads.
class RecordingStore final : public QvCommon::IPerUserStore {
public:
    // Only the two Add methods record anything; the Has queries answer false whatever was added.
    void Open(const CStringW&, ULONGLONG) override {}
    bool HasCurrentUser() const override { return true; }
    std::vector<CStringW> UpdateAlertIds(const std::vector<CStringW>&) override { return {}; }
    bool Write() override { return true; }
    bool HasPostBranch(const CStringW&) override { return false; }
    bool HasHiddenBranch(const CStringW&) override { return false; }
    void AddPostBranch(const CStringW& target) override { Add("post " + QvPlatform::WideToUtf8(target.Str())); }
    void AddHiddenBranch(const CStringW& target) override { Add("hidden " + QvPlatform::WideToUtf8(target.Str())); }

    // Returns a copy taken under the lock, so the test thread can read while branch threads may
    // still add.
    std::vector<std::string> Recorded() const
    {
        std::lock_guard lock(m_lock);
        return m_recorded;
    }

private:
    // Called from the branch threads, so each push is made under m_lock.
    void Add(std::string entry)
    {
        std::lock_guard lock(m_lock);
        m_recorded.push_back(std::move(entry));
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_recorded;
};

// HIDDEN_OPTIONS / POST_OPTIONS values.
enum : int { kAddParameters = 1, kRepeat = 2, kMute = 4 };

// Holds a server whose answers can be switched through a mode file, and a message window whose
// QV_POST_BRANCH_RAN handler completes post branches as the main window does. The manager is wired
// to the globals, the fake media and the recording store.
class BranchThreads : public ::testing::Test {
protected:
    QvTest::TempDir root;
    QvUtils::CGlobals globals;
    QvTest::FakeMedia media;
    RecordingStore store;
    std::unique_ptr<QvTest::LocalServer> server;
    // Held by pointer so that TearDown can destroy it before the window its threads may post to.
    std::unique_ptr<QvCommon::BranchManager> manager;
    HWND window = nullptr;

    void SetUp() override
    {
        QvTest::WriteFile(root / "hit", "ok");
        // A stalled answer outlasts any test run: only an abort ends it.
        server = std::make_unique<QvTest::LocalServer>(
            "http_server.py", std::vector<std::string>{"--root", root.path().string(), "--mode-file",
                                                       (root / "mode").string(), "--stall", "3600"});
        ASSERT_NE(server->Port(), 0);
        // The window does with QV_POST_BRANCH_RAN what the main window does.
        QvTest::MessageRecorder::Register();
        QvTest::MessageRecorder::Instance().Reset();
        // The handler runs when the GUI thread dispatches the message, so completing a post branch
        // happens there and not on the branch thread.
        QvTest::MessageRecorder::Instance().React(QvCommon::QV_POST_BRANCH_RAN, [this](HWND, WPARAM, LPARAM) {
            manager->CompletePostBranches();
            return LRESULT{0};
        });
        window = QvTest::CreateMessageWindow();
        ASSERT_NE(window, nullptr);

        globals.CreateManagers();
        auto& general = globals.GetSettingsManager()->GetGeneralSettingsManager();
        auto local = general.GetLocal();
        local.UniquePlayerId = L"ID 1";
        local.BitfieldParametersToAddToChannel = 0x1;
        // Equal to the server's stall, so a stalled transfer cannot end by timeout during a test.
        local.TransferStallTimeout = 3600;
        general.SetLocal(local);
        globals.UpdateChannelParameters();
        manager = std::make_unique<QvCommon::BranchManager>();
        manager->SetServices(&globals, &media, &store);
    }

    void TearDown() override
    {
        // The manager goes first, while the window it may post to still exists. Pumping then
        // drains what is left, and Reset clears the recorder for the next test.
        manager.reset();
        DestroyWindow(window);
        QvTest::PumpWaiting();
        QvTest::MessageRecorder::Instance().Reset();
    }

    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
    }

    // While the mode file names a behaviour, the server answers every
    // request with it.
    void ServerAnswers(const std::string& behaviour)
    {
        // Removing the file returns the server to its normal answers.
        if (behaviour.empty())
            std::filesystem::remove(root / "mode");
        else
            QvTest::WriteFile(root / "mode", behaviour);
    }

    std::shared_ptr<QvCommon::Object> Branching(const std::string& target, int options, bool post) const
    {
        // Each bit sets one option: kAddParameters sets Option1, kRepeat Option2 and kMute
        // Option4. For example, kRepeat | kMute, which is 6, sets Option2 and Option4.
        auto record =
            std::make_unique<BranchOptions>(std::make_shared<QvLib::Text>(CStringW(QvPlatform::Utf8ToWide(target).c_str())));
        record->SetOption1((options & kAddParameters) != 0);
        record->SetOption2((options & kRepeat) != 0);
        record->SetOption4((options & kMute) != 0);
        auto object = std::make_shared<QvCommon::Object>();
        // The same record type serves both slots; post only chooses which one it fills.
        if (post)
            object->SetPostBranch(std::move(record));
        else
            object->SetHiddenBranch(std::move(record));
        return object;
    }

    // Waits until the thread of the record cleared its running mark.
    static void WaitForBranch(const BranchOptions& options)
    {
        // A failed ASSERT inside this void helper returns only from the helper, so the calling
        // test goes on after the message.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (options.IsRunning()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the branch thread did not end";
            std::this_thread::sleep_for(1ms);
        }
    }

    // The slide shown again: its objects prepared (a repeating branch is
    // armed again), its hidden branches started and run to their end.
    void Show(QvCommon::Slide& slide)
    {
        slide.PrepareObjects(nullptr, false);
        manager->HandleHiddenBranches(slide);
        // The slide's own object is waited on as well as the display objects; objects without a
        // hidden branch are passed over.
        if (const auto own = slide.GetSlideObject(); own && own->GetHiddenBranch()) WaitForBranch(*own->GetHiddenBranch());
        for (const auto& object : slide.GetDisplayObjects())
            if (object->GetHiddenBranch()) WaitForBranch(*object->GetHiddenBranch());
    }

    std::vector<std::string> PostedPaths() const
    {
        std::vector<std::string> paths;
        for (const std::string& line : server->JournalWhere("method", "POST"))
            paths.push_back(QvTest::JournalField(line, "path"));
        return paths;
    }

    // The messages the GUI thread finds waiting, once it dispatched them.
    static std::vector<UINT> Delivered()
    {
        // Dispatching first lets the handler registered in SetUp run, so Taken lists the messages
        // that were actually dispatched.
        QvTest::PumpWaiting();
        std::vector<UINT> messages;
        for (const QvTest::Received& received : QvTest::MessageRecorder::Instance().Taken())
            messages.push_back(received.message);
        return messages;
    }
};

TEST_F(BranchThreads, AHiddenBranchThatWasSentRunsOnceARepeatingOneAtEveryShowing)
{
    auto slide = std::make_shared<QvCommon::Slide>();
    const auto own = Branching(Url("/hit?n=own"), 0, false);
    const auto once = Branching(Url("/hit?n=once"), 0, false);
    const auto repeat = Branching(Url("/hit?n=repeat"), kRepeat, false);
    slide->SetSlideObject(own);
    // The third object has no branch, which checks that the manager skips it.
    slide->GetDisplayObjects() = {once, repeat, std::make_shared<QvCommon::Object>()};

    Show(*slide);
    // Unordered, because each branch posts from its own thread.
    EXPECT_THAT(PostedPaths(), UnorderedElementsAre("/hit?n=own", "/hit?n=once", "/hit?n=repeat"));
    for (const auto& object : {own, once, repeat})
        EXPECT_TRUE(object->GetHiddenBranch()->IsDone());
    // A repeating branch is not kept for the user: it runs at every showing anyway.
    EXPECT_THAT(store.Recorded(), UnorderedElementsAre("hidden " + Url("/hit?n=own"), "hidden " + Url("/hit?n=once")));

    // Cleared so that the second showing's posts are counted on their own.
    server->ClearJournal();
    Show(*slide);
    // Own and once are done, so only the repeating branch asks again.
    EXPECT_THAT(PostedPaths(), ElementsAre("/hit?n=repeat"));
    // The repeat ran again but was never recorded, so the count stays at 2.
    EXPECT_EQ(store.Recorded().size(), 2u);
    EXPECT_THAT(Delivered(), IsEmpty()) << "a hidden branch changes nothing on screen";
}

TEST_F(BranchThreads, AFailedBranchStaysUndoneSoTheNextOccasionTriesAgain)
{
    auto slide = std::make_shared<QvCommon::Slide>();
    const auto hidden = Branching(Url("/hit?n=hidden"), 0, false);
    const auto post = Branching(Url("/hit?n=post"), 0, true);
    slide->GetDisplayObjects() = {hidden};
    auto click = [&] {
        manager->HandlePostBranch(window, post);
        WaitForBranch(*post->GetPostBranch());
    };

    // Each round makes both branches reach the server, and each gets a 500 or a dropped
    // connection. Neither may become done, be recorded or post a message.
    for (const char* failure : {"status-500", "drop"}) {
        SCOPED_TRACE(failure);
        ServerAnswers(failure);
        server->ClearJournal();
        Show(*slide);
        click();
        // Two posts in each round, the hidden and the post branch, since neither was done by an
        // earlier round.
        EXPECT_EQ(PostedPaths().size(), 2u);
        EXPECT_FALSE(hidden->GetHiddenBranch()->IsDone());
        EXPECT_FALSE(post->GetPostBranch()->IsDone());
        EXPECT_THAT(store.Recorded(), IsEmpty());
        EXPECT_THAT(Delivered(), IsEmpty());
    }

    // With the mode file gone, the same objects succeed on their third occasion.
    ServerAnswers("");
    Show(*slide);
    click();
    EXPECT_TRUE(hidden->GetHiddenBranch()->IsDone());
    EXPECT_TRUE(post->GetPostBranch()->IsDone());
    EXPECT_THAT(store.Recorded(), UnorderedElementsAre("hidden " + Url("/hit?n=hidden"), "post " + Url("/hit?n=post")));
    // Only the post branch sends QV_POST_BRANCH_RAN; the hidden one sends nothing.
    EXPECT_THAT(Delivered(), ElementsAre(QvCommon::QV_POST_BRANCH_RAN));
}

TEST_F(BranchThreads, ASentPostBranchShowsClickedAndMutesOnlyOnTheGuiThread)
{
    const auto muting = Branching(Url("/hit?n=muting"), kMute, true);
    const auto plain = Branching(Url("/hit?n=plain"), 0, true);
    // Both are started before either is waited on, so their threads can run at the same time.
    manager->HandlePostBranch(window, muting);
    manager->HandlePostBranch(window, plain);
    WaitForBranch(*muting->GetPostBranch());
    WaitForBranch(*plain->GetPostBranch());

    // The threads only posted: the objects and the media are the GUI thread's.
    EXPECT_EQ(muting->GetDisplayState(), 0);
    EXPECT_EQ(plain->GetDisplayState(), 0);
    EXPECT_THAT(media.calls, IsEmpty());

    // Dispatching runs CompletePostBranches for both messages, which marks each object clicked,
    // and a single mute call follows from the one muting object.
    EXPECT_THAT(Delivered(), ElementsAre(QvCommon::QV_POST_BRANCH_RAN, QvCommon::QV_POST_BRANCH_RAN));
    EXPECT_EQ(muting->GetDisplayState(), QvLib::OBJECT_STATE_CLICKED);
    EXPECT_EQ(plain->GetDisplayState(), QvLib::OBJECT_STATE_CLICKED);
    EXPECT_THAT(media.calls, ElementsAre("MuteFlaggedMedia"));

    // Sent once: a second click starts nothing.
    manager->HandlePostBranch(window, plain);
    EXPECT_FALSE(plain->GetPostBranch()->IsRunning());
    manager->Shutdown();
    EXPECT_EQ(PostedPaths().size(), 2u);
}

TEST_F(BranchThreads, TheChannelParametersJoinTheQueryAndNoTokenGoesWithTheNotification)
{
    // A signed-in cloud edition holds a token; a branch target is channel
    // content and must never see it.
    globals.GetSettingsManager()->GetOrvexSettings().GetCredentials().SetJwtToken(L"secret-token");
    auto slide = std::make_shared<QvCommon::Slide>();
    // The first has no kAddParameters and goes bare; the second joins the parameter to its own
    // query with "&".
    slide->GetDisplayObjects() = {Branching(Url("/hit"), 0, false), Branching(Url("/hit?a=1"), kAddParameters, false)};
    const auto clicked = Branching(Url("/hit"), kAddParameters, true);

    Show(*slide);
    manager->HandlePostBranch(window, clicked);
    WaitForBranch(*clicked->GetPostBranch());

    EXPECT_THAT(PostedPaths(),
                UnorderedElementsAre("/hit", "/hit?a=1&UniquePlayerId=ID%201", "/hit?UniquePlayerId=ID%201"));
    // Each POST must journal "null" in its authorization field, the hidden, the added-parameter
    // and the clicked one alike.
    for (const std::string& line : server->JournalWhere("method", "POST"))
        EXPECT_EQ(QvTest::JournalField(line, "authorization"), "null") << line;
}

TEST_F(BranchThreads, ShutDownAbortsANotificationTheServerStallsAndJoinsItsThread)
{
    auto slide = std::make_shared<QvCommon::Slide>();
    // The /slow/ prefix makes the server stall its answer.
    const auto stalled = Branching(Url("/slow/hit"), 0, false);
    slide->GetDisplayObjects() = {stalled};
    manager->HandleHiddenBranches(*slide);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Waits until the POST is journaled, so Shutdown meets a transfer in flight rather than one
    // not yet begun.
    while (PostedPaths().empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the notification never reached the server";
        std::this_thread::sleep_for(1ms);
    }

    // The answer stalls for an hour: only the abort lets the join return.
    manager->Shutdown();
    // Once Shutdown returns, the thread has cleared its running mark, and the aborted branch stays
    // undone.
    EXPECT_FALSE(stalled->GetHiddenBranch()->IsRunning());
    EXPECT_FALSE(stalled->GetHiddenBranch()->IsDone());

    // Nothing starts after the shut-down.
    const auto late = Branching(Url("/hit"), 0, false);
    slide->GetDisplayObjects() = {late};
    manager->HandleHiddenBranches(*slide);
    EXPECT_FALSE(late->GetHiddenBranch()->IsRunning());
    // Only the stalled branch ever reached the server.
    EXPECT_EQ(PostedPaths().size(), 1u);
}

TEST_F(BranchThreads, TheApplicationsBranchManagerMutesItsMediaAndRecordsInItsStore)
{
    // References are taken before ownership moves into the services, so the test can inspect the
    // media and store the app then owns.
    auto ownedMedia = std::make_unique<QvTest::FakeMedia>();
    auto ownedStore = std::make_unique<RecordingStore>();
    QvTest::FakeMedia& appMedia = *ownedMedia;
    RecordingStore& appStore = *ownedStore;
    QvLumivue::LumivueAppServices services;
    services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
    services.media = std::move(ownedMedia);
    services.userStore = std::move(ownedStore);
    auto app = std::make_unique<QvLumivue::LumivueAppPlayer>(globals, std::move(services));
    app->Initialize(window, nullptr, nullptr);
    // The handler now completes through the application's own branch manager instead of the
    // fixture's.
    QvTest::MessageRecorder::Instance().React(QvCommon::QV_POST_BRANCH_RAN, [&](HWND, WPARAM, LPARAM) {
        app->GetBranchManager().CompletePostBranches();
        return LRESULT{0};
    });

    const auto clicked = Branching(Url("/hit"), kMute, true);
    app->GetBranchManager().HandlePostBranch(window, clicked);
    WaitForBranch(*clicked->GetPostBranch());
    // Called only to dispatch the waiting message; its result is not needed.
    Delivered();

    EXPECT_EQ(clicked->GetDisplayState(), QvLib::OBJECT_STATE_CLICKED);
    EXPECT_THAT(appMedia.calls, ::testing::Contains("MuteFlaggedMedia"));
    EXPECT_THAT(appStore.Recorded(), ElementsAre("post " + Url("/hit")));
    // The app, with the media and store it owns, is destroyed before TearDown destroys the window.
    app.reset();
}

} // namespace
