/*
 * Runs the push-channel connection on its own thread. Configure publishes a settings snapshot
 * under m_configLock, and the thread waits for it, then connects, pings and polls while m_running
 * holds, passing each received message through NotifyListeners. When the connection closes, the
 * thread reports its length to the back-off and loops. The destructor stops the loop from outside
 * by clearing m_running, stopping the back-off and waking the configuration wait, then joins.
 */
#include "Common/cloud/WebSocketManager.h"

#include "Common/cloud/CloudHttp.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

#include <algorithm>

namespace QvCommon {

namespace {

// One poll bounds how long a cleared m_running goes unnoticed in a live connection.
constexpr int kPollMs = 100;
// A larger transfer limit, for example 30000 ms, is cut to 10000 ms for the socket.
constexpr unsigned kMaxConnectTimeoutMs = 10000;

void LogLine(const char* text)
{
    if (g_pLog) g_pLog->Write(text);
}

std::uint64_t NowNs() { return QvPlatform::CurrentClock().MonotonicNanoseconds(); }

} // namespace

WebSocketManager::~WebSocketManager()
{
    m_running = false;
    // Ends a back-off wait in progress and makes later ones return false at once.
    m_backoff.Stop();
    {
        // Taking and releasing the lock means AwaitConfig either sees m_running false before it
        // waits or is already waiting when the notify comes, so the wake-up is not lost.
        std::lock_guard<std::mutex> lock(m_configLock);
    }
    m_configured.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // The listeners are dropped only after the thread that calls them has ended.
    m_listeners.clear();
}

void WebSocketManager::StartThread()
{
    // Set before the thread starts, so its loop is entered.
    m_running = true;
    m_thread = std::thread([this] { Thread_Function(); });
}

// The list has no lock; callers change it only while no thread dispatches.
void WebSocketManager::AddListener(IWebSocketListener* listener) { m_listeners.push_back(listener); }

void WebSocketManager::RemoveListener(IWebSocketListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void WebSocketManager::Configure(const QvUtils::PlayerSettingsManager& settings)
{
    Config config;
    const QvUtils::GeneralSettingsManager& general = settings.GetGeneralSettingsManager();
    config.webSocketUrl = general.GetWebSocketUrl();
    config.uniquePlayerId = general.GetUniquePlayerId();
    const QvPlatform::Net::TransferOptions transfer = Orvex::CloudTransferOptions(settings);
    // Only the connect limit and CA file of the transfer options carry over to the socket.
    config.options.connectTimeoutMs = std::min<unsigned>(transfer.connectTimeoutMs, kMaxConnectTimeoutMs);
    config.options.caFile = transfer.caFile;
    Configure(std::move(config));
}

void WebSocketManager::Configure(Config config)
{
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        m_config = std::move(config);
    }
    // Notified after the lock is released; a waiting thread rechecks m_config under the lock.
    m_configured.notify_all();
}

void WebSocketManager::NotifyListeners(const std::string& message)
{
    // Converted once; each listener gets the same text.
    const std::wstring text = QvPlatform::Utf8ToWide(message);
    for (IWebSocketListener* listener : m_listeners)
        listener->OnMessage(text);
}

std::string WebSocketManager::ConnectionAddress(const Config& config)
{
    std::string address = QvPlatform::WideToUtf8(config.webSocketUrl);
    if (address.empty() || address.back() != '/') address += '/';
    // The id is one query value, whatever it holds.
    return address + "?uniqueplayerid=" + QvUtils::PercentEncodeQueryValue(QvPlatform::WideToUtf8(config.uniquePlayerId));
}

std::optional<WebSocketManager::Config> WebSocketManager::AwaitConfig()
{
    std::unique_lock<std::mutex> lock(m_configLock);
    m_configured.wait(lock, [&] { return m_config.has_value() || !m_running; });
    if (!m_running) return std::nullopt;
    // Returns a copy, so a later Configure takes effect at the next connection attempt.
    return m_config;
}

void WebSocketManager::Thread_Function()
{
    // The first attempt connects at once; every later one waits out the back-off first.
    bool first = true;
    while (m_running) {
        const std::optional<Config> config = AwaitConfig();
        if (!config) break;
        if (config->webSocketUrl.empty()) {
            // No address: the thread ends for good and IsRunning reports false.
            m_running = false;
            break;
        }
        if (!first && !m_backoff.Wait()) break;
        first = false;
        auto socket = QvPlatform::Net::WebSocket::FromUrl(ConnectionAddress(*config), {}, config->options);
        // A failed connect loops back, so the next attempt waits the back-off.
        if (!socket) continue; // not logged: the back-off keeps this quiet
        LogLine("WebSocketManager::Thread_Function: Connected");
        const std::uint64_t connectedAt = NowNs();
        std::uint64_t lastPing = connectedAt;
        while (m_running && socket->GetReadyState() != QvPlatform::Net::WebSocket::CLOSED) {
            // The ping interval is measured from the connect or the last ping on the monotonic
            // clock.
            if (NowNs() - lastPing > kPingIntervalNs) {
                socket->SendPing();
                lastPing = NowNs();
            }
            socket->Poll(kPollMs);
            // Received messages are passed to the listeners on this thread, in arrival order.
            socket->Dispatch([this](const std::string& message) { NotifyListeners(message); });
        }
        // The close handshake, bounded by the client's close time-out.
        socket->Close();
        // This loop ignores m_running, so the close handshake finishes even during destruction.
        while (socket->GetReadyState() != QvPlatform::Net::WebSocket::CLOSED)
            socket->Poll(kPollMs);
        if (socket->DroppedForFullQueue())
            LogLine("WebSocketManager::Thread_Function: the server takes none of what is sent to it; the "
                    "connection is dropped");
        LogLine("WebSocketManager::Thread_Function: Connection lost");
        // A connection up for 60 s or more resets the next wait to about 1 s; a shorter one keeps
        // the growing back-off.
        m_backoff.ConnectionEnded(NowNs() - connectedAt);
    }
    LogLine("WebSocketManager::Thread_Function: Thread Closed");
}

} // namespace QvCommon
