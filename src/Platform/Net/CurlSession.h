// The one transfer core under the http, https and ftp transports: a libcurl
// easy handle that runs one request at a time on its owner's thread. Headers
// are read as they arrive (status, Last-Modified, Date, Content-Length,
// Content-Range); a body reaches the caller's sink only for a successful
// answer, so an error page never overwrites a file.
//
// Rules every request follows: http and https only (redirects at most
// TransferOptions::maxRedirects, 10 unless set, between those two, and never
// from https down to http), or ftp only; TLS
// peers and host names always verified against the system's CA store or the
// configured CA file, never one named by the environment; no credentials
// from .netrc or the logged-on user; a connect time-out, a stall time-out, a
// total time-out that grows with the size of the answer, a cap on the size
// of a body, and Abort from any thread (of the session, or of every session
// that watches one abort signal). A resumed body is taken only when its
// Content-Range runs from the asked offset to the end of the file it names.
//
// A request may carry its own header lines and a body (POST, PATCH), take
// the body of any answer (not only of a 200 or 206), stop after a total time
// and name the addresses its redirects may lead to: with such a rule the
// session follows each redirect itself, asking the rule first, so that the
// request's own header lines (a bearer token) never reach another address.
// A request may also refuse link-local hosts (an address a server named may
// not lead to the machine's own network, such as a cloud's metadata service
// at 169.254.169.254): one check, IsLinkLocalAddress, judges the address a
// connection is about to be opened to (a name resolved, or a literal) and the
// literal host of the address and of each redirect (which a proxy would
// otherwise connect to in its place).
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Platform/Win/Wipe.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;
struct sockaddr;

namespace QvPlatform::Net {

// Connection limits and trust, from the configuration.
struct TransferOptions {
    DWORD connectTimeoutMs = 60000;
    // A transfer that moves no byte for this long ends (rounded up to seconds).
    DWORD stallTimeoutMs = 30000;
    // An exchange ends after this long per megabyte of its answer (the
    // announced length, else the bytes received so far), and never before
    // one megabyte's worth. Measured on the current clock (Platform/Time).
    DWORD timeoutMsPerMB = 60000;
    // A body longer than this (a resumed one counted from the file's start)
    // ends the exchange.
    std::uint64_t maxBodyBytes = std::uint64_t{2048} << 20;
    // A PEM file of CA certificates that replaces the system store; empty: the system store.
    std::string caFile;
    // An exchange (with its redirects) ends after this long, whatever its
    // size; 0: only the limit per megabyte applies.
    DWORD totalTimeoutMs = 0;
    // Redirects followed at most; one more ends the exchange.
    long maxRedirects = 10;
    // Set from any thread, it aborts as Abort does, every session with
    // these options: the running exchange ends within a second and later
    // ones at once, without a connection. Its owner keeps it alive while the
    // sessions run.
    const std::atomic<bool>* abortSignal = nullptr;
};

enum class Verb { Get, Head, Post, Patch };

struct Request {
    // The whole address; the scheme decides http(s) or ftp.
    std::string url;
    Verb verb = Verb::Get;
    std::string userAgent;
    // Sent only when not empty (http: basic authentication; ftp: the login).
    std::string user;
    std::string password;
    // "[user:password@]host:port"; empty: the environment's proxy variables.
    std::string proxy;
    // A ranged GET from this offset ("N-") with If-Range; 0: the whole body.
    std::uint64_t rangeFrom = 0;
    // The validator sent as If-Range with a range.
    std::string ifRange;
    // ftp: passive (the default) or active mode.
    bool ftpPassive = true;
    // ftp: ask the file's time (MDTM).
    bool ftpFileTime = false;
    // ftp: a command in place of the transfer's own (e.g. a LIST of one name).
    std::string ftpCommand;
    // http: header lines of this request, each without its line end.
    std::vector<std::string> headers;
    // http: the exact bytes sent with a POST or PATCH (nothing when empty),
    // handed to curl in place (never as a copy of curl's own) and wiped
    // when they go: a body may hold a password.
    SecretString body;
    // http: the body of an answer of any status reaches the sink (a redirect
    // that is followed excepted); otherwise only a 200's or a 206's does.
    bool bodyOfAnyStatus = false;
    // http: when set, a redirect is followed only to an address (absolute,
    // http or https, never from https down to http) for which it answers
    // true, at most 10 times; a redirect it refuses is the answer. Unset:
    // curl follows any redirect within the rules above.
    std::function<bool(const std::string& url)> mayRedirectTo;
    // http: no connection to a link-local address (see above); the session
    // then follows redirects itself. Such an exchange fails (linkLocal).
    bool refuseLinkLocal = false;
};

// Where a successful answer's body goes.
class IBodySink {
public:
    // Called once before the first byte: fromOffset is true when the body
    // continues the range asked for, false when it is the whole resource.
    // False stops the transfer as failed.
    virtual bool Begin(bool fromOffset) = 0;
    virtual bool Write(const char* data, std::size_t size) = 0;
    virtual ~IBodySink() = default;
};

// Collects a body in memory.
template <class String> class BasicTextSink final : public IBodySink {
public:
    bool Begin(bool) override { return true; }
    bool Write(const char* data, std::size_t size) override
    {
        text.append(data, size);
        return true;
    }
    String text;
};
using TextSink = BasicTextSink<std::string>;
// For an answer that may hold a secret (a token): every block of it is wiped
// when it is given back.
using SecretTextSink = BasicTextSink<SecretString>;

struct Response {
    int curlCode = 0;   // CURLE_OK on a finished exchange
    long status = 0;    // last HTTP status, or the last FTP reply code
    std::string error;  // curl's text for a failed exchange
    std::optional<ULONGLONG> lastModified; // FILETIME ticks (UTC); ftp: MDTM
    std::optional<ULONGLONG> date;
    std::string retryAfter; // the Retry-After header's value as sent; empty without one
    std::optional<std::uint64_t> contentLength;
    std::uint64_t bodyBytes = 0; // bytes handed to the sink
    // A 206's Content-Range: the bytes first to last of a file of total bytes.
    std::optional<std::uint64_t> rangeFirst, rangeLast, rangeTotal;
    bool hostNotResolved = false;
    bool aborted = false;
    bool linkLocal = false; // refused: the host is link-local
    bool headersOnly = false; // a GET without sink ended after its headers
    // The exchange ran past its total time-out or its body past the size cap.
    bool timedOut = false;
    bool tooLarge = false;
    // A 206 whose range is not the rest of the file from the asked offset.
    bool badRange = false;
    // The address that answered last (after the redirects followed).
    std::string effectiveUrl;

    // What the body gave so far is of no use for a resumed transfer: a cap
    // ended it, or its range did not fit.
    bool PartialUseless() const { return timedOut || tooLarge || badRange; }

    // The exchange finished and delivered every byte it announced.
    bool Complete() const;
};

class Session {
public:
    explicit Session(TransferOptions options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One exchange. Without a sink a GET ends after its headers (headersOnly),
    // and the body of any answer is dropped.
    Response Perform(const Request& request, IBodySink* body);

    // Drops the handle and its connections; the next Perform opens new ones.
    // An abort ends here.
    void Close();

    // From any thread: the running exchange ends within a second as aborted,
    // and every later one at once until Close, so that an abort arriving
    // between two exchanges of one piece of work is not lost.
    void Abort();

    const TransferOptions& Options() const { return m_options; }

private:
    struct Exchange;
    // Abort was called since the last Close, or the options' abort signal is set.
    bool Aborted() const;
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context);
    static int OnProgress(void* context, long long, long long, long long, long long);
    static void ParseContentRange(std::string_view range, Response& response);
    // Whether a 206 continues the file at the asked offset up to its end.
    static bool RangeFits(const Exchange& exchange);
    // Whether the body stays within the size cap with bytes more.
    static bool Admit(Exchange& exchange, std::size_t bytes);

    bool Configure(const Request& request, Exchange& exchange);
    // One exchange without the redirects the session follows itself.
    Response PerformOnce(const Request& request, IBodySink* body, ULONGLONG startNs, std::string& redirect);

    TransferOptions m_options;
    CURL* m_handle = nullptr;
    std::atomic<bool> m_abort{false};
};

// Whether the address is link-local: IPv4 169.254.0.0/16, IPv6 fe80::/10,
// or the IPv4 range mapped into IPv6 (::ffff:169.254.x.x).
bool IsLinkLocalAddress(const struct sockaddr* address);
// Whether the host of the address (as curl reads it, IPv4 in any of its
// numeric forms) is a link-local IP address written out. Names are not
// resolved: where the session connects, the address it resolved is judged.
bool NamesLinkLocalHost(const std::string& url);

// An HTTP date (RFC 7231 IMF-fixdate) of a FILETIME value, for If-Range.
std::string FormatHttpDate(ULONGLONG fileTime);
// FILETIME ticks of an HTTP date (any of its three forms); none when unreadable.
std::optional<ULONGLONG> ParseHttpDate(const std::string& text);

} // namespace QvPlatform::Net
