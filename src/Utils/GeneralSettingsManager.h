// The general settings: a local record (registry, then Quorvan.ini or
// config.json) and an override record (settings.xml, classic edition only).
// The layered getters answer the override's value when it is set, else the
// local value when it is set, else a built-in default; texts count as set
// when not empty, the restart list when it has entries.
//
// Threads: settings.xml may be re-read on the engine's monitor thread while
// the GUI thread, the monitor thread and the replicator ask getters. The
// override is published as an immutable record under the manager's lock, so
// a getter sees the old record or the new one, never a freed one; the local
// record is read and changed under the same lock. Getters return copies.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/SettingsLock.h"
#include "Utils/SettingsRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QvUtils {

class GeneralSettingsManager : private SettingsLock {
public:
    GeneralSettingsManager();
    GeneralSettingsManager(const GeneralSettingsManager&) = delete;
    GeneralSettingsManager& operator=(const GeneralSettingsManager&) = delete;

    // ---- layered getters (override, local, default) ----------------------------------------
    WORD GetAdPropTabs() const;              // default 0
    bool GetEnableWinHttp() const;           // default false
    bool GetTriggerSelfHealing() const;      // default false
    bool GetUseEdgeChromium() const;         // default false
    int GetVideoImplementation() const;      // default 2
    int GetReplicationCachingPeriod() const; // default 30
    std::wstring GetServerUrl() const;       // default empty
    std::wstring GetDomainGuid() const;      // default empty
    std::wstring GetWebSocketUrl() const;    // default empty
    std::wstring GetInstallationId() const;  // the local text when the override has none
    std::vector<RestartTime> GetRestartTimes() const;
    // Without a configured address these answer the classic server's page
    // ("control.php?domainId=", "PlayerSettings.php?domainId=",
    // "getRealTimeTemplate.php?domainId=") with the domain id, combined with
    // ServerUrl; empty when there is no ServerUrl or the join fails (logged).
    std::wstring GetChannelUnexpanded() const;
    std::wstring GetConfigQuorvanIniLocation() const;
    std::wstring GetAlertTemplateUrl() const;

    // ---- getters of the local record ----------------------------------------------------------
    int GetAdRun() const;
    // The installation folder, where the "Resources" folder lies: the
    // registry's or the ini's Path, else the program's installed data
    // folder (GetInstalledDataFolder), which no installer records here.
    std::wstring GetPath() const;
    // The folder of the program's pictures (icons, the status slides' and
    // the toasts' pictures): "Resources" below GetPath, ending with a
    // separator; empty without a Path, so that no picture is looked up
    // relative to the current folder.
    std::wstring GetResourcesFolder() const;
    bool GetBrowserIsInteractive() const; // false when unset
    int GetPlayerKind() const;
    int GetDurationUserXml() const;
    bool GetEnableWinHttpSwitching() const;
    bool GetEncryptUserXml() const;
    DWORD GetBitfieldParametersToAddToChannel() const;
    int GetGlobalObjectTimeToLive() const;
    DWORD GetInhibitScreensaver() const;
    std::string GetLocale() const;
    bool GetPassiveFtp() const;
    int GetPriority() const;
    int GetAspectRatioWidth() const;
    int GetAspectRatioHeight() const;
    HourlySchedule GetSchedule() const;
    int GetSchedulingPriority() const;
    std::wstring GetUniquePlayerId() const;
    bool GetUseCentralConfigLocation() const;
    std::wstring GetUserAgentString() const;
    bool GetWebServerScriptExpansion() const;
    int GetProgressBarHeight() const;
    bool IsOrvexPlayer() const;
    bool GetUseRD_Path() const;
    std::wstring GetRD_Path() const;
    // MaxFeedMB in bytes; the default cap of data files when it is below 1.
    std::uint64_t GetMaxFeedBytes() const;
    // MaxChannelFileMB in bytes; the default cap of channel files when it is
    // below 1.
    std::uint64_t GetMaxChannelFileBytes() const;
    // Both parts of RATIO greater than 0.
    bool HasAspectRatio() const;

    // ---- folders (unexpanded unless said) -------------------------------------------------------
    std::wstring GetProgramDataFolderUnexpanded() const;
    std::wstring GetProgramDataFolder() const; // environment strings expanded
    std::wstring GetDataFolder() const;
    void SetProgramDataFolder(const std::wstring& folder);
    void SetDataFolder(const std::wstring& folder);
    // settings.xml in the program-data folder, expanded; empty before ReadIni.
    std::wstring GetSettingsXmlPath() const;

    // ---- setters of the local record --------------------------------------------------------------
    void SetChannel(const std::wstring& channel);
    void SetAdPropTabs(WORD mask);
    void SetPriority(int priority);
    void SetTriggerSelfHealing(bool value);
    void SetUseCentralConfigLocation(bool value);
    void SetSchedule(const HourlySchedule& schedule);
    // Only when the local value is set and differs; written to [General]
    // EnableWinHttp when UseCentralConfigLocation is on.
    void SetEnableWinHttp(bool value, LPCWSTR iniPath);
    // Cloud edition only: the text becomes the id unless the id contains it.
    void SetUniquePlayerId(const std::wstring& id);

    // The whole local record, for the readers of other files and for tests.
    GeneralSettings GetLocal() const;
    void SetLocal(const GeneralSettings& settings);

    // ---- override (settings.xml) ----------------------------------------------------------------
    // Installs the record (null clears); the previous one is freed once no
    // getter holds it any more.
    void SetOverride(std::unique_ptr<GeneralSettings> settings);
    void ClearOverride();
    // Empties the override's channel, so that the local channel applies again.
    void ClearChannelOverride();
    std::shared_ptr<const GeneralSettings> GetOverride() const;

    // ---- sources and write-back ----------------------------------------------------------------
    // HKLM "Software\Quorvanta\Player": UniquePlayerId, Path, IsOrvexPlayer.
    // The error of opening the key, else 0.
    LONG ReadRegistry();
    // [General] into the local record, then the settings.xml path.
    void ReadIni(LPCWSTR iniPath);
    void ReadChannelFromIni(LPCWSTR iniPath);
    bool WriteChannelToIni(LPCWSTR iniPath) const;
    // Schedule, Priority and TriggerSelfHealing; false when a write failed.
    bool WriteGeneralToIni(LPCWSTR iniPath) const;

private:
    std::wstring ServerPage(const wchar_t* page, std::wstring GeneralSettings::*configured,
                            const wchar_t* context) const;

    GeneralSettings m_local;
    std::shared_ptr<const GeneralSettings> m_override;
    std::wstring m_settingsXmlPath;
    std::wstring m_programDataFolder;
    std::wstring m_dataFolder;
};

} // namespace QvUtils
