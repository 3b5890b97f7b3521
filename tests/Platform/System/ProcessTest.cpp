/*
 * Starts real child processes through StartProcess and checks what reaches them: each argument
 * unchanged and never through a shell, the given environment entries laid over the inherited ones,
 * idle scheduling, the working folder, and only the standard descriptors. The tests write small
 * Python or argv-recording programs and read back the files those programs write. The returned
 * HANDLE is waited on with the wait functions from Sync and released with CloseHandle. Exit codes
 * come from GetExitCodeProcess, and a death by signal reads as 128 plus the signal number. A
 * failed start returns null and leaves an error code naming the reason, and SplitCommandLine is
 * checked against quoting and backslash cases.
 */
#include "Platform/System/Process.h"

#include "Platform/System/Sync.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Handle.h"

#include "ArgvRecorder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using QvPlatform::ProcessStart;
using QvPlatform::SplitCommandLine;
using QvPlatform::StartProcess;

namespace {

constexpr DWORD kBound = 20000; // a guard against a hang, never reached by a passing test

// Each Python test runs this absolute path, so it does not depend on PATH.
const char* const kPython = "/usr/bin/python3";

// Starts the program and waits for its end; its exit code.
DWORD RunToEnd(const ProcessStart& start)
{
    HANDLE process = StartProcess(start);
    EXPECT_NE(process, nullptr) << "error " << GetLastError();
    // The all-ones code stands for a start that failed; the EXPECT_NE above has already recorded
    // the failure.
    if (!process) return 0xFFFFFFFF;
    // A hang shows up as WAIT_TIMEOUT after kBound milliseconds instead of a stuck test run.
    EXPECT_EQ(WaitForSingleObject(process, kBound), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    return code;
}

} // namespace

TEST(StartProcess, EveryArgumentArrivesAsGivenWithoutAShell)
{
    QvTest::TempDir dir;
    const fs::path recorder = QvTest::WriteArgvRecorder(dir.path());
    const fs::path out = dir / "argv";
    // Each entry holds something a shell would act on: separators, substitutions, globs, quotes or
    // an expansion. There are also an empty argument, non-ASCII text and a newline. If any of them
    // reached a shell, touch pwned would leave a file in the working folder.
    const std::vector<std::string> arguments = {
        "plain",
        "two words",
        "; touch pwned",
        "$(touch pwned)",
        "`touch pwned`",
        "a|b&c>d<e",
        "*",
        "\"quoted\"",
        "back\\slash",
        "",
        "'single'",
        "caf\u00e9 \u65e5\u672c",
        "$HOME",
        "line\nbreak",
    };
    ProcessStart start;
    start.program = recorder.string();
    // The recorder's first argument is the file it writes, so the comparison below covers only the
    // arguments after it.
    start.arguments = {out.string()};
    start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
    start.workingDirectory = dir.path().string();

    EXPECT_EQ(RunToEnd(start), 0u);
    EXPECT_EQ(QvTest::ReadRecordedArgv(out), arguments);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(StartProcess, TheGivenEnvironmentAndIdleSchedulingReachTheProgram)
{
    QvTest::TempDir dir;
    const fs::path out = dir / "seen";
    // Both variables are set in this process. The child is expected to see QV_TEST_INHERITED
    // unchanged and QV_TEST_REPLACED overridden by the list below.
    QvTest::ScopedEnv inherited("QV_TEST_INHERITED", "kept");
    QvTest::ScopedEnv replaced("QV_TEST_REPLACED", "old");
    ProcessStart start;
    start.program = kPython;
    start.arguments = {"-c",
                       "import os, sys\n"
                       "idle = os.sched_getscheduler(0) == os.SCHED_IDLE\n"
                       "open(sys.argv[1], 'w').write('%s|%s|%s|%d' % (os.environ.get('QV_TEST_INHERITED'), "
                       "os.environ.get('QV_TEST_REPLACED'), os.environ.get('QV_TEST_ADDED'), idle))",
                       out.string()};
    // Only the first '=' splits an entry, so QV_TEST_ADDED gets the value 'a=b c'. A listed name
    // replaces the inherited value, and a new name is added.
    start.environment = {"QV_TEST_REPLACED=new", "QV_TEST_ADDED=a=b c"};
    start.idlePriority = true;
    EXPECT_EQ(RunToEnd(start), 0u);
    EXPECT_EQ(QvTest::ReadFile(out), "kept|new|a=b c|1");

    // With the list empty the child sees only what it inherits ('old', and None for the added
    // name), and the trailing 0 shows normal scheduling.
    start.environment.clear();
    start.idlePriority = false;
    EXPECT_EQ(RunToEnd(start), 0u);
    EXPECT_EQ(QvTest::ReadFile(out), "kept|old|None|0");

    // An entry without '=' and one with an empty name both fail with ERROR_INVALID_PARAMETER.
    for (const char* wrong : {"NO_VALUE", "=value"}) {
        start.environment = {wrong};
        EXPECT_EQ(StartProcess(start), nullptr) << wrong;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(StartProcess, ReportsExitCodesAndSignalsAndTheRunningState)
{
    ProcessStart exits;
    exits.program = kPython;
    exits.arguments = {"-c", "import sys; sys.exit(7)"};
    EXPECT_EQ(RunToEnd(exits), 7u);

    ProcessStart killed;
    killed.program = kPython;
    killed.arguments = {"-c", "import os, signal; os.kill(os.getpid(), signal.SIGTERM)"};
    // A death by signal is mapped to 128 plus the signal number, so SIGTERM (15) gives 143.
    EXPECT_EQ(RunToEnd(killed), 128u + SIGTERM);

    // A program that waits on a named pipe runs until the test lets it go.
    QvTest::TempDir dir;
    const fs::path gate = dir / "gate";
    // Opening a FIFO for reading blocks until a writer opens it, so the child stays alive until
    // the test opens the write end.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    ProcessStart waits;
    waits.program = kPython;
    waits.arguments = {"-c", "import sys; open(sys.argv[1]).read()", gate.string()};
    DWORD pid = 0;
    HANDLE process = StartProcess(waits, &pid);
    ASSERT_NE(process, nullptr);
    // The pid handed back through the second argument matches the one the handle reports.
    EXPECT_EQ(GetProcessId(process), pid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    // While the child runs, its exit code reads STILL_ACTIVE and a zero-time wait times out.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
    const int writer = ::open(gate.c_str(), O_WRONLY); // meets the child's open
    ASSERT_GE(writer, 0);
    ::close(writer); // the child reads end of file and ends
    EXPECT_EQ(WaitForSingleObject(process, kBound), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 0u);
    // Signalled only after the child was reaped: no zombie is left.
    errno = 0;
    // Signal 0 only probes for the process; ESRCH means no process with that pid is left, not even
    // an unreaped one.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    CloseHandle(process);
}

TEST(StartProcess, StartsInTheWorkingFolderWithOnlyTheStandardDescriptors)
{
    QvTest::TempDir dir;
    const fs::path out = dir / "seen";
    // A descriptor of this process without close-on-exec must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are already taken, so a newly opened one is 3 or higher.
    ASSERT_GE(leaked, 3);
    ProcessStart start;
    start.program = kPython;
    // The child stats the leaked descriptor number, which it records as closed if fstat fails, and
    // it also records its working folder.
    start.arguments = {"-c",
                       "import os, sys\n"
                       "try:\n    os.fstat(int(sys.argv[2])); open_fd = 'open'\n"
                       "except OSError:\n    open_fd = 'closed'\n"
                       "open(sys.argv[1], 'w').write(os.getcwd() + '|' + open_fd)",
                       out.string(), std::to_string(leaked)};
    start.workingDirectory = dir.path().string();
    EXPECT_EQ(RunToEnd(start), 0u);
    ::close(leaked);
    // canonical resolves any links in the temporary path, because os.getcwd reports the resolved
    // folder.
    EXPECT_EQ(QvTest::ReadFile(out), fs::canonical(dir.path()).string() + "|closed");
}

TEST(StartProcess, FailuresNameTheirReason)
{
    QvTest::TempDir dir;
    // A file with the execute bit that is neither a binary nor a script with
    // an interpreter line is refused; it is never handed to a shell instead.
    const fs::path notAProgram = dir / "not-a-program";
    QvTest::WriteFile(notAProgram, "touch pwned\n");
    ::chmod(notAProgram.c_str(), 0755);
    const fs::path notExecutable = dir / "not-executable";
    QvTest::WriteFile(notExecutable, "#!/usr/bin/python3\n");
    ::chmod(notExecutable.c_str(), 0644);

    // The cases and the error each one expects are: a missing path or a bare name not found in
    // PATH gives ERROR_FILE_NOT_FOUND, a 0644 file gives ERROR_ACCESS_DENIED, a missing working
    // folder gives ERROR_DIRECTORY, and an empty name or a 10-character name with an embedded NUL
    // gives ERROR_INVALID_PARAMETER.
    const struct {
        std::string program;
        std::string folder;
        DWORD error;
    } cases[] = {
        {(dir / "missing").string(), "", ERROR_FILE_NOT_FOUND},
        {"qv-no-such-program-anywhere", "", ERROR_FILE_NOT_FOUND},
        {notAProgram.string(), dir.path().string(), ERROR_BAD_EXE_FORMAT},
        {notExecutable.string(), "", ERROR_ACCESS_DENIED},
        {kPython, (dir / "no-folder").string(), ERROR_DIRECTORY},
        {"", "", ERROR_INVALID_PARAMETER},
        {std::string("/bin/t\0rue", 10), "", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        ProcessStart start;
        start.program = c.program;
        start.workingDirectory = c.folder;
        // The error is cleared first so that a code left by an earlier case cannot pass the check.
        SetLastError(0);
        EXPECT_EQ(StartProcess(start), nullptr) << c.program;
        EXPECT_EQ(GetLastError(), c.error) << c.program;
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(StartProcess, ABareNameIsFoundInPath)
{
    QvTest::TempDir dir;
    const fs::path out = dir / "argv";
    QvTest::WriteArgvRecorder(dir.path());
    // The recorder's folder comes first in PATH, so the bare name record-argv is found there.
    QvTest::ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    ProcessStart start;
    start.program = "record-argv";
    start.arguments = {out.string(), "found"};
    EXPECT_EQ(RunToEnd(start), 0u);
    EXPECT_EQ(QvTest::ReadRecordedArgv(out), std::vector<std::string>{"found"});
}

TEST(StartProcess, AClosedHandleLeavesTheProgramRunning)
{
    QvTest::TempDir dir;
    const fs::path recorder = QvTest::WriteArgvRecorder(dir.path());
    const fs::path out = dir / "argv";
    ProcessStart start;
    start.program = recorder.string();
    start.arguments = {out.string(), "still ran"};
    DWORD pid = 0;
    HANDLE process = StartProcess(start, &pid);
    ASSERT_NE(process, nullptr);
    // A second handle to wait with: the same object, one more reference.
    process->AddRef();
    HANDLE waiter = process;
    // Closing one reference must neither end the child nor free the object, so the wait on the
    // second reference still sees the exit.
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_EQ(WaitForSingleObject(waiter, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(QvTest::ReadRecordedArgv(out), std::vector<std::string>{"still ran"});
    CloseHandle(waiter);
}

TEST(CurrentProcess, PseudoHandleNamesThisProcess)
{
    EXPECT_EQ(GetProcessId(GetCurrentProcess()), static_cast<DWORD>(::getpid()));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // A null handle names no process, so the id is 0 and the error is ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetProcessId(nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Backslashes are literal except before a quote. There, 2n backslashes give n backslashes and the
// quote opens or closes quoting, while 2n+1 give n backslashes plus a literal quote. Inside
// quotes, a doubled quote is a literal quote, and an unterminated quote runs to the end. For
// example, a\\"b c" is a, one backslash, then the quoted b c, which gives a\b c.
TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    const struct {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\\\"quote", {"\"quote"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"C:\\path\\to\\file", {"C:\\path\\to\\file"}},
        {"\"C:\\folder with blank\\\\\"", {"C:\\folder with blank\\"}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"; rm -rf / $(x)", {";", "rm", "-rf", "/", "$(x)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}
