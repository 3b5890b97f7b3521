/*
 * Keeps the player's state flags under a mutex and derives the tray icon's picture from them.
 * SetStateFlag and ResetStateFlag may run on any thread: they log each real change and then call
 * the change listener outside the lock. UpdateTrayIcon picks a picture by priority and pushes it
 * only when it differs from the one shown. The tray icon exists only while the settings ask for it
 * and a window is known. Icons are loaded once from the resources folder, with a built-in picture
 * as the idle fallback.
 */
#include "Lumivue/PlayerState.h"

#include "Common/update/PlayerEngineOrvex.h"
#include "Platform/Ui/Icon.h"
#include "Platform/Ui/TrayIcon.h"
#include "Platform/Win/Encoding.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"

#include <filesystem>
#include <string>

using QvUtils::LOGFLAG_STATE_TRANSITIONS;

namespace QvPlay {

namespace {

constexpr const char* kTip = "Quorvanta Slide Player";
// The tray icon's id in its click messages.
constexpr UINT kTrayIconId = 1;

// DisplayState lists the names in this order. PlayerStateFlagName matches a single exact value
// from this table.
struct FlagName {
    int flag;
    const char* name;
};
constexpr FlagName kFlagNames[] = {
    {QvCommon::enPlayerStateDownloading, "enPlayerStateDownloading"},
    {QvCommon::enPlayerStateUnseenChannel, "enPlayerStateUnseenChannel"},
    {QvCommon::enPlayerStateError, "enPlayerStateError"},
    {QvCommon::enPlayerStateWebControlNotReadingFromCache, "enPlayerStateWebControlNotReadingFromCache"},
};

struct IconFile {
    int number;
    const char* file;
};
// These file names are keyed by icon number and appended to the resources folder.
constexpr IconFile kIconFiles[] = {
    {kIconError, "Error.ico"},
    {kIconUnseenChannel, "New_content.ico"},
    {kIconDownloading, "download_1.ico"},
    {kIconIdle, "Default.ico"},
};

// Lists each named flag that is set, each followed by a space. For example, downloading plus error
// gives "enPlayerStateDownloading enPlayerStateError ". Bits that are not in kFlagNames are not
// shown.
void DisplayState(int flags)
{
    if (!g_pLog) return;
    if (flags == 0) {
        g_pLog->Printf(LOGFLAG_STATE_TRANSITIONS, "DisplayState: %s", PlayerStateFlagName(0));
        return;
    }
    std::string names;
    for (const FlagName& entry : kFlagNames)
        if (flags & entry.flag) names.append(entry.name).append(" ");
    g_pLog->Printf(LOGFLAG_STATE_TRANSITIONS, "DisplayState: %s", names.c_str());
}

// The picture the flags call for.
int IconNumber(int flags)
{
    // The checks run in priority order, so error wins whatever other bits are set.
    if (flags & QvCommon::enPlayerStateError) return kIconError;
    if (flags & QvCommon::enPlayerStateUnseenChannel) return kIconUnseenChannel;
    if (flags & QvCommon::enPlayerStateDownloading) return kIconDownloading;
    return kIconIdle;
}

} // namespace

TaskbarFactory DesktopTaskbar()
{
    // Every tray icon made by this factory gets the same id.
    return [](HWND window, UINT callbackMessage) { return CreateTaskbar(window, callbackMessage, kTrayIconId); };
}

const char* PlayerStateFlagName(int flag)
{
    if (flag == 0) return "enPlayerStateIdle";
    for (const FlagName& entry : kFlagNames)
        if (entry.flag == flag) return entry.name;
    // Combined flags and unknown bits both end up here.
    return "??";
}

CPlayerState::CPlayerState(TaskbarFactory makeTaskbar) : m_makeTaskbar(std::move(makeTaskbar)) {}

CPlayerState::~CPlayerState()
{
    // The icon goes first: it may still show one of the pictures.
    m_trayIcon.reset();
    // Null entries, left by icon files that failed to load, are skipped.
    for (const auto& [number, icon] : m_icons)
        if (icon) DestroyIcon(icon);
}

void CPlayerState::AddTaskbarIcons()
{
    if (g_pLog) g_pLog->Printf("CPlayerState::AddTaskbarIcons()");
    // The icon is re-added with the picture last pushed; it is not recomputed from the flags.
    if (m_trayIcon) m_trayIcon->Notify(QvUtils::NIM_ADD, m_currentIcon, kTip);
}

void CPlayerState::UpdateTrayIcon()
{
    // The icons may still be unloaded if the settings or the instance arrived late. After the
    // first load, LoadIcons returns at once.
    LoadIcons();
    const HICON icon = Icon(IconNumber(GetFlags()));
    // An unchanged picture is not pushed again, so a refresh with no change costs no tray update.
    if (!m_trayIcon || icon == m_currentIcon) return;
    m_currentIcon = icon;
    m_trayIcon->SetIcon(icon);
}

void CPlayerState::SetTooltip(const char* tip)
{
    if (m_trayIcon) m_trayIcon->SetTip(tip);
}

void CPlayerState::SetStateFlag(int flag)
{
    // The listener is copied under the lock and called after the lock is released. This lets it
    // call GetFlags or change flags without blocking on the non-recursive mutex.
    std::function<void()> changed;
    {
        std::lock_guard lock(m_lock);
        // The call proceeds unless every bit of flag is already set. A multi-bit flag with only
        // some of its bits set still changes state and notifies the listener.
        if ((m_flags & flag) == flag) return;
        m_flags |= flag;
        if (g_pLog) g_pLog->Printf(LOGFLAG_STATE_TRANSITIONS, "SetStateFlag(\"%s\")", PlayerStateFlagName(flag));
        DisplayState(m_flags);
        changed = m_changed;
    }
    if (changed) changed();
}

void CPlayerState::ResetStateFlag(int flag)
{
    std::function<void()> changed;
    {
        std::lock_guard lock(m_lock);
        // The call returns only when none of flag's bits are set; with a partial overlap, the set
        // bits are cleared.
        if ((m_flags & flag) == 0) return;
        m_flags &= ~flag;
        if (g_pLog) g_pLog->Printf(LOGFLAG_STATE_TRANSITIONS, "ResetStateFlag(\"%s\")", PlayerStateFlagName(flag));
        DisplayState(m_flags);
        changed = m_changed;
    }
    if (changed) changed();
}

void CPlayerState::SetChangeListener(std::function<void()> changed)
{
    std::lock_guard lock(m_lock);
    m_changed = std::move(changed);
}

int CPlayerState::GetFlags() const
{
    std::lock_guard lock(m_lock);
    return m_flags;
}

void CPlayerState::Initialize(HINSTANCE instance, HWND window)
{
    m_instance = instance;
    m_window = window;
    UpdateTrayIconPresence();
}

void CPlayerState::SetSettingsManager(QvUtils::PlayerSettingsManager* settings)
{
    m_settings = settings;
    UpdateTrayIconPresence();
}

void CPlayerState::UpdateTrayIconPresence()
{
    // The icon is wanted only when settings exist, alerting or messaging is on, and the
    // show-tray-icon switch is on.
    bool wanted = m_settings != nullptr;
    if (wanted) {
        const QvUtils::PlayerSectionSettings& player = m_settings->GetPlayerSectionSettings();
        wanted = (player.GetEnablePlayerAlerting() || player.GetEnablePlayerMessaging()) && player.GetShowTrayIcon();
    }
    if (!wanted) {
        m_trayIcon.reset();
        return;
    }
    // An existing icon is kept. With no window yet, the icon is created later, when Initialize
    // supplies the window.
    if (m_trayIcon || !m_window) return;
    m_trayIcon = m_makeTaskbar(m_window, QvUtils::QV_NOTIFYICON);
    if (!m_trayIcon) return; // no tray to show it in
    LoadIcons();
    // A new icon starts with the idle picture, whatever an earlier one showed.
    m_currentIcon = Icon(kIconIdle);
    m_trayIcon->Notify(QvUtils::NIM_ADD, m_currentIcon, kTip);
}

void CPlayerState::LoadIcons()
{
    // m_iconsLoaded is set after the first attempt even when files fail to load, so failed files
    // are not tried again.
    if (!m_settings || !m_instance || m_iconsLoaded) return;
    const std::string folder = QvPlatform::WideToUtf8(m_settings->GetGeneralSettingsManager().GetResourcesFolder());
    // File names are appended directly to the folder text; no separator is added between them.
    if (!folder.empty())
        for (const IconFile& entry : kIconFiles)
            m_icons[entry.number] = LoadIconFromFile((folder + entry.file).c_str());
    // Only the idle picture has a fallback. The other numbers may stay null, and Icon then returns
    // null for them.
    if (!m_icons[kIconIdle]) m_icons[kIconIdle] = BuiltInIcon();
    m_iconsLoaded = true;
}

HICON CPlayerState::Icon(int number) const
{
    const auto found = m_icons.find(number);
    // Looking up with find keeps Icon const: an unknown number yields null and adds no entry to
    // the map.
    return found == m_icons.end() ? nullptr : found->second;
}

} // namespace QvPlay
