#include "Common/update/TransferHelpers.h"

#include "Platform/Win/FileTimeValue.h"
#include "Utils/PathUtils.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace QvReplicationUtils;

struct CrackCase {
    const wchar_t* url;
    bool ok;
    int scheme;
    const wchar_t* host;
    WORD port;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* path;
    const wchar_t* extra;
};

TEST(CrackUrl, SplitsUrlsAndDecodesEscapes)
{
    const CrackCase cases[] = {
        {L"http://example.com/a/b.png", true, kSchemeHttp, L"example.com", 80, L"", L"", L"/a/b.png", L""},
        {L"HTTPS://Example.com:8443/x?y=1#top", true, kSchemeHttps, L"Example.com", 8443, L"", L"", L"/x", L"?y=1#top"},
        {L"ftp://bob:p%40ss@files.example.com/dir/my%20file.txt", true, kSchemeFtp, L"files.example.com", 21, L"bob",
         L"p@ss", L"/dir/my file.txt", L""},
        {L"http://h/caf%C3%A9.jpg", true, kSchemeHttp, L"h", 80, L"", L"", L"/caf\u00e9.jpg", L""},
        {L"http://h", true, kSchemeHttp, L"h", 80, L"", L"", L"", L""},
        {L"http://h:/p", true, kSchemeHttp, L"h", 80, L"", L"", L"/p", L""},
        {L"http://[::1]:8080/p", true, kSchemeHttp, L"[::1]", 8080, L"", L"", L"/p", L""},
        {L"http://h/100%", true, kSchemeHttp, L"h", 80, L"", L"", L"/100%", L""},
        {L"file:///tmp/a.txt", true, kSchemeFile, L"", 0, L"", L"", L"/tmp/a.txt", L""},
        {L"http://h:99999/p", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        {L"http://h:8a/p", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        {L"gopher://h/p", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        {L"http:/h/p", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        {L"http:///p", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        {L"C:\\channel\\a.chn", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
        {L"", false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    for (const CrackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << QvPlatform::WideToUtf8(c.url));
        UrlComponents parts;
        ASSERT_EQ(CrackUrl(c.url, parts), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parts.schemeNumber, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.extra, c.extra);
    }
}

TEST(CrackUrl, RefusesPartsBeyondTheirLimitsAndLogsWithoutUserInformation)
{
    QvTest::CapturingLog log;
    UrlComponents parts;
    EXPECT_TRUE(CrackUrl((L"http://h/" + std::wstring(2046, L'a')).c_str(), parts));
    EXPECT_FALSE(CrackUrl((L"http://h/" + std::wstring(2047, L'a')).c_str(), parts));
    EXPECT_FALSE(CrackUrl((L"http://" + std::wstring(256, L'h') + L"/").c_str(), parts));
    EXPECT_FALSE(CrackUrl(L"gopher://bob:secret@h/p", parts));
    ASSERT_FALSE(log.lines.empty());
    for (const std::string& line : log.Texts()) {
        EXPECT_NE(line.find("InternetCrackUrl"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST(RequestUrl, EscapesWhatARequestLineCannotCarry)
{
    UrlComponents parts;
    ASSERT_TRUE(CrackUrl(L"http://bob:pw@h:81/my%20dir/caf%C3%A9%7Bx%7D.jpg?a=b c", parts));
    EXPECT_EQ(RequestUrl(parts, false), "http://h:81/my%20dir/caf%C3%A9%7Bx%7D.jpg");
    EXPECT_EQ(RequestUrl(parts, true), "http://h:81/my%20dir/caf%C3%A9%7Bx%7D.jpg?a=b%20c");
    ASSERT_TRUE(CrackUrl(L"https://h/tab\there/100%/ok%2541", parts));
    EXPECT_EQ(RequestUrl(parts, false), "https://h:443/tab%09here/100%25/ok%41");
    ASSERT_TRUE(CrackUrl(L"http://h", parts));
    EXPECT_EQ(RequestUrl(parts, true), "http://h:80/");
}

TEST(FileUrlToLocalPath, GivesTheLocalPathOfThisHostOnly)
{
    EXPECT_EQ(FileUrlToLocalPath(L"file:///srv/my%20channel/a.chn"), L"/srv/my channel/a.chn");
    EXPECT_EQ(FileUrlToLocalPath(L"FILE://localhost/srv/a.chn"), L"/srv/a.chn");
    EXPECT_EQ(FileUrlToLocalPath(L"file://server/share/a.chn"), std::nullopt);
    EXPECT_EQ(FileUrlToLocalPath(L"http://h/a.chn"), std::nullopt);
    EXPECT_EQ(FileUrlToLocalPath(L"/srv/a.chn"), std::nullopt);
}

TEST(StripChannelAddressScheme, RemovesTheChannelPrefixes)
{
    EXPECT_EQ(StripChannelAddressScheme(L"QV_CHN_HTTP://h/a.chn"), L"HTTP://h/a.chn");
    EXPECT_EQ(StripChannelAddressScheme(L"qv_chn_ftp://h/a.chn"), L"ftp://h/a.chn");
    EXPECT_EQ(StripChannelAddressScheme(L"qv_chn:///srv/a.chn"), L"/srv/a.chn");
    EXPECT_EQ(StripChannelAddressScheme(L"http://h/a.chn"), L"http://h/a.chn");
}

TEST(IsAbsoluteLocation, Table)
{
    struct Case {
        const char* location;
        const char* base;
        bool flag;
        bool absolute;
    } const cases[] = {
        {nullptr, "C:\\c", true, false},     {"a", "C:\\c", true, false},
        {"http://h/a.png", nullptr, false, true}, {"www.example.com/a", nullptr, false, true},
        {"@media/a.png", nullptr, false, true},   {"\\\\server\\share\\a", nullptr, true, true},
        {"\\\\server\\share\\a", nullptr, false, false}, {"c:\\pics\\a.png", "C:\\chn\\x.chn", true, true},
        {"d:\\pics\\a.png", "C:\\chn\\x.chn", true, false}, {"c:\\pics\\a.png", "C:\\chn\\x.chn", false, false},
        {"pics/a.png", "C:\\chn\\x.chn", true, false},   {"c:\\pics\\a.png", "/srv/x.chn", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsoluteLocation(c.location, c.base, c.flag), c.absolute)
            << (c.location ? c.location : "(null)") << " / " << (c.base ? c.base : "(null)") << " / " << c.flag;
}

TEST(IsHtmlErrorPage, Table)
{
    QvTest::TempDir dir;
    const std::string utf16Page = std::string("<\0h\0t\0m\0l\0>\0<\0b\0", 16);
    const std::string utf16Bom = std::string("\xFF\xFE<\0!\0D\0O\0C\0T\0Y\0P\0E\0 \0h\0t\0m\0l\0", 30);
    struct Case {
        const wchar_t* url;
        std::string content;
        bool page;
    } const cases[] = {
        {L"/a/logo.jpg", "<HTML><body>gone</body></html>", true},
        {L"/a/logo.jpg", "<!DOCTYPE html><html>", true},
        {L"/a/logo.jpg", "<!doctype HTML>\n<html>", true},
        {L"/a/logo.jpg", utf16Page, true},
        {L"/a/logo.jpg", utf16Bom, true},
        {L"/a/page.html", "<html><body>a page</body></html>", false},
        {L"/a/page.HTM", "<!DOCTYPE html><html>", false},
        {L"/a/page.html?x=1", "<!DOCTYPE html><html>", false},
        {L"/a.dir/logo", "<html><body>not found</body>", true},
        {L"/a/logo.jpg", "<html>", false},                   // shorter than 12 bytes
        {L"/a/logo.jpg", "\x89PNG\r\n\x1a\n0000000000", false},
        {L"/a/feed.xml", "<?xml version=\"1.0\"?><rss>", false},
        // What servers put before the tag, and the tag with attributes.
        {L"/a/logo.jpg", "<html lang=\"en\"><body>gone</body></html>", true},
        {L"/a/logo.jpg", "\xEF\xBB\xBF<html><body>gone</body></html>", true},
        {L"/a/logo.jpg", "\r\n\n   \t<HTML>\n<body>gone</body></html>", true},
        {L"/a/logo.jpg", "<!-- server 12 -->\n<!---->\n<Html\n class=x><body>", true},
        {L"/a/logo.jpg", "\xEF\xBB\xBF\n<!-- a > b -->\n<!DocType   HTML PUBLIC \"-//W3C//DTD\">", true},
        {L"/a/logo.jpg", std::string("\xFE\xFF\0\n\0<\0h\0t\0m\0l\0 \0l\0a\0n\0g", 24), true},
        {L"/a/logo.jpg", "\n" + std::string(3000, ' ') + "<html><body>gone</body></html>", true},
        // Neither an html element nor a page.
        {L"/a/logo.jpg", "<htmlish>not a page</htmlish>", false},
        {L"/a/logo.jpg", "<!doctype htmlx><htmlx>", false},
        {L"/a/logo.jpg", "<!-- an unended comment <html>", false},
        {L"/a/logo.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
        {L"/a/logo.jpg", "text before <html><body>", false},
    };
    for (const Case& c : cases) {
        const auto file = dir / "download";
        QvTest::WriteFile(file, c.content);
        EXPECT_EQ(IsHtmlErrorPage(c.url, file.c_str()), c.page) << QvPlatform::WideToUtf8(c.url) << " " << c.content;
    }
    EXPECT_FALSE(IsHtmlErrorPage(L"/a/logo.jpg", (dir / "missing").c_str()));
}

void SetTime(const std::filesystem::path& file, ULONGLONG ticks)
{
    ASSERT_TRUE(QvUtils::SetFileLastWriteTimeA(file.c_str(), QvPlatform::ToFileTime(ticks)));
}

TEST(CompareFiles, TimesLessThanTwoSecondsApartAreTheSame)
{
    QvTest::TempDir dir;
    const auto first = dir / "first.png";
    const auto second = dir / "second.png";
    QvTest::WriteFile(first, "a");
    QvTest::WriteFile(second, "b");
    const ULONGLONG base = QvPlatform::FileTimeFromUnix(1700000000);
    struct Case {
        LONGLONG offsetTicks;
        bool same;
    } const cases[] = {{0, true}, {19000000, true}, {-19000000, true}, {20000000, false}, {-20000000, false}};
    for (const Case& c : cases) {
        SetTime(first, base);
        SetTime(second, base + c.offsetTicks);
        bool same = !c.same;
        ASSERT_TRUE(CompareFiles(nullptr, first.c_str(), second.c_str(), same));
        EXPECT_EQ(same, c.same) << c.offsetTicks;
    }
}

TEST(CompareFiles, AMissingFirstIsDifferentAndAMissingSecondFails)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "there", "x");
    bool same = true;
    EXPECT_TRUE(CompareFiles(nullptr, (dir / "missing").c_str(), (dir / "there").c_str(), same));
    EXPECT_FALSE(same);
    EXPECT_FALSE(CompareFiles(nullptr, (dir / "there").c_str(), (dir / "missing").c_str(), same));
    EXPECT_FALSE(CompareFiles(nullptr, (dir / "there").c_str(), "http://127.0.0.1:9/x", same)); // no copier
}

TEST(CopyFileOrUrl, ALocalCopyKeepsTheSourceTimeSoTheNextCompareIsSame)
{
    QvTest::TempDir dir;
    const auto source = dir / "share" / "my pic.png";
    std::filesystem::create_directories(source.parent_path());
    QvTest::WriteFile(source, "picture");
    SetTime(source, QvPlatform::FileTimeFromUnix(1600000000));
    const auto target = dir / "cache.png";
    QvTest::WriteFile(target, "old");
    ::chmod(target.c_str(), 0444); // a read-only copy is replaced

    const std::string url = "file://" + (dir / "share").string() + "/my%20pic.png";
    for (const std::string& from : {source.string(), url}) {
        ASSERT_TRUE(CopyFileOrUrl(nullptr, from.c_str(), target.c_str(), false)) << from;
        EXPECT_EQ(QvTest::ReadFile(target), "picture");
        bool same = false;
        ASSERT_TRUE(CompareFiles(nullptr, target.c_str(), from.c_str(), same));
        EXPECT_TRUE(same) << from;
    }
}

TEST(CheckFileAvailable, LocalPathsAndFileUrlsAreLookedUpHere)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "a.chn", "x");
    EXPECT_EQ(CheckFileAvailable(nullptr, (dir / "a.chn").c_str()), 0);
    EXPECT_EQ(CheckFileAvailable(nullptr, ("file://" + (dir / "a.chn").string()).c_str()), 0);
    EXPECT_EQ(CheckFileAvailable(nullptr, (dir / "b.chn").c_str()), 1);
    EXPECT_EQ(CheckFileAvailable(nullptr, "http://127.0.0.1:9/a.chn"), 1); // a URL without copier
    FILETIME time{};
    EXPECT_TRUE(GetFileOrUrlTime(nullptr, ("file://" + (dir / "a.chn").string()).c_str(), time));
    EXPECT_FALSE(GetFileOrUrlTime(nullptr, "http://127.0.0.1:9/a.chn", time));
}

} // namespace
