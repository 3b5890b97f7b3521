/*
 * Checks the process-wide engine pointer. It is null at first, SetPlayerEngine returns the pointer
 * it replaces, GetPlayerEngine returns the one set last, and setting null empties it again.
 */
#include "Utils/PlayerEngine.h"
#include "support/MockPlayerEngine.h"

#include <gtest/gtest.h>

using QvCommon::GetPlayerEngine;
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
    EXPECT_EQ(SetPlayerEngine(nullptr), &engine);
    EXPECT_EQ(GetPlayerEngine(), nullptr);
}
