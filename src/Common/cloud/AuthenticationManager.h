// Signing the player in to the cloud service and keeping the JSON web token
// that later requests carry: the player login (the player's identity, no
// user input) and the user login (user name and password from the sign-in
// dialog), and the check of a tenant id when the service address holds the
// "{tenantid}" placeholder. The token and the tenant id live in the
// credential record of the settings and are saved, enciphered, in data.json.
//
// Rules beyond the plain requests:
// - A login succeeds only when a 2xx answer carries a usable token
//   (data.attributes.token); any other answer changes nothing and is false.
// - A tenant id holds letters, digits and '-' only; another one is refused
//   before any request and not stored.
// - The password is sent over https only, unless [General]
//   AllowPlainHttpLogin allows plain http; it and the token are never logged,
//   and the manager wipes its copy of the password when it goes.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace Orvex {

class RestClient;

class AuthenticationManager {
public:
    // With an abort signal every request ends at once once it is set (the
    // update run's, which the engine aborts when the player quits).
    explicit AuthenticationManager(QvUtils::PlayerSettingsManager* settings,
                                   const std::atomic<bool>* abortSignal = nullptr);
    ~AuthenticationManager();
    AuthenticationManager(const AuthenticationManager&) = delete;
    AuthenticationManager& operator=(const AuthenticationManager&) = delete;

    // A settings manager is present and the stored token is usable.
    bool HasJwtToken() const;
    // The service address, in any case, holds "{tenantid}".
    bool IsTenantRequired() const;
    // Stores the tenant id (in the credential record too, not yet in the
    // file) and answers CheckAuthInfo; a malformed id is neither stored nor
    // checked (false).
    bool SetTenantId(const std::wstring& tenantId);
    // "GET v1/api/authinfo/azure" answered 2xx.
    bool CheckAuthInfo();
    void SetUserName(const std::wstring& userName) { m_userName = userName; }
    void SetPassword(const std::wstring& password);
    // The user login; on success the token is stored and saved.
    bool Login();
    // The player login; on success the token is stored and saved.
    bool RetrieveJwtToken();

    // Letters, digits and '-', 1 to 64 characters.
    static bool IsValidTenantId(const std::wstring& tenantId);

private:
    std::wstring RequestUrl(const wchar_t* path) const;
    RestClient Client() const;
    // Stores and saves the token of a 2xx login answer; false when it has none.
    bool TakeToken(const std::wstring& answer, const char* context);

    QvUtils::PlayerSettingsManager* m_settings;
    const std::atomic<bool>* m_abortSignal;
    std::wstring m_tenantId;
    std::wstring m_userName;
    std::wstring m_password;
};

// The sign-in dialog: runs with the manager, false when the user cancelled.
using SignInDialog = std::function<bool(AuthenticationManager&)>;

// The cloud edition's sign-in at start-up: nothing with a stored token; else
// the dialog when use_user_authentication is set (false when it was
// cancelled; without a dialog the start goes on after a log line), else one
// player login, after which the start goes on whatever it answered.
bool SignInAtStartUp(QvUtils::PlayerSettingsManager* settings, const SignInDialog& dialog);

} // namespace Orvex
