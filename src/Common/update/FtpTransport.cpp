/*
 * Implements the ftp transport over a reusable network session and parses Unix listing lines for
 * file times and sizes. MakeRequest builds every request from the URL's host, login and path plus
 * the proxy and the passive flag. Connect runs first in FindFile and DownloadA and drops the
 * session when the server or login changes. A file's time comes from the response's last-modified
 * value. When that is missing or not later than the no-time threshold, it comes from a LIST of the
 * file's folder, whose first non-blank line goes through ParseFtpReturnString. Downloads are moved
 * into place only when they are complete and non-empty.
 */
#include "Common/update/FtpTransport.h"

#include "Common/update/DownloadFile.h"
#include "Common/update/TransferHelpers.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/TimeUtils.h"

#include <array>
#include <cwctype>
#include <sstream>

namespace QvReplicationUtils {

namespace {

// A time not later than 1980-01-02 00:00 counts as none: servers that know
// no time answer with a zero date.
const ULONGLONG kNoTimeThreshold = QvPlatform::FileTimeFromUnix(315619200);

// The largest ULONGLONG; the size parser stops adding digits once the value reaches a tenth of it,
// so the multiplication by ten cannot wrap.
constexpr ULONGLONG kMaxSize = 0xFFFFFFFFFFFFFFFFULL;

constexpr std::array<const wchar_t*, 12> kMonths = {L"jan", L"feb", L"mar", L"apr", L"may", L"jun",
                                                    L"jul", L"aug", L"sep", L"oct", L"nov", L"dec"};
struct AlternativeMonth {
    const wchar_t* name;
    WORD month;
};
// Checked after the English names and only by MonthOf, so these are known in the "mmm dd hh:mm"
// form but not in the dated-year form, which searches the English names alone.
constexpr AlternativeMonth kAlternativeMonths[] = {{L"fev", 2}, {L"avr", 4}, {L"may", 5}, {L"jui", 6}, {L"auo", 8}};

template <class... A> void LogLine(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, format, args...);
}

// The number of the digits at text[at, at + count); -1 when one is missing.
int Number(std::wstring_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size()) return -1;
    int value = 0;
    bool digits = false;
    for (wchar_t c : text.substr(at, count)) {
        // Spaces are skipped only before the first digit, so " 5" reads as 5 while "5 " and "  "
        // give -1.
        if (c == L' ' && !digits) continue;
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
        digits = true;
    }
    return digits ? value : -1;
}

WORD MonthOf(std::wstring_view name)
{
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (name == kMonths[i]) return static_cast<WORD>(i + 1);
    for (const AlternativeMonth& alternative : kAlternativeMonths)
        if (name == alternative.name) return alternative.month;
    return 0;
}

// "mmm dd hh:mm" of this year, or of the last when that lies more than a day ahead.
bool ParseMonthDayTime(std::wstring_view group, SYSTEMTIME& time)
{
    // The fields sit at fixed offsets in "mmm dd hh:mm": the month at 0, the day at 4, the hour at
    // 7 and the minute at 10.
    const WORD month = group.size() >= 3 ? MonthOf(group.substr(0, 3)) : 0;
    const int day = Number(group, 4, 2), hour = Number(group, 7, 2), minute = Number(group, 10, 2);
    if (month == 0 || day < 0 || hour < 0 || minute < 0) return false;
    const ULONGLONG now = QvPlatform::CurrentClock().UtcNow();
    const FILETIME nowTime = QvPlatform::ToFileTime(now);
    SYSTEMTIME today{};
    FileTimeToSystemTime(&nowTime, &today);
    time = SYSTEMTIME{};
    time.wYear = today.wYear;
    time.wMonth = month;
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    ULONGLONG value = 0;
    // A date more than a day ahead of now belongs to the previous year: on 10 January, "dec 20
    // 08:00" becomes last December. If this year's date cannot be converted, the year stays and
    // the caller's own conversion then decides.
    if (QvUtils::SystemTimeToFileTime64Checked(time, value) && value > now + 86400ULL * 10000000ULL) --time.wYear;
    return true;
}

} // namespace

bool ParseFtpReturnString(const wchar_t* text, FILETIME& time, ULONGLONG* size)
{
    const std::wstring_view original(text ? text : L"");
    if (g_pLog) g_pLog->Printf("ParseFtpReturnString(%ls)", text ? text : L"");
    // Text longer than ten characters must start with '-' or 'l', as file and link lines do.
    if (!original.empty() && original[0] != L'-' && original[0] != L'l' && original.size() > 10) return false;
    // Only the first 256 characters are read, lowered so that the month names match without case.
    std::wstring line(original.substr(0, 256));
    QvPlatform::MakeLowerInPlace(line);

    SYSTEMTIME date{};
    std::size_t scanStart = 0;
    if (const std::size_t colon = line.find(L':'); colon != std::wstring::npos) {
        // The colon of hh:mm sits nine characters after the month's start, and at least eleven
        // characters before it leave room for the size. In "-rw-r--r-- 1 u g 1234 jan 05 10:30
        // name" the group starts at colon - 9, and colon - 11 is the 4 of 1234.
        if (colon < 11 || !ParseMonthDayTime(std::wstring_view(line).substr(colon - 9), date)) return false;
        scanStart = colon - 11;
    } else {
        std::size_t at = std::wstring::npos;
        WORD month = 0;
        // The loop sets month before its test, so when it stops, month is that of the name found;
        // a name matches only with a space on each side.
        for (std::size_t i = 0; i < kMonths.size() && at == std::wstring::npos; ++i) {
            at = line.find(L' ' + std::wstring(kMonths[i]) + L' ');
            month = static_cast<WORD>(i + 1);
        }
        if (at == std::wstring::npos) return false;
        ++at; // the month's start
        // The year follows the day after one space, or after two when the character at offset 7 is
        // a space, as in "jan 05  2020".
        const std::size_t yearAt = at + (at + 7 < line.size() && line[at + 7] == L' ' ? 8 : 7);
        const int day = Number(line, at + 4, 2), year = Number(line, yearAt, 4);
        if (day < 0 || year < 0) return false;
        date.wYear = static_cast<WORD>(year);
        date.wMonth = month;
        date.wDay = static_cast<WORD>(day);
        // at - 1 is the space before the month, so at - 2 is the last character of the size field.
        scanStart = at >= 2 ? at - 2 : 0;
    }
    if (size) {
        *size = 0;
        if (scanStart > 0) {
            // The size is the run of digits after the last space at or before scanStart, and any
            // non-digit ends it; with scanStart 0 the size stays 0.
            const std::size_t space = line.rfind(L' ', scanStart);
            const std::size_t digits = space == std::wstring::npos ? 0 : space + 1;
            for (std::size_t i = digits; i < line.size() && std::iswdigit(line[i]) && *size < kMaxSize / 10; ++i)
                *size = *size * 10 + static_cast<ULONGLONG>(line[i] - L'0');
        }
    }
    ULONGLONG value = 0;
    // An impossible date, such as day 0, is rejected here rather than returned.
    if (!QvUtils::SystemTimeToFileTime64Checked(date, value)) return false;
    time = QvPlatform::ToFileTime(value);
    return true;
}

CReplicateFTP::CReplicateFTP(std::wstring, std::wstring proxy, bool passive, QvPlatform::Net::TransferOptions options)
    : m_proxy(QvPlatform::WideToUtf8(proxy)), m_passive(passive), m_session(std::move(options))
{
}

void CReplicateFTP::Connect(const UrlComponents& url)
{
    // A change of host, port, user or password closes the session so the next request logs in
    // anew; the same server keeps its connection.
    if (url.host != m_host || url.port != m_port || url.user != m_user || url.password != m_password) Close();
    m_host = url.host;
    m_port = url.port;
    m_user = url.user;
    m_password = url.password;
}

QvPlatform::Net::Request CReplicateFTP::MakeRequest(const UrlComponents& url) const
{
    QvPlatform::Net::Request request;
    request.url = RequestUrl(url, false);
    request.proxy = m_proxy;
    request.user = QvPlatform::WideToUtf8(url.user);
    request.password = QvPlatform::WideToUtf8(url.password);
    request.ftpPassive = m_passive;
    return request;
}

std::optional<ULONGLONG> CReplicateFTP::ListingTime(const UrlComponents& url)
{
    // With no slash, npos + 1 wraps to 0, so the whole path is the name and the folder path is
    // empty.
    const std::size_t slash = url.path.find_last_of(L"/\\");
    const std::wstring name = url.path.substr(slash + 1);
    UrlComponents folder = url;
    folder.path = url.path.substr(0, slash + 1);
    QvPlatform::Net::Request request = MakeRequest(folder);
    request.ftpCommand = "LIST " + QvPlatform::WideToUtf8(name);
    QvPlatform::Net::TextSink listing;
    const QvPlatform::Net::Response response = m_session.Perform(request, &listing);
    if (!response.Complete()) return std::nullopt;
    std::istringstream lines(listing.text);
    std::string line;
    // Skips lines that hold only spaces or CR; the first other line is taken as the file's.
    while (std::getline(lines, line) && line.find_first_not_of(" \r") == std::string::npos) {
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FILETIME time{};
    if (!ParseFtpReturnString(QvPlatform::Utf8ToWide(line).c_str(), time, nullptr)) return std::nullopt;
    return QvPlatform::ToUInt64(time);
}

int CReplicateFTP::FindFile(const UrlComponents& url, FILETIME* time)
{
    // A path ending in a separator names a folder, which is reported as not found.
    if (url.path.empty() || url.path.back() == L'/' || url.path.back() == L'\\') return kTransferFailed;
    Connect(url);
    QvPlatform::Net::Request request = MakeRequest(url);
    request.verb = QvPlatform::Net::Verb::Head;
    // The time is asked of the server only when the caller wants it.
    request.ftpFileTime = time != nullptr;
    const QvPlatform::Net::Response response = m_session.Perform(request, nullptr);
    const std::string path = QvPlatform::WideToUtf8(url.path);
    if (response.curlCode != 0) {
        LogLine("Error during FtpFindFirstFile: %s", response.error);
        LogLine("Failed for \"%s\"", path);
        LogLine(" ErrorCode : %d", static_cast<int>(response.status));
        return kTransferFailed;
    }
    if (time) {
        std::optional<ULONGLONG> found = response.lastModified;
        // A missing or near-zero time falls back to the listing; if that also fails the time
        // becomes 0, which GetTimeStamp turns into a failure.
        if (!found || *found <= kNoTimeThreshold) found = ListingTime(url);
        *time = QvPlatform::ToFileTime(found.value_or(0));
    }
    return kTransferOk;
}

int CReplicateFTP::DownloadA(const UrlComponents& url, const char* localPath, bool)
{
    if (!localPath || !*localPath) return kTransferFailed;
    Connect(url);
    // Resume is never passed on, so any earlier temporary file is truncated and the download
    // starts at byte 0.
    DownloadFile file(localPath, false);
    QvPlatform::Net::Request request = MakeRequest(url);
    request.ftpFileTime = true;
    const QvPlatform::Net::Response response = m_session.Perform(request, &file);
    // An empty file counts as failed: a server that cannot send a file may
    // still end the transfer without an error.
    if (!response.Complete() || response.bodyBytes == 0 || !file.Finish()) {
        LogLine("InternetReadFile(\"%s\"): %s", QvPlatform::WideToUtf8(url.path),
                response.error.empty() ? "no data" : response.error);
        LogLine(" ErrorCode : %d", static_cast<int>(response.status));
        file.Discard(); // never resumed: nothing to keep
        return kTransferFailed;
    }
    std::optional<ULONGLONG> time = response.lastModified;
    if (!time || *time <= kNoTimeThreshold) time = ListingTime(url);
    return file.MoveIntoPlace(time.value_or(0), "CReplicateFTP::DownloadA") ? kTransferOk : kTransferFailed;
}

int CReplicateFTP::Exists(const UrlComponents& url) { return FindFile(url, nullptr); }

int CReplicateFTP::GetTimeStamp(const UrlComponents& url, FILETIME& time)
{
    time = FILETIME{};
    const int code = FindFile(url, &time);
    return code == kTransferOk && QvPlatform::ToUInt64(time) == 0 ? kTransferFailed : code;
}

void CReplicateFTP::Close() { m_session.Close(); }

int CReplicateFTP::Post(const UrlComponents&) { return kTransferOk; }

std::wstring CReplicateFTP::ReadToString(const UrlComponents&) { return {}; }

void CReplicateFTP::Abort() { m_session.Abort(); }

} // namespace QvReplicationUtils
