/*
 * Performs HTTP transfers for the cloud client and places their answers in the local cache.
 * QvHttpRequest holds one request: Create must succeed before AddHeader, AddApiHeaders or Send;
 * Send streams the body into a temporary file, which ReadToString, ReadToBytes and ReadToFile then
 * read from its start. OrvexDownloadManager builds one request per cached item and sends each
 * through its own Send. That Send shares a throttle flag across every request to the service and a
 * failure-line limiter. The manager counts cache files it actually replaced, and it checks
 * documents before they may replace their cached copy.
 */
#include "Common/cloud/HttpRequest.h"

#include "Common/cloud/CloudHttp.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

namespace Net = QvPlatform::Net;

namespace {

// The answer's body into the request's temporary file.
class FileSink final : public Net::IBodySink {
public:
    explicit FileSink(std::FILE* file) : m_file(file) {}
    bool Begin(bool) override
    {
        // Each Begin empties the file, so bytes from an earlier start cannot stay in front of the
        // new body.
        std::rewind(m_file);
        return ::ftruncate(::fileno(m_file), 0) == 0;
    }
    // A short write reports failure to the transfer.
    bool Write(const char* data, std::size_t size) override { return std::fwrite(data, 1, size, m_file) == size; }

private:
    std::FILE* m_file;
};

bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }

// Whether two files hold the same bytes; false when either cannot be read.
bool SameContent(const std::string& one, const std::string& other)
{
    std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
    if (!a || !b) return false;
    char left[8192], right[8192];
    for (;;) {
        a.read(left, sizeof left);
        b.read(right, sizeof right);
        // A differing chunk length means one file ended first, so the files differ.
        if (a.gcount() != b.gcount() || std::memcmp(left, right, static_cast<std::size_t>(a.gcount())) != 0)
            return false;
        // The loop ends when a read comes up short or empty. Both sizes at 8192 + 10 end on the
        // second round with both streams at end, giving true; two 8192-byte files end on an empty
        // third read.
        if (a.gcount() == 0 || !a || !b) return !a && !b;
    }
}

// The file's bytes, when it can be read.
std::optional<std::string> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

QvHttpRequest::QvHttpRequest(const QvUtils::OrvexSettings* cloud, Net::TransferOptions options)
    : m_cloud(cloud), m_options(std::move(options))
{
}

QvHttpRequest::~QvHttpRequest()
{
    // The file from tmpfile goes away when it is closed.
    if (m_body) std::fclose(m_body);
}

void QvHttpRequest::LogError(const std::string& step, const std::string& detail) const
{
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_ERROR, "QvHttpRequest::%s%s%s", step.c_str(), detail.empty() ? "" : ": ",
                       detail.c_str());
}

void QvHttpRequest::LogFailure(const std::string& line) const
{
    // Through the manager's limiter when one was lent by LimitFailureLines; otherwise each line
    // goes to the log.
    if (m_failureLines)
        m_failureLines->Report(line);
    else if (g_pLog)
        g_pLog->Printf("%s", line.c_str());
}

std::string QvHttpRequest::UrlText() const
{
    // Without settings the tenant id passed is empty.
    return UrlForLog(m_url, m_cloud ? m_cloud->GetCredentials().GetTenantId() : L"");
}

bool QvHttpRequest::Create(const std::wstring& userAgent, const std::wstring& url, const std::wstring& verb)
{
    if (url.empty()) {
        if (g_pLog) g_pLog->Write("QvHttpRequest::Create: Empty url");
        return false;
    }
    m_url = url;
    const std::optional<Net::Verb> method = VerbFromText(verb);
    if (!method || !QvUtils::ParseUrlOrigin(url)) {
        LogError("WinHttpCrackUrl", "not an http or https address, or an unknown verb");
        return false;
    }
    // A fresh request, so headers and body from an earlier Create do not carry over.
    m_request = Net::Request{};
    m_request.url = QvPlatform::WideToUtf8(url);
    m_request.verb = *method;
    m_request.userAgent = QvPlatform::WideToUtf8(userAgent);
    // Error answers keep their body so Send can quote it in its failure line.
    m_request.bodyOfAnyStatus = true;
    // An address the service names may not lead to the machine's own
    // network; the service's own origin is configured, not named.
    m_request.refuseLinkLocal = !m_cloud || m_cloud->IsExternalUrl(url);
    m_created = true;
    return true;
}

bool QvHttpRequest::AddHeader(const std::wstring& line)
{
    if (line.empty() || !m_created) return false;
    // A CR or LF would split the line into further header lines.
    if (HasLineBreak(line)) {
        LogError("AddHeader::WinHttpAddRequestHeaders", "a header line holds a line break");
        return false;
    }
    m_request.headers.push_back(QvPlatform::WideToUtf8(line));
    return true;
}

bool QvHttpRequest::AddApiHeaders(const std::wstring& token, const std::wstring& memberContentToken)
{
    // Tokens and the redirect limit apply only to the service's own addresses, so tokens are never
    // attached to an external URL.
    const bool toService = m_cloud && m_created && !m_cloud->IsExternalUrl(m_url);
    bool added = false;
    if (IsUsableToken(token) && toService) AddHeader(kBearerPrefix + token);
    AddHeader(kContentTypeLine);
    // The result follows the Accept line, replaced by the member content token's result when that
    // header is added; the bearer and Content-Type results are not counted.
    added = AddHeader(kAcceptLine);
    if (IsUsableToken(memberContentToken) && toService) added = AddHeader(kMemberContentTokenPrefix + memberContentToken);
    if (toService) m_request.mayRedirectTo = WithinServiceOrigin(*m_cloud);
    return added;
}

bool QvHttpRequest::SetBody(const std::wstring& body)
{
    m_request.body = QvPlatform::WideToUtf8Secret(body);
    return true;
}

DWORD QvHttpRequest::Send()
{
    if (!m_created) {
        LogError("WinHttpSendRequest", "no request was created");
        return 0;
    }
    // Each Send replaces the previous answer's file.
    if (m_body) std::fclose(m_body);
    m_body = std::tmpfile();
    if (!m_body) {
        LogError("WinHttpSendRequest", std::strerror(errno));
        return 0;
    }
    FileSink sink(m_body);
    Net::Session session(m_options);
    // A HEAD or headers-only request gets no sink, so its body file stays empty.
    const bool bodyWanted = !m_headersOnly && m_request.verb != Net::Verb::Head;
    m_response = session.Perform(m_request, bodyWanted ? &sink : nullptr);
    std::fflush(m_body);
    // An aborted transfer returns 0 without a log line.
    if (m_response.aborted) return 0;
    if (m_response.status == 0) {
        LogFailure("QvHttpRequest::WinHttpSendRequest: " + UrlText() + ": " + m_response.error);
        return 0;
    }
    const DWORD status = static_cast<DWORD>(m_response.status);
    if (!IsSuccessStatus(m_response.status)) {
        std::wstring text;
        // The error body is read so it can be quoted in the failure line.
        ReadToString(text);
        std::string line = "Http Request Failed: " + UrlText() + " ; Status Code: " + std::to_string(status);
        if (!text.empty()) line += "; Response: " + AnswerForLog(text);
        if (!m_response.error.empty()) line += "; " + m_response.error;
        LogFailure(line);
        return status;
    }
    // Reached only on a success status, so a cut success answer returns 0 rather than its status.
    if (!m_response.Complete()) {
        LogFailure("QvHttpRequest::WinHttpReadData: " + UrlText() + ": " +
                   (m_response.error.empty() ? "the answer ended early" : m_response.error));
        return 0;
    }
    return status;
}

bool QvHttpRequest::ReadToString(std::wstring& text)
{
    std::string bytes;
    const bool read = ReadToBytes(bytes);
    // A failed read still converts whatever bytes were gathered, possibly none.
    text = QvPlatform::Utf8ToWide(bytes);
    return read;
}

bool QvHttpRequest::ReadToBytes(std::string& bytes, std::size_t limit)
{
    bytes.clear();
    if (!m_body) return false;
    std::rewind(m_body);
    char buffer[8192];
    // The last chunk is cut to the limit: with limit 10000, the second 8192-byte read adds only
    // 1808 bytes.
    for (std::size_t n; bytes.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, m_body)) > 0;)
        bytes.append(buffer, std::min(n, limit - bytes.size()));
    return true;
}

bool QvHttpRequest::ReadToFile(const std::wstring& path, bool* changed)
{
    if (changed) *changed = false;
    const std::optional<std::string> target = QvPlatform::NativePath(path);
    if (!m_body || !target) {
        LogError("CreateFileW", "no answer or no usable path");
        return false;
    }
    // The temporary file sits beside the target, so the rename below replaces it in one step
    // within the same file system.
    std::string temp = *target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        LogError("CreateFileW", std::strerror(errno));
        return false;
    }
    std::rewind(m_body);
    bool written = true;
    char buffer[8192];
    for (std::size_t n; written && (n = std::fread(buffer, 1, sizeof buffer, m_body)) > 0;) {
        for (std::size_t done = 0; written && done < n;) {
            const ssize_t wrote = ::write(fd, buffer + done, n - done);
            // An interrupted write is retried; a write of zero bytes counts as failure.
            if (wrote < 0 && errno == EINTR) continue;
            written = wrote > 0;
            if (written) done += static_cast<std::size_t>(wrote);
        }
    }
    // mkostemp creates the file readable by its owner only, hence 0644. fsync puts the bytes on
    // disk before the rename can expose the file.
    written = written && !std::ferror(m_body) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // errno is kept before close can change it.
    const int error = errno;
    ::close(fd);
    // Identical bytes leave the target untouched and changed false.
    if (written && SameContent(temp, *target)) {
        ::unlink(temp.c_str());
        return true;
    }
    if (!written || ::rename(temp.c_str(), target->c_str()) != 0) {
        LogError("WriteFile", std::strerror(written ? errno : error));
        ::unlink(temp.c_str());
        return false;
    }
    if (changed) *changed = true;
    return true;
}

bool QvHttpRequest::GetTimeStamp(ULONGLONG& fileTime)
{
    fileTime = 0;
    // Filled from the answer's Last-Modified; without one, the result is 0 and false.
    if (!m_response.lastModified) {
        LogError("GetTimeStamp: WinHttpQueryHeaders failed on " +
                 UrlForLog(m_url, m_cloud ? m_cloud->GetCredentials().GetTenantId() : L""));
        return false;
    }
    fileTime = *m_response.lastModified;
    return true;
}

std::optional<unsigned> QvHttpRequest::GetRetryAfterSeconds() const
{
    // Reads Retry-After together with the answer's Date and the current UTC time.
    return RetryAfterSeconds(m_response.retryAfter, m_response.date, QvPlatform::CurrentClock().UtcNow());
}

// ---- the download manager ------------------------------------------------------------------------

OrvexDownloadManager::OrvexDownloadManager(const QvUtils::OrvexSettings& cloud, std::wstring userAgent,
                                           Net::TransferOptions options)
    : m_cloud(cloud), m_userAgent(std::move(userAgent)), m_options(std::move(options)),
      m_failureLines(
          [](const std::string& line) {
              if (g_pLog) g_pLog->Printf("%s", line.c_str());
          },
          [](unsigned long count) {
              // Words the summary line for the count of failure lines that were not logged.
              return "OrvexDownloadManager: " + std::to_string(count) + " more failed requests were not logged";
          })
{
}

bool OrvexDownloadManager::DownloadExternalItem(CachedItem& item, bool force)
{
    // False means nothing was downloaded; it covers an item in use, an unchanged remote copy and a
    // failure.
    if (item.IsInUse()) return false;
    const std::optional<std::string> cached = QvPlatform::NativePath(item.GetCachedLocation());
    struct stat info {};
    if (!force && cached && ::stat(cached->c_str(), &info) == 0) {
        const std::int64_t known = item.GetTimestamp();
        // A cached file whose remote time is known, nonzero and unchanged is kept.
        // UpdateRemoteTimeStamp has already stored the queried time in the item.
        if (UpdateRemoteTimeStamp(item) && item.GetTimestamp() != 0 && item.GetTimestamp() == known) return false;
    }
    if (g_pLog)
        g_pLog->Write(QvUtils::LOGFLAG_REPLICATOR,
                      ("OrvexDownloadManager::DownloadExternalItem: Downloading " +
                       UrlForLog(item.GetOriginalLocation(), L""))
                          .c_str());
    QvHttpRequest request(&m_cloud, m_options);
    // External items are fetched without API headers.
    if (!request.Create(m_userAgent, item.GetOriginalLocation(), L"GET") || !IsSuccessStatus(Send(request)) ||
        !TakeFile(request, item))
        return false;
    ULONGLONG stamp = 0;
    // Without Last-Modified the item's timestamp becomes 0, so its next check cannot match and
    // downloads again.
    request.GetTimeStamp(stamp);
    item.SetTimestamp(static_cast<std::int64_t>(stamp));
    return true;
}

bool OrvexDownloadManager::Download(CachedItem& item, bool withHeaders, const std::wstring& memberContentToken,
                                    DWORD* status, const DocumentCheck& check)
{
    Net::TransferOptions options = m_options;
    // A document is read whole: a longer one ends its transfer at the cap.
    if (check) options.maxBodyBytes = std::min<std::uint64_t>(options.maxBodyBytes, kMaxJsonBytes);
    QvHttpRequest request(&m_cloud, options);
    if (!request.Create(m_userAgent, item.GetOriginalLocation(), L"GET")) return false;
    if (withHeaders) request.AddApiHeaders(m_cloud.GetCredentials().GetJwtToken(), memberContentToken);
    DWORD answered = Send(request);
    // An answer stopped at the cap makes Send return 0. Restoring its success status lets
    // TakeDocument report it as too large instead of failing silently.
    if (check && request.IsTooLarge() && IsSuccessStatus(request.GetAnswerStatus()))
        answered = static_cast<DWORD>(request.GetAnswerStatus());
    if (status) *status = answered;
    if (!IsSuccessStatus(answered)) return false;
    if (!check) return TakeFile(request, item);
    return TakeDocument(request, item, answered, check);
}

bool OrvexDownloadManager::TakeFile(QvHttpRequest& request, CachedItem& item)
{
    bool changed = false;
    const bool taken = request.ReadToFile(item.GetCachedLocation(), &changed);
    if (changed) ++m_changedFiles;
    return taken;
}

bool OrvexDownloadManager::TakeDocument(QvHttpRequest& request, CachedItem& item, DWORD& status,
                                        const DocumentCheck& check)
{
    std::string body;
    request.ReadToBytes(body);
    const std::string problem = request.IsTooLarge()
                                    ? "larger than " + std::to_string(kMaxJsonBytes >> 20) + " MB"
                                    : check(body);
    if (problem.empty()) {
        const std::optional<std::string> path = QvPlatform::NativePath(item.GetCachedLocation());
        // The same document again leaves its file as it is.
        if (path && FileBytes(*path) == body) return true;
        if (path && QvPlatform::WriteFileAtomic(*path, body)) {
            ++m_changedFiles;
            return true;
        }
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_ERROR, "QvHttpRequest::WriteFile: %ls cannot be written",
                           item.GetCachedLocation().c_str());
        return false;
    }
    // One line, with the answer's beginning quoted as the log may show it.
    constexpr std::size_t kQuoted = 120;
    // One byte beyond the quote shows whether more followed: a 300-character ASCII answer becomes
    // its first 120 characters and "...".
    const std::wstring beginning = QvPlatform::Utf8ToWide(std::string_view(body).substr(0, kQuoted + 1));
    if (g_pLog)
        g_pLog->Write(("OrvexDownloadManager: " + UrlForLog(request.GetUrl(), m_cloud.GetCredentials().GetTenantId()) +
                       " answered " + std::to_string(status) + " with no usable document (" + problem +
                       "); the cached copy stays. The answer begins: \"" +
                       AnswerForLog(beginning.size() > kQuoted ? beginning.substr(0, kQuoted) + L"..." : beginning) +
                       "\"")
                          .c_str());
    return false;
}

DWORD OrvexDownloadManager::Send(QvHttpRequest& request)
{
    constexpr DWORD kTooManyRequests = 429;
    const bool service = !m_cloud.IsExternalUrl(request.GetUrl());
    // While throttled, no service request is sent and each returns 429; requests to external
    // addresses are unaffected.
    if (service && m_throttled) {
        m_failureLines.Report("OrvexDownloadManager: not sent, the service asked for fewer requests: " +
                              UrlForLog(request.GetUrl(), m_cloud.GetCredentials().GetTenantId()));
        return kTooManyRequests;
    }
    // Failure lines of this request go through the manager's limiter.
    request.LimitFailureLines(&m_failureLines);
    const DWORD answered = request.Send();
    if (answered == kTooManyRequests && service) {
        m_throttled = true;
        const std::optional<unsigned> wait = request.GetRetryAfterSeconds();
        // Retry-After seconds scaled to nanoseconds on the monotonic clock: 30 gives
        // 30,000,000,000.
        if (wait) m_retryNotBefore = QvPlatform::CurrentClock().MonotonicNanoseconds() + *wait * 1'000'000'000ULL;
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "OrvexDownloadManager: the service answered 429; Retry-After %s",
                           wait ? std::to_string(*wait).append(" s").c_str() : "none usable");
    }
    return answered;
}

bool OrvexDownloadManager::DownloadItem(CachedItem& item, bool withHeaders, DWORD* status, const DocumentCheck& check)
{
    if (item.IsInUse()) return false;
    if (g_pLog)
        g_pLog->Write(QvUtils::LOGFLAG_REPLICATOR,
                      ("OrvexDownloadManager::DownloadItem: Downloading " +
                       UrlForLog(item.GetOriginalLocation(), m_cloud.GetCredentials().GetTenantId()))
                          .c_str());
    // Item downloads carry no member content token.
    return Download(item, withHeaders, L"", status, check);
}

bool OrvexDownloadManager::DownloadDocument(CachedItem& item, const std::wstring& memberContentToken, DWORD& status,
                                            const DocumentCheck& check)
{
    if (item.IsInUse()) return false;
    // Status starts at 0 so a failed Create leaves a known value.
    status = 0;
    return Download(item, true, memberContentToken, &status, check);
}

bool OrvexDownloadManager::UpdateRemoteTimeStamp(CachedItem& item)
{
    ULONGLONG stamp = 0;
    // Tries GET when HEAD fails; headers only, so no body is kept either way. A success without
    // Last-Modified still returns true and stores 0.
    if (!QueryRemoteTimeStamp(item, L"HEAD", stamp) && !QueryRemoteTimeStamp(item, L"GET", stamp)) return false;
    item.SetTimestamp(static_cast<std::int64_t>(stamp));
    return true;
}

bool OrvexDownloadManager::QueryRemoteTimeStamp(CachedItem& item, const std::wstring& verb, ULONGLONG& fileTime)
{
    fileTime = 0;
    QvHttpRequest request(&m_cloud, m_options);
    if (!request.Create(m_userAgent, item.GetOriginalLocation(), verb)) return false;
    request.HeadersOnly();
    // A success status is enough; a missing Last-Modified leaves fileTime at 0.
    if (!IsSuccessStatus(Send(request))) return false;
    request.GetTimeStamp(fileTime);
    return true;
}

} // namespace Orvex
