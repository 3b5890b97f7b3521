#include "Common/update/PlayerEngine.h"

#include <gtest/gtest.h>

#include <thread>

using QvCommon::GetPlayerEngine;
using QvCommon::IPlayerEngine;
using QvCommon::SetPlayerEngine;

namespace {

// An engine that does nothing; only its address matters here.
class FakeEngine final : public IPlayerEngine {
public:
    CStringA GetCacheDirectory() override { return {}; }
    CStringA GetChannel() override { return {}; }
    CStringA AppendChannelParameters(CStringA url) override { return url; }
    void UpdateChannelParameters() override {}
    void SetStateFlag(int) override {}
    void ResetStateFlag(int) override {}
    QvReplicationUtils::IFileCopier* GetFileCopier() override { return nullptr; }
    void ChangeInfoSlideRequest(int) override {}
    void SetNoServerConnection(BYTE) override {}
    void ClearChannelOverride() override {}
    void Set(const wchar_t*, const char*, const char*) override {}
    void SetUpdateSettings(BYTE, BYTE, double) override {}
    void SetSettingsManager(QvUtils::PlayerSettingsManager*) override {}
    void SetChannel(const char*) override {}
    bool GetLocalChannelFile(const char*, const char*, CStringA&, bool) override { return false; }
    CStringA ResolveChannelFileLocation(const char* reference, const char*, bool) override { return reference; }
    void StartMonitorThread() override {}
    void StopMonitorThread() override {}
    void RequestSelfHealing() override {}
    void FinishUpdate() override {}
    void DownloadChannel(BYTE) override {}
    void SetNotifyWindow(HWND, UINT) override {}
    bool IsChannelMapUpdated() override { return false; }
    bool IsServerSettingsFileUpdated() override { return false; }
    void CreateReplicator() override {}
};

} // namespace

TEST(PlayerEngine, TheProcessWidePointerIsNullUntilAnEngineIsSet)
{
    EXPECT_EQ(GetPlayerEngine(), nullptr);
    FakeEngine engine;
    EXPECT_EQ(SetPlayerEngine(&engine), nullptr);
    EXPECT_EQ(GetPlayerEngine(), &engine);

    // Another thread (the engine's monitor) sees the same engine.
    IPlayerEngine* seen = nullptr;
    std::thread([&seen] { seen = GetPlayerEngine(); }).join();
    EXPECT_EQ(seen, &engine);

    EXPECT_EQ(SetPlayerEngine(nullptr), &engine);
    EXPECT_EQ(GetPlayerEngine(), nullptr);
}
