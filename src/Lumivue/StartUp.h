// The player program from start to end, for both builds: the build from the
// program's name, the role from its command line, the configuration and the
// logger, the one-instance rules, the main window and its message loop, and
// the tear-down in a fixed order. main() only prepares the display and calls
// LumivueMain; tests call it directly.
#pragma once

#include "Lumivue/CommandLine.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace QvCommon {
class IPlayerEngine;
}

namespace QvPlay {
class IPlayer;
}

namespace QvLumivue {

// Exit codes of the early ends; a normal end returns the WM_QUIT code.
constexpr int kExitDone = 0;           // help shown, sign-in cancelled, another instance runs
constexpr int kExitFailed = 1;         // configure role finished, no window class, no main window
constexpr int kExitPreviewDisabled = 2; // preview role while PlayOptions bit 0x400 is set

// PlayOptions (section Player) bit that switches the preview off.
constexpr unsigned kPlayOptionNoPreview = 0x400;

// The state of the running program, set at start-up.
struct PlayerProcess {
    bool screenSaverBuild = false;
    RunRole role = RUNROLE_PLAYER;
    bool softScreenSaver = false;
    std::uintptr_t previewParent = 0;
    // The main window; null before it exists and after it is destroyed.
    HWND mainWindow = nullptr;
    // Owned: made by CreatePlayerEngine, deleted at shut-down. Null in the
    // cloud edition, whose engine this build does not have.
    QvCommon::IPlayerEngine* engine = nullptr;
    // A window of this program has the focus, so the soft screensaver's
    // forwarded keys are its own already.
    std::atomic<bool> hookSuspended{false};
};

PlayerProcess& Process();

// The program: argv[0] names the build, the rest is the command line.
// Returns the exit code. Window creation needs a window factory (the GTK
// layer, or a test's); without one the program ends with kExitFailed.
int LumivueMain(int argc, const char* const* argv, int showCommand = SW_SHOWDEFAULT);

// The usage box: "usage: <name> [Options] [<ChannelName>]" and the options,
// captioned with the program path.
void ShowUsage(const char* programPath);

// g_pLog: QvSs.log (screensaver build) or QvPlay.log in the folder, appended
// to with the configured log flags; a logger without a file when they are 0.
void InitializeLogging(const std::wstring& folder, bool screenSaverBuild);

// Makes the engine of the build (the player build's has the player
// interface, the screensaver build's is the classic engine alone), makes it
// the program's engine, finishes the configuration for the channel (none:
// null), which hands the engine its channel, and installs the nested message
// pump. An engine made before is deleted first.
void CreatePlayerEngine(const char* channel);
// The player interface of the engine; null in the screensaver build.
QvPlay::IPlayer* PlayerInterface();
// Stops and deletes the engine; nothing without one.
void DeletePlayerEngine();

// The soft screensaver's forwarding of activity seen elsewhere: posts the
// key message to the screensaver window as its own (virtual key, lParam 0),
// unless a window of this program has the focus. True when posted.
bool ForwardHookedKey(UINT message, WPARAM virtualKey);

// The soft screensaver's end of session through logind, for the session
// of XDG_SESSION_ID or else of this process, as ActionAfterClosing says:
// 2 terminate, 3 lock; a disconnect (1) has no counterpart here and is only
// logged. Nothing for other runs or without a known session.
void EndSessionAction();

} // namespace QvLumivue
