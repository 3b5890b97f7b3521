// The loader of the Windows functions that older Windows versions lack. The
// system never calls them directly: it takes a reference of the process-wide
// loader, calls the operation of the same name, and releases the reference.
// Each operation loads its module on first use, looks its export up by name
// (GetProcAddress over the port layer's module table), remembers both, logs
// the call under LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, and answers a fixed
// failure value when the module or the export is missing. Here the table
// offers what has a form on this system (memory status and counters, the
// execution state, the foreground permission, URL canonicalisation, the
// shell folders and file operations); desktops, layered windows, window animation and window
// information take the missing-function path.
//
// Thread-safe: the reference count, the instance and the first look-up of
// each module and export are guarded by one lock; once an address is
// remembered it is only read.
#pragma once

#include "Platform/Files/ShellFileOperation.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/Win/WinTypes.h"

namespace QvUtils {

class CFunctionsAddedAfterW95 {
public:
    // The instance (created when there is none) with one more reference;
    // logs "CFunctionsAddedAfterW95::GetInstance, m_cRef = %d" with the new count.
    static CFunctionsAddedAfterW95* GetInstance();

    // Each forwards its arguments to the export of the same name and returns
    // its result; when the module or the export is missing it returns the
    // value given here without calling anything.
    virtual BOOL GetWindowInfo(HWND window, PWINDOWINFO info);                                 // missing: 0
    virtual BOOL AllowSetForegroundWindow(DWORD processId);                                    // missing: 0
    virtual BOOL LockSetForegroundWindow(UINT lockCode);                                       // missing: 0
    virtual BOOL AnimateWindow(HWND window, DWORD time, DWORD flags);                          // missing: 0
    virtual HDESK OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK access);             // missing: null
    virtual HDESK OpenDesktop(LPCSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access);     // OpenDesktopA; null
    virtual BOOL CloseDesktop(HDESK desktop);                                                  // missing: 0
    virtual BOOL EnumDesktopWindows(HDESK desktop, WNDENUMPROC callback, LPARAM parameter);    // missing: 0
    virtual HRESULT UrlCanonicalize(LPCWSTR url, LPWSTR canonical, LPDWORD size, DWORD flags); // UrlCanonicalizeW; 1
    virtual BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);                                // missing: 0
    virtual BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size); // missing: 0
    virtual HRESULT SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags,
                                    LPSTR path);                            // SHGetFolderPathA; 1
    virtual int SHFileOperationA(LPSHFILEOPSTRUCTA operation);              // missing: -1
    virtual int SHFileOperationW(LPSHFILEOPSTRUCTW operation);              // missing: -1
    virtual EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags); // missing: 0
    virtual BOOL UpdateLayeredWindow(HWND window, HDC target, POINT* targetPoint, SIZE* size, HDC source,
                                     POINT* sourcePoint, COLORREF key, BLENDFUNCTION* blend, DWORD flags); // 0

    // Gives one reference back; logs "CFunctionsAddedAfterW95::Release(%p),
    // m_cRef = %d" with the count before. The last reference deletes the
    // instance, frees the modules and forgets every address, so that a later
    // instance loads and looks up again. Returns the new count; a count that
    // would go below 0 deletes nothing.
    virtual LONG Release();

    CFunctionsAddedAfterW95(const CFunctionsAddedAfterW95&) = delete;
    CFunctionsAddedAfterW95& operator=(const CFunctionsAddedAfterW95&) = delete;

protected:
    CFunctionsAddedAfterW95() = default;
    virtual ~CFunctionsAddedAfterW95();
};

// Takes an instance, lets the process take the foreground, and releases the
// instance; 0 when no instance could be had.
BOOL CallAllowSetForegroundWindow(DWORD processId);

} // namespace QvUtils
