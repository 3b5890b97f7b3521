// Programs started with an argument vector (posix_spawn), never through a
// shell: each argument reaches the program exactly as given, whatever
// characters it holds. A started program is an object behind a HANDLE that
// the wait functions accept (signalled when the program ends) and that tells
// its exit code, as a Windows process handle does. Ended children are reaped
// by one process-wide watcher thread, so a program started and forgotten
// (its handle closed at once) leaves no zombie behind; a program still
// running when this process ends runs on by itself.
#pragma once

#include "Platform/System/Thread.h"
#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// The calling process's pseudo handle (the value -1, as on Windows); it need
// not be closed, and closing it does nothing.
HANDLE GetCurrentProcess();

// STILL_ACTIVE while the program runs, then its exit status; a program ended
// by a signal reports 128 plus the signal number. The current process's
// pseudo handle reports STILL_ACTIVE.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Ends a started program at once (SIGKILL); its exit code then reads 128
// plus the signal, not the code given. Nothing happens to a program that
// ended already. FALSE with ERROR_INVALID_HANDLE for any handle but a
// started program's (the current process is not ended this way).
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The process id of a started program or of the pseudo handle; 0 with
// ERROR_INVALID_HANDLE for any other handle.
DWORD GetProcessId(HANDLE process);

// Windows priority classes. Here each is a nice value: idle 19, below normal
// 10, normal 0, above normal -5, high -10, realtime -20.
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;

// Gives every thread of the current process (the pseudo handle; any other
// handle fails with ERROR_INVALID_HANDLE) the nice value of the class. On
// Linux the nice value belongs to each thread, so threads running already are
// set one by one, and threads started later inherit it. Fails with
// ERROR_INVALID_PARAMETER for an unknown class and ERROR_ACCESS_DENIED when
// raising the priority is not permitted; a refused thread stops the walk.
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// The class nearest to the calling thread's nice value (normal on a tie);
// 0 with ERROR_INVALID_HANDLE for any handle but the pseudo one.
DWORD GetPriorityClass(HANDLE process);

namespace QvPlatform {

struct ProcessStart {
    // A path (anything holding '/'), or a bare name looked up in PATH.
    std::string program;
    // argv[1...]; argv[0] is the program as given.
    std::vector<std::string> arguments;
    // The folder the program starts in; empty for the caller's.
    std::string workingDirectory;
    // Start in a session of its own, detached from this process's terminal
    // and process group, as a program opened from the desktop would be.
    bool newSession = false;
    // "NAME=value" entries added to (or replacing those of) this process's
    // environment for the program; an entry without '=' is refused
    // (ERROR_INVALID_PARAMETER).
    std::vector<std::string> environment;
    // Run under SCHED_IDLE, which takes the processor only when nothing else
    // wants it (the Windows idle priority class of a started program).
    bool idlePriority = false;
};

// Starts the program with every descriptor above stderr closed, signal
// handlers at their defaults and no signal blocked. Returns its handle (close
// it with CloseHandle; the program is not affected) and, when asked, its id;
// null when it cannot be started, with the last error: ERROR_FILE_NOT_FOUND
// (no such program), ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_BAD_EXE_FORMAT, ERROR_DIRECTORY (no such working folder),
// ERROR_INVALID_PARAMETER (an empty program or a text holding NUL) or the
// system's reason.
HANDLE StartProcess(const ProcessStart& start, DWORD* processId = nullptr);

// The arguments of a Windows command-line text, split by the rules Windows
// programs read their command lines with: blanks and tabs separate outside
// double quotes; a double quote opens or closes a quoted part, and inside one
// two double quotes give one literal quote; 2n backslashes before a quote
// give n backslashes (the quote keeps its meaning), 2n+1 give n backslashes
// and a literal quote; other backslashes stand for themselves.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

} // namespace QvPlatform
