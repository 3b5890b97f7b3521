// The connection of the template push channel: a WebSocket thread that,
// once it has its settings, connects to WebSocketUrl + "?uniqueplayerid=" +
// the unique player id and hands every text message received to its
// listeners, in the order they were added. Without an address the thread
// ends at once.
//
// Rules:
// - The settings are taken as a snapshot on the owner's thread (Configure)
//   and published to the thread under a lock; the thread never reads the
//   settings manager itself.
// - A ping goes out every 60 s of the current clock while connected.
// - Reconnects back off (ReconnectBackoff); the destructor ends a wait at
//   once and a connection within one poll (100 ms) and its close handshake.
// - The listener list is changed only before StartThread or after the
//   thread has ended.
#pragma once

#include "Common/cloud/ReconnectBackoff.h"
#include "Platform/Net/WebSocket.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvCommon {

class IWebSocketListener {
public:
    // Called on the WebSocket thread.
    virtual void OnMessage(const std::wstring& message) = 0;
    virtual ~IWebSocketListener() = default;
};

class WebSocketManager {
public:
    static constexpr std::uint64_t kPingIntervalNs = 60ULL * 1000 * 1000 * 1000;

    struct Config {
        std::wstring webSocketUrl; // empty: the thread ends
        std::wstring uniquePlayerId;
        QvPlatform::Net::WebSocketOptions options;
    };

    WebSocketManager() = default;
    // Clears the running flag, ends a wait or a connection and joins.
    ~WebSocketManager();
    WebSocketManager(const WebSocketManager&) = delete;
    WebSocketManager& operator=(const WebSocketManager&) = delete;

    // Throws when the thread cannot be created.
    void StartThread();
    void AddListener(IWebSocketListener* listener);
    void RemoveListener(IWebSocketListener* listener);
    // The settings' snapshot, handed to the thread.
    void Configure(const QvUtils::PlayerSettingsManager& settings);
    void Configure(Config config);
    // The message (UTF-8) to every listener in order.
    void NotifyListeners(const std::string& message);

    bool IsRunning() const { return m_running.load(); }
    // The address the thread connects to for a configuration.
    static std::string ConnectionAddress(const Config& config);

private:
    void Thread_Function();
    // Waits until the configuration is known or the thread is to end.
    std::optional<Config> AwaitConfig();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_configLock;
    std::condition_variable m_configured;
    std::optional<Config> m_config;
    Orvex::ReconnectBackoff m_backoff;
    std::vector<IWebSocketListener*> m_listeners;
};

} // namespace QvCommon
