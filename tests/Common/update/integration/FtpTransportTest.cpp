#include "Common/update/FtpTransport.h"

#include "Common/update/TransferHelpers.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/CapturingLog.h"
#include "Utils/PathUtils.h"
#include "Utils/TimeUtils.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace QvReplicationUtils;
using QvTest::JournalField;
using QvTest::LocalServer;

// 2023-11-14 22:13:20 UTC: old enough for a listing to show the year only.
const ULONGLONG kServerTime = QvPlatform::FileTimeFromUnix(1700000000);
const ULONGLONG kListedTime = QvPlatform::FileTimeFromUnix(1699920000); // 2023-11-14 00:00
const ULONGLONG kCachedTime = QvPlatform::FileTimeFromUnix(1600000000);

ULONGLONG TimeOf(const std::filesystem::path& file)
{
    FILETIME time{};
    return QvUtils::GetFileLastWriteTimeA(file.c_str(), &time) ? QvPlatform::ToUInt64(time) : 0;
}

// The default connect time-out: a data connection made under the sanitizers
// may take longer than a short one.
QvPlatform::Net::TransferOptions ShortTimeOuts()
{
    QvPlatform::Net::TransferOptions options;
    options.stallTimeoutMs = 1000;
    return options;
}

class FtpTransportTest : public ::testing::TestWithParam<bool> { // with MDTM or without
protected:
    FtpTransportTest()
    {
        for (const char* name : {"logo.png", "my logo.png"}) {
            QvTest::WriteFile(root / name, "picture bytes");
            QvUtils::SetFileLastWriteTimeA((root / name).c_str(), QvPlatform::ToFileTime(kServerTime));
        }
        QvTest::WriteFile(root / "empty.png", "");
        std::filesystem::create_directories(root / "folder");
        QvTest::WriteFile(local, "cached bytes");
        QvUtils::SetFileLastWriteTimeA(local.c_str(), QvPlatform::ToFileTime(kCachedTime));
    }

    UrlComponents Url(const std::string& path, const std::string& login = "") const
    {
        UrlComponents parts;
        const std::string url = "ftp://" + login + "127.0.0.1:" + std::to_string(server->Port()) + path;
        EXPECT_TRUE(CrackUrl(QvPlatform::Utf8ToWide(url).c_str(), parts));
        return parts;
    }
    std::size_t Commands(const std::string& command) const { return server->JournalWhere("command", command).size(); }
    // The time a listing or MDTM gives for the served files.
    ULONGLONG ServedTime() const { return GetParam() ? kServerTime : kListedTime; }

    QvTest::CapturingLog log;
    QvTest::TempDir root;
    QvTest::TempDir cache;
    std::filesystem::path local = cache / "logo.png";
    std::unique_ptr<LocalServer> server = std::make_unique<LocalServer>(
        "ftp_server.py", GetParam() ? std::vector<std::string>{"--root", root.path().string()}
                                    : std::vector<std::string>{"--root", root.path().string(), "--no-mdtm"});
    CReplicateFTP transport{L"QvTest", L"", true, ShortTimeOuts()};
};

TEST_P(FtpTransportTest, DownloadTable)
{
    struct Case {
        const char* path;
        int code;
    } const cases[] = {{"/logo.png", 0}, {"/my logo.png", 0}, {"/missing.png", 1}, {"/empty.png", 1}, {"/folder", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QvTest::WriteFile(local, "cached bytes");
        QvUtils::SetFileLastWriteTimeA(local.c_str(), QvPlatform::ToFileTime(kCachedTime));
        EXPECT_EQ(transport.DownloadA(Url(c.path), local.c_str(), false), c.code);
        EXPECT_FALSE(std::filesystem::exists(cache / "logo.png.tmp"));
        EXPECT_EQ(QvTest::ReadFile(local), c.code == 0 ? "picture bytes" : "cached bytes");
        EXPECT_EQ(TimeOf(local), c.code == 0 ? ServedTime() : kCachedTime);
    }
}

TEST_P(FtpTransportTest, TheTimeComesFromMdtmElseFromTheListing)
{
    FILETIME time{};
    ASSERT_EQ(transport.GetTimeStamp(Url("/my logo.png"), time), 0);
    EXPECT_EQ(QvPlatform::ToUInt64(time), ServedTime());
    EXPECT_EQ(Commands("MDTM"), 1u);
    const auto lists = server->JournalWhere("command", "LIST");
    ASSERT_EQ(lists.size(), GetParam() ? 0u : 1u);
    for (const std::string& list : lists)
        EXPECT_EQ(JournalField(list, "argument"), "my logo.png");
    EXPECT_EQ(Commands("RETR"), 0u);

    // A downloaded file carries the time the next check reads.
    ASSERT_EQ(transport.DownloadA(Url("/logo.png"), local.c_str(), false), 0);
    FILETIME remote{};
    ASSERT_EQ(transport.GetTimeStamp(Url("/logo.png"), remote), 0);
    EXPECT_EQ(QvPlatform::ToUInt64(remote), TimeOf(local));
}

TEST_P(FtpTransportTest, ExistsTable)
{
    struct Case {
        const char* path;
        int code;
    } const cases[] = {{"/logo.png", 0}, {"/my logo.png", 0}, {"/missing.png", 1}, {"/folder", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(transport.Exists(Url(c.path)), c.code) << c.path;
}

TEST_P(FtpTransportTest, AFolderPathIsRefusedWithoutAskingTheServer)
{
    FILETIME time{};
    EXPECT_EQ(transport.Exists(Url("/folder/")), 1);
    EXPECT_EQ(transport.GetTimeStamp(Url("/folder/"), time), 1);
    EXPECT_EQ(transport.Exists(Url("")), 1);
    EXPECT_TRUE(server->Journal().empty());
}

TEST_P(FtpTransportTest, TheConnectionStaysOpenForTheSameLogin)
{
    EXPECT_EQ(transport.Exists(Url("/logo.png")), 0);
    EXPECT_EQ(transport.Exists(Url("/logo.png")), 0);
    EXPECT_EQ(Commands("USER"), 1u);
    EXPECT_EQ(transport.Exists(Url("/logo.png", "tester:secret@")), 0);
    const auto users = server->JournalWhere("command", "USER");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(JournalField(users[1], "argument"), "tester");
    for (const std::string& line : log.Texts())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_P(FtpTransportTest, PassiveFtpChoosesTheDataConnection)
{
    // One data connection for the file, one more for its listing without MDTM.
    const std::size_t dataConnections = GetParam() ? 1 : 2;
    ASSERT_EQ(transport.DownloadA(Url("/logo.png"), local.c_str(), false), 0);
    EXPECT_EQ(Commands("EPSV") + Commands("PASV"), dataConnections);
    EXPECT_EQ(Commands("EPRT") + Commands("PORT"), 0u);

    server->ClearJournal();
    CReplicateFTP active(L"QvTest", L"", false, ShortTimeOuts());
    ASSERT_EQ(active.DownloadA(Url("/logo.png"), local.c_str(), false), 0);
    EXPECT_EQ(Commands("EPSV") + Commands("PASV"), 0u);
    EXPECT_EQ(Commands("EPRT") + Commands("PORT"), dataConnections);
    EXPECT_EQ(QvTest::ReadFile(local), "picture bytes");
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTransportTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithMdtm" : "WithoutMdtm"; });

} // namespace
