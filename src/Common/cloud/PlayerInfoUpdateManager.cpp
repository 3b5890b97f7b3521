/*
 * Reports this player to the cloud service by building a JSON:API-style "player" document and
 * sending it as a PATCH to the tenant's "v1/api/players/me" on a worker thread. Update starts one
 * report at a time, guarded by the atomic m_running, and first joins the previous thread. Report
 * collects all player information on the first report and only the changing part afterwards, and
 * it sends nothing when nothing changed and no failed change report is pending. m_sessionLock
 * guards the network session and the ending flag, so the destructor can abort a request under way
 * and then join the thread.
 */
#include "Common/cloud/PlayerInfoUpdateManager.h"

#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/RestClient.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Orvex {

namespace {

std::wstring ReportedVersion(const std::wstring& version)
{
    const auto dot = version.rfind(L'.');
    return L"v" + (dot == std::wstring::npos ? version : version.substr(0, dot));
}

} // namespace

// With forLogin the attributes also carry application, device name and operating system; the
// report itself passes false.
std::string PlayerDocument(const QvUtils::PlayerSettingsManager& settings, const QvUtils::PlayerInfoManager& info,
                           bool forLogin)
{
    const QvUtils::GeneralSettingsManager& general = settings.GetGeneralSettingsManager();
    const int kind = general.GetPlayerKind();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("data");
    writer.StartObject();
    writer.Key("type");
    writer.String("player");
    writer.Key("id");
    WriteWideString(writer, general.GetUniquePlayerId());
    writer.Key("attributes");
    writer.StartObject();
    writer.Key("installation_id");
    WriteWideString(writer, general.GetInstallationId());
    writer.Key("hostname");
    WriteWideString(writer, info.GetHostName());
    writer.Key("player_type");
    // Player kinds 2 and 3 are reported as "tv", every other kind as "pc".
    writer.String(kind == 2 || kind == 3 ? "tv" : "pc");
    writer.Key("domain_name");
    WriteWideString(writer, info.GetDomainName());
    writer.Key("version");
    WriteWideString(writer, ReportedVersion(info.GetVersion()));
    writer.Key("ip_addresses");
    writer.StartArray();
    for (const std::wstring& address : info.GetIpAddresses())
        WriteWideString(writer, address);
    writer.EndArray();
    if (forLogin) {
        writer.Key("application");
        writer.String("player");
        writer.Key("device_name");
        WriteWideString(writer, info.GetHostName());
        writer.Key("operating_system");
        writer.String("windows");
    }
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

PlayerInfoUpdateManager::PlayerInfoUpdateManager(QvUtils::PlayerSettingsManager* settings) : m_settings(settings)
{
    SetSettingsManager(settings);
}

// Setting m_ending under the lock stops a report that has not yet opened its session, and a
// session already open is aborted, so the join below does not wait for a full request.
PlayerInfoUpdateManager::~PlayerInfoUpdateManager()
{
    {
        std::lock_guard lock(m_sessionLock);
        m_ending = true;
        if (m_session) m_session->Abort();
    }
    Wait();
}

void PlayerInfoUpdateManager::Wait()
{
    if (m_worker.joinable()) m_worker.join();
}

bool PlayerInfoUpdateManager::Update()
{
    // Returns false while a report is still running; m_running is set here before the thread
    // starts and cleared by that thread when it ends.
    if (!m_settings || m_running) return false;
    Wait(); // the last report has ended: its thread is only reaped here
    m_running = true;
    const QvUtils::OrvexSettings& cloud = m_settings->GetOrvexSettings();
    // The address and token are taken now and passed by value, so the report uses them as they
    // were when it started.
    m_worker = std::thread(&PlayerInfoUpdateManager::Report, this,
                           QvUtils::CombineUrl(cloud.ExpandTenantUrl(), L"v1/api/players/me"),
                           cloud.GetCredentials().GetJwtToken());
    return true;
}

void PlayerInfoUpdateManager::Report(std::wstring url, std::wstring token)
{
    // Clears m_running on every way out of Report, including the early returns.
    struct Done {
        std::atomic<bool>& running;
        ~Done() { running = false; }
    } done{m_running};

    if (m_firstReport) {
        CollectPlayerInfo();
        // The machine id is stored as the unique player id before the body is built, so the first
        // report already carries it.
        m_settings->GetGeneralSettingsManager().SetUniquePlayerId(GetMachineId());
    } else if (!CollectDynamicPlayerInfo() && !m_changePending) {
        return;
    }
    const std::string body = PlayerDocument(*m_settings, *this, false);
    if (g_pLog) g_pLog->Write(("PlayerInfoUpdateManager::Update::Body: " + body).c_str());

    RestClient client(*m_settings);
    {
        std::lock_guard lock(m_sessionLock);
        // The destructor may have started meanwhile; no session is opened once it has.
        if (m_ending) return;
        m_session = std::make_unique<QvPlatform::Net::Session>(CloudTransferOptions(*m_settings));
        client.UseSession(*m_session);
    }
    const bool sent = client.DoHttpRequest(url, L"PATCH", kPlayerUserAgent, QvPlatform::Utf8ToWide(body), token);
    {
        std::lock_guard lock(m_sessionLock);
        // The session is dropped under the lock so the destructor never aborts a session that no
        // longer exists.
        m_session.reset();
    }
    // On a failed first report m_firstReport stays true, so the next attempt collects everything
    // again.
    if (sent) m_firstReport = false;
    // A failed change report goes out again at the next call, changed or not.
    m_changePending = !sent && !m_firstReport;
}

} // namespace Orvex
