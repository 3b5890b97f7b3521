// The identity query text appended to http(s) channel addresses, and the
// per-user preferred channel that replaces the configured one at start-up.
#include "Utils/PathUtils.h"
#include "Utils/Globals.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"
#include "Utils/ShellUtils.h"

#include <algorithm>
#include <vector>

namespace QvUtils {

namespace {

// The size of the zero-filled buffer that the preferred free-text channel is read into.
constexpr std::size_t kMaxChannel = 2084;

// Letters, digits and a few punctuation marks pass unchanged. '&', '=', '+', '?', '#', ';', space
// and every non-ASCII byte are encoded, so a value can never split the query or end it early.
bool IsKeptInQueryValue(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ',':
    case ':':
    case '@':
    case '/':
        return true;
    default:
        return false;
    }
}

// Collects "name=value" pairs, '?' before the first and '&' before the others.
class QueryBuilder {
public:
    // Only the value is encoded; the name is written as given. Add writes a pair even for an empty
    // value, giving for instance "HostName=".
    void Add(const char* name, const std::wstring& value)
    {
        m_text += m_text.empty() ? '?' : '&';
        m_text += name;
        m_text += '=';
        m_text += PercentEncodeQueryValue(QvPlatform::WideToUtf8(value));
    }
    void AddWhenSet(const char* name, const std::wstring& value)
    {
        if (!value.empty()) Add(name, value);
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace

// Works byte by byte on UTF-8, writing two uppercase hex digits for each byte not kept. For
// example, "a b" becomes "a%20b" and "é" (C3 A9) becomes "%C3%A9".
std::string PercentEncodeQueryValue(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsKeptInQueryValue(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

// Each bit adds one item, in this fixed order, which fixes the text's order too. Without settings,
// the two items read from general settings are left out. Addresses are numbered IpAddress0,
// IpAddress1 and so on.
std::string CGlobals::BuildChannelParameterString(DWORD bits) const
{
    const GeneralSettingsManager* general = m_settings ? &m_settings->GetGeneralSettingsManager() : nullptr;
    const PlayerInfoManager& info = m_playerInfo;
    QueryBuilder query;
    if ((bits & 0x1) && general) query.AddWhenSet("UniquePlayerId", general->GetUniquePlayerId());
    if (bits & 0x2) {
        const std::vector<std::wstring> addresses = info.GetIpAddresses();
        for (std::size_t i = 0; i < addresses.size(); ++i)
            query.Add(QvPlatform::fmt::Narrow("IpAddress%d", static_cast<int>(i)).c_str(), addresses[i]);
    }
    if (bits & 0x4) query.Add("HostName", info.GetHostName());
    if (bits & 0x8) query.AddWhenSet("UserName", info.GetCollectedUserName());
    if (bits & 0x10) query.Add("DomainName", info.GetCollectedDomainName());
    if ((bits & 0x20) && general) query.AddWhenSet("InstallationId", general->GetInstallationId());
    if (bits & 0x80) query.Add("SidUser", info.GetUserSid());
    if (bits & 0x100) query.Add("Version", info.GetVersion());
    if (bits & 0x200) query.Add("OS", info.GetOsVersion());
    if (bits & 0x400) query.Add("ScreenResolution", info.GetScreenResolution());
    if (bits & 0x800) query.AddWhenSet("UserPrincipalName", info.GetUserPrincipalName());
    return query.Text();
}

// A zero bitfield returns early and leaves the stored string as it was. The text is built outside
// the lock, and the lock covers only the compare and swap, so only a real change is logged.
void CGlobals::UpdateChannelParameters()
{
    if (!m_settings) return;
    const DWORD bits = m_settings->GetGeneralSettingsManager().GetBitfieldParametersToAddToChannel();
    if (bits == 0) return;
    std::string text = BuildChannelParameterString(bits);
    {
        std::lock_guard lock(m_channelParameterLock);
        if (text == m_channelParameterString) return;
        m_channelParameterString = text;
    }
    if (g_pLog) g_pLog->Printf("CGlobals::UpdateChannelParameters:Changed ChannelParameterString = '%s'", text);
}

std::string CGlobals::GetChannelParameterString() const
{
    std::lock_guard lock(m_channelParameterLock);
    return m_channelParameterString;
}

std::string CGlobals::AppendChannelParameterString(const char* address) const
{
    std::string result = address ? address : "";
    std::string parameters = GetChannelParameterString();
    if (parameters.empty() || result.size() < 2 || !IsHttpUrlA(result.c_str())) return result;

    // The parameters belong to the query, which ends where the fragment starts.
    const std::size_t fragment = result.find('#');
    const std::size_t queryEnd = fragment == std::string::npos ? result.size() : fragment;
    // A '?' after the '#' belongs to the fragment and does not count. Since values are
    // percent-encoded, the only '?' in the parameters is the leading one, and it is turned into
    // '&'.
    if (result.find('?') < queryEnd) {
        for (char& c : parameters)
            if (c == '?') c = '&';
    }
    result.insert(queryEnd, parameters);
    return result;
}

// The free-text preferred channel is tried first, then the numbered predefined channel. The first
// one found replaces the configured channel, and true reports that it did. Both URLs are logged
// through StripUrlUserInfo.
bool CGlobals::ApplyPreferredChannel()
{
    if (!m_settings) return false;
    GeneralSettingsManager& general = m_settings->GetGeneralSettingsManager();

    if (ConfigureChannelSwitcher && ReadChannelSetFromBranch()) {
        std::vector<char> channel(kMaxChannel, '\0');
        if (ReadPredefinedChannel(channel.data(), channel.size())) {
            if (g_pLog)
                g_pLog->Printf("PreferredChannel \"%s\" overrules \"%s\"", StripUrlUserInfo(channel.data()),
                               StripUrlUserInfo(QvPlatform::WideToUtf8(general.GetChannelUnexpanded())));
            general.SetChannel(QvPlatform::Utf8ToWide(channel.data()));
            return true;
        }
    }

    int number = 0;
    if (ConfigureChannelSwitcherPredefinedChannels && ReadChannelSetFromBranch() &&
        ReadPreferredPredefinedChannel(&number)) {
        const std::wstring channel = m_settings->GetPredefinedChannelText(number);
        // An unknown number yields empty text here, and the configured channel is then kept.
        if (!channel.empty()) {
            if (g_pLog)
                g_pLog->Printf("PredefinedChannel \"%s\" overrules \"%s\"",
                               StripUrlUserInfo(QvPlatform::WideToUtf8(channel)),
                               StripUrlUserInfo(QvPlatform::WideToUtf8(general.GetChannelUnexpanded())));
            general.SetChannel(channel);
            return true;
        }
    }
    return false;
}

} // namespace QvUtils
