#include "Common/update/PlayerPathRelocator.h"

#include "Platform/Win/Encoding.h"
#include "support/MockPlayerEngine.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using QvCommon::PlayerPathRelocator;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrEq;

const CStringW kRefused(QvLib::kRefusedReference);

TEST(PlayerPathRelocatorTest, WithoutAnEngineLocalChannelsKeepTheirReferences)
{
    PlayerPathRelocator relocator(nullptr, "/home/user/channel.chn");
    EXPECT_EQ(relocator.RelocatePath(L"media/logo.png"), CStringW(L"media/logo.png"));
    EXPECT_EQ(relocator.RelocatePath(L"/home/user/logo.png"), CStringW(L"/home/user/logo.png"));
    EXPECT_EQ(relocator.RelocatePath(L""), CStringW(L""));
    EXPECT_EQ(relocator.RelocatePathVariant(L"sub.chn"), CStringW(L""));
}

TEST(PlayerPathRelocatorTest, WithoutAnEngineDownloadedChannelsKeepOnlyWebAddresses)
{
    QvTest::CapturingLog log;
    PlayerPathRelocator relocator(nullptr, "https://server/channel.chn");
    EXPECT_EQ(relocator.RelocatePath(L"http://server/logo.png"), CStringW(L"http://server/logo.png"));
    EXPECT_EQ(relocator.RelocatePath(L"/etc/passwd"), kRefused);
    EXPECT_EQ(relocator.RelocatePath(L"logo.png"), kRefused);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(PlayerPathRelocatorTest, LocalChannelTakesTheEnginesAnswer)
{
    QvTest::MockPlayerEngine engine;
    PlayerPathRelocator relocator(&engine, "/home/user/channel.chn");
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("Café.png"), StrEq("/home/user/channel.chn"), _, false))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA("/cache/0001.png")), Return(true)));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("sub.chn"), _, _, true))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA("/cache/0002.chn")), Return(true)));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("/home/user/other.png"), _, _, false)).WillOnce(Return(false));

    EXPECT_EQ(relocator.RelocatePath(L"Café.png"), CStringW(L"/cache/0001.png"));
    EXPECT_EQ(relocator.RelocatePathVariant(L"sub.chn"), CStringW(L"/cache/0002.chn"));
    // no answer: empty, and the caller keeps the reference
    EXPECT_EQ(relocator.RelocatePath(L"/home/user/other.png"), CStringW(L""));
    EXPECT_EQ(relocator.RelocatePath(L""), CStringW(L"")) << "no lookup for an empty reference";
}

TEST(PlayerPathRelocatorTest, DownloadedChannelAcceptsOnlyAnswersInsideTheCache)
{
    QvTest::TempDir cache;
    const std::string cached = (cache / "0001.png").string();
    QvTest::WriteFile(cached, "png");
    QvTest::MockPlayerEngine engine;
    ON_CALL(engine, GetCacheDirectory()).WillByDefault(Return(CStringA(cache.path().string().c_str())));
    EXPECT_CALL(engine, GetCacheDirectory()).Times(::testing::AnyNumber());
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("logo.png"), StrEq("ftp://server/channel.chn"), _, false))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA(cached.c_str())), Return(true)));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("../../etc/passwd"), _, _, false))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA("/etc/passwd")), Return(true)));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("sub.chn"), _, _, true))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA("/etc/sub.chn")), Return(true)));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("/home/user/private.png"), _, _, false)).WillOnce(Return(false));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("http://other/x.png"), _, _, false)).WillOnce(Return(false));

    QvTest::CapturingLog log;
    PlayerPathRelocator relocator(&engine, "ftp://server/channel.chn");
    EXPECT_EQ(relocator.RelocatePath(L"logo.png"), CStringW(QvPlatform::Utf8ToWide(cached)));
    EXPECT_EQ(relocator.RelocatePath(L"../../etc/passwd"), kRefused);
    EXPECT_EQ(relocator.RelocatePathVariant(L"sub.chn"), kRefused);
    EXPECT_EQ(relocator.RelocatePath(L"/home/user/private.png"), kRefused);
    EXPECT_EQ(relocator.RelocatePath(L"http://other/x.png"), CStringW(L""));
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{
                  "Path relocation: \"../../etc/passwd\" lies outside the channel's folder and is not used",
                  "Path relocation: \"sub.chn\" lies outside the channel's folder and is not used",
                  "Path relocation: \"/home/user/private.png\" lies outside the channel's folder and is not used"}));
}

} // namespace
