/*
 * Reaches optional Windows exports by name through one reference-counted, process-wide loader
 * object. Each public operation goes through Forward, which logs an entry line from its kFunctions
 * row, asks Resolve for the address, and either calls it with the exact signature or returns that
 * operation's missing value. Resolve loads the row's module once and caches the export address in
 * LoaderState, checking first without the lock and then again under it. GetInstance registers the
 * port-layer exports once and counts references. The Release that takes the count from 1 to 0
 * deletes the instance, whose destructor frees the modules and forgets every address.
 */
#include "Utils/FunctionsAddedAfterW95.h"

#include "Platform/Files/Url.h"
#include "Platform/System/Module.h"
#include "Utils/Log.h"

#include <atomic>
#include <mutex>

namespace QvUtils {

namespace {

// Indexes kModuleNames and LoaderState::modules, and ModuleCount sizes both, so a new module needs
// an entry at the same position in both.
enum Module { User32, Kernel32, Shlwapi, Psapi, Shfolder, Shell32, ModuleCount };

// Names follow the order of Module, so kModuleNames[Psapi] is "psapi.dll".
constexpr const char* kModuleNames[ModuleCount] = {"user32.dll", "kernel32.dll", "shlwapi.dll",
                                                   "psapi.dll",  "shfolder.dll", "shell32.dll"};

// How an operation writes its entry line.
enum class Entry {
    Fixed,         // its own text, with the category
    NamedUnmasked, // "CFunctionsAddedAfterW95::%s()" without category, and "Cannot load %s" when missing
    NamedMasked,   // "CFunctionsAddedAfterW95::%s()" with the category, and "Cannot load %s" when missing
};

// One row per operation: the module that holds the export, the export name passed to
// GetProcAddress, and how the entry line is logged.
struct Function {
    Module module;
    const char* exportName;
    Entry entry;
    // Null in the Named rows, where WriteEntry builds the line from exportName instead.
    const char* fixedLine; // for Entry::Fixed
};

// Indexes kFunctions and LoaderState::addresses; each member function passes its own Fn, and
// FnCount sizes both arrays.
enum Fn {
    FnGetWindowInfo,
    FnAllowSetForegroundWindow,
    FnLockSetForegroundWindow,
    FnAnimateWindow,
    FnOpenInputDesktop,
    FnOpenDesktop,
    FnCloseDesktop,
    FnEnumDesktopWindows,
    FnUrlCanonicalize,
    FnGlobalMemoryStatusEx,
    FnGetProcessMemoryInfo,
    FnSHGetFolderPath,
    FnSHFileOperationA,
    FnSHFileOperationW,
    FnSetThreadExecutionState,
    FnUpdateLayeredWindow,
    FnCount
};

// Row i must describe Fn i because every lookup indexes by the enum; OpenDesktop, UrlCanonicalize
// and SHGetFolderPath resolve the A or W export while logging the shorter name.
constexpr Function kFunctions[FnCount] = {
    {User32, "GetWindowInfo", Entry::Fixed, "CFunctionsAddedAfterW95::GetWindowInfo()"},
    {User32, "AllowSetForegroundWindow", Entry::NamedUnmasked, nullptr},
    {User32, "LockSetForegroundWindow", Entry::NamedUnmasked, nullptr},
    {User32, "AnimateWindow", Entry::Fixed, "CFunctionsAddedAfterW95::AnimateWindow()"},
    {User32, "OpenInputDesktop", Entry::NamedMasked, nullptr},
    {User32, "OpenDesktopA", Entry::Fixed, "CFunctionsAddedAfterW95::OpenDesktop()"},
    {User32, "CloseDesktop", Entry::Fixed, "CFunctionsAddedAfterW95::CloseDesktop()"},
    {User32, "EnumDesktopWindows", Entry::Fixed, "CFunctionsAddedAfterW95::EnumDesktopWindows()"},
    {Shlwapi, "UrlCanonicalizeW", Entry::Fixed, "CFunctionsAddedAfterW95::UrlCanonicalize()"},
    {Kernel32, "GlobalMemoryStatusEx", Entry::Fixed, "CFunctionsAddedAfterW95::GlobalMemoryStatusEx()"},
    {Psapi, "GetProcessMemoryInfo", Entry::Fixed, "CFunctionsAddedAfterW95::GetProcessMemoryInfo()"},
    {Shfolder, "SHGetFolderPathA", Entry::Fixed, "CFunctionsAddedAfterW95::SHGetFolderPath()"},
    {Shell32, "SHFileOperationA", Entry::Fixed, "CFunctionsAddedAfterW95::SHFileOperationA()"},
    {Shell32, "SHFileOperationW", Entry::Fixed, "CFunctionsAddedAfterW95::SHFileOperationW()"},
    {Kernel32, "SetThreadExecutionState", Entry::Fixed, "CFunctionsAddedAfterW95::SetThreadExecutionState()"},
    {User32, "UpdateLayeredWindow", Entry::NamedMasked, nullptr},
};

// The process-wide state. The lock guards the instance, the count and every
// first look-up; a remembered address is published atomically, so later
// calls read it without the lock.
struct LoaderState {
    // A std::mutex is not recursive: code that already holds it, such as the destructor run from
    // Release, must not lock it again, or the thread blocks on itself.
    std::mutex lock;
    CFunctionsAddedAfterW95* instance = nullptr;
    // Counts GetInstance calls not yet matched by Release; it is read and changed only under the
    // lock.
    LONG cRef = 0;
    // Null means not loaded yet or already freed by the destructor; Resolve fills a slot on first
    // use, and rows of the same module share it.
    HMODULE modules[ModuleCount] = {};
    // Null means not resolved; a found address is stored with release order so that the lock-free
    // acquire load in Resolve sees it complete.
    std::atomic<FARPROC> addresses[FnCount] = {};
};

LoaderState& State()
{
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even with concurrent callers.
    static LoaderState state;
    return state;
}

// Offers what has a form here under the modules the table names. The module
// table itself is in the port layer; the URL and file operations belong to
// the file layer, which the system layer cannot reach, so they are offered
// from here.
void RegisterExports()
{
    static std::once_flag once;
    // call_once makes the three registrations happen exactly once, even when several threads take
    // their first instance together.
    std::call_once(once, [] {
        QvPlatform::RegisterLoaderExports();
        QvPlatform::RegisterShellFileOperationExports();
        QvPlatform::RegisterExport("shlwapi", "UrlCanonicalizeW", reinterpret_cast<FARPROC>(&::UrlCanonicalizeW));
    });
}

void WriteEntry(Fn fn)
{
    // Without a log nothing is written; the entry is logged before the address is looked up, so a
    // call to a missing export still leaves its line.
    if (!g_pLog) return;
    const Function& f = kFunctions[fn];
    switch (f.entry) {
    case Entry::Fixed:
        g_pLog->Printf(LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "%s", f.fixedLine);
        break;
    case Entry::NamedUnmasked:
        g_pLog->Printf("CFunctionsAddedAfterW95::%s()", f.exportName);
        break;
    case Entry::NamedMasked:
        g_pLog->Printf(LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "CFunctionsAddedAfterW95::%s()", f.exportName);
        break;
    }
}

void ReportMissing(Fn fn)
{
    const Function& f = kFunctions[fn];
    // Fixed rows log no "Cannot load" line; only the Named rows report the miss.
    if (g_pLog && f.entry != Entry::Fixed) g_pLog->Printf("Cannot load %s", f.exportName);
}

// The remembered address, looked up now when there is none. A module that
// failed to load, and an export that is missing, are tried again next time.
FARPROC Resolve(Fn fn)
{
    LoaderState& state = State();
    // Fast path: an address already found is returned without taking the lock.
    if (FARPROC known = state.addresses[fn].load(std::memory_order_acquire)) return known;
    std::lock_guard lock(state.lock);
    // Checked again under the lock, because another thread may have resolved it between the first
    // load and taking the lock.
    if (FARPROC known = state.addresses[fn].load(std::memory_order_acquire)) return known;
    const Function& f = kFunctions[fn];
    HMODULE& module = state.modules[f.module];
    // The first User32 operation loads user32.dll, and later User32 rows reuse that handle.
    if (!module) module = LoadLibraryA(kModuleNames[f.module]);
    // A module that fails to load leaves its slot null and stores no address, so the next call
    // tries LoadLibraryA again.
    if (!module) return nullptr;
    FARPROC address = GetProcAddress(module, f.exportName);
    // A missing export stores null, which the fast path treats as unknown, so GetProcAddress runs
    // again on each call.
    state.addresses[fn].store(address, std::memory_order_release);
    return address;
}

// Writes the entry line, then calls the export with the arguments, or
// answers missing when it cannot be had. Signature is the export's exact type.
template <class Signature, class Result, class... Args> Result Forward(Fn fn, Result missing, Args... args)
{
    WriteEntry(fn);
    FARPROC address = Resolve(fn);
    if (!address) {
        ReportMissing(fn);
        return missing;
    }
    // The FARPROC is cast to the exact signature the caller names; a wrong Signature would call
    // the export with mismatched arguments, so each member spells out the export's parameter list.
    return reinterpret_cast<Signature>(address)(args...);
}

} // namespace

CFunctionsAddedAfterW95* CFunctionsAddedAfterW95::GetInstance()
{
    // Registration runs once per process, before the lock is taken, so the port-layer table holds
    // its exports before this call returns an instance.
    RegisterExports();
    LoaderState& state = State();
    std::lock_guard lock(state.lock);
    // Created only when absent; later calls share the same object until the count returns to 0.
    if (!state.instance) state.instance = new CFunctionsAddedAfterW95;
    // The count rises on every call, so the third holder logs "m_cRef = 3".
    ++state.cRef;
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "CFunctionsAddedAfterW95::GetInstance, m_cRef = %d",
                       state.cRef);
    return state.instance;
}

LONG CFunctionsAddedAfterW95::Release()
{
    LoaderState& state = State();
    std::lock_guard lock(state.lock);
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "CFunctionsAddedAfterW95::Release(%p), m_cRef = %d",
                       static_cast<const void*>(this), state.cRef);
    // The post-decrement keeps the old count: with one holder, before is 1, the count becomes 0
    // and the instance is deleted; with three holders, before is 3 and the instance stays.
    const LONG before = state.cRef--;
    if (before == 1 && state.instance) {
        // delete runs the destructor while this lock is still held.
        delete state.instance;
        state.instance = nullptr;
    }
    // Returns the count after the decrement, read under the lock.
    return state.cRef;
}

// Runs under the state lock (from Release).
CFunctionsAddedAfterW95::~CFunctionsAddedAfterW95()
{
    // Release has already decremented the count, so the logged m_cRef is 0 when the last reference
    // goes.
    LoaderState& state = State();
    if (g_pLog) {
        g_pLog->Printf(LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "CFunctionsAddedAfterW95::dtor(%p), m_cRef = %d",
                       static_cast<const void*>(this), state.cRef);
        g_pLog->Printf(LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "  deleting instance");
    }
    // Every module that any operation loaded is freed and its slot reset, so the next instance
    // loads it again.
    for (HMODULE& module : state.modules) {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    // The addresses pointed into the freed modules; clearing them sends the next call back through
    // Resolve.
    for (auto& address : state.addresses)
        address.store(nullptr, std::memory_order_release);
}

BOOL CFunctionsAddedAfterW95::GetWindowInfo(HWND window, PWINDOWINFO info)
{
    // Result is deduced from the missing value, so that value is written in the export's return
    // type.
    return Forward<BOOL (*)(HWND, PWINDOWINFO)>(FnGetWindowInfo, BOOL{0}, window, info);
}

BOOL CFunctionsAddedAfterW95::AllowSetForegroundWindow(DWORD processId)
{
    return Forward<BOOL (*)(DWORD)>(FnAllowSetForegroundWindow, BOOL{0}, processId);
}

BOOL CFunctionsAddedAfterW95::LockSetForegroundWindow(UINT lockCode)
{
    return Forward<BOOL (*)(UINT)>(FnLockSetForegroundWindow, BOOL{0}, lockCode);
}

BOOL CFunctionsAddedAfterW95::AnimateWindow(HWND window, DWORD time, DWORD flags)
{
    return Forward<BOOL (*)(HWND, DWORD, DWORD)>(FnAnimateWindow, BOOL{0}, window, time, flags);
}

HDESK CFunctionsAddedAfterW95::OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK access)
{
    // HDESK{nullptr} rather than nullptr, because nullptr alone would make Forward's Result type
    // std::nullptr_t.
    return Forward<HDESK (*)(DWORD, BOOL, ACCESS_MASK)>(FnOpenInputDesktop, HDESK{nullptr}, flags, inherit, access);
}

HDESK CFunctionsAddedAfterW95::OpenDesktop(LPCSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access)
{
    return Forward<HDESK (*)(LPCSTR, DWORD, BOOL, ACCESS_MASK)>(FnOpenDesktop, HDESK{nullptr}, name, flags, inherit,
                                                                access);
}

BOOL CFunctionsAddedAfterW95::CloseDesktop(HDESK desktop)
{
    return Forward<BOOL (*)(HDESK)>(FnCloseDesktop, BOOL{0}, desktop);
}

BOOL CFunctionsAddedAfterW95::EnumDesktopWindows(HDESK desktop, WNDENUMPROC callback, LPARAM parameter)
{
    return Forward<BOOL (*)(HDESK, WNDENUMPROC, LPARAM)>(FnEnumDesktopWindows, BOOL{0}, desktop, callback, parameter);
}

HRESULT CFunctionsAddedAfterW95::UrlCanonicalize(LPCWSTR url, LPWSTR canonical, LPDWORD size, DWORD flags)
{
    // The missing value 1 is not negative, so SUCCEEDED holds for it; callers tell it apart from
    // S_OK only by value.
    return Forward<HRESULT (*)(LPCWSTR, LPWSTR, LPDWORD, DWORD)>(FnUrlCanonicalize, HRESULT{1}, url, canonical, size,
                                                                 flags);
}

BOOL CFunctionsAddedAfterW95::GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    return Forward<BOOL (*)(LPMEMORYSTATUSEX)>(FnGlobalMemoryStatusEx, BOOL{0}, status);
}

BOOL CFunctionsAddedAfterW95::GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size)
{
    return Forward<BOOL (*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD)>(FnGetProcessMemoryInfo, BOOL{0}, process,
                                                                      counters, size);
}

HRESULT CFunctionsAddedAfterW95::SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path)
{
    // The same missing value 1 as UrlCanonicalize: SUCCEEDED holds for it, so only a comparison by
    // value tells it from S_OK.
    return Forward<HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR)>(FnSHGetFolderPath, HRESULT{1}, owner, folder, token,
                                                                 flags, path);
}

int CFunctionsAddedAfterW95::SHFileOperationA(LPSHFILEOPSTRUCTA operation)
{
    // -1 when the export is missing; the export's own results pass through unchanged.
    return Forward<int (*)(LPSHFILEOPSTRUCTA)>(FnSHFileOperationA, -1, operation);
}

int CFunctionsAddedAfterW95::SHFileOperationW(LPSHFILEOPSTRUCTW operation)
{
    return Forward<int (*)(LPSHFILEOPSTRUCTW)>(FnSHFileOperationW, -1, operation);
}

EXECUTION_STATE CFunctionsAddedAfterW95::SetThreadExecutionState(EXECUTION_STATE flags)
{
    // 0 when the export is missing, as for the BOOL operations.
    return Forward<EXECUTION_STATE (*)(EXECUTION_STATE)>(FnSetThreadExecutionState, EXECUTION_STATE{0}, flags);
}

BOOL CFunctionsAddedAfterW95::UpdateLayeredWindow(HWND window, HDC target, POINT* targetPoint, SIZE* size, HDC source,
                                                  POINT* sourcePoint, COLORREF key, BLENDFUNCTION* blend, DWORD flags)
{
    return Forward<BOOL (*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD)>(
        FnUpdateLayeredWindow, BOOL{0}, window, target, targetPoint, size, source, sourcePoint, key, blend, flags);
}

BOOL CallAllowSetForegroundWindow(DWORD processId)
{
    CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
    if (!loader) return 0;
    const BOOL result = loader->AllowSetForegroundWindow(processId);
    // Release after the call keeps the count balanced; when this was the only reference,
    // user32.dll is freed here and the next call loads it again.
    loader->Release();
    return result;
}

} // namespace QvUtils
