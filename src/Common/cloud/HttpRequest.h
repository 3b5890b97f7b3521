// One HTTP request of the cloud client taken apart into the steps its
// callers run in order: Create, any AddHeader / AddApiHeaders / SetBody,
// Send, then at most one reader (ReadToString or ReadToFile) and
// GetTimeStamp in either order. Send performs the whole transfer over the
// libcurl core, streaming the answer's body into a private temporary file;
// the readers take it from there.
//
// Rules beyond the plain steps (see also CloudHttp.h):
// - Send answers the status only for a complete answer (curl's success and
//   the announced length met); a cut or timed-out answer is status 0.
// - Every failed request leaves one log line with its address and its status
//   or transfer error: "Http Request Failed: <url> ; Status Code: <n>", with
//   "; Response: <answer>" when the answer has a body and "; <error>" when
//   the transfer ended on one (a redirect not followed, too many of them),
//   or "QvHttpRequest::<step>: <url>: <error>" when no status came. An
//   aborted request is not a failure of the service and leaves none. The
//   download manager passes its lines through a LineLimit: a few a minute.
// - ReadToFile writes a temporary file beside the target and renames it into
//   place only when every byte was written: the old file stays otherwise. A
//   body the file already holds byte for byte leaves the file untouched.
// - AddApiHeaders adds the tokens only for an address on the service's
//   origin, and then redirects are followed only within that origin.
// - A request to any other address (one the service names) never connects
//   to a link-local host (169.254.0.0/16, fe80::/10), by name, by number or
//   after a redirect: Send answers 0 and logs why.
//
// OrvexDownloadManager downloads the items of the cloud cache with it; a
// document it downloads with a DocumentCheck replaces the cached copy only
// when its body passes the check, and is at most kMaxJsonBytes long.
#pragma once

#include "Common/cloud/CachedItemManager.h"
#include "Platform/Net/CurlSession.h"
#include "Platform/Time/LineLimit.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace QvUtils {
class OrvexSettings;
}

namespace Orvex {

// Judges a document's body before it replaces the cached copy: empty when it
// is taken, else why not (for the log).
using DocumentCheck = std::function<std::string(std::string_view body)>;

class QvHttpRequest {
public:
    // The cloud settings decide where AddApiHeaders may send tokens (none
    // without them); the options are the transfer limits.
    explicit QvHttpRequest(const QvUtils::OrvexSettings* cloud = nullptr, QvPlatform::Net::TransferOptions options = {});
    ~QvHttpRequest();
    QvHttpRequest(const QvHttpRequest&) = delete;
    QvHttpRequest& operator=(const QvHttpRequest&) = delete;

    // False (logged) for an empty address, one that is not http or https, or
    // an unknown verb.
    bool Create(const std::wstring& userAgent, const std::wstring& url, const std::wstring& verb);
    // False for an empty line or one holding a line break.
    bool AddHeader(const std::wstring& line);
    // The bearer line (token not empty), content type, accept and the member
    // content token line (not empty); the tokens only to the service's origin.
    bool AddApiHeaders(const std::wstring& token, const std::wstring& memberContentToken);
    bool SetBody(const std::wstring& body);
    // The answer ends after its headers; its body is never read.
    void HeadersOnly() { m_headersOnly = true; }
    // The status of a complete answer, else 0 (logged).
    DWORD Send();
    bool ReadToString(std::wstring& text);
    // The body's bytes as they arrived, at most limit of them.
    bool ReadToBytes(std::string& bytes, std::size_t limit = std::string::npos);
    // False (logged), with the file as it was, when it cannot be written
    // whole; changed (when given) tells whether the file's content is new.
    bool ReadToFile(const std::wstring& path, bool* changed = nullptr);
    // The answer's Last-Modified in FILETIME ticks; 0 and false without one.
    bool GetTimeStamp(ULONGLONG& fileTime);
    // The wait the answer's Retry-After asks for (RetryAfterSeconds, on the
    // current clock); none without a usable one.
    std::optional<unsigned> GetRetryAfterSeconds() const;

    const std::wstring& GetUrl() const { return m_url; }
    // The status the server answered, also where Send took the answer for
    // none (0 when none came).
    long GetAnswerStatus() const { return m_response.status; }
    // Whether the body ran past the size cap (Send answered 0).
    bool IsTooLarge() const { return m_response.tooLarge; }
    // The lines of failed requests go through the limit (not owned) from now on.
    void LimitFailureLines(QvPlatform::LineLimit* limit) { m_failureLines = limit; }

private:
    void LogError(const std::string& step, const std::string& detail = {}) const;
    // One failure line: through the limit when there is one.
    void LogFailure(const std::string& line) const;
    std::string UrlText() const;

    const QvUtils::OrvexSettings* m_cloud;
    QvPlatform::Net::TransferOptions m_options;
    QvPlatform::Net::Request m_request;
    QvPlatform::Net::Response m_response;
    std::wstring m_url;
    bool m_created = false;
    bool m_headersOnly = false;
    std::FILE* m_body = nullptr; // the answer's body, a temporary file
    QvPlatform::LineLimit* m_failureLines = nullptr;
};

class OrvexDownloadManager {
public:
    OrvexDownloadManager(const QvUtils::OrvexSettings& cloud, std::wstring userAgent,
                         QvPlatform::Net::TransferOptions options = {});

    // A file elsewhere on the internet, without the service's headers; an
    // existing copy whose remote time stamp is unchanged is not fetched again
    // unless forced.
    bool DownloadExternalItem(CachedItem& item, bool force);
    // A file of the service, with its headers when asked. With a check, the
    // file is a document (see DocumentCheck).
    bool DownloadItem(CachedItem& item, bool withHeaders, DWORD* status = nullptr, const DocumentCheck& check = {});
    // A cloud document with the member content token; the status always.
    // With a check, a 2xx answer whose body fails it, or runs past
    // kMaxJsonBytes, leaves the cached copy as it was and is logged once
    // with the beginning of the answer: false with the 2xx status.
    bool DownloadDocument(CachedItem& item, const std::wstring& memberContentToken, DWORD& status,
                          const DocumentCheck& check = {});
    bool UpdateRemoteTimeStamp(CachedItem& item);
    bool QueryRemoteTimeStamp(CachedItem& item, const std::wstring& verb, ULONGLONG& fileTime);

    // How many cached files the downloads of this manager gave new content
    // (a download of what a file already held does not count).
    unsigned GetChangedFiles() const { return m_changedFiles; }

    // Whether the service answered a request of this manager with 429: from
    // then on no request to the service's origin is sent (each is answered
    // 429 without one); files elsewhere are still fetched.
    bool IsThrottled() const { return m_throttled; }
    // When the service may be asked again, on the current clock's monotonic
    // counter (nanoseconds): the moment of the 429 plus its Retry-After. None
    // when not throttled or the answer named no usable wait.
    std::optional<ULONGLONG> GetRetryNotBefore() const { return m_retryNotBefore; }

private:
    bool Download(CachedItem& item, bool withHeaders, const std::wstring& memberContentToken, DWORD* status,
                  const DocumentCheck& check);
    // The request's body into the item's file, counting a new content.
    bool TakeFile(QvHttpRequest& request, CachedItem& item);
    // The checked body of a document into its file; false (logged) when
    // the body is refused or cannot be written.
    bool TakeDocument(QvHttpRequest& request, CachedItem& item, DWORD& status, const DocumentCheck& check);
    // Sends a created request, unless it is for the service and the service
    // has throttled this manager (429 then, nothing sent); notes a 429 of
    // the service.
    DWORD Send(QvHttpRequest& request);

    const QvUtils::OrvexSettings& m_cloud;
    std::wstring m_userAgent;
    QvPlatform::Net::TransferOptions m_options;
    // The failed requests of this manager: a few lines a minute, then counted.
    QvPlatform::LineLimit m_failureLines;
    bool m_throttled = false;
    std::optional<ULONGLONG> m_retryNotBefore;
    unsigned m_changedFiles = 0;
};

} // namespace Orvex
