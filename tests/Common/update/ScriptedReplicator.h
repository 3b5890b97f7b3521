// A replicator for engine tests: it plays a script and writes every call the
// engine makes into a journal. The journal outlives the replicators the
// engine makes with its factory, so a test also sees a replicator replaced.
#pragma once

#include "Common/update/ClassicPlayerEngine.h"
#include "Common/update/Replicator.h"
#include "Platform/Win/Encoding.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace QvTest {

class ReplicatorJournal {
public:
    // The script, set before the engine runs.
    int result = QvCommon::enUpdateAction_NoChanges;
    bool throws = false;          // Update throws
    bool settingsChanged = false; // UpdateServerSettingsFile reports a new file
    bool stalls = false;          // Update waits until it is aborted
    bool channelMapChanged = false;
    std::map<std::string, std::string> cached; // location -> cached file
    std::function<void()> onFinishUpdate;      // runs inside FinishUpdate
    // What the factory was last given.
    QvReplicationUtils::IFileCopier* copier = nullptr;
    QvUtils::PlayerSettingsManager* settings = nullptr;

    void Add(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Waits (bounded) until the call is in the journal so many times.
    bool Await(const std::string& call, std::size_t times = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return Count(call) >= times; });
    }
    // What the engine's factory makes: replicator #1, #2, ...
    QvCommon::CPlayerEngine::ReplicatorFactory Factory();

private:
    friend class ScriptedReplicator;
    std::size_t Count(const std::string& call) const
    {
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), call));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    int m_made = 0;
};

class ScriptedReplicator final : public QvUtils::IReplicator {
public:
    explicit ScriptedReplicator(ReplicatorJournal& journal) : m_journal(journal)
    {
        {
            std::lock_guard lock(journal.m_mutex);
            m_number = ++journal.m_made;
        }
        m_journal.Add("made #" + std::to_string(m_number));
    }
    ~ScriptedReplicator() override { m_journal.Add("destroyed #" + std::to_string(m_number)); }

    void Abort() override
    {
        m_journal.Add("Abort");
        std::lock_guard lock(m_journal.m_mutex);
        m_aborted = true;
        m_journal.m_changed.notify_all();
    }
    void FinishUpdate() override
    {
        m_journal.Add("FinishUpdate");
        if (m_journal.onFinishUpdate) m_journal.onFinishUpdate();
    }
    bool GetLocalizedFileName(const char* location, CStringA& localFile) override
    {
        m_journal.Add(std::string("GetLocalizedFileName ") + location);
        const auto found = m_journal.cached.find(location);
        if (found == m_journal.cached.end()) return false;
        localFile = found->second.c_str();
        return true;
    }
    int Update(BYTE force) override
    {
        m_journal.Add("Update(" + std::to_string(force) + ")");
        if (m_journal.stalls) {
            std::unique_lock lock(m_journal.m_mutex);
            m_journal.m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_aborted; });
        }
        if (m_journal.throws) throw std::runtime_error("replication failed");
        return m_journal.result;
    }
    bool GetFileRemotePath(CStringA& location, const char* reference, const char* parent) override
    {
        location = (std::string("file ") + reference + " of " + parent).c_str();
        return true;
    }
    bool GetSubchannelRemotePath(CStringA& location, const char* reference, const char* parent) override
    {
        location = (std::string("sub-channel ") + reference + " of " + parent).c_str();
        return true;
    }
    bool UpdateServerSettingsFile(const wchar_t* url, const wchar_t* localPath) override
    {
        m_journal.Add("UpdateServerSettingsFile " + QvPlatform::WideToUtf8(url) + " " +
                      QvPlatform::WideToUtf8(localPath));
        return m_journal.settingsChanged;
    }
    bool IsServerSettingsFileUpdated(const wchar_t* path) override
    {
        m_journal.Add("IsServerSettingsFileUpdated " + QvPlatform::WideToUtf8(path));
        return m_journal.settingsChanged;
    }
    void UpdateTemplates(const wchar_t* url, const wchar_t* folder) override
    {
        m_journal.Add("UpdateTemplates " + QvPlatform::WideToUtf8(url) + " " + QvPlatform::WideToUtf8(folder));
    }
    bool IsChannelMapUpdated() override { return m_journal.channelMapChanged; }

private:
    ReplicatorJournal& m_journal;
    int m_number = 0;
    bool m_aborted = false; // guarded by the journal's mutex
};

inline QvCommon::CPlayerEngine::ReplicatorFactory ReplicatorJournal::Factory()
{
    return [this](QvCommon::IPlayerEngine&, QvReplicationUtils::IFileCopier* givenCopier,
                  QvUtils::PlayerSettingsManager* givenSettings) {
        copier = givenCopier;
        settings = givenSettings;
        return std::make_unique<ScriptedReplicator>(*this);
    };
}

} // namespace QvTest
