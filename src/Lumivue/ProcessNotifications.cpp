/*
 * Sends the messages between the player, its screensaver build and the agent, finding their
 * windows by class and sending window handles as endpoint handles. A process-wide atomic mark
 * records that a replicate-channel message was posted; TakeChannelSetByBranch reads and clears it.
 * Posts to the screensaver try the known window first and fall back to a class broadcast.
 * ScreenSaverLink keeps the driven window and its info code under one mutex and posts while
 * holding it. A second start stores its channel in the ini file before telling the running player
 * to reconfigure.
 */
#include "Lumivue/ProcessNotifications.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Window.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/OtherProcessWindows.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerState.h"
#include "Utils/QvInfoStore.h"
#include "Utils/TextUtils.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

using namespace QvUtils;

namespace QvLumivue {

namespace {

// Atomic because it is set and taken from different threads. exchange reports each mark once.
std::atomic<bool> g_channelSetByBranch{false};

BOOL PostToClass(const char* className, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returns whatever PostMessageToWindowClass reports; the bool-returning notifications pass it
    // on.
    return PostMessageToWindowClass(PlayerMessageName, className, message, wParam, lParam);
}

// What another process receives as this window.
WPARAM WindowForOtherProcesses(HWND window)
{
    // The receiver gets this endpoint handle in wParam and can post back to the same window.
    return reinterpret_cast<WPARAM>(QvPlatform::Ipc::EndpointHandleOf(window));
}

// Used only to log handles with %p.
const void* Pointer(HWND window) { return static_cast<const void*>(window); }

} // namespace

bool NotifyVeyrandPlayerNeedsRestart(bool minimised)
{
    if (g_pLog) g_pLog->Printf("NotifyVeyrandPlayerNeedsRestart");
    // wParam is 1 for a minimised restart, else 0.
    return PostToClass(kAgentWindowClass, QV_PLAYER_NOTIFICATION, minimised ? 1 : 0, 0);
}

void NotifyVeyrandScreenSaverIsRunning(HWND screenSaverWindow, bool started)
{
    if (g_pLog)
        g_pLog->Printf("NotifyVeyrandScreenSaverIsRunning(%p, bStarted = %d)", Pointer(screenSaverWindow),
                       started ? 1 : 0);
    // The window goes in wParam and the started flag in lParam. The post result is not returned.
    PostToClass(kAgentWindowClass, QV_SCREENSAVER_NOTIFICATION, WindowForOtherProcesses(screenSaverWindow),
                started ? 1 : 0);
}

bool NotifyPlayerScreenSaverIsRunning(HWND screenSaverWindow, int state)
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER, "NotifyPlayerScreenSaverIsRunning(%p, flag = %d)",
                       Pointer(screenSaverWindow), state);
    return PostToClass(kPlayerWindowClass, QV_SCREENSAVER_NOTIFICATION, WindowForOtherProcesses(screenSaverWindow),
                       state);
}

void NotifyPlayerToReplicateNewChannelMessage()
{
    PostToClass(kPlayerWindowClass, QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL, 0, 0);
    // Marked after the post, whether or not it reached a player window.
    g_channelSetByBranch = true;
}

void NotifyPlayerToReplicateNewChannel(const char* channel)
{
    if (g_pLog)
        g_pLog->Printf("NotifyPlayerToReplicateNewChannel('%s')", StripUrlUserInfo(channel ? channel : ""));
    // The channel is stored before the message, so the player finds it when it reacts.
    WritePredefinedChannelFromBranch(channel);
    NotifyPlayerToReplicateNewChannelMessage();
}

void NotifyPlayerToReplicatePredefinedChannel(int number)
{
    WritePreferredPredefinedChannelFromBranch(number);
    NotifyPlayerToReplicateNewChannelMessage();
}

bool TakeChannelSetByBranch() { return g_channelSetByBranch.exchange(false); }

void PostMessageToScreenSaver(HWND screenSaverWindow, UINT message, WPARAM wParam)
{
    // An int copy, used only for the %d in the logs.
    const int shownParameter = static_cast<int>(wParam);
    // A direct post to the known window comes first. With no window, or a failed post, every
    // screensaver window of the class gets the message.
    if (screenSaverWindow && QvPlatform::Ipc::PostToWindow(screenSaverWindow, message, wParam, 0)) {
        if (g_pLog)
            g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER,
                           "PostMessageToScreenSaver to Hwnd(hWndScreenSaver=%p, %s, %d, 0)",
                           Pointer(screenSaverWindow), PlayerMessageName(message), shownParameter);
        return;
    }
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER,
                       "PostMessageToScreenSaver to Application(hWndScreenSaver=%p, %s, %d, 0)",
                       Pointer(screenSaverWindow), PlayerMessageName(message), shownParameter);
    PostToClass(kScreenSaverWindowClass, message, wParam, 0);
}

bool HandOverChannelToRunningPlayer(HWND playerWindow, const char* channel)
{
    std::string text = channel ? channel : "";
    // The running player would resolve a relative path in its own folder:
    // it goes over as this start finds it.
    std::error_code error;
    // Only non-blank relative local paths are changed. If absolute fails, the text goes as given.
    // For example, with the current directory C:\x, "a.chn" becomes C:\x\a.chn.
    if (IsRelativeLocalPath(text.c_str()) && HasNonSpaceTextA(text.c_str()))
        if (const std::filesystem::path absolute = std::filesystem::absolute(text, error); !error)
            text = absolute.string();
    // The ini is written first, because the running player re-reads it on QV_RECONFIGURE.
    if (!g_Globals.SaveChannel2IniFile(text.c_str())) {
        if (g_pLog)
            g_pLog->Printf(LOGFLAG_ERROR, "HandOverChannelToRunningPlayer: the channel could not be stored in the ini");
        return false;
    }
    if (!QvPlatform::Ipc::PostToWindow(playerWindow, QV_RECONFIGURE, 0, 0)) {
        if (g_pLog) g_pLog->LogLastError("HandOverChannelToRunningPlayer: the running player was not told", nullptr);
        return false;
    }
    return true;
}

void ActivateRunningInstance(HWND window)
{
    // The post's result is ignored.
    QvPlatform::Ipc::PostToWindow(window, QV_ACTIVATE, 0, 0);
}

std::span<const UINT> MessagesFromOtherProcesses(bool screenSaverBuild)
{
    // From the screensaver and from a second start.
    static constexpr UINT kPlayer[] = {
        WM_CLOSE, QV_RECONFIGURE, QV_SCREENSAVER_NOTIFICATION, QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL,
        QV_ACTIVATE,
    };
    // From the player that replicates for it, from a second screensaver run,
    // and the agent's right button press, on which a screensaver closes
    // before the agent opens a branch target.
    static constexpr UINT kScreenSaver[] = {
        WM_CLOSE, QV_PLAY, QV_PAUSE, QV_READSLIDES, QV_NOTIFICATION_NEW_ERRORMESSAGE, QV_PLAYER_NOTIFICATION,
        QV_ACTIVATE, WM_RBUTTONDOWN,
    };
    // Both arrays are static, so the returned span stays valid for the whole program.
    if (screenSaverBuild) return kScreenSaver;
    return kPlayer;
}

void ScreenSaverLink::Drive(HWND screenSaverWindow)
{
    std::lock_guard lock(m_lock);
    m_window = screenSaverWindow;
    // Drive posts the kept code even when it is 3, unlike ChangeInfoCode.
    if (m_window) PostMessageToScreenSaver(m_window, QV_NOTIFICATION_NEW_ERRORMESSAGE, m_infoCode);
}

HWND ScreenSaverLink::Window() const
{
    std::lock_guard lock(m_lock);
    return m_window;
}

int ScreenSaverLink::InfoCode() const
{
    std::lock_guard lock(m_lock);
    return m_infoCode;
}

void ScreenSaverLink::ChangeInfoCode(int code)
{
    std::lock_guard lock(m_lock);
    m_infoCode = code;
    // Code 3 is stored but not posted, so the screensaver keeps showing the previous code until
    // the next Drive.
    if (m_window && code != kNothingToShow)
        PostMessageToScreenSaver(m_window, QV_NOTIFICATION_NEW_ERRORMESSAGE, static_cast<WPARAM>(code));
}

void ScreenSaverLink::Post(UINT message, WPARAM wParam) const
{
    std::lock_guard lock(m_lock);
    // Without a driven window nothing is posted; there is no class broadcast as
    // PostMessageToScreenSaver would do.
    if (m_window) PostMessageToScreenSaver(m_window, message, wParam);
}

} // namespace QvLumivue
