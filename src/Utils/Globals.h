// The global configuration of the player program: one object, g_Globals,
// that fixes the path of Quorvan.ini, owns the settings manager, the
// high-resolution timer and the media cache, holds the few [Screen Saver],
// [Player] and [Source] values that the settings managers do not keep, the
// player state and the channel parameter string, and answers the questions
// the player application asks of the configuration as a whole.
//
// The agent does not contain it. Tests construct their own instances; the
// program's instance is g_Globals.
//
// Threads: everything runs on the player's main thread, except that the
// classic engine reads and refreshes the channel parameter string on its
// monitor thread; that string is kept under a lock of its own.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/PlayerInfoManager.h"
#include "Utils/PlayerState.h"
#include "Utils/PowerSettings.h"
#include "Utils/QvInfoStore.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace QvCommon {
class IPlayerEngine;
class IMediaCacheManager;
} // namespace QvCommon

namespace QvUtils {

class HighResolutionTimer;
class ISettingsFiles;
class PlayerSettingsManager;

// The configuration file's name; beside the program, else looked up in the
// Windows folder ($XDG_CONFIG_HOME/quorvanta).
constexpr const char* kIniFileName = "Quorvan.ini";

// The resource id of the text shown when every property page is hidden.
constexpr UINT IDS_PROPERTIES_NOT_AVAILABLE = 143;

// The path of Quorvan.ini for a program in the given folder (ending with a
// separator): the file there when it exists, else the bare name.
std::string IniPathForProgramFolder(const char* programFolder);

// ExpandEnvironmentStringsA of the text into the buffer; its count.
DWORD ExpandEnvironmentStringsText(char* buffer, std::size_t size, const char* text);

// The text with everything but letters, digits and - . _ ~ ! $ ' ( ) * , : @ /
// written as %XX of its UTF-8 bytes, so that it stays one value of a query.
std::string PercentEncodeQueryValue(const std::string& text);

// The player application's settings property sheet.
class IPropertySheet {
public:
    // Runs the sheet (one page per bit of the property-page mask) for the
    // program instance and the parent window; true when it was confirmed.
    virtual bool Show(HINSTANCE instance, HWND parent) = 0;
    // Brings the window to the foreground, as SetForegroundWindow does.
    virtual void BringToForeground(HWND window) = 0;
    virtual ~IPropertySheet() = default;
};

class CGlobals {
public:
    // The player application's message pump for long operations.
    using MessagePumpCallback = void (*)();

    // IniPath from the running program's folder; the settings files are the
    // program's own readers of settings.xml and config.json.
    CGlobals();
    // The same with the readers of settings.xml and config.json given (tests).
    explicit CGlobals(std::shared_ptr<ISettingsFiles> settingsFiles);
    // Uninitialize once more, then the members.
    ~CGlobals();
    CGlobals(const CGlobals&) = delete;
    CGlobals& operator=(const CGlobals&) = delete;

    // ---- life cycle -------------------------------------------------------------------------------
    // A new timer, media cache and settings manager (each replacing an
    // earlier one), then the settings manager reads every source. Also makes
    // this object the host of the per-user popup store.
    void CreateManagers();
    // The process-wide libraries: writes to a closed connection or pipe fail
    // with an error instead of ending the process.
    void Initialize();
    // Releases the settings manager, the timer and the media cache; safe to
    // call again.
    void Uninitialize();

    // ---- reading and applying the configuration ---------------------------------------------------
    // The channel given on the command line (may be empty or null), then the
    // ini values, then ApplyConfiguration.
    void ReadConfiguration(const char* commandLineChannel);
    void ApplyConfiguration(bool applyPreferred);
    // Channel, store folder, proxy and update settings to the engine, when there is one.
    void UpdatePlayerEngineFromLegacyStructure();
    // The <Configuration> block of the log.
    void LogConfiguration();
    // This object's own keys of the ini, then the player identity, the
    // channel parameters and the power settings; the power settings' load result.
    bool ReadIniFile(const char* iniPath, bool corporate);

    // ---- save operations --------------------------------------------------------------------------
    // True at once in the cloud edition; false when writing is neither
    // allowed (IniWritable) nor forced, and false (and logged with the path)
    // when any write failed; the remaining values are written all the same.
    bool WriteIniFile(bool full, bool force);
    // The channel as the configured one, written to the ini; false when
    // writing is not allowed or the ini refused the value (a line break).
    bool SaveChannel2IniFile(const char* channel);
    void SaveChannelToIniFile();
    void SaveLastDownload();
    bool WritePlayOptions();
    bool WritePlayerStyle();
    void SavePlayerWindowRect(const RECT& rect);
    void RestoreConfiguredChannel();
    // A message and false when every property page is hidden; else the
    // property sheet. The result goes to *result when given.
    void OpenPropertiesIfAllowed(HWND parent, bool* result, void* context);
    // The installed property sheet's answer; false without one.
    BYTE ShowPropertySheet(HINSTANCE instance, HWND parent);
    // The player application's sheet (not owned; null removes it).
    void SetPropertySheet(IPropertySheet* sheet) { m_propertySheet = sheet; }
    // What OpenPropertiesIfAllowed was last given for the pages.
    void* GetPropertySheetContext() const { return m_propertySheetContext; }

    // ---- queries ----------------------------------------------------------------------------------
    // UseRD_Path: the player information's per-user store; else LocalPath;
    // environment strings expanded. Empty before CreateManagers.
    std::wstring GetLocalStoreFolder() const;
    // The store folder's LaunchRequest (its folder created); the buffer,
    // empty when the path does not fit.
    char* GetLaunchRequestPath(char* buffer, std::size_t size) const;
    // The store folder's QvInfo.ini; false when the folder is empty or the
    // path does not fit (the buffer is then untouched).
    bool GetPopupStorePath(char* buffer, std::size_t size) const;
    bool IsUpdateDue() const;
    bool IsToolbarVisible() const;
    bool HasAspectRatio() const;
    // PlayOptions bit 0x2 of the ini's player section (settings.xml not consulted).
    bool IsSoundOff() const;

    // ---- channel parameters -----------------------------------------------------------------------
    // The identity pairs the bits select, '?' before the first and '&'
    // before the others, every value percent-encoded.
    std::string BuildChannelParameterString(DWORD bits) const;
    // Rebuilds the string from BitfieldParametersToAddToChannel (nothing
    // when that is 0) and logs a change. Main thread: it reads the player
    // information, which has no lock; only the string itself is guarded.
    void UpdateChannelParameters();
    std::string GetChannelParameterString() const;
    // The address with the string appended, before any '#'; '&' in place of
    // its '?' when the address has a query. Addresses that are not http(s)
    // come back unchanged. Any thread.
    std::string AppendChannelParameterString(const char* address) const;
    // The per-user preferred channel over the configured one; true when it replaced it.
    bool ApplyPreferredChannel();

    // ---- owned and embedded parts -----------------------------------------------------------------
    // Null before CreateManagers and after Uninitialize.
    PlayerSettingsManager* GetSettingsManager() const { return m_settings.get(); }
    HighResolutionTimer* GetTimer() const { return m_timer.get(); }
    QvCommon::IMediaCacheManager* GetMediaCacheManager() const { return m_mediaCache.get(); }
    // The same cache for the channels, which hold it as long as they live.
    const std::shared_ptr<QvCommon::IMediaCacheManager>& GetSharedMediaCache() const { return m_mediaCache; }
    PlayerInfoManager& GetPlayerInfo() { return m_playerInfo; }
    CPowerSettings& GetPowerSettings() { return m_powerSettings; }
    const CPowerSettings& GetPowerSettings() const { return m_powerSettings; }
    const std::string& GetIniPath() const { return m_iniPath; }

    // ---- values (members in the order the player application expects them) -----------------------
    LONGLONG LastDownload = 0; // [Screen Saver] LastDownload, seconds since 1970
    HINSTANCE Instance = nullptr;
    MessagePumpCallback MessagePump = nullptr;
    bool AppFlag1 = false;
    bool IsScreenSaver = false; // the screensaver build
    bool AppSlidesFlag = false; // tested and cleared when slides are read
    std::wstring Proxy;         // [Source] Proxy
    int Updates = 3;            // 0x1 update at start, 0x2 every SecsUpdateInterval
    bool EnableMinimumSize = true;
    bool ScreenSaverShouldCloseAllRunningApplications = false;
    bool ConfigureChannelSwitcher = true;
    bool ConfigureChannelSwitcherPredefinedChannels = false;
    UINT SecsMinTimeToDisplayPopup = 10;
    bool AcknowledgePopupAllowed = true;
    int AppValue1 = 1;
    PlayerState CurrentState = STATE_IDLE; // changed only through SetPlayerState
    int AppValue2 = 0;
    bool DoNotBranchWhenNotLoggedIn = false;
    std::string Caption = "Quorvanta";
    int ActionAfterClosing = 0;
    std::array<bool, 5> AppFlags{}; // CreateManagers clears the last three
    bool ForceFocus = false;
    bool AppFlag2 = false;
    bool QuitOnWM_CLOSE = false;
    bool AppFlag3 = false; // set by CreateManagers
    bool AppFlag4 = false;
    int NrOfSecsToShowMouse = 5;
    bool AppSlideShownFlag = true; // set when a slide is shown
    bool IniWritable = true;       // the ini is written only while this is true
    // Run-time marks of the player application.
    bool FirstRead = false;              // the first channel read; its first slide shows without a transition
    bool PoppedUp = false;               // the player window popped up for content
    bool ChannelChangeRequested = false; // the user picked another channel; nothing of the old one resumes

private:
    // The popup store's view of this object.
    class PopupStoreHost final : public IPopupStoreHost {
    public:
        explicit PopupStoreHost(CGlobals& owner) : m_owner(owner) {}
        bool GetPopupStorePath(char* buffer, std::size_t size) override;
        bool IsScreenSaver() override;
        QvCommon::IPlayerEngine* GetPlayerEngine() override;

    private:
        CGlobals& m_owner;
    };

    bool IsCloudEdition() const;
    std::wstring WideIniPath() const;
    void ReleaseManagers();

    const std::string m_iniPath;
    std::shared_ptr<ISettingsFiles> m_settingsFiles;
    CPowerSettings m_powerSettings;
    std::unique_ptr<PlayerSettingsManager> m_settings;
    PlayerInfoManager m_playerInfo;
    std::unique_ptr<HighResolutionTimer> m_timer;
    std::shared_ptr<QvCommon::IMediaCacheManager> m_mediaCache;
    PopupStoreHost m_popupStoreHost{*this};
    bool m_popupStoreHostInstalled = false;
    IPropertySheet* m_propertySheet = nullptr;
    void* m_propertySheetContext = nullptr;

    // The classic engine appends the string on its monitor thread.
    mutable std::mutex m_channelParameterLock;
    std::string m_channelParameterString;
};

} // namespace QvUtils

// The player program's global configuration.
extern QvUtils::CGlobals g_Globals;

namespace QvUtils {
// The player's state change: g_Globals.CurrentState, logged with the call site.
void SetPlayerState(PlayerState newState, int callSite);
} // namespace QvUtils
