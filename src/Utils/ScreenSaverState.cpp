// The screensaver's state and control (the registration is in
// ScreenSaverControl.cpp).
#include "Utils/ScreenSaverControl.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/System/DesktopExports.h"
#include "Platform/System/Module.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/Messages.h"
#include "Utils/FunctionsAddedAfterW95.h"
#include "Utils/Log.h"

#include <cstring>
#include <string_view>

namespace QvUtils {

namespace {

// Matched case-insensitively against the class name of every window listed on every desktop when
// deciding whether a screen saver runs.
constexpr const char* kScreenSaverClass = "WindowsScreenSaverClass";

// Both loggers drop the message silently while g_pLog is null; LogSaver also passes the
// interaction flag ahead of the format.
template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

template <class... A> void LogSaver(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER, format, args...);
}

void LogLastError(const char* context)
{
    if (g_pLog) g_pLog->LogLastError(context, nullptr);
}

// Callers treat a null result as a function the desktop does not export.
template <class Proc> Proc Desktop(const char* name)
{
    return QvPlatform::DesktopFunction<Proc>(name);
}

// When the function is missing, the last error is set before FALSE is returned, so a caller's
// LogLastError still reports a meaningful cause.
BOOL SystemParameters(UINT action, UINT uiParam, PVOID param, UINT winIni)
{
    if (const auto proc = Desktop<SystemParametersInfoProc>("SystemParametersInfoA"))
        return proc(action, uiParam, param, winIni);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}

// The name is logged on every call, and failureContext only when the call fails; SPIF_SENDCHANGE
// broadcasts the changed setting.
void SetScreenSaverActive(bool active, const char* name, const char* failureContext)
{
    Log(name);
    if (!SystemParameters(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, SPIF_SENDCHANGE))
        LogLastError(failureContext);
}

} // namespace

// Reads as inactive both when the query fails and when it succeeds with a zero flag.
bool IsScreenSaverActive()
{
    BOOL active = FALSE;
    return SystemParameters(SPI_GETSCREENSAVEACTIVE, 0, &active, 0) && active;
}

void EnableScreenSaver_SetScreenSaverActive()
{
    SetScreenSaverActive(true, "EnableScreenSaver_SetScreenSaverActive",
                         "SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, 0, SPIF_SENDWININICHANGE");
}

void DisableScreenSaver_SetScreenSaverActive()
{
    SetScreenSaverActive(false, "DisableScreenSaver_SetScreenSaverActive",
                         "SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, 0, SPIF_SENDWININICHANGE");
}

// Each method bit is tested on its own, so a mask with both bits runs both methods. Disabling
// leaves ES_CONTINUOUS | ES_DISPLAY_REQUIRED in force on the calling thread; enabling with
// ES_CONTINUOUS alone clears it, so the two calls must come from the same thread to undo each
// other.
void SetScreenSaverEnabled(int inhibitMethods, bool enable)
{
    if (inhibitMethods & OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE) {
        if (enable)
            EnableScreenSaver_SetScreenSaverActive();
        else
            DisableScreenSaver_SetScreenSaverActive();
    }
    if (inhibitMethods & OPTION_INHIBITSCREENSAVER_METHOD_THREADEXECUTIONSTATE) {
        Log(enable ? "EnableScreenSaver_ThreadExecutionState" : "DisableScreenSaver_ThreadExecutionState");
        SetThreadExecutionStateLogged(enable ? ES_CONTINUOUS : ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    }
}

// Names appear in table order, joined by " | "; flags with none of the three bits give an empty
// text.
void FormatExecutionStateNames(EXECUTION_STATE flags, char* buffer, std::size_t size)
{
    static constexpr struct {
        EXECUTION_STATE flag;
        const char* name;
    } kNames[] = {{ES_SYSTEM_REQUIRED, "ES_SYSTEM_REQUIRED"},
                  {ES_DISPLAY_REQUIRED, " ES_DISPLAY_REQUIRED"},
                  {ES_CONTINUOUS, " ES_CONTINUOUS"}};
    std::string names;
    for (const auto& entry : kNames) {
        if (!(flags & entry.flag)) continue;
        if (!names.empty()) names += " | ";
        names += entry.name;
    }
    QvPlatform::fmt::CopyToBuffer(buffer, size, std::string_view(names));
}

EXECUTION_STATE SetThreadExecutionStateLogged(EXECUTION_STATE flags)
{
    // 100 characters hold all three names joined (under 60 characters) plus the terminator.
    char names[100];
    FormatExecutionStateNames(flags, names, sizeof names);
    Log(" SetThreadExecutionState(\"%s\")", names);
    CFunctionsAddedAfterW95* functions = CFunctionsAddedAfterW95::GetInstance();
    // With no function table this returns 0, the same value as a failed call, but logs no error.
    if (!functions) return 0;
    const EXECUTION_STATE previous = functions->SetThreadExecutionState(flags);
    // A zero previous state is how the call reports failure.
    if (previous == 0) LogLastError("SetThreadExecutionState");
    // Balances GetInstance; the early return above has nothing to release.
    functions->Release();
    return previous;
}

void KickScreenSaver_ByCallingThreadExecutionState()
{
    Log("KickScreenSaver_ByCallingThreadExecutionState");
    // Without ES_CONTINUOUS the display requirement is not kept, so this acts once per call and
    // leaves no lasting state.
    SetThreadExecutionStateLogged(ES_DISPLAY_REQUIRED);
}

void KickScreensaverBySimulatingMouseMovement()
{
    Log("KickScreensaverBySimulatingMouseMovement");
    const auto getPos = Desktop<GetCursorPosProc>("GetCursorPos");
    const auto setPos = Desktop<SetCursorPosProc>("SetCursorPos");
    POINT point{};
    // Short-circuits, so neither function is called when either is missing; the first move shifts
    // the cursor one pixel to the right.
    if (!getPos || !setPos || !getPos(&point) || !setPos(point.x + 1, point.y)) {
        // The error is set only for a missing function; otherwise the failing call's own last
        // error is logged.
        if (!getPos || !setPos) SetLastError(ERROR_PROC_NOT_FOUND);
        LogLastError("SetCursorPos");
        return;
    }
    // Moves the cursor back to where it was read, so the net position is unchanged.
    setPos(point.x, point.y);
}

void ResetScreensaverTimeoutValue()
{
    Log("ResetScreensaverTimeoutValue");
    int timeout = 0;
    // Writes back the exact value it reads, with no update flags (0); a failed read stops before
    // any write.
    if (!SystemParameters(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0)) {
        LogLastError("SystemParametersInfo(SPI_GETSCREENSAVETIMEOUT");
        return;
    }
    Log("SystemParametersInfo(SPI_SETSCREENSAVETIMEOUT, %d, 0, 0)", timeout);
    if (!SystemParameters(SPI_SETSCREENSAVETIMEOUT, static_cast<UINT>(timeout), nullptr, 0))
        LogLastError("SystemParametersInfo(SPI_SETSCREENSAVETIMEOUT");
}

// The three methods run in a fixed order (timer, mouse, execution state), each only when its bit
// is set.
void KeepScreenSaverAway(int inhibitMethods)
{
    if (inhibitMethods & OPTION_INHIBITSCREENSAVER_METHOD_RESETTIMER) ResetScreensaverTimeoutValue();
    if (inhibitMethods & OPTION_INHIBITSCREENSAVER_METHOD_SIMULATEMOUSEMOVES) KickScreensaverBySimulatingMouseMovement();
    if (inhibitMethods & OPTION_INHIBITSCREENSAVER_METHOD_CALL_THREADEXECUTIONSTATE_EVERY_SEC)
        KickScreenSaver_ByCallingThreadExecutionState();
}

// Always returns true, even when nothing is found; *running is written only when the pointer is
// not null.
bool GetScreenSaverRunningViaScreenSaverClass(bool* running)
{
    LogSaver("GetScreenSaverRunningViaScreenSaverClass");
    bool found = false;
    // Once a match is found, the comparisons are skipped, but every desktop's endpoints are still
    // listed.
    for (const auto desktop : QvPlatform::Ipc::kDesktops)
        for (const auto& window : QvPlatform::Ipc::ListEndpoints(desktop))
            found = found || QvPlatform::CompareNoCase(window.className, kScreenSaverClass) == 0;
    LogSaver(found ? "    running = true" : "    running = false");
    LogSaver("    return true");
    if (running) *running = found;
    return true;
}

// The window-class scan is the only way of detection.
bool GetScreenSaverRunning(bool* running) { return GetScreenSaverRunningViaScreenSaverClass(running); }

// The result of each post is ignored, so a window that does not close or a failed post goes
// unnoticed.
void CloseScreenSaverDesktopWindows()
{
    for (const auto& window : QvPlatform::Ipc::ListEndpoints(QvPlatform::Ipc::Desktop::ScreenSaver))
        QvPlatform::Ipc::PostToWindow(window.handle, WM_CLOSE, 0, 0);
}

} // namespace QvUtils
