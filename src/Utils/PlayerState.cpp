/*
 * Turns player states, window styles, popup modes and private window messages into log names
 * through fixed tables, and changes the player state with a log line. It also lists the product's
 * program versions into the log and an optional buffer, and wraps a few shell and text routines.
 * The state, style and mode tables are indexed by enum value through NameOf, while messages are
 * found by a search. No routine here keeps state between calls except the per-thread buffer of
 * PlayerMessageName.
 */
#include "Utils/PlayerState.h"

#include "Platform/System/FolderPicker.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <cstring>
#include <strings.h>

namespace QvUtils {

namespace {

// Position i names PlayerState value i (ten entries, STATE_IDLE at 0), so this order must follow
// the enum; inserting a state in one place but not the other shifts every later name in the log.
constexpr const char* kStateNames[] = {"STATE_IDLE",      "STATE_TRANSIT", "STATE_WAIT", "STATE_BREAK",
                                       "STATE_PAINT",     "STATE_SIZE",    "STATE_INIT", "STATE_UPDATE",
                                       "STATE_CONFIGURE", "STATE_DESTROY"};
constexpr const char* kWindowStyleNames[] = {"NS_FLOATING", "NS_INPLACE", "NS_FULLSCREEN"};
constexpr const char* kPopupModeNames[] = {"enNever", "enSelective", "enEveryUpdate"};

struct MessageName {
    UINT message;
    const char* name;
};

// Searched front to back by PlayerMessageName; messages not listed here, such as QV_WIPE_ENDED,
// fall through to its formatted fallback.
constexpr MessageName kMessageNames[] = {
    {QV_INITCHANNEL, "QV_INITCHANNEL"},
    {QV_CHANGESTYLE, "QV_CHANGESTYLE"},
    {QV_SETTOOLBAR, "QV_SETTOOLBAR"},
    {QV_CONFIGURE, "QV_CONFIGURE"},
    {QV_RECONFIGURE, "QV_RECONFIGURE"},
    {QV_NOTIFYICON, "QV_NOTIFYICON"},
    {QV_DESTROY, "QV_DESTROY"},
    {QV_CHANGESLIDE, "QV_CHANGESLIDE"},
    {QV_PLAY, "QV_PLAY"},
    {QV_PAUSE, "QV_PAUSE"},
    {QV_UPDATE, "QV_UPDATE"},
    {QV_CLOSE, "QV_CLOSE"},
    {QV_READSLIDES, "QV_READSLIDES"},
    {QV_SCREENSAVER_NOTIFICATION, "QV_SCREENSAVER_NOTIFICATION"},
    {QV_DIRECTSHOW_NOTIFICATION, "QV_DIRECTSHOW_NOTIFICATION"},
    {QV_FIRSTTIME_READING_SLIDES, "QV_FIRSTTIME_READING_SLIDES"},
    {QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL, "QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL"},
    {QV_PLAYER_NOTIFICATION, "QV_PLAYER_NOTIFICATION"},
};

template <std::size_t N> const char* NameOf(const char* const (&names)[N], std::int32_t value)
{
    return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : "??";
}

// The product's programs, as they are named here.
constexpr const char* kProgramNames[] = {"Lumivue", "Quorvanta.scr", "Veyrand", "Tavisok"};

struct ChannelLinkPrefix {
    const char* prefix;
    std::size_t length;
    std::size_t removed;
};

constexpr ChannelLinkPrefix kChannelLinkPrefixes[] = {
    {"qv_chn_http://", 14, 7},
    {"qv_chn_ftp://", 13, 7},
    {"qv_chn://", 9, 9},
};

} // namespace

void SetPlayerState(PlayerState& currentState, PlayerState newState, int callSite)
{
    // A call with the same state neither logs nor stores, so repeated requests add no log lines.
    if (newState == currentState) return;
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_STATE_TRANSITIONS, "%-15s -> %-15s (%03d)", PlayerStateName(currentState),
                       PlayerStateName(newState), callSite);
    currentState = newState;
}

const char* PlayerStateName(PlayerState state) { return NameOf(kStateNames, state); }

const char* WindowStyleName(PlayerWindowStyle style) { return NameOf(kWindowStyleNames, style); }

const char* PopupModeName(PopupMode mode) { return NameOf(kPopupModeNames, mode); }

const char* PlayerMessageName(UINT message)
{
    for (const MessageName& entry : kMessageNames)
        if (entry.message == message) return entry.name;
    // The engine's monitor thread asks too, so each thread has its own buffer.
    thread_local char buffer[80];
    FormatTruncatedA(buffer, sizeof buffer, "?? WM_USER + %d = %d", static_cast<int>(message - WM_USER),
                     static_cast<int>(message));
    return buffer;
}

bool LogModuleVersions(char* buffer, std::size_t size)
{
    if (g_pLog) g_pLog->Printf("<Versions>");
    // The buffer starts empty, so it reads as "" when no program is found.
    if (buffer && size > 0) buffer[0] = 0;
    std::size_t used = 0;
    for (const char* program : kProgramNames) {
        ULARGE_INTEGER version{};
        if (!GetFileVersionNumberA(program, &version)) continue;
        char number[64];
        if (!FormatFileVersion(number, sizeof number, version)) continue;
        if (g_pLog) g_pLog->Printf("  <Version module='%s' version-no='%s'/>", program, number);
        if (buffer) {
            if (size == 0) return false;
            // used marks the end of the text so far; each line is written after it, into what
            // remains of size.
            const int written = FormatTruncatedA(buffer + used, size - used, "%s - %s\r\n", program, number);
            if (written < 0) {
                buffer[used] = 0; // the lines before stay whole
                return false;
            }
            used += static_cast<std::size_t>(written);
        }
    }
    if (g_pLog) g_pLog->Printf("</Versions>");
    return true;
}

BOOL BrowseForFolderA(HWND owner, const char* title, char* path, std::size_t, bool startAtDesktop)
{
    PIDLIST_ABSOLUTE root = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, startAtDesktop ? CSIDL_DESKTOP : CSIDL_DRIVES, &root))) return 0;

    char displayName[MAX_PATH];
    std::strncpy(displayName, path ? path : "", MAX_PATH - 1);
    displayName[MAX_PATH - 1] = 0;

    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pidlRoot = root;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;

    BOOL chosen = 0;
    if (PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info)) {
        // Nonzero only when the chosen item maps to a file-system path; the item and the root are
        // both freed whatever the outcome.
        chosen = SHGetPathFromIDListA(item, path);
        ILFree(item);
    }
    ILFree(root);
    return chosen;
}

bool GetPathInModuleFolder(char* buffer, std::size_t size, const char* fileName)
{
    char folder[MAX_PATH];
    if (!GetModuleFolder(folder, sizeof folder)) return false;
    return JoinFolderAndFileName(buffer, size, fileName, folder);
}

bool IsCommandLineOption(std::string_view text)
{
    // Only the text up to the first space or tab is judged: "-s" and "/c:123" are options,
    // "/srv/x" is not because its third character is not ':', and "-" alone is too short.
    const std::string_view token = text.substr(0, text.find_first_of(" \t"));
    if (token.size() < 2 || (token[0] != '-' && token[0] != '/')) return false;
    if (token[0] == '/' && token[1] == '/') return false;
    return token.size() == 2 || token[2] == ':';
}

const char* StripChannelUrlScheme(const char* text)
{
    if (!text) return nullptr;
    for (const ChannelLinkPrefix& entry : kChannelLinkPrefixes)
        if (::strncasecmp(text, entry.prefix, entry.length) == 0) return text + entry.removed;
    return text;
}

} // namespace QvUtils
