/*
 * Runs a Pusher protocol client on its own thread. Start copies the address, player id and socket
 * options from the settings, then StartThread launches PollingThread. PollingThread connects with
 * back-off, then polls the socket and hands each received frame to WS_Dispatch on that same
 * thread. It also sends pings and closes the socket once m_stop is set. When the connection is
 * established, WS_Dispatch runs AuthorizeChannel, a blocking HTTP POST, and then SubscribeChannel,
 * which sends through SendEvent and SendText. Other threads touch only m_stop and the back-off,
 * and the destructor resets m_socket only after joining the thread.
 */
#include "Common/cloud/PusherManager.h"

#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/HttpRequest.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace Orvex {

namespace {

constexpr int kPollMs = 100;
// Caps the configured connect time-out, so a stop waits at most this long for an attempt under
// way: a configured 30000 ms becomes 10000.
constexpr unsigned kMaxConnectTimeoutMs = 10000;
// One day. Clamping to it keeps the later arithmetic in range: 86400 s is 86,400,000 ms, which is
// 8.64e13 ns when multiplied by 1000000, well within 64 bits.
constexpr std::int64_t kMaxActivityTimeoutSeconds = 24 * 3600;
constexpr const char* kApplicationKey = "vun-tor";
constexpr const char* kProtocolQuery = "?client=Quorvanta&version=1.0&protocol=7";

// Monotonic, so the differences taken from connectedAt and m_lastPingNs cannot turn negative when
// the wall clock is set back.
std::uint64_t NowNs() { return QvPlatform::CurrentClock().MonotonicNanoseconds(); }

void LogLine(const std::string& text)
{
    if (g_pLog) g_pLog->Write(text.c_str());
}

// A line that quotes outside text: written through the formatted operation,
// which escapes its control characters, so that it cannot end the line or
// forge another.
void LogQuoted(const std::string& line)
{
    if (g_pLog) g_pLog->Printf("%s", line.c_str());
}

// Builds the line a LineLimit writes for the lines it withheld: a count of 3 gives "PusherManager:
// 3 more sent messages were not logged". The pointer is captured as it is, so what must outlive
// the limiter.
QvPlatform::LineLimit::WithheldLine Withheld(const char* what)
{
    return [what](unsigned long count) { return "PusherManager: " + std::to_string(count) + " more " + what; };
}

// The member as text: a string's value, else empty.
std::string StringMember(const rapidjson::Value& object, const char* name)
{
    // A document left in error by Parse is not an object, so every member then reads as empty.
    if (!object.IsObject()) return {};
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return {};
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

bool Parse(const std::string& text, rapidjson::Document& document)
{
    // Iterative: a deeply nested message cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    return !document.HasParseError();
}

std::string Cut(const std::string& text)
{
    // Cuts by bytes: a 1500-byte text logs its first 1024 bytes followed by "...".
    return text.size() <= kMaxLoggedPushText ? text : text.substr(0, kMaxLoggedPushText) + "...";
}

} // namespace

PusherManager::PusherManager()
    : m_receivedLines(LogQuoted, Withheld("received messages were not logged")),
      m_sentLines(LogQuoted, Withheld("sent messages were not logged"))
{
}

PusherManager::~PusherManager()
{
    // The join comes first, so the thread no longer uses m_socket when it is destroyed.
    StopThread(true);
    m_socket.reset();
}

void PusherManager::Init(QvUtils::PlayerSettingsManager* settings, QvCommon::IPusherListener* listener,
                         IPusherCredentialSource* credentials)
{
    m_settings = settings;
    m_listener = listener;
    m_credentials = credentials;
}

void PusherManager::Start()
{
    // Without settings, the address and the id stay empty and the socket options keep their
    // defaults.
    if (m_settings) {
        m_pusherUrl = m_settings->GetOrvexSettings().GetPusherUrl();
        m_uniquePlayerId = m_settings->GetGeneralSettingsManager().GetUniquePlayerId();
        const QvPlatform::Net::TransferOptions transfer = CloudTransferOptions(*m_settings);
        m_socketOptions.connectTimeoutMs = std::min<unsigned>(transfer.connectTimeoutMs, kMaxConnectTimeoutMs);
        m_socketOptions.caFile = transfer.caFile;
    }
    StartThread();
}

void PusherManager::StartThread()
{
    // Cleared first, so a thread started after StopThread runs; Rearm lifts the back-off's Stop.
    m_stop = false;
    m_backoff.Rearm();
    m_thread = std::thread([this] { PollingThread(); });
}

void PusherManager::StopThread(bool join)
{
    // Setting m_stop makes the connected loop close the socket and aborts an authorisation request
    // through its abortSignal; m_backoff.Stop ends a back-off wait.
    m_stop = true;
    m_backoff.Stop();
    if (join && m_thread.joinable()) m_thread.join();
}

std::wstring PusherManager::ConnectionAddress(const std::wstring& pusherUrl)
{
    std::wstring address = pusherUrl;
    // An address of "X" gives "X/" followed by the key and the query, and "X/" gives the same; an
    // empty address gives "/" and the key.
    if (address.empty() || address.back() != L'/') address += L'/';
    return address + QvPlatform::Utf8ToWide(kApplicationKey) + QvPlatform::Utf8ToWide(kProtocolQuery);
}

std::wstring PusherManager::WriteJsonObject(const std::map<std::wstring, std::wstring>& entries)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    // A std::map iterates its keys in ascending order, so the same entries always give the same
    // text.
    for (const auto& [key, value] : entries) {
        WriteWideString(writer, key);
        WriteWideString(writer, value);
    }
    writer.EndObject();
    return QvPlatform::Utf8ToWide(std::string(buffer.GetString(), buffer.GetSize()));
}

PusherCredentials PusherManager::Credentials()
{
    // A credential source takes precedence; with neither a source nor settings, both fields are
    // empty.
    if (m_credentials) return m_credentials->GetPusherCredentials();
    if (!m_settings) return {};
    const QvUtils::OrvexSettings& cloud = m_settings->GetOrvexSettings();
    return {cloud.ExpandTenantUrl(), cloud.GetCredentials().GetJwtToken()};
}

void PusherManager::PollingThread()
{
    LogLine("PusherManager::polling thread started");
    bool first = true;
    while (!m_stop) {
        // Step 2: connect, backing off between attempts.
        if (!first && !m_backoff.Wait()) break;
        first = false;
        LogLine("PusherManager::Attempting to connect!");
        m_socket.reset();
        const std::string address = QvPlatform::WideToUtf8(ConnectionAddress(m_pusherUrl));
        m_socket = QvPlatform::Net::WebSocket::FromUrl(address, {}, m_socketOptions);
        // A failed connection leaves no socket; the loop goes round again and waits for the
        // back-off first.
        if (!m_socket) continue;

        // Steps 3 and 4: connected until the socket closes.
        const std::uint64_t connectedAt = NowNs();
        m_lastPingNs = connectedAt;
        LogLine("PusherManager::connected");
        bool closeAsked = false;
        // Polling continues after Close until the state is CLOSED, so the close handshake
        // completes inside this loop.
        while (m_socket->GetReadyState() != QvPlatform::Net::WebSocket::CLOSED) {
            m_socket->Poll(kPollMs);
            m_socket->Dispatch([this](const std::string& text) { WS_Dispatch(text); });
            // Zero disables pings, which is the case before connection_established or when the
            // server asked for 0. The value carries over to later connections until a new one
            // replaces it.
            if (m_activityTimeoutMs != 0 &&
                NowNs() - m_lastPingNs > static_cast<std::uint64_t>(m_activityTimeoutMs) * 1000000) {
                SendEvent({L"", L"pusher:ping", L""});
                m_lastPingNs = NowNs();
            }
            if (m_stop && !closeAsked) {
                m_socket->Close();
                closeAsked = true;
            }
        }
        // Step 5.
        if (m_socket->DroppedForFullQueue())
            LogLine("PusherManager: the server takes none of what is sent to it; the connection is dropped");
        LogLine("PusherManager::Lost connection, readyState: " + std::to_string(m_socket->GetReadyState()));
        // The per-connection state is cleared, so an application event on the next connection is
        // rejected until that connection subscribes again. The connection's length is passed on to
        // the back-off.
        m_socketId.clear();
        m_subscribedChannel.clear();
        m_backoff.ConnectionEnded(NowNs() - connectedAt);
    }
    // Step 6.
    LogLine("PusherManager::thread was stopped");
}

void PusherManager::WS_Dispatch(const std::string& text)
{
    m_receivedLines.Report("PusherManager::WS_Dispatch: <- " + Cut(text));
    rapidjson::Document message;
    // The result is ignored. An unparsable message yields an empty event, which reaches the last
    // branch, but its empty channel never equals a subscribed one.
    Parse(text, message);
    const std::string event = StringMember(message, "event");
    const std::string data = StringMember(message, "data");
    if (event == "pusher:connection_established") {
        rapidjson::Document established;
        // The data member is a string that itself holds JSON, so it is parsed a second time.
        if (Parse(data, established) && established.IsObject()) {
            const auto socketId = established.FindMember("socket_id");
            if (socketId != established.MemberEnd() && socketId->value.IsString())
                m_socketId = QvPlatform::Utf8ToWide(socketId->value.GetString());
            const auto timeout = established.FindMember("activity_timeout");
            if (timeout != established.MemberEnd() && timeout->value.IsInt64()) {
                // Out-of-range values are clamped: -5 becomes 0, which turns pings off, and 100000
                // becomes 86400.
                const std::int64_t seconds = std::clamp<std::int64_t>(timeout->value.GetInt64(), 0,
                                                                      kMaxActivityTimeoutSeconds);
                m_activityTimeoutMs = seconds * 1000;
            }
        }
        // Subscribes only once a signature has been obtained. While the HTTP request runs, no
        // frames are polled. A failure leaves this connection unsubscribed until it reconnects.
        if (AuthorizeChannel()) SubscribeChannel();
    } else if (event == "pusher_internal:subscription_succeeded") {
    } else if (event == "pusher:ping") {
        SendEvent({L"", L"pusher:pong", L""});
    } else if (event == "pusher:error") {
        rapidjson::Document error;
        Parse(data, error); // read and ignored
    } else if (event.find("pusher") == std::string::npos && m_listener) {
        const std::wstring channel = QvPlatform::Utf8ToWide(StringMember(message, "channel"));
        if (!m_subscribedChannel.empty() && channel == m_subscribedChannel)
            m_listener->OnMessage({channel, QvPlatform::Utf8ToWide(event), QvPlatform::Utf8ToWide(data)});
    }
}

bool PusherManager::AuthorizeChannel()
{
    const PusherCredentials credentials = Credentials();
    const std::wstring url = QvUtils::CombineUrl(credentials.restBaseUrl, L"broadcasting/auth");
    QvPlatform::Net::TransferOptions options =
        m_settings ? CloudTransferOptions(*m_settings) : QvPlatform::Net::TransferOptions{};
    // A stop ends the request under way too, however slowly the service answers.
    options.abortSignal = &m_stop;
    QvHttpRequest request(m_settings ? &m_settings->GetOrvexSettings() : nullptr, options);
    if (!request.Create(kPlayerUserAgent, url, L"POST")) return false;
    // Only a usable token, and only to the service's own origin.
    if (m_settings && MayCarryToken(m_settings->GetOrvexSettings(), url, credentials.token))
        request.AddHeader(kBearerPrefix + credentials.token);
    request.AddHeader(L"Accept: application/json");
    request.AddHeader(L"Content-Type: application/json");
    // Set before the request; SubscribeChannel sends this same name with the signature.
    m_channelName = L"private-player." + m_uniquePlayerId;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("channel_name");
    WriteWideString(writer, m_channelName);
    writer.Key("socket_id");
    // The socket id of this connection; it stays empty if connection_established did not carry
    // one.
    WriteWideString(writer, m_socketId);
    writer.EndObject();
    request.SetBody(QvPlatform::Utf8ToWide(std::string(buffer.GetString(), buffer.GetSize())));

    // Every failure returns false and leaves the previous m_channelSignature in place.
    if (!IsSuccessStatus(request.Send())) return false;
    std::wstring answer;
    if (!request.ReadToString(answer)) return false;
    rapidjson::Document document;
    if (!Parse(QvPlatform::WideToUtf8(answer), document)) return false;
    const std::string auth = StringMember(document, "auth");
    if (auth.empty()) return false;
    m_channelSignature = QvPlatform::Utf8ToWide(auth);
    return true;
}

void PusherManager::SubscribeChannel()
{
    // The map's ordering writes "auth" before "channel".
    const std::wstring data = WriteJsonObject({{L"auth", m_channelSignature}, {L"channel", m_channelName}});
    // Counted as subscribed once the frame is sent; subscription_succeeded changes nothing.
    if (SendEvent({L"", L"pusher:subscribe", data}, true)) m_subscribedChannel = m_channelName;
}

bool PusherManager::SendEvent(const QvCommon::PusherMessage& message, bool withholdData)
{
    const std::string event = QvPlatform::WideToUtf8(message.event);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("event");
    writer.String(event.data(), static_cast<unsigned>(event.size()));
    writer.Key("data");
    // Inserted raw, so message.data must already be JSON text; the type argument describes it to
    // the writer and does not check it.
    const std::string data = message.data.empty() ? "{}" : QvPlatform::WideToUtf8(message.data);
    writer.RawValue(data.data(), data.size(), rapidjson::kObjectType);
    writer.EndObject();
    const std::string text(buffer.GetString(), buffer.GetSize());
    const std::string logged = "{\"event\":\"" + event + "\",\"data\":(withheld)}";
    // The placeholder replaces the text only when withholdData is set, so the subscribe's
    // signature never reaches the log.
    return SendText(text, withholdData ? logged.c_str() : nullptr);
}

bool PusherManager::SendText(const std::string& text, const char* logged)
{
    // Nothing is logged or sent when there is no socket or it is not open.
    if (!m_socket || m_socket->GetReadyState() != QvPlatform::Net::WebSocket::OPEN) return false;
    m_sentLines.Report("send: " + (logged ? std::string(logged) : Cut(text)));
    m_socket->Send(text);
    return true;
}

} // namespace Orvex
