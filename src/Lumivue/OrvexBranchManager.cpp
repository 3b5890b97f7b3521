/*
 * Sends each branch report as a POST through QvHttpRequest, with transfer options taken from the
 * player settings.
 */
#include "Lumivue/OrvexBranchManager.h"

#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/HttpRequest.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSettingsManager.h"

namespace Orvex {

// Shutdown runs here, while the overriding ReportBranch still exists.
OrvexBranchManager::~OrvexBranchManager() { Shutdown(); }

bool OrvexBranchManager::ReportBranch(const CStringW& target, bool)
{
    if (!m_settings || target.IsEmpty()) return false;
    const QvUtils::OrvexSettings& cloud = m_settings->GetOrvexSettings();
    // The configured user-agent string is used only with user authentication on; otherwise the
    // agent is the fixed QvPlayer.
    const std::wstring userAgent =
        cloud.GetUseUserAuthentication() ? m_settings->GetGeneralSettingsManager().GetUserAgentString() : L"QvPlayer";
    const std::wstring url = target.Str();
    QvHttpRequest request(&cloud, CloudTransferOptions(*m_settings));
    if (!request.Create(userAgent, url, L"POST")) return false;
    if (!cloud.IsExternalUrl(url))
        request.AddApiHeaders(cloud.GetCredentials().GetJwtToken(), QvUtils::GetMemberContentToken());
    // True only for a success status; a failed Create returns false before anything is sent.
    return IsSuccessStatus(request.Send());
}

} // namespace Orvex
