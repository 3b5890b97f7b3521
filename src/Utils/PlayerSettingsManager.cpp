/*
 * Builds the player's settings from their sources and answers layered queries over them.
 * Initialize first reads the registry to pick one of two paths: the cloud path reads config.json
 * and loads credentials, while the classic path reads the ini sections and then the settings.xml
 * overrides. Some base records sit in this object and the rest in m_general and m_playerSection.
 * Overrides are shared pointers to const records, swapped in under m_lock. Readers copy a base
 * record, fill it without the lock and store it back, and writers send a copy of the base to the
 * ini helpers. Observers are called after every override change.
 */
#include "Utils/PlayerSettingsManager.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/Environment.h"
#include "Utils/IniSettings.h"
#include "Utils/PathUtils.h"

#include <utility>

namespace QvUtils {

namespace {

// UpdateRecentChannels trims the recent-channel list to this many entries, newest first.
constexpr std::size_t kMaxRecentChannels = 5;

// The variable, e.g. "%ProgramData%", is expanded before the name is appended, so the folder name
// itself is never expanded.
std::wstring ExpandedFolder(const wchar_t* variable, const wchar_t* name)
{
    return CombinePath(QvPlatform::ExpandEnvironment(std::wstring_view(variable)), name);
}

} // namespace

PlayerSettingsManager::PlayerSettingsManager(std::wstring iniPath, std::shared_ptr<ISettingsFiles> files)
    : m_iniPath(std::move(iniPath)), m_files(std::move(files))
{
}

// ---- layered getters ----------------------------------------------------------------------------------

bool PlayerSettingsManager::GetChangeScreenSaverIsSecure() const
{
    // Each layered getter passes the base record, its settings.xml override, the field and the
    // default answered when neither record sets the field. GetScreenSaveTimeOut's default is 900
    // and GetSecsUpdateInterval's is 30.
    return Layered(m_installer, m_installerOverride, &InstallerRecord::ChangeScreenSaverIsSecure, false);
}
bool PlayerSettingsManager::GetScreenSaverIsSecure() const
{
    return Layered(m_installer, m_installerOverride, &InstallerRecord::ScreenSaverIsSecure, false);
}
bool PlayerSettingsManager::GetChangeScreenSaverTimeOut() const
{
    return Layered(m_installer, m_installerOverride, &InstallerRecord::ChangeScreenSaverTimeOut, false);
}
int PlayerSettingsManager::GetScreenSaveTimeOut() const
{
    return Layered(m_installer, m_installerOverride, &InstallerRecord::ScreenSaveTimeOut, 900);
}
bool PlayerSettingsManager::GetControlPowerManagement() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::ControlPowerManagement, false);
}
int PlayerSettingsManager::GetPowerManagementMethod() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::PowerManagementMethod, 0);
}
int PlayerSettingsManager::GetSecsPowerdownNotAllowedStartTime() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::SecsPowerdownNotAllowedStartTime, 0);
}
int PlayerSettingsManager::GetSecsPowerdownNotAllowedStopTime() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::SecsPowerdownNotAllowedStopTime, 0);
}
bool PlayerSettingsManager::GetDenyMonitorPowerdownRequest() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::DenyMonitorPowerdownRequest, false);
}
bool PlayerSettingsManager::GetDenySuspendRequest() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::DenySuspendRequest, false);
}
bool PlayerSettingsManager::GetDenyHibernateRequest() const
{
    return Layered(m_power, m_powerOverride, &PowerRecord::DenyHibernateRequest, false);
}
int PlayerSettingsManager::GetSecsUpdateInterval() const
{
    return Layered(m_screenSaver, m_screenSaverOverride, &ScreenSaverRecord::SecsUpdateInterval, 30);
}
bool PlayerSettingsManager::GetScreensaverDisplayMode() const
{
    return Layered(m_screenSaver, m_screenSaverOverride, &ScreenSaverRecord::ScreensaverDisplayMode, false);
}
bool PlayerSettingsManager::GetSetMouseCursorOffscreen() const
{
    return Layered(m_screenSaver, m_screenSaverOverride, &ScreenSaverRecord::SetMouseCursorOffscreen, false);
}
bool PlayerSettingsManager::GetInteractiveScreensaver() const
{
    return Layered(m_screenSaver, m_screenSaverOverride, &ScreenSaverRecord::InteractiveScreensaver, true);
}
bool PlayerSettingsManager::GetEnableScreensaverAlerting() const
{
    return Layered(m_screenSaver, m_screenSaverOverride, &ScreenSaverRecord::EnableScreensaverAlerting, false);
}
bool PlayerSettingsManager::GetEnableScreensaverMessaging() const
{
    return Layered(m_screenSaver, m_screenSaverOverride, &ScreenSaverRecord::EnableScreensaverMessaging, false);
}

std::wstring PlayerSettingsManager::GetLocalPath() const
{
    std::lock_guard lock(m_lock);
    // Like the other text lookups, an override LocalPath that is empty does not hide the base
    // path.
    return LayeredText(m_screenSaverOverride.get(), m_screenSaver, &ScreenSaverRecord::LocalPath);
}

// ---- other queries --------------------------------------------------------------------------------------

DWORD PlayerSettingsManager::GetLogFlags() const
{
    std::lock_guard lock(m_lock);
    // The settings.xml flags win whenever that file gave any. Otherwise the answer is the flags
    // read from the ini or config.json, e.g. base 0x3 with no override gives 0x3.
    return m_overrideLogFlags.ValueOr(m_baseLogFlags);
}

std::shared_ptr<QvCommon::AlertLevel> PlayerSettingsManager::GetAlertLevel(const std::wstring& name) const
{
    // An empty name returns null without taking the lock.
    if (name.empty()) return nullptr;
    const auto find = [&name](const AlertLevelMap& levels) -> std::shared_ptr<QvCommon::AlertLevel> {
        if (const auto it = levels.find(name); it != levels.end()) return it->second;
        if (const auto it = levels.find(L"default"); it != levels.end()) return it->second;
        return nullptr;
    };
    std::lock_guard lock(m_lock);
    // The base map answers first, including through its "default" entry, and the override map is
    // searched only when the base has neither. For example, with a base holding just "default" and
    // an override holding "High", asking for "High" returns the base's "default" level.
    if (std::shared_ptr<QvCommon::AlertLevel> level = find(m_alertLevels)) return level;
    if (!m_alertLevelOverride) return nullptr;
    return find(*m_alertLevelOverride);
}

std::wstring PlayerSettingsManager::ImagesFolder(std::wstring configured, const wchar_t* name) const
{
    // A configured location is returned as written, unexpanded. Only the fallback, the data folder
    // plus the given name, goes through environment expansion.
    if (!configured.empty()) return configured;
    return QvPlatform::ExpandEnvironment(CombinePath(m_general.GetDataFolder(), name));
}

std::wstring PlayerSettingsManager::GetDesktopBackgroundImagesFolder() const
{
    return ImagesFolder(m_playerSection.GetDesktopBackgroundImagesLocation(), L"DesktopBackgroundImages");
}

std::wstring PlayerSettingsManager::GetLockedScreenImagesFolder() const
{
    return ImagesFolder(m_playerSection.GetLockedScreenImagesLocation(), L"LockedScreenImages");
}

std::wstring PlayerSettingsManager::GetRecentChannel(int index) const
{
    std::lock_guard lock(m_lock);
    // A negative index or one past the end yields empty text. Nothing is read here, so before
    // ReadRecentChannels runs the list is empty and every index answers empty.
    if (index < 0 || static_cast<std::size_t>(index) >= m_recentChannels.size()) return {};
    return m_recentChannels[static_cast<std::size_t>(index)];
}

std::vector<std::wstring> PlayerSettingsManager::GetRecentChannels() const { return Copy(m_recentChannels); }

std::wstring PlayerSettingsManager::GetPredefinedChannelText(int number) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_predefinedChannels.find(number);
    // A number with no predefined channel yields empty text rather than an error.
    return it == m_predefinedChannels.end() ? std::wstring() : it->second->Path;
}

PredefinedChannelMap PlayerSettingsManager::GetPredefinedChannels() const { return Copy(m_predefinedChannels); }

// ---- base values ----------------------------------------------------------------------------------------

void PlayerSettingsManager::SetLocalPath(const std::wstring& path) { Store(m_screenSaver.LocalPath, path); }

// The setters change only the base screen-saver record; whatever settings.xml sets for the same
// field is still answered first.
void PlayerSettingsManager::SetSecsUpdateInterval(int seconds) { Store(m_screenSaver.SecsUpdateInterval, seconds); }

void PlayerSettingsManager::SetSetMouseCursorOffscreen(bool value)
{
    Store(m_screenSaver.SetMouseCursorOffscreen, value);
}

void PlayerSettingsManager::SetScreensaverDisplayMode(bool value)
{
    Store(m_screenSaver.ScreensaverDisplayMode, value);
}

InstallerRecord PlayerSettingsManager::GetBaseInstaller() const { return Copy(m_installer); }

void PlayerSettingsManager::SetBaseInstaller(const InstallerRecord& record) { Store(m_installer, record); }

PowerRecord PlayerSettingsManager::GetBasePower() const { return Copy(m_power); }

void PlayerSettingsManager::SetBasePower(const PowerRecord& record) { Store(m_power, record); }

ScreenSaverRecord PlayerSettingsManager::GetBaseScreenSaver() const { return Copy(m_screenSaver); }

void PlayerSettingsManager::SetBaseScreenSaver(const ScreenSaverRecord& record) { Store(m_screenSaver, record); }

DWORD PlayerSettingsManager::GetBaseLogFlags() const { return Copy(m_baseLogFlags); }

AlertLevelMap PlayerSettingsManager::GetBaseAlertLevels() const { return Copy(m_alertLevels); }

// ---- sources --------------------------------------------------------------------------------------------

void PlayerSettingsManager::Initialize()
{
    // ReadRegistry must run first, because IsOrvexPlayer depends on what it read and decides which
    // set of sources is loaded.
    m_general.ReadRegistry();
    if (m_general.IsOrvexPlayer())
        InitializeCloud();
    else
        InitializeClassic();
}

void PlayerSettingsManager::InitializeCloud()
{
    const std::wstring programData = ExpandedFolder(L"%ProgramData%", L"Orvex Slides");
    m_general.SetProgramDataFolder(programData);

    // The base records are copied out so that ReadConfigJson can fill them without holding any
    // lock. They are stored back below even when there is no file reader.
    GeneralSettings general = m_general.GetLocal();
    PlayerSectionRecord player = m_playerSection.GetBase();
    ScreenSaverRecord screenSaver = GetBaseScreenSaver();
    DWORD logFlags = GetBaseLogFlags();
    AlertLevelMap alertLevels = GetBaseAlertLevels();
    if (m_files)
        m_files->ReadConfigJson(CombinePath(programData, L"config.json"),
                                CloudBaseRecords{m_orvex, general, player, screenSaver, logFlags, alertLevels});

    // In user mode the data lives under %LOCALAPPDATA%, otherwise in the ProgramData folder
    // itself.
    const std::wstring dataFolder =
        m_orvex.GetIsUserMode() ? ExpandedFolder(L"%LOCALAPPDATA%", L"Orvex Slides") : programData;
    m_general.SetDataFolder(dataFolder);
    const std::wstring store = CombinePath(dataFolder, L"Store");
    // This assignment comes after config.json is read, so LocalPath is always the Store folder,
    // whatever the file set.
    screenSaver.LocalPath = store;

    m_general.SetLocal(general);
    m_playerSection.SetBase(player);
    {
        // The screen-saver record, log flags and alert levels are published in one locked step, so
        // a getter never sees only part of them.
        std::lock_guard lock(m_lock);
        m_screenSaver = std::move(screenSaver);
        m_baseLogFlags = logFlags;
        m_alertLevels = std::move(alertLevels);
    }

    // The credential key is a setting: config.json's, else the ini's.
    if (!m_orvex.HasConfiguredCredentialKey()) {
        wchar_t key[MAX_PATH] = {};
        // A missing or empty ini key leaves the credential key unset. The MAX_PATH buffer holds at
        // most MAX_PATH - 1 characters of the key.
        GetPrivateProfileStringW(L"General", L"CredentialKey", L"", key, MAX_PATH, m_iniPath.c_str());
        if (key[0]) m_orvex.SetCredentialKey(key);
    }
    // The folder must be set before LoadCredentials, which loads from it.
    m_orvex.SetCredentialsFolder(store);
    m_orvex.LoadCredentials();
}

void PlayerSettingsManager::InitializeClassic()
{
    // Each section reader fills a copy of the current base and stores it back. The log flags,
    // alert levels and predefined channels are then published together under one lock.
    ReadInstallerSettings();
    m_general.ReadIni(m_iniPath.c_str());
    ReadScreenSaverSettings();
    ReadPlayerSettings();
    ReadPowerSettings();
    const DWORD logFlags = ReadLogFlagsFromIni(m_iniPath.c_str());
    AlertLevelMap alertLevels = GetBaseAlertLevels();
    ReadAlertLevelsFromIni(m_iniPath.c_str(), alertLevels);
    PredefinedChannelMap predefined = ReadPredefinedChannels(m_iniPath.c_str());
    {
        std::lock_guard lock(m_lock);
        m_baseLogFlags = logFlags;
        m_alertLevels = std::move(alertLevels);
        m_predefinedChannels = std::move(predefined);
    }
    // The overrides are applied last, once the base records are in place, and this step is what
    // notifies observers.
    ReloadXmlSettings();
}

void PlayerSettingsManager::ReloadXmlSettings()
{
    XmlOverrides overrides;
    if (m_files) {
        // The cloud edition never sets the path: there is no file to read then.
        const std::wstring path = m_general.GetSettingsXmlPath();
        // With no reader or an empty path, overrides stays empty, so ApplyXmlOverrides clears
        // every previous override.
        if (!path.empty()) overrides = m_files->ReadSettingsXml(path);
    }
    ApplyXmlOverrides(std::move(overrides));
}

void PlayerSettingsManager::ApplyXmlOverrides(XmlOverrides overrides)
{
    // m_general and m_playerSection swap in their own overrides; the records kept here are
    // converted to shared pointers to const before locking.
    m_general.SetOverride(std::move(overrides.General));
    m_playerSection.SetOverride(std::move(overrides.Player));
    std::shared_ptr<const InstallerRecord> installer(std::move(overrides.Installer));
    std::shared_ptr<const ScreenSaverRecord> screenSaver(std::move(overrides.ScreenSaver));
    std::shared_ptr<const PowerRecord> power(std::move(overrides.Power));
    std::shared_ptr<const AlertLevelMap> alertLevels(std::move(overrides.AlertLevels));
    {
        std::lock_guard lock(m_lock);
        m_installerOverride.swap(installer);
        m_screenSaverOverride.swap(screenSaver);
        m_powerOverride.swap(power);
        m_alertLevelOverride.swap(alertLevels);
        // LogFlags is copied rather than moved, and an absent value clears any earlier override of
        // the flags.
        m_overrideLogFlags = overrides.LogFlags;
    }
    // The records replaced are released here, outside the lock, once no getter holds them.
    NotifyListeners();
}

bool PlayerSettingsManager::ReadInstallerSettings()
{
    // The ini reader fills a copy of the current base. The copy is stored even when the read
    // reports failure, and that result is passed back unchanged. The other Read*Settings methods
    // follow the same pattern.
    InstallerRecord record = GetBaseInstaller();
    const bool result = ReadInstallerSection(m_iniPath.c_str(), record);
    SetBaseInstaller(record);
    return result;
}

bool PlayerSettingsManager::ReadPowerSettings()
{
    PowerRecord record = GetBasePower();
    const bool result = ReadPowerSection(m_iniPath.c_str(), record);
    SetBasePower(record);
    return result;
}

bool PlayerSettingsManager::ReadScreenSaverSettings()
{
    ScreenSaverRecord record = GetBaseScreenSaver();
    const bool result = ReadScreenSaverSection(m_iniPath.c_str(), record);
    SetBaseScreenSaver(record);
    return result;
}

bool PlayerSettingsManager::ReadPlayerSettings()
{
    PlayerSectionRecord record = m_playerSection.GetBase();
    const bool result = ReadPlayerSection(m_iniPath.c_str(), record);
    m_playerSection.SetBase(record);
    return result;
}

void PlayerSettingsManager::ReadChannelFromIni() { m_general.ReadChannelFromIni(m_iniPath.c_str()); }

void PlayerSettingsManager::ReadRecentChannels()
{
    // The file is read without the lock. Only the swap-in and the read mark are done under m_lock.
    std::vector<std::wstring> list = QvUtils::ReadRecentChannels(m_iniPath.c_str(), m_general.GetChannelUnexpanded());
    std::lock_guard lock(m_lock);
    m_recentChannels = std::move(list);
    m_recentChannelsRead = true;
}

void PlayerSettingsManager::EnsureRecentChannelsRead()
{
    {
        std::lock_guard lock(m_lock);
        if (m_recentChannelsRead) return;
    }
    // The read happens only the first time; after that m_recentChannelsRead short-circuits.
    ReadRecentChannels();
}

// ---- write-back -------------------------------------------------------------------------------------------

bool PlayerSettingsManager::WriteInstallerSettings()
{
    return WriteInstallerSection(m_iniPath.c_str(), GetBaseInstaller());
}

bool PlayerSettingsManager::WritePowerSettings() { return WritePowerSection(m_iniPath.c_str(), GetBasePower()); }

bool PlayerSettingsManager::WriteScreenSaverSettings(bool full)
{
    // full is passed through to the section writer unchanged.
    return WriteScreenSaverSection(m_iniPath.c_str(), GetBaseScreenSaver(), full);
}

bool PlayerSettingsManager::WriteRecentChannels()
{
    // A run started with a channel on the command line never read the list;
    // writing the empty list would delete the stored channels.
    EnsureRecentChannelsRead();
    return QvUtils::WriteRecentChannels(m_iniPath.c_str(), GetRecentChannels(), m_general.GetChannelUnexpanded());
}

bool PlayerSettingsManager::WritePlayOptions()
{
    // The cloud edition keeps these keys in config.json, so nothing is written to the ini and
    // success is reported.
    if (m_general.IsOrvexPlayer()) return true;
    return WritePlayOptionsKey(m_iniPath.c_str(), m_playerSection.GetBase());
}

bool PlayerSettingsManager::WritePopupSettings()
{
    if (m_general.IsOrvexPlayer()) return true;
    PlayerSectionRecord record = m_playerSection.GetBase();
    // WritePopupKeys receives the record by reference and may change its MenuOptions.
    const bool result = WritePopupKeys(m_iniPath.c_str(), record);
    // The writer folds the menu flags into MenuOptions; keep that.
    PlayerSectionRecord updated = m_playerSection.GetBase();
    updated.MenuOptions = record.MenuOptions;
    m_playerSection.SetBase(updated);
    return result;
}

bool PlayerSettingsManager::WritePlayerStyle()
{
    if (m_general.IsOrvexPlayer()) return true;
    return WriteStyleKey(m_iniPath.c_str(), m_playerSection.GetBase());
}

bool PlayerSettingsManager::SavePlayerWindowToConfigJson()
{
    // Returns false in the classic edition or when there is no file access, without touching any
    // file.
    if (!m_general.IsOrvexPlayer() || !m_files) return false;
    return m_files->UpdatePlayerObjectInConfigJson(CombinePath(m_general.GetProgramDataFolder(), L"config.json"),
                                                   m_playerSection.GetBase());
}

void PlayerSettingsManager::UpdateRecentChannels(const std::wstring& oldText, const std::wstring& newText)
{
    // Changing an unread list would drop the stored entries at the next write.
    EnsureRecentChannelsRead();
    std::lock_guard lock(m_lock);
    // std::erase removes every entry equal to oldText. For example, with [A,B,C,D,E], an update
    // from C to F gives [F,A,B,D,E]. If oldText is absent, the list grows to six and is trimmed to
    // [F,A,B,C,D].
    std::erase(m_recentChannels, oldText);
    m_recentChannels.insert(m_recentChannels.begin(), newText);
    if (m_recentChannels.size() > kMaxRecentChannels) m_recentChannels.resize(kMaxRecentChannels);
}

void PlayerSettingsManager::AddListener(ISettingsObserver* observer)
{
    // A null observer is ignored. Duplicates are kept, so an observer added twice is called twice,
    // and RemoveListener drops all of its copies.
    if (!observer) return;
    std::lock_guard lock(m_lock);
    m_observers.push_back(observer);
}

void PlayerSettingsManager::RemoveListener(ISettingsObserver* observer)
{
    std::lock_guard lock(m_lock);
    std::erase(m_observers, observer);
}

void PlayerSettingsManager::NotifyListeners()
{
    std::vector<ISettingsObserver*> observers;
    {
        std::lock_guard lock(m_lock);
        // The list is copied so that the calls below run outside m_lock. An observer may therefore
        // call back into this object, for example a getter or RemoveListener, without blocking on
        // the lock.
        observers = m_observers;
    }
    for (ISettingsObserver* observer : observers)
        observer->OnSettingsChanged();
}

} // namespace QvUtils
