// The plain records that hold the settings of both programs: the general
// settings, the four blocks of the player settings (installer, power, screen
// saver, player section), alert levels and predefined channels. The managers
// hold each record twice, a base copy from Quorvan.ini (or config.json) and an
// override copy from settings.xml, and layer the two; the records themselves
// only hold values.
#pragma once

#include "Platform/Query/DataFile.h"
#include "Utils/ChannelFileCap.h"
#include "Platform/Win/WinTypes.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QvUtils {

// Raised by Nullable::GetValue on an unset value.
[[noreturn]] void ThrowNullableNotSet();

// A value that a source may leave unset: the value and a has-value flag.
template <class T> class Nullable {
public:
    Nullable() = default;
    Nullable(const T& value) : m_value(value), m_hasValue(true) {}
    Nullable& operator=(const T& value)
    {
        SetValue(value);
        return *this;
    }

    bool HasValue() const noexcept { return m_hasValue; }
    // Throws std::logic_error("Value of Nullable is not set.") when unset.
    const T& GetValue() const
    {
        if (!m_hasValue) ThrowNullableNotSet();
        return m_value;
    }
    T ValueOr(const T& fallback) const { return m_hasValue ? m_value : fallback; }
    void SetValue(const T& value)
    {
        m_value = value;
        m_hasValue = true;
    }
    void Reset() noexcept
    {
        m_value = T{};
        m_hasValue = false;
    }

    friend bool operator==(const Nullable& a, const Nullable& b)
    {
        return a.m_hasValue == b.m_hasValue && (!a.m_hasValue || a.m_value == b.m_value);
    }

private:
    T m_value{};
    bool m_hasValue = false;
};

// The player's popup mode ([Player] Popup).
enum PopupMode : int { enNever = 0, enSelective = 1, enEveryUpdate = 2 };

// The player window's style ([Player] Style).
enum PlayerWindowStyle : int { NS_FLOATING = 0, NS_INPLACE = 1, NS_FULLSCREEN = 2 };

// Player kinds, derived from the installation id.
constexpr int PLAYER_KIND_PC = 1;
constexpr int PLAYER_KIND_TV = 2;
constexpr int PLAYER_KIND_TVP = 3;

// One time of day of the automatic restart; no range test.
struct RestartTime {
    int Hour = 0;
    int Minute = 0;
    friend bool operator==(const RestartTime&, const RestartTime&) = default;
};

using HourlySchedule = std::array<SHORT, 24>;

// The [General] values and the few that come from the registry or other
// sections. Members keep the names of their keys.
struct GeneralSettings {
    bool ChangeUserAgentString = true;
    bool WebServerScriptExpansion = true;
    bool PassiveFtp = true;
    bool EnableWinHttpSwitching = false;
    bool UseCentralConfigLocation = false;
    bool FallBackOnOriginalFileNames = false;
    Nullable<bool> UseEdgeChromium;
    Nullable<bool> BrowserIsInteractive;
    Nullable<bool> TriggerSelfHealing;
    Nullable<bool> EnableWinHttp;
    int AdRun = 0;
    int Priority = 5;
    Nullable<int> VideoImplementation;
    int GlobalObjectTimeToLive = 60;
    int AspectRatioWidth = 4;
    int AspectRatioHeight = 3;
    HourlySchedule Schedule{};
    Nullable<WORD> AdPropTabs;
    int SchedulingPriority = 32;
    DWORD InhibitScreensaver = 4;
    DWORD BitfieldParametersToAddToChannel = 0;
    std::string locale = "English";
    std::wstring Path;
    std::wstring UserAgentString = L"Quorvanta";
    std::wstring InstallationId;
    std::wstring UniquePlayerId;
    std::wstring ConfigQuorvanIniLocation;
    std::wstring WebSocketUrl;
    std::wstring AlertTemplateUrl;
    std::wstring Channel;
    std::wstring DomainGuid;
    std::wstring ServerUrl;
    bool EncryptUserXml = true;
    int DurationUserXml = 720;
    int PlayerKind = PLAYER_KIND_PC;
    std::vector<RestartTime> RestartTimes;
    bool UseRD_Path = false;
    std::wstring RD_Path;
    // Transfers: seconds to connect, seconds without a byte before a transfer
    // ends, seconds a transfer may take per megabyte of its size (at least one
    // megabyte's worth), the largest download in megabytes, and a PEM file of
    // CA certificates in place of the system store.
    int TransferConnectTimeout = 60;
    int TransferStallTimeout = 30;
    int TransferTimeoutPerMB = 60;
    int TransferMaxMB = 2048;
    std::wstring TransferCaFile;
    // Data files (feeds, widget data, time-zone documents) larger than this
    // many megabytes are refused; a value below 1 keeps the default.
    int MaxFeedMB = static_cast<int>(QvPlatform::kDefaultMaxDataFileSize >> 20);
    // Channel files larger than this many megabytes are refused; a value
    // below 1 keeps the default.
    int MaxChannelFileMB = static_cast<int>(QvUtils::kDefaultMaxChannelFileSize >> 20);

    // The cloud edition; set from the registry only.
    bool IsOrvexPlayer() const noexcept { return m_isOrvexPlayer; }
    void SetOrvexPlayer(bool value) noexcept { m_isOrvexPlayer = value; }
    const Nullable<int>& GetReplicationCachingPeriod() const noexcept { return m_replicationCachingPeriod; }
    void SetReplicationCachingPeriod(int minutes) { m_replicationCachingPeriod.SetValue(minutes); }
    int GetProgressBarHeight() const noexcept { return m_progressBarHeight; }
    void SetProgressBarHeight(int pixels) noexcept { m_progressBarHeight = pixels; }

private:
    bool m_isOrvexPlayer = false;
    Nullable<int> m_replicationCachingPeriod;
    int m_progressBarHeight = 20;
};

// [Installer]
struct InstallerRecord {
    Nullable<bool> ChangeScreenSaverIsSecure;
    Nullable<bool> ScreenSaverIsSecure;
    Nullable<bool> ChangeScreenSaverTimeOut;
    Nullable<int> ScreenSaveTimeOut; // seconds
};

// [OptimizeScreenSaverEffectiveness]
struct PowerRecord {
    Nullable<bool> ControlPowerManagement;
    Nullable<int> PowerManagementMethod;            // 0 always, 1 between the two times
    Nullable<int> SecsPowerdownNotAllowedStartTime; // seconds after midnight
    Nullable<int> SecsPowerdownNotAllowedStopTime;
    Nullable<bool> DenyMonitorPowerdownRequest;
    Nullable<bool> DenySuspendRequest;
    Nullable<bool> DenyHibernateRequest;
};

// The settings manager's keys of [Screen Saver].
struct ScreenSaverRecord {
    Nullable<int> SecsUpdateInterval;
    std::wstring LocalPath;                // the local store folder, unexpanded
    Nullable<bool> ScreensaverDisplayMode; // true: stretched over all displays
    Nullable<bool> SetMouseCursorOffscreen;
    Nullable<bool> InteractiveScreensaver;
    Nullable<bool> EnableScreensaverAlerting;
    Nullable<bool> EnableScreensaverMessaging;
    bool RD_DisableLockedDesktop = false;
    bool LaunchFullScreen = false;
    bool MinimizeOpenWindowsOnBranch = false;
};

// [Player]; PlayOptions and MenuOptions are kept as their separate bits.
struct PlayerSectionRecord {
    bool ShowDisablePopupUntilNextLogon = false;
    // "Disable popup until next logon": while set, a channel read detects no
    // high-priority slide and asks for no popup. Not stored in any file.
    bool PopupBlocked = false;
    Nullable<PopupMode> Popup;
    Nullable<PlayerWindowStyle> Style;
    Nullable<DWORD> MenuOptions;
    Nullable<bool> PlayerMayExit;
    Nullable<bool> OnSelectivePopupOnlyShowHighPrioritySlides;
    Nullable<bool> RetractPopupWhenAlertHasGone;
    Nullable<bool> PopupShouldBeFullScreen;
    Nullable<int> X;
    Nullable<int> Y;
    Nullable<int> W;
    Nullable<int> H;
    Nullable<bool> ShowToolbar;        // PlayOptions bit 0x20 clear
    Nullable<bool> DisableTransitions; // PlayOptions bit 0x10
    bool AlwaysOnTop = false;          // PlayOptions bit 0x40
    bool ConfirmExit = false;          // PlayOptions bit 0x200 clear
    bool SoundOff = false;             // PlayOptions bit 0x2
    bool NoPreview = false;            // PlayOptions bit 0x400
    Nullable<bool> EnableDesktopBackgroundImages;
    Nullable<bool> EnableLockedScreenImages;
    Nullable<bool> EnablePlayerMessaging;
    Nullable<bool> EnablePlayerAlerting;
    Nullable<bool> ShowTrayIcon;
    std::wstring LockedScreenImagesLocation;
    std::wstring DesktopBackgroundImagesLocation;
    Nullable<bool> ShowOptionStartScreensaver;   // MenuOptions bit 0x4
    Nullable<bool> ShowOptionDisableScreensaver; // MenuOptions bit 0x2
};

// Predefined channels: the fixed entries of the player's channel menu.
struct PredefinedChannel {
    std::wstring Display;
    std::wstring Path;
};
using PredefinedChannelMap = std::map<int, std::shared_ptr<PredefinedChannel>>;

std::shared_ptr<PredefinedChannel> MakePredefinedChannel(const std::wstring& display, const std::wstring& path);

// The layering rule of the managers' getters: the override's value when it is
// set, else the base value when it is set, else the fallback.
template <class Record, class T>
T LayeredValue(const Record* override, const Record& base, Nullable<T> Record::*member, const T& fallback)
{
    if (override && (override->*member).HasValue()) return (override->*member).GetValue();
    return (base.*member).ValueOr(fallback);
}

// Texts count as set when not empty.
template <class Record>
std::wstring LayeredText(const Record* override, const Record& base, std::wstring Record::*member)
{
    if (override && !(override->*member).empty()) return override->*member;
    return base.*member;
}

} // namespace QvUtils

namespace QvCommon {

// Where the popup window of an alert level lies, in percent of the work area.
struct AlertLevel {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

} // namespace QvCommon

namespace QvUtils {

// Alert levels by name; "default" is the fallback level.
using AlertLevelMap = std::map<std::wstring, std::shared_ptr<QvCommon::AlertLevel>>;

std::shared_ptr<QvCommon::AlertLevel> MakeAlertLevel();

// What one reading of settings.xml gives: one override block per section the
// file holds (absent otherwise), the log mask when it had a logging block.
struct XmlOverrides {
    std::unique_ptr<GeneralSettings> General;
    std::unique_ptr<InstallerRecord> Installer;
    std::unique_ptr<ScreenSaverRecord> ScreenSaver;
    std::unique_ptr<PlayerSectionRecord> Player;
    std::unique_ptr<PowerRecord> Power;
    Nullable<DWORD> LogFlags;
    std::unique_ptr<AlertLevelMap> AlertLevels;
};

} // namespace QvUtils
