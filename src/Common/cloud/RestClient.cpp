/*
 * Sends one REST request and returns its answer. The request is refused before any network use
 * when the verb or address is bad. The bearer token is attached only when the service's origin may
 * receive it. The request then runs on a shared session or a fresh one built from the stored
 * options, and the response is sorted into aborted, no status, incomplete success, error status or
 * success. Every failure path wipes the converted answer before returning false.
 */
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

// m_cloud is kept as a reference, so the settings object must outlive the client.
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
    // The body may be a login's password, hence the secret conversion.
    request.body = QvPlatform::WideToUtf8Secret(body);
    // The body of an error status is read too, so that it can appear in the log line below.
    request.bodyOfAnyStatus = true;
    if (MayCarryToken(m_cloud, url, token)) {
        request.headers.push_back(QvPlatform::WideToUtf8(kBearerPrefix + token));
        // With a token attached, redirects are limited to the service's origin so the header
        // cannot follow one elsewhere.
        request.mayRedirectTo = WithinServiceOrigin(m_cloud);
    } else if (!token.empty()) {
        // The token is refused here; only the reason is logged, never the token.
        LogError("DoHttpRequest", IsUsableToken(token) ? "the token is not sent to an address outside the service"
                                                       : "the token is not usable and is not sent");
    }
    request.headers.push_back(QvPlatform::WideToUtf8(kContentTypeLine));
    request.headers.push_back(QvPlatform::WideToUtf8(kAcceptLine));

    std::optional<Net::Session> own;
    // A session of its own is built only when UseSession gave none, and it lives until this call
    // returns.
    Net::Session& session = m_session ? *m_session : own.emplace(m_options);
    // A login's answer holds the token, its body the password: both are wiped.
    Net::SecretTextSink sink;
    const Net::Response response = session.Perform(request, &sink);
    // An abort is its owner's doing, no failure of the service.
    if (response.aborted) return false;
    const std::string shownUrl = UrlForLog(url, m_cloud.GetCredentials().GetTenantId());
    // Status 0: no response arrived, so the transfer error is all there is to report.
    if (response.status == 0) {
        LogError("WinHttpSendRequest", shownUrl + ": " + response.error);
        return false;
    }
    std::wstring text = QvPlatform::Utf8ToWide(sink.text);
    // A 2xx whose body was cut short is a failure, not a partial answer.
    if (IsSuccessStatus(response.status) && !response.Complete()) {
        LogError("WinHttpReadData", shownUrl + ": " + (response.error.empty() ? "the answer ended early" : response.error));
        QvPlatform::Wipe(text);
        return false;
    }
    if (!IsSuccessStatus(response.status)) {
        if (g_pLog) {
            std::string line = QvPlatform::WideToUtf8(verb) + " failed to " + shownUrl +
                               " ; Status Code: " + std::to_string(response.status);
            if (!text.empty()) line += "; Response: " + AnswerForLog(text);
            // A redirect not followed, or too many of them.
            if (!response.error.empty()) line += "; " + response.error;
            g_pLog->Write(line.c_str());
        }
        QvPlatform::Wipe(text);
        return false;
    }
    // Without an answer place, the text is still wiped rather than just dropped.
    if (answer)
        *answer = std::move(text);
    else
        QvPlatform::Wipe(text);
    return true;
}

} // namespace Orvex
