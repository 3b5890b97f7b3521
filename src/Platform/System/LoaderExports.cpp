/*
 * Implements the Windows memory, execution-state and foreground functions over Linux sources and
 * registers them under their module names. Memory figures come from text files under /proc, read
 * whole and parsed by KiloByteField or a stream, plus getrlimit and getrusage; a process-wide
 * atomic keeps the largest page-file usage reported so far. Execution state lives in a
 * thread_local record per thread whose address keys a map in a shared table that is never
 * destroyed; each call updates the map under its lock, combines the entries and calls the listener
 * after the lock is released.
 */
#include "Platform/System/LoaderExports.h"

#include "Platform/System/Module.h"
#include "Platform/System/Process.h"
#include "Platform/System/ShellFolders.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// "Name:   123 kB" lines of /proc/meminfo and /proc/self/status, in bytes.
std::optional<ULONGLONG> KiloByteField(const std::string& text, std::string_view name)
{
    // Walks the text line by line; the last line may lack a newline, so end is clamped to the text
    // size.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        // The name must be followed directly by ':', so asking for "Mem" does not match
        // "MemTotal:" (its fourth character is 'T').
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            ULONGLONG value = 0;
            bool digits = false;
            // Skips everything before the first digit and stops at the first non-digit after it:
            // "MemTotal:   16384 kB" gives 16384, returned as 16777216 bytes.
            for (char c : line.substr(name.size() + 1)) {
                if (c >= '0' && c <= '9') {
                    value = value * 10 + static_cast<ULONGLONG>(c - '0');
                    digits = true;
                } else if (digits) {
                    break;
                }
            }
            // A matching line without digits is passed over and the search goes on.
            if (digits) return value * 1024;
        }
        // On the last line end equals the size, so at passes it and the loop ends.
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> ReadProcFile(const char* path)
{
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ULONGLONG PageSize() { return static_cast<ULONGLONG>(::sysconf(_SC_PAGESIZE)); }

// The user part of the address space: the limit when one is set, else the
// size the kernel gives a process (47 bits on 64-bit systems).
ULONGLONG UserAddressSpace()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<ULONGLONG>(limit.rlim_cur);
    // With no limit set: 1 << 47 bytes (128 TiB) for 64-bit pointers, 3 << 30 (3 GiB) for 32-bit
    // ones.
    return sizeof(void*) == 8 ? (1ULL << 47) : (3ULL << 30);
}

// ---- execution state ---------------------------------------------------------

struct ExecutionStates {
    std::mutex lock;
    // Keyed by the address of each thread's thread_local record, which stays unique while that
    // thread lives.
    std::map<const void*, EXECUTION_STATE> byThread; // lasting requests of live threads
    QvPlatform::ExecutionStateListener listener;

    EXECUTION_STATE Combined() const
    {
        EXECUTION_STATE all = 0;
        for (const auto& [_, state] : byThread)
            all |= state;
        // Every entry comes from a continuous call and so carries ES_CONTINUOUS; the mask strips
        // it from the union: 0x80000001 and 0x80000002 combine to 0x3.
        return all & ~ES_CONTINUOUS;
    }
};

// Never destroyed: threads that end during the process exit still find it.
ExecutionStates& TheExecutionStates()
{
    static ExecutionStates* states = new ExecutionStates;
    return *states;
}

// The calling thread's request; it ends with the thread.
struct ThreadExecutionState {
    // Starts as ES_CONTINUOUS, which is what a thread's first call returns as its previous state.
    EXECUTION_STATE state = ES_CONTINUOUS;

    ~ThreadExecutionState()
    {
        auto& states = TheExecutionStates();
        std::lock_guard lock(states.lock);
        // Removes the ending thread's lasting request from the shared map; a thread that made no
        // continuous call has no entry, and the erase does nothing.
        states.byThread.erase(this);
    }
};

thread_local ThreadExecutionState t_executionState;

std::atomic<ULONGLONG> g_peakPagefileUsage{0};

} // namespace

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto meminfo = ReadProcFile("/proc/meminfo");
    const auto total = meminfo ? KiloByteField(*meminfo, "MemTotal") : std::nullopt;
    // An unreadable file reports the errno; a readable one without MemTotal reports
    // ERROR_INVALID_DATA.
    if (!total) {
        if (meminfo)
            SetLastError(ERROR_INVALID_DATA);
        else
            QvPlatform::SetLastErrorFromErrno();
        return FALSE;
    }
    std::optional<ULONGLONG> available = KiloByteField(*meminfo, "MemAvailable");
    // Without MemAvailable, the sum of free memory, buffers and cache is used instead, each
    // missing field counting as 0.
    if (!available)
        available = KiloByteField(*meminfo, "MemFree").value_or(0) + KiloByteField(*meminfo, "Buffers").value_or(0) +
                    KiloByteField(*meminfo, "Cached").value_or(0);
    // Clamped so that the used memory in the load below cannot go negative.
    const ULONGLONG availPhys = std::min(*available, *total);
    const ULONGLONG swapTotal = KiloByteField(*meminfo, "SwapTotal").value_or(0);
    const ULONGLONG swapFree = std::min(KiloByteField(*meminfo, "SwapFree").value_or(0), swapTotal);

    const ULONGLONG totalVirtual = UserAddressSpace();
    ULONGLONG mapped = 0;
    if (const auto self = ReadProcFile("/proc/self/status")) mapped = KiloByteField(*self, "VmSize").value_or(0);

    // Rounded down: a total of 8000000 with 2000000 available gives a load of 75.
    status->dwMemoryLoad = *total ? static_cast<DWORD>((*total - availPhys) * 100 / *total) : 0;
    status->ullTotalPhys = *total;
    status->ullAvailPhys = availPhys;
    status->ullTotalPageFile = *total + swapTotal;
    status->ullAvailPageFile = availPhys + swapFree;
    status->ullTotalVirtual = totalVirtual;
    // Zero when the mapped size reaches or passes the address-space figure.
    status->ullAvailVirtual = totalVirtual > mapped ? totalVirtual - mapped : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size)
{
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!counters || size < sizeof(PROCESS_MEMORY_COUNTERS)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // statm: size resident shared text lib data dt, in pages.
    const auto statm = ReadProcFile("/proc/self/statm");
    if (!statm) {
        QvPlatform::SetLastErrorFromErrno();
        return FALSE;
    }
    ULONGLONG total = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    std::istringstream fields(*statm);
    // Only the first six fields are read; the last one, dt, is not needed.
    if (!(fields >> total >> resident >> shared >> text >> lib >> data)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const ULONGLONG page = PageSize();
    // statm counts pages: 5000 resident pages of 4096 bytes give a working set of 20480000.
    const ULONGLONG workingSet = resident * page;
    const ULONGLONG pagefile = data * page;

    ULONGLONG peakWorkingSet = workingSet;
    if (const auto self = ReadProcFile("/proc/self/status"))
        peakWorkingSet = std::max(KiloByteField(*self, "VmHWM").value_or(0), workingSet);

    rusage usage{};
    ULONGLONG faults = 0;
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        faults = static_cast<ULONGLONG>(usage.ru_minflt) + static_cast<ULONGLONG>(usage.ru_majflt);

    ULONGLONG peakPagefile = g_peakPagefileUsage.load(std::memory_order_relaxed);
    // Raises the stored peak without a lock: a failed exchange reloads peakPagefile, and the loop
    // ends once the stored value is at least this call's figure or the exchange succeeds.
    while (peakPagefile < pagefile &&
           !g_peakPagefileUsage.compare_exchange_weak(peakPagefile, pagefile, std::memory_order_relaxed)) {
    }
    // After a successful exchange peakPagefile still holds the older, smaller value, so max brings
    // in this call's figure.
    peakPagefile = std::max(peakPagefile, pagefile);

    *counters = PROCESS_MEMORY_COUNTERS{};
    counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
    // Saturates at 0xFFFFFFFF instead of wrapping in the 32-bit field.
    counters->PageFaultCount = static_cast<DWORD>(std::min<ULONGLONG>(faults, 0xFFFFFFFF));
    counters->PeakWorkingSetSize = static_cast<SIZE_T>(peakWorkingSet);
    counters->WorkingSetSize = static_cast<SIZE_T>(workingSet);
    counters->PagefileUsage = static_cast<SIZE_T>(pagefile);
    counters->PeakPagefileUsage = static_cast<SIZE_T>(peakPagefile);
    return TRUE;
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags)
{
    constexpr EXECUTION_STATE known = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;
    // ES_USER_PRESENT is left out of known, so it is refused like an unknown bit.
    if ((flags & ~known) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ThreadExecutionState& mine = t_executionState;
    const EXECUTION_STATE previous = mine.state;
    const bool oneShot = (flags & ES_CONTINUOUS) == 0;
    auto& states = TheExecutionStates();
    QvPlatform::ExecutionStateListener listener;
    EXECUTION_STATE combined = 0;
    {
        std::lock_guard lock(states.lock);
        // Only continuous calls change what is stored; ES_CONTINUOUS alone stores a request that
        // adds nothing to the combined state.
        if (!oneShot) {
            mine.state = flags;
            states.byThread[&mine] = flags;
        }
        combined = states.Combined();
        // The listener is copied under the lock and called after it is released, so it may call
        // back into these functions without blocking on this mutex.
        listener = states.listener;
    }
    if (listener) listener(combined, oneShot);
    SetLastError(ERROR_SUCCESS);
    return previous;
}

BOOL AllowSetForegroundWindow(DWORD processId)
{
    if (processId == ASFW_ANY) return TRUE;
    const pid_t pid = static_cast<pid_t>(processId);
    // Signal 0 only probes for the process; EPERM means it exists under another user and still
    // counts. pid > 0 keeps out 0 and negative ids, which kill would take as process groups.
    if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

namespace QvPlatform {

EXECUTION_STATE GetRequestedExecutionState()
{
    auto& states = TheExecutionStates();
    std::lock_guard lock(states.lock);
    return states.Combined();
}

void SetExecutionStateListener(ExecutionStateListener listener)
{
    auto& states = TheExecutionStates();
    std::lock_guard lock(states.lock);
    states.listener = std::move(listener);
}

void RegisterLoaderExports()
{
    RegisterExport("kernel32", "GlobalMemoryStatusEx", reinterpret_cast<FARPROC>(&GlobalMemoryStatusEx));
    RegisterExport("kernel32", "SetThreadExecutionState", reinterpret_cast<FARPROC>(&SetThreadExecutionState));
    // Newer Windows versions offer the counters from kernel32 as well.
    RegisterExport("kernel32", "K32GetProcessMemoryInfo", reinterpret_cast<FARPROC>(&GetProcessMemoryInfo));
    // The same function answers under psapi and under the K32 name in kernel32.
    RegisterExport("psapi", "GetProcessMemoryInfo", reinterpret_cast<FARPROC>(&GetProcessMemoryInfo));
    RegisterExport("user32", "AllowSetForegroundWindow", reinterpret_cast<FARPROC>(&AllowSetForegroundWindow));
    RegisterShellFolderExports();
}

} // namespace QvPlatform
