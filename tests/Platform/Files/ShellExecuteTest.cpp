/*
 * Tests ShellExecuteA, ShellExecuteExA and their wide forms. Documents, folders and addresses go
 * to a configurable opener command, programs are started directly with parameters split by the
 * Windows command-line rules, and the "print" verb hands documents to lp. SetUp points the opener
 * at a recorder script through SetShellOpenCommand, and TearDown puts the previous command back,
 * so each test gets a fresh opener that writes "opened" in its own TempDir. Run starts a request,
 * waits on the returned process, and reads back the NUL-separated arguments that the opener, the
 * program or lp recorded. Many cases pass text holding shell words and then check that no "pwned"
 * file appeared, which shows no shell ever ran that text.
 */
#include "Platform/Files/ShellExecute.h"

#include "Platform/System/Process.h"
#include "Platform/System/Sync.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Handle.h"

#include "../System/ArgvRecorder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The value is in milliseconds, as WaitForSingleObject takes it, so the bound is twenty seconds.
constexpr DWORD kBound = 20000; // a guard against a hang, never reached by a passing test

// Documents, folders and addresses go to a recorder in place of xdg-open.
class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder lives in the test's own folder, and the path of its output "opened" is the
        // second word of the opener command, after the recorder itself.
        m_recorder = QvTest::WriteArgvRecorder(m_dir.path());
        // The previous command is kept for TearDown; without it a later test would inherit this
        // recorder, whose folder is deleted along with m_dir.
        m_previous = QvPlatform::SetShellOpenCommand({m_recorder.string(), Out("opened").string()});
    }
    void TearDown() override { QvPlatform::SetShellOpenCommand(m_previous); }

    fs::path Out(const char* name) const { return m_dir / name; }
    const fs::path& Dir() const { return m_dir.path(); }

    // A program that records its arguments into the file "ran".
    fs::path WriteProgram(const char* name)
    {
        const fs::path program = m_dir / name;
        // The record holds the working directory first and then each argument, every one ended by
        // a NUL, in "ran" beside the program. That is why tests read the arguments from index 1.
        QvTest::WriteFile(program, "#!/usr/bin/python3\n"
                                   "import os, sys\n"
                                   "with open(os.path.join(os.path.dirname(sys.argv[0]), 'ran'), 'wb') as out:\n"
                                   "    out.write(os.getcwd().encode() + b'\\0')\n"
                                   "    for argument in sys.argv[1:]:\n"
                                   "        out.write(os.fsencode(argument) + b'\\0')\n");
        ::chmod(program.c_str(), 0755);
        return program;
    }

    // Runs the request, waits for what it started, and answers what the
    // opener or the program recorded.
    std::vector<std::string> Run(SHELLEXECUTEINFOA& info, const char* record)
    {
        // cbSize must match the A record; TheWideFormsAndTheRecordSizeCheck shows that a short
        // size is refused.
        info.cbSize = sizeof info;
        // Asks for the process handle so that the wait below makes sure the recorder has finished
        // writing before the record is read.
        info.fMask |= SEE_MASK_NOCLOSEPROCESS;
        EXPECT_TRUE(ShellExecuteExA(&info)) << "error " << GetLastError();
        // By the shell's convention an hInstApp above 32 means success, and lower values are
        // SE_ERR_ codes.
        EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
        // With no handle nothing was started, so the caller gets an empty record and its
        // comparison fails.
        if (!info.hProcess) return {};
        EXPECT_EQ(WaitForSingleObject(info.hProcess, kBound), WAIT_OBJECT_0);
        // Starts non-zero so that a failed GetExitCodeProcess cannot pass as a clean exit.
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(info.hProcess);
        return QvTest::ReadRecordedArgv(Out(record));
    }

    std::vector<std::string> Open(const std::string& file, const char* directory = nullptr)
    {
        SHELLEXECUTEINFOA info{};
        info.lpVerb = "open";
        info.lpFile = file.c_str();
        info.lpDirectory = directory;
        info.nShow = SW_SHOWNORMAL;
        return Run(info, "opened");
    }

    QvTest::TempDir m_dir;
    fs::path m_recorder;
    std::vector<std::string> m_previous;
};

// The shell packs its SE_ERR_ codes into the handle value, so results are compared as integers.
INT_PTR Result(HINSTANCE instance) { return reinterpret_cast<INT_PTR>(instance); }

} // namespace

TEST_F(ShellExecuteTest, AnAddressReachesTheOpenerAsOneArgument)
{
    // Under a shell, the spaces, ';', '$( )', back-quotes and '|' here would split the text or run
    // commands. The recorder must see the address as one untouched argument.
    const std::string url = "https://example.com/a b;$(touch pwned)&x=`id`|y#frag";
    EXPECT_EQ(Open(url), std::vector<std::string>{url});
    EXPECT_EQ(Open("mailto:someone@example.com"), std::vector<std::string>{"mailto:someone@example.com"});
    // The shell takes these names for web and ftp addresses.
    EXPECT_EQ(Open("www.example.com/page"), std::vector<std::string>{"http://www.example.com/page"});
    EXPECT_EQ(Open("FTP.example.com"), std::vector<std::string>{"ftp://FTP.example.com"});
    // None of the addresses above may have run the touch command.
    EXPECT_FALSE(fs::exists(Dir() / "pwned"));
}

TEST_F(ShellExecuteTest, DocumentsAndFoldersAreOpenedByTheirAbsolutePath)
{
    // The expected names are built on the canonical folder, the same base that the relative opens
    // below receive through lpDirectory.
    const fs::path document = fs::canonical(Dir()) / "Report $(touch pwned); v2.PDF";
    QvTest::WriteFile(document, "%PDF");
    // A document with the execute bit (as on a FAT stick) is opened, not run.
    const fs::path flagged = fs::canonical(Dir()) / "notes.txt";
    QvTest::WriteFile(flagged, "echo pwned > pwned\n");
    ::chmod(flagged.c_str(), 0755);
    fs::create_directory(Dir() / "Folder");
    const std::string base = fs::canonical(Dir()).string();

    // The opener gets exactly one argument, the absolute path, even though the name holds shell
    // words and ';'.
    EXPECT_EQ(Open(document.string()), std::vector<std::string>{document.string()});
    // Quotes around the file are the shell's, not part of the name.
    EXPECT_EQ(Open("\"" + document.string() + "\""), std::vector<std::string>{document.string()});
    EXPECT_EQ(Open(flagged.string()), std::vector<std::string>{flagged.string()});
    // Found without case, Windows separators, relative to the given folder.
    EXPECT_EQ(Open("folder\\..\\REPORT $(touch pwned); V2.pdf", base.c_str()),
              std::vector<std::string>{base + "/Report $(touch pwned); v2.PDF"});
    // A folder found without case goes to the opener just as a document does.
    EXPECT_EQ(Open("FOLDER", base.c_str()), std::vector<std::string>{base + "/Folder"});
    EXPECT_FALSE(fs::exists(Dir() / "pwned"));
}

TEST_F(ShellExecuteTest, AProgramGetsItsParametersByTheWindowsRules)
{
    const fs::path program = WriteProgram("tool");
    fs::create_directory(Dir() / "work");
    const std::string work = fs::canonical(Dir() / "work").string();

    SHELLEXECUTEINFOA info{};
    info.lpFile = program.c_str();
    // The expected split is as follows. Quotes group "two words" and are dropped, and the
    // backslash in a\"b makes its quote literal. ";$(touch" and "pwned)" part at the space, and
    // `id` stays as written. The record begins with work because lpDirectory becomes the program's
    // working directory.
    info.lpParameters = "plain \"two words\" a\\\"b ;$(touch pwned) `id`";
    info.lpDirectory = work.c_str();
    EXPECT_EQ(Run(info, "ran"),
              (std::vector<std::string>{work, "plain", "two words", "a\"b", ";$(touch", "pwned)", "`id`"}));

    // Text after a quoted program comes before the parameters.
    const std::string quoted = "\"" + program.string() + "\" first";
    SHELLEXECUTEINFOA withRest{};
    withRest.lpFile = quoted.c_str();
    withRest.lpParameters = "second";
    // seen[0] is the working directory, the text after the quoted program name comes next as
    // seen[1], and lpParameters follows in seen[2].
    const auto seen = Run(withRest, "ran");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], "first");
    EXPECT_EQ(seen[2], "second");
    EXPECT_FALSE(fs::exists(Dir() / "pwned"));
    // Neither folder in which a shell could have run the command has gained the file.
    EXPECT_FALSE(fs::exists(Dir() / "work" / "pwned"));
}

TEST_F(ShellExecuteTest, ABareProgramNameIsFoundInPath)
{
    WriteProgram("qv-test-tool");
    // ScopedEnv restores PATH when it leaves scope. The test folder comes first, so the bare name
    // resolves to the script written above.
    QvTest::ScopedEnv path("PATH", Dir().string() + ":/usr/bin:/bin");
    SHELLEXECUTEINFOA info{};
    info.lpFile = "qv-test-tool";
    info.lpParameters = "x";
    const auto seen = Run(info, "ran");
    // Two entries: the working directory and the single parameter.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "x");
}

TEST_F(ShellExecuteTest, FailuresGiveTheShellsCodes)
{
    QvTest::WriteFile(Dir() / "document.txt", "text");
    const std::string base = Dir().string();
    // Each row gives the expected result and the matching Win32 error. A missing file in an
    // existing folder gives SE_ERR_FNF, and so does an empty name. A missing folder on the way, a
    // drive letter, a UNC share or a missing lpDirectory gives SE_ERR_PNF. A verb other than open
    // on an address gives SE_ERR_NOASSOC.
    const struct {
        const char* verb;
        std::string file;
        const char* directory;
        INT_PTR result;
        DWORD error;
    } cases[] = {
        {"open", base + "/missing.txt", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {"open", base + "/no-folder/missing.txt", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"open", "C:\\Documents\\report.pdf", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"open", "\\\\server\\share\\report.pdf", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"open", "document.txt", "/no/such/folder", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"open", "", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {"edit", "https://example.com", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
    };
    for (const auto& c : cases) {
        // Cleared so that each row's error check proves its own call set the code.
        SetLastError(0);
        const HINSTANCE result = ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, c.directory, SW_SHOWNORMAL);
        EXPECT_EQ(Result(result), c.result) << c.verb << " " << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
    // None of the failing calls reached the opener, so it never wrote its record.
    EXPECT_FALSE(fs::exists(Out("opened")));

    // Without an opener no program takes documents and addresses.
    QvPlatform::SetShellOpenCommand({(Dir() / "no-opener").string()});
    // Even with a null verb, an address finds nothing to take it.
    EXPECT_EQ(Result(ShellExecuteA(nullptr, nullptr, "https://example.com", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
}

// "print" gives a document to the print spooler: the stand-in lp in PATH
// records its arguments.
TEST_F(ShellExecuteTest, PrintHandsADocumentToTheSpoolersLpAsOneFile)
{
    fs::create_directory(Dir() / "bin");
    const fs::path lp = Dir() / "bin/lp";
    // The script resolves its own location and writes "printed" one folder up, in the test folder
    // beside "opened". Each argument is NUL-ended, and no working directory is written first.
    QvTest::WriteFile(lp, "#!/usr/bin/python3\n"
                          "import os, sys\n"
                          "folder = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))\n"
                          "with open(os.path.join(folder, 'printed'), 'wb') as out:\n"
                          "    for argument in sys.argv[1:]:\n"
                          "        out.write(os.fsencode(argument) + b'\\0')\n");
    ::chmod(lp.c_str(), 0755);
    const std::string base = fs::canonical(Dir()).string();
    // A name that reads as options and shell words stays one file name.
    QvTest::WriteFile(Dir() / "-d evil $(touch pwned).pdf", "%PDF");
    const QvTest::ScopedEnv path("PATH", (Dir() / "bin").string() + ":/usr/bin:/bin");

    SHELLEXECUTEINFOA info{};
    // The verb is matched without case, and the file is found without case inside lpDirectory.
    info.lpVerb = "PRINT";
    info.lpFile = "-D EVIL $(touch pwned).PDF";
    info.lpParameters = "-o landscape";
    info.lpDirectory = base.c_str();
    // lp gets "--", which ends option parsing, followed by the absolute name as spelled on disk.
    // The "-o landscape" parameters are not passed on.
    EXPECT_EQ(Run(info, "printed"), (std::vector<std::string>{"--", base + "/-d evil $(touch pwned).pdf"}));
    EXPECT_FALSE(fs::exists(Dir() / "pwned"));
    // Removed so that the final check proves none of the refused calls printed anything.
    fs::remove(Out("printed"));

    // Only documents print; without lp nothing does.
    const fs::path program = WriteProgram("tool");
    fs::create_directory(Dir() / "folder");
    const struct {
        std::string file;
        INT_PTR result;
        DWORD error;
    } refused[] = {
        {"https://example.com/report.pdf", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {(Dir() / "folder").string(), SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {program.string(), SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {(Dir() / "missing.pdf").string(), SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {"www.example.com", SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : refused) {
        SetLastError(0);
        EXPECT_EQ(Result(ShellExecuteA(nullptr, "print", c.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL)), c.result)
            << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
    // With lp nowhere in PATH, even an existing document has no print action.
    const QvTest::ScopedEnv noSpooler("PATH", "/nonexistent");
    const std::string document = base + "/-d evil $(touch pwned).pdf";
    EXPECT_EQ(Result(ShellExecuteA(nullptr, "print", document.c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
    EXPECT_FALSE(fs::exists(Out("printed")));
    EXPECT_FALSE(fs::exists(Out("opened")));
}

TEST_F(ShellExecuteTest, TheWideFormsAndTheRecordSizeCheck)
{
    // The name holds non-ASCII characters. It is written on disk as UTF-8, passed to the call as
    // UTF-16, and must reach the opener as the same UTF-8 bytes.
    const fs::path document = fs::canonical(Dir()) / "caf\u00e9 \u65e5\u672c.txt";
    QvTest::WriteFile(document, "text");
    const std::wstring file = QvPlatform::Utf8ToWide(document.string());
    SHELLEXECUTEINFOW info{};
    // Set by hand here, because Run only takes the A record.
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = file.c_str();
    ASSERT_TRUE(ShellExecuteExW(&info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kBound), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    EXPECT_EQ(QvTest::ReadRecordedArgv(Out("opened")), std::vector<std::string>{document.string()});

    // The folder /no/such does not exist, so the wide form also answers SE_ERR_PNF rather than
    // SE_ERR_FNF.
    EXPECT_EQ(Result(ShellExecuteW(nullptr, L"open", L"/no/such/file.txt", nullptr, nullptr, SW_SHOW)), SE_ERR_PNF);

    SHELLEXECUTEINFOA wrong{};
    // A record one byte short of the A size is refused with ERROR_INVALID_PARAMETER, even though
    // its address would otherwise open.
    wrong.cbSize = sizeof wrong - 1;
    wrong.lpFile = "https://example.com";
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExA(&wrong));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
