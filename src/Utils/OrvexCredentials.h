// The result of the cloud login: the JSON web token that every request to the
// service carries and the tenant id that the service address may need. The
// record survives restarts in the enciphered credential file data.json
// (OrvexSettings keeps the file); here is its JSON form.
#pragma once

#include <string>
#include <string_view>

namespace QvUtils {

class OrvexCredentials {
public:
    std::wstring GetJwtToken() const { return JwtToken; }
    void SetJwtToken(const std::wstring& token) { JwtToken = token; }
    void ClearJwtToken() { JwtToken.clear(); }

    std::wstring GetTenantId() const { return TenantId; }
    void SetTenantId(const std::wstring& tenantId) { TenantId = tenantId; }

    // The record as the credential file holds it: one compact JSON object in
    // UTF-8, {"JwtToken":"...","TenantId":"..."}.
    std::string ToJson() const;
    // Takes "JwtToken" and "TenantId" from a JSON object, each only when it is
    // a string (a repeated member leaves its last value); other members are
    // ignored. A text that is not valid UTF-8, not JSON or not an object
    // changes nothing and answers false.
    bool FromJson(std::string_view utf8);

private:
    std::wstring JwtToken;
    std::wstring TenantId;
};

} // namespace QvUtils
