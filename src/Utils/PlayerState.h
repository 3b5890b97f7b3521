// The player's states and the routine that changes them with a log line,
// the tables that name states, private window messages, window styles and
// popup modes in the log, the listing of the product's program versions, and
// small routines of the player application: the folder picker, a path beside
// the program, the channel-link prefixes of a command line, and clearing a
// held pointer. The agent links the same names tables.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/SettingsRecords.h" // PlayerWindowStyle, PopupMode

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QvUtils {

enum PlayerState : std::int32_t {
    STATE_IDLE = 0,
    STATE_TRANSIT = 1,
    STATE_WAIT = 2,
    STATE_BREAK = 3,
    STATE_PAINT = 4,
    STATE_SIZE = 5,
    STATE_INIT = 6,
    STATE_UPDATE = 7,
    STATE_CONFIGURE = 8,
    STATE_DESTROY = 9,
};

// The private window messages of both programs.
constexpr UINT QV_INITCHANNEL = WM_USER + 10;
constexpr UINT QV_CHANGESTYLE = WM_USER + 11;
constexpr UINT QV_SETTOOLBAR = WM_USER + 12;
constexpr UINT QV_CONFIGURE = WM_USER + 13;
constexpr UINT QV_RECONFIGURE = WM_USER + 14;
constexpr UINT QV_NOTIFYICON = WM_USER + 15;
constexpr UINT QV_DESTROY = WM_USER + 16;
constexpr UINT QV_CHANGESLIDE = WM_USER + 17;
constexpr UINT QV_PLAY = WM_USER + 18;
constexpr UINT QV_PAUSE = WM_USER + 19;
constexpr UINT QV_UPDATE = WM_USER + 20;
constexpr UINT QV_CLOSE = WM_USER + 21;
constexpr UINT QV_READSLIDES = WM_USER + 23;
constexpr UINT QV_SCREENSAVER_NOTIFICATION = WM_USER + 24;
constexpr UINT QV_DIRECTSHOW_NOTIFICATION = WM_USER + 26;
constexpr UINT QV_FIRSTTIME_READING_SLIDES = WM_USER + 28;
constexpr UINT QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL = WM_USER + 29;
constexpr UINT QV_NOTIFICATION_NEW_ERRORMESSAGE = WM_USER + 30;
constexpr UINT QV_WIPE_ENDED = WM_USER + 31;
constexpr UINT QV_PLAYER_NOTIFICATION = WM_USER + 32;

// Changes the player state held in currentState (the global configuration's
// CurrentState; the only way it changes). Nothing happens when the state is
// the same. Otherwise, when a logger exists, writes under
// LOGFLAG_STATE_TRANSITIONS "%-15s -> %-15s (%03d)" with the old and the new
// state's names and the call site's number (each call site passes its own
// fixed number, so the log tells which place changed the state); then stores
// the new state. Main thread only.
void SetPlayerState(PlayerState& currentState, PlayerState newState, int callSite);

// Names for the log; "??" for a value outside the tables.
const char* PlayerStateName(PlayerState state);
const char* WindowStyleName(PlayerWindowStyle style);
const char* PopupModeName(PopupMode mode);
// The message's name, or "?? WM_USER + %d = %d" in a buffer of the calling
// thread that stays valid until the thread's next call.
const char* PlayerMessageName(UINT message);

// Logs "<Versions>", a "  <Version module='%s' version-no='%s'/>" line for
// each program of the product that can be found beside the running one and
// carries a version (Lumivue, Quorvanta.scr, Veyrand and Tavisok, in this
// order; programs here have no ".exe"), and "</Versions>". With a buffer,
// also appends "%s - %s\r\n" per program; when a line does not fit it stops
// there and answers false (the buffer keeps the lines before it).
bool LogModuleVersions(char* buffer, std::size_t size);

// The folder dialog, rooted at the desktop (startAtDesktop) or at the
// computer's drives, starting at the folder in path. The chosen folder's path
// goes into path, which must hold MAX_PATH characters whatever size says.
// Nonzero when a folder was chosen; 0 when cancelled or when the root cannot be had.
BOOL BrowseForFolderA(HWND owner, const char* title, char* path, std::size_t size, bool startAtDesktop);

// The running program's folder joined with the file name (JoinFolderAndFileName).
bool GetPathInModuleFolder(char* buffer, std::size_t size, const char* fileName);

// The text behind a channel-link prefix, compared without case and tried in
// this order: "qv_chn_http://" and "qv_chn_ftp://" leave the address from its
// "http://" or "ftp://" on, "qv_chn://" leaves what follows it. Any other text
// is returned itself. A pointer into the same text (null for null).
const char* StripChannelUrlScheme(const char* text);

// True when the command line begins with an option: "-" or a "/" not
// followed by a second "/", in a first token of two characters or with ":" as
// its third character. So "//server/x.chn" and "/srv/x.chn" are channel names.
bool IsCommandLineOption(std::string_view text);

// Sets the holder's pointer to null when it is the given pointer.
template <class T> void ClearPointerIfSame(const T* pointer, T*& holder)
{
    if (holder == pointer) holder = nullptr;
}

} // namespace QvUtils
