/*
 * Finds the windows of another process by class and posts to them, first on the caller's own
 * desktop through FindWindowA, otherwise by walking the endpoint lists of every desktop in
 * QvPlatform::Ipc::kDesktops. Each walk carries its state in a record whose address travels
 * through the LPARAM of a WNDENUMPROC; the walk is synchronous, so a stack record outlives it. The
 * power helpers look up a desktop export by name at each call and answer false when it is missing.
 * IsRunningOnBatteries wraps its log lines in tags under LOGFLAG_POWERMANAGEMENT.
 */
#include "Utils/OtherProcessWindows.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/System/DesktopExports.h"
#include "Platform/System/Power.h"
#include "Platform/Win/CString.h"
#include "Utils/Log.h"

namespace QvUtils {

namespace {

// One slot holds the terminator, so a longer class name is cut and only its first 255 characters
// take part in the comparison.
constexpr int kClassNameLength = 256; // compares the first 255 characters

// A failed read (GetClassNameA answering 0) never matches; otherwise the names are compared
// ignoring case.
bool IsOfClass(HWND window, const char* className)
{
    char name[kClassNameLength];
    return GetClassNameA(window, name, kClassNameLength) > 0 && QvPlatform::CompareNoCase(name, className) == 0;
}

// The search record of IsOtherApplicationRunning.
struct COtherApplicationRunning {
    const char* className;
    HWND ownWindow; // an endpoint handle, or null
    // Set by the callback and never cleared, so one match anywhere in the walk makes the answer
    // true.
    bool found;

    // Every window of the class is logged, but one equal to ownWindow does not count; answering
    // TRUE keeps the walk going through both desktops.
    static BOOL CallBackForEnumDesktopWindows(HWND window, LPARAM parameter)
    {
        auto& search = *reinterpret_cast<COtherApplicationRunning*>(parameter);
        if (IsOfClass(window, search.className)) {
            if (g_pLog)
                g_pLog->Printf("COtherApplicationRunning::CallBackForEnumDesktopWindows, hWnd = %p",
                               static_cast<const void*>(window));
            if (window != search.ownWindow) search.found = true;
        }
        return TRUE;
    }
};

// The search record of PostMessageToWindowClass.
struct MessageSearch {
    MessageNameFunction nameOf;
    const char* className;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;
};

// Logs the post first, with the message's name from nameOf; a failed post logs the last error and
// answers false.
bool PostLogged(const MessageSearch& search, HWND window)
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_QV_MESSAGES, "PostMessage(%p, %s, %I64u, %I64d) to class \"%s\"",
                       static_cast<const void*>(window), search.nameOf(search.message),
                       static_cast<ULONGLONG>(search.wParam), static_cast<LONGLONG>(search.lParam), search.className);
    if (QvPlatform::Ipc::PostToWindow(window, search.message, search.wParam, search.lParam)) return true;
    if (g_pLog) g_pLog->LogLastError("PostMessage", nullptr);
    return false;
}

// Posts to each window of the class and never stops the walk, so one failed post does not keep the
// others from being tried.
BOOL PostToEveryWindowOfClass(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<MessageSearch*>(parameter);
    if (IsOfClass(window, search.className) && PostLogged(search, window)) search.posted = true;
    return TRUE;
}

} // namespace

void EnumScreenSaverAndDefaultDesktopWindows(WNDENUMPROC callback, LPARAM parameter)
{
    // A FALSE answer breaks only the inner loop; the next desktop of kDesktops is still walked.
    for (const QvPlatform::Ipc::Desktop desktop : QvPlatform::Ipc::kDesktops)
        for (const auto& window : QvPlatform::Ipc::ListEndpoints(desktop))
            if (!callback(window.handle, parameter)) break;
}

bool IsOtherApplicationRunning(const char* className, HWND ownWindow)
{
    // A window of the class on the caller's own desktop answers true at once, even when it is
    // ownWindow itself.
    if (FindWindowA(className, nullptr)) return true;
    // ownWindow is turned into the endpoint handle that the desktop walk passes to the callback,
    // so the two can be compared.
    COtherApplicationRunning search{className, QvPlatform::Ipc::EndpointHandleOf(ownWindow), false};
    EnumScreenSaverAndDefaultDesktopWindows(COtherApplicationRunning::CallBackForEnumDesktopWindows,
                                            reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL PostMessageToWindowClass(MessageNameFunction nameOf, const char* className, UINT message, WPARAM wParam,
                              LPARAM lParam)
{
    MessageSearch search{nameOf, className, message, wParam, lParam, false};
    // When the caller's desktop has a window of the class, only that window gets the message and
    // the desktop walk is skipped.
    if (const HWND window = FindWindowA(className, nullptr)) return PostLogged(search, window) ? TRUE : FALSE;
    EnumScreenSaverAndDefaultDesktopWindows(PostToEveryWindowOfClass, reinterpret_cast<LPARAM>(&search));
    return search.posted ? TRUE : FALSE;
}

void LogEndpointNotice(const std::string& line)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_ERROR, line.c_str());
}

bool GetVideoTimeouts(UINT* onMains, UINT* onBatteries)
{
    const auto proc = QvPlatform::DesktopFunction<VideoTimeoutsProc>("GetVideoTimeouts");
    // The export and both pointers are checked before the call, so a missing export or a null
    // pointer answers false without calling anything.
    return proc && onMains && onBatteries && proc(onMains, onBatteries);
}

bool GetSystemIdleTimeRemaining(UINT* seconds)
{
    const auto proc = QvPlatform::DesktopFunction<IdleTimeRemainingProc>("GetSystemIdleTimeRemaining");
    return proc && seconds && proc(seconds);
}

bool TurnMonitorOff()
{
    const auto proc = QvPlatform::DesktopFunction<MonitorPowerOffProc>("MonitorPowerOff");
    return proc && proc();
}

bool IsRunningOnBatteries()
{
    const auto log = [](const char* text) {
        if (g_pLog) g_pLog->Write(LOGFLAG_POWERMANAGEMENT, text);
    };
    log("<RunningOnBatteries>");
    SYSTEM_POWER_STATUS status{};
    bool onBatteries;
    if (!GetSystemPowerStatus(&status)) {
        if (g_pLog) g_pLog->LogLastError("GetSystemPowerStatus", nullptr);
        log(" not sure");
        // An unreadable power status is taken as running on batteries.
        onBatteries = true;
    } else {
        // Only ACLineStatus 0 (offline) counts; 1 and the unknown value 255 both answer false.
        onBatteries = status.ACLineStatus == 0;
        log(onBatteries ? " yes" : " no");
    }
    log("</RunningOnBatteries>");
    return onBatteries;
}

} // namespace QvUtils
