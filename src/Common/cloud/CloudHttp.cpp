/*
 * Shared helpers of the cloud client's requests: turning a Retry-After header into a capped wait,
 * deciding whether a token may be sent and where, building the transfer limits, mapping verb
 * texts, and rendering addresses and answers for the log without secrets. The JSON readers cap
 * size and depth before any document reaches a caller. The login reader pulls the token out of an
 * answer parsed in place over self-wiping bytes.
 */
#include "Common/cloud/CloudHttp.h"

#include "Common/update/FileCopier.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Query/JsonNesting.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerSettingsManager.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <fstream>

namespace Orvex {

std::optional<unsigned> RetryAfterSeconds(const std::string& value, std::optional<ULONGLONG> answerDate,
                                          ULONGLONG utcNow)
{
    // An empty header asks for no wait and leaves the updates on their normal schedule.
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits beyond the cap's width cannot lower it: no overflow to fear.
        unsigned long long seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + static_cast<unsigned>(c - '0');
            // The cap is checked after every digit, so "3600" and "99999999999999999999" both
            // return 3600, while "120" returns 120.
            if (seconds >= kMaxRetryAfterSeconds) return kMaxRetryAfterSeconds;
        }
        return static_cast<unsigned>(seconds);
    }
    // Every HTTP date form opens with the day's name; the date reader itself
    // would take far more ("-5", "tomorrow") than the header allows.
    if (!((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'))) return std::nullopt;
    const std::optional<ULONGLONG> date = QvPlatform::Net::ParseHttpDate(value);
    if (!date) return std::nullopt;
    constexpr ULONGLONG kTicksPerSecond = 10'000'000ULL;
    // Dates are 100-nanosecond ticks. The wait is counted from the answer's own Date, so the local
    // clock's skew does not lengthen or shorten it.
    const ULONGLONG from = answerDate.value_or(utcNow);
    if (*date <= from) return 0u;
    // The wait is rounded up to whole seconds, so the retry never comes early: a date 1.5 seconds
    // ahead gives (15000000 + 9999999) / 10000000 = 2.
    const ULONGLONG seconds = (*date - from + kTicksPerSecond - 1) / kTicksPerSecond;
    return static_cast<unsigned>(std::min<ULONGLONG>(seconds, kMaxRetryAfterSeconds));
}

bool IsUsableToken(const std::wstring& token)
{
    // Only characters 0x21 to 0x7E pass, so a space, tab, line break or any non-ASCII character
    // makes the whole token unusable and it can never split or extend a header line.
    return !token.empty() && token.size() <= kMaxTokenLength &&
           std::all_of(token.begin(), token.end(), [](wchar_t c) { return c > L' ' && c < 0x7F; });
}

QvPlatform::Net::TransferOptions CloudTransferOptions(const QvUtils::PlayerSettingsManager& settings)
{
    // The connect and stall limits and the CA file come from [General]; only the total time and
    // the redirect count are overridden here.
    QvPlatform::Net::TransferOptions options =
        QvReplicationUtils::TransferOptionsFromSettings(settings.GetGeneralSettingsManager().GetLocal());
    options.totalTimeoutMs = kRequestTimeLimitMs;
    options.maxRedirects = kMaxRedirects;
    return options;
}

std::optional<QvPlatform::Net::Verb> VerbFromText(const std::wstring& verb)
{
    using QvPlatform::Net::Verb;
    // Matching is exact and case-sensitive: "get" or "DELETE" gives none.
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
    // Only ASCII letters are lowered, which is enough for the two markers, so "Token" or "EYJ"
    // also withhold the answer.
    std::wstring lower = answer;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; });
    if (lower.find(L"token") != std::wstring::npos || lower.find(L"eyj") != std::wstring::npos)
        return "(" + std::to_string(answer.size()) + " characters withheld: the answer may hold a token)";
    // Control characters escaped: an answer never breaks or forges a log line.
    if (answer.size() <= kMaxLoggedAnswer) return QvPlatform::WideToUtf8(QvPlatform::EscapeControlCharacters(answer));
    // The cut is made before escaping, so the logged text may run past kMaxLoggedAnswer once
    // control characters are escaped.
    return QvPlatform::WideToUtf8(QvPlatform::EscapeControlCharacters(answer.substr(0, kMaxLoggedAnswer))) + "...";
}

bool MayCarryToken(const QvUtils::OrvexSettings& cloud, const std::wstring& url, const std::wstring& token)
{
    return IsUsableToken(token) && !cloud.IsExternalUrl(url);
}

std::function<bool(const std::string&)> WithinServiceOrigin(const QvUtils::OrvexSettings& cloud)
{
    // The lambda holds the settings by reference, so they must outlive every request that uses
    // this rule.
    return [&cloud](const std::string& url) { return !cloud.IsExternalUrl(QvPlatform::Utf8ToWide(url)); };
}

bool ParseJsonBytes(std::string_view bytes, rapidjson::Document& document, std::string* problem)
{
    // The document is nulled first so that any refusal, the size check included, leaves it null.
    document.SetNull();
    auto refuse = [problem](std::string why) {
        if (problem) *problem = std::move(why);
        return false;
    };
    // The size is refused before parsing; with the 64 MiB limit the message reads "larger than 64
    // MB".
    if (bytes.size() > kMaxJsonBytes) return refuse("larger than " + std::to_string(kMaxJsonBytes >> 20) + " MB");
    bool tooDeep = false;
    rapidjson::ParseResult result;
    auto parse = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream memory(bytes.data(), bytes.size());
        rapidjson::AutoUTFInputStream<unsigned, rapidjson::MemoryStream> input(memory);
        QvPlatform::NestingLimitedHandler handler(target, kMaxJsonNesting);
        rapidjson::GenericReader<rapidjson::AutoUTF<unsigned>, rapidjson::UTF8<>> reader;
        result = reader.Parse<rapidjson::kParseDefaultFlags>(input, handler);
        tooDeep = handler.TooDeep();
        return !result.IsError();
    };
    // Populate hands the document to the lambda, which sets result and tooDeep as side effects for
    // the checks below.
    document.Populate(parse);
    // Depth is reported ahead of any parse error, so a document refused for its nesting names that
    // reason.
    if (tooDeep) return refuse("nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    if (result.IsError())
        return refuse(std::string("no JSON: ") + rapidjson::GetParseError_En(result.Code()) + " at byte " +
                      std::to_string(result.Offset()));
    return true;
}

bool ParseJsonFile(const std::wstring& path, rapidjson::Document& document)
{
    document.SetNull();
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    if (!native) return false;
    std::ifstream file(*native, std::ios::binary);
    if (!file) return false;
    std::string bytes;
    char buffer[65536];
    // The condition also takes the last, partial chunk: read fails at the end of the file, but
    // gcount still holds what it read.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        // Reading stops as soon as the limit is passed, so a huge file is never held whole in
        // memory.
        if (bytes.size() > kMaxJsonBytes) return false;
    }
    // A file holding only the JSON literal null parses, but it still counts as a failure.
    return ParseJsonBytes(bytes, document) && !document.IsNull();
}

std::optional<std::wstring> TokenOfLoginAnswer(const std::wstring& answer)
{
    // Parsed in place: the document's texts point into these bytes, which
    // wipe themselves, so no copy of the token is left in the parser's memory.
    QvPlatform::SecretString bytes = QvPlatform::WideToUtf8Secret(answer);
    // The document is declared after bytes so it is destroyed first; its strings point into bytes
    // and must not outlive them.
    rapidjson::Document document;
    auto parse = [&bytes](rapidjson::Document& target) {
        rapidjson::InsituStringStream stream(bytes.data());
        QvPlatform::NestingLimitedHandler handler(target, kMaxJsonNesting);
        rapidjson::Reader reader;
        return !reader.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError();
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
    // The token is checked again after conversion, so an over-long token or one holding blanks
    // gives none rather than a text unfit for a header.
    if (!IsUsableToken(text)) return std::nullopt;
    return text;
}

} // namespace Orvex
