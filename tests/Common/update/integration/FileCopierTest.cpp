#include "Common/update/FileCopier.h"

#include "Common/update/TransferHelpers.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace QvReplicationUtils;
using QvTest::LocalServer;

const char* const kSwitchToWinHttp = "CReplicateGeneral::InterpreteErrorCode: Switch to Winhttp\n";
const char* const kSwitchToWinInet = "CReplicateGeneral::InterpreteErrorCode: Switch to WinInet\n";
const char* const kMaximum = "CReplicateGeneral::InterpreteErrorCode: Maximum Times Tried\n";

QvPlatform::Net::TransferOptions ShortTimeOuts()
{
    QvPlatform::Net::TransferOptions options;
    options.stallTimeoutMs = 1000;
    return options;
}

// The copier's switch lines, in order.
std::vector<std::string> SwitchLines(const QvTest::CapturingLog& log)
{
    std::vector<std::string> lines;
    for (const std::string& text : log.Texts())
        if (text.rfind("CReplicateGeneral::InterpreteErrorCode", 0) == 0) lines.push_back(text);
    return lines;
}

// A proxy that wants the credentials px:pw and refuses the authorised
// requests whose numbers it is given.
class FileCopierProxyTest : public ::testing::Test {
protected:
    FileCopierProxyTest() { QvTest::WriteFile(root / "logo.png", "picture"); }

    void StartProxy(const std::string& refused = "")
    {
        std::vector<std::string> arguments{"--root", root.path().string(), "--proxy-user", "px:pw"};
        if (!refused.empty()) arguments.insert(arguments.end(), {"--refuse", refused});
        proxy = std::make_unique<LocalServer>("http_server.py", arguments);
    }
    std::unique_ptr<CReplicateGeneral> MakeCopier(bool withCredentials, bool switching, bool winHttp = false)
    {
        const std::wstring text =
            QvPlatform::Utf8ToWide((withCredentials ? "px:pw@" : "") + std::string("127.0.0.1:") +
                                   std::to_string(proxy->Port()));
        return Create_CReplicateGeneral(L"QvTest", text.c_str(), false, true, winHttp, switching, ShortTimeOuts());
    }
    bool Copy(CReplicateGeneral& copier) { return copier.Copy(kUrl, (cache / "logo.png").wstring().c_str(), false); }

    static constexpr const wchar_t* kUrl = L"http://origin.example/logo.png";
    QvTest::CapturingLog log;
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scopedClock{clock};
    QvTest::TempDir root;
    QvTest::TempDir cache;
    std::unique_ptr<LocalServer> proxy;
};

TEST_F(FileCopierProxyTest, ARefusingProxyGetsSixAttemptsThreeOnEachTransport)
{
    StartProxy();
    for (bool startWithWinHttp : {false, true}) {
        SCOPED_TRACE(startWithWinHttp);
        log.Clear();
        proxy->ClearJournal();
        const auto sleepsBefore = clock.Sleeps().size();
        auto copier = MakeCopier(false, true, startWithWinHttp);
        EXPECT_FALSE(Copy(*copier));
        EXPECT_EQ(proxy->Journal().size(), 6u);
        // Sleeps() is a copy: one copy for both ends of the range.
        const std::vector<DWORD> sleeps = clock.Sleeps();
        EXPECT_EQ(sleeps.size() - sleepsBefore, 4u); // before attempts 2, 3, 5 and 6
        EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](DWORD ms) { return ms == 100; }));
        const std::vector<std::string> expected = startWithWinHttp
                                                      ? std::vector<std::string>{kSwitchToWinInet, kSwitchToWinHttp, kMaximum}
                                                      : std::vector<std::string>{kSwitchToWinHttp, kSwitchToWinInet, kMaximum};
        EXPECT_EQ(SwitchLines(log), expected);
        EXPECT_EQ(copier->UsesWinHttp(), startWithWinHttp); // as it was before the call
        EXPECT_FALSE(std::filesystem::exists(cache / "logo.png"));
    }
}

TEST_F(FileCopierProxyTest, WithoutSwitchingARefusalEndsAtOnce)
{
    StartProxy();
    auto copier = MakeCopier(false, false);
    EXPECT_FALSE(Copy(*copier));
    EXPECT_EQ(proxy->Journal().size(), 1u);
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_TRUE(SwitchLines(log).empty());
}

TEST_F(FileCopierProxyTest, TheRefusalCountCarriesIntoTheNextCall)
{
    StartProxy("1,2,4"); // the authorised requests 1, 2 and 4 are refused
    auto copier = MakeCopier(true, true);
    EXPECT_TRUE(Copy(*copier)); // refused twice, then in place
    EXPECT_EQ(QvTest::ReadFile(cache / "logo.png"), "picture");
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{100, 100}));
    EXPECT_TRUE(SwitchLines(log).empty());
    EXPECT_FALSE(copier->UsesWinHttp());

    // One more refusal is the third: the transport changes and is asked at once.
    EXPECT_TRUE(Copy(*copier));
    EXPECT_EQ(SwitchLines(log), std::vector<std::string>{kSwitchToWinHttp});
    EXPECT_EQ(clock.Sleeps().size(), 2u);
    EXPECT_TRUE(copier->UsesWinHttp());
}

TEST_F(FileCopierProxyTest, ExistsReportsARefusingProxyAsNotAvailable)
{
    StartProxy();
    for (bool switching : {false, true}) {
        auto copier = MakeCopier(false, switching);
        EXPECT_EQ(copier->Exists(L"https://origin.example/logo.png"), 1);
        EXPECT_EQ(copier->Exists(kUrl), 1);
    }
}

TEST(FileCopier, DispatchesBySchemeAndKeepsFilesLocal)
{
    QvTest::CapturingLog log;
    QvTest::TempDir root, cache;
    QvTest::WriteFile(root / "logo.png", "picture");
    LocalServer http("http_server.py", {"--root", root.path().string()});
    LocalServer ftp("ftp_server.py", {"--root", root.path().string()});
    auto copier = Create_CReplicateGeneral(L"QvTest", L"", false, true, false, true, ShortTimeOuts());
    const std::string port = std::to_string(http.Port());

    const std::string httpUrl = "http://bob:s3cret@127.0.0.1:" + port + "/logo.png";
    const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/logo.png";
    const std::string fileUrl = "file://" + (root / "logo.png").string();
    for (const std::string& url : {httpUrl, ftpUrl, fileUrl}) {
        SCOPED_TRACE(url);
        const auto target = cache / "logo.png";
        std::filesystem::remove(target);
        ASSERT_TRUE(CopyFileOrUrl(copier.get(), url.c_str(), target.c_str(), false));
        EXPECT_EQ(QvTest::ReadFile(target), "picture");
        bool same = false;
        ASSERT_TRUE(CompareFiles(copier.get(), target.c_str(), url.c_str(), same));
        EXPECT_TRUE(same);
        EXPECT_EQ(CheckFileAvailable(copier.get(), url.c_str()), 0);
    }
    EXPECT_EQ(http.JournalWhere("method", "GET").size(), 1u);
    EXPECT_EQ(ftp.JournalWhere("command", "RETR").size(), 1u);
    for (const std::string& line : log.Texts())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    EXPECT_EQ(copier->Exists(L"http://qv-test-host.invalid/logo.png"), 1); // the WinINet flavour
    auto winHttpFirst = Create_CReplicateGeneral(L"QvTest", L"", false, true, true, true, ShortTimeOuts());
    EXPECT_EQ(winHttpFirst->Exists(L"http://qv-test-host.invalid/logo.png"), 3);
    EXPECT_EQ(copier->Exists(L"not a url"), 1);
    EXPECT_FALSE(copier->Copy(L"gopher://h/x", (cache / "x").wstring().c_str(), false));
}

} // namespace
