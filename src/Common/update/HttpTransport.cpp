/*
 * Carries out the http copier's operations (download, existence check, time stamps, post and read
 * to text) through Exchange. Exchange builds a request from the URL and the flavour, runs it on a
 * session and maps the final status to a transfer code. An HttpFlavour fixed at construction
 * carries every behaviour difference, and the two concrete classes only pick one of the two
 * constant flavours. Single operations use the first session and then call EndOperation;
 * GetTimeStamps spreads a batch over the sessions on worker threads. Abort sets a flag and aborts
 * every session, and Close clears that flag and the once-per-open log state.
 */
#include "Common/update/HttpTransport.h"

#include "Common/update/DownloadFile.h"
#include "Common/update/TransferHelpers.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/ShellUtils.h"

#include <thread>

namespace QvReplicationUtils {

using QvPlatform::Net::Response;
using QvPlatform::Net::Verb;

namespace {

// Field order follows HttpFlavour: the query is sent only with script expansion, a HEAD answered
// 403 fails, an unresolved host gives kTransferFailed, connections are reused, URL credentials are
// sent, and the opening log line is the session-open line.
constexpr HttpFlavour kWinInetFlavour{"CReplicateHTTP", false, false, kTransferFailed, false, true, true};
// The opposite on each switch: the query is always sent, a forbidden HEAD is asked again as GET,
// and an unresolved host gets kTransferHostNotResolved. Every operation closes its connection, URL
// credentials are never sent, and the opening log line appears only when a proxy is set.
constexpr HttpFlavour kWinHttpFlavour{"CReplicateHTTPWithWinHttp", true, true, kTransferHostNotResolved, true, false,
                                      false};

// Any verb other than Head and Post is logged as GET.
const char* VerbText(Verb verb)
{
    switch (verb) {
    case Verb::Head: return "HEAD";
    case Verb::Post: return "POST";
    default: return "GET";
    }
}

// Both log helpers do nothing when no global log is installed.
void Log(const char* text)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_REPLICATOR, text);
}

template <class... A> void LogLine(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, format, args...);
}

} // namespace

// Credentials are stripped in two shapes. A proxy with a scheme goes through StripUrlUserInfo; one
// without keeps only what follows the last '@'. Example: "u:p@proxy:8080" gives "proxy:8080", and
// a text with no '@' comes back unchanged.
std::string ProxyForLog(const std::string& proxy)
{
    if (proxy.find("://") != std::string::npos) return QvUtils::StripUrlUserInfo(proxy);
    const std::size_t at = proxy.rfind('@');
    return at == std::string::npos ? proxy : proxy.substr(at + 1);
}

HttpTransport::HttpTransport(const HttpFlavour& flavour, std::wstring userAgent, std::wstring proxy,
                             bool scriptExpansion, QvPlatform::Net::TransferOptions options)
    : m_flavour(flavour), m_userAgent(QvPlatform::WideToUtf8(userAgent)), m_proxy(QvPlatform::WideToUtf8(proxy)),
      m_scriptExpansion(scriptExpansion)
{
    // All sessions are made here and none is added later, so m_sessions never changes size and
    // Abort can walk it from another thread without a lock.
    for (std::size_t i = 0; i < kConcurrentTimeStamps; ++i)
        m_sessions.push_back(std::make_unique<QvPlatform::Net::Session>(options));
}

CReplicateHTTP::CReplicateHTTP(std::wstring userAgent, std::wstring proxy, bool scriptExpansion,
                               QvPlatform::Net::TransferOptions options)
    : HttpTransport(kWinInetFlavour, std::move(userAgent), std::move(proxy), scriptExpansion, std::move(options))
{
}

// Script expansion is passed as true; with this flavour's alwaysSendQuery the query is sent either
// way.
CReplicateHTTPWithWinHttp::CReplicateHTTPWithWinHttp(std::wstring userAgent, std::wstring proxy,
                                                     QvPlatform::Net::TransferOptions options)
    : HttpTransport(kWinHttpFlavour, std::move(userAgent), std::move(proxy), true, std::move(options))
{
}

std::unique_ptr<IUrlCopier> Create_CReplicateHTTPWithWinInet(const wchar_t* userAgent, const wchar_t* proxy,
                                                             bool scriptExpansion,
                                                             const QvPlatform::Net::TransferOptions& options)
{
    Log("Create_CReplicateHTTPWithWinInet");
    // A null user agent or proxy becomes an empty string; an empty proxy selects the preconfigured
    // open type in the log line.
    return std::make_unique<CReplicateHTTP>(userAgent ? userAgent : L"", proxy ? proxy : L"", scriptExpansion, options);
}

std::unique_ptr<IUrlCopier> Create_CReplicateHTTPWithWinHttp(const wchar_t* userAgent, const wchar_t* proxy,
                                                             const QvPlatform::Net::TransferOptions& options)
{
    return std::make_unique<CReplicateHTTPWithWinHttp>(userAgent ? userAgent : L"", proxy ? proxy : L"", options);
}

// m_opened keeps the opening line to once until Close, or until a batch under a per-operation
// flavour clears it.
void HttpTransport::LogOpening()
{
    if (m_opened) return;
    m_opened = true;
    if (m_flavour.logsInternetOpen)
        LogLine("CReplicateWininetCommon::InternetOpen: (\"%s\", \"%s\", \"%s\", 0, 0)", m_userAgent,
                m_proxy.empty() ? "INTERNET_OPEN_TYPE_PRECONFIG" : "INTERNET_OPEN_TYPE_PROXY", ProxyForLog(m_proxy));
    else if (!m_proxy.empty())
        LogLine("%s::ConfigureProxy: lpszProxy = \"%s\"", m_flavour.className, ProxyForLog(m_proxy));
}

HttpTransport::Outcome HttpTransport::Exchange(QvPlatform::Net::Session& session, const UrlComponents& url,
                                               Verb verb, QvPlatform::Net::IBodySink* sink, DownloadFile* download)
{
    LogOpening();
    // withQuery decides both the logged object and the URL sent.
    const bool withQuery = m_flavour.alwaysSendQuery || m_scriptExpansion;
    const std::string object = RequestObject(url, withQuery);
    const std::string host = QvPlatform::WideToUtf8(url.host);
    QvPlatform::Net::Request request;
    request.url = RequestUrl(url, withQuery);
    request.verb = verb;
    request.userAgent = m_userAgent;
    request.proxy = m_proxy;
    if (m_flavour.sendUrlCredentials) {
        request.user = QvPlatform::WideToUtf8(url.user);
        request.password = QvPlatform::WideToUtf8(url.password);
    }
    // A download asks only for bytes past what its file already holds and attaches the file's
    // resume validator; without a download both stay at their defaults.
    if (download) {
        request.rangeFrom = download->ResumeOffset();
        request.ifRange = download->ResumeValidator();
    }

    Outcome outcome;
    // Loops only for the two retries below, and every other path returns. The 416 retry sets
    // rangeFrom to 0 and the 403 retry turns HEAD into GET, so neither condition can hold twice
    // and at most three requests are made.
    for (;;) {
        LogLine("%s::HttpGet:HttpOpenRequest(\"%s\", \"%s\")", m_flavour.className, object, VerbText(request.verb));
        // A GET that stands in for a HEAD needs the headers only.
        QvPlatform::Net::IBodySink* body = verb == request.verb ? sink : nullptr;
        outcome.response = session.Perform(request, body);
        const Response& response = outcome.response;
        const long status = response.status;
        // Status 0 means no HTTP answer came at all; the flavour decides whether an unresolved
        // host gets its own code.
        if (status == 0) {
            LogLine("%s::HttpGet: %s(\"%s\"): %s", m_flavour.className, VerbText(request.verb),
                    QvUtils::StripUrlUserInfo(request.url), response.error);
            outcome.code = response.hostNotResolved ? m_flavour.unresolvedHostCode : kTransferFailed;
            return outcome;
        }
        if (status == 416 && request.rangeFrom > 0) {
            // The temporary file is longer than the file now is: start again.
            request.rangeFrom = 0;
            request.ifRange.clear();
            continue;
        }
        if (status == 403 && request.verb == Verb::Head && m_flavour.headForbiddenAsGet) {
            request.verb = Verb::Get;
            continue;
        }
        // A POST accepts any 2xx; GET and HEAD accept only 200 or 206, so for example a 204 to a
        // GET is a failure.
        const bool success = verb == Verb::Post ? status >= 200 && status < 300 : status == 200 || status == 206;
        if (success) {
            outcome.code = kTransferOk;
            return outcome;
        }
        LogLine("%s::HttpGet:Status code %d (\"%s\") while downloading \"%s\" from \"%s\"", m_flavour.className,
                static_cast<int>(status), QvUtils::GetHttpStatusText(static_cast<int>(status)), object, host);
        // Every other status fails. 407 gets its own code, while 401 and 404 skip the "Skipping
        // file" line.
        outcome.code = kTransferFailed;
        if (status == 407) {
            Log("Proxy Authorization required");
            Log("Proxy Authorization denied");
            outcome.code = kTransferProxyAuthRequired;
        } else if (status != 401 && status != 404) {
            Log("Skipping file");
        }
        return outcome;
    }
}

ULONGLONG HttpTransport::ServerTime(const Response& response) const
{
    if (response.lastModified) return *response.lastModified;
    if (response.date) return *response.date;
    LogLine("%s::GetTimeStamp: No timestamp found", m_flavour.className);
    // A server that sends neither header gives the file the local UTC time of now.
    return QvPlatform::CurrentClock().UtcNow();
}

void HttpTransport::EndOperation()
{
    // Reused-connection flavours keep sessions open across operations; Close also clears m_aborted
    // and m_opened.
    if (m_flavour.connectionPerOperation) Close();
}

int HttpTransport::DownloadA(const UrlComponents& url, const char* localPath, bool resume)
{
    // A null or empty path fails before any request is sent.
    if (!localPath || !*localPath) return kTransferFailed;
    DownloadFile file(localPath, resume);
    const Outcome outcome = Exchange(MainSession(), url, Verb::Get, &file, &file);
    EndOperation();
    const Response& response = outcome.response;
    // Three ways to fail: a code other than OK, a body the response reports as incomplete, or a
    // file that cannot be finished.
    if (outcome.code != kTransferOk || !response.Complete() || !file.Finish()) {
        // Logged only when the exchange itself succeeded, since Exchange logs its own failures.
        if (outcome.code == kTransferOk)
            LogLine("%s::DownloadA: incomplete download of \"%s\" (%llu bytes received%s%s)", m_flavour.className,
                    RequestObject(url, false), static_cast<unsigned long long>(response.bodyBytes),
                    response.error.empty() ? "" : ": ", response.error);
        // A capped or misfitting body is no start for a later resume.
        if (response.PartialUseless())
            file.Discard();
        else
            file.KeepForResume(response.lastModified);
        // An incomplete body after an OK exchange becomes kTransferFailed; any other code is
        // passed through.
        return outcome.code == kTransferOk ? kTransferFailed : outcome.code;
    }
    // Checked only after a complete download, on the temporary file, before it replaces the
    // target.
    if (IsHtmlErrorPage(url.path.c_str(), file.TempPath().c_str())) {
        LogLine("%s::DownloadA: \"%s\" is an HTML page, not the file", m_flavour.className, RequestObject(url, false));
        file.Discard();
        return kTransferFailed;
    }
    return file.MoveIntoPlace(ServerTime(response), m_flavour.className) ? kTransferOk : kTransferFailed;
}

int HttpTransport::Exists(const UrlComponents& url)
{
    const int code = Exchange(MainSession(), url, Verb::Head, nullptr, nullptr).code;
    EndOperation();
    return code;
}

int HttpTransport::TimeStamp(QvPlatform::Net::Session& session, const UrlComponents& url, FILETIME& time)
{
    const Outcome outcome = Exchange(session, url, Verb::Head, nullptr, nullptr);
    // time is written only on success; on failure the caller's value is left unchanged.
    if (outcome.code == kTransferOk) time = QvPlatform::ToFileTime(ServerTime(outcome.response));
    return outcome.code;
}

int HttpTransport::GetTimeStamp(const UrlComponents& url, FILETIME& time)
{
    const int code = TimeStamp(MainSession(), url, time);
    EndOperation();
    return code;
}

void HttpTransport::GetTimeStamps(std::span<const UrlComponents> urls, std::span<TimeStampResult> results)
{
    // Only pairs present in both spans are handled; the extra entries of the longer span stay
    // untouched.
    const std::size_t count = std::min(urls.size(), results.size());
    LogOpening();
    // Each worker takes the next index by atomic increment, so every index below count is done by
    // exactly one session. Example: 100 URLs and 32 sessions give 31 helper threads plus the
    // caller, each pulling indexes until one reaches 100.
    std::atomic<std::size_t> next{0};
    const auto work = [&](QvPlatform::Net::Session& session) {
        // m_aborted is checked before each new file, so after Abort no further file is started and
        // the results not reached keep their previous contents.
        for (std::size_t i = next++; i < count && !m_aborted; i = next++) {
            results[i].code = TimeStamp(session, urls[i], results[i].time);
            if (m_flavour.connectionPerOperation) session.Close();
        }
    };
    std::vector<std::thread> helpers;
    // Helpers use sessions 1 and up, fewer than count, so a single URL runs on the caller's thread
    // only.
    for (std::size_t s = 1; s < m_sessions.size() && s < count; ++s)
        helpers.emplace_back(work, std::ref(*m_sessions[s]));
    work(MainSession());
    for (std::thread& helper : helpers)
        helper.join();
    // Per-operation flavours closed each session after every file, so the next operation logs its
    // opening again.
    if (m_flavour.connectionPerOperation) m_opened = false;
}

void HttpTransport::Close()
{
    for (const auto& session : m_sessions)
        session->Close();
    // Close is the only place that clears the abort flag, so a batch after Abort stops at once
    // until Close is called.
    m_aborted = false;
    m_opened = false;
}

int HttpTransport::Post(const UrlComponents& url)
{
    const int code = Exchange(MainSession(), url, Verb::Post, nullptr, nullptr).code;
    EndOperation();
    return code;
}

std::wstring HttpTransport::ReadToString(const UrlComponents& url)
{
    QvPlatform::Net::TextSink body;
    const Outcome outcome = Exchange(MainSession(), url, Verb::Get, &body, nullptr);
    EndOperation();
    // A failed or incomplete read gives an empty string, the same as an empty body.
    if (outcome.code != kTransferOk || !outcome.response.Complete()) return {};
    return QvPlatform::Utf8ToWide(body.text);
}

void HttpTransport::Abort()
{
    // The flag is set first, so a batch worker finishing its current file sees it before picking
    // the next one.
    m_aborted = true;
    for (const auto& session : m_sessions)
        session->Abort();
}

} // namespace QvReplicationUtils
