/*
 * Runs HTTP(S) and FTP exchanges over one reused curl easy handle. Perform calls PerformOnce,
 * which builds an Exchange, configures the handle and runs curl_easy_perform. curl then calls
 * OnHeader, OnBody and OnProgress with that Exchange, and they fill its Response and stream the
 * body to the IBodySink. When a request has a redirect rule or refuses link-local hosts, curl's
 * own following is off and Perform loops, judging each Location before the next PerformOnce.
 * Link-local refusal is checked twice: on a literal host before connecting, and on every socket
 * curl opens.
 */
#include "Platform/Net/CurlSession.h"

#include "Platform/Time/Clock.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/FileTimeValue.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

namespace QvPlatform::Net {

namespace {

// Every Session constructor calls this; call_once makes only the first call run curl_global_init,
// whichever thread gets there first.
void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The whole text must be digits: a sign, a space, trailing text or overflow gives nullopt, so "12
// " fails where "12" gives 12.
std::optional<std::uint64_t> ParseDecimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Case-insensitive; "ftps:" does not match, since its fourth character is not a colon.
bool IsFtp(const std::string& url) { return StartsWithNoCase(url, "ftp:"); }

std::string NumericAddress(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = address->sa_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    // "?" when the address cannot be put in text; the result only goes into the refusal message.
    return inet_ntop(address->sa_family, bytes, text, sizeof text) ? text : "?";
}

void RefuseLinkLocal(Response& response, const std::string& host)
{
    // The flag is set first; PerformOnce clears it again when the exchange still succeeded.
    response.linkLocal = true;
    response.error = "not connected to " + host + ": a link-local address, which this request may not reach";
}

// The host of the address as curl reads it (IPv4 numbers in their dotted
// form), without the brackets and the zone of an IPv6 address; empty when
// the address cannot be read.
std::string LiteralHost(const std::string& url)
{
    CURLU* parsed = curl_url();
    char* host = nullptr;
    const bool read = parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    std::string text = read && host ? host : "";
    curl_free(host);
    curl_url_cleanup(parsed);
    // Example: "[fe80::1]" becomes "fe80::1"; the size check leaves "[]" as it is.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    // Without a '%', find gives npos and the whole text is kept.
    return text.substr(0, text.find('%'));
}

// The socket of a connection, unless it is to a link-local address; the
// context is the exchange's response.
curl_socket_t OpenSocketRefusingLinkLocal(void* context, curlsocktype, curl_sockaddr* address)
{
    // curl calls this for each address it tries; CURL_SOCKET_BAD fails that attempt only, and curl
    // may go on to the host's next address.
    if (IsLinkLocalAddress(&address->addr)) {
        RefuseLinkLocal(*static_cast<Response*>(context), NumericAddress(&address->addr));
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited by processes this program starts.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace

bool IsLinkLocalAddress(const sockaddr* address)
{
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
        return bytes[0] == 169 && bytes[1] == 254;
    }
    if (address->sa_family != AF_INET6) return false;
    const unsigned char* bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    // fe80::/10: first byte 0xFE and the top two bits of the second byte 10.
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return true;
    // ::ffff:a.b.c.d reaches the IPv4 address a.b.c.d.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // The mapped form is ten zero bytes and two 0xFF bytes, then the IPv4 address in bytes 12 to
    // 15.
    return std::memcmp(bytes, kMapped, sizeof kMapped) == 0 && bytes[12] == 169 && bytes[13] == 254;
}

bool NamesLinkLocalHost(const std::string& url)
{
    // Only a literal address is judged here; a name that resolves to a link-local address is
    // caught when curl opens the socket. An empty or unreadable host gives false.
    const std::string text = LiteralHost(url);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return IsLinkLocalAddress(reinterpret_cast<const sockaddr*>(&v4));
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return IsLinkLocalAddress(reinterpret_cast<const sockaddr*>(&v6));
    }
    return false;
}

// The state of one exchange, reached from curl's callbacks.
struct Session::Exchange {
    Session* session = nullptr;
    const Request* request = nullptr;
    IBodySink* body = nullptr;
    Response response;
    bool ftp = false;
    bool begun = false;    // the sink was told where the body starts
    bool dropping = false; // this answer's body is not wanted
    bool partial = false;  // the body continues the file at the asked offset
    // Perform passes the same start to every hop, so the time limits cover the whole redirect
    // chain.
    ULONGLONG startNs = 0; // on the current clock
    std::string rangeHeader;
    bool followsItself = false; // the session, not curl, follows redirects
    bool overTotal = false;     // the total time limit, not the one per megabyte, ended it
};

// A headers-only exchange counts as complete even with a curl error. Otherwise the body must match
// the answered range, then the Content-Length: a range 100-199 needs exactly 100 bytes, and with
// neither header any count passes.
bool Response::Complete() const
{
    if (curlCode != CURLE_OK && !headersOnly) return false;
    if (headersOnly) return true;
    if (rangeFirst && rangeLast && bodyBytes != *rangeLast - *rangeFirst + 1) return false;
    return !contentLength || bodyBytes == *contentLength;
}

Session::Session(TransferOptions options) : m_options(std::move(options)) { InitialiseCurlOnce(); }

Session::~Session() { Close(); }

void Session::Close()
{
    if (m_handle) curl_easy_cleanup(m_handle);
    m_handle = nullptr;
    // The session's own abort flag is cleared so the next exchange can run; the options'
    // abortSignal is left as it is.
    m_abort = false;
}

void Session::Abort() { m_abort = true; }

bool Session::Aborted() const { return m_abort || (m_options.abortSignal && m_options.abortSignal->load()); }

std::size_t Session::OnHeader(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    const std::string_view line(data, size * count);
    Response& response = exchange.response;
    // bodyBytes is not reset here, since a body only starts after the last header block.
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new header block (after a redirect, a 100 or a proxy's answer):
        // only the last one describes the body.
        response.lastModified.reset();
        response.date.reset();
        response.retryAfter.clear();
        response.contentLength.reset();
        response.rangeFirst.reset();
        response.rangeLast.reset();
        response.rangeTotal.reset();
        return size * count;
    }
    const std::size_t colon = line.find(':');
    // Lines without a colon, such as the blank line ending the block, are skipped. Returning the
    // full size tells curl the line was taken; any other count would end the transfer.
    if (colon == std::string_view::npos) return size * count;
    const std::string_view name = line.substr(0, colon);
    const std::string value(Trim(line.substr(colon + 1)));
    // The whole name must match, without regard to case: "Dates" does not match "Date".
    auto is = [&](std::string_view wanted) { return name.size() == wanted.size() && StartsWithNoCase(name, wanted); };
    if (is("Last-Modified"))
        response.lastModified = ParseHttpDate(value);
    else if (is("Date"))
        response.date = ParseHttpDate(value);
    else if (is("Retry-After"))
        response.retryAfter = value;
    else if (is("Content-Length"))
        response.contentLength = ParseDecimal(value);
    else if (is("Content-Range") && StartsWithNoCase(value, "bytes "))
        ParseContentRange(Trim(std::string_view(value).substr(6)), response);
    return size * count;
}

bool Session::RangeFits(const Exchange& exchange)
{
    // "first-last/total" with first the asked offset and last the file's
    // final byte: anything else would splice two stretches of the file, or
    // leave it short of its end.
    const Response& response = exchange.response;
    // Example: resuming at 1000 in a 5000-byte file needs "1000-4999/5000", and a Content-Length,
    // if given, of 4000. "1000-1999/5000" fails because 1999 + 1 is not 5000.
    return response.rangeFirst == exchange.request->rangeFrom && response.rangeLast && response.rangeTotal &&
           *response.rangeLast >= *response.rangeFirst && *response.rangeLast + 1 == *response.rangeTotal &&
           (!response.contentLength || *response.contentLength == *response.rangeLast - *response.rangeFirst + 1);
}

bool Session::Admit(Exchange& exchange, std::size_t bytes)
{
    Response& response = exchange.response;
    // For a resumed body, the bytes the sink already holds count against the cap. Example: cap 10
    // MB, resumed at 8 MB, Content-Length 3 MB: 11 MB is over the cap, so tooLarge is set.
    const std::uint64_t before = exchange.partial ? exchange.request->rangeFrom : 0;
    const std::uint64_t announced = response.contentLength.value_or(0);
    // The larger of the announced length and what arrived is tested, so a large announced length
    // is refused before any byte is written, and bytes past a small one are still caught.
    if (before + std::max<std::uint64_t>(announced, response.bodyBytes + bytes) > exchange.session->m_options.maxBodyBytes) {
        response.tooLarge = true;
        return false;
    }
    return true;
}

std::size_t Session::OnBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    // An ftp request without body reports what it learnt here as well.
    if (exchange.request->verb == Verb::Head) return bytes;
    // The first chunk of a body decides, once, whether it is kept, refused or dropped.
    if (!exchange.begun) {
        exchange.begun = true;
        long status = 0;
        curl_easy_getinfo(exchange.session->m_handle, CURLINFO_RESPONSE_CODE, &status);
        // 206 is partial only over HTTP; FTP has no such status.
        const bool partial = !exchange.ftp && status == 206;
        const bool redirect = status >= 300 && status < 400 && exchange.followsItself;
        const bool wanted =
            exchange.ftp || status == 200 || partial || (exchange.request->bodyOfAnyStatus && !redirect);
        if (!wanted) {
            exchange.dropping = true;
        } else if (!exchange.body) {
            exchange.response.headersOnly = true;
            // Returning less than was given makes curl stop with CURLE_WRITE_ERROR; PerformOnce
            // turns that back into CURLE_OK for a headers-only exchange.
            return 0; // the headers were all that was asked for
        } else {
            if (partial && !RangeFits(exchange)) {
                exchange.response.badRange = true;
                // The range is judged before Begin, so a bad range never reaches the sink.
                return 0;
            }
            exchange.partial = partial;
            // Admit with zero bytes tests the announced length before the sink is begun.
            if (!Admit(exchange, 0) || !exchange.body->Begin(partial)) return 0;
        }
    }
    // An unwanted body is taken and thrown away, so the transfer runs to its end and its status is
    // still reported.
    if (exchange.dropping) return bytes;
    if (!Admit(exchange, bytes) || !exchange.body->Write(data, bytes)) return 0;
    // Counted only after the sink took the bytes.
    exchange.response.bodyBytes += bytes;
    return bytes;
}

int Session::OnProgress(void* context, long long, long long, long long, long long)
{
    auto& exchange = *static_cast<Exchange*>(context);
    // Any non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK.
    if (exchange.session->Aborted()) return 1;
    // The time an answer of this size may take: the announced length, else
    // what arrived so far, at least one megabyte.
    Response& response = exchange.response;
    // Example: with timeoutMsPerMB at 2000, an announced 5 MB allows 10 s; with nothing announced
    // and 100 KB in, the one-megabyte floor allows 2 s.
    const double megabytes =
        std::max(1.0, static_cast<double>(std::max(response.contentLength.value_or(0), response.bodyBytes)) /
                          static_cast<double>(1 << 20));
    const double allowedNs = megabytes * exchange.session->m_options.timeoutMsPerMB * 1e6;
    const DWORD total = exchange.session->m_options.totalTimeoutMs;
    const ULONGLONG now = CurrentClock().MonotonicNanoseconds();
    const double elapsedNs = now > exchange.startNs ? static_cast<double>(now - exchange.startNs) : 0.0;
    // The total limit is tested first so that overTotal names the limit that ended the exchange; a
    // total of 0 leaves only the limit per megabyte.
    if (total > 0 && elapsedNs > total * 1e6) {
        exchange.overTotal = true;
        response.timedOut = true;
        return 1;
    }
    if (elapsedNs > allowedNs) {
        response.timedOut = true;
        return 1;
    }
    return 0;
}

void Session::ParseContentRange(std::string_view range, Response& response)
{
    const std::size_t dash = range.find('-');
    const std::size_t slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return;
    response.rangeFirst = ParseDecimal(range.substr(0, dash));
    response.rangeLast = ParseDecimal(range.substr(dash + 1, slash - dash - 1));
    response.rangeTotal = ParseDecimal(range.substr(slash + 1)); // none for "*"
}

bool Session::Configure(const Request& request, Exchange& exchange)
{
    CURL* h = m_handle;
    const bool ftp = exchange.ftp;
    // Only the options gathered into ok (URL, protocols, CA file, proxy) refuse the exchange when
    // they fail; PerformOnce then reports CURLE_UNSUPPORTED_PROTOCOL.
    bool ok = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, ftp ? "ftp" : "http,https") == CURLE_OK;
    // A redirect may raise http to https, never lower https to plain http.
    const bool secure = StartsWithNoCase(request.url, "https:");
    ok &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK;
    // curl follows redirects only when the session does not, and never for FTP.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, ftp || exchange.followsItself ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, m_options.maxRedirects);
    // Keeps curl from using signals, which it may otherwise do for timeouts in name resolution.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (!request.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    // Credentials come only from the request, never from a .netrc file.
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));

    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Fewer than one byte a second for the stall time, rounded up to whole seconds, ends the
    // transfer: 1500 ms gives 2 s.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((m_options.stallTimeoutMs + 999) / 1000));
    // Progress must be turned on or curl never calls OnProgress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Session::OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);

    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caFile.empty()) {
        ok &= curl_easy_setopt(h, CURLOPT_CAINFO, m_options.caFile.c_str()) == CURLE_OK;
        // The CA path is cleared so certificates are checked against the given file alone.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }

    // An empty text leaves the proxy to the environment's variables.
    if (!request.proxy.empty()) ok &= curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str()) == CURLE_OK;
    // Schemes that take the credentials of the logged-on user are not offered.
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    if (!request.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    }

    if (request.refuseLinkLocal && !ftp) {
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocketRefusingLinkLocal);
        // The socket callback gets the Response, not the Exchange, as its context.
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &exchange.response);
    }

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Session::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Session::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);

    switch (request.verb) {
    case Verb::Head:
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    case Verb::Post:
    case Verb::Patch:
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl reads the body from request.body without copying it, so the request must live until
        // the transfer ends; Perform keeps it.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // PATCH is sent as a POST whose method name is replaced.
        if (request.verb == Verb::Patch) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PATCH");
        break;
    case Verb::Get:
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        break;
    }
    if (request.rangeFrom > 0 && !ftp) {
        // A range with If-Range: a server whose file changed answers with the
        // whole file (200), which the sink then writes from its start.
        exchange.rangeHeader = std::to_string(request.rangeFrom) + "-";
        // Example: rangeFrom 1000 asks for "1000-", the rest of the file from byte 1000.
        curl_easy_setopt(h, CURLOPT_RANGE, exchange.rangeHeader.c_str());
    }
    if (ftp) {
        // A null FTPPORT keeps passive mode; "-" asks for active mode on the default address.
        curl_easy_setopt(h, CURLOPT_FTPPORT, request.ftpPassive ? nullptr : "-");
        curl_easy_setopt(h, CURLOPT_FILETIME, request.ftpFileTime ? 1L : 0L);
        // Transfers are binary, never ASCII mode.
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
        if (!request.ftpCommand.empty()) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.ftpCommand.c_str());
    }
    return ok;
}

namespace {

// The session, not curl, follows the redirects of a request with a redirect
// rule or a refusal of link-local hosts, so that each target is judged.
bool FollowsRedirectsItself(const Request& request)
{
    // Never for FTP, which has no HTTP redirects.
    return (request.mayRedirectTo || request.refuseLinkLocal) && !IsFtp(request.url);
}

bool IsRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request that a followed redirect makes: a 303, and a 301 or 302 of a
// POST, asks with GET and without the body, as browsers do.
Request Redirected(const Request& request, const std::string& url, long status)
{
    Request next = request;
    next.url = url;
    // Example: a POST answered 302 is retried as a GET without body, while 307 and 308 keep the
    // POST and its body; a HEAD stays a HEAD.
    if (status == 303 || ((status == 301 || status == 302) && request.verb == Verb::Post)) {
        next.verb = request.verb == Verb::Head ? Verb::Head : Verb::Get;
        next.body.clear();
    }
    return next;
}

} // namespace

Response Session::Perform(const Request& request, IBodySink* body)
{
    // One start for every hop, so time limits cover the whole chain.
    const ULONGLONG startNs = CurrentClock().MonotonicNanoseconds();
    std::string redirect;
    Response response = PerformOnce(request, body, startNs, redirect);
    // Here curl either followed the redirects itself or none were asked for, so this answer is the
    // final one.
    if (!FollowsRedirectsItself(request)) return response;
    Request current = request;
    // Loops only while the last answer was a redirect status with a Location; hops counts the
    // redirects already followed.
    for (long hops = 0; !redirect.empty() && IsRedirectStatus(response.status); ++hops) {
        const bool secure = StartsWithNoCase(current.url, "https:");
        // https may only go to https, while http may go to either: https to http is refused.
        const bool schemeFits = StartsWithNoCase(redirect, "https:") || (!secure && StartsWithNoCase(redirect, "http:"));
        // Tested before following, so maxRedirects of 5 follows five redirects and refuses the
        // sixth.
        if (hops >= m_options.maxRedirects) {
            response.error = "more than " + std::to_string(m_options.maxRedirects) + " redirects";
            break;
        }
        if (!schemeFits || (request.mayRedirectTo && !request.mayRedirectTo(redirect))) {
            response.error = "a redirect to an address this request may not reach was not followed";
            break;
        }
        current = Redirected(current, redirect, response.status);
        redirect.clear();
        // Each hop replaces the response; on a break, the last redirect answer is returned with
        // the error text.
        response = PerformOnce(current, body, startNs, redirect);
    }
    return response;
}

Response Session::PerformOnce(const Request& request, IBodySink* body, ULONGLONG startNs, std::string& redirect)
{
    Exchange exchange;
    exchange.session = this;
    exchange.request = &request;
    exchange.body = body;
    exchange.ftp = IsFtp(request.url);
    exchange.startNs = startNs;
    exchange.followsItself = FollowsRedirectsItself(request);
    // A proxy would connect to the host in the session's place.
    if (request.refuseLinkLocal && !exchange.ftp && NamesLinkLocalHost(request.url)) {
        RefuseLinkLocal(exchange.response, LiteralHost(request.url));
        exchange.response.curlCode = CURLE_COULDNT_CONNECT;
        return exchange.response;
    }

    // An abort set before the start gives an aborted answer without touching the network.
    if (Aborted()) {
        exchange.response.curlCode = CURLE_ABORTED_BY_CALLBACK;
        exchange.response.aborted = true;
        exchange.response.error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        return exchange.response;
    }
    if (!m_handle) m_handle = curl_easy_init();
    if (!m_handle) {
        exchange.response.curlCode = CURLE_OUT_OF_MEMORY;
        exchange.response.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        return exchange.response;
    }
    // Nothing of the last request, credentials included, carries over into this one.
    curl_easy_reset(m_handle); // options of the last exchange go; its connections stay
    char errorText[CURL_ERROR_SIZE] = {};
    // The buffer lives on this stack frame; the handle's pointer to it is cleared before
    // returning.
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, errorText);

    curl_slist* headers = nullptr;
    if (!exchange.ftp) {
        if (request.rangeFrom > 0 && !request.ifRange.empty())
            headers = curl_slist_append(headers, ("If-Range: " + request.ifRange).c_str());
        for (const std::string& line : request.headers)
            if (!line.empty()) headers = curl_slist_append(headers, line.c_str());
        // A body goes out at once, without waiting for a 100 Continue.
        if (!request.body.empty()) headers = curl_slist_append(headers, "Expect:");
        if (headers) curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);
    }

    CURLcode code = Configure(request, exchange) ? curl_easy_perform(m_handle) : CURLE_UNSUPPORTED_PROTOCOL;
    Response& response = exchange.response;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &response.status);
    // A proxy that refuses to open a tunnel (https) answers the CONNECT only.
    long connectStatus = 0;
    curl_easy_getinfo(m_handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    // Status is 0 when no server answered; a proxy's 407 to the CONNECT is reported as the status
    // so callers see that the proxy wants credentials.
    if (response.status == 0 && connectStatus == 407) response.status = connectStatus;
    if (exchange.ftp && request.ftpFileTime) {
        curl_off_t fileTime = -1;
        // -1 when the server gave no file time.
        if (curl_easy_getinfo(m_handle, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK && fileTime >= 0)
            response.lastModified = FileTimeFromUnix(fileTime);
    }
    if (exchange.followsItself) {
        const char* location = nullptr;
        // The Location curl would have followed, made absolute against the request's URL.
        if (curl_easy_getinfo(m_handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) redirect = location;
    }
    const char* effective = nullptr;
    if (curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.effectiveUrl = effective;
    // The write error that OnBody caused on purpose to stop after the headers.
    if (response.headersOnly && code == CURLE_WRITE_ERROR) code = CURLE_OK;
    response.curlCode = code;
    // A time limit also ends the transfer through the progress callback, so it is told apart from
    // an abort.
    response.aborted = code == CURLE_ABORTED_BY_CALLBACK && !response.timedOut;
    response.hostNotResolved = code == CURLE_COULDNT_RESOLVE_HOST;
    // Refused for one of the host's addresses, the connection may have come
    // about over another.
    response.linkLocal = response.linkLocal && code != CURLE_OK;
    if (response.linkLocal) {
        // RefuseLinkLocal wrote the text.
    } else if (response.timedOut)
        response.error = exchange.overTotal ? "the transfer took longer than its time limit"
                                            : "the transfer took longer than its size allows";
    else if (response.tooLarge)
        response.error = "the answer is larger than the size cap";
    else if (response.badRange)
        response.error = "the range answered is not the rest of the file";
    else if (code != CURLE_OK)
        response.error = errorText[0] ? errorText : curl_easy_strerror(code);
    // A HEAD's Content-Length describes a body that was never sent.
    if (request.verb == Verb::Head || response.headersOnly || exchange.dropping) response.contentLength.reset();
    // The handle must not keep pointing at the stack buffer or at the header list freed next.
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return response;
}

std::string FormatHttpDate(ULONGLONG fileTime)
{
    // A FILETIME counts 100-nanosecond ticks, so the Unix epoch's value is taken off and the rest
    // divided by 10,000,000 to give Unix seconds.
    const std::time_t seconds = static_cast<std::time_t>((fileTime - kUnixEpochAsFileTime) / 10000000ULL);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // Day and month names come from fixed English tables, so the text does not depend on the
    // locale.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::optional<ULONGLONG> ParseHttpDate(const std::string& text)
{
    const time_t seconds = curl_getdate(text.c_str(), nullptr);
    // curl_getdate reads several date forms and gives -1 for text it cannot read.
    if (seconds < 0) return std::nullopt;
    return FileTimeFromUnix(seconds);
}

} // namespace QvPlatform::Net
