// The http and https transports of the file copier: one implementation over
// the transfer core, in two flavours that keep the differences their callers
// rely on:
//
//                          CReplicateHTTP (WinINet-style)   CReplicateHTTPWithWinHttp
//   query sent             only with script expansion       always
//   HEAD answered 403      failure                          asked again as GET
//   unresolved host        1                                3
//   connection             reused                           one per operation
//   credentials in the URL sent                             never
//
// Both check downloads for HTML error pages. Times of several files are
// asked for at once over a bounded number of sessions
// (kConcurrentTimeStamps), each of which keeps its connection as the
// flavour keeps one. A proxy comes from the proxy
// text, else from the environment's proxy variables; a 407 that the
// configured proxy credentials do not satisfy gives 2 (there is no prompt).
#pragma once

#include "Common/update/TransferInterfaces.h"
#include "Platform/Net/CurlSession.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QvReplicationUtils {

class DownloadFile;

struct HttpFlavour {
    const char* className;         // the origin of log lines
    bool alwaysSendQuery;          // else only with script expansion
    bool headForbiddenAsGet;       // a HEAD answered 403 is asked again as GET
    int unresolvedHostCode;        // the code of a host name not resolved
    bool connectionPerOperation;   // close the connection after each operation
    bool sendUrlCredentials;       // send the URL's user and password
    bool logsInternetOpen;         // its opening log line: the WinINet session's, else the proxy's
};

// How many requests for times run at once, at most. A check of a file
// waits a round trip for its answer; with this many under way, the check of
// 500 files across a network takes some 16 round trips instead of 500,
// while one copier still keeps a bounded number of connections to a server.
inline constexpr std::size_t kConcurrentTimeStamps = 32;

class HttpTransport : public IUrlCopier {
public:
    HttpTransport(const HttpFlavour& flavour, std::wstring userAgent, std::wstring proxy, bool scriptExpansion,
                  QvPlatform::Net::TransferOptions options);

    QV_URL_COPIER_OPERATIONS;
    // At most kConcurrentTimeStamps at once, each session asking for the
    // next file when it is done; an abort ends them all.
    void GetTimeStamps(std::span<const UrlComponents> urls, std::span<TimeStampResult> results) override;

private:
    struct Outcome {
        int code = kTransferFailed;
        QvPlatform::Net::Response response;
    };
    // One operation: the request, the answers that lead to another request
    // (416 to a range, 403 to a HEAD) and the mapping of the last answer to
    // a code, with its log lines. The body goes to sink.
    Outcome Exchange(QvPlatform::Net::Session& session, const UrlComponents& url, QvPlatform::Net::Verb verb,
                     QvPlatform::Net::IBodySink* sink, DownloadFile* download);
    // GetTimeStamp on the session, which stays open.
    int TimeStamp(QvPlatform::Net::Session& session, const UrlComponents& url, FILETIME& time);
    // The server's time of an answer: Last-Modified, else Date, else now.
    ULONGLONG ServerTime(const QvPlatform::Net::Response& response) const;
    // The log line of a session's opening, once per session.
    void LogOpening();
    void EndOperation();
    QvPlatform::Net::Session& MainSession() { return *m_sessions.front(); }

    HttpFlavour m_flavour;
    std::string m_userAgent;
    std::string m_proxy;
    bool m_scriptExpansion;
    bool m_opened = false;
    // The first serves single operations; all of them serve GetTimeStamps.
    // Made once, so that Abort can reach each from any thread.
    std::vector<std::unique_ptr<QvPlatform::Net::Session>> m_sessions;
    // Abort was called since the last Close: no further file of a batch is asked for.
    std::atomic<bool> m_aborted{false};
};

class CReplicateHTTP final : public HttpTransport {
public:
    CReplicateHTTP(std::wstring userAgent, std::wstring proxy, bool scriptExpansion,
                   QvPlatform::Net::TransferOptions options = {});
};

class CReplicateHTTPWithWinHttp final : public HttpTransport {
public:
    CReplicateHTTPWithWinHttp(std::wstring userAgent, std::wstring proxy, QvPlatform::Net::TransferOptions options = {});
};

std::unique_ptr<IUrlCopier> Create_CReplicateHTTPWithWinInet(const wchar_t* userAgent, const wchar_t* proxy,
                                                             bool scriptExpansion,
                                                             const QvPlatform::Net::TransferOptions& options = {});
std::unique_ptr<IUrlCopier> Create_CReplicateHTTPWithWinHttp(const wchar_t* userAgent, const wchar_t* proxy,
                                                             const QvPlatform::Net::TransferOptions& options = {});

// A proxy text for the log: without the credentials it may hold.
std::string ProxyForLog(const std::string& proxy);

} // namespace QvReplicationUtils
