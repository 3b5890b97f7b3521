// The cloud engine on its monitor thread against the mock service: an
// update request or a "slide.updated" push runs one replicator pass, which
// announces itself with status code 0 and ends with a re-read request of
// "channel structure changed" to the player window.
#include "Common/cloud/OrvexPlayerEngine.h"

#include "Common/cloud/CloudStoreFixture.h"
#include "Common/update/NotifyWindow.h"
#include "MockCloud.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using QvTest::JournalField;

// The engine's posts to the window until the re-read request, in order.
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
    }
    return posts;
}

TEST(OrvexPlayerEngine, AnUpdateRequestAndAPushEachRunOnePassAndAskForAReRead)
{
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/acme/", false};
    cloudSettings.settings.GetGeneralSettingsManager().SetDataFolder(cloudSettings.folder.path().wstring());
    QvTest::MakeZip(cloud.root / "files" / "tpl.zip", {{"template.chn", QvTest::TemplateChannel()}});
    QvTest::WriteFile(cloud.root / "thingies.json", R"({"data":[{"type":"thingie","id":"T1",
        "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}],
      "included":[{"type":"template","id":"TPL","attributes":{"file_url":")" + cloud.Origin() +
                                                         R"(/files/tpl.zip","updated_at":5}}]})");
    QvTest::WriteFile(cloud.root / "branding.json", R"({"data":{"attributes":{}}})");

    const HWND window = QvTest::CreateNotifyWindow();
    Orvex::OrvexPlayerEngine engine;
    engine.SetSettingsManager(&cloudSettings.settings);
    engine.SetNotifyWindow(window, QvUtils::QV_READSLIDES);
    engine.StartMonitorThread();
    engine.RequestUpdate(false);

    const std::vector<std::pair<UINT, WPARAM>> first = PostsUntilReRead();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), (std::pair<UINT, WPARAM>{QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE, 0}));
    EXPECT_EQ(first.back(), (std::pair<UINT, WPARAM>{QvUtils::QV_READSLIDES, 2}));
    Orvex::OrvexReportUrls urls;
    EXPECT_EQ(Orvex::BuildOrvexChannel(urls, cloudSettings.settings)->GetSlides().size(), 1u);

    // The player has read the update; a push of the service starts the next.
    engine.FinishUpdate();
    cloud.api->ClearJournal();
    engine.OnMessage({L"private-player.1", L"slide.updated", L"{}"});
    const std::vector<std::pair<UINT, WPARAM>> second = PostsUntilReRead();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), (std::pair<UINT, WPARAM>{QvUtils::QV_READSLIDES, 2}));
    EXPECT_FALSE(cloud.api->JournalWhere("path", "/acme/v1/api/thingies?include=color_theme,template").empty());

    engine.StopMonitorThread();
    DestroyWindow(window);
}

} // namespace
