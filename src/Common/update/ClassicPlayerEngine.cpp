/*
 * Ties together the player's settings, one file copier and a replicator built by the injected
 * factory, and serves as the log's sink for error texts. Set stores the proxy and cache folder and
 * then runs SetChannel. SetChannel expands and checks the channel, falls back to the last good
 * channel, creates the copier on first use, and either creates the replicator or asks it to
 * update. Update runs one replicator pass together with the server settings and templates.
 * m_channelLock guards the channel text and parameters, m_replicatorLock serialises replacing the
 * replicator with updates, and m_errorLock guards the bounded error list.
 */
#include "Common/update/ClassicPlayerEngine.h"

#include "Common/update/FileCopier.h"
#include "Common/update/Replicator.h"
#include "Common/update/TransferHelpers.h"
#include "Platform/System/Environment.h"
#include "Platform/Win/Encoding.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"

#include <cstdio>
#include <cstring>
#include <utility>

using QvUtils::LOGFLAG_REPLICATOR;

namespace QvCommon {

namespace {

// The longest channel location, as a URL may be.
constexpr std::size_t kMaxChannel = 2084;
// Capacity of the error list; the oldest entry is dropped beyond this.
constexpr std::size_t kMaxErrors = 5;

template <class... A> void Log(DWORD mask, const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(mask, format, args...);
}

} // namespace

// Registers the engine as the log's sink; the destructor removes it again.
CPlayerEngine::CPlayerEngine(ReplicatorFactory makeReplicator) : m_makeReplicator(std::move(makeReplicator))
{
    if (g_pLog) g_pLog->SetSink(this);
}

CPlayerEngine::~CPlayerEngine()
{
    // The thread uses the replicator and the copier: it ends before they go.
    StopMonitorThread();
    // The sink is removed before the error list and the rest of the engine go away.
    if (g_pLog) g_pLog->ClearSink();
    {
        std::lock_guard lock(m_errorLock);
        m_errors.clear();
    }
    m_replicator.reset();
    // Saves whether the copier uses WinHttp into the ini settings before the copier is destroyed.
    if (m_fileCopier) {
        if (QvUtils::PlayerSettingsManager* settings = GetSettingsManager())
            settings->GetGeneralSettingsManager().SetEnableWinHttp(
                m_fileCopier->UsesWinHttp(), QvPlatform::Utf8ToWide(g_Globals.GetIniPath()).c_str());
        m_fileCopier.reset();
    }
}

CStringA CPlayerEngine::GetChannel()
{
    std::lock_guard lock(m_channelLock);
    QvUtils::PlayerSettingsManager* settings = GetSettingsManager();
    if (!settings) return {};
    // Returns the channel from settings with its environment variables still unexpanded, not
    // m_channel.
    return CStringA(QvPlatform::WideToUtf8(settings->GetGeneralSettingsManager().GetChannelUnexpanded()).c_str());
}

CStringA CPlayerEngine::AppendChannelParameters(CStringA url)
{
    std::lock_guard lock(m_channelLock);
    return CStringA(g_Globals.AppendChannelParameterString(url.GetString()).c_str());
}

void CPlayerEngine::UpdateChannelParameters() { g_Globals.UpdateChannelParameters(); }

QvReplicationUtils::IFileCopier* CPlayerEngine::GetFileCopier() { return m_fileCopier.get(); }

void CPlayerEngine::ClearChannelOverride()
{
    if (QvUtils::PlayerSettingsManager* settings = GetSettingsManager())
        settings->GetGeneralSettingsManager().ClearChannelOverride();
}

void CPlayerEngine::Set(const wchar_t* proxy, const char* channel, const char* cacheDirectory)
{
    Log(LOGFLAG_REPLICATOR, "CPlayerEngine::Set(\"%s\", \"%s\")", channel ? channel : "",
        cacheDirectory ? cacheDirectory : "");
    m_proxy = proxy ? proxy : L"";
    // A cache folder that cannot be set leaves the channel unchanged, although the proxy has
    // already been stored.
    if (!SetCacheDirectory(cacheDirectory)) return;
    SetChannel(channel);
}

bool CPlayerEngine::IsAvailable(const char* location)
{
    const CStringA withParameters = AppendChannelParameters(location);
    // CheckFileAvailable reports success as 0.
    return QvReplicationUtils::CheckFileAvailable(m_fileCopier.get(), withParameters.GetString()) == 0;
}

bool CPlayerEngine::IsInPlayersStore(const char* location)
{
    // Only a screensaver checks, and only on the first call; every later call returns true.
    if (!g_Globals.IsScreenSaver || m_playersStoreTested) return true;
    QvUtils::PlayerSettingsManager* settings = GetSettingsManager();
    if (!settings || !settings->PlayerRunsReplicatorForScreensaver) return true;
    m_playersStoreTested = true;
    // The lookup below needs a replicator, so one is created if none exists.
    if (!m_replicator) CreateReplicator();
    CStringA cached;
    if (GetLocalChannelFile(location, nullptr, cached, false)) return true;
    Log(LOGFLAG_REPLICATOR, "  Channel not in store. Player replicates another channel");
    return false;
}

void CPlayerEngine::CreateFileCopier()
{
    // The engine's settings, or the defaults while none are set.
    QvUtils::GeneralSettingsManager defaults;
    QvUtils::PlayerSettingsManager* settings = GetSettingsManager();
    const QvUtils::GeneralSettingsManager& general = settings ? settings->GetGeneralSettingsManager() : defaults;
    m_fileCopier = QvReplicationUtils::Create_CReplicateGeneral(
        general.GetUserAgentString().c_str(), m_proxy.c_str(), general.GetWebServerScriptExpansion(),
        general.GetPassiveFtp(), general.GetEnableWinHttp(), general.GetEnableWinHttpSwitching(),
        QvReplicationUtils::TransferOptionsFromSettings(general.GetLocal()));
}

void CPlayerEngine::SetChannel(const char* channel)
{
    if (!channel) return;
    Log(LOGFLAG_REPLICATOR, "SetChannel('%s')", channel);

    char location[kMaxChannel] = {};
    // The return value is the size needed including the terminator, or 0 on failure. A result
    // needing 3000 characters returns 3000, fits becomes false, and the raw channel is copied,
    // truncated to 2083 characters.
    const DWORD expanded = ExpandEnvironmentStringsA(channel, location, static_cast<DWORD>(kMaxChannel));
    const bool fits = expanded != 0 && expanded <= kMaxChannel;
    if (!fits) std::snprintf(location, kMaxChannel, "%s", channel);

    if (!m_fileCopier) CreateFileCopier();

    // A '%' left after expansion marks a variable that could not be expanded.
    bool valid = fits && !std::strchr(location, '%');
    // The first call skips the availability check; only later channel changes are checked.
    if (valid && m_channelSetBefore) valid = IsAvailable(location);
    m_channelSetBefore = true;
    // Runs even for an invalid channel and may create the replicator as a side effect.
    if (!IsInPlayersStore(location)) valid = false;

    if (valid) {
        QvUtils::WriteLastMainChannel(location);
    } else {
        Log(LOGFLAG_REPLICATOR, "Cannot open channel \"%s\"", location);
        // The channel read back from the fallback is used without being checked again.
        QvUtils::ReadLastMainChannel(location, kMaxChannel);
        Log(LOGFLAG_REPLICATOR, "Fallback to last known good channel \"%s\"", location);
    }

    {
        std::lock_guard lock(m_channelLock);
        // An equal channel, ignoring case, stops here with no update, after the valid case has
        // already recorded it as the last good channel.
        if (CStringA(m_channel.c_str()).CompareNoCase(location) == 0) return;
        m_channel = location;
    }
    // An existing replicator only gets an update request; otherwise a new one is made, and it
    // downloads at once only when auto update is on.
    if (m_replicator) {
        RequestUpdate(true);
        return;
    }
    CreateReplicator();
    if (m_replicator && GetAutoUpdate()) DownloadChannel(0);
}

CStringA CPlayerEngine::ResolveChannelFileLocation(const char* fileReference, const char* parentChannel,
                                                   bool subchannel)
{
    if (!m_replicator || !fileReference) return {};
    // Without a parent channel, the reference is returned unchanged.
    if (!parentChannel || !*parentChannel) return CStringA(fileReference);
    CStringA location;
    const bool resolved = subchannel ? m_replicator->GetSubchannelRemotePath(location, fileReference, parentChannel)
                                     : m_replicator->GetFileRemotePath(location, fileReference, parentChannel);
    // A failed resolution gives an empty location.
    return resolved ? location : CStringA();
}

bool CPlayerEngine::GetLocalChannelFile(const char* fileReference, const char* parentChannel, CStringA& localFile,
                                        bool subchannel)
{
    if (!m_replicator) return false;
    const CStringA location = ResolveChannelFileLocation(fileReference, parentChannel, subchannel);
    // An unresolved reference passes an empty location to the lookup.
    return m_replicator->GetLocalizedFileName(location.GetString(), localFile);
}

bool CPlayerEngine::IsFileOwed(const char* localFile)
{
    return m_replicator && m_replicator->IsFileOwed(localFile);
}

void CPlayerEngine::AbortUpdate()
{
    if (m_replicator) m_replicator->Abort();
}

void CPlayerEngine::FinishUpdate()
{
    if (m_replicator) m_replicator->FinishUpdate();
    // The replicator finishes first, then the base engine.
    PlayerEngineOrvex::FinishUpdate();
}

bool CPlayerEngine::IsChannelMapUpdated()
{
    if (!m_replicator || !m_replicator->IsChannelMapUpdated()) return false;
    Log(LOGFLAG_REPLICATOR, "IsChannelMapUpdated::Channelmap has changed");
    return true;
}

bool CPlayerEngine::IsServerSettingsFileUpdated()
{
    QvUtils::PlayerSettingsManager* settings = GetSettingsManager();
    if (!m_replicator || !settings) return false;
    return m_replicator->IsServerSettingsFileUpdated(
        settings->GetGeneralSettingsManager().GetSettingsXmlPath().c_str());
}

void CPlayerEngine::CreateReplicator()
{
    // Held while the replicator is replaced, so a running Update finishes before this can proceed.
    std::lock_guard lock(m_replicatorLock);
    // The old replicator finishes a pending rebuild of its own cache first.
    m_replicator.reset();
    m_replicator = m_makeReplicator(*this, m_fileCopier.get(), GetSettingsManager());
}

int CPlayerEngine::Update(BYTE bForceRebuild)
{
    Log(LOGFLAG_REPLICATOR, "Update(bForceRebuild=%d)", static_cast<int>(bForceRebuild));
    // Held for the whole pass, which also keeps CreateReplicator from swapping the replicator
    // mid-update.
    std::lock_guard lock(m_replicatorLock);
    if (!m_replicator) return enUpdateAction_NoChanges;
    try {
        if (QvUtils::PlayerSettingsManager* settings = GetSettingsManager()) {
            const QvUtils::GeneralSettingsManager& general = settings->GetGeneralSettingsManager();
            // The settings are reloaded only when the replicator reports that the server settings
            // file changed.
            if (m_replicator->UpdateServerSettingsFile(general.GetConfigQuorvanIniLocation().c_str(),
                                                       general.GetSettingsXmlPath().c_str()))
                ServerSettingsUpdated();
            const std::wstring templates = general.GetAlertTemplateUrl();
            // Templates are fetched only when a template URL is configured.
            if (!templates.empty())
                m_replicator->UpdateTemplates(templates.c_str(), general.GetProgramDataFolder().c_str());
        }
        const int result = m_replicator->Update(bForceRebuild);
        // The files a rebuild left for later come with the next update, once
        // the player has finished this one (the monitor queues the request).
        if (m_replicator->TakeFollowUpRequest()) RequestUpdate(false);
        return result;
    } catch (...) {
        // A failed pass is a failure to the player, not "no change": it shows
        // the failure, and the next request tries again.
        Log(LOGFLAG_REPLICATOR, "Crash in pIReplicator->Update()");
        // Clears the downloading state that the interrupted pass may have left set.
        ResetStateFlag(enPlayerStateDownloading);
        return enUpdateAction_Error;
    }
}

void CPlayerEngine::ServerSettingsUpdated()
{
    Log(LOGFLAG_REPLICATOR, "CPlayerEngine::ServerSettingsUpdated");
    if (QvUtils::PlayerSettingsManager* settings = GetSettingsManager()) settings->ReloadXmlSettings();
}

void CPlayerEngine::DisplayError(const char* text)
{
    // A null text is recorded as an empty entry.
    const std::string entry = text ? text : "";
    std::lock_guard lock(m_errorLock);
    // A repeated text moves to the end instead of appearing twice: with [A, B], showing A gives
    // [B, A]. A sixth distinct text drops the oldest entry.
    std::erase(m_errors, entry);
    m_errors.push_back(entry);
    if (m_errors.size() > kMaxErrors) m_errors.pop_front();
}

bool CPlayerEngine::GetErrors(CStringA& texts)
{
    std::lock_guard lock(m_errorLock);
    if (m_errors.empty()) return false;
    // Each entry is appended to texts followed by CRLF. Neither texts nor the list is cleared
    // first, so the same errors are returned again on the next call.
    for (const std::string& entry : m_errors) {
        texts += entry.c_str();
        texts += "\r\n";
    }
    return true;
}

} // namespace QvCommon
