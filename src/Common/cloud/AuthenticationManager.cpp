/*
 * Signs the player in to its cloud service and keeps the returned token in the credential
 * settings. Every request goes through a fresh RestClient from Client(), to a URL that RequestUrl
 * joins from ExpandTenantUrl's address and a path. Login sends the stored user name and password,
 * and RetrieveJwtToken sends a document of collected player information. Both pass the answer to
 * TakeToken, which stores and saves the token. SignInAtStartUp picks between them, and the
 * password member is wiped when it is replaced and on destruction.
 */
#include "Common/cloud/AuthenticationManager.h"

#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/PlayerInfoUpdateManager.h"
#include "Common/cloud/RestClient.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Wipe.h"
#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cwctype>

namespace Orvex {

namespace {

constexpr std::size_t kMaxTenantIdLength = 64;

// [General] AllowPlainHttpLogin of Quorvan.ini, read as the credential key is
// in either edition.
bool AllowsPlainHttpLogin(const QvUtils::PlayerSettingsManager& settings)
{
    // This is off unless the key holds a nonzero number, since the default passed is 0.
    return GetPrivateProfileIntW(L"General", L"AllowPlainHttpLogin", 0, settings.GetIniPath().c_str()) != 0;
}

void Log(const char* text)
{
    if (g_pLog) g_pLog->Write(text);
}

using QvPlatform::Wipe;

// A RapidJSON output stream into a text that wipes itself.
struct SecretStream {
    using Ch = char;
    QvPlatform::SecretString& text;
    // Put and Flush are what the RapidJSON writer calls, so the serialized JSON, password
    // included, is built directly in the SecretString with no plain std::string in between.
    void Put(char c) { text.push_back(c); }
    void Flush() {}
};

std::wstring LowerAscii(std::wstring text)
{
    // Only A to Z shift by 32, which is enough to match "{TenantId}" in any case against
    // "{tenantid}".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; });
    return text;
}

} // namespace

AuthenticationManager::AuthenticationManager(QvUtils::PlayerSettingsManager* settings,
                                             const std::atomic<bool>* abortSignal)
    : m_settings(settings), m_abortSignal(abortSignal)
{
}

RestClient AuthenticationManager::Client() const
{
    QvPlatform::Net::TransferOptions options = CloudTransferOptions(*m_settings);
    options.abortSignal = m_abortSignal;
    return RestClient(m_settings->GetOrvexSettings(), options);
}

AuthenticationManager::~AuthenticationManager() { Wipe(m_password); }

void AuthenticationManager::SetPassword(const std::wstring& password)
{
    // The old value is wiped first, as assignment can leave it in a released or reused buffer.
    Wipe(m_password);
    m_password = password;
}

bool AuthenticationManager::IsValidTenantId(const std::wstring& tenantId)
{
    // The id must be one to 64 characters of ASCII letters, digits and '-', so it cannot carry
    // '/', '?', '{' or spaces.
    return !tenantId.empty() && tenantId.size() <= kMaxTenantIdLength &&
           std::all_of(tenantId.begin(), tenantId.end(), [](wchar_t c) {
               return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
           });
}

bool AuthenticationManager::HasJwtToken() const
{
    return m_settings && IsUsableToken(m_settings->GetOrvexSettings().GetCredentials().GetJwtToken());
}

bool AuthenticationManager::IsTenantRequired() const
{
    return m_settings && LowerAscii(m_settings->GetOrvexSettings().GetApiUrl()).find(L"{tenantid}") != std::wstring::npos;
}

std::wstring AuthenticationManager::RequestUrl(const wchar_t* path) const
{
    return QvUtils::CombineUrl(m_settings->GetOrvexSettings().ExpandTenantUrl(), path);
}

bool AuthenticationManager::SetTenantId(const std::wstring& tenantId)
{
    if (!m_settings) return false;
    // A refused id leaves the member and the stored credentials unchanged.
    if (!IsValidTenantId(tenantId)) {
        Log("AuthenticationManager::SetTenantId: a tenant id holds letters, digits and '-' only; refused");
        return false;
    }
    m_tenantId = tenantId;
    m_settings->GetOrvexSettings().GetCredentials().SetTenantId(tenantId);
    // The result is that of the GET to the auth-info path, not of storing the id.
    return CheckAuthInfo();
}

bool AuthenticationManager::CheckAuthInfo()
{
    if (!m_settings) return false;
    RestClient client = Client();
    return client.DoHttpRequest(RequestUrl(L"v1/api/authinfo/azure"), L"GET",
                                m_settings->GetGeneralSettingsManager().GetUserAgentString(), L"", L"");
}

bool AuthenticationManager::TakeToken(const std::wstring& answer, const char* context)
{
    // Without a usable token, the previous token stays and false is returned; a token that is
    // stored but not saved still counts as taken.
    std::optional<std::wstring> token = TokenOfLoginAnswer(answer);
    if (!token) {
        if (g_pLog) g_pLog->Printf("%s: the answer holds no usable token; the stored token stays", context);
        return false;
    }
    QvUtils::OrvexSettings& cloud = m_settings->GetOrvexSettings();
    cloud.GetCredentials().SetJwtToken(*token);
    Wipe(*token);
    if (!cloud.SaveCredentials() && g_pLog)
        g_pLog->Printf("%s: the credentials could not be saved; the token holds for this run only", context);
    return true;
}

bool AuthenticationManager::RetrieveJwtToken()
{
    if (!m_settings) return false;
    QvUtils::PlayerInfoManager info;
    info.SetSettingsManager(m_settings);
    info.CollectPlayerInfo();
    // The machine id is stored as the unique player id before the document is built from the
    // settings and the collected info.
    m_settings->GetGeneralSettingsManager().SetUniquePlayerId(info.GetMachineId());
    const std::string body = PlayerDocument(*m_settings, info, true);
    Log(("AuthenticationManager::RetrieveJwtToken::Body: " + body).c_str());

    RestClient client = Client();
    std::wstring answer;
    // This request is sent with the fixed player user agent, where Login and CheckAuthInfo send
    // the one from the general settings.
    if (!client.DoHttpRequest(RequestUrl(L"v1/api/players/login"), L"POST", kPlayerUserAgent,
                              QvPlatform::Utf8ToWide(body), L"", &answer))
        return false;
    const bool taken = TakeToken(answer, "AuthenticationManager::RetrieveJwtToken");
    Wipe(answer);
    return taken;
}

bool AuthenticationManager::Login()
{
    if (!m_settings) return false;
    const std::wstring url = RequestUrl(L"v1/api/login");
    const std::optional<QvUtils::UrlOrigin> origin = QvUtils::ParseUrlOrigin(url);
    // A password is never sent to a parsed "http" address unless the setting allows it.
    if (origin && origin->scheme == L"http" && !AllowsPlainHttpLogin(*m_settings)) {
        Log("AuthenticationManager::Login: the password is not sent over plain http ([General] AllowPlainHttpLogin)");
        return false;
    }

    // Every copy of the password is one that wipes itself or is wiped here.
    QvPlatform::SecretString utf8Body;
    {
        SecretStream stream{utf8Body};
        rapidjson::Writer<SecretStream> writer(stream);
        const std::string user = QvPlatform::WideToUtf8(m_userName);
        const QvPlatform::SecretString password = QvPlatform::WideToUtf8Secret(m_password);
        writer.StartObject();
        writer.Key("username");
        writer.String(user.data(), static_cast<rapidjson::SizeType>(user.size()));
        writer.Key("password");
        writer.String(password.data(), static_cast<rapidjson::SizeType>(password.size()));
        writer.EndObject();
    }
    // The wide body is an ordinary std::wstring, so it is wiped by hand right after the request.
    std::wstring body = QvPlatform::Utf8ToWide(utf8Body);

    RestClient client = Client();
    std::wstring answer;
    const bool answered = client.DoHttpRequest(url, L"POST", m_settings->GetGeneralSettingsManager().GetUserAgentString(),
                                               body, L"", &answer);
    Wipe(body);
    const bool taken = answered && TakeToken(answer, "AuthenticationManager::Login");
    Wipe(answer);
    return taken;
}

bool SignInAtStartUp(QvUtils::PlayerSettingsManager* settings, const SignInDialog& dialog)
{
    AuthenticationManager manager(settings);
    if (!settings || manager.HasJwtToken()) return true;
    if (settings->GetOrvexSettings().GetUseUserAuthentication()) {
        if (dialog) return dialog(manager);
        Log("AuthenticationManager: this build has no sign-in dialog; the player starts without a token");
        return true;
    }
    // Its result is ignored: the only false from this function is the dialog's.
    manager.RetrieveJwtToken();
    return true;
}

} // namespace Orvex
