/*
 * Tests the path and URL helpers: recognising URLs, joining and splitting paths, separators,
 * quotes and extensions, file and folder checks, creating and removing folders, file times and
 * versions, and keeping relative references inside a base folder. FakeLog stands in for the global
 * log g_pLog while it lives. It records every formatted line, and reduces last-error reports to
 * "context: code", so tests can compare the exact log output. Combine checks that CombinePathA
 * never writes past the size it is given. The file-system tests run in temporary folders with
 * POSIX chmod, symlinks and getcwd, so links, read-only files and case-insensitive lookup are
 * checked on the real file system.
 */
#include "Utils/PathUtils.h"

#include "Platform/Files/FileApi.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace QvUtils;

// The version the build gives the program (the library's default without one).
#ifdef QV_VERSION
#define QV_VERSION_FOR_TEST QV_VERSION
#else
#define QV_VERSION_FOR_TEST "1.0.0.0"
#endif

namespace {

// Captures what the functions log: formatted lines, and "context: code"
// for the last-error reports.
class FakeLog : public ILog {
public:
    // Saves the log that was installed and restores it in the destructor, so FakeLogs nest like a
    // stack and must be destroyed in reverse order.
    FakeLog() : m_previous(g_pLog) { g_pLog = this; }
    ~FakeLog() override { g_pLog = m_previous; }

    // One entry per logged text, in call order. Wide text is converted to UTF-8 so every entry
    // compares as a std::string.
    std::vector<std::string> lines;

    void WriteRaw(const char* text) override { lines.emplace_back(text); }
    void Write(DWORD, const wchar_t* text) override { lines.push_back(QvPlatform::WideToUtf8(text)); }
    void Write(DWORD, const char* text) override { lines.emplace_back(text); }
    void Write(const wchar_t* text) override { lines.push_back(QvPlatform::WideToUtf8(text)); }
    void Write(const char* text) override { lines.emplace_back(text); }
    void PrintfArgs(DWORD, const char* format, std::span<const Arg> args) override
    {
        lines.push_back(QvPlatform::fmt::FormatA(format, args));
    }
    void PrintfArgs(const char* format, std::span<const Arg> args) override
    {
        lines.push_back(QvPlatform::fmt::FormatA(format, args));
    }
    void PrintfArgs(DWORD, const wchar_t* format, std::span<const Arg> args) override
    {
        lines.push_back(QvPlatform::WideToUtf8(QvPlatform::fmt::FormatW(format, args)));
    }
    void PrintfArgs(const wchar_t* format, std::span<const Arg> args) override
    {
        lines.push_back(QvPlatform::WideToUtf8(QvPlatform::fmt::FormatW(format, args)));
    }
    // The last error is read immediately, so the logged code is the one the failing call left.
    void LogLastError(const char* context, const char* module) override { LogError(GetLastError(), context, module); }
    void LogLastError(const wchar_t* context, const char* module) override
    {
        LogLastError(QvPlatform::WideToUtf8(context).c_str(), module);
    }
    void LogLastError() override { LogError(GetLastError(), nullptr, nullptr); }
    // The module is ignored; a null context gives ": code".
    void LogError(DWORD code, const char* context, const char*) override
    {
        lines.push_back(std::string(context ? context : "") + ": " + std::to_string(code));
    }
    // Reports every flag as enabled, so every log call the functions make is recorded.
    bool IsEnabled(DWORD) const override { return true; }
    bool IsFileOpen() const override { return true; }
    bool SetTimestamps(bool) override { return true; }
    void SetSink(IDisplayErrors*) override {}
    void ClearSink() override {}
    void DebugPrintfArgs(const char*, std::span<const Arg>) override {}

private:
    ILog* m_previous;
};

std::string S(const fs::path& p) { return p.string(); }
std::wstring W(const fs::path& p) { return p.wstring(); }

// The buffer holds size+1 characters, all '#', and the function is told size. The extra character
// must still be '#' afterwards. A null result becomes "(null)" so failures compare as text.
std::string Combine(const char* base, const char* relative, std::size_t size = kMaxUrlLength)
{
    std::vector<char> out(size + 1, '#');
    const char* result = CombinePathA(out.data(), size, base, relative);
    EXPECT_EQ(out[size], '#'); // never past the size
    return result ? std::string(result) : std::string("(null)");
}

// The running test program's full path. The length GetModuleFileNameA returns, not a terminator,
// bounds the string.
std::string ProgramPath()
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_GT(length, 0u);
    return std::string(path, length);
}

} // namespace

TEST(IsUrl, SchemesWwwAndFtpNamesAndWhatIsNever)
{
    const struct {
        const char* text;
        bool url;
        int flag;
    } cases[] = {
        {"www.example.com", true, 0},
        {"WWW.example.com/x", true, 0},
        {"www.example", false, 0},
        {"ftp.srv.example", true, 0},
        {"www", false, 0},
        {"ww.a.b.c", false, 0},
        {"D:\\x", false, 0},
        {"c:/www.a.b", false, 0},
        {"\"http://x\"", false, 0},
        {"/http://x", false, 0},
        {"\\\\srv\\www.a.b", false, 0},
        {"mailto:x", true, 1},
        {"HTTPS://x", true, 1},
        {"http://x", true, 1},
        {"httpx://x", false, 0},
        {"file:///tmp/x", true, 1},
        {"ftp:x", true, 1},
        {"Gopher:x", true, 1},
        {"telnet:x", true, 1},
        {"news:comp.x", true, 1},
        {"NNTP:x", true, 1},
        {"wais:x", true, 1},
        {"", false, 0},
        {"channel.chn", false, 0},
    };
    for (const auto& c : cases) {
        // Preset to 7, so a check of 0 shows the function wrote the flag. The flag is checked only
        // for URLs.
        int flag = 7;
        EXPECT_EQ(IsUrlA(c.text, &flag), c.url) << c.text;
        if (c.url) {
            EXPECT_EQ(flag, c.flag) << c.text;
        }
    }
    // The flag pointer is optional, and null text is not a URL.
    EXPECT_FALSE(IsUrlA(nullptr));
    int flag = 0;
    EXPECT_TRUE(IsUrlW(L"https://straße.example/ü", &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(IsUrlW(L"www.a.b"));
    EXPECT_FALSE(IsUrlW(nullptr));

    // Only a relative local path counts. Absolute paths, URLs, www names and null do not.
    EXPECT_TRUE(IsRelativeLocalPath("img\\a.png"));
    EXPECT_FALSE(IsRelativeLocalPath("/home/a.png"));
    EXPECT_FALSE(IsRelativeLocalPath("http://srv/a.png"));
    EXPECT_FALSE(IsRelativeLocalPath("www.srv.com/a.png"));
    EXPECT_FALSE(IsRelativeLocalPath(nullptr));
}

// The join has exactly one separator, and ".." is resolved. The separator style follows the base:
// a backslash base turns "sub/file" into backslashes, and a slash base turns "..\\pics" into
// slashes. An empty base returns the relative part, and an empty relative part gives the base with
// a separator. URL bases have their scheme lower-cased and spaces escaped as %20.
TEST(CombinePath, JoinsWithOneSeparatorCanonicalisesAndUnifies)
{
    const struct {
        const char* base;
        const char* relative;
        const char* result;
    } cases[] = {
        {"D:\\dir\\", "\\file.txt", "D:\\dir\\file.txt"},
        {"D:\\dir", "file.txt", "D:\\dir\\file.txt"},
        {"D:/dir", "file.txt", "D:/dir/file.txt"},
        {"", "file.txt", "file.txt"},
        {"D:\\a\\b", "..\\c", "D:\\a\\c"},
        {"D:\\dir", "sub/file", "D:\\dir\\sub\\file"},
        {"D:\\dir\\", "file.txt", "D:\\dir\\file.txt"},
        {"/home/u/ch", "img/a.png", "/home/u/ch/img/a.png"},
        {"/home/u/ch/", "/img/a.png", "/home/u/ch/img/a.png"},
        {"/home/u/ch", "..\\pics\\x.png", "/home/u/pics/x.png"},
        {"/home/u/ch", "", "/home/u/ch/"},
        {"dir", "file", "dir/file"}, // no separator to follow: the native one
        {"http://srv/ch/main.chn", "img/a b.png", "http://srv/ch/img/a%20b.png"},
        {"HTTP://srv/ch/", "..\\x.jpg", "http://srv/x.jpg"},
        {"www.example.com/ch/", "../x.jpg", "www.example.com/x.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Combine(c.base, c.relative), c.result) << c.base << " + " << c.relative;
}

TEST(CombinePath, TooSmallABufferIsLoggedAndNothingIsWritten)
{
    FakeLog log;
    EXPECT_EQ(Combine("abc", "def", 7), "(null)"); // "abc/def" needs 8
    EXPECT_EQ(Combine("abc", "def", 8), "abc/def");
    EXPECT_EQ(Combine(nullptr, "x"), "(null)");
    // Only the too-small buffer was logged; the null base failed without a log line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Cannot combine \"abc\" and \"def\" in 7 size buffer");

    wchar_t out[8];
    // "ü\\x" and "ö" joined need 5 wide characters plus the terminator, so a size of 5 fails and 8
    // fits.
    EXPECT_EQ(CombinePathW(out, 5, L"ü\\x", L"ö"), nullptr);
    EXPECT_EQ(log.lines.back(), "Cannot combine \"ü\\x\" and \"ö\" in 5 size buffer");
    EXPECT_STREQ(CombinePathW(out, 8, L"ü\\x", L"ö"), L"ü\\x\\ö");

    EXPECT_EQ(CombinePath(L"/data/player", L"settings.xml"), L"/data/player/settings.xml");
    // The std::wstring overload returns an empty string, not a truncated path, when the result is
    // too long.
    EXPECT_EQ(CombinePath(std::wstring(3000, L'a'), L"x"), L"");
}

TEST(CombineUrl, Table)
{
    // A base with no separator at all comes back unchanged, and the relative part is dropped.
    EXPECT_EQ(CombineUrl(L"x", L"y"), L"x");
    EXPECT_EQ(CombineUrl(L"srv/api/", L"/page"), L"srv/api/page");
    EXPECT_EQ(CombineUrl(L"srv/api", L"page"), L"srv/api/page");
    EXPECT_EQ(CombineUrl(L"srv\\api\\", L"\\page"), L"srv\\api\\page");
    EXPECT_EQ(CombineUrl(L"https://srv", L"//x"), L"https://srv//x"); // one separator only is dropped
}

// The folder is the path up to its last separator when the path ends in a name with an extension;
// otherwise the whole path is the folder. An absolute or URL name is reduced to its file name, and
// a URL keeps its query. A relative name keeps its subfolder as written.
TEST(JoinFolderAndFileName, FolderOfThePathAndTheNameOrItsFileName)
{
    const struct {
        const char* name;
        const char* path;
        const char* result;
    } cases[] = {
        {"pic.jpg", "/cache/ch.chn", "/cache/pic.jpg"},
        {"sub\\pic.jpg", "/cache/ch.chn", "/cache/sub\\pic.jpg"},
        {"/elsewhere/pic.jpg", "/cache/ch.chn", "/cache/pic.jpg"},
        {"http://srv/x/pic.jpg?v=1", "/cache/ch.chn", "/cache/pic.jpg?v=1"},
        {"pic.jpg", "/cache", "/cache/pic.jpg"},
        {"pic.jpg", "D:\\cache", "D:\\cache\\pic.jpg"},
        {"pic.jpg", "http://srv/ch/main.chn", "http://srv/ch/pic.jpg"},
    };
    for (const auto& c : cases) {
        char out[kMaxUrlLength];
        EXPECT_TRUE(JoinFolderAndFileName(out, sizeof out, c.name, c.path)) << c.name << " in " << c.path;
        EXPECT_STREQ(out, c.result);
    }
    char small[15];
    EXPECT_TRUE(JoinFolderAndFileName(small, 15, "pic.jpg", "/cache/a.chn")); // 14 characters and the terminator
    // "/cache/pic.jpg" is 14 characters and needs 15 with the terminator, so 14 fails.
    EXPECT_FALSE(JoinFolderAndFileName(small, 14, "pic.jpg", "/cache/a.chn"));
    EXPECT_FALSE(JoinFolderAndFileName(small, 15, nullptr, "/cache/a.chn"));
}

// The separator added follows the path's kind. Backslash paths get '\\'. Slash paths, URLs and www
// names (even with a backslash inside) get '/', and a path with no separator gets '/'. A path that
// already ends in a separator is left as it is.
TEST(AppendPathSeparator, TheKindFollowsThePath)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/cache", "/cache/"},
        {"C:\\cache", "C:\\cache\\"},
        {"http://srv", "http://srv/"},
        {"www.a.b.c\\x", "www.a.b.c\\x/"},
        {"dir", "dir/"},
        {"/cache/", "/cache/"},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        EXPECT_TRUE(AppendPathSeparatorA(buffer, sizeof buffer)) << c.in;
        EXPECT_STREQ(buffer, c.out);
    }
    // "abc" in a size of 4 leaves no room for the separator and the terminator, so the buffer
    // stays unchanged.
    char full[4] = "abc";
    EXPECT_FALSE(AppendPathSeparatorA(full, sizeof full));
    EXPECT_STREQ(full, "abc");
    char empty[4] = "";
    EXPECT_FALSE(AppendPathSeparatorA(empty, sizeof empty));
    EXPECT_FALSE(AppendPathSeparatorA(nullptr, 10));
}

TEST(QuoteText, NeedsRoomForBothQuotesAndTheTerminator)
{
    wchar_t buffer[8];
    // "hello" needs 5 characters, plus 2 quotes and the terminator, which makes 8. A size of 7
    // fails.
    EXPECT_TRUE(QuoteTextW(buffer, 8, L"hello"));
    EXPECT_STREQ(buffer, L"\"hello\"");
    EXPECT_FALSE(QuoteTextW(buffer, 7, L"hello"));
    EXPECT_FALSE(QuoteTextW(buffer, 8, nullptr));
}

TEST(PathParts, SeparatorsExtensionsAndFolders)
{
    // FindLastChar reports the index of the last match: the last '.' in "a.b.c" is at 3. The wide
    // version counts wide characters, so the second 'ä' in "äöä" is at 2. FindLastSeparator takes
    // either separator.
    int index = -1;
    EXPECT_TRUE(FindLastCharA("a.b.c", &index, '.'));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(FindLastCharA("abc", &index, '.'));
    EXPECT_FALSE(FindLastCharA("", &index, '.'));
    EXPECT_TRUE(FindLastCharW(L"äöä", &index, L'ä'));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(FindLastSeparatorA("a/b\\c", &index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(FindLastSeparatorW(L"a\\b/c", &index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(FindLastSeparatorA("abc", &index));

    // True only when a separator comes before the name and a dot inside the name is followed by at
    // least one character. A bare "file.txt", a dotted folder, and a trailing dot are all false.
    const struct {
        const char* path;
        bool has;
    } extensions[] = {
        {"D:\\dir\\file.txt", true}, {"file.txt", false}, {"/dir.d/file", false},
        {"/dir/file.", false},       {"/dir/.rc", true},  {"http://x/y.htm", true},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(HasFileNameWithExtensionA(c.path), c.has) << c.path;
    EXPECT_TRUE(HasFileNameWithExtensionW(L"/ü/ö.txt"));

    const struct {
        const wchar_t* path;
        const wchar_t* folder; // null: fails
    } folders[] = {
        {L"D:\\dir\\file.txt", L"D:\\dir\\"},
        {L"D:\\dir\\file", nullptr},
        {L"http://srv.example.htm", nullptr},
        {L"http://srv/page.htm", L"http://srv/"},
        {L"www.a.b/x.htm", L"www.a.b/"},
        {L"/home/u/ch.chn", L"/home/u/"},
        {L"", nullptr},
    };
    // On success the folder keeps its trailing separator. A name without an extension, a URL with
    // only a host, or empty text fails and leaves out untouched.
    for (const auto& c : folders) {
        wchar_t out[64] = L"untouched";
        EXPECT_EQ(GetFolderOfPathW(out, 64, c.path), c.folder != nullptr) << c.path;
        EXPECT_STREQ(out, c.folder ? c.folder : L"untouched") << c.path;
    }
    wchar_t tight[5];
    EXPECT_TRUE(GetFolderOfPathW(tight, 5, L"/a/b.c")); // "/a/" needs its length plus 2
    EXPECT_FALSE(GetFolderOfPathW(tight, 4, L"/a/b.c"));
    char narrow[32];
    EXPECT_TRUE(GetFolderOfPathA(narrow, sizeof narrow, "/Größe/x.txt"));
    EXPECT_STREQ(narrow, "/Größe/");
    EXPECT_FALSE(GetFolderOfPathA(narrow, 10, "/Größe/x.txt")); // 9 bytes need a size of 11
    EXPECT_TRUE(GetFolderOfPathA(narrow, 11, "/Größe/x.txt"));

    const struct {
        const char* path;
        const char* driveAndFolder;
        const char* extension;
        const char* name;
    } parts[] = {
        {"D:\\dir\\file.txt", "D:\\dir\\", ".txt", "file.txt"},
        {"/home/u/ch.chn", "/home/u/", ".chn", "ch.chn"},
        {"file.tar.gz", "", ".gz", "file.tar.gz"},
        {"C:file", "C:", "", "file"},
        {"/a.d/noext", "/a.d/", "", "noext"},
        {"http://srv/x/page.htm", "http://srv/x/", ".htm", "page.htm"},
    };
    // Drive and folder keep the trailing separator, and a bare name gives "". The extension is the
    // last dot in the file name only, so "/a.d/noext" has none. "C:file" splits after the colon.
    for (const auto& c : parts) {
        char out[64];
        EXPECT_TRUE(GetDriveAndFolderA(out, sizeof out, c.path));
        EXPECT_STREQ(out, c.driveAndFolder) << c.path;
        EXPECT_TRUE(GetFileExtensionA(out, sizeof out, c.path));
        EXPECT_STREQ(out, c.extension) << c.path;
        EXPECT_TRUE(GetFileNameA(out, sizeof out, c.path));
        EXPECT_STREQ(out, c.name) << c.path;
    }
    char out[64];
    // "name" needs 5 with its terminator, more than 3. A null buffer also fails.
    EXPECT_FALSE(GetFileNameA(out, 3, "/a/name"));
    EXPECT_FALSE(GetFileNameA(nullptr, 3, "/a/name"));

    // The query is cut at the first '?'. The URL extension comes from the path before the query,
    // so "?y=1.2" is ignored, and "dir.d/page" has none.
    EXPECT_TRUE(StripUrlQuery(out, sizeof out, "http://x/a.php?y=1?z"));
    EXPECT_STREQ(out, "http://x/a.php");
    EXPECT_TRUE(GetUrlFileExtension(out, sizeof out, "http://x/a.php?y=1.2"));
    EXPECT_STREQ(out, ".php");
    EXPECT_TRUE(GetUrlFileExtension(out, sizeof out, "http://x/dir.d/page?x.y"));
    EXPECT_STREQ(out, "");

    // RemoveFileSpec changes the string in place. Chained, "/a/b" becomes "/a" and then "/". A
    // root is kept with its separator, as in "D:\\".
    std::wstring path = L"/a/b/c.txt";
    EXPECT_EQ(RemoveFileSpec(path), L"/a/b");
    EXPECT_EQ(RemoveFileSpec(RemoveFileSpec(path)), L"/");
    path = L"D:\\x";
    EXPECT_EQ(RemoveFileSpec(path), L"D:\\");
}

// One leading and one trailing quote are removed, and inner quotes stay. The return value is the
// length before stripping: "\"abc\"" gives 5. A lone quote leaves "", and null gives 0.
TEST(StripQuotes, LeadingThenTrailing)
{
    const struct {
        const char* in;
        const char* out;
        int length;
    } cases[] = {
        {"\"abc\"", "abc", 5}, {"abc\"", "abc", 4}, {"\"abc", "abc", 4}, {"abc", "abc", 3},
        {"\"", "", 1},         {"\"\"", "", 2},     {"", "", 0},         {"a\"b", "a\"b", 3},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(StripQuotesA(buffer), c.length) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    EXPECT_EQ(StripQuotesA(nullptr), 0);

    char mixed[] = "a\\b/c\\d";
    UnifySeparatorsA(mixed, '/');
    EXPECT_STREQ(mixed, "a/b/c/d");
    UnifySeparatorsA(mixed, '\\');
    EXPECT_STREQ(mixed, "a\\b\\c\\d");
    wchar_t wide[] = L"ä/ö\\ü";
    UnifySeparatorsW(wide, L'/');
    EXPECT_STREQ(wide, L"ä/ö/ü");
}

// The part after the last dot of the file name is replaced, or the new extension is appended when
// there is none. A dot in a folder name, as in "/a.d\\log", is not taken as the extension.
TEST(ChangeFileExtension, KeepsFolderAndBaseNameAlsoWithoutFolderOrExtension)
{
    const struct {
        const char* path;
        const char* result;
    } cases[] = {
        {"/var/log/QvPlay.log", "/var/log/QvPlay.Log2"},
        {"D:\\logs\\QvSs.log", "D:\\logs\\QvSs.Log2"},
        {"QvPlay.log", "QvPlay.Log2"},
        {"/x/log", "/x/log.Log2"},
        {"/a.d\\log", "/a.d\\log.Log2"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.path);
        EXPECT_TRUE(ChangeFileExtensionA(buffer, sizeof buffer, ".Log2")) << c.path;
        EXPECT_STREQ(buffer, c.result);
        char copy[64];
        EXPECT_TRUE(CopyWithFileExtensionA(copy, sizeof copy, c.path, ".Log2"));
        EXPECT_STREQ(copy, c.result);
    }
    // "/x/QvSs.Log2" needs 13 with its terminator, but the buffer holds 12, so the call fails and
    // the text is unchanged.
    char small[12] = "/x/QvSs.log";
    EXPECT_FALSE(ChangeFileExtensionA(small, sizeof small, ".Log2"));
    EXPECT_STREQ(small, "/x/QvSs.log");
    char out[8];
    EXPECT_FALSE(CopyWithFileExtensionA(out, sizeof out, "/x/QvSs.log", ".Log2"));
}

// The short path is the path itself. A missing file still copies the path and returns true, but
// logs the FindFirstFile error once.
TEST(ShortPath, IsTheLongPathAndAMissingFileIsLogged)
{
    FakeLog log;
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Quorvanta Screen Saver.scr", "");
    const std::string existing = S(dir / "Quorvanta Screen Saver.scr");
    char out[MAX_PATH];
    EXPECT_TRUE(GetShortPathA(out, sizeof out, existing.c_str()));
    EXPECT_EQ(std::string(out), existing);
    EXPECT_TRUE(log.lines.empty());

    const std::string missing = S(dir / "gone.scr");
    EXPECT_TRUE(GetShortPathA(out, sizeof out, missing.c_str()));
    EXPECT_EQ(std::string(out), missing);
    EXPECT_EQ(log.lines, std::vector<std::string>{" FindFirstFile: 2"});
    EXPECT_FALSE(GetShortPathA(out, 4, missing.c_str()));
}

// Returns the buffer on success. The folder is the program path's parent plus '/'. A size of 4 is
// too small and gives null.
TEST(ModuleFolder, IsTheProgramsFolderWithASeparator)
{
    char folder[4096];
    ASSERT_EQ(GetModuleFolder(folder, sizeof folder), folder);
    EXPECT_EQ(std::string(folder), fs::path(ProgramPath()).parent_path().string() + "/");
    char small[4];
    EXPECT_EQ(GetModuleFolder(small, sizeof small), nullptr);
}

// Files are found regardless of case, and a folder is not a file. Null and empty names fail
// without logging. A missing file logs "path: code" unless the second argument asks for quiet.
TEST(FileExists, FilesOnlyAndMissingOnesAreLoggedUnlessQuiet)
{
    FakeLog log;
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Quorvan.ini", "");
    fs::create_directories(dir / "Folder");

    EXPECT_TRUE(FileExistsA(S(dir / "quorvan.INI").c_str()));
    EXPECT_TRUE(FileExistsW(W(dir / "Quorvan.ini").c_str(), true));
    EXPECT_FALSE(FileExistsA(S(dir / "Folder").c_str()));
    EXPECT_FALSE(FileExistsA(nullptr));
    EXPECT_FALSE(FileExistsA(""));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(FileExistsA(S(dir / "gone.ini").c_str(), true));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(FileExistsA(S(dir / "gone.ini").c_str()));
    EXPECT_EQ(log.lines, std::vector<std::string>{S(dir / "gone.ini") + ": 2"});

    EXPECT_TRUE(IsDirectoryA(S(dir / "FOLDER").c_str()));
    EXPECT_TRUE(IsDirectoryW(W(dir / "Folder").c_str()));
    EXPECT_FALSE(IsDirectoryA(S(dir / "Quorvan.ini").c_str()));
    EXPECT_FALSE(IsDirectoryA("http://srv/folder"));
    EXPECT_FALSE(IsDirectoryA(nullptr));
}

// CreateFolderOfPathA creates only the folder holding the named file, one level deep. An existing
// folder found under another case counts as success. A path without a folder fails.
TEST(CreateFolders, OneLevelAndRecursively)
{
    FakeLog log;
    QvTest::TempDir dir;
    EXPECT_TRUE(CreateFolderOfPathA(S(dir / "Store/LaunchRequest").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "Store"));
    EXPECT_TRUE(CreateFolderOfPathA(S(dir / "store/LaunchRequest").c_str())); // already there
    EXPECT_FALSE(CreateFolderOfPathA(S(dir / "a/b/file").c_str()));           // one level only
    EXPECT_FALSE(CreateFolderOfPathA("file-without-folder"));

    // Mixed separators are accepted, and every missing level is created.
    EXPECT_TRUE(CreateRecursiveDirectory(W(dir / "x\\y/z")));
    EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
    EXPECT_TRUE(log.lines.empty());
    // An existing folder: nothing created, nothing logged.
    EXPECT_FALSE(CreateRecursiveDirectory(W(dir / "X/Y/Z")));
    EXPECT_FALSE(CreateRecursiveDirectory(L""));
    EXPECT_TRUE(log.lines.empty());
    // Only "Store" and "x" exist: the differently cased "X/Y/Z" matched the existing tree, so
    // nothing new was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // A file in the way: each level that cannot be made is logged, the walk goes on.
    QvTest::WriteFile(dir / "blocker", "");
    // Each level that cannot be made is logged with "CreateRecursiveDirectory" and the path run
    // together, each with its own error code, and the call returns false.
    EXPECT_FALSE(CreateRecursiveDirectory((W(dir / "blocker") + L"/sub").c_str()));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "CreateRecursiveDirectory" + S(dir / "blocker") + ": 183");
    EXPECT_EQ(log.lines[1], "CreateRecursiveDirectory" + S(dir / "blocker") + "/sub: 3");
}

// Emptying (false) keeps the folder itself, removes hidden files, and removes links as links, even
// dangling ones, without touching their targets. The read-only file stays, so "sub" stays too, and
// the failure is logged once. The folder is found although written in another case.
TEST(RemoveDirectoryRecursively, EmptiesTheTreeKeepsReadOnlyFilesAndNeverFollowsLinks)
{
    FakeLog log;
    QvTest::TempDir dir;
    const fs::path cache = dir / "Cache";
    const fs::path outside = dir / "Outside";
    QvTest::WriteFile(outside / "precious.txt", "keep me");
    QvTest::WriteFile(outside / "folder/nested.txt", "keep me too");
    QvTest::WriteFile(cache / "a.jpg", "");
    QvTest::WriteFile(cache / ".hidden", "");
    QvTest::WriteFile(cache / "sub/deeper/b.jpg", "");
    QvTest::WriteFile(cache / "sub/locked.txt", "locked");
    ASSERT_EQ(::chmod((cache / "sub/locked.txt").c_str(), 0444), 0);
    fs::create_directory_symlink(outside / "folder", cache / "folderLink");
    fs::create_symlink(outside / "precious.txt", cache / "fileLink");
    fs::create_symlink(dir / "nowhere", cache / "dangling");

    EXPECT_TRUE(RemoveDirectoryRecursively(W(dir / "CACHE"), false));

    EXPECT_TRUE(fs::is_directory(cache));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(cache))
        left.push_back(fs::relative(e.path(), cache));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"sub", "sub/locked.txt"}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"RemoveDirectoryRecursively: 5"});
    EXPECT_EQ(QvTest::ReadFile(outside / "precious.txt"), "keep me");
    EXPECT_EQ(QvTest::ReadFile(outside / "folder/nested.txt"), "keep me too");

    // Once the file is writable again, removal with true deletes the folder itself.
    ASSERT_EQ(::chmod((cache / "sub/locked.txt").c_str(), 0644), 0);
    EXPECT_TRUE(RemoveDirectoryRecursively(W(cache).c_str(), true));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(RemoveDirectoryRecursively(W(dir / "missing"), true)); // nothing there: still true
}

// An administrator may link the cache folder to another disk: emptying it
// empties the linked folder and keeps the link; removing it removes the link
// alone. Either way a link found inside is never followed.
TEST(RemoveDirectoryRecursively, AFolderGivenAsALinkGoesAsALink)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "real/content.txt", "x");
    QvTest::WriteFile(dir / "outside/precious.txt", "keep me");
    fs::create_directory_symlink(dir / "outside", dir / "real/outsideLink");
    fs::create_directory_symlink(dir / "real", dir / "alias");

    // Even with a trailing separator, the alias is removed as a link. The real folder and the link
    // inside it survive.
    EXPECT_TRUE(RemoveDirectoryRecursively(W(dir / "alias") + L"/", true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "alias")));
    EXPECT_TRUE(fs::exists(dir / "real/content.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "real/outsideLink"));

    // Emptying through a link empties the folder where it lies.
    fs::create_directory_symlink(dir / "real", dir / "alias");
    EXPECT_TRUE(RemoveDirectoryRecursively(W(dir / "alias"), false));
    EXPECT_TRUE(fs::is_symlink(dir / "alias"));
    EXPECT_TRUE(fs::is_empty(dir / "real"));
    EXPECT_EQ(QvTest::ReadFile(dir / "outside/precious.txt"), "keep me");
}

// The name matches regardless of case, and a read-only file inside the folder is deleted. A name
// climbing out with ".." is refused. A link is removed, and its target keeps its content and its
// 0444 mode.
TEST(DeleteFileInFolder, DeletesReadOnlyFilesButNothingOutsideTheFolder)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "store/old.jpg", "");
    ASSERT_EQ(::chmod((dir / "store/old.jpg").c_str(), 0444), 0);
    QvTest::WriteFile(dir / "outside.txt", "keep");
    ASSERT_EQ(::chmod((dir / "outside.txt").c_str(), 0444), 0);
    fs::create_symlink(dir / "outside.txt", dir / "store/link.txt");

    DeleteFileInFolder(W(dir / "store"), L"OLD.JPG");
    EXPECT_FALSE(fs::exists(dir / "store/old.jpg"));
    DeleteFileInFolder(W(dir / "store").c_str(), L"..\\outside.txt");
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
    DeleteFileInFolder(W(dir / "store"), L"link.txt"); // the link goes, its target stays as it was
    EXPECT_FALSE(fs::is_symlink(dir / "store/link.txt"));
    EXPECT_EQ(QvTest::ReadFile(dir / "outside.txt"), "keep");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "outside.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(FileLastWriteTime, SetAndReadBack)
{
    FakeLog log;
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Slide.jpg", "");
    const std::string path = S(dir / "Slide.jpg");
    // A time built from Unix seconds and converted to FILETIME, so it can be compared exactly
    // after the round trip.
    const FILETIME when = QvPlatform::ToFileTime(QvPlatform::FileTimeFromUnix(1700000000, 0));
    EXPECT_TRUE(SetFileLastWriteTimeA(path.c_str(), when));
    FILETIME read{};
    // Read back under a differently cased name, which still finds the file.
    EXPECT_TRUE(GetFileLastWriteTimeA(S(dir / "slide.JPG").c_str(), &read));
    EXPECT_EQ(QvPlatform::ToUInt64(read), QvPlatform::ToUInt64(when));
    EXPECT_TRUE(SetFileLastWriteTimeA(path.c_str(), FILETIME{0, 0})); // zero leaves it
    FILETIME wide{};
    EXPECT_TRUE(GetFileLastWriteTimeW((W(dir.path()) + L"/*.jpg").c_str(), &wide)); // first match of a pattern
    EXPECT_EQ(QvPlatform::ToUInt64(wide), QvPlatform::ToUInt64(when));

    // On failure the output keeps its preset value.
    FILETIME untouched{1, 2};
    EXPECT_FALSE(GetFileLastWriteTimeA(S(dir / "gone.jpg").c_str(), &untouched));
    EXPECT_EQ(untouched.dwLowDateTime, 1u);
    EXPECT_FALSE(SetFileLastWriteTimeA(S(dir / "gone.jpg").c_str(), when));
    EXPECT_TRUE(log.lines.empty()); // a file that cannot be opened is not logged
}

TEST(FileVersion, TheProgramItselfHasTheBuiltVersionOtherFilesNone)
{
    std::string expected = QV_VERSION_FOR_TEST;
    for (int dots = static_cast<int>(std::count(expected.begin(), expected.end(), '.')); dots < 3; ++dots)
        expected += ".0";

    ULARGE_INTEGER version{};
    ASSERT_TRUE(GetFileVersionNumberA(ProgramPath().c_str(), &version));
    char text[32];
    ASSERT_EQ(FormatFileVersion(text, sizeof text, version), text);
    EXPECT_EQ(std::string(text), expected);
    // A bare name is looked for beside the program.
    ULARGE_INTEGER byName{};
    EXPECT_TRUE(GetFileVersionNumberW(fs::path(ProgramPath()).filename().wstring().c_str(), &byName));
    EXPECT_EQ(byName.QuadPart, version.QuadPart);

    QvTest::TempDir dir;
    // A file holding only "MZ" has no version. A missing file and an unknown bare name fail too.
    QvTest::WriteFile(dir / "other.exe", "MZ");
    EXPECT_FALSE(GetFileVersionNumberA(S(dir / "other.exe").c_str(), &byName));
    EXPECT_FALSE(GetFileVersionNumberA(S(dir / "missing.exe").c_str(), &byName));
    EXPECT_FALSE(GetFileVersionNumberA("Tavisok.exe", &byName));
}

// Each 32-bit half splits into two 16-bit words, high word first. 0x000A0002 gives "10.2" and
// 0xFFFF0004 gives "65535.4".
TEST(FileVersion, FormatsHighAndLowHalvesAndFailsWhenTooSmall)
{
    ULARGE_INTEGER version{};
    version.u.HighPart = 0x000A0002;
    version.u.LowPart = 0xFFFF0004;
    char text[32];
    EXPECT_STREQ(FormatFileVersion(text, sizeof text, version), "10.2.65535.4");
    char small[8] = "xxxxxxx";
    // "10.2.65535.4" needs 13 with its terminator, so a size of 8 fails, but the buffer is still
    // terminated.
    EXPECT_EQ(FormatFileVersion(small, sizeof small, version), nullptr);
    EXPECT_LT(std::strlen(small), sizeof small); // still terminated within the size
}

// The result is the base, then '/', then the relative part normalised to '/' separators with "."
// and ".." resolved. "..a" and "..." are ordinary names. Empty or "." gives the base itself, and a
// trailing separator is dropped. Absolute, drive-relative and UNC references, or any step above
// the base, give an empty string.
TEST(CombinePathInside, KeepsReferencesInsideTheBase)
{
    QvTest::TempDir dir;
    const fs::path base = dir / "Cache";
    fs::create_directories(base / "Sub");
    const std::string b = S(base);
    const struct {
        const char* relative;
        const char* result; // appended to the base; null: refused
    } cases[] = {
        {"a/b.jpg", "/a/b.jpg"},
        {"a\\b.jpg", "/a/b.jpg"},
        {"./a/../b.jpg", "/b.jpg"},
        {"sub\\..\\sub\\x.png", "/sub/x.png"},
        {"..a/b", "/..a/b"},
        {"a/.../b", "/a/.../b"},
        {"", ""},
        {".", ""},
        {"a/", "/a"},
        {"..", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a\\..\\..\\Cache\\x", nullptr}, // climbs above the base even when it comes back
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
        {"\\\\srv\\share\\x", nullptr},
        {"//srv/share", nullptr},
    };
    for (const auto& c : cases) {
        const std::string expected = c.result ? b + c.result : std::string();
        EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view(c.relative)), expected) << c.relative;
    }
    // The full length of 10 is passed, NUL included. The result is empty, not the base plus "/a".
    EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view("a\0/../../x", 10)), "");
    EXPECT_EQ(CombinePathInside(std::wstring_view(W(base)), std::wstring_view(L"Ärger\\ü.txt")),
              W(base) + L"/Ärger/ü.txt");
    EXPECT_EQ(CombinePathInside(std::wstring_view(W(base)), std::wstring_view(L"..\\ü.txt")), L"");
    // A base written Windows-style keeps its words; the result uses '/'.
    EXPECT_EQ(CombinePathInside(std::string_view(b + "\\"), std::string_view("x")), b + "/x");
}

// A link leading outside the base is refused, even when its target is missing. Its name is found
// regardless of case. A link that stays inside is accepted, and its name is kept in the result.
TEST(CombinePathInside, LinksThatLeadOutOfTheBaseAreRefused)
{
    QvTest::TempDir dir;
    const fs::path base = dir / "base";
    QvTest::WriteFile(dir / "outside/secret.txt", "s");
    fs::create_directories(dir / "outside/deep");
    fs::create_directories(base / "inner/folder");
    fs::create_directory_symlink(dir / "outside", base / "out");
    fs::create_directory_symlink(dir / "outside/deep", base / "deepLink");
    fs::create_directory_symlink(base / "inner", base / "innerLink");
    fs::create_symlink(dir / "outside/new.txt", base / "dangling");
    const std::string b = S(base);

    EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view("out/secret.txt")), "");
    EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view("out/not-yet-there.txt")), "");
    EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view("OUT")), ""); // found without case
    EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view("dangling")), "");
    EXPECT_EQ(CombinePathInside(std::string_view(b), std::string_view("innerLink/folder/x")),
              b + "/innerLink/folder/x");

    // As a whole path: ".." after a link is read by the kernel through the link.
    EXPECT_FALSE(IsPathInsideFolder(std::string_view(b + "/deepLink/../secret.txt"), std::string_view(b)));
    EXPECT_FALSE(IsPathInsideFolder(std::string_view(b + "/deepLink/../missing.txt"), std::string_view(b)));
    EXPECT_TRUE(IsPathInsideFolder(std::string_view(b + "/innerLink/../inner"), std::string_view(b)));

    // The base itself may be a link: what lies below it is inside.
    fs::create_directory_symlink(base, dir / "baseAlias");
    EXPECT_EQ(CombinePathInside(std::string_view(S(dir / "baseAlias")), std::string_view("inner/x")),
              S(dir / "baseAlias") + "/inner/x");
}

// The folder must end at a separator boundary, so "CacheX" is outside "Cache". Trailing separators
// on either side are ignored, and the folder itself counts as inside. Backslashes, case
// differences and ".." are resolved. A drive path and the parent folder are outside.
TEST(IsPathInsideFolder, Table)
{
    QvTest::TempDir dir;
    fs::create_directories(dir / "Cache/Sub");
    const std::string d = S(dir.path());
    const struct {
        std::string path;
        std::string folder;
        bool inside;
    } cases[] = {
        {d + "/Cache/Sub/x", d + "/Cache", true},      {d + "/Cache", d + "/Cache", true},
        {d + "/Cache/", d + "/Cache", true},           {d + "/Cache", d + "/Cache/", true},
        {d + "/CacheX/y", d + "/Cache", false},        {d + "/Cache/../x", d + "/Cache", false},
        {d + "\\cache\\SUB\\x", d + "/Cache", true}, // as the file functions would find it
        {d + "/Cache/Sub/./../y", d + "/Cache", true}, {"/x", "/", true},
        {"C:\\Cache\\x", "C:\\Cache", false},          {d, d + "/Cache", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInsideFolder(std::string_view(c.path), std::string_view(c.folder)), c.inside)
            << c.path << " in " << c.folder;
    // The wide version also matches the folder regardless of case.
    EXPECT_TRUE(
        IsPathInsideFolder(std::wstring_view(W(dir.path()) + L"/Cache/ü"), std::wstring_view(W(dir / "cache"))));

    // Relative paths are taken from the current folder.
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // A relative path is resolved from the current folder, so "a/b" lies inside it and "../a" does
    // not lie inside ".".
    EXPECT_TRUE(IsPathInsideFolder(std::string_view("a/b"), std::string_view(cwd)));
    EXPECT_FALSE(IsPathInsideFolder(std::string_view("../a"), std::string_view(".")));
}
