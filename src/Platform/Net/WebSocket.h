// Our RFC 6455 WebSocket client, for the push channels: one connection over a
// POSIX socket (ws://) or OpenSSL (wss://), driven by its owner's thread
// alone. The surface is the small one the push channels were written for:
// FromUrl opens, Poll moves bytes, Dispatch hands over the text messages
// received, Send queues a text message, SendPing a ping, Close starts the
// closing handshake, and GetReadyState tells where it stands.
//
// Rules every connection follows:
// - FromUrl returns only an open connection: TCP, TLS and the opening
//   handshake all finish within the connect time-out, or it returns null.
//   The answer must be "101" with "Upgrade: websocket", "Connection: Upgrade"
//   and the Sec-WebSocket-Accept of the key sent; anything else is refused.
//   Addresses with user information are refused (nothing to log by accident).
// - wss:// verifies the server's certificate chain against the system's CA
//   store or the configured CA file, and its name (DNS name or IP address)
//   against the host of the address; TLS 1.2 at least.
// - Every frame the client sends is masked with a fresh random key.
// - Received frames: reserved bits, unknown opcodes, masked frames, control
//   frames that are fragmented or longer than 125 bytes, and fragments out of
//   order fail the connection with 1002; a frame or a message over its cap
//   with 1009; text or a close reason that is not UTF-8 with 1007. Failing
//   sends that close code (best effort) and drops the connection at once.
// - Control frames may come between the fragments of a message. A ping is
//   answered with a pong carrying its payload; a close is answered with a
//   close carrying its code, and the connection ends.
// - Close sends a close frame and waits, in the following polls, for the
//   server's close or the end of the stream, at most the close time-out.
// - Binary messages are read (and capped) but not handed over.
// - One Poll reads at most about one megabyte more than the frame cap, so a
//   flooding server cannot keep its caller in Poll.
// - Frames waiting to be sent are capped (maxQueuedBytes): a server that
//   sends (pings, say) but does not read would otherwise grow the queue of
//   answers without bound. Past the cap the connection is dropped at once,
//   without a close frame, which could not leave anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace QvPlatform::Net {

struct WebSocketOptions {
    // TCP connect, TLS handshake and the opening handshake together.
    unsigned connectTimeoutMs = 10000;
    // From Close (or a close frame sent in answer) until the connection is dropped.
    unsigned closeTimeoutMs = 5000;
    // A received frame's payload longer than this fails the connection (1009).
    std::size_t maxFrameBytes = std::size_t{1} << 20;
    // A received message (all its fragments) longer than this fails it (1009).
    std::size_t maxMessageBytes = std::size_t{4} << 20;
    // Frames queued and not yet taken by the server past this drop the connection.
    std::size_t maxQueuedBytes = std::size_t{256} << 10;
    // A PEM file of CA certificates that replaces the system store; empty: the system store.
    std::string caFile;
};

// Close codes of RFC 6455 section 7.4.1 that the client sends.
constexpr int kCloseNormal = 1000;
constexpr int kCloseProtocolError = 1002;
constexpr int kCloseInvalidData = 1007;
constexpr int kCloseTooBig = 1009;

class WebSocket {
public:
    // The values the push channels compare with.
    enum ReadyState { CLOSING = 0, CLOSED = 1, CONNECTING = 2, OPEN = 3 };

    // An open connection, or null when the address cannot be parsed or the
    // server not reached, or the handshake fails or takes too long. An empty
    // origin sends no Origin header.
    static std::unique_ptr<WebSocket> FromUrl(const std::string& url, const std::string& origin = {},
                                              const WebSocketOptions& options = {});
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Waits up to timeoutMs (0: not at all) for the socket, then sends what
    // is queued and reads what has arrived.
    void Poll(int timeoutMs = 0);
    // Hands every complete text message received so far to the callback, oldest first.
    void Dispatch(const std::function<void(const std::string& message)>& callback);
    // Queues a text message (sent by the following polls); dropped unless open.
    void Send(std::string_view message);
    void SendPing();
    // Starts the closing handshake with 1000; the connection becomes closing.
    void Close();
    ReadyState GetReadyState() const { return m_state; }

    // The close code this side sent (0: none yet), and the one the server
    // sent (0: none, 1005: a close frame without a code).
    int SentCloseCode() const { return m_sentCloseCode; }
    int ReceivedCloseCode() const { return m_receivedCloseCode; }
    // The bytes of the frames queued and not yet sent.
    std::size_t QueuedBytes() const { return m_out.size(); }
    // Whether the connection was dropped because the server took no more
    // of what was queued for it (maxQueuedBytes).
    bool DroppedForFullQueue() const { return m_droppedForFullQueue; }

private:
    WebSocket(int fd, SSL_CTX* context, SSL* ssl, WebSocketOptions options);

    // Raw transport: bytes read or written, 0 at the end of the stream, -1
    // on an error, -2 when it would block.
    long ReadSome(char* buffer, std::size_t size);
    long WriteSome(const char* data, std::size_t size);
    bool HasBufferedInput() const;

    // False when the frame would pass the queue's cap: the connection is
    // dropped then.
    bool QueueFrame(int opcode, std::string_view payload);
    void Flush();
    // Parses the frames in the input buffer; false once the connection failed.
    bool ParseFrames();
    bool HandleFrame(int opcode, bool fin, std::string payload);
    void Fail(int code);
    void Drop();

    int m_fd;
    SSL_CTX* m_context;
    SSL* m_ssl;
    WebSocketOptions m_options;
    ReadyState m_state = OPEN;
    std::string m_in;  // bytes received, not yet parsed
    std::string m_out; // frames queued, not yet sent
    std::string m_message; // the fragments of a message so far
    int m_messageOpcode = 0; // 1 text or 2 binary while a fragmented message runs
    std::deque<std::string> m_received;
    int m_sentCloseCode = 0;
    int m_receivedCloseCode = 0;
    std::uint64_t m_closeDeadlineNs = 0; // steady clock, set with the close frame sent
    bool m_closeReceived = false;
    bool m_droppedForFullQueue = false;

    friend struct WebSocketOpener;
};

} // namespace QvPlatform::Net
