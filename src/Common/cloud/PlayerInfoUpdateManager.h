// The player report: the player's identity sent to the cloud service as a
// JSON:API "PATCH" of "v1/api/players/me", in full at first (and again after
// a failed first report), afterwards only when the host name, the domain or
// the addresses changed.
//
// The report runs on a worker thread of its own, one at a time, so that a
// slow or unreachable service never blocks the GUI thread: Update starts it
// and returns at once (a report still running makes the call a no-op). A
// change report that fails is sent again at the next call even when nothing
// changed since. The service address and the stored token are read on the
// caller's thread when the report starts.
#pragma once

#include "Utils/PlayerInfoManager.h"

#include "Platform/Net/CurlSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace Orvex {

// The player document of the login (forLogin) or of the report: compact
// JSON:API, {"data":{"type":"player","id":...,"attributes":{...}}}. The report
// holds installation_id, hostname, player_type ("tv" for the player kinds 2
// and 3, else "pc"), domain_name, version ("v" and the version cut before its
// last '.') and ip_addresses; the login adds application, device_name and
// operating_system.
std::string PlayerDocument(const QvUtils::PlayerSettingsManager& settings, const QvUtils::PlayerInfoManager& info,
                           bool forLogin);

class PlayerInfoUpdateManager : public QvUtils::PlayerInfoManager {
public:
    explicit PlayerInfoUpdateManager(QvUtils::PlayerSettingsManager* settings);
    // Ends a running report at once (its request is aborted) and waits for it.
    ~PlayerInfoUpdateManager();
    PlayerInfoUpdateManager(const PlayerInfoUpdateManager&) = delete;
    PlayerInfoUpdateManager& operator=(const PlayerInfoUpdateManager&) = delete;

    // Starts a report on the worker; false without settings or while the
    // previous report still runs.
    bool Update();
    // Waits until the running report (if any) has ended.
    void Wait();

private:
    void Report(std::wstring url, std::wstring token);

    QvUtils::PlayerSettingsManager* m_settings;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    // The running report's session, for the destructor's abort.
    std::mutex m_sessionLock;
    std::unique_ptr<QvPlatform::Net::Session> m_session;
    bool m_ending = false;
    // Used by the worker only; Update reads none of them while it runs.
    bool m_firstReport = true;
    bool m_changePending = false;
};

} // namespace Orvex
