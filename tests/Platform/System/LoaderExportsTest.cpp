/*
 * Checks Windows system functions answered from Linux data, and the loader table that exposes
 * them. Memory status is compared with sysconf, and process counters are checked for this process
 * only. SetThreadExecutionState keeps one lasting request per thread, combines them, and reports
 * each change to a listener. AllowSetForegroundWindow accepts running processes.
 * RegisterLoaderExports makes some names reachable through LoadLibraryA and GetProcAddress, while
 * the others give null with ERROR_PROC_NOT_FOUND.
 */
#include "Platform/System/LoaderExports.h"

#include "Platform/System/Module.h"
#include "Platform/System/Process.h"
#include "Platform/System/ShellFolders.h"
#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>
#include <vector>

TEST(GlobalMemoryStatusEx, DescribesMemoryConsistently)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    const ULONGLONG pages = static_cast<ULONGLONG>(::sysconf(_SC_PHYS_PAGES));
    const ULONGLONG page = static_cast<ULONGLONG>(::sysconf(_SC_PAGESIZE));
    // /proc/meminfo and sysconf count the same memory (to the kilobyte).
    EXPECT_NEAR(static_cast<double>(status.ullTotalPhys), static_cast<double>(pages * page), 1024.0 * 1024);
    EXPECT_GT(status.ullAvailPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    // The load is the integer percentage of physical memory in use. Example: 16 GiB total with 4
    // GiB free gives 12 * 100 / 16 = 75.
    EXPECT_EQ(status.dwMemoryLoad, (status.ullTotalPhys - status.ullAvailPhys) * 100 / status.ullTotalPhys);
    // Page-file totals include physical memory, so they are never below it.
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_GE(status.ullAvailPageFile, status.ullAvailPhys);
    EXPECT_LE(status.ullAvailPageFile, status.ullTotalPageFile);
    EXPECT_GT(status.ullTotalVirtual, 0u);
    EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual); // this process maps something
    EXPECT_EQ(status.ullAvailExtendedVirtual, 0u);
}

TEST(GlobalMemoryStatusEx, RefusesARecordOfTheWrongSize)
{
    MEMORYSTATUSEX status{};
    // A record 8 bytes short of the structure is refused with ERROR_INVALID_PARAMETER.
    status.dwLength = sizeof status - 8;
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}

TEST(GetProcessMemoryInfo, CountsThisProcessOnly)
{
    // Touch memory so that the working set is surely above it.
    std::vector<char> block(8 << 20, 1);
    PROCESS_MEMORY_COUNTERS counters{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    EXPECT_EQ(counters.cb, sizeof counters);
    EXPECT_GE(counters.WorkingSetSize, block.size());
    EXPECT_GE(counters.PeakWorkingSetSize, counters.WorkingSetSize);
    EXPECT_GT(counters.PagefileUsage, 0u);
    EXPECT_GE(counters.PeakPagefileUsage, counters.PagefileUsage);
    EXPECT_GT(counters.PageFaultCount, 0u);
    // Pool quota is reported as zero.
    EXPECT_EQ(counters.QuotaPagedPoolUsage, 0u);

    SetLastError(0);
    // cb one byte short fails with ERROR_INSUFFICIENT_BUFFER. A null process handle fails with
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters - 1));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(GetProcessMemoryInfo(nullptr, &counters, sizeof counters));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(SetThreadExecutionState, KeepsEachThreadsLastingRequest)
{
    std::vector<std::pair<EXECUTION_STATE, bool>> told;
    // The listener receives each new combined request and whether it came from a one-shot call,
    // meaning one without ES_CONTINUOUS.
    QvPlatform::SetExecutionStateListener(
        [&told](EXECUTION_STATE requested, bool oneShot) { told.emplace_back(requested, oneShot); });

    // A fresh thread starts with no lasting request. That makes the returned previous states
    // predictable regardless of the main thread.
    std::thread([] {
        // A new thread starts with the continuous state alone.
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
        EXPECT_EQ(QvPlatform::GetRequestedExecutionState(), ES_DISPLAY_REQUIRED);
        // A one-shot request leaves the lasting one as it was.
        EXPECT_EQ(SetThreadExecutionState(ES_DISPLAY_REQUIRED), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
        // A new lasting request replaces the old one, and the return value is the state before the
        // call.
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);

        std::thread([] {
            SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
            // Both threads' requests count.
            EXPECT_EQ(QvPlatform::GetRequestedExecutionState(), ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
        }).join();
        // The other thread's request ended with it.
        EXPECT_EQ(QvPlatform::GetRequestedExecutionState(), ES_SYSTEM_REQUIRED);

        // Releasing the requirement: ES_CONTINUOUS alone.
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        // Once this thread releases, no thread requests anything, so the combined state is 0.
        EXPECT_EQ(QvPlatform::GetRequestedExecutionState(), 0u);
    }).join();
    QvPlatform::SetExecutionStateListener(nullptr);

    // Only changes to the combined request are reported. The inner thread's exit adds no entry,
    // and the release gives the final 0.
    const std::vector<std::pair<EXECUTION_STATE, bool>> expected = {
        {ES_DISPLAY_REQUIRED, false},
        {ES_DISPLAY_REQUIRED, true},
        {ES_SYSTEM_REQUIRED, false},
        {ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, false},
        {0, false},
    };
    EXPECT_EQ(told, expected);
}

TEST(SetThreadExecutionState, RefusesUnknownAndUnsupportedBits)
{
    std::thread([] {
        // ES_USER_PRESENT, alone or with ES_CONTINUOUS, and an unknown bit each return 0 with
        // ERROR_INVALID_PARAMETER and leave the state as it was.
        for (EXECUTION_STATE flags : {ES_USER_PRESENT, ES_CONTINUOUS | ES_USER_PRESENT, EXECUTION_STATE{0x100}}) {
            SetLastError(0);
            EXPECT_EQ(SetThreadExecutionState(flags), 0u) << flags;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
        // Nothing was recorded by the refused calls.
        EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
    }).join();
}

TEST(AllowSetForegroundWindow, AllowsAnyRunningProcess)
{
    EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
    EXPECT_TRUE(AllowSetForegroundWindow(static_cast<DWORD>(::getpid())));
    EXPECT_TRUE(AllowSetForegroundWindow(1)); // init: runs, though not ours
    SetLastError(0);
    // An id with no running process fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(AllowSetForegroundWindow(0x7FFFFFF0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(RegisterLoaderExports, OffersWhatHasAFormHereAndNothingElse)
{
    // Registration must come before the lookups. The expected addresses are the functions defined
    // in this program.
    QvPlatform::RegisterLoaderExports();
    const struct {
        const char* module;
        const char* name;
        FARPROC expected;
    } offered[] = {
        {"kernel32.dll", "GlobalMemoryStatusEx", reinterpret_cast<FARPROC>(&GlobalMemoryStatusEx)},
        {"kernel32.dll", "SetThreadExecutionState", reinterpret_cast<FARPROC>(&SetThreadExecutionState)},
        {"psapi.dll", "GetProcessMemoryInfo", reinterpret_cast<FARPROC>(&GetProcessMemoryInfo)},
        {"user32.dll", "AllowSetForegroundWindow", reinterpret_cast<FARPROC>(&AllowSetForegroundWindow)},
        {"shfolder.dll", "SHGetFolderPathA", reinterpret_cast<FARPROC>(&SHGetFolderPathA)},
    };
    for (const auto& o : offered) {
        HMODULE module = LoadLibraryA(o.module);
        ASSERT_NE(module, nullptr) << o.module;
        // GetProcAddress yields the very function this program defines under that name.
        EXPECT_EQ(GetProcAddress(module, o.name), o.expected) << o.name;
        FreeLibrary(module);
    }
    HMODULE user32 = LoadLibraryA("user32.dll");
    // user32.dll loads, but these names are not offered.
    for (const char* missing : {"OpenInputDesktop", "OpenDesktopA", "CloseDesktop", "EnumDesktopWindows",
                                "UpdateLayeredWindow", "AnimateWindow", "GetWindowInfo", "LockSetForegroundWindow"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(user32, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    FreeLibrary(user32);
}
