// The cloud edition's push connection: Pusher protocol 7 over our WebSocket
// client, on a polling thread of its own. It connects to pusher_url, answers
// the protocol's housekeeping, authorises the private channel
// "private-player." + unique player id through "broadcasting/auth" of the
// REST service and subscribes it, pings every activity_timeout, reconnects
// when the connection is lost, and hands every application event (an event
// whose name does not contain "pusher") of the subscribed channel to its
// listener, the cloud engine.
//
// Rules beyond the protocol:
// - Reconnects back off (ReconnectBackoff). Waits and ping times run on the
//   current clock (Platform/Time), so tests move them.
// - StopThread ends the thread promptly in every state: a back-off wait ends
//   at once, a connection is closed (its close handshake capped at 5 s), an
//   authorisation request under way is aborted (within a second), and an
//   attempt under way ends within its connect time-out (at most 10 s).
// - Events of any other channel (or of none) reach nobody: only the server
//   of the player's own channel may ask for an update.
// - No Authorization line is sent without a usable token; the channel
//   signature never reaches the log (a subscribe is logged without it), and
//   received texts are logged cut to kMaxLoggedPushText bytes.
// - The lines of received and of sent messages are each limited to a few a
//   minute, then counted (LineLimit): a flood fills no disk.
// - A server that does not read what the client must send (the answers to
//   its pings) loses the connection once the client's queue is full
//   (WebSocketOptions::maxQueuedBytes); the thread connects again after its
//   back-off.
// - ws:// and wss:// (TLS verified, the CA file of [General] TransferCaFile).
#pragma once

#include "Common/cloud/ReconnectBackoff.h"
#include "Common/update/PusherListener.h"
#include "Platform/Net/WebSocket.h"
#include "Platform/Time/LineLimit.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace Orvex {

constexpr std::size_t kMaxLoggedPushText = 1024;

// What one authorisation needs. The token changes when the cloud engine logs
// in again on its own thread, so it is read through this source each time.
struct PusherCredentials {
    std::wstring restBaseUrl; // the REST base address, tenant filled in
    std::wstring token;       // the JSON Web Token
};

class IPusherCredentialSource {
public:
    // Called on the polling thread; must be safe against the engine's writes.
    virtual PusherCredentials GetPusherCredentials() = 0;
    virtual ~IPusherCredentialSource() = default;
};

class PusherManager {
public:
    PusherManager();
    // StopThread(true).
    ~PusherManager();
    PusherManager(const PusherManager&) = delete;
    PusherManager& operator=(const PusherManager&) = delete;

    // Stores the pointers (none owned). Without a credential source the
    // settings' own token is read, which is safe only while no other thread
    // changes it.
    void Init(QvUtils::PlayerSettingsManager* settings, QvCommon::IPusherListener* listener,
              IPusherCredentialSource* credentials = nullptr);
    // Reads pusher_url, the unique player id and the transfer settings, then
    // starts the polling thread; throws when the thread cannot be created.
    void Start();
    void StartThread();
    // Asks the thread to end; with join, waits until it has (not from the
    // polling thread itself).
    void StopThread(bool join);

    // The connection address of a pusher_url: the address, '/' unless it
    // ends in one, the application key and the protocol query.
    static std::wstring ConnectionAddress(const std::wstring& pusherUrl);
    // The JSON object of the entries, keys in ascending order, values as strings.
    static std::wstring WriteJsonObject(const std::map<std::wstring, std::wstring>& entries);

private:
    void PollingThread();
    void WS_Dispatch(const std::string& text);
    bool AuthorizeChannel();
    void SubscribeChannel();
    // {"event": event, "data": data as raw JSON ({} when empty)}.
    bool SendEvent(const QvCommon::PusherMessage& message, bool withholdData = false);
    // One text frame when the socket is open; logged as "send: " and the
    // text, or the placeholder when the text holds a secret.
    bool SendText(const std::string& text, const char* logged = nullptr);
    PusherCredentials Credentials();

    QvUtils::PlayerSettingsManager* m_settings = nullptr;
    QvCommon::IPusherListener* m_listener = nullptr;
    IPusherCredentialSource* m_credentials = nullptr;
    // Read by Start, before the thread exists.
    std::wstring m_pusherUrl;
    std::wstring m_uniquePlayerId;
    QvPlatform::Net::WebSocketOptions m_socketOptions;

    std::wstring m_channelName;
    std::wstring m_channelSignature;
    // The channel subscribed on this connection; empty before and after.
    std::wstring m_subscribedChannel;
    std::wstring m_socketId;
    std::uint64_t m_lastPingNs = 0;
    std::int64_t m_activityTimeoutMs = 0;
    std::unique_ptr<QvPlatform::Net::WebSocket> m_socket;
    std::thread m_thread;

    std::atomic<bool> m_stop{false};
    ReconnectBackoff m_backoff;
    QvPlatform::LineLimit m_receivedLines;
    QvPlatform::LineLimit m_sentLines;
};

} // namespace Orvex
