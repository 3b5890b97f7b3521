/*
 * Keeps a process-wide registry of named modules, each an HMODULE__ with its normalised name, a
 * LoadLibrary reference count and a table of offered function pointers. TheRegistry builds it on
 * first use, registering a fixed set of system module names and giving the shell ones a
 * DllGetVersion. LoadLibrary only finds modules already known and counts references,
 * GetModuleHandle and GetProcAddress look them up, and RegisterExport adds modules and exports,
 * all under the registry's mutex. The program is a separate entry kept outside the map: it cannot
 * be freed, and its file name comes from /proc/self/exe.
 */
#include "Platform/System/Module.h"

#include "Platform/Win/CString.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Format.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

// loadCount starts at 0, so a module that is known but not yet loaded is refused by
// GetModuleHandle and FreeLibrary.
struct HMODULE__ {
    std::string name;
    int loadCount = 0;
    std::map<std::string, FARPROC> exports;
};

namespace {

// Shell modules report the version of a current desktop, so callers pick
// their modern code paths.
HRESULT ShellDllGetVersion(DLLVERSIONINFO* info)
{
    // A caller that sets cbSize below the structure's size gets E_INVALIDARG and nothing is
    // written.
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformID = 2;
    return S_OK;
}

// Entries are only ever added, never removed, so every HMODULE handed out stays valid for the life
// of the process.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<HMODULE__>> modules; // by normalised name
    // The program holds one reference and no exports, so GetProcAddress on it fails with
    // ERROR_PROC_NOT_FOUND.
    HMODULE__ program{"", 1, {}};

    Registry()
    {
        for (const char* name : {"kernel32", "user32", "gdi32", "advapi32", "shell32", "shlwapi", "shfolder", "psapi",
                                 "comctl32", "ole32", "oleaut32", "version", "wininet", "winhttp", "ws2_32"})
            Find(name, true);
        for (const char* name : {"shell32", "comctl32", "shlwapi"})
            Find(name, true)->exports["DllGetVersion"] = reinterpret_cast<FARPROC>(&ShellDllGetVersion);
    }

    // Example: "C:\\Win\\SHELL32.DLL" loses its folder, becomes "shell32.dll", then "shell32"; a
    // bare ".dll" keeps its suffix because its size is not above 4.
    static std::string Normalise(std::string_view name)
    {
        std::string n(name);
        const auto slash = n.find_last_of("\\/");
        if (slash != std::string::npos) n.erase(0, slash + 1);
        QvPlatform::MakeLowerInPlace(n);
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dll") == 0) n.resize(n.size() - 4);
        return n;
    }

    // Callers hold the mutex; with create the new module starts with no references and no exports.
    HMODULE__* Find(std::string_view name, bool create)
    {
        const std::string key = Normalise(name);
        auto it = modules.find(key);
        if (it != modules.end()) return it->second.get();
        if (!create) return nullptr;
        auto module = std::make_unique<HMODULE__>();
        module->name = key;
        return modules.emplace(key, std::move(module)).first->second.get();
    }

    // Compares pointers only, so a handle that did not come from the registry is rejected without
    // being dereferenced.
    bool Contains(HMODULE module) const
    {
        if (module == &program) return true;
        for (const auto& [_, m] : modules)
            if (m.get() == module) return true;
        return false;
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::string ProgramPath()
{
    char buf[4096];
    // readlink does not terminate the text, so n is used as the length; a failure gives an empty
    // path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

template <class Ch>
DWORD CopyModuleFileName(HMODULE module, Ch* buffer, DWORD size)
{
    auto& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        if (module && module != &r.program) {
            // Our modules have no files of their own.
            SetLastError(r.Contains(module) ? ERROR_NOT_SUPPORTED : ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::basic_string<Ch> path;
    if constexpr (sizeof(Ch) == 1)
        path = ProgramPath();
    else
        path = QvPlatform::Utf8ToWide(ProgramPath());
    // The path fits only with room for the terminator. Example: a 10-character path with size 11
    // returns 10; with size 10 it copies 9 characters, terminates, and returns 10 with
    // ERROR_INSUFFICIENT_BUFFER.
    if (path.size() < size) {
        std::copy(path.begin(), path.end(), buffer);
        buffer[path.size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    std::copy(path.begin(), path.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

} // namespace

HMODULE LoadLibraryA(const char* name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    HMODULE__* module = r.Find(name, false);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++module->loadCount;
    return module;
}

// The temporary UTF-8 string lives until the end of the full expression, so its c_str stays valid
// during LoadLibraryA.
HMODULE LoadLibraryW(const wchar_t* name) { return LoadLibraryA(name ? QvPlatform::WideToUtf8(name).c_str() : nullptr); }

BOOL FreeLibrary(HMODULE module)
{
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // The count never drops below zero, and the program's own handle cannot be freed.
    if (!module || module == &r.program || !r.Contains(module) || module->loadCount == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --module->loadCount;
    return TRUE;
}

HMODULE GetModuleHandleA(const char* name)
{
    auto& r = TheRegistry();
    // The program entry needs no lookup, so no lock is taken.
    if (!name) return &r.program;
    std::lock_guard lock(r.mutex);
    HMODULE__* module = r.Find(name, false);
    if (!module || module->loadCount == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return module;
}

HMODULE GetModuleHandleW(const wchar_t* name)
{
    return name ? GetModuleHandleA(QvPlatform::WideToUtf8(name).c_str()) : GetModuleHandleA(nullptr);
}

FARPROC GetProcAddress(HMODULE module, const char* exportName)
{
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (!module || !r.Contains(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (exportName) {
        auto it = module->exports.find(exportName);
        if (it != module->exports.end()) return it->second;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) { return CopyModuleFileName(module, buffer, size); }
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size) { return CopyModuleFileName(module, buffer, size); }

namespace QvPlatform {

void RegisterExport(const char* module, const char* exportName, FARPROC fn)
{
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.Find(module, true)->exports[exportName] = fn;
}

int GetModuleLoadCount(const char* module)
{
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    HMODULE__* m = r.Find(module, false);
    return m ? m->loadCount : 0;
}

} // namespace QvPlatform
