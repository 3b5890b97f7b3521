#include "Common/cloud/RestClient.h"

#include "Common/cloud/CloudHttp.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSettingsManager.h"

#include <optional>

namespace Orvex {

namespace Net = QvPlatform::Net;

RestClient::RestClient(const QvUtils::PlayerSettingsManager& settings)
    : RestClient(settings.GetOrvexSettings(), CloudTransferOptions(settings))
{
}

RestClient::RestClient(const QvUtils::OrvexSettings& cloud, Net::TransferOptions options)
    : m_cloud(cloud), m_options(std::move(options))
{
}

void RestClient::LogError(const char* step, const std::string& detail) const
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ERROR, "RestClient::%s: %s", step, detail.c_str());
}

bool RestClient::DoHttpRequest(const std::wstring& url, const std::wstring& verb, const std::wstring& userAgent,
                               const std::wstring& body, const std::wstring& token, std::wstring* answer)
{
    const std::optional<Net::Verb> method = VerbFromText(verb);
    if (!method || !QvUtils::ParseUrlOrigin(url)) {
        LogError("DoHttpRequest", "not an http or https address, or an unknown verb");
        return false;
    }

    Net::Request request;
    request.url = QvPlatform::WideToUtf8(url);
    request.verb = *method;
    request.userAgent = QvPlatform::WideToUtf8(userAgent);
    request.body = QvPlatform::WideToUtf8(body);
    request.bodyOfAnyStatus = true;
    if (MayCarryToken(m_cloud, url, token)) {
        request.headers.push_back(QvPlatform::WideToUtf8(kBearerPrefix + token));
        request.mayRedirectTo = WithinServiceOrigin(m_cloud);
    } else if (!token.empty()) {
        LogError("DoHttpRequest", IsUsableToken(token) ? "the token is not sent to an address outside the service"
                                                       : "the token is not usable and is not sent");
    }
    request.headers.push_back(QvPlatform::WideToUtf8(kContentTypeLine));
    request.headers.push_back(QvPlatform::WideToUtf8(kAcceptLine));

    std::optional<Net::Session> own;
    Net::Session& session = m_session ? *m_session : own.emplace(m_options);
    Net::TextSink sink;
    const Net::Response response = session.Perform(request, &sink);
    if (response.status == 0) {
        LogError("WinHttpSendRequest", response.error);
        return false;
    }
    if (!response.Complete()) {
        LogError("WinHttpReadData", response.error.empty() ? "the answer ended early" : response.error);
        return false;
    }
    std::wstring text = QvPlatform::Utf8ToWide(sink.text);
    if (!IsSuccessStatus(response.status)) {
        if (g_pLog) {
            std::string line = QvPlatform::WideToUtf8(verb) + " failed to " + UrlForLog(url, m_cloud.GetCredentials().GetTenantId()) +
                               " ; Status Code: " + std::to_string(response.status);
            if (!text.empty()) line += "; Response: " + AnswerForLog(text);
            g_pLog->Write(line.c_str());
        }
        return false;
    }
    if (answer) *answer = std::move(text);
    return true;
}

} // namespace Orvex
