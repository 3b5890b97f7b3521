// The settings facade of both programs. It owns the general settings, one
// base record per block (installer, power, screen saver, player section) with
// the base alert levels and log mask, filled from Quorvan.ini (classic
// edition) or config.json (cloud edition), and one override per block from
// settings.xml (classic edition). Getters answer the override's value when
// set, else the base value when set, else the default named beside them.
//
// Threads: ReloadXmlSettings may run on the engine's monitor thread while the
// GUI thread, the monitor thread and the replicator ask getters. Overrides
// are immutable records published under the manager's lock (a getter sees
// the old set or the new one, never a freed record); base values are read and
// changed under the same lock; observers are called without it.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSectionSettings.h"
#include "Utils/SettingsLock.h"
#include "Utils/SettingsRecords.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QvUtils {

// Told after every reload of settings.xml, possibly on the engine's thread.
class ISettingsObserver {
public:
    virtual void OnSettingsChanged() = 0;
    virtual ~ISettingsObserver() = default;
};

// What config.json fills in the cloud edition: the cloud settings and the
// base records.
struct CloudBaseRecords {
    OrvexSettings& Orvex;
    GeneralSettings& General;
    PlayerSectionRecord& Player;
    ScreenSaverRecord& ScreenSaver;
    DWORD& LogFlags;
    AlertLevelMap& AlertLevels;
};

// The readers and the writer of the configuration files besides
// Quorvan.ini: settings.xml (classic edition) and config.json (cloud edition).
class ISettingsFiles {
public:
    // One override block per section settings.xml holds; none for a missing
    // or malformed file.
    virtual XmlOverrides ReadSettingsXml(const std::wstring& path) = 0;
    // config.json into the cloud settings and the base records; a missing
    // file leaves them as they are.
    virtual void ReadConfigJson(const std::wstring& path, const CloudBaseRecords& records) = 0;
    // The player window's values back into config.json.
    virtual bool UpdatePlayerObjectInConfigJson(const std::wstring& path, const PlayerSectionRecord& record) = 0;
    virtual ~ISettingsFiles() = default;
};

class PlayerSettingsManager : private SettingsLock {
public:
    // Without files, settings.xml and config.json read as absent (the
    // program's own readers are handed in by the global configuration).
    explicit PlayerSettingsManager(std::wstring iniPath, std::shared_ptr<ISettingsFiles> files = nullptr);
    PlayerSettingsManager(const PlayerSettingsManager&) = delete;
    PlayerSettingsManager& operator=(const PlayerSettingsManager&) = delete;

    // ---- layered getters --------------------------------------------------------------------------
    bool GetChangeScreenSaverIsSecure() const;       // false
    bool GetScreenSaverIsSecure() const;             // false
    bool GetChangeScreenSaverTimeOut() const;        // false
    int GetScreenSaveTimeOut() const;                // 900
    bool GetControlPowerManagement() const;          // false
    int GetPowerManagementMethod() const;            // 0
    int GetSecsPowerdownNotAllowedStartTime() const; // 0
    int GetSecsPowerdownNotAllowedStopTime() const;  // 0
    bool GetDenyMonitorPowerdownRequest() const;     // false
    bool GetDenySuspendRequest() const;              // false
    bool GetDenyHibernateRequest() const;            // false
    int GetSecsUpdateInterval() const;               // 30
    bool GetScreensaverDisplayMode() const;          // false
    bool GetSetMouseCursorOffscreen() const;         // false
    bool GetInteractiveScreensaver() const;          // true
    bool GetEnableScreensaverAlerting() const;       // false
    bool GetEnableScreensaverMessaging() const;      // false
    std::wstring GetLocalPath() const;               // the override text when not empty, else the base text

    // ---- other queries ------------------------------------------------------------------------------
    // The settings.xml mask when it had one, else the base mask.
    DWORD GetLogFlags() const;
    // The base levels under the name, then under "default"; only then the
    // settings.xml levels the same way. None for an empty name.
    std::shared_ptr<QvCommon::AlertLevel> GetAlertLevel(const std::wstring& name) const;
    // The configured location unchanged, else the data folder's
    // "DesktopBackgroundImages" ("LockedScreenImages"), expanded.
    std::wstring GetDesktopBackgroundImagesFolder() const;
    std::wstring GetLockedScreenImagesFolder() const;
    // The entry at index (0 is the most recent), or empty.
    std::wstring GetRecentChannel(int index) const;
    std::vector<std::wstring> GetRecentChannels() const;
    // The Path of the predefined channel, or empty.
    std::wstring GetPredefinedChannelText(int number) const;
    PredefinedChannelMap GetPredefinedChannels() const;
    GeneralSettingsManager& GetGeneralSettingsManager() { return m_general; }
    const GeneralSettingsManager& GetGeneralSettingsManager() const { return m_general; }
    PlayerSectionSettings& GetPlayerSectionSettings() { return m_playerSection; }
    const PlayerSectionSettings& GetPlayerSectionSettings() const { return m_playerSection; }
    OrvexSettings& GetOrvexSettings() { return m_orvex; }
    const OrvexSettings& GetOrvexSettings() const { return m_orvex; }
    const std::wstring& GetIniPath() const { return m_iniPath; }

    // ---- setters of base values (each but SetLocalPath marks its value set) ---------------------------
    void SetLocalPath(const std::wstring& path);
    void SetSecsUpdateInterval(int seconds);
    void SetSetMouseCursorOffscreen(bool value);
    void SetScreensaverDisplayMode(bool value);

    // The base records as copies, changed by replacing them (the power
    // settings store their values this way before they write them).
    InstallerRecord GetBaseInstaller() const;
    void SetBaseInstaller(const InstallerRecord& record);
    PowerRecord GetBasePower() const;
    void SetBasePower(const PowerRecord& record);
    ScreenSaverRecord GetBaseScreenSaver() const;
    void SetBaseScreenSaver(const ScreenSaverRecord& record);
    DWORD GetBaseLogFlags() const;
    AlertLevelMap GetBaseAlertLevels() const;

    // ---- sources ------------------------------------------------------------------------------------------
    // The registry decides the edition; the classic edition then reads
    // Quorvan.ini and settings.xml, the cloud edition config.json and the
    // credential file (its key from config.json, else [General]
    // CredentialKey of Quorvan.ini, else the installation's key file).
    void Initialize();
    // settings.xml again: every override replaced (or removed), then the observers told.
    void ReloadXmlSettings();
    // Publishes what one reading of settings.xml gave and tells the observers.
    void ApplyXmlOverrides(XmlOverrides overrides);

    bool ReadInstallerSettings();
    bool ReadPowerSettings();
    bool ReadScreenSaverSettings();
    bool ReadPlayerSettings();
    void ReadChannelFromIni();
    // Replaces the list by Channel_00 .. Channel_04 (without the configured channel).
    void ReadRecentChannels();

    // ---- write-back (classic edition) ------------------------------------------------------------------
    bool WriteInstallerSettings();
    bool WritePowerSettings();
    bool WriteScreenSaverSettings(bool full);
    // Never writes an empty list over the stored one merely because the list
    // was not read in this run: an unread list is read first.
    bool WriteRecentChannels();
    // Nothing in the cloud edition (true).
    bool WritePlayOptions();
    bool WritePopupSettings();
    bool WritePlayerStyle();
    // Cloud edition: the window values of the base player record into
    // "config.json" in the program-data folder.
    bool SavePlayerWindowToConfigJson();

    // The new text first, every entry equal to the old one removed, at most five.
    void UpdateRecentChannels(const std::wstring& oldText, const std::wstring& newText);

    void AddListener(ISettingsObserver* observer);
    // Forgets the observer (its owner is going away).
    void RemoveListener(ISettingsObserver* observer);
    void NotifyListeners();

    // A flag the player application keeps here; the settings never read it.
    std::atomic<bool> PlayerRunsReplicatorForScreensaver{false};

private:
    template <class Record, class T>
    T Layered(const Record& base, const std::shared_ptr<const Record>& override, Nullable<T> Record::*member,
              const T& fallback) const
    {
        std::lock_guard lock(m_lock);
        return LayeredValue(override.get(), base, member, fallback);
    }
    std::wstring ImagesFolder(std::wstring configured, const wchar_t* name) const;
    void InitializeCloud();
    void InitializeClassic();
    void EnsureRecentChannelsRead();

    const std::wstring m_iniPath;
    const std::shared_ptr<ISettingsFiles> m_files;
    GeneralSettingsManager m_general;
    PlayerSectionSettings m_playerSection;
    // Filled during Initialize and by the cloud client's login on the main thread.
    OrvexSettings m_orvex;

    // Guarded by the lock:
    InstallerRecord m_installer;
    PowerRecord m_power;
    ScreenSaverRecord m_screenSaver;
    AlertLevelMap m_alertLevels;
    PredefinedChannelMap m_predefinedChannels;
    std::vector<std::wstring> m_recentChannels;
    bool m_recentChannelsRead = false;
    std::shared_ptr<const InstallerRecord> m_installerOverride;
    std::shared_ptr<const PowerRecord> m_powerOverride;
    std::shared_ptr<const ScreenSaverRecord> m_screenSaverOverride;
    std::shared_ptr<const AlertLevelMap> m_alertLevelOverride;
    DWORD m_baseLogFlags = 0;
    Nullable<DWORD> m_overrideLogFlags;
    std::vector<ISettingsObserver*> m_observers;
};

} // namespace QvUtils
