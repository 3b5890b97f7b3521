// [Installer], the settings manager's keys of [Screen Saver] with the recent
// channels, [Player] and [OptimizeScreenSaverEffectiveness].
#include "Utils/IniSettings.h"

#include "Platform/Win/CString.h"
#include "Utils/IniSettingsAccess.h"

namespace QvUtils {

namespace {

constexpr const wchar_t* kInstaller = L"Installer";
constexpr const wchar_t* kScreenSaver = L"Screen Saver";
constexpr const wchar_t* kPlayer = L"Player";
constexpr const wchar_t* kPower = L"OptimizeScreenSaverEffectiveness";
// Recent channels occupy the keys Channel_00 through Channel_04.
constexpr int kRecentChannelKeys = 5;

// %02d zero-pads the number: n = 3 gives "Channel_03".
std::wstring RecentChannelKey(int n) { return QvPlatform::fmt::Wide(L"%s_%02d", L"Channel", n); }

// Case is ignored, so two spellings of one channel count as the same entry.
bool SameTextNoCase(std::wstring_view a, std::wstring_view b) { return QvPlatform::CompareNoCase(a, b) == 0; }

} // namespace

bool ReadInstallerSection(LPCWSTR iniPath, InstallerRecord& r)
{
    using namespace IniAccess;
    // -1 stands for an absent key: these two stay unset then.
    const int secure = Int(kInstaller, L"ScreenSaverIsSecure", -1, iniPath);
    if (secure == -1)
        r.ScreenSaverIsSecure.Reset();
    else
        r.ScreenSaverIsSecure = secure != 0;
    const int timeOut = Int(kInstaller, L"ScreenSaveTimeOut", -1, iniPath);
    if (timeOut == -1)
        r.ScreenSaveTimeOut.Reset();
    else
        r.ScreenSaveTimeOut = timeOut;
    // These two flags default to false and are always assigned, unlike the optional pair above.
    r.ChangeScreenSaverIsSecure = NonZero(kInstaller, L"ChangeScreenSaverIsSecure", false, iniPath);
    r.ChangeScreenSaverTimeOut = NonZero(kInstaller, L"ChangeScreenSaverTimeOut", false, iniPath);
    return true;
}

bool ReadScreenSaverSection(LPCWSTR iniPath, ScreenSaverRecord& r)
{
    using namespace IniAccess;
    r.SecsUpdateInterval = Int(kScreenSaver, L"SecsUpdateInterval", 3600, iniPath);
    r.ScreensaverDisplayMode = NonZero(kScreenSaver, L"ScreensaverDisplayMode", false, iniPath);
    r.SetMouseCursorOffscreen = NonZero(kScreenSaver, L"SetMouseCursorOffscreen", false, iniPath);
    r.InteractiveScreensaver = ExactlyOne(kScreenSaver, L"InteractiveScreensaver", true, iniPath);
    // LocalPath is read with a MAX_PATH limit and falls back to kDefaultLocalPath.
    r.LocalPath = Text(kScreenSaver, L"LocalPath", kDefaultLocalPath, MAX_PATH, iniPath);
    r.EnableScreensaverAlerting = ExactlyOne(kScreenSaver, L"EnableScreensaverAlerting", true, iniPath);
    r.EnableScreensaverMessaging = ExactlyOne(kScreenSaver, L"EnableScreensaverMessaging", true, iniPath);
    r.RD_DisableLockedDesktop = ExactlyOne(kScreenSaver, L"RD_DisableLockedDesktop", false, iniPath);
    r.LaunchFullScreen = ExactlyOne(kScreenSaver, L"LaunchFullScreen", false, iniPath);
    r.MinimizeOpenWindowsOnBranch = ExactlyOne(kScreenSaver, L"MinimizeOpenWindowsOnBranch", false, iniPath);
    return true;
}

std::vector<std::wstring> ReadRecentChannels(LPCWSTR iniPath, std::wstring_view currentChannel)
{
    std::vector<std::wstring> list;
    // Keys are read from Channel_00 upward.
    for (int n = 0; n < kRecentChannelKeys; ++n) {
        std::wstring channel = IniAccess::Text(kScreenSaver, RecentChannelKey(n).c_str(), L"", 2084, iniPath);
        // The first empty or missing key ends the list, so keys after a gap are never read.
        if (channel.empty()) break;
        // The current channel is dropped, ignoring case, so it never appears among the recent
        // ones.
        if (SameTextNoCase(channel, currentChannel)) continue;
        bool known = false;
        // Only the first spelling of a repeated channel is kept. With current channel "C" and keys
        // "A", "c", "a", "B", the result is {"A", "B"}.
        for (const std::wstring& entry : list)
            if (SameTextNoCase(entry, channel)) known = true;
        if (!known) list.push_back(std::move(channel));
    }
    return list;
}

bool ReadPlayerSection(LPCWSTR iniPath, PlayerSectionRecord& r)
{
    using namespace IniAccess;
    // The record's own value is the default, so a missing key leaves it unchanged.
    r.ShowDisablePopupUntilNextLogon =
        ExactlyOne(kPlayer, L"ShowDisablePopupUntilNextLogon", r.ShowDisablePopupUntilNextLogon, iniPath);
    r.X = Int(kPlayer, L"X", 0, iniPath);
    r.Y = Int(kPlayer, L"Y", 0, iniPath);
    r.W = Int(kPlayer, L"W", 0, iniPath);
    r.H = Int(kPlayer, L"H", 0, iniPath);

    // PlayOptions packs six flags. Bits 0x20 and 0x200 are inverted: when set, the toolbar is
    // hidden and exit is not confirmed. For example, 0x230 gives ShowToolbar false,
    // DisableTransitions true and ConfirmExit false.
    const DWORD playOptions = static_cast<DWORD>(Int(kPlayer, L"PlayOptions", 0, iniPath));
    r.ShowToolbar = (playOptions & 0x20) == 0;
    r.DisableTransitions = (playOptions & 0x10) != 0;
    r.AlwaysOnTop = (playOptions & 0x40) != 0;
    r.ConfirmExit = (playOptions & 0x200) == 0;
    r.SoundOff = (playOptions & 0x2) != 0;
    r.NoPreview = (playOptions & 0x400) != 0;
    // Bit 0x100 is an old way of asking for a popup at every update.
    const int popupDefault = static_cast<int>((playOptions >> 7) & 2);
    r.Popup = static_cast<PopupMode>(Int(kPlayer, L"Popup", popupDefault, iniPath));
    // Style defaults to NS_FLOATING when the key is missing.
    r.Style = static_cast<PlayerWindowStyle>(Int(kPlayer, L"Style", NS_FLOATING, iniPath));

    const DWORD menuOptions = static_cast<DWORD>(Int(kPlayer, L"MenuOptions", 0, iniPath));
    // The raw value is kept alongside the two decoded bits, so WritePopupKeys can write back bits
    // it does not decode.
    r.MenuOptions = menuOptions;
    // Bit 0x2 is the disable-screensaver menu option and 0x4 the start-screensaver one.
    r.ShowOptionDisableScreensaver = (menuOptions & 0x2) != 0;
    r.ShowOptionStartScreensaver = (menuOptions & 0x4) != 0;

    r.PlayerMayExit = ExactlyOne(kPlayer, L"PlayerMayExit", true, iniPath);
    r.OnSelectivePopupOnlyShowHighPrioritySlides =
        ExactlyOne(kPlayer, L"OnSelectivePopupOnlyShowHighPrioritySlides", false, iniPath);
    r.RetractPopupWhenAlertHasGone = ExactlyOne(kPlayer, L"RetractPopupWhenAlertHasGone", true, iniPath);
    r.PopupShouldBeFullScreen = ExactlyOne(kPlayer, L"PopupShouldBeFullScreen", false, iniPath);
    r.DesktopBackgroundImagesLocation = Text(kPlayer, L"DesktopBackgroundImagesLocation", L"", MAX_PATH, iniPath);
    r.LockedScreenImagesLocation = Text(kPlayer, L"LockedScreenImagesLocation", L"", MAX_PATH, iniPath);
    r.EnableDesktopBackgroundImages = ExactlyOne(kPlayer, L"EnableDesktopBackgroundImages", false, iniPath);
    r.EnableLockedScreenImages = ExactlyOne(kPlayer, L"EnableLockedScreenImages", false, iniPath);
    r.EnablePlayerAlerting = ExactlyOne(kPlayer, L"EnablePlayerAlerting", true, iniPath);
    r.EnablePlayerMessaging = ExactlyOne(kPlayer, L"EnablePlayerMessaging", true, iniPath);
    r.ShowTrayIcon = ExactlyOne(kPlayer, L"ShowTrayIcon", true, iniPath);
    return true;
}

bool ReadPowerSection(LPCWSTR iniPath, PowerRecord& r)
{
    using namespace IniAccess;
    r.ControlPowerManagement = NonZero(kPower, L"ControlPowerManagement", false, iniPath);
    r.PowerManagementMethod = Int(kPower, L"PowerManagementMethod", 1, iniPath);
    r.SecsPowerdownNotAllowedStartTime = Int(kPower, L"SecsPowerdownNotAllowedStartTime", 28800, iniPath);
    r.SecsPowerdownNotAllowedStopTime = Int(kPower, L"SecsPowerdownNotAllowedStopTime", 64800, iniPath);
    r.DenyMonitorPowerdownRequest = NonZero(kPower, L"DenyMonitorPowerdownRequest", true, iniPath);
    r.DenySuspendRequest = NonZero(kPower, L"DenySuspendRequest", false, iniPath);
    r.DenyHibernateRequest = NonZero(kPower, L"DenyHibernateRequest", false, iniPath);
    return true;
}

bool WriteInstallerSection(LPCWSTR iniPath, const InstallerRecord& r)
{
    // ScreenSaverIsSecure is unset whenever the file lacks it; it then stays absent.
    WriteResults results;
    IniAccess::WriteOptional(kInstaller, L"ScreenSaveTimeOut", r.ScreenSaveTimeOut, iniPath, results);
    IniAccess::WriteOptional(kInstaller, L"ScreenSaverIsSecure", r.ScreenSaverIsSecure, iniPath, results);
    IniAccess::WriteOptional(kInstaller, L"ChangeScreenSaverIsSecure", r.ChangeScreenSaverIsSecure, iniPath, results);
    IniAccess::WriteOptional(kInstaller, L"ChangeScreenSaverTimeOut", r.ChangeScreenSaverTimeOut, iniPath, results);
    return results.AllWritten();
}

bool WriteScreenSaverSection(LPCWSTR iniPath, const ScreenSaverRecord& r, bool full)
{
    // Without full, nothing is written and success is reported. Even with full, only these five
    // keys are written; the other keys that ReadScreenSaverSection reads are left as they are.
    if (!full) return true;
    // Every write below is attempted even after one fails, and the section succeeds only if all of
    // them succeed.
    WriteResults results;
    results.Add(IniAccess::WriteText(kScreenSaver, L"LocalPath", r.LocalPath, iniPath));
    IniAccess::WriteOptional(kScreenSaver, L"SecsUpdateInterval", r.SecsUpdateInterval, iniPath, results);
    IniAccess::WriteOptional(kScreenSaver, L"ScreensaverDisplayMode", r.ScreensaverDisplayMode, iniPath, results);
    results.Add(IniAccess::WriteInt(kScreenSaver, L"LaunchFullScreen", r.LaunchFullScreen, iniPath));
    results.Add(
        IniAccess::WriteInt(kScreenSaver, L"MinimizeOpenWindowsOnBranch", r.MinimizeOpenWindowsOnBranch, iniPath));
    return results.AllWritten();
}

bool WriteRecentChannels(LPCWSTR iniPath, const std::vector<std::wstring>& list, std::wstring_view currentChannel)
{
    WriteResults results;
    int n = 0;
    for (const std::wstring& entry : list) {
        // At most five entries are written; the rest of the list is dropped.
        if (n == kRecentChannelKeys) break;
        // Empty entries and the current channel are skipped without using up a key number, so the
        // kept entries are packed from Channel_00 upward. Repeated entries are not removed here.
        if (entry.empty() || SameTextNoCase(entry, currentChannel)) continue;
        results.Add(IniAccess::WriteText(kScreenSaver, RecentChannelKey(n).c_str(), entry, iniPath));
        ++n;
    }
    // The remaining keys up to Channel_04 are deleted by writing a null value, so a shorter list
    // leaves no stale entries for ReadRecentChannels to pick up. For example, writing two entries
    // removes Channel_02 through Channel_04.
    for (; n < kRecentChannelKeys; ++n)
        results.Add(WritePrivateProfileStringW(kScreenSaver, RecentChannelKey(n).c_str(), nullptr, iniPath) != FALSE);
    return results.AllWritten();
}

bool WritePlayOptionsKey(LPCWSTR iniPath, const PlayerSectionRecord& r)
{
    DWORD value = 0;
    // An unset ShowToolbar or DisableTransitions leaves its bit clear, which reads back as toolbar
    // shown and transitions enabled. For example, ShowToolbar false, ConfirmExit false and
    // SoundOff true give 0x20 | 0x200 | 0x2 = 0x222.
    if (r.ShowToolbar.HasValue() && !r.ShowToolbar.GetValue()) value |= 0x20;
    if (r.DisableTransitions.HasValue() && r.DisableTransitions.GetValue()) value |= 0x10;
    if (r.AlwaysOnTop) value |= 0x40;
    if (!r.ConfirmExit) value |= 0x200;
    if (r.SoundOff) value |= 0x2;
    if (r.NoPreview) value |= 0x400;
    // Bit 0x100 is never set here; the popup mode goes to its own key in WritePopupKeys.
    return IniAccess::WriteInt(kPlayer, L"PlayOptions", static_cast<int>(value), iniPath);
}

// The record is not const because the merged MenuOptions is stored back into it.
bool WritePopupKeys(LPCWSTR iniPath, PlayerSectionRecord& r)
{
    // MenuOptions is rebuilt only when at least one of these three values is set; otherwise it
    // stays unset.
    const bool anyMenuValue = r.MenuOptions.HasValue() || r.ShowOptionDisableScreensaver.HasValue() ||
                              r.ShowOptionStartScreensaver.HasValue();
    if (anyMenuValue) {
        // Starting from the stored raw value (0 when unset) keeps the bits that are not decoded.
        // Each set flag then sets or clears only its own bit: 0x6 with
        // ShowOptionDisableScreensaver false becomes 0x4.
        DWORD menu = r.MenuOptions.ValueOr(0);
        if (r.ShowOptionDisableScreensaver.HasValue())
            menu = r.ShowOptionDisableScreensaver.GetValue() ? (menu | 0x2) : (menu & ~DWORD{0x2});
        if (r.ShowOptionStartScreensaver.HasValue())
            menu = r.ShowOptionStartScreensaver.GetValue() ? (menu | 0x4) : (menu & ~DWORD{0x4});
        // The merged value is stored back, so after the call the record holds what was written.
        r.MenuOptions = menu;
    }
    WriteResults results;
    IniAccess::WriteOptional(kPlayer, L"MenuOptions", r.MenuOptions, iniPath, results);
    IniAccess::WriteOptional(kPlayer, L"PlayerMayExit", r.PlayerMayExit, iniPath, results);
    IniAccess::WriteOptional(kPlayer, L"OnSelectivePopupOnlyShowHighPrioritySlides",
                             r.OnSelectivePopupOnlyShowHighPrioritySlides, iniPath, results);
    IniAccess::WriteOptional(kPlayer, L"RetractPopupWhenAlertHasGone", r.RetractPopupWhenAlertHasGone, iniPath,
                             results);
    IniAccess::WriteOptional(kPlayer, L"PopupShouldBeFullScreen", r.PopupShouldBeFullScreen, iniPath, results);
    IniAccess::WriteOptional(kPlayer, L"Popup", r.Popup, iniPath, results);
    return results.AllWritten();
}

bool WriteStyleKey(LPCWSTR iniPath, const PlayerSectionRecord& r)
{
    WriteResults results;
    IniAccess::WriteOptional(kPlayer, L"Style", r.Style, iniPath, results);
    return results.AllWritten();
}

bool WritePowerSection(LPCWSTR iniPath, const PowerRecord& r)
{
    WriteResults results;
    IniAccess::WriteOptional(kPower, L"ControlPowerManagement", r.ControlPowerManagement, iniPath, results);
    IniAccess::WriteOptional(kPower, L"PowerManagementMethod", r.PowerManagementMethod, iniPath, results);
    IniAccess::WriteOptional(kPower, L"SecsPowerdownNotAllowedStartTime", r.SecsPowerdownNotAllowedStartTime, iniPath,
                             results);
    IniAccess::WriteOptional(kPower, L"SecsPowerdownNotAllowedStopTime", r.SecsPowerdownNotAllowedStopTime, iniPath,
                             results);
    IniAccess::WriteOptional(kPower, L"DenyMonitorPowerdownRequest", r.DenyMonitorPowerdownRequest, iniPath, results);
    IniAccess::WriteOptional(kPower, L"DenySuspendRequest", r.DenySuspendRequest, iniPath, results);
    IniAccess::WriteOptional(kPower, L"DenyHibernateRequest", r.DenyHibernateRequest, iniPath, results);
    return results.AllWritten();
}

} // namespace QvUtils
