#include "Platform/Net/WebSocket.h"

#include "Platform/Crypto/Base64.h"
#include "Platform/Crypto/Sha1.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

namespace QvPlatform::Net {

namespace {

// Appended to the client's key, hashed with SHA-1 and Base64-encoded, this gives the value the
// server must return as Sec-WebSocket-Accept (see AnswerAccepts).
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// ReadHead gives up once this many bytes have arrived without the blank line that ends the
// answer's head.
constexpr std::size_t kMaxHandshakeAnswer = 16 * 1024;
// The stack buffer for each read in Poll; a read brings in at most this much.
constexpr std::size_t kReadChunk = 16 * 1024;
// Control frames (close, ping, pong) longer than this fail the connection as a protocol error in
// ParseFrames.
constexpr std::size_t kMaxControlPayload = 125;

// The values of a frame's low four bits in its first byte; ParseFrames fails any other value.
enum Opcode { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

// Uses the steady clock, so a deadline is not moved by changes to the wall clock.
std::uint64_t NowNs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Milliseconds left until a deadline, for poll(); 0 once it has passed.
int MsUntil(std::uint64_t deadlineNs)
{
    const std::uint64_t now = NowNs();
    if (now >= deadlineNs) return 0;
    // Rounds up, so poll never gets 0 while time is left and spins: 0.4 ms left gives (400000 +
    // 999999) / 1000000 = 1 ms. The 60-second cap keeps the value in an int; callers loop and ask
    // again.
    return static_cast<int>(std::min<std::uint64_t>((deadlineNs - now + 999999) / 1000000, 60000));
}

struct Address {
    bool secure = false;
    std::string host; // without brackets
    int port = 0;
    std::string resource; // path and query, at least "/"
    bool hostIsIp = false;
};

std::optional<Address> ParseAddress(const std::string& url)
{
    Address a;
    std::string_view rest(url);
    if (rest.size() >= 5 && CompareNoCase(rest.substr(0, 5), "ws://") == 0) {
        rest.remove_prefix(5);
    } else if (rest.size() >= 6 && CompareNoCase(rest.substr(0, 6), "wss://") == 0) {
        a.secure = true;
        rest.remove_prefix(6);
    } else {
        return std::nullopt;
    }
    // The authority runs to the first '/', '?' or '#'; with none of them, the whole rest is the
    // authority and the tail is empty.
    const std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // An authority holding '@' is refused, so user info can never be taken for the host.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view port;
    // A bracketed IPv6 literal: its own colons are not the port's, so only a ':' right after ']'
    // starts a port.
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        a.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // The last colon separates the port, so "host:8080" gives host "host" and port "8080".
        const std::size_t colon = authority.rfind(':');
        a.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (a.host.empty()) return std::nullopt;
    for (char c : a.host)
        if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ') return std::nullopt;
    // Set first as the default for the scheme; a port written in the address replaces it.
    a.port = a.secure ? 443 : 80;
    if (!port.empty()) {
        const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
        if (ec != std::errc() || p != port.data() + port.size() || a.port < 1 || a.port > 65535) return std::nullopt;
    }
    const std::size_t hash = tail.find('#');
    if (hash != std::string_view::npos) tail = tail.substr(0, hash);
    // The fragment is never sent; a tail that is empty or begins with '?' gets a leading "/".
    a.resource = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
    // No byte at or below space and no DEL is allowed, so the request line built from the resource
    // stays one line.
    for (char c : a.resource)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
    in6_addr ip6;
    in_addr ip4;
    // Decides, in StartTls, whether the certificate is checked against an IP address or a host
    // name, and whether SNI is sent.
    a.hostIsIp = inet_pton(AF_INET, a.host.c_str(), &ip4) == 1 || inet_pton(AF_INET6, a.host.c_str(), &ip6) == 1;
    return a;
}

// A non-blocking TCP connection to the first address that answers in time; -1 otherwise.
int ConnectTcp(const Address& address, std::uint64_t deadlineNs)
{
    // Tries the resolved addresses in order until one connects, and all of them share one
    // deadline, so a first address that stalls uses up the time left for the others.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        // A non-blocking connect normally reports EINPROGRESS; the socket then becomes writable
        // when the attempt ends, and SO_ERROR tells whether it succeeded.
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            bool connected = false;
            if (errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                int error = 0;
                socklen_t length = sizeof error;
                connected = ::poll(&p, 1, MsUntil(deadlineNs)) == 1 &&
                            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
            if (!connected) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        // Disables Nagle's algorithm so that small frames such as pings and close frames go out at
        // once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// Waits for the socket to be ready for what a TLS call asked; false on the deadline.
bool WaitFor(int fd, bool write, std::uint64_t deadlineNs)
{
    pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    int rc;
    do {
        // Retries after a signal, recomputing the time left each time; 0 (the deadline) or an
        // error gives false.
        rc = ::poll(&p, 1, MsUntil(deadlineNs));
    } while (rc < 0 && errno == EINTR);
    return rc == 1;
}

std::string_view TrimSpace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Whether a comma-separated header value holds the token (without case).
bool HasToken(std::string_view value, std::string_view token)
{
    // Example: "keep-alive, Upgrade" holds "upgrade", because each item is trimmed and compared
    // without case.
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (CompareNoCase(TrimSpace(value.substr(0, comma)), token) == 0) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Whether the handshake answer (up to its blank line) accepts the key.
bool AnswerAccepts(std::string_view answer, const std::string& key)
{
    const std::size_t lineEnd = answer.find("\r\n");
    const std::string_view status = answer.substr(0, lineEnd);
    // "HTTP/1.1 101 ..." (the reason text is free)
    if (status.size() < 12 || status.substr(0, 5) != "HTTP/" || status.substr(8, 4) != " 101" ||
        (status.size() > 12 && status[12] != ' '))
        return false;
    bool upgrade = false, connection = false, accepted = false;
    const Sha1Digest digest = Sha1(key + kAcceptGuid);
    const std::string expected = Base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    // Scans the header lines after the status line; a line without a colon is skipped, and for a
    // repeated header the last one decides.
    std::size_t at = lineEnd + 2;
    while (at < answer.size()) {
        std::size_t end = answer.find("\r\n", at);
        if (end == std::string_view::npos) end = answer.size();
        const std::string_view line = answer.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = TrimSpace(line.substr(0, colon));
        const std::string_view value = TrimSpace(line.substr(colon + 1));
        if (CompareNoCase(name, "Upgrade") == 0) upgrade = CompareNoCase(value, "websocket") == 0;
        else if (CompareNoCase(name, "Connection") == 0) connection = HasToken(value, "Upgrade");
        else if (CompareNoCase(name, "Sec-WebSocket-Accept") == 0) accepted = value == expected;
    }
    return upgrade && connection && accepted;
}

std::string RandomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // Throws rather than returning weak bytes; this serves both the handshake key and every frame
    // mask.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("random source failed");
    return bytes;
}

bool IsValidCloseCode(int code)
{
    // The codes a peer may send: 1004 to 1006 and 1012 to 2999 are refused, which includes 1005
    // and 1006, the codes that mean "none" and "lost".
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

} // namespace

// The steps of FromUrl, each with the same deadline; owns what is made until
// the connection takes it over.
struct WebSocketOpener {
    const WebSocketOptions& options;
    std::uint64_t deadlineNs;
    int fd = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;

    // Frees only what FromUrl has not handed over; FromUrl sets the fields to null and -1 once the
    // WebSocket owns them.
    ~WebSocketOpener()
    {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
        if (fd >= 0) ::close(fd);
    }

    bool StartTls(const Address& address)
    {
        context = SSL_CTX_new(TLS_client_method());
        if (!context) return false;
        // Requires TLS 1.2 or later and a certificate that verifies against the configured CA
        // file, or else the default store.
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        const bool trusted = options.caFile.empty()
                                 ? SSL_CTX_set_default_verify_paths(context) == 1
                                 : SSL_CTX_load_verify_locations(context, options.caFile.c_str(), nullptr) == 1;
        if (!trusted) return false;
        ssl = SSL_new(context);
        if (!ssl || SSL_set_fd(ssl, fd) != 1) return false;
        // Partial writes let SSL_write return after part of the data. Moving buffers are allowed
        // because Flush retries with m_out.data(), which can move when new frames are appended
        // between tries.
        SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (address.hostIsIp) {
            if (X509_VERIFY_PARAM_set1_ip_asc(param, address.host.c_str()) != 1) return false;
        } else {
            // A wildcard must be a whole leftmost label: "*.example" matches, "w*.example" does
            // not.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (SSL_set1_host(ssl, address.host.c_str()) != 1) return false;
            // SNI is sent only for a host name, never for an IP literal.
            SSL_set_tlsext_host_name(ssl, address.host.c_str());
        }
        for (;;) {
            // Clears the thread's error queue so that SSL_get_error judges this call alone.
            ERR_clear_error();
            const int rc = SSL_connect(ssl);
            // A finished handshake counts only if certificate verification also succeeded.
            if (rc == 1) return SSL_get_verify_result(ssl) == X509_V_OK;
            const int error = SSL_get_error(ssl, rc);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
            if (!WaitFor(fd, error == SSL_ERROR_WANT_WRITE, deadlineNs)) return false;
        }
    }

    // Sends everything or fails at the deadline; a TLS call that wants to read waits for input
    // before trying again.
    bool WriteAll(std::string_view data)
    {
        while (!data.empty()) {
            long n;
            if (ssl) {
                ERR_clear_error();
                const int rc = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
                if (rc > 0) {
                    n = rc;
                } else {
                    const int error = SSL_get_error(ssl, rc);
                    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
                    if (!WaitFor(fd, error == SSL_ERROR_WANT_WRITE, deadlineNs)) return false;
                    continue;
                }
            } else {
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
                n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
                    if (!WaitFor(fd, true, deadlineNs)) return false;
                    continue;
                }
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads until the blank line that ends the answer's head; what follows
    // it (the first frames) goes to extra.
    bool ReadHead(std::string& head, std::string& extra)
    {
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                // The head keeps the CRLF of its last header line, so AnswerAccepts sees each line
                // ended. The bytes after the blank line may already hold frames.
                head = buffer.substr(0, end + 2);
                extra = buffer.substr(end + 4);
                return true;
            }
            // Checked before each read, so the buffer can exceed the cap by at most one 4096-byte
            // chunk before this fails.
            if (buffer.size() > kMaxHandshakeAnswer) return false;
            long n;
            if (ssl) {
                ERR_clear_error();
                const int rc = SSL_read(ssl, chunk, sizeof chunk);
                if (rc <= 0) {
                    const int error = SSL_get_error(ssl, rc);
                    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
                    if (!WaitFor(fd, error == SSL_ERROR_WANT_WRITE, deadlineNs)) return false;
                    continue;
                }
                n = rc;
            } else {
                n = ::recv(fd, chunk, sizeof chunk, 0);
                // The peer closed before the head was complete.
                if (n == 0) return false;
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
                    if (!WaitFor(fd, false, deadlineNs)) return false;
                    continue;
                }
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
};

std::unique_ptr<WebSocket> WebSocket::FromUrl(const std::string& url, const std::string& origin,
                                              const WebSocketOptions& options)
{
    const std::optional<Address> address = ParseAddress(url);
    if (!address) return nullptr;
    // One deadline covers connecting, TLS, sending the upgrade request and reading its answer.
    WebSocketOpener opener{options, NowNs() + std::uint64_t{options.connectTimeoutMs} * 1000000};
    opener.fd = ConnectTcp(*address, opener.deadlineNs);
    if (opener.fd < 0) return nullptr;
    if (address->secure && !opener.StartTls(*address)) return nullptr;

    const std::string key = Base64Encode(RandomBytes(16));
    std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
    if (address->port != (address->secure ? 443 : 80)) host += ":" + std::to_string(address->port);
    std::string request = "GET " + address->resource + " HTTP/1.1\r\nHost: " + host +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                          "\r\nSec-WebSocket-Version: 13\r\n";
    // An origin holding CR or LF is left out entirely, so it cannot add header lines.
    if (!origin.empty() && origin.find_first_of("\r\n") == std::string::npos) request += "Origin: " + origin + "\r\n";
    request += "\r\n";
    std::string head, extra;
    if (!opener.WriteAll(request) || !opener.ReadHead(head, extra) || !AnswerAccepts(head, key)) return nullptr;

    std::unique_ptr<WebSocket> socket(new WebSocket(opener.fd, opener.context, opener.ssl, options));
    // Ownership now lies with the WebSocket; clearing these keeps the opener's destructor from
    // closing them.
    opener.fd = -1;
    opener.context = nullptr;
    opener.ssl = nullptr;
    socket->m_in = std::move(extra);
    // Frames the server sent along with its answer are handled at once; if they break the framing
    // rules, the socket is returned already closed.
    socket->ParseFrames();
    return socket;
}

WebSocket::WebSocket(int fd, SSL_CTX* context, SSL* ssl, WebSocketOptions options)
    : m_fd(fd), m_context(context), m_ssl(ssl), m_options(std::move(options))
{
}

WebSocket::~WebSocket() { Drop(); }

// Can be called any number of times: each resource is freed once and then cleared. Received
// messages stay queued, so Dispatch can still deliver them.
void WebSocket::Drop()
{
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_context) {
        SSL_CTX_free(m_context);
        m_context = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_out.clear();
    m_state = CLOSED;
}

// Returns the bytes read, 0 at the end of the stream (a TLS close or recv returning 0), -2 when
// nothing is ready yet, or -1 on an error.
long WebSocket::ReadSome(char* buffer, std::size_t size)
{
    if (m_ssl) {
        ERR_clear_error();
        const int rc = SSL_read(m_ssl, buffer, static_cast<int>(size));
        if (rc > 0) return rc;
        const int error = SSL_get_error(m_ssl, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -2;
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    const long n = ::recv(m_fd, buffer, size, 0);
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -2 : -1;
}

// Returns the bytes written, -2 when the socket cannot take more yet, or -1 on an error.
long WebSocket::WriteSome(const char* data, std::size_t size)
{
    if (m_ssl) {
        ERR_clear_error();
        const int rc = SSL_write(m_ssl, data, static_cast<int>(size));
        if (rc > 0) return rc;
        const int error = SSL_get_error(m_ssl, rc);
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? -2 : -1;
    }
    const long n = ::send(m_fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -2 : -1;
}

// TLS may hold decrypted bytes that poll on the socket cannot see; Poll then reads without
// waiting.
bool WebSocket::HasBufferedInput() const { return m_ssl && SSL_pending(m_ssl) > 0; }

bool WebSocket::QueueFrame(int opcode, std::string_view payload)
{
    // Masked frames are at most 14 bytes longer than their payload.
    if (m_out.size() + payload.size() + 14 > m_options.maxQueuedBytes) {
        // A queue that would pass maxQueuedBytes ends the connection instead of growing or
        // blocking; the flag records why.
        m_droppedForFullQueue = true;
        Drop();
        return false;
    }
    std::string frame;
    // FIN is always set: every message goes out as a single frame.
    frame += static_cast<char>(0x80 | opcode);
    const std::size_t size = payload.size();
    // Client frames always carry the mask bit. Example: 300 bytes give 0x81 (text), 0xFE (mask bit
    // plus 126), then 0x01 0x2C, then the 4 mask bytes and the 300 masked bytes.
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>(static_cast<std::uint64_t>(size) >> shift & 0xFF);
    }
    // A fresh key for every frame (RFC 6455 section 5.3).
    const std::string mask = RandomBytes(4);
    frame += mask;
    const std::size_t start = frame.size();
    frame += payload;
    for (std::size_t i = 0; i < size; ++i)
        frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
    // Only queued here; Poll (or Fail) sends it.
    m_out += frame;
    return true;
}

// Ignored unless the connection is OPEN; a full queue drops the connection.
void WebSocket::Send(std::string_view message)
{
    if (m_state != OPEN) return;
    QueueFrame(kText, message);
}

void WebSocket::SendPing()
{
    if (m_state != OPEN) return;
    QueueFrame(kPing, {});
}

// Starts the closing handshake. The connection then ends in Poll when the server's close arrives
// and this side's close has been sent, or when closeTimeoutMs has passed.
void WebSocket::Close()
{
    if (m_state != OPEN) return;
    const char code[2] = {static_cast<char>(kCloseNormal >> 8), static_cast<char>(kCloseNormal & 0xFF)};
    if (!QueueFrame(kClose, std::string_view(code, 2))) return;
    m_sentCloseCode = kCloseNormal;
    m_closeDeadlineNs = NowNs() + std::uint64_t{m_options.closeTimeoutMs} * 1000000;
    m_state = CLOSING;
}

void WebSocket::Fail(int code)
{
    if (m_state == CLOSED) return;
    // Sends no second close frame when one was already queued, by Close or in answer to the
    // server.
    if (m_sentCloseCode == 0) {
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        if (QueueFrame(kClose, std::string_view(bytes, 2))) m_sentCloseCode = code;
    }
    // One attempt to tell the server why; then the connection is gone.
    Flush();
    Drop();
}

// Writes until the socket would block, and leaves the rest for the next call; any write error
// drops the connection.
void WebSocket::Flush()
{
    while (!m_out.empty() && m_fd >= 0) {
        const long n = WriteSome(m_out.data(), m_out.size());
        if (n == -2) return;
        if (n < 0) {
            Drop();
            return;
        }
        m_out.erase(0, static_cast<std::size_t>(n));
    }
}

void WebSocket::Poll(int timeoutMs)
{
    if (m_state == CLOSED) return;
    if (m_state == CLOSING && NowNs() >= m_closeDeadlineNs) {
        Drop();
        return;
    }
    // A negative timeout would make poll wait without limit, so while closing the wait is cut to
    // the time left before the close deadline.
    if (m_state == CLOSING) timeoutMs = std::min(std::max(timeoutMs, 0), MsUntil(m_closeDeadlineNs));
    if (!HasBufferedInput() && timeoutMs > 0) {
        // POLLOUT is asked only while frames wait to be sent, so an idle writable socket does not
        // end the wait early.
        pollfd p{m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
        // Only a poll error ends the connection here; the reads below are non-blocking and stop
        // when nothing is ready.
        if (::poll(&p, 1, timeoutMs) < 0 && errno != EINTR) {
            Drop();
            return;
        }
    }
    Flush();
    // Read what has arrived, but no more than a frame and a megabyte in one
    // call, so that a fast sender cannot hold the caller here.
    const std::size_t budget = m_options.maxFrameBytes + (std::size_t{1} << 20);
    // The budget is checked before each read of up to 16 KiB, so one call can take in slightly
    // more than the budget.
    std::size_t taken = 0;
    char chunk[kReadChunk];
    while (m_fd >= 0 && taken < budget) {
        const long n = ReadSome(chunk, sizeof chunk);
        if (n == -2) break;
        if (n <= 0) {
            // The end of the stream: the normal end after a close, else a loss.
            Drop();
            return;
        }
        taken += static_cast<std::size_t>(n);
        m_in.append(chunk, static_cast<std::size_t>(n));
        // False means the connection failed or a close frame arrived; nothing more is read in this
        // call.
        if (!ParseFrames()) break;
    }
    // Sends the pongs and close answers that the frames just parsed have queued.
    Flush();
    // Both close frames have been exchanged: the client may drop the
    // connection once its own close has left.
    if (m_state == CLOSING && m_closeReceived && m_out.empty()) Drop();
}

bool WebSocket::ParseFrames()
{
    // Takes whole frames off the front of m_in. True: more bytes are needed. False: the connection
    // failed, is closed, or a close frame ended the parsing.
    for (;;) {
        if (m_state == CLOSED) return false;
        if (m_in.size() < 2) return true;
        const auto b0 = static_cast<unsigned char>(m_in[0]);
        const auto b1 = static_cast<unsigned char>(m_in[1]);
        const bool fin = b0 & 0x80;
        const int opcode = b0 & 0x0F;
        if (b0 & 0x70) return Fail(kCloseProtocolError), false; // no extension was agreed
        if (b1 & 0x80) return Fail(kCloseProtocolError), false; // servers never mask
        const bool control = opcode >= 8;
        if (opcode != kContinuation && opcode != kText && opcode != kBinary && opcode != kClose && opcode != kPing &&
            opcode != kPong)
            return Fail(kCloseProtocolError), false;
        std::uint64_t length = b1 & 0x7F;
        std::size_t header = 2;
        if (length == 126) {
            if (m_in.size() < 4) return true;
            length = static_cast<unsigned char>(m_in[2]) << 8 | static_cast<unsigned char>(m_in[3]);
            header = 4;
        } else if (length == 127) {
            if (m_in.size() < 10) return true;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | static_cast<unsigned char>(m_in[i]);
            // A 64-bit length with its top bit set is invalid.
            if (length >> 63) return Fail(kCloseProtocolError), false;
            header = 10;
        }
        // Control frames must be final and carry at most 125 bytes.
        if (control && (!fin || length > kMaxControlPayload)) return Fail(kCloseProtocolError), false;
        // Judged from the announced length, before the payload arrives, so an oversized frame is
        // never buffered.
        if (length > m_options.maxFrameBytes) return Fail(kCloseTooBig), false;
        // m_in holds at least the header here, so the subtraction cannot wrap.
        if (m_in.size() - header < length) return true;
        std::string payload = m_in.substr(header, static_cast<std::size_t>(length));
        m_in.erase(0, header + static_cast<std::size_t>(length));
        if (!HandleFrame(opcode, fin, std::move(payload))) return false;
    }
}

bool WebSocket::HandleFrame(int opcode, bool fin, std::string payload)
{
    switch (opcode) {
    case kPing:
        // A ping is answered with its own payload, but only while OPEN.
        if (m_state == OPEN) QueueFrame(kPong, payload);
        return true;
    case kPong:
        return true;
    case kClose: {
        // A close payload is either empty or carries a two-byte code, optionally followed by a
        // UTF-8 reason; a single byte is invalid.
        if (payload.size() == 1) return Fail(kCloseProtocolError), false;
        int code = 1005; // none given
        if (payload.size() >= 2) {
            code = static_cast<unsigned char>(payload[0]) << 8 | static_cast<unsigned char>(payload[1]);
            if (!IsValidCloseCode(code)) return Fail(kCloseProtocolError), false;
            if (!IsValidUtf8(std::string_view(payload).substr(2))) return Fail(kCloseInvalidData), false;
        }
        m_receivedCloseCode = code;
        m_closeReceived = true;
        // If this side already sent its close (CLOSING), the server's close only completes the
        // exchange, and Poll then drops the connection.
        if (m_state == OPEN) {
            // Echo the code (RFC 6455 section 5.5.1); 1005 is never sent.
            const int answer = code == 1005 ? kCloseNormal : code;
            const char bytes[2] = {static_cast<char>(answer >> 8), static_cast<char>(answer & 0xFF)};
            // QueueFrame has already dropped the connection when this fails.
            if (!QueueFrame(kClose, std::string_view(bytes, 2))) return false;
            m_sentCloseCode = answer;
            m_closeDeadlineNs = NowNs() + std::uint64_t{m_options.closeTimeoutMs} * 1000000;
            m_state = CLOSING;
        }
        m_in.clear(); // nothing after a close frame counts
        return false;
    }
    case kContinuation:
        // Control frames may arrive between fragments because they are handled above, without
        // touching m_messageOpcode.
        if (m_messageOpcode == 0) return Fail(kCloseProtocolError), false;
        break;
    default: // text or binary
        if (m_messageOpcode != 0) return Fail(kCloseProtocolError), false;
        m_messageOpcode = opcode;
        break;
    }
    // The cap applies to the whole message across its fragments.
    if (m_message.size() + payload.size() > m_options.maxMessageBytes) return Fail(kCloseTooBig), false;
    m_message += payload;
    if (!fin) return true;
    const int messageOpcode = m_messageOpcode;
    m_messageOpcode = 0;
    std::string message = std::move(m_message);
    // The moved-from string has no guaranteed contents; clearing it starts the next message empty.
    m_message.clear();
    // Binary messages are assembled and size-checked, then not delivered; only valid UTF-8 text
    // reaches m_received.
    if (messageOpcode == kText) {
        if (!IsValidUtf8(message)) return Fail(kCloseInvalidData), false;
        // Messages that arrive after this side's close are not handed over.
        if (m_state == OPEN) m_received.push_back(std::move(message));
    }
    return true;
}

void WebSocket::Dispatch(const std::function<void(const std::string& message)>& callback)
{
    // Each message is taken off the queue before the callback runs, so messages the callback
    // causes to arrive are delivered in the same loop.
    while (!m_received.empty()) {
        std::string message = std::move(m_received.front());
        m_received.pop_front();
        callback(message);
    }
}

} // namespace QvPlatform::Net
