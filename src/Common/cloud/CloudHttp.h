// What every request of the cloud client shares: the JSON:API header lines,
// the success rule (a status from 200 to 299), which tokens may be sent and
// where, the transfer limits, and how an answer appears in the log.
//
// Rules:
// - The bearer token and the member content token go only to the service's
//   own origin (OrvexSettings::IsExternalUrl answers false), and a request
//   that carries one follows redirects only within that origin; only http and
//   https addresses reach the network.
// - A token is opaque: it is sent as stored, never decoded; one that is not
//   printable ASCII without blanks, or is longer than kMaxTokenLength, counts
//   as none and never reaches a header.
// - Secrets never reach the log: an answer quoted in a log line is cut to
//   kMaxLoggedAnswer characters and withheld when it may hold a token, and a
//   logged address loses its user information and shows the tenant id as
//   "{tenantid}".
// - TLS is always verified (the core's rule); the limits come from [General]
//   TransferConnectTimeout and TransferStallTimeout and the CA file from
//   TransferCaFile, every request ends after kRequestTimeLimitMs at most, and
//   follows at most kMaxRedirects redirects.
#pragma once

#include "Platform/Net/CurlSession.h"
#include "Platform/Win/Encoding.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <optional>
#include <string>

namespace QvUtils {
class OrvexSettings;
class PlayerSettingsManager;
} // namespace QvUtils

namespace Orvex {

constexpr const wchar_t* kBearerPrefix = L"Authorization: Bearer ";
constexpr const wchar_t* kContentTypeLine = L"Content-Type: application/vnd.api+json";
constexpr const wchar_t* kAcceptLine = L"Accept: application/vnd.api+json";
constexpr const wchar_t* kMemberContentTokenPrefix = L"Member-Content-Token: ";
// The user agent of the player's own requests (login, report, push).
constexpr const wchar_t* kPlayerUserAgent = L"QvPlayer";

constexpr std::size_t kMaxTokenLength = 8192;
constexpr std::size_t kMaxLoggedAnswer = 256;
constexpr unsigned long kRequestTimeLimitMs = 5 * 60 * 1000;
constexpr long kMaxRedirects = 5;
// Deeper answers and documents are refused whole.
constexpr unsigned kMaxJsonNesting = 64;
// A JSON file or a cloud document larger than this is refused whole; its
// transfer ends there.
constexpr std::size_t kMaxJsonBytes = std::size_t{64} << 20;

inline bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

// The longest wait a throttling answer (429) can impose on the updates. A
// service's Retry-After is honoured up to this; a longer one (a mistake, a
// hostile header, an outage announced in days) would leave the screens on
// stale content without bound, so the player asks again after an hour.
constexpr unsigned kMaxRetryAfterSeconds = 3600;

// The wait a Retry-After value asks for, in seconds, at most
// kMaxRetryAfterSeconds: decimal seconds, or an HTTP date measured from the
// answer's own Date (the server's clock; the local UTC time now without one),
// a date already past being 0. None for an empty or unparseable value, which
// leaves the updates on their normal schedule.
std::optional<unsigned> RetryAfterSeconds(const std::string& value, std::optional<ULONGLONG> answerDate,
                                          ULONGLONG utcNow);

// Printable ASCII without blanks, 1 to kMaxTokenLength characters.
bool IsUsableToken(const std::wstring& token);

// The transfer limits of the cloud client: those of [General], with the
// request time limit and the redirect limit.
QvPlatform::Net::TransferOptions CloudTransferOptions(const QvUtils::PlayerSettingsManager& settings);

// The core's verb for a verb text ("GET", "HEAD", "POST", "PATCH"); none for any other.
std::optional<QvPlatform::Net::Verb> VerbFromText(const std::wstring& verb);

// An address as a log line may show it: without user information, the
// tenant id (when not empty) written as "{tenantid}".
std::string UrlForLog(const std::wstring& url, const std::wstring& tenantId);

// An answer as a log line may quote it: cut to kMaxLoggedAnswer characters,
// or a note of its length when it may hold a token.
std::string AnswerForLog(const std::wstring& answer);

// Whether the token may be sent to the address: it is usable and the address
// lies on the service's origin.
bool MayCarryToken(const QvUtils::OrvexSettings& cloud, const std::wstring& url, const std::wstring& token);

// The redirect rule of a request that carries a token: within the service's origin only.
std::function<bool(const std::string&)> WithinServiceOrigin(const QvUtils::OrvexSettings& cloud);

// A wide text as a JSON string of a RapidJSON writer, in UTF-8.
template <class Writer> void WriteWideString(Writer& writer, const std::wstring& text)
{
    const std::string utf8 = QvPlatform::WideToUtf8(text);
    writer.String(utf8.data(), static_cast<unsigned>(utf8.size()));
}

// JSON bytes into a UTF-8 document: RapidJSON's automatic input (a byte-order
// mark, else the zero bytes of UTF-16 or UTF-32), nesting capped at
// kMaxJsonNesting, at most kMaxJsonBytes. False when they cannot be parsed
// (the document is then null), with why in problem when one is given.
bool ParseJsonBytes(std::string_view bytes, rapidjson::Document& document, std::string* problem = nullptr);
// ParseJsonBytes of a file's bytes; false as well when it cannot be read.
bool ParseJsonFile(const std::wstring& path, rapidjson::Document& document);

// The JWT of a login answer: data.attributes.token, each an object member,
// the token a usable string. None for anything else (no JSON, too deep, a
// member of another kind).
std::optional<std::wstring> TokenOfLoginAnswer(const std::wstring& answer);

} // namespace Orvex
