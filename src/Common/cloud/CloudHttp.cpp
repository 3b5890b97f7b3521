#include "Common/cloud/CloudHttp.h"

#include "Common/update/FileCopier.h"
#include "Platform/Query/JsonNesting.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSettingsManager.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>

namespace Orvex {

bool IsUsableToken(const std::wstring& token)
{
    return !token.empty() && token.size() <= kMaxTokenLength &&
           std::all_of(token.begin(), token.end(), [](wchar_t c) { return c > L' ' && c < 0x7F; });
}

QvPlatform::Net::TransferOptions CloudTransferOptions(const QvUtils::PlayerSettingsManager& settings)
{
    QvPlatform::Net::TransferOptions options =
        QvReplicationUtils::TransferOptionsFromSettings(settings.GetGeneralSettingsManager().GetLocal());
    options.totalTimeoutMs = kRequestTimeLimitMs;
    return options;
}

std::optional<QvPlatform::Net::Verb> VerbFromText(const std::wstring& verb)
{
    using QvPlatform::Net::Verb;
    if (verb == L"GET") return Verb::Get;
    if (verb == L"HEAD") return Verb::Head;
    if (verb == L"POST") return Verb::Post;
    if (verb == L"PATCH") return Verb::Patch;
    return std::nullopt;
}

std::string UrlForLog(const std::wstring& url, const std::wstring& tenantId)
{
    std::wstring shown = url;
    // User information ("user:password@") sits between "//" and the first '@' of the authority.
    if (const auto slashes = shown.find(L"//"); slashes != std::wstring::npos) {
        const auto authorityEnd = shown.find_first_of(L"/?#", slashes + 2);
        const auto at = shown.rfind(L'@', authorityEnd == std::wstring::npos ? shown.size() : authorityEnd);
        if (at != std::wstring::npos && at > slashes) shown.erase(slashes + 2, at - slashes - 1);
    }
    if (!tenantId.empty())
        for (auto at = shown.find(tenantId); at != std::wstring::npos; at = shown.find(tenantId, at + 10))
            shown.replace(at, tenantId.size(), L"{tenantid}");
    return QvPlatform::WideToUtf8(QvPlatform::EscapeControlCharacters(shown));
}

std::string AnswerForLog(const std::wstring& answer)
{
    std::wstring lower = answer;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; });
    if (lower.find(L"token") != std::wstring::npos || lower.find(L"eyj") != std::wstring::npos)
        return "(" + std::to_string(answer.size()) + " characters withheld: the answer may hold a token)";
    // Control characters escaped: an answer never breaks or forges a log line.
    if (answer.size() <= kMaxLoggedAnswer) return QvPlatform::WideToUtf8(QvPlatform::EscapeControlCharacters(answer));
    return QvPlatform::WideToUtf8(QvPlatform::EscapeControlCharacters(answer.substr(0, kMaxLoggedAnswer))) + "...";
}

bool MayCarryToken(const QvUtils::OrvexSettings& cloud, const std::wstring& url, const std::wstring& token)
{
    return IsUsableToken(token) && !cloud.IsExternalUrl(url);
}

std::function<bool(const std::string&)> WithinServiceOrigin(const QvUtils::OrvexSettings& cloud)
{
    return [&cloud](const std::string& url) { return !cloud.IsExternalUrl(QvPlatform::Utf8ToWide(url)); };
}

std::optional<std::wstring> TokenOfLoginAnswer(const std::wstring& answer)
{
    const std::string bytes = QvPlatform::WideToUtf8(answer);
    rapidjson::Document document;
    auto parse = [&bytes](rapidjson::Document& target) {
        rapidjson::MemoryStream stream(bytes.data(), bytes.size());
        QvPlatform::NestingLimitedHandler handler(target, kMaxJsonNesting);
        rapidjson::Reader reader;
        return !reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler).IsError();
    };
    document.Populate(parse);
    if (!document.IsObject()) return std::nullopt;
    const auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsObject()) return std::nullopt;
    const auto attributes = data->value.FindMember("attributes");
    if (attributes == data->value.MemberEnd() || !attributes->value.IsObject()) return std::nullopt;
    const auto token = attributes->value.FindMember("token");
    if (token == attributes->value.MemberEnd() || !token->value.IsString()) return std::nullopt;
    std::wstring text = QvPlatform::Utf8ToWide(std::string_view(token->value.GetString(), token->value.GetStringLength()));
    if (!IsUsableToken(text)) return std::nullopt;
    return text;
}

} // namespace Orvex
