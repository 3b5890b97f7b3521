// The result of the cloud login: the JSON web token that every request to the
// service carries and the tenant id that the service address may need. The
// record survives restarts in the enciphered credential file data.json
// (OrvexSettings keeps the file); here is its JSON form.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace QvUtils {

// The token is renewed by a login on the update engine's thread while the
// player report, the push channel and branch reports read it on theirs: each
// access takes the record's lock.
class OrvexCredentials {
public:
    OrvexCredentials() = default;
    OrvexCredentials(const OrvexCredentials& other);
    OrvexCredentials& operator=(const OrvexCredentials& other);

    std::wstring GetJwtToken() const;
    void SetJwtToken(const std::wstring& token);
    void ClearJwtToken();

    std::wstring GetTenantId() const;
    void SetTenantId(const std::wstring& tenantId);

    // The record as the credential file holds it: one compact JSON object in
    // UTF-8, {"JwtToken":"...","TenantId":"..."}.
    std::string ToJson() const;
    // Takes "JwtToken" and "TenantId" from a JSON object, each only when it is
    // a string (a repeated member leaves its last value); other members are
    // ignored. A text that is not valid UTF-8, not JSON or not an object
    // changes nothing and answers false.
    bool FromJson(std::string_view utf8);

private:
    mutable std::mutex m_lock;
    std::wstring JwtToken;
    std::wstring TenantId;
};

} // namespace QvUtils
