// One synchronous request to the cloud service's REST API: JSON:API headers,
// a bearer token when one is given, the body as its exact UTF-8 bytes, and
// the answer as UTF-8 text. True only for a status from 200 to 299 with the
// whole answer received; only then does the answer place receive the text.
// The client's own copies of the body and of the answer (a login's password
// and token) are wiped when they go; the caller wipes its own.
//
// The rules of CloudHttp.h apply: the token goes only to the service's
// origin, redirects stay within it while a token rides along, every request
// has its time limits, and neither a token nor a long answer reaches the log.
// A failure is logged as "RestClient::<step>: <url>: <curl's error text>", a
// status outside 200 to 299 as "<verb> failed to <url> ; Status Code: <n>"
// with "; Response: <answer>" when the answer is not empty and "; <error>"
// when the transfer ended on one (a redirect not followed, too many of
// them). An aborted request (the options' abort signal) logs nothing.
#pragma once

#include "Platform/Net/CurlSession.h"

#include <string>

namespace QvUtils {
class OrvexSettings;
class PlayerSettingsManager;
} // namespace QvUtils

namespace Orvex {

class RestClient {
public:
    // The settings' cloud service and [General] transfer limits.
    explicit RestClient(const QvUtils::PlayerSettingsManager& settings);
    RestClient(const QvUtils::OrvexSettings& cloud, QvPlatform::Net::TransferOptions options);

    bool DoHttpRequest(const std::wstring& url, const std::wstring& verb, const std::wstring& userAgent,
                       const std::wstring& body, const std::wstring& token, std::wstring* answer = nullptr);

    // Requests run on this session (its owner may abort them from another
    // thread) instead of one of their own; its options replace the client's.
    void UseSession(QvPlatform::Net::Session& session) { m_session = &session; }

private:
    void LogError(const char* step, const std::string& detail) const;

    const QvUtils::OrvexSettings& m_cloud;
    QvPlatform::Net::TransferOptions m_options;
    QvPlatform::Net::Session* m_session = nullptr;
};

} // namespace Orvex
