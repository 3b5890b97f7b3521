/*
 * Tests the shell's string path helpers in their A and W forms: canonicalising, splitting off
 * names and extensions, classifying relative paths and URLs, checking existence, and joining.
 * Inputs mix drive-letter, backslash and Unix forms. The tables show that separators are kept as
 * written rather than converted.
 */
#include "Platform/Files/ShellPath.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
    const char* in;
    const char* out;
};

// Copies the input into a MAX_PATH buffer so that an in-place helper can edit it, which means
// inputs must be shorter than MAX_PATH.
std::string Apply(void (*fn)(char*), const char* in)
{
    char buffer[MAX_PATH];
    std::strcpy(buffer, in);
    fn(buffer);
    return buffer;
}

} // namespace

TEST(PathCanonicalize, RemovesDotElementsAndKeepsTheSeparatorsAsWritten)
{
    // Traced: "A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\.." drops each '.', then name_3 with
    // its '..' and name_4 with its '..', leaving A:\\name_1\\name_2. At a root, as in "C:\\..",
    // the '..' is dropped. With no root, as in "a\\..\\..\\b", the surplus '..' stays, and a path
    // that cancels to nothing becomes ".".
    const Case cases[] = {
        {"D:\\a\\b\\..\\c", "D:\\a\\c"},
        {"A:\\name_1\\.\\name_2\\..\\name_3", "A:\\name_1\\name_3"},
        {"A:\\name_1\\..\\name_2\\.\\name_3", "A:\\name_2\\name_3"},
        {"A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\..", "A:\\name_1\\name_2"},
        {"C:\\..", "C:\\"},
        {"\\..\\x", "\\x"},
        {"/home/u/../v/", "/home/v/"},
        {"D:\\dir\\sub/../x", "D:\\dir/x"},
        {"..\\a", "..\\a"},
        {"a\\..\\..\\b", "..\\b"},
        {"a\\..", "."},
        {"a\\\\b", "a\\b"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        // Prefilled so that an empty result, as for "", proves the output was written.
        char out[MAX_PATH] = "garbage";
        EXPECT_TRUE(PathCanonicalizeA(out, c.in)) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    wchar_t wide[MAX_PATH];
    EXPECT_TRUE(PathCanonicalizeW(wide, L"/ä/ö/../ü"));
    EXPECT_STREQ(wide, L"/ä/ü");

    // One separator plus MAX_PATH characters leaves no room for the terminator in a MAX_PATH
    // buffer, so the call fails with ERROR_FILENAME_EXCED_RANGE.
    const std::string tooLong = "/" + std::string(MAX_PATH, 'x');
    char out[MAX_PATH];
    EXPECT_FALSE(PathCanonicalizeA(out, tooLong.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(PathCanonicalizeA(out, nullptr));
}

TEST(PathRemoveFileSpec, WalksUpToTheRoot)
{
    // Roots stay as they are ("D:\\", "/"), a bare name becomes empty, and "D:x" keeps its drive.
    // For "a/b/", only the trailing separator is removed.
    const Case cases[] = {
        {"D:\\a\\b", "D:\\a"}, {"D:\\a", "D:\\"}, {"D:\\", "D:\\"}, {"/a/b", "/a"},  {"/a", "/"}, {"/", "/"},
        {"a\\b/c", "a\\b"},    {"name", ""},      {"D:x", "D:"},    {"a/b/", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apply([](char* p) { PathRemoveFileSpecA(p); }, c.in), c.out) << c.in;

    char root[] = "/";
    // The return value tells whether anything was removed: "/" is left as it was, giving FALSE,
    // while "x" becomes empty, giving TRUE.
    EXPECT_FALSE(PathRemoveFileSpecA(root));
    char bare[] = "x";
    EXPECT_TRUE(PathRemoveFileSpecA(bare));
    wchar_t wide[] = L"/home/ü/x.txt";
    EXPECT_TRUE(PathRemoveFileSpecW(wide));
    EXPECT_STREQ(wide, L"/home/ü");
}

TEST(PathFindFileName, LastElementExtensionAndStrip)
{
    // A trailing separator stays part of the name, so "C:\\dir\\" gives "dir\\". A URL splits at
    // '/' like a path, and "C:", having no separator, is its own name.
    const Case names[] = {
        {"C:\\dir\\file.txt", "file.txt"},     {"/a/b", "b"}, {"file", "file"}, {"C:\\dir\\", "dir\\"},
        {"http://srv/x/page.htm", "page.htm"}, {"C:", "C:"},  {"a/b\\c", "c"},
    };
    for (const auto& c : names) {
        EXPECT_STREQ(PathFindFileNameA(c.in), c.out) << c.in;
        // PathStripPath leaves in the buffer the same text that PathFindFileName points to.
        EXPECT_EQ(Apply(PathStripPathA, c.in), c.out) << c.in;
    }
    // Only a dot in the last element counts, so "a.b/c" has no extension. The last dot wins, and a
    // name that starts with a dot is all extension.
    const Case extensions[] = {
        {"C:\\dir\\file.txt", ".txt"}, {"a.b/c", ""}, {"archive.tar.gz", ".gz"}, {"noext", ""}, {".bashrc", ".bashrc"},
    };
    for (const auto& c : extensions)
        EXPECT_STREQ(PathFindExtensionA(c.in), c.out) << c.in;
    EXPECT_STREQ(PathFindExtensionW(L"/x/Bild.JPEG"), L".JPEG");
    EXPECT_EQ(PathFindFileNameA(nullptr), nullptr);
}

TEST(PathTests, RelativeUrlAndExists)
{
    // Drive-relative "c:x" counts as absolute, while "" and an address count as relative, and a
    // null pointer is relative as well.
    for (const char* path : {"a\\b", "file.txt", "", "..\\x", "http://x/y"})
        EXPECT_TRUE(PathIsRelativeA(path)) << path;
    for (const char* path : {"\\a", "/home", "C:\\x", "c:x"})
        EXPECT_FALSE(PathIsRelativeA(path)) << path;
    EXPECT_TRUE(PathIsRelativeW(nullptr));

    // A scheme is a letter followed by letters, digits, '+', '-' or '.', and then ':'. A single
    // letter is read as a drive, so "C:\\x" is not a URL.
    for (const char* url : {"http://x", "mailto:a@b", "file:///tmp/x", "qv-chn+x.y:z"})
        EXPECT_TRUE(PathIsURLA(url));
    for (const char* url : {"C:\\x", "www.example.com", "/http://x", "1ab:x", ":x", ""})
        EXPECT_FALSE(PathIsURLA(url));
    EXPECT_TRUE(PathIsURLW(L"https://srv/"));

    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Here.txt", "");
    // The lookup ignores case, and a folder counts as existing.
    EXPECT_TRUE(PathFileExistsA((dir / "HERE.TXT").c_str()));
    EXPECT_TRUE(PathFileExistsW(dir.path().wstring().c_str()));
    EXPECT_FALSE(PathFileExistsA((dir / "gone.txt").c_str()));
    // The failure also leaves ERROR_FILE_NOT_FOUND as the last error.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(PathCombine, JoinsWithTheFoldersSeparatorAndCanonicalises)
{
    const struct {
        const char* folder;
        const char* file;
        const char* out;
    } cases[] = {
        {"D:\\dir", "file.txt", "D:\\dir\\file.txt"},
        {"D:\\dir\\", "..\\x", "D:\\x"},
        {"/data/player", "settings.xml", "/data/player/settings.xml"},
        {"/data/player/", "/etc/x", "/etc/x"},
        {"", "a.txt", "a.txt"},
        {"/data", "", "/data"},
        {"/data", nullptr, "/data"},
        {nullptr, "x", "x"},
    };
    // On success the result pointer is the output buffer. The join uses the folder's separator and
    // canonicalises, so "D:\\dir\\" + "..\\x" gives D:\\x, and an absolute file replaces the
    // folder.
    for (const auto& c : cases) {
        char out[MAX_PATH];
        EXPECT_EQ(PathCombineA(out, c.folder, c.file), out);
        EXPECT_STREQ(out, c.out) << (c.folder ? c.folder : "(null)") << " + " << (c.file ? c.file : "(null)");
    }
    wchar_t wide[MAX_PATH];
    // A reference such as %ProgramData% is joined as plain text, not expanded.
    EXPECT_STREQ(PathCombineW(wide, L"%ProgramData%\\Orvex Slides", L"config.json"),
                 L"%ProgramData%\\Orvex Slides\\config.json");
    char out[MAX_PATH];
    const std::string longName(MAX_PATH, 'n');
    // A result longer than MAX_PATH gives nullptr and leaves the output empty.
    EXPECT_EQ(PathCombineA(out, "/x", longName.c_str()), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(PathCombineA(out, nullptr, nullptr), nullptr);
}

TEST(PathAddExtension, OnlyWhenThereIsNone)
{
    char path[MAX_PATH] = "/cache/picture";
    EXPECT_TRUE(PathAddExtensionA(path, ".jpg"));
    EXPECT_STREQ(path, "/cache/picture.jpg");
    // An existing extension blocks the new one, and the path stays unchanged.
    EXPECT_FALSE(PathAddExtensionA(path, ".png"));
    EXPECT_STREQ(path, "/cache/picture.jpg");
    char dotted[MAX_PATH] = "/ca.che/picture";
    // The dot in the folder name does not count as an extension.
    EXPECT_TRUE(PathAddExtensionA(dotted, ".gif"));
    EXPECT_STREQ(dotted, "/ca.che/picture.gif");
    wchar_t wide[MAX_PATH] = L"x";
    // A null extension is refused without touching the path, so the next call still adds .mp4.
    EXPECT_FALSE(PathAddExtensionW(wide, nullptr));
    EXPECT_TRUE(PathAddExtensionW(wide, L".mp4"));
    EXPECT_STREQ(wide, L"x.mp4");
}
