/*
 * Tests NativePath, which takes a path written with either separator and in any letter case and
 * returns the spelling found on disk, after resolving '..' on the text. It also tests the
 * text-only helpers NormalizePath, IsForeignRootedPath and PreferredSeparator. Each case builds
 * files in a QvTest::TempDir and compares the result with paths built from that folder's own
 * spelling. When a path has no native form, NativePath answers something that tests false, and for
 * drive-letter, UNC and empty input it sets ERROR_PATH_NOT_FOUND.
 */
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using QvPlatform::NativePath;

TEST(NativePath, FindsEveryFolderAndTheFileWithoutCaseAndTakesEitherSeparator)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Media/Images/Photo.JPG", "x");
    QvTest::WriteFile(dir / "Media/Ärger.txt", "y");
    const std::string root = dir.path().string();

    // Each of the three elements differs only in case from the file written above, and the
    // backslashes come back as '/'.
    EXPECT_EQ(NativePath(root + "\\media\\IMAGES\\photo.jpg"), root + "/Media/Images/Photo.JPG");
    EXPECT_EQ(NativePath(root + "/MEDIA/ärger.TXT"), root + "/Media/Ärger.txt");
    // ".." on the text, as Windows reads it, then the lookup.
    EXPECT_EQ(NativePath(root + "/media/nothing/../images"), root + "/Media/Images");
    // Right case: returned as written (separators mapped), nothing listed.
    EXPECT_EQ(NativePath(root + "\\Media/Images"), root + "/Media/Images");
    // A trailing separator stays.
    EXPECT_EQ(NativePath(root + "/media/"), root + "/Media/");
}

TEST(NativePath, KeepsTheSpellingOfAMissingTailBelowAFolderFoundWithoutCase)
{
    QvTest::TempDir dir;
    fs::create_directories(dir / "Cache");
    const std::string root = dir.path().string();
    // Cache is found as Cache, but "New Folder" and "File.TXT" do not exist, so they keep the
    // spelling given instead of making the call fail.
    EXPECT_EQ(NativePath(root + "/CACHE/New Folder/File.TXT"), root + "/Cache/New Folder/File.TXT");
    // The first element below the root is missing, so nothing below it is looked up and the whole
    // path comes back unchanged.
    EXPECT_EQ(NativePath(root + "/missing/Cache"), root + "/missing/Cache");
}

TEST(NativePath, DotDotAfterAnExistingLinkIsLeftToTheKernel)
{
    QvTest::TempDir dir;
    fs::create_directories(dir / "outside/deep");
    fs::create_directories(dir / "base");
    QvTest::WriteFile(dir / "outside/Target.txt", "t");
    fs::create_directory_symlink(dir / "outside/deep", dir / "base/link");
    const std::string root = dir.path().string();
    // The same file the kernel would open for the path as written.
    const auto native = NativePath(root + "/base/LINK/../target.txt");
    ASSERT_TRUE(native);
    // LINK is corrected to link, but '..' stays in the text. Folding it away would give
    // base/target.txt, while the kernel follows the link to outside/deep, goes up to outside and
    // finds Target.txt there.
    EXPECT_EQ(*native, root + "/base/link/../Target.txt");
    EXPECT_EQ(QvTest::ReadFile(*native), "t");
}

TEST(NativePath, PrefersTheExactNameAndChoosesAmongCaseVariantsInAFixedOrder)
{
    QvTest::TempDir dir;
    for (const char* name : {"data", "DATA", "Data"})
        QvTest::WriteFile(dir / name, name);
    const std::string root = dir.path().string();
    EXPECT_EQ(NativePath(root + "/Data"), root + "/Data");
    // dATA matches all three names. In byte order 'D' sorts before 'd' and 'A' before 'a', so DATA
    // < Data < data and DATA is chosen.
    EXPECT_EQ(NativePath(root + "/dATA"), root + "/DATA"); // the smallest name
}

TEST(NativePath, DriveLetterUncAndEmptyPathsAreMissing)
{
    for (const char* path : {"C:\\Program Files\\x", "c:/x", "D:", "\\\\server\\share\\x", "//server/share", ""}) {
        // Cleared first so that the check below proves this call set the code.
        SetLastError(0);
        EXPECT_FALSE(NativePath(std::string_view(path))) << path;
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << path;
    }
    EXPECT_FALSE(NativePath(std::wstring_view(L"E:\\media")));
    // A view whose length of 3 takes in an embedded NUL is refused.
    EXPECT_FALSE(NativePath(std::string_view("a\0b", 3)));
}

TEST(NativePath, WideForm)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Köln.txt", "x");
    const auto native = NativePath(std::wstring_view((dir.path().wstring() + L"\\KÖLN.TXT")));
    EXPECT_EQ(native, (dir / "Köln.txt").string());
}

TEST(NormalizePath, Table)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},
        {"a\\b\\..\\..\\..\\c", "../c"},
        {"/../x", "/x"},
        {"./a/./b/", "a/b/"},
        {"a//b", "a/b"},
        {"a/..", "."},
        {"/", "/"},
        {"", "."},
        {"/a/b/..", "/a"},
        {"../..", "../.."},
        {"\\x\\", "/x/"},
        {"a/b/./", "a/b"},
    };
    // Traced: in "a\\b\\..\\..\\..\\c" the first '..' pops b and the second pops a; the third has
    // nothing to pop, so it stays, giving "../c". At a root, as in "/../x", the extra '..' is
    // dropped instead. A trailing separator survives unless the last element was ".", as
    // "./a/./b/" and "a/b/./" show.
    for (const auto& c : cases)
        EXPECT_EQ(QvPlatform::NormalizePath(c.in), c.out) << c.in;
}

TEST(PathSeparators, ForeignRootsAndPreferredKind)
{
    // A foreign root is a letter followed by ':' or a doubled leading separator of either kind.
    // "1:x" fails because its first character is not a letter, and "ab:c" fails because ':' is not
    // second.
    EXPECT_TRUE(QvPlatform::IsForeignRootedPath(std::string_view("z:")));
    EXPECT_TRUE(QvPlatform::IsForeignRootedPath(std::string_view("\\\\srv")));
    EXPECT_TRUE(QvPlatform::IsForeignRootedPath(std::wstring_view(L"/\\srv")));
    EXPECT_FALSE(QvPlatform::IsForeignRootedPath(std::string_view("/home")));
    EXPECT_FALSE(QvPlatform::IsForeignRootedPath(std::string_view("1:x")));
    EXPECT_FALSE(QvPlatform::IsForeignRootedPath(std::string_view("ab:c")));

    // A path that uses only backslashes gets '\\'. Once '/' appears anywhere, or when there is no
    // separator at all, the answer is '/'.
    EXPECT_EQ(QvPlatform::PreferredSeparator(std::string_view("D:\\dir")), '\\');
    EXPECT_EQ(QvPlatform::PreferredSeparator(std::string_view("D:\\dir/x")), '/');
    EXPECT_EQ(QvPlatform::PreferredSeparator(std::string_view("dir")), '/');
    EXPECT_EQ(QvPlatform::PreferredSeparator(std::wstring_view(L"a\\b")), L'\\');
}
