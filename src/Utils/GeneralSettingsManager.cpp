/*
 * Holds the player's general settings in two layers behind one mutex: a local record filled from
 * the registry and the ini file, and an optional override record shared by pointer. Layered
 * getters hand both records and a default to LayeredValue or LayeredText, and server pages are
 * built from the server address, a page name and the domain GUID unless a full address is
 * configured. The override is replaced whole by swapping its shared pointer, so a reader holding a
 * copy keeps an unchanged record. File readers and writers work on copies and take the lock only
 * to read or store the record.
 */
#include "Utils/GeneralSettingsManager.h"

#include "Platform/Files/Url.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Environment.h"
#include "Utils/IniSettings.h"
#include "Utils/IniUtils.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <utility>

namespace QvUtils {

namespace {

// Kept unexpanded: environment variables are expanded only when a path is handed out by
// GetProgramDataFolder or built in ReadIni.
constexpr const wchar_t* kInitialProgramDataFolder = L"%programdata%\\quorvanta\\player";
// Size of the combine buffer in wide characters, terminator included.
constexpr DWORD kMaxUrl = 2084;

// A REG_SZ value; empty when it is missing, empty or of another type.
std::wstring ReadRegistryText(HKEY key, const wchar_t* name)
{
    // The first query passes no buffer to learn the type and byte size; a non-string or zero-size
    // value returns empty before anything is allocated.
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return {};
    // One character beyond the reported size leaves room for a terminator when the stored value
    // has none.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // Trims to the bytes actually returned, then at the first NUL: "C:\P" stored with its
    // terminator reports 10 bytes, giving 6 characters, then 5, and the NUL at index 4 cuts it to
    // 4.
    text.resize(std::min<std::size_t>(bytes / sizeof(wchar_t), text.size()));
    const std::size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return text;
}

bool ReadRegistryFlag(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // Only a REG_DWORD holding exactly 1 counts: 2, a string "1" or a missing value all give
    // false.
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && value == 1;
}

// A size cap given in megabytes; below 1 the default.
std::uint64_t BytesOfMegabytes(int megabytes, std::uint64_t fallback)
{
    // Shifting by 20 multiplies by 1048576, so 5 gives 5242880 bytes; 0 or a negative value gives
    // the fallback.
    return megabytes > 0 ? static_cast<std::uint64_t>(megabytes) << 20 : fallback;
}

} // namespace

// Both folders start from the same unexpanded text; the settings.xml path stays empty until
// ReadIni.
GeneralSettingsManager::GeneralSettingsManager()
    : m_programDataFolder(kInitialProgramDataFolder), m_dataFolder(kInitialProgramDataFolder)
{
}

// ---- layered getters ------------------------------------------------------------------------

WORD GeneralSettingsManager::GetAdPropTabs() const
{
    // The lock is held while both records are read, so setters that take m_lock, such as
    // SetOverride, cannot change them in the middle of the read.
    std::lock_guard lock(m_lock);
    return LayeredValue(m_override.get(), m_local, &GeneralSettings::AdPropTabs, WORD{0});
}

bool GeneralSettingsManager::GetEnableWinHttp() const
{
    std::lock_guard lock(m_lock);
    return LayeredValue(m_override.get(), m_local, &GeneralSettings::EnableWinHttp, false);
}

bool GeneralSettingsManager::GetTriggerSelfHealing() const
{
    std::lock_guard lock(m_lock);
    return LayeredValue(m_override.get(), m_local, &GeneralSettings::TriggerSelfHealing, false);
}

bool GeneralSettingsManager::GetUseEdgeChromium() const
{
    std::lock_guard lock(m_lock);
    return LayeredValue(m_override.get(), m_local, &GeneralSettings::UseEdgeChromium, false);
}

int GeneralSettingsManager::GetVideoImplementation() const
{
    // The older media engine was chosen only for systems before Windows 7;
    // every system this build runs on counts as current, so 2 stays 2.
    std::lock_guard lock(m_lock);
    return LayeredValue(m_override.get(), m_local, &GeneralSettings::VideoImplementation, 2);
}

int GeneralSettingsManager::GetReplicationCachingPeriod() const
{
    std::lock_guard lock(m_lock);
    // An override counts only when it holds a value; otherwise the local value is used, or 30 when
    // the local record has none.
    if (m_override && m_override->GetReplicationCachingPeriod().HasValue())
        return m_override->GetReplicationCachingPeriod().GetValue();
    return m_local.GetReplicationCachingPeriod().ValueOr(30);
}

std::wstring GeneralSettingsManager::GetServerUrl() const
{
    std::lock_guard lock(m_lock);
    return LayeredText(m_override.get(), m_local, &GeneralSettings::ServerUrl);
}

std::wstring GeneralSettingsManager::GetDomainGuid() const
{
    std::lock_guard lock(m_lock);
    return LayeredText(m_override.get(), m_local, &GeneralSettings::DomainGuid);
}

std::wstring GeneralSettingsManager::GetWebSocketUrl() const
{
    std::lock_guard lock(m_lock);
    return LayeredText(m_override.get(), m_local, &GeneralSettings::WebSocketUrl);
}

std::wstring GeneralSettingsManager::GetInstallationId() const
{
    std::lock_guard lock(m_lock);
    return LayeredText(m_override.get(), m_local, &GeneralSettings::InstallationId);
}

std::vector<RestartTime> GeneralSettingsManager::GetRestartTimes() const
{
    std::lock_guard lock(m_lock);
    // An override with an empty list does not hide the local one: the local restart times are
    // returned.
    if (m_override && !m_override->RestartTimes.empty()) return m_override->RestartTimes;
    return m_local.RestartTimes;
}

std::wstring GeneralSettingsManager::ServerPage(const wchar_t* page, std::wstring GeneralSettings::*configured,
                                                const wchar_t* context) const
{
    // Values needed after the lock is released are copied out first, so UrlCombineW runs without
    // the lock.
    std::wstring serverUrl;
    std::wstring relative = page;
    {
        std::lock_guard lock(m_lock);
        std::wstring address = LayeredText(m_override.get(), m_local, configured);
        // A configured full address wins and is returned as stored, without combining.
        if (!address.empty()) return address;
        serverUrl = LayeredText(m_override.get(), m_local, &GeneralSettings::ServerUrl);
        // The domain GUID is appended to the page name, giving "control.php?domainId=" followed by
        // the GUID for the channel.
        relative += LayeredText(m_override.get(), m_local, &GeneralSettings::DomainGuid);
    }
    // Without a server address there is nothing to combine with, so the result is empty.
    if (serverUrl.empty()) return {};
    // Built anew at every call: the server address may change with settings.xml.
    wchar_t combined[kMaxUrl] = {};
    DWORD size = kMaxUrl;
    // size goes in as the buffer length in characters; URL_DONT_SIMPLIFY keeps "." and ".."
    // segments as written.
    const HRESULT hr = UrlCombineW(serverUrl.c_str(), relative.c_str(), combined, &size, URL_DONT_SIMPLIFY);
    if (FAILED(hr)) {
        // The context text names the caller in the failure report, and an empty string comes back.
        ReportHResultFailure(hr, context);
        return {};
    }
    return combined;
}

std::wstring GeneralSettingsManager::GetChannelUnexpanded() const
{
    // A configured Channel is returned as is; otherwise the control page on the server, with the
    // domain GUID appended.
    return ServerPage(L"control.php?domainId=", &GeneralSettings::Channel,
                      L"GeneralSettingsManager::GetChannelUnexpanded: UrlCombineW Failed");
}

// The same rule with ConfigQuorvanIniLocation and the player settings page.
std::wstring GeneralSettingsManager::GetConfigQuorvanIniLocation() const
{
    return ServerPage(L"PlayerSettings.php?domainId=", &GeneralSettings::ConfigQuorvanIniLocation,
                      L"GeneralSettingsManager::GetConfigQuorvanIniLocation: UrlCombineW Failed");
}

std::wstring GeneralSettingsManager::GetAlertTemplateUrl() const
{
    // The same rule with AlertTemplateUrl and the real-time template page.
    return ServerPage(L"getRealTimeTemplate.php?domainId=", &GeneralSettings::AlertTemplateUrl,
                      L"GeneralSettingsManager::GetAlertTemplateUrl: UrlCombineW Failed");
}

// ---- getters of the local record --------------------------------------------------------------

int GeneralSettingsManager::GetAdRun() const { return Copy(m_local.AdRun); }
std::wstring GeneralSettingsManager::GetPath() const
{
    // An empty registry Path falls back to the installed data folder.
    std::wstring path = Copy(m_local.Path);
    return path.empty() ? GetInstalledDataFolder() : path;
}

std::wstring GeneralSettingsManager::GetResourcesFolder() const
{
    std::wstring folder = GetPath();
    if (folder.empty()) return {};
    // A separator is added only when missing: "Data" gives "Data/Resources/", and "Data\" gives
    // "Data\Resources/".
    if (folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    return folder + L"Resources/";
}
int GeneralSettingsManager::GetPlayerKind() const { return Copy(m_local.PlayerKind); }
int GeneralSettingsManager::GetDurationUserXml() const { return Copy(m_local.DurationUserXml); }
bool GeneralSettingsManager::GetEnableWinHttpSwitching() const { return Copy(m_local.EnableWinHttpSwitching); }
bool GeneralSettingsManager::GetEncryptUserXml() const { return Copy(m_local.EncryptUserXml); }
DWORD GeneralSettingsManager::GetBitfieldParametersToAddToChannel() const
{
    return Copy(m_local.BitfieldParametersToAddToChannel);
}
int GeneralSettingsManager::GetGlobalObjectTimeToLive() const { return Copy(m_local.GlobalObjectTimeToLive); }
DWORD GeneralSettingsManager::GetInhibitScreensaver() const { return Copy(m_local.InhibitScreensaver); }
std::string GeneralSettingsManager::GetLocale() const { return Copy(m_local.locale); }

std::uint64_t GeneralSettingsManager::GetMaxFeedBytes() const
{
    // A MaxFeedMB of 0 or below gives kDefaultMaxDataFileSize.
    return BytesOfMegabytes(Copy(m_local.MaxFeedMB), QvPlatform::kDefaultMaxDataFileSize);
}

std::uint64_t GeneralSettingsManager::GetMaxChannelFileBytes() const
{
    // The same rule with MaxChannelFileMB and kDefaultMaxChannelFileSize.
    return BytesOfMegabytes(Copy(m_local.MaxChannelFileMB), kDefaultMaxChannelFileSize);
}
bool GeneralSettingsManager::GetPassiveFtp() const { return Copy(m_local.PassiveFtp); }
int GeneralSettingsManager::GetPriority() const { return Copy(m_local.Priority); }
int GeneralSettingsManager::GetAspectRatioWidth() const { return Copy(m_local.AspectRatioWidth); }
int GeneralSettingsManager::GetAspectRatioHeight() const { return Copy(m_local.AspectRatioHeight); }
HourlySchedule GeneralSettingsManager::GetSchedule() const { return Copy(m_local.Schedule); }
int GeneralSettingsManager::GetSchedulingPriority() const { return Copy(m_local.SchedulingPriority); }
std::wstring GeneralSettingsManager::GetUniquePlayerId() const { return Copy(m_local.UniquePlayerId); }
bool GeneralSettingsManager::GetUseCentralConfigLocation() const { return Copy(m_local.UseCentralConfigLocation); }
std::wstring GeneralSettingsManager::GetUserAgentString() const { return Copy(m_local.UserAgentString); }
bool GeneralSettingsManager::GetWebServerScriptExpansion() const { return Copy(m_local.WebServerScriptExpansion); }
bool GeneralSettingsManager::GetUseRD_Path() const { return Copy(m_local.UseRD_Path); }
std::wstring GeneralSettingsManager::GetRD_Path() const { return Copy(m_local.RD_Path); }

bool GeneralSettingsManager::GetBrowserIsInteractive() const
{
    std::lock_guard lock(m_lock);
    // A missing value reads as false.
    return m_local.BrowserIsInteractive.ValueOr(false);
}

int GeneralSettingsManager::GetProgressBarHeight() const
{
    std::lock_guard lock(m_lock);
    return m_local.GetProgressBarHeight();
}

bool GeneralSettingsManager::IsOrvexPlayer() const
{
    std::lock_guard lock(m_lock);
    return m_local.IsOrvexPlayer();
}

bool GeneralSettingsManager::HasAspectRatio() const
{
    std::lock_guard lock(m_lock);
    // Both sides must be positive, so 16 by 0 gives false.
    return m_local.AspectRatioWidth > 0 && m_local.AspectRatioHeight > 0;
}

// A whole copy: later changes to the held record do not reach it.
GeneralSettings GeneralSettingsManager::GetLocal() const { return Copy(m_local); }

// The copied shared pointer keeps the override record alive even if SetOverride replaces it
// meanwhile.
std::shared_ptr<const GeneralSettings> GeneralSettingsManager::GetOverride() const { return Copy(m_override); }

// ---- folders ------------------------------------------------------------------------------------

std::wstring GeneralSettingsManager::GetProgramDataFolderUnexpanded() const { return Copy(m_programDataFolder); }

std::wstring GeneralSettingsManager::GetDataFolder() const { return Copy(m_dataFolder); }

std::wstring GeneralSettingsManager::GetSettingsXmlPath() const { return Copy(m_settingsXmlPath); }

std::wstring GeneralSettingsManager::GetProgramDataFolder() const
{
    // Expanded on each call, so a changed environment variable is picked up.
    return QvPlatform::ExpandEnvironment(GetProgramDataFolderUnexpanded());
}

void GeneralSettingsManager::SetProgramDataFolder(const std::wstring& folder) { Store(m_programDataFolder, folder); }

void GeneralSettingsManager::SetDataFolder(const std::wstring& folder) { Store(m_dataFolder, folder); }

// ---- setters of the local record ------------------------------------------------------------------

void GeneralSettingsManager::SetChannel(const std::wstring& channel) { Store(m_local.Channel, channel); }

void GeneralSettingsManager::SetAdPropTabs(WORD mask) { Store(m_local.AdPropTabs, mask); }

void GeneralSettingsManager::SetPriority(int priority) { Store(m_local.Priority, priority); }

void GeneralSettingsManager::SetTriggerSelfHealing(bool value) { Store(m_local.TriggerSelfHealing, value); }

void GeneralSettingsManager::SetUseCentralConfigLocation(bool value) { Store(m_local.UseCentralConfigLocation, value); }

void GeneralSettingsManager::SetSchedule(const HourlySchedule& schedule) { Store(m_local.Schedule, schedule); }

void GeneralSettingsManager::SetEnableWinHttp(bool value, LPCWSTR iniPath)
{
    bool writeBack = false;
    {
        std::lock_guard lock(m_lock);
        // The flag changes only when a value is already held and differs: an unset flag stays
        // unset, and setting the same value writes nothing.
        if (!m_local.EnableWinHttp.HasValue() || m_local.EnableWinHttp.GetValue() == value) return;
        m_local.EnableWinHttp = value;
        // The write-back decision is taken under the lock, and the file is written after the lock
        // is released.
        writeBack = m_local.UseCentralConfigLocation;
    }
    // Writes EnableWinHttp in [General] as 1 or 0.
    if (writeBack) WriteProfileIntW(L"General", L"EnableWinHttp", value ? 1 : 0, iniPath);
}

void GeneralSettingsManager::SetUniquePlayerId(const std::wstring& id)
{
    std::lock_guard lock(m_lock);
    // Players that are not Orvex players ignore the call.
    if (!m_local.IsOrvexPlayer()) return;
    // A held id that already contains the given one is kept: holding "ABC-123", "123" changes
    // nothing while "XYZ" replaces it; an empty id is always found, so it never clears the held
    // one.
    if (m_local.UniquePlayerId.find(id) == std::wstring::npos) m_local.UniquePlayerId = id;
}

void GeneralSettingsManager::SetLocal(const GeneralSettings& settings) { Store(m_local, settings); }

// ---- override ------------------------------------------------------------------------------------

void GeneralSettingsManager::SetOverride(std::unique_ptr<GeneralSettings> settings)
{
    // The unique owner becomes a shared owner so that GetOverride readers can share the record; a
    // null argument becomes an empty pointer.
    std::shared_ptr<const GeneralSettings> incoming(std::move(settings));
    {
        std::lock_guard lock(m_lock);
        m_override.swap(incoming);
    }
    // The previous record (now in incoming) is released outside the lock.
}

// A null record leaves no override, so getters that test m_override use only the local record.
void GeneralSettingsManager::ClearOverride() { SetOverride(nullptr); }

void GeneralSettingsManager::ClearChannelOverride()
{
    std::shared_ptr<const GeneralSettings> previous; // released after the lock
    std::lock_guard lock(m_lock);
    // Nothing to do without an override or when its Channel is already empty.
    if (!m_override || m_override->Channel.empty()) return;
    // Copy-on-write: readers may hold the shared record, so it is never changed in place; a copy
    // with Channel cleared replaces it.
    auto cleared = std::make_shared<GeneralSettings>(*m_override);
    cleared->Channel.clear();
    previous = std::exchange(m_override, std::move(cleared));
}

// ---- sources and write-back -------------------------------------------------------------------------

LONG GeneralSettingsManager::ReadRegistry()
{
    HKEY key = nullptr;
    // Read-only access to the machine-wide key; any open failure, such as a missing key, is
    // returned as the status and changes nothing.
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player", 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return status;
    // Values are read before the lock is taken; a missing value reads as empty or false and still
    // replaces what was held.
    std::wstring uniquePlayerId = ReadRegistryText(key, L"UniquePlayerId");
    std::wstring path = ReadRegistryText(key, L"Path");
    const bool isOrvexPlayer = ReadRegistryFlag(key, L"IsOrvexPlayer");
    RegCloseKey(key);

    std::lock_guard lock(m_lock);
    m_local.UniquePlayerId = std::move(uniquePlayerId);
    m_local.Path = std::move(path);
    m_local.SetOrvexPlayer(isOrvexPlayer);
    return ERROR_SUCCESS;
}

void GeneralSettingsManager::ReadIni(LPCWSTR iniPath)
{
    // The reader takes the held values as defaults: it works on a copy so that
    // no lock is held while the file is read.
    GeneralSettings settings = GetLocal();
    ReadGeneralSection(iniPath, settings);
    std::lock_guard lock(m_lock);
    m_local = std::move(settings);
    // The path is built from the program data folder held now and expanded once, so a later
    // SetProgramDataFolder takes effect only at the next ReadIni.
    m_settingsXmlPath = QvPlatform::ExpandEnvironment(CombinePath(m_programDataFolder, L"settings.xml"));
}

void GeneralSettingsManager::ReadChannelFromIni(LPCWSTR iniPath)
{
    // A fresh record is read and only its Channel is taken; if the reader leaves Channel empty,
    // the held channel is cleared.
    GeneralSettings settings;
    ReadChannelFromIniFile(iniPath, settings);
    SetChannel(settings.Channel);
}

bool GeneralSettingsManager::WriteChannelToIni(LPCWSTR iniPath) const
{
    // Writes from a copy, so the lock is not held during the file write, and the override record
    // is never written.
    return WriteChannelToIniFile(iniPath, GetLocal());
}

bool GeneralSettingsManager::WriteGeneralToIni(LPCWSTR iniPath) const
{
    // Also written from a copy of the local record alone; the override does not reach the ini
    // file.
    return WriteGeneralSection(iniPath, GetLocal());
}

} // namespace QvUtils
