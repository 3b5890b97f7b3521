// What the tests of the global configuration share: an installation copied
// from a fixture tree into its own QV_HOME, the program's settings files
// with a journal of what was read, and an engine that records its calls.
#pragma once

#include "support/MockPlayerEngine.h"
#include "Utils/PlayerEngine.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Globals.h"
#include "Utils/PlayerInfoManager.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/SettingsFiles.h"

#include "support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace QvTest {

namespace fs = std::filesystem;

// A QV_HOME of its own, filled from tests/data/install/<tree> (empty
// without a tree); the machine id comes from the tree's etc/machine-id.
class Installation {
public:
    explicit Installation(const char* tree = nullptr) : m_home("QV_HOME", m_dir.path().string())
    {
        if (tree) fs::copy(DataPath(std::string("install/") + tree), m_dir.path(), fs::copy_options::recursive);
        QvUtils::PlayerInfoManager::SetMachineIdFile((m_dir.path() / "etc/machine-id").string());
    }
    ~Installation() { QvUtils::PlayerInfoManager::SetMachineIdFile(""); }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const fs::path& Home() const { return m_dir.path(); }
    // Where the bare name Quorvan.ini is found.
    fs::path IniFile() const { return Home() / "config/quorvanta/Quorvan.ini"; }
    fs::path Data() const { return Home() / "data"; }
    std::string Ini() const { return ReadFile(IniFile()); }

private:
    TempDir m_dir;
    ScopedEnv m_home;
};

// The program's readers of settings.xml and config.json, each read noted
// with the path and with what the probe says at that moment.
class RecordingSettingsFiles final : public QvUtils::ISettingsFiles {
public:
    std::vector<std::string> journal;
    std::function<std::string()> probe = [] { return std::string(); };

    QvUtils::XmlOverrides ReadSettingsXml(const std::wstring& path) override
    {
        Note("settings.xml", path);
        return m_files.ReadSettingsXml(path);
    }
    void ReadConfigJson(const std::wstring& path, const QvUtils::CloudBaseRecords& records) override
    {
        Note("config.json", path);
        m_files.ReadConfigJson(path, records);
    }
    bool UpdatePlayerObjectInConfigJson(const std::wstring& path, const QvUtils::PlayerSectionRecord& record) override
    {
        Note("write config.json", path);
        return m_files.UpdatePlayerObjectInConfigJson(path, record);
    }

private:
    void Note(const char* what, const std::wstring& path)
    {
        journal.push_back(std::string(what) + " " + QvPlatform::WideToUtf8(path) + probe());
    }

    QvUtils::SettingsFiles m_files;
};

// Makes the engine the process's engine for a scope.
class ScopedPlayerEngine {
public:
    explicit ScopedPlayerEngine(QvCommon::IPlayerEngine* engine) : m_previous(QvCommon::SetPlayerEngine(engine)) {}
    ~ScopedPlayerEngine() { QvCommon::SetPlayerEngine(m_previous); }
    ScopedPlayerEngine(const ScopedPlayerEngine&) = delete;
    ScopedPlayerEngine& operator=(const ScopedPlayerEngine&) = delete;

private:
    QvCommon::IPlayerEngine* m_previous;
};

// The FILETIME ticks of a Unix time.
constexpr ULONGLONG TicksOfUnixTime(LONGLONG seconds)
{
    return static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
}

// A global configuration started as the player starts it: the managers,
// then the configuration with the command-line channel.
inline void StartUp(QvUtils::CGlobals& globals, const char* commandLineChannel = "")
{
    globals.CreateManagers();
    globals.ReadConfiguration(commandLineChannel);
}

} // namespace QvTest
