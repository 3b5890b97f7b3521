#include "Common/update/PlayerEngine.h"
#include "support/MockPlayerEngine.h"

#include <gtest/gtest.h>

#include <thread>

using QvCommon::GetPlayerEngine;
using QvCommon::IPlayerEngine;
using QvCommon::SetPlayerEngine;

namespace {

// Only its address matters here.
using FakeEngine = ::testing::NiceMock<QvTest::MockPlayerEngine>;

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
