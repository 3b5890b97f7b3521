// The main window's timers: their ids, starting and stopping them, and what
// each tick does in either build.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/SettingsRecords.h"

#include <optional>
#include <vector>

namespace QvLumivue {

class LumivueApp;

constexpr UINT_PTR kMainTimer = 1;          // 1000 ms: the slide tick
constexpr UINT_PTR kPowerTimer = 2;         // screensaver, 60000 ms
constexpr UINT_PTR kTrayTimer = 3;          // player, 333 ms after a change of the tray state
constexpr UINT_PTR kInhibitTimer = 4;       // player, 30000 ms
constexpr UINT_PTR kMediaCacheTimer = 5;    // GlobalObjectTimeToLive minutes
constexpr UINT_PTR kRestartTimer = 6;       // the next restart time
constexpr UINT_PTR kPlayerInfoTimer = 7;    // cloud edition
constexpr UINT_PTR kProgressBandTimer = 100; // 33 ms, while the shown slide draws a progress band
constexpr UINT kProgressBandTimerMilliseconds = 33;
// At most this long between two redraws of a slow band.
constexpr UINT kProgressBandLongestMilliseconds = 1000;

// The seconds from now (local time, FILETIME ticks in UTC) to the nearest
// restart time: each time today, or tomorrow at the same local wall-clock
// time when it has passed (a day of 23 or 25 hours across a daylight-saving
// change). None without restart times.
std::optional<DWORD> SecondsUntilNextRestart(const std::vector<QvUtils::RestartTime>& times, ULONGLONG utcNow);

// Timer 1 of each build; other ids go on to HandleCommonWM_TIMER.
void HandlePlayerWM_TIMER(HWND window, UINT_PTR id, LumivueApp& app);
void HandleScreensaverWM_TIMER(HWND window, UINT_PTR id, LumivueApp& app);
// The ticks of timers 2 to 7, 100 and the animated GIFs.
void HandleCommonWM_TIMER(HWND window, UINT_PTR id, LumivueApp& app);
// Timers 1 to 5 of the build, 6 for the next restart time and, in the cloud
// edition, 7 for the player report. Timer 100 is
// the application's to arm (LumivueApp::StartTimers), only while a slide
// with a progress band shows: a window with nothing to redraw stays asleep.
void StartMainWindowTimers(HWND window, LumivueApp& app);
// Timer 3: the tray icon is refreshed 333 ms from now, once; a change of the
// tray state's flags (or the end of a screensaver run) arms it again.
void ArmTrayTimer(HWND window);
// Stops every timer of the window and the repaint thread (the window is
// being destroyed).
void KillAllTimers(HWND window, LumivueApp& app);

} // namespace QvLumivue
