// The cloud edition's service settings (the "orvex" object of config.json)
// with the login result and the enciphered credential file data.json that
// keeps it across restarts.
//
// data.json: the compact UTF-8 JSON of the credentials, cut into 16-byte
// blocks, the last one filled up with zero bytes, each block enciphered by
// itself with AES-128; no header, no trailer. The key is a setting of the
// installation, a text of 16 ASCII characters whose bytes are the AES key
// (config.json "orvex" member "credential_key", or [General] CredentialKey of
// Quorvan.ini); where none is configured the installation's own key file is
// used, created with a random key the first time (see InstallationKeyFile).
// The same key protects the per-user store Users.xml.
//
// Secrets (the token, the tenant id, the key) are never written to the log.
#pragma once

#include "Platform/Crypto/Aes.h"
#include "Platform/Win/WinTypes.h"
#include "Utils/OrvexCredentials.h"

#include <optional>
#include <string>
#include <string_view>

namespace QvUtils {

// Scheme, host and port of a web address, as a request to it would reach the
// network: scheme and host in lower case, the scheme's default port filled in.
struct UrlOrigin {
    std::wstring scheme; // "http" or "https"
    std::wstring host;   // without brackets for an IPv6 literal
    unsigned port = 0;
    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// The origin of an absolute http or https address. Nothing for any other
// scheme, a relative address, an empty host, a port that is not a number up
// to 65535, an authority with more than one '@', and for blanks, controls,
// backslashes or '%' in the authority: the network libraries read such
// addresses in different ways, so none of them is taken to be anyone's origin.
std::optional<UrlOrigin> ParseUrlOrigin(std::wstring_view address);

class OrvexSettings {
public:
    // ---- the "orvex" object of config.json ----------------------------------------------
    std::wstring GetApiUrl() const { return api_url; }
    void SetApiUrl(const std::wstring& url) { api_url = url; }
    bool GetUseUserAuthentication() const { return use_user_authentication; }
    void SetUseUserAuthentication(bool value) { use_user_authentication = value; }
    bool GetIsUserMode() const { return is_user_mode; }
    void SetIsUserMode(bool value) { is_user_mode = value; }
    DWORD GetUpdateIntervalInfo() const { return update_interval_info; }
    void SetUpdateIntervalInfo(DWORD minutes) { update_interval_info = minutes; }
    std::wstring GetPusherUrl() const { return pusher_url; }
    void SetPusherUrl(const std::wstring& url) { pusher_url = url; }

    // The configured credential key text; empty when the installation's key
    // file is to be used.
    void SetCredentialKey(const std::wstring& keyText) { credential_key = keyText; }
    bool HasConfiguredCredentialKey() const { return !credential_key.empty(); }

    // The key of the enciphered stores: the configured one, else the
    // installation's key file (created when missing). Nothing, after a log
    // line, when the configured text is not 16 ASCII characters or the key
    // file can be neither read nor created.
    std::optional<QvPlatform::AesKey128> GetCipherKey() const;
    // <configuration folder>/keys/credential.key, mode 0600 in a 0700 folder.
    static std::string InstallationKeyFile();

    // ---- the login result ---------------------------------------------------------------
    OrvexCredentials& GetCredentials() { return credentials; }
    const OrvexCredentials& GetCredentials() const { return credentials; }

    // The REST base address for this tenant: api_url in lower case with every
    // "{tenantid}" replaced by the stored tenant id (its case kept).
    std::wstring ExpandTenantUrl() const;
    // True when the address does not lie on the REST service: its scheme,
    // host and port differ from those of ExpandTenantUrl, or either cannot be
    // parsed (ParseUrlOrigin). The cloud client sends its token only where
    // this answers false.
    bool IsExternalUrl(const std::wstring& address) const;

    // ---- the credential file ------------------------------------------------------------
    // The credential file becomes folder joined with "data.json".
    void SetCredentialsFolder(const std::wstring& folder);
    std::wstring GetCredentialFile() const { return CredentialFile; }
    // Reads the credential file into the credentials. A missing, empty or
    // damaged file (length not a multiple of 16, not deciphering to a JSON
    // object, enciphered with another key) leaves them as they were.
    void LoadCredentials();
    // Rewrites the credential file whole and atomically (mode 0600; its
    // folder is created and kept at 0700). False, with the old file left as
    // it was, when there is no file name or key or the write fails.
    bool SaveCredentials();

private:
    std::wstring api_url;
    bool use_user_authentication = false;
    bool is_user_mode = false;
    DWORD update_interval_info = 0;
    std::wstring pusher_url;
    OrvexCredentials credentials;
    std::wstring CredentialFile;
    std::wstring credential_key;
};

// The member content token of the current user: the REG_SZ value
// MemberContentToken of HKEY_CURRENT_USER\Software\Quorvanta\Orvex; empty
// when the key or the value is missing.
std::wstring GetMemberContentToken();

} // namespace QvUtils
