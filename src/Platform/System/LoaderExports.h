// System functions that newer Windows versions added and that callers reach
// by name through the module table (Module.h): memory status, the memory
// counters of the process, the execution state that keeps the display on,
// and the permission to take the foreground. RegisterLoaderExports offers
// them, and the shell-folder functions, under their Windows modules. What
// has no form here (desktops, layered windows, window animation, locking
// the foreground) is not offered, so callers take their "missing function"
// path.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <functional>

// ---- memory ------------------------------------------------------------------

struct MEMORYSTATUSEX {
    DWORD dwLength; // must be sizeof(MEMORYSTATUSEX)
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

// From /proc/meminfo: physical memory is MemTotal and MemAvailable (MemFree,
// Buffers and Cached on kernels without it); the "page file" is the commit
// limit Windows means by it, memory plus swap (total and available); the
// load is the used share of physical memory in percent. Virtual memory is
// the user address space (the address-space limit when one is set) and what
// this process has not mapped of it; the extended figure is always 0, as on
// Windows. FALSE with ERROR_INVALID_PARAMETER when dwLength is wrong, or the
// reason when /proc/meminfo cannot be read.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

struct PROCESS_MEMORY_COUNTERS {
    DWORD cb; // the record's size
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};
using PPROCESS_MEMORY_COUNTERS = PROCESS_MEMORY_COUNTERS*;

// The counters of the calling process (its pseudo handle, Process.h): the
// working set is the resident size and its peak the high-water mark, the page
// faults are the minor and major faults, the page-file usage is the private
// data and stack size (/proc/self/statm), its peak the largest value this
// call has reported; there are no pool quotas here (0). Other processes
// answer FALSE with ERROR_ACCESS_DENIED; a size below the record's gives
// ERROR_INSUFFICIENT_BUFFER.
BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size);

// ---- execution state -----------------------------------------------------------

using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_USER_PRESENT = 0x00000004;
constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// Records what the calling thread asks for. With ES_CONTINUOUS the flags
// become the thread's lasting request (until its next continuous call or its
// end); without it the call is a one-shot request that resets the idle
// timers and leaves the lasting request as it was. Returns the thread's
// previous state (ES_CONTINUOUS alone before its first continuous call), or
// 0 with ERROR_INVALID_PARAMETER for ES_USER_PRESENT or an unknown bit.
// Whoever keeps the display on (the desktop layer) reads the process's
// requests from GetRequestedExecutionState or is told by the listener.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// ---- foreground ------------------------------------------------------------------

constexpr DWORD ASFW_ANY = 0xFFFFFFFF;

// Windows lets only the foreground process hand on the right to take the
// foreground; the window managers here have no such right to hand on, so the
// permission is always there: TRUE for ASFW_ANY or a running process, FALSE
// with ERROR_INVALID_PARAMETER for a process id that does not exist.
BOOL AllowSetForegroundWindow(DWORD processId);

// ---- records of the functions that have no form here -----------------------
//
// Desktops, layered windows, window animation, window information and
// locking the foreground are reached only by name; these are the types their
// callers pass, so that their code compiles.

using ACCESS_MASK = DWORD;
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM parameter);

struct WINDOWINFO {
    DWORD cbSize;
    RECT rcWindow;
    RECT rcClient;
    DWORD dwStyle;
    DWORD dwExStyle;
    DWORD dwWindowStatus;
    UINT cxWindowBorders;
    UINT cyWindowBorders;
    ATOM atomWindowType;
    WORD wCreatorVersion;
};
using PWINDOWINFO = WINDOWINFO*;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

// LockSetForegroundWindow's codes.
constexpr UINT LSFW_LOCK = 1;
constexpr UINT LSFW_UNLOCK = 2;

namespace QvPlatform {

// The lasting requests of all live threads combined (ES_SYSTEM_REQUIRED,
// ES_DISPLAY_REQUIRED, ES_AWAYMODE_REQUIRED; never ES_CONTINUOUS).
EXECUTION_STATE GetRequestedExecutionState();

// Called after every successful SetThreadExecutionState, on the calling
// thread and outside any lock, with the combined lasting requests and whether
// the call was a one-shot request. Replaces the previous listener; an empty
// function removes it.
using ExecutionStateListener = std::function<void(EXECUTION_STATE requested, bool oneShot)>;
void SetExecutionStateListener(ExecutionStateListener listener);

// Offers the functions above, and SHGetFolderPathA/W, under kernel32, psapi,
// user32, shfolder and shell32, as the function loader looks them up.
// Registration is explicit, since static initialisers in a static library
// are dropped by the linker when nothing else in their file is used; calling
// it again does no harm.
void RegisterLoaderExports();

} // namespace QvPlatform
