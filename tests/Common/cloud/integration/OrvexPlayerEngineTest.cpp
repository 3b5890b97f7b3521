// The cloud engine on its monitor thread against the mock service: an
// update request or a "slide.updated" push runs one replicator pass; one
// that brings something new announces itself with status code 0 and ends
// with a re-read request of "channel structure changed" to the player
// window, one that finds nothing new posts nothing, and one that reads no
// slide document reports an error. After a run the service
// throttled, no run starts before the answer's Retry-After (capped), on the
// injected clock. Stopping the thread aborts a run whose server trickles its
// answer, and leaves the cache for the next run as it was.
#include "Common/cloud/OrvexPlayerEngine.h"

#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/CloudStoreFixture.h"
#include "Common/update/NotifyWindow.h"
#include "Lib/model/PlayedSlide.h"
#include "MockCloud.h"
#include "Platform/Time/Clock.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using QvTest::JournalField;

// The engine's posts to the window until the result of a run (a re-read
// request or an error), in order.
std::vector<std::pair<UINT, WPARAM>> PostsUntilReRead()
{
    std::vector<std::pair<UINT, WPARAM>> posts;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < bound) {
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            std::this_thread::yield();
            continue;
        }
        posts.emplace_back(msg.message, msg.wParam);
        if (msg.message == QvUtils::QV_READSLIDES) break;
        if (msg.message == QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE && msg.wParam != 0) break;
    }
    return posts;
}

// Waits (bounded in real time) until the log holds the text.
bool AwaitLogText(const QvTest::CapturingLog& log, const std::string& text)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::vector<std::string> texts = log.Texts();
        if (std::any_of(texts.begin(), texts.end(),
                        [&](const std::string& line) { return line.find(text) != std::string::npos; }))
            return true;
        if (std::chrono::steady_clock::now() >= bound) return false;
        std::this_thread::yield();
    }
}

// The slide document: one thingie of the duration over the template archive.
void WriteThingies(const QvTest::MockCloud& cloud, int duration)
{
    QvTest::WriteFile(cloud.root / "thingies.json", R"({"data":[{"type":"thingie","id":"T1","attributes":{"duration":)" +
                                                         std::to_string(duration) + R"(},
        "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}],
      "included":[{"type":"template","id":"TPL","attributes":{"file_url":")" + cloud.Origin() +
                                                         R"(/files/tpl.zip","updated_at":5}}]})");
}

// A service with one thingie over one template archive, and the settings of
// a data folder of the test's own.
void ServeOneThingie(const QvTest::MockCloud& cloud, QvTest::CloudSettings& cloudSettings)
{
    cloudSettings.settings.GetGeneralSettingsManager().SetDataFolder(cloudSettings.folder.path().wstring());
    QvTest::MakeZip(cloud.root / "files" / "tpl.zip", {{"template.chn", QvTest::TemplateChannel()}});
    WriteThingies(cloud, 8);
    QvTest::WriteFile(cloud.root / "branding.json", R"({"data":{"attributes":{}}})");
}

// An engine on the settings, its monitor thread started, asked for an update.
void StartUpdating(Orvex::OrvexPlayerEngine& engine, QvTest::CloudSettings& cloudSettings, HWND window)
{
    engine.SetSettingsManager(&cloudSettings.settings);
    engine.SetNotifyWindow(window, QvUtils::QV_READSLIDES);
    engine.StartMonitorThread();
    engine.RequestUpdate(false);
}

// A run that brings something new posts "downloading" and asks the player to
// read the slides again; one that finds nothing new posts nothing at all, so
// the player keeps playing its slide as it is.
TEST(OrvexPlayerEngine, ARunAsksForAReReadOnlyWhenItBroughtSomethingNew)
{
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/acme/", false};
    ServeOneThingie(cloud, cloudSettings);
    QvTest::CapturingLog log;
    const HWND window = QvTest::CreateNotifyWindow();
    Orvex::OrvexPlayerEngine engine;
    StartUpdating(engine, cloudSettings, window);

    const std::vector<std::pair<UINT, WPARAM>> first = PostsUntilReRead();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), (std::pair<UINT, WPARAM>{QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}));
    EXPECT_EQ(first.back(), (std::pair<UINT, WPARAM>{QvUtils::QV_READSLIDES, 2}));
    Orvex::OrvexReportUrls urls;
    EXPECT_EQ(Orvex::BuildOrvexChannel(urls, cloudSettings.settings)->GetSlides().size(), 1u);

    // The player has read the update; a push of the service starts the next,
    // which finds nothing new.
    engine.FinishUpdate();
    cloud.api->ClearJournal();
    engine.OnMessage({L"private-player.1", L"slide.updated", L"{}"});
    ASSERT_TRUE(AwaitLogText(log, "Update result: NoChanges"));
    EXPECT_FALSE(cloud.api->JournalWhere("path", "/acme/v1/api/thingies?include=color_theme,template").empty());
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << msg.message;

    // A changed slide: the next push brings it.
    WriteThingies(cloud, 9);
    engine.OnMessage({L"private-player.1", L"slide.updated", L"{}"});
    const std::vector<std::pair<UINT, WPARAM>> third = PostsUntilReRead();
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third.front(), (std::pair<UINT, WPARAM>{QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}));
    EXPECT_EQ(third.back(), (std::pair<UINT, WPARAM>{QvUtils::QV_READSLIDES, 2}));
    EXPECT_EQ(Orvex::BuildOrvexChannel(urls, cloudSettings.settings)->GetSlides().front()->GetSeconds(), 9);

    engine.StopMonitorThread();
    DestroyWindow(window);
}

// Reads a whole file; empty when it cannot be read.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The service trickles its slide document, four bytes a second (a minute and
// more for the whole, yet never slow enough for the stall limit): the player
// quitting must not wait for it.
TEST(OrvexPlayerEngine, AStopAbortsARunWhoseServerTricklesAndTheNextRunStartsClean)
{
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/acme/", false};
    ServeOneThingie(cloud, cloudSettings);
    const std::filesystem::path data = cloudSettings.folder.path();
    const std::string thingies = "/acme/v1/api/thingies";
    const HWND window = QvTest::CreateNotifyWindow();
    Orvex::OrvexPlayerEngine engine;
    StartUpdating(engine, cloudSettings, window);
    auto reRead = [] {
        const std::vector<std::pair<UINT, WPARAM>> posts = PostsUntilReRead();
        return !posts.empty() && posts.back() == std::pair<UINT, WPARAM>{QvUtils::QV_READSLIDES, 2};
    };
    ASSERT_TRUE(reRead());
    engine.FinishUpdate();
    const std::string map = FileText(data / "replicationmap.json");
    ASSERT_FALSE(map.empty());

    cloud.SetBehaviour(thingies, "trickle");
    cloud.api->ClearJournal();
    engine.RequestUpdate(false);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cloud.api->JournalWhere("path", thingies + "?include=color_theme,template").empty() &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    ASSERT_FALSE(cloud.api->JournalWhere("path", thingies + "?include=color_theme,template").empty());

    // The stop returns while the answer is still trickling. Should it not,
    // the server goes, which ends the transfer, so that the test ends.
    auto stopped = std::async(std::launch::async, [&] { engine.StopMonitorThread(); });
    const bool prompt = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!prompt) cloud.Stop();
    stopped.wait();
    ASSERT_TRUE(prompt) << "the stop waited for the transfer";
    std::vector<std::string> trickled;
    while ((trickled = cloud.api->JournalWhere("event", "trickle")).empty() && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    ASSERT_EQ(trickled.size(), 1u);
    EXPECT_LT(std::stoul(JournalField(trickled[0], "sent")), std::stoul(JournalField(trickled[0], "of")))
        << trickled[0];
    // Nothing was pruned or rewritten: the cache is the last run's.
    EXPECT_EQ(FileText(data / "replicationmap.json"), map);
    Orvex::OrvexReportUrls urls;
    EXPECT_EQ(Orvex::BuildOrvexChannel(urls, cloudSettings.settings)->GetSlides().size(), 1u);

    // The next start (a new engine on the same cache) runs a whole pass,
    // which finds the cache current: nothing to read again.
    for (MSG msg{}; PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);) {
    } // what the aborted run posted
    cloud.SetBehaviour(thingies, "");
    cloud.api->ClearJournal();
    QvTest::CapturingLog log;
    Orvex::OrvexPlayerEngine next;
    StartUpdating(next, cloudSettings, window);
    ASSERT_TRUE(AwaitLogText(log, "Update result: NoChanges"));
    EXPECT_EQ(cloud.api->JournalWhere("path", thingies + "?include=color_theme,template").size(), 1u);
    EXPECT_EQ(Orvex::BuildOrvexChannel(urls, cloudSettings.settings)->GetSlides().size(), 1u);
    next.StopMonitorThread();
    DestroyWindow(window);
}

// How many update requests the monitor thread deferred so far.
std::size_t DeferredRequests(const QvTest::CapturingLog& log)
{
    const std::vector<std::string> texts = log.Texts();
    return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("Deferring update request") != std::string::npos;
    });
}

// Waits (bounded in real time) until the monitor thread has deferred count requests.
bool AwaitDeferredRequests(const QvTest::CapturingLog& log, std::size_t count)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (DeferredRequests(log) < count) {
        if (std::chrono::steady_clock::now() >= bound) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(OrvexPlayerEngine, AfterAThrottlingAnswerNoRunStartsBeforeItsRetryAfterCapped)
{
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/acme/", false};
    cloudSettings.settings.GetGeneralSettingsManager().SetDataFolder(cloudSettings.folder.path().wstring());
    QvTest::WriteFile(cloud.root / "thingies.json", R"({"data":[]})");
    QvTest::WriteFile(cloud.root / "branding.json", R"({"data":{"attributes":{}}})");
    const std::string thingies = "/acme/v1/api/thingies";
    const std::string thingiesRequest = thingies + "?include=color_theme,template";

    // The wait each Retry-After imposes; none: the next run starts at once.
    // A date lies whole seconds after the answer's Date, so its wait is known
    // to the second.
    const struct {
        const char* behaviour;
        std::optional<int> wait;
    } cases[] = {
        {"retry-after-120", 120},
        {"retry-after-99999", static_cast<int>(Orvex::kMaxRetryAfterSeconds)},
        {"retry-in-300", 300},
        {"retry-after-soon", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        QvPlatform::ManualClock clock;
        QvPlatform::ScopedClock useClock{clock};
        QvTest::CapturingLog log;
        const HWND window = QvTest::CreateNotifyWindow();
        Orvex::OrvexPlayerEngine engine;
        engine.SetSettingsManager(&cloudSettings.settings);
        engine.SetNotifyWindow(window, QvUtils::QV_READSLIDES);
        engine.StartMonitorThread();

        // A document of each case's own: the run after the wait brings something new.
        QvTest::WriteFile(cloud.root / "thingies.json", std::string(R"({"data":[],"links":{"self":")") + c.behaviour + "\"}}");
        cloud.SetBehaviour(thingies, c.behaviour);
        cloud.api->ClearJournal();
        engine.RequestUpdate(false);
        // A throttled run read no slide document: an error, and nothing to re-read.
        const std::vector<std::pair<UINT, WPARAM>> throttled = PostsUntilReRead();
        ASSERT_FALSE(throttled.empty());
        ASSERT_EQ(throttled.back(), (std::pair<UINT, WPARAM>{QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE, 1}));
        ASSERT_EQ(cloud.api->JournalWhere("path", thingiesRequest).size(), 1u);
        cloud.SetBehaviour(thingies, "");
        cloud.api->ClearJournal();

        if (c.wait) {
            // Just before the wait ends a request is deferred: no request reaches the service.
            clock.Advance(std::chrono::seconds(*c.wait - 1));
            engine.RequestUpdate(false);
            ASSERT_TRUE(AwaitDeferredRequests(log, 1));
            EXPECT_TRUE(cloud.api->Journal().empty());
            // Once it has passed, the deferred request runs by itself.
            clock.Advance(std::chrono::seconds(2));
        } else {
            engine.RequestUpdate(false);
        }
        const std::vector<std::pair<UINT, WPARAM>> next = PostsUntilReRead();
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next.back(), (std::pair<UINT, WPARAM>{QvUtils::QV_READSLIDES, 2}));
        EXPECT_EQ(cloud.api->JournalWhere("path", thingiesRequest).size(), 1u);
        if (!c.wait) {
            EXPECT_EQ(DeferredRequests(log), 0u);
        }

        engine.StopMonitorThread();
        DestroyWindow(window);
    }
}

} // namespace
