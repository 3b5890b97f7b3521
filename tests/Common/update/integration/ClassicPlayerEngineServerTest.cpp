// The classic engine with its real replicator and file copier against a
// local http server.
#include "Common/update/PlayerEngineFactory.h"

#include "Platform/Win/Encoding.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A stop while the server stalls the channel's transfer must end that
// transfer, not wait for it: the server stalls far longer than the bound
// here, and the copier would wait as long, so only the abort ends it in time.
// A build that waits fails here, and the bound then stops the server, which
// ends the transfer, so that the test still ends.
TEST(ClassicPlayerEngineServer, AStopEndsAStalledTransferAndJoinsTheMonitorThread)
{
    QvTest::TempDir source;
    QvTest::TempDir cache;
    QvTest::WriteFile(source / "main.chn", "CHNL 1003\nSLIDE \"one\"\nEND\n");
    auto server = std::make_unique<QvTest::LocalServer>(
        "http_server.py", std::vector<std::string>{"--root", source.path().string(), "--stall", "600"});
    ASSERT_NE(server->Port(), 0);
    const std::string channel = "http://127.0.0.1:" + std::to_string(server->Port()) + "/slow/main.chn";

    QvUtils::PlayerSettingsManager settings((source / "Quorvan.ini").wstring());
    QvUtils::GeneralSettings local = settings.GetGeneralSettingsManager().GetLocal();
    local.Channel = QvPlatform::Utf8ToWide(channel);
    local.TransferStallTimeout = 600;
    settings.GetGeneralSettingsManager().SetLocal(local);
    const std::unique_ptr<QvCommon::CPlayerEngine> engine = QvCommon::CreatePlayerEngine(settings, false);
    engine->Set(L"", channel.c_str(), cache.path().c_str()); // requests the first update
    engine->StartMonitorThread();

    const auto bound = std::chrono::steady_clock::now() + 10s;
    while (server->Journal().empty() && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    ASSERT_FALSE(server->Journal().empty()) << "the update never reached the server";

    std::mutex mutex;
    std::condition_variable done;
    bool stopped = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, 10s, [&] { return stopped; })) return;
        ADD_FAILURE() << "the stop waited for the stalled transfer";
        server.reset();
    });
    engine->StopMonitorThread();
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    done.notify_all();
    watchdog.join();
    CStringA cached;
    EXPECT_FALSE(engine->GetLocalChannelFile(channel.c_str(), nullptr, cached, false)) << "nothing was cached";
}

} // namespace
