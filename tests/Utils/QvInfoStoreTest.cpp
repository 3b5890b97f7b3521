#include "support/MockPlayerEngine.h"
#include "Utils/QvInfoStore.h"

#include "Platform/Crypto/Md5.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The engine's channel map: channel location -> cached local file.
class FakeEngine : public ::testing::NiceMock<QvTest::MockPlayerEngine> {
public:
    std::map<std::string, std::string> cached;

    FakeEngine()
    {
        ON_CALL(*this, GetLocalChannelFile)
            .WillByDefault([this](const char* fileReference, const char*, CStringA& localFile, bool) {
                const auto it = cached.find(fileReference);
                if (it == cached.end()) return false;
                localFile = it->second.c_str();
                return true;
            });
    }
};

class FakeHost : public QvUtils::IPopupStoreHost {
public:
    std::string storePath; // empty: the local store folder is empty
    bool screenSaver = false;
    FakeEngine* engine = nullptr;
    const char* userName = "alice"; // null: the user name cannot be had

    bool GetPopupStorePath(char* buffer, std::size_t size) override
    {
        if (storePath.empty() || storePath.size() >= size) return false;
        std::memcpy(buffer, storePath.c_str(), storePath.size() + 1);
        return true;
    }
    bool IsScreenSaver() override { return screenSaver; }
    QvCommon::IPlayerEngine* GetPlayerEngine() override { return engine; }
    BOOL QueryUserName(char* buffer, DWORD* size) override
    {
        if (!userName || std::strlen(userName) + 1 > *size) return FALSE;
        std::strcpy(buffer, userName);
        *size = static_cast<DWORD>(std::strlen(userName) + 1);
        return TRUE;
    }
};

// 2024-03-01 12:34:56 UTC as a FILETIME.
constexpr ULONGLONG kFileTime = 133537700960000000ULL;

FILETIME ToFileTime(ULONGLONG value)
{
    return {static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

class PopupStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.storePath = (m_dir.path() / "QvInfo.ini").string();
        m_host.engine = &m_engine;
        QvUtils::SetPopupStoreHost(&m_host);
    }
    void TearDown() override { QvUtils::SetPopupStoreHost(nullptr); }

    std::string Value(const std::string& section, const char* key) const
    {
        char buffer[512] = {};
        GetPrivateProfileStringA(section.c_str(), key, "<absent>", buffer, sizeof buffer, m_host.storePath.c_str());
        return buffer;
    }
    // A cached channel file with the given last-write time.
    void Cache(const std::string& channel, const std::string& name, ULONGLONG time)
    {
        const fs::path file = m_dir / name;
        QvTest::WriteFile(file, "CHNL 1002\n");
        ASSERT_TRUE(QvUtils::SetFileLastWriteTimeA(file.c_str(), ToFileTime(time)));
        m_engine.cached[channel] = file.string();
    }
    bool IniExists() const { return fs::exists(m_host.storePath); }

    QvTest::TempDir m_dir;
    FakeEngine m_engine;
    FakeHost m_host;
};

} // namespace

TEST_F(PopupStore, UserSectionValues)
{
    char buffer[260] = "preset";
    EXPECT_TRUE(QvUtils::ReadLastMainChannel(buffer, sizeof buffer)); // absent key: the buffer stays
    EXPECT_STREQ(buffer, "preset");
    buffer[0] = '\0';
    EXPECT_FALSE(QvUtils::ReadLastMainChannel(buffer, sizeof buffer));
    EXPECT_FALSE(QvUtils::ReadPredefinedChannel(buffer, sizeof buffer));

    QvUtils::WriteLastMainChannel("http://server/main.chn");
    EXPECT_TRUE(QvUtils::ReadLastMainChannel(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "http://server/main.chn");
    EXPECT_EQ(Value("alice", "LastMainChannel"), "http://server/main.chn");

    EXPECT_FALSE(QvUtils::ReadChannelSetFromBranch());
    QvUtils::WritePredefinedChannelFromBranch("C:\\Channels\\news.chn");
    EXPECT_TRUE(QvUtils::ReadChannelSetFromBranch());
    strcpy(buffer, "");
    EXPECT_TRUE(QvUtils::ReadPredefinedChannel(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "C:\\Channels\\news.chn");
    QvUtils::ClearChannelSetFromBranch();
    EXPECT_FALSE(QvUtils::ReadChannelSetFromBranch());
    EXPECT_EQ(Value("alice", "ChannelSetFromBranch"), "0");

    int number = 42;
    EXPECT_FALSE(QvUtils::ReadPreferredPredefinedChannel(&number));
    EXPECT_EQ(number, 42);
    QvUtils::WritePreferredPredefinedChannelFromBranch(3);
    EXPECT_TRUE(QvUtils::ReadChannelSetFromBranch());
    EXPECT_TRUE(QvUtils::ReadPreferredPredefinedChannel(&number));
    EXPECT_EQ(number, 3);
    EXPECT_FALSE(QvUtils::ReadPreferredPredefinedChannel(nullptr));
    EXPECT_EQ(Value("alice", "PreferredPredefinedChannel"), "3");
    EXPECT_EQ(Value("alice", "ChannelSetFromBranch"), "1");
}

TEST_F(PopupStore, ReadsMatchNamesWithoutCase)
{
    QvTest::WriteFile(m_host.storePath, "[ALICE]\r\nlastmainchannel=chan.chn\r\n");
    char buffer[64] = "";
    EXPECT_TRUE(QvUtils::ReadLastMainChannel(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "chan.chn");
}

TEST_F(PopupStore, WithoutAUserNameTheSectionIsSystem)
{
    m_host.userName = nullptr;
    QvUtils::SetPopupStoreHost(&m_host);
    QvUtils::WritePreferredPredefinedChannelFromBranch(2);
    QvUtils::WriteLastMainChannel("x.chn");
    EXPECT_EQ(Value("System", "PreferredPredefinedChannel"), "2");
    EXPECT_EQ(Value("System", "ChannelSetFromBranch"), "1");
    EXPECT_EQ(Value("System", "LastMainChannel"), "x.chn");
}

TEST_F(PopupStore, WithoutALocationNothingIsReadOrWritten)
{
    m_host.storePath.clear();
    QvUtils::SetPopupStoreHost(&m_host);
    Cache("chan.chn", "cached.chn", kFileTime);

    char buffer[32] = "kept";
    int number = 7;
    QvUtils::WriteLastMainChannel("x.chn");
    QvUtils::WritePredefinedChannelFromBranch("y.chn");
    QvUtils::WritePreferredPredefinedChannelFromBranch(1);
    QvUtils::ClearChannelSetFromBranch();
    EXPECT_FALSE(QvUtils::ReadLastMainChannel(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "kept");
    EXPECT_FALSE(QvUtils::ReadPreferredPredefinedChannel(&number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(QvUtils::ReadChannelSetFromBranch());
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("chan.chn"));

    // Located as soon as the folder is known.
    m_host.storePath = (m_dir.path() / "QvInfo.ini").string();
    EXPECT_FALSE(IniExists());
    QvUtils::WriteLastMainChannel("z.chn");
    EXPECT_EQ(Value("alice", "LastMainChannel"), "z.chn");

    QvUtils::SetPopupStoreHost(nullptr);
    EXPECT_FALSE(QvUtils::ReadLastMainChannel(buffer, sizeof buffer));
}

TEST_F(PopupStore, PopsUpOncePerChannelVersion)
{
    const std::string channel = "http://server/channels/main.chn";
    Cache(channel, "cached.chn", kFileTime);
    const std::string section = QvPlatform::Md5Hex(channel + "0" + "alice");

    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
    EXPECT_EQ(Value(section, "Channel"), channel);
    EXPECT_EQ(Value(section, "User"), "alice");
    EXPECT_EQ(Value(section, "ScreenSaver"), "0");
    EXPECT_EQ(Value(section, "TimeStamp"), "133537700960000000");
    EXPECT_EQ(Value(section, "TimeStamp2"), "2024-03-01 12:34:56");

    EXPECT_TRUE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
    EXPECT_TRUE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));

    // A newer cached file is a new version: once more not popped up.
    const ULONGLONG newer = kFileTime + 3600ULL * 10000000ULL;
    Cache(channel, "cached.chn", newer);
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
    EXPECT_EQ(Value(section, "TimeStamp"), std::to_string(newer));
    EXPECT_EQ(Value(section, "TimeStamp2"), "2024-03-01 13:34:56");
    EXPECT_TRUE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
}

TEST_F(PopupStore, TimeStamp2IsLocalTime)
{
    QvTest::ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    Cache("c.chn", "c.chn", kFileTime);
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("c.chn"));
    const std::string section = QvPlatform::Md5Hex("c.chn0alice");
    EXPECT_EQ(Value(section, "TimeStamp"), "133537700960000000");
    EXPECT_EQ(Value(section, "TimeStamp2"), "2024-03-01 13:34:56");
}

TEST_F(PopupStore, PlayerAndScreensaverKeepSeparateRecords)
{
    Cache("main.chn", "main.chn", kFileTime);
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("main.chn"));

    m_host.screenSaver = true;
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("main.chn"));
    EXPECT_TRUE(QvUtils::TestAndSetAlreadyPoppedUp("main.chn"));
    const std::string saver = QvPlatform::Md5Hex("main.chn1alice");
    EXPECT_EQ(Value(saver, "ScreenSaver"), "1");
    EXPECT_NE(saver, QvPlatform::Md5Hex("main.chn0alice"));
    EXPECT_EQ(Value(QvPlatform::Md5Hex("main.chn0alice"), "ScreenSaver"), "0");
}

TEST_F(PopupStore, NeverPoppedUpWithoutEngineCacheOrTime)
{
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("absent.chn")); // not in the cache
    m_engine.cached["gone.chn"] = (m_dir.path() / "gone.chn").string();
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("gone.chn")); // no readable time
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp(nullptr));
    EXPECT_FALSE(IniExists());

    Cache("main.chn", "main.chn", kFileTime);
    m_host.engine = nullptr;
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("main.chn"));
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("main.chn"));
    EXPECT_FALSE(IniExists());
}

TEST_F(PopupStore, LongSectionTextIsCutBeforeTheDigest)
{
    const std::string channel = "http://server/" + std::string(2200, 'c') + ".chn";
    Cache(channel, "long.chn", kFileTime);
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
    const std::string section = QvPlatform::Md5Hex((channel + "0alice").substr(0, 2163));
    EXPECT_EQ(Value(section, "TimeStamp"), "133537700960000000");
    EXPECT_TRUE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
}

TEST_F(PopupStore, LogLinesWithoutUserInformation)
{
    const fs::path logPath = m_dir / "QvPlay.log";
    QvUtils::ILog* previous = std::exchange(g_pLog, QvUtils::CreateLog(logPath.c_str(), false, 0xFFFFFFFF));
    g_pLog->SetTimestamps(false);

    const std::string channel = "ftp://viewer:s3cret@server/main.chn";
    Cache(channel, "main.chn", kFileTime);
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
    EXPECT_TRUE(QvUtils::TestAndSetAlreadyPoppedUp(channel.c_str()));
    EXPECT_FALSE(QvUtils::TestAndSetAlreadyPoppedUp("ftp://viewer:s3cret@server/other.chn"));

    delete std::exchange(g_pLog, previous);
    const std::string log = QvTest::ReadFile(logPath);
    EXPECT_NE(log.find("TestAndSetAlreadyPoppedUp(\"ftp://server/main.chn\")"), std::string::npos) << log;
    EXPECT_NE(log.find(" channel                  = \"ftp://server/main.chn\""), std::string::npos);
    EXPECT_NE(log.find(" ApplicationIsScreenSaver = 0"), std::string::npos);
    EXPECT_NE(log.find(" user                     = \"alice\""), std::string::npos);
    EXPECT_NE(log.find(" szSection                = \"ftp://server/main.chn0alice\""), std::string::npos);
    EXPECT_NE(log.find(" Already popped up"), std::string::npos);
    EXPECT_NE(log.find("ftp://server/other.chn not in store"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    // The stored record keeps the channel as it was given.
    EXPECT_EQ(Value(QvPlatform::Md5Hex(channel + "0alice"), "Channel"), channel);
}
