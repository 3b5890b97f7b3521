// The messages the player, its screensaver build and the agent send each
// other. Each process finds the others' windows by class (Utils/
// OtherProcessWindows.h); a window handle sent across is the sender's
// endpoint handle, so that the receiver can post back to that very window.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <mutex>
#include <span>

namespace QvLumivue {

// The classes by which the processes find each other's main window.
constexpr const char* kPlayerWindowClass = "Lumivue";
constexpr const char* kScreenSaverWindowClass = "WindowsScreenSaverClass";
constexpr const char* kAgentWindowClass = "VEYRAND";

// Asks the agent to start the player again after it ends (minimised: start
// it hidden); true when the request reached an agent window.
bool NotifyVeyrandPlayerNeedsRestart(bool minimised);
// Tells the agent that the screensaver window started or stopped.
void NotifyVeyrandScreenSaverIsRunning(HWND screenSaverWindow, bool started);
// Tells the player that the screensaver window stopped (0), started (1) or,
// as a soft screensaver, started or still runs (2); true when it reached a
// player window.
bool NotifyPlayerScreenSaverIsRunning(HWND screenSaverWindow, int state);

// A branch of the screensaver chose another channel, stored for the current
// user: the player replicates it, and the screensaver's own engine applies
// it at its next QV_READSLIDES (see TakeChannelSetByBranch).
void NotifyPlayerToReplicateNewChannel(const char* channel);
void NotifyPlayerToReplicatePredefinedChannel(int number);
void NotifyPlayerToReplicateNewChannelMessage();
// Whether this process asked the player to replicate a channel chosen by a
// branch since the last call; clears the mark. Any thread.
bool TakeChannelSetByBranch();

// Posts to the screensaver window the player drives, or, without one or
// when that window is gone, to every screensaver window found by class.
// Called by the engines, also from their monitor thread.
void PostMessageToScreenSaver(HWND screenSaverWindow, UINT message, WPARAM wParam);

// A second player start: stores the channel in the ini file (a relative
// path made absolute against this process's folder) and has the running
// player re-read its configuration. False, logged, when the ini refused the
// channel or the player could not be told.
bool HandOverChannelToRunningPlayer(HWND playerWindow, const char* channel);

// Asks the main window of the instance that runs already to restore itself
// when it is minimised or hidden and to come to the foreground: a second
// start of its role ends in its favour. Another process's window cannot be
// raised from outside here, so it raises itself.
constexpr UINT QV_ACTIVATE = WM_USER + 40;
void ActivateRunningInstance(HWND window);

// The messages the main window takes from other processes: those the
// system's programs send it (the notifications above, the second start's
// QV_RECONFIGURE and QV_ACTIVATE, and WM_CLOSE, the orderly close). The
// player's window takes the screensaver's notifications; the screensaver's
// window the player's. Any other message from outside could carry a
// pointer or end the window without its shut-down, and is dropped.
std::span<const UINT> MessagesFromOtherProcesses(bool screenSaverBuild);

// The screensaver instance a player drives and the info code it shows, as
// the player's engine part keeps them: the GUI thread sets the window when a
// screensaver announces itself, the engine's monitor thread changes the
// code. Each change and the post that shows it happen under one lock, so
// the screensaver always ends on the last code.
class ScreenSaverLink {
public:
    // Drives the screensaver window (null: none) and shows it the last code.
    void Drive(HWND screenSaverWindow);
    HWND Window() const;
    int InfoCode() const;
    // Keeps the code and, unless it is 3 (nothing to show), shows it on the
    // driven screensaver.
    void ChangeInfoCode(int code);
    // Posts to the driven screensaver; nothing without one.
    void Post(UINT message, WPARAM wParam) const;

private:
    static constexpr int kNothingToShow = 3;
    mutable std::mutex m_lock;
    HWND m_window = nullptr;
    int m_infoCode = kNothingToShow;
};

} // namespace QvLumivue
