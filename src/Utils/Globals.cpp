#include "Utils/Globals.h"

#include "Utils/MediaCache.h"
#include "Utils/PlayerEngine.h"
#include "Platform/System/Environment.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Resources.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/SettingsFiles.h"
#include "Utils/TimeUtils.h"

#include <csignal>
#include <cstring>
#include <vector>

QvUtils::CGlobals g_Globals;

namespace QvUtils {

namespace {

constexpr QvPlatform::StringResource kStrings[] = {
    {IDS_PROPERTIES_NOT_AVAILABLE, L"The Quorvanta Slide Player properties dialog is\nnot available on your system. "
                                   L"Contact\nyour system administrator or\nQuorvanta for more information."},
};

// The path when it fits the buffer with its terminator.
bool CopyIfFits(char* buffer, std::size_t size, const std::string& text)
{
    if (!buffer || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

std::string IniPathForProgramFolder(const char* programFolder)
{
    if (programFolder && *programFolder) {
        char path[MAX_PATH] = {};
        if (CombinePathA(path, sizeof path, programFolder, kIniFileName) && FileExistsA(path, true)) return path;
    }
    return kIniFileName;
}

DWORD ExpandEnvironmentStringsText(char* buffer, std::size_t size, const char* text)
{
    return ExpandEnvironmentStringsA(text, buffer, static_cast<DWORD>(size));
}

// ---- life cycle -----------------------------------------------------------------------------------

namespace {

std::string IniPathOfRunningProgram()
{
    char folder[MAX_PATH] = {};
    return IniPathForProgramFolder(GetModuleFolder(folder, sizeof folder));
}

} // namespace

CGlobals::CGlobals() : CGlobals(nullptr) {}

CGlobals::CGlobals(std::shared_ptr<ISettingsFiles> settingsFiles)
    : m_iniPath(IniPathOfRunningProgram()), m_settingsFiles(std::move(settingsFiles))
{
    // The program's own strings, which Windows kept in the executable's resources.
    QvPlatform::RegisterStringTable(GetModuleHandleW(nullptr), kStrings);
    // Makes sure the popup store exists before this object and so outlives it:
    // the destructor of the program's instance runs at process exit.
    SetPopupStoreHost(nullptr);
}

CGlobals::~CGlobals() { Uninitialize(); }

void CGlobals::CreateManagers()
{
    AppFlags[2] = AppFlags[3] = AppFlags[4] = false;
    AppFlag3 = true;

    auto timer = std::make_unique<HighResolutionTimer>();
    timer->Init();
    m_timer = std::move(timer);
    m_mediaCache = QvCommon::MakeMediaCache();

    // Nothing may keep pointing at a settings manager that is replaced.
    m_playerInfo.SetSettingsManager(nullptr);
    m_powerSettings.SetSettingsManager(nullptr);
    m_settings.reset();
    if (!m_settingsFiles) m_settingsFiles = std::make_shared<SettingsFiles>();
    m_settings = std::make_unique<PlayerSettingsManager>(QvPlatform::Utf8ToWide(m_iniPath), m_settingsFiles);

    SetPopupStoreHost(&m_popupStoreHost);
    m_popupStoreHostInstalled = true;

    m_settings->Initialize();
}

void CGlobals::Initialize()
{
    // Windows reports a write to a closed socket or pipe as an error; here
    // the process would be ended by SIGPIPE unless the signal is ignored.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, nullptr) != 0 && g_pLog) g_pLog->Printf("WSAStartup failed.");
    // The COM subset has no apartments and the XML libraries need no global
    // set-up: each parser is complete in itself.
}

void CGlobals::Uninitialize()
{
    // SIGPIPE stays ignored: other threads may still write while the program ends.
    if (m_popupStoreHostInstalled) {
        SetPopupStoreHost(nullptr);
        m_popupStoreHostInstalled = false;
    }
    ReleaseManagers();
}

void CGlobals::ReleaseManagers()
{
    m_playerInfo.SetSettingsManager(nullptr);
    m_powerSettings.SetSettingsManager(nullptr);
    // Each member is cleared before its object is destroyed.
    std::unique_ptr<PlayerSettingsManager> settings = std::move(m_settings);
    settings.reset();
    std::unique_ptr<HighResolutionTimer> timer = std::move(m_timer);
    timer.reset();
    std::shared_ptr<QvCommon::IMediaCacheManager> mediaCache = std::move(m_mediaCache);
    mediaCache.reset();
}

// ---- the popup store's host ----------------------------------------------------------------------

bool CGlobals::PopupStoreHost::GetPopupStorePath(char* buffer, std::size_t size)
{
    return m_owner.GetPopupStorePath(buffer, size);
}

bool CGlobals::PopupStoreHost::IsScreenSaver() { return m_owner.IsScreenSaver; }

QvCommon::IPlayerEngine* CGlobals::PopupStoreHost::GetPlayerEngine() { return QvCommon::GetPlayerEngine(); }

// ---- queries ----------------------------------------------------------------------------------------

bool CGlobals::IsCloudEdition() const { return m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer(); }

std::wstring CGlobals::WideIniPath() const { return QvPlatform::Utf8ToWide(m_iniPath); }

std::wstring CGlobals::GetLocalStoreFolder() const
{
    if (!m_settings) return {};
    const std::wstring folder = m_settings->GetGeneralSettingsManager().GetUseRD_Path()
                                    ? m_playerInfo.GetStoreLocation()
                                    : m_settings->GetLocalPath();
    return QvPlatform::ExpandEnvironment(std::wstring_view(folder));
}

char* CGlobals::GetLaunchRequestPath(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0) return buffer;
    const std::string folder = QvPlatform::WideToUtf8(GetLocalStoreFolder());
    if (!CombinePathA(buffer, size, folder.c_str(), "LaunchRequest")) {
        buffer[0] = '\0';
        return buffer;
    }
    CreateFolderOfPathA(buffer);
    return buffer;
}

bool CGlobals::GetPopupStorePath(char* buffer, std::size_t size) const
{
    const std::string folder =
        QvPlatform::ExpandEnvironment(std::string_view(QvPlatform::WideToUtf8(GetLocalStoreFolder())));
    if (folder.empty()) return false;
    // A path cut to fit the buffer would name another file: refuse it instead.
    std::vector<char> path(kMaxUrlLength);
    if (!CombinePathA(path.data(), path.size(), folder.c_str(), "QvInfo.ini")) return false;
    return CopyIfFits(buffer, size, path.data());
}

bool CGlobals::IsUpdateDue() const
{
    if (!(Updates & 0x2) || !m_settings) return false;
    const ULONGLONG now = GetCurrentFileTime();
    ULONGLONG local = 0;
    if (!UtcFileTimeToLocal(now, local)) return false;
    const auto interval = static_cast<UINT>(m_settings->GetSecsUpdateInterval());
    return FileTimeToUnixTime(now) > LastDownload + static_cast<LONGLONG>(interval);
}

bool CGlobals::IsToolbarVisible() const
{
    return !IsScreenSaver && m_settings && m_settings->GetPlayerSectionSettings().GetShowToolbar();
}

bool CGlobals::HasAspectRatio() const { return m_settings && m_settings->GetGeneralSettingsManager().HasAspectRatio(); }

bool CGlobals::IsSoundOff() const { return m_settings && m_settings->GetPlayerSectionSettings().GetBase().SoundOff; }

} // namespace QvUtils

void QvUtils::SetPlayerState(PlayerState newState, int callSite)
{
    SetPlayerState(g_Globals.CurrentState, newState, callSite);
}
