#include "Utils/ShellUtils.h"

#include "Platform/Files/ShellExecute.h"
#include "Platform/Win/Error.h"

#include "../Platform/System/ArgvRecorder.h"
#include "CapturingLog.h"
#include "support/HostileNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

struct CodeText {
    int code;
    const char* text;
};

std::string Prepare(const char* text, DWORD bufferSize = 512, HRESULT expected = S_OK)
{
    std::vector<char> buffer(bufferSize, '#');
    DWORD size = bufferSize;
    EXPECT_EQ(PrepareShellExecuteTarget(buffer.data(), &size, text), expected) << text;
    if (expected != S_OK) return "needs " + std::to_string(size);
    EXPECT_EQ(size, std::strlen(buffer.data()));
    return buffer.data();
}

using QvTest::ReadPipe;

// The desktop's opener replaced, for the test's life, by a recorder of its
// arguments that writes them into a pipe of the test's folder.
class RecordedOpener {
public:
    RecordedOpener()
    {
        const fs::path recorder = QvTest::WriteArgvRecorder(m_dir.path());
        EXPECT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
        m_previous = QvPlatform::SetShellOpenCommand({recorder.string(), m_fifo.string()});
    }
    ~RecordedOpener() { QvPlatform::SetShellOpenCommand(m_previous); }
    RecordedOpener(const RecordedOpener&) = delete;
    RecordedOpener& operator=(const RecordedOpener&) = delete;

    const fs::path& Folder() const { return m_dir.path(); }
    // The arguments of the next opening.
    std::vector<std::string> Opened() const { return QvTest::SplitRecordedArgv(ReadPipe(m_fifo)); }

private:
    QvTest::TempDir m_dir;
    const fs::path m_fifo = m_dir / "opened";
    std::vector<std::string> m_previous;
};

} // namespace

TEST(ShellExecuteErrorText, NamesEachCodeOfTheTable)
{
    const CodeText cases[] = {
        {0, "The operating system is out of memory or resources"},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied access to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .exe file is invalid (non-Microsoft Win32\xC2\xAE .exe or error in .exe image)."},
        {26, "A sharing violation occurred."},
        {27, "The file name association is incomplete or invalid."},
        {28, "The DDE transaction could not be completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE transactions were "
             "being processed."},
        {31, "There is no application associated with the given file name extension. This error will also be "
             "returned if you attempt to print a file that is not printable."},
        {32, "The specified dynamic-link library (DLL) was not found."},
        {4, "??"},
        {1, "??"},
        {33, "??"},
        {-1, "??"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetShellExecuteErrorText(c.code), c.text) << c.code;
}

TEST(HttpStatusText, NamesEachCodeOfTheTable)
{
    const CodeText cases[] = {
        {100, "OK to continue with request"},
        {101, "server has switched protocols in upgrade header"},
        {200, "request completed"},
        {201, "object created, reason = new URI"},
        {202, "async completion (TBS)"},
        {203, "partial completion"},
        {204, "no info to return"},
        {205, "request completed, but clear form"},
        {206, " partial GET fulfilled"},
        {300, "server couldn't decide what to return"},
        {301, "object permanently moved"},
        {302, "object temporarily moved"},
        {303, "redirection w/ new access method"},
        {304, "if-modified-since was not modified"},
        {305, "redirection to proxy, location header specifies proxy to use"},
        {307, "HTTP/1.1: keep same verb"},
        {400, "invalid syntax"},
        {401, "access denied"},
        {402, "payment required"},
        {403, "request forbidden"},
        {404, "object not found"},
        {405, "method is not allowed"},
        {406, "no response acceptable to client found"},
        {407, "proxy authentication required"},
        {408, "server timed out waiting for request"},
        {409, "user should resubmit with more info"},
        {410, "the resource is no longer available"},
        {411, "the server refused to accept request w/o a length"},
        {412, "precondition given in request failed"},
        {413, "request entity was too large"},
        {414, "request URI too long"},
        {415, "unsupported media type"},
        {449, "retry after doing the appropriate action."},
        {500, "internal server error"},
        {501, "required not supported"},
        {502, "error response received from gateway"},
        {503, "temporarily overloaded"},
        {504, "timed out waiting for gateway"},
        {505, "HTTP version not supported"},
        {306, "?"},
        {0, "?"},
        {416, "?"},
        {599, "?"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetHttpStatusText(c.code), c.text) << c.code;
}

TEST(PrepareShellExecuteTarget, QuotesPathsAndCanonicalisesUrls)
{
    EXPECT_EQ(Prepare("/home/user/My Report.pdf"), "\"/home/user/My Report.pdf\"");
    EXPECT_EQ(Prepare("C:\\Docs\\a.doc"), "\"C:\\Docs\\a.doc\"");
    EXPECT_EQ(Prepare("\"/already quoted\" -x"), "\"/already quoted\" -x");
    EXPECT_EQ(Prepare("HTTP://example.com/a b/../c d?q=x y#f g"), "http://example.com/c%20d?q=x y#f g");
    EXPECT_EQ(Prepare("www.example.com/a b"), "www.example.com/a%20b");
    EXPECT_EQ(Prepare(""), "\"\"");
    // Too small: the size needed, terminator included.
    EXPECT_EQ(Prepare("/a b", 5, E_POINTER), "needs 7");
    EXPECT_EQ(Prepare("http://x/a b", 8, E_POINTER), "needs 15");
    DWORD size = 10;
    EXPECT_EQ(PrepareShellExecuteTarget(nullptr, &size, "x"), E_POINTER);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(PrepareShellExecuteTarget(nullptr, nullptr, "x"), E_INVALIDARG);
}

TEST(CallShellExecute, LogsTheCallTheTargetAndAFailure)
{
    CapturingLog log;
    QvTest::TempDir dir;
    const std::string missing = (dir / "missing file.pdf").string();
    CallShellExecute(missing.c_str(), SW_SHOWNORMAL);
    const std::vector<std::string> expected = {
        "CallShellExecute(\"" + missing + "\", nCmdShow=1)",
        "  ShellExecute(lpOperation=\"open\", lpFile=\"" + missing + "\")",
        "  Error 2 (\"The specified file was not found.\")",
    };
    EXPECT_EQ(log.Texts(), expected);
}

TEST(CallShellExecute, HandsTheTargetOverAsOneArgumentAndNeverToAShell)
{
    CapturingLog log;
    const RecordedOpener opener;

    // Blanks are escaped; the shell's special characters reach the opener untouched.
    const std::string url = "https://example.com/a b?x=$(touch pwned);y=`id`&z=1|2";
    CallShellExecute(url.c_str(), SW_SHOWMAXIMIZED);
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"https://example.com/a%20b?x=$(touch pwned);y=`id`&z=1|2"});

    const fs::path document = fs::canonical(opener.Folder()) / "notes; $(touch pwned).txt";
    QvTest::WriteFile(document, "text");
    LaunchOptions fullScreen;
    fullScreen.m_bLaunchFullScreen = true;
    ShellExecuteTarget(document.c_str(), &fullScreen);
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{document.string()});
    ShellExecuteTarget(document.c_str(), nullptr);
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{document.string()});

    EXPECT_FALSE(fs::exists(opener.Folder() / "pwned"));
    const std::vector<std::string> texts = log.Texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "CallShellExecute(\"" + url + "\", nCmdShow=3)");
    EXPECT_EQ(texts[1], "  ShellExecute(lpOperation=\"open\", lpFile=https://example.com/a%20b?x=$(touch "
                        "pwned);y=`id`&z=1|2)");
    EXPECT_EQ(texts[2], "CallShellExecute(\"" + document.string() + "\", nCmdShow=3)");
    EXPECT_EQ(texts[3], "  ShellExecute(lpOperation=\"open\", lpFile=\"" + document.string() + "\")");
    EXPECT_EQ(texts[4], "CallShellExecute(\"" + document.string() + "\", nCmdShow=1)");
}

// A path is one target whatever it holds: the quotes the call puts around
// it are never read again, so a '"' in the name cannot split off a program
// to run with the rest as its argument.
TEST(CallShellExecute, APathReachesTheOpenerWholeWhateverItHolds)
{
    CapturingLog log;
    const RecordedOpener opener;
    const fs::path folder = fs::canonical(opener.Folder());
    const fs::path program = folder / QvTest::kProgramBesideTheDocuments;
    QvTest::WriteFile(program, "#!/usr/bin/python3\nopen(__file__ + '.ran', 'w').close()\n");
    ::chmod(program.c_str(), 0755);

    for (const char* name : QvTest::kHostileDocumentNames) {
        const fs::path document = folder / name;
        QvTest::WriteFile(document, "%PDF");
        CallShellExecute(document.c_str(), SW_SHOWNORMAL);
        EXPECT_EQ(opener.Opened(), std::vector<std::string>{document.string()}) << name;
    }
    EXPECT_FALSE(fs::exists(program.string() + ".ran")) << "the program beside the documents ran";
}

TEST(CallShellExecute, AUrlWithManyBlanksStillFits)
{
    CapturingLog log;
    const RecordedOpener opener;
    // 60 blanks grow by 120 characters when escaped, more than the 80 spare ones.
    const std::string url = "http://example.com/" + std::string(60, ' ') + "end";
    CallShellExecute(url.c_str(), SW_SHOWNORMAL);
    std::string escaped = "http://example.com/";
    for (int i = 0; i < 60; ++i)
        escaped += "%20";
    escaped += "end";
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{escaped});
}

TEST(QvCoCreateInstance, EveryClassIsUnknownHere)
{
    CapturingLog log;
    const CLSID someClass = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    void* object = reinterpret_cast<void*>(static_cast<INT_PTR>(1));
    EXPECT_EQ(QvCoCreateInstance(someClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"QvCoCreateInstance::CoCreateInstance Error: 80040154"});
    EXPECT_EQ(QvCoCreateInstance(someClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST(LogWinInetError, UsesWinInetsMessagesAndDropsAContextThatDoesNotFit)
{
    CapturingLog log;
    SetLastError(12007);
    LogWinInetError("InternetOpenUrl");
    LogWinInetErrorFormatted("HttpSendRequest(%s, %d)", "http://example.com", 3);
    LogWinInetErrorFormatted("%s", std::string(2127, 'x'));
    LogWinInetErrorFormatted("%s", std::string(2128, 'x')); // does not fit: nothing
    const std::vector<std::string> expected = {
        "LastError InternetOpenUrl WinInet.dll 12007",
        "LastError HttpSendRequest(http://example.com, 3) WinInet.dll 12007",
        "LastError " + std::string(2127, 'x') + " WinInet.dll 12007",
    };
    EXPECT_EQ(log.Texts(), expected);
}

TEST(IsHttpUrl, AcceptsOnlyHttpAndHttpsThatSplit)
{
    const struct {
        const char* url;
        bool http;
    } cases[] = {
        {"http://example.com", true},
        {"HTTPS://example.com:8443/path?q=1#f", true},
        {"http://user:secret@example.com/", true},
        {"http://[::1]:8080/x", true},
        {"http://example.com/a%20b", true},
        {"ftp://example.com/file", false},
        {"file:///tmp/x", false},
        {"example.com/path", false},
        {"www.example.com", false},
        {"http:example.com", false},
        {"http://", false},
        {"http://:80/", false},
        {"http://example.com:99999/", false},
        {"http://example.com:8a/", false},
        {"", false},
        {"httpx://example.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHttpUrlA(c.url), c.http) << c.url;
        EXPECT_EQ(IsHttpUrlW(QvPlatform::Utf8ToWide(c.url).c_str()), c.http) << c.url;
    }
    EXPECT_FALSE(IsHttpUrlA(nullptr));
    EXPECT_FALSE(IsHttpUrlW(nullptr));
    // A component of 1024 characters does not fit WinINet's buffers; escapes count decoded.
    EXPECT_TRUE(IsHttpUrlA(("http://example.com/" + std::string(1022, 'p')).c_str()));
    EXPECT_FALSE(IsHttpUrlA(("http://example.com/" + std::string(1023, 'p')).c_str()));
    std::string escaped = "http://example.com/";
    for (int i = 0; i < 600; ++i)
        escaped += "%41";
    EXPECT_TRUE(IsHttpUrlA(escaped.c_str()));
    EXPECT_FALSE(IsHttpUrlA(("http://" + std::string(1024, 'h') + ".com/").c_str()));
}
