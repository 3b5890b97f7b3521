/*
 * Tests SHFileOperationA and SHFileOperationW for copy, move, delete and rename on real folders.
 * SetUp builds the same tree each time: src with two files, a Sub folder, and a link to a sibling
 * folder outside. The secret file in outside lets each test check that no operation followed the
 * link. Operate wraps one call with the quiet flags, List builds the NUL-separated name lists the
 * record expects, and Tree lists a folder with its links kept as links so whole trees can be
 * compared. Results are checked as the shell's DE_ codes or as Win32 error numbers.
 */
#include "Platform/Files/ShellFileOperation.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>

namespace fs = std::filesystem;
using QvTest::ReadFile;
using QvTest::WriteFile;

namespace {

// Together these flags stop every prompt and progress window, so the call runs unattended and no
// confirmation can make it abort.
constexpr FILEOP_FLAGS kQuiet = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// A list of names in the shell's form: each ended by a NUL, the list by another.
std::string List(std::initializer_list<std::string> names)
{
    // Example: {"a", "b"} gives "a\0b\0", and the NUL that c_str() adds ends the list as
    // "a\0b\0\0".
    std::string list;
    for (const std::string& name : names)
        list += name + '\0';
    return list; // c_str() adds the closing NUL
}

int Operate(UINT function, const std::string& from, const std::string& to, FILEOP_FLAGS flags = kQuiet)
{
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = function;
    operation.pFrom = from.c_str();
    // An empty destination means none: pTo is left null, as delete expects and as the
    // missing-destination failure case needs.
    operation.pTo = to.empty() ? nullptr : to.c_str();
    operation.fFlags = flags;
    // Preset to TRUE so that the check after the call shows the function cleared the flag, rather
    // than never writing it.
    operation.fAnyOperationsAborted = TRUE;
    const int result = SHFileOperationA(&operation);
    EXPECT_FALSE(operation.fAnyOperationsAborted);
    return result;
}

// Every entry below the folder, relative, folders ending with '/'; links as "name -> target".
std::set<std::string> Tree(const fs::path& folder)
{
    std::set<std::string> entries;
    // The default directory options do not follow directory links. A link is therefore listed once
    // as "name -> target", and the files of its target are not listed.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // generic_string gives '/' separators, which match the expected sets.
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (it->is_symlink())
            entries.insert(relative + " -> " + fs::read_symlink(it->path()).string());
        else
            entries.insert(relative + (it->is_directory() ? "/" : ""));
    }
    return entries;
}

class ShellFileOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_dir / "src" / "a.txt", "A");
        WriteFile(m_dir / "src" / "b.log", "B");
        WriteFile(m_dir / "src" / "Sub" / "c.txt", "C");
        WriteFile(m_dir / "outside" / "secret", "S");
        // src/link points at outside, whose secret file must survive every test.
        fs::create_symlink(m_dir / "outside", m_dir / "src" / "link");
    }

    // Appends a relative name to the test folder. The name may hold '/', '\\', '*' or '..', which
    // pass through to the call as written.
    std::string P(const char* relative) const { return (m_dir / relative).string(); }
    const fs::path& Dir() const { return m_dir.path(); }

    QvTest::TempDir m_dir;
};

} // namespace

TEST_F(ShellFileOperationTest, CopiesAFolderTreeIntoAnExistingFolderKeepingLinksAsLinks)
{
    fs::create_directory(Dir() / "dst");
    // dst already exists, so src is copied to dst/src rather than becoming dst.
    EXPECT_EQ(Operate(FO_COPY, List({P("src")}), List({P("dst")})), 0);
    const std::set<std::string> expected = {
        "src/", "src/a.txt", "src/b.log", "src/Sub/", "src/Sub/c.txt", "src/link -> " + (Dir() / "outside").string(),
    };
    // The link is recreated with its target unchanged, not replaced by a copy of outside.
    EXPECT_EQ(Tree(Dir() / "dst"), expected);
    EXPECT_EQ(ReadFile(Dir() / "dst" / "src" / "Sub" / "c.txt"), "C");
    // outside still holds only its one file.
    EXPECT_EQ(Tree(Dir() / "outside"), std::set<std::string>{"secret"});
}

TEST_F(ShellFileOperationTest, CopiesAFolderAsTheAgentDoes)
{
    // The target does not exist: it becomes the copy.
    EXPECT_EQ(Operate(FO_COPY, List({P("src")}), List({P("copy")})), 0);
    // The copy equals the source tree, link entry included.
    EXPECT_EQ(Tree(Dir() / "copy"), Tree(Dir() / "src"));
    // It exists: "src\*" copies the contents into it, replacing what is there.
    WriteFile(Dir() / "copy" / "a.txt", "old");
    WriteFile(Dir() / "copy" / "own.txt", "kept");
    // own.txt, which src does not have, is left alone while a.txt is overwritten.
    EXPECT_EQ(Operate(FO_COPY, List({P("src") + "\\*"}), List({P("copy")})), 0);
    EXPECT_EQ(ReadFile(Dir() / "copy" / "a.txt"), "A");
    EXPECT_EQ(ReadFile(Dir() / "copy" / "own.txt"), "kept");
    EXPECT_EQ(ReadFile(Dir() / "copy" / "Sub" / "c.txt"), "C");
}

TEST_F(ShellFileOperationTest, CopiesFilesByNameWildcardAndList)
{
    // With one source and a destination that does not exist, the destination is the new file's
    // name, and its missing parent "new" is created.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt")}), List({P("new/renamed.txt")})), 0);
    EXPECT_EQ(ReadFile(Dir() / "new" / "renamed.txt"), "A");

    // Several sources or a wildcard: the destination is a folder, created when missing.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt"), P("src/b.log")}), List({P("many")})), 0);
    EXPECT_EQ(Tree(Dir() / "many"), (std::set<std::string>{"a.txt", "b.log"}));
    // The pattern matches without case, so *.TXT takes a.txt. Neither b.log nor the Sub folder
    // matches.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/*.TXT")}), List({P("wild")})), 0);
    EXPECT_EQ(Tree(Dir() / "wild"), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(Operate(FO_COPY, List({P("src/*.none")}), List({P("none")})), 0); // nothing matched: no failure

    // One destination per source.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt"), P("src/b.log")}), List({P("one.txt"), P("two.log")}),
                      kQuiet | FOF_MULTIDESTFILES),
              0);
    EXPECT_EQ(ReadFile(Dir() / "one.txt"), "A");
    EXPECT_EQ(ReadFile(Dir() / "two.log"), "B");
    // With FOF_MULTIDESTFILES, two sources need two destinations; giving only one returns
    // DE_MANYSRC1DEST.
    EXPECT_EQ(
        Operate(FO_COPY, List({P("src/a.txt"), P("src/b.log")}), List({P("only.txt")}), kQuiet | FOF_MULTIDESTFILES),
        DE_MANYSRC1DEST);

    // Found without case, written with backslashes.
    EXPECT_EQ(Operate(FO_COPY, List({P("SRC\\sub\\C.TXT")}), List({P("found.txt")})), 0);
    EXPECT_EQ(ReadFile(Dir() / "found.txt"), "C");
}

TEST_F(ShellFileOperationTest, FilesOnlyAndNoRecursionLeaveFoldersOut)
{
    // FOF_FILESONLY leaves out both the Sub folder and the folder link.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/*")}), List({P("files")}), kQuiet | FOF_FILESONLY), 0);
    EXPECT_EQ(Tree(Dir() / "files"), (std::set<std::string>{"a.txt", "b.log"}));
    // FOF_NORECURSION copies src's own files into the new folder and skips Sub and the link.
    EXPECT_EQ(Operate(FO_COPY, List({P("src")}), List({P("flat")}), kQuiet | FOF_NORECURSION), 0);
    EXPECT_EQ(Tree(Dir() / "flat"), (std::set<std::string>{"a.txt", "b.log"}));
}

TEST_F(ShellFileOperationTest, CollisionsAndCopiesOntoThemselves)
{
    // Copying a file into the folder that already holds it would land on the file itself, so the
    // call returns DE_SAMEFILE.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt")}), List({P("src")})), DE_SAMEFILE);
    // With FOF_RENAMEONCOLLISION the first copy becomes "a - Copy.txt". The second finds that name
    // taken and becomes "a - Copy (2).txt".
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt")}), List({P("src")}), kQuiet | FOF_RENAMEONCOLLISION), 0);
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt")}), List({P("src")}), kQuiet | FOF_RENAMEONCOLLISION), 0);
    EXPECT_EQ(ReadFile(Dir() / "src" / "a - Copy.txt"), "A");
    EXPECT_EQ(ReadFile(Dir() / "src" / "a - Copy (2).txt"), "A");

    WriteFile(Dir() / "target.txt", "old");
    // An existing destination file is replaced without asking, because kQuiet includes
    // FOF_NOCONFIRMATION.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/b.log")}), List({P("target.txt")})), 0);
    EXPECT_EQ(ReadFile(Dir() / "target.txt"), "B");

    // A folder cannot be copied into its own subtree, and nothing is created before the refusal.
    EXPECT_EQ(Operate(FO_COPY, List({P("src")}), List({P("src/Sub")})), DE_DESTSUBTREE);
    EXPECT_FALSE(fs::exists(Dir() / "src" / "Sub" / "src"));
    // The paired destinations make target.txt the name for the copied folder, but it is a file, so
    // the call returns DE_FLDDESTISFILE.
    EXPECT_EQ(Operate(FO_COPY, List({P("src")}), List({P("target.txt")}), kQuiet | FOF_MULTIDESTFILES),
              DE_FLDDESTISFILE);
}

TEST_F(ShellFileOperationTest, MovesFilesAndMergesFolders)
{
    EXPECT_EQ(Operate(FO_MOVE, List({P("src/a.txt")}), List({P("moved.txt")})), 0);
    EXPECT_FALSE(fs::exists(Dir() / "src" / "a.txt"));
    EXPECT_EQ(ReadFile(Dir() / "moved.txt"), "A");

    WriteFile(Dir() / "merge" / "Sub" / "d.txt", "D");
    WriteFile(Dir() / "merge" / "Sub" / "c.txt", "old");
    // merge/Sub already exists, so src/Sub is merged into it. c.txt is replaced by the source's
    // copy, d.txt stays, and the source folder is gone.
    EXPECT_EQ(Operate(FO_MOVE, List({P("src/Sub")}), List({P("merge")})), 0);
    EXPECT_FALSE(fs::exists(Dir() / "src" / "Sub"));
    EXPECT_EQ(Tree(Dir() / "merge"), (std::set<std::string>{"Sub/", "Sub/c.txt", "Sub/d.txt"}));
    EXPECT_EQ(ReadFile(Dir() / "merge" / "Sub" / "c.txt"), "C");

    // Moving a file onto its own path is refused with DE_SAMEFILE.
    EXPECT_EQ(Operate(FO_MOVE, List({P("moved.txt")}), List({P("moved.txt")})), DE_SAMEFILE);
}

TEST_F(ShellFileOperationTest, DeletesFilesFoldersAndLinksButNotWhatLinksPointTo)
{
    // *.txt matches only names in src itself, so Sub/c.txt is not touched.
    EXPECT_EQ(Operate(FO_DELETE, List({P("src/*.txt")}), ""), 0);
    EXPECT_FALSE(fs::exists(Dir() / "src" / "a.txt"));
    EXPECT_TRUE(fs::exists(Dir() / "src" / "b.log"));
    // Even with FOF_ALLOWUNDO, deleting a link removes only the link.
    EXPECT_EQ(Operate(FO_DELETE, List({P("src/link")}), "", kQuiet | FOF_ALLOWUNDO), 0);
    // symlink_status checks the link itself; exists would look through it at the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir() / "src" / "link")));
    EXPECT_EQ(ReadFile(Dir() / "outside" / "secret"), "S");
    fs::create_symlink(Dir() / "outside", Dir() / "src" / "Sub" / "link");
    // A trailing backslash names the folder itself. The whole tree goes, including the new link in
    // Sub, while outside keeps its file.
    EXPECT_EQ(Operate(FO_DELETE, List({P("src\\")}), ""), 0);
    EXPECT_FALSE(fs::exists(Dir() / "src"));
    EXPECT_EQ(ReadFile(Dir() / "outside" / "secret"), "S");
}

TEST_F(ShellFileOperationTest, ASourceEndingInDotsNamesTheFolderItLeadsTo)
{
    // "src\Sub\.." is "src", as Windows reads it: copied under its own name,
    // never onto the destination's parent.
    fs::create_directory(Dir() / "dst");
    // The source resolves to src before the copy, so the name placed in dst is "src".
    EXPECT_EQ(Operate(FO_COPY, List({P("src/Sub/..")}), List({P("dst")})), 0);
    EXPECT_EQ(ReadFile(Dir() / "dst" / "src" / "a.txt"), "A");
    EXPECT_FALSE(fs::exists(Dir() / "a.txt"));

    // Deleting it takes the whole folder, and only it.
    EXPECT_EQ(Operate(FO_DELETE, List({P("dst/src/.")}), ""), 0);
    EXPECT_FALSE(fs::exists(Dir() / "dst" / "src"));
    EXPECT_TRUE(fs::exists(Dir() / "dst"));
    // Mixed separators are read the same way. Only src goes, and the link into outside is removed,
    // not followed.
    EXPECT_EQ(Operate(FO_DELETE, List({P("src/Sub\\..")}), ""), 0);
    EXPECT_FALSE(fs::exists(Dir() / "src"));
    EXPECT_EQ(ReadFile(Dir() / "outside" / "secret"), "S");
}

TEST_F(ShellFileOperationTest, RenamesOneEntry)
{
    // The folder is renamed together with its contents.
    EXPECT_EQ(Operate(FO_RENAME, List({P("src/Sub")}), List({P("src/Renamed")})), 0);
    EXPECT_EQ(ReadFile(Dir() / "src" / "Renamed" / "c.txt"), "C");
    // Rename never replaces anything: an existing target gives ERROR_ALREADY_EXISTS, and b.log
    // keeps its content.
    EXPECT_EQ(Operate(FO_RENAME, List({P("src/a.txt")}), List({P("src/b.log")})),
              static_cast<int>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadFile(Dir() / "src" / "b.log"), "B");
    // A rename that changes only the case is allowed and is not taken as a collision.
    EXPECT_EQ(Operate(FO_RENAME, List({P("src/a.txt")}), List({P("src/A.TXT")})), 0); // case only
    EXPECT_TRUE(fs::exists(Dir() / "src" / "A.TXT"));
    // Neither a wildcard nor a list of sources can be renamed to a single name.
    EXPECT_EQ(Operate(FO_RENAME, List({P("src/*.log")}), List({P("x.log")})), DE_MANYSRC1DEST);
    EXPECT_EQ(Operate(FO_RENAME, List({P("src/b.log"), P("src/A.TXT")}), List({P("x")})), DE_MANYSRC1DEST);
}

TEST_F(ShellFileOperationTest, FailuresAndTheirCodes)
{
    // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder
    // gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/missing.txt")}), List({P("x")})), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Operate(FO_COPY, List({P("nowhere/missing.txt")}), List({P("x")})),
              static_cast<int>(ERROR_PATH_NOT_FOUND));
    // A drive-letter path has no native form here, so it counts as a missing path. A wildcard
    // inside a missing folder does too.
    EXPECT_EQ(Operate(FO_DELETE, List({"C:\\Windows\\Temp\\x.txt"}), ""), static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Operate(FO_DELETE, List({P("nowhere/*")}), ""), static_cast<int>(ERROR_PATH_NOT_FOUND));
    // Both a copy without a destination and a function code that is none of the four FO_
    // operations are invalid parameters.
    EXPECT_EQ(Operate(FO_COPY, List({P("src/a.txt")}), ""), static_cast<int>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Operate(7, List({P("src/a.txt")}), List({P("x")})), static_cast<int>(ERROR_INVALID_PARAMETER));
    // Deleting the root is refused with DE_INVALIDFILES.
    EXPECT_EQ(Operate(FO_DELETE, List({"/"}), ""), DE_INVALIDFILES);
    EXPECT_EQ(SHFileOperationA(nullptr), static_cast<int>(ERROR_INVALID_PARAMETER));
    // A record left all empty has a null pFrom, which is also an invalid parameter.
    SHFILEOPSTRUCTA empty{};
    empty.wFunc = FO_DELETE;
    EXPECT_EQ(SHFileOperationA(&empty), static_cast<int>(ERROR_INVALID_PARAMETER));
    // The first failure ends the operation; what came before stays done.
    EXPECT_EQ(Operate(FO_DELETE, List({P("src/a.txt"), P("src/missing"), P("src/b.log")}), ""),
              static_cast<int>(ERROR_FILE_NOT_FOUND));
    // a.txt, listed before the failing name, is gone, while b.log, listed after it, is untouched.
    EXPECT_FALSE(fs::exists(Dir() / "src" / "a.txt"));
    EXPECT_TRUE(fs::exists(Dir() / "src" / "b.log"));
}

TEST_F(ShellFileOperationTest, TheWideForm)
{
    // Appending L'\0' in front of c_str's own terminator gives the double NUL that the list form
    // needs.
    const std::wstring from = QvPlatform::Utf8ToWide(P("src/a.txt")) + L'\0';
    const std::wstring to = QvPlatform::Utf8ToWide(P("caf\u00e9.txt")) + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = kQuiet;
    EXPECT_EQ(SHFileOperationW(&operation), 0);
    EXPECT_EQ(ReadFile(Dir() / "caf\u00e9.txt"), "A");
}
