// A classic replicator over a channel whose files the test writes into a
// source folder, reached as that folder or through a local server's URL, with
// a scripted engine that keeps the state flags it is given.
#pragma once

#include "Common/update/CacheFileNames.h"
#include "Common/update/FileCopier.h"
#include "Common/update/PlayerEngineOrvex.h"
#include "Common/update/Replicator.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/MockPlayerEngine.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace QvTest {

// Two slides and a sub-channel: a monitored picture, an unmonitored one, a
// QR text.
constexpr const char* kMainChannel = "CHNL 1003\n"
                                     "SLIDE \"one\"\n"
                                     "BIMAGE \"logo.png\"\nRECTANGLE 0 0 10 10\n"
                                     "FLAGS 0x20040\nBIMAGE \"static.png\"\nRECTANGLE 0 0 10 10\n"
                                     "QRCODE \"hello\"\nRECTANGLE 0 0 1 1\n"
                                     "END\n"
                                     "SLIDE \"two\"\nSUBCHANNEL \"sub.chn\"\nEND\n";
constexpr const char* kSubChannel = "CHNL 1003\nSLIDE \"s\"\nBIMAGE \"subpic.png\"\nRECTANGLE 0 0 10 10\nEND\n";

class ReplicatorFixture {
public:
    // The source's files carry times from this one on, an hour apart per change.
    static constexpr std::int64_t kBaseUnixSeconds = 1700000000;

    ReplicatorFixture()
    {
        using ::testing::_;
        using ::testing::Return;
        ON_CALL(engine, GetCacheDirectory()).WillByDefault(Return(CStringA(cache.path().string().c_str())));
        ON_CALL(engine, GetChannel()).WillByDefault([this] { return CStringA(channel.c_str()); });
        ON_CALL(engine, AppendChannelParameters(_)).WillByDefault([](CStringA url) { return url; });
        ON_CALL(engine, SetStateFlag(_)).WillByDefault([this](int flag) { flags.insert(flag); });
        ON_CALL(engine, ResetStateFlag(_)).WillByDefault([this](int flag) { flags.erase(flag); });
        ON_CALL(engine, SetNoServerConnection(_)).WillByDefault([this](BYTE value) { noServer = value != 0; });
        std::filesystem::create_directories(SourceFolder());
    }
    virtual ~ReplicatorFixture() = default;

    // Where the channel's files are written.
    std::filesystem::path SourceFolder() const { return source.path() / "ch"; }
    // How the replicator reaches the source folder: the folder itself unless
    // a test serves it.
    virtual std::string SourceBase() const { return SourceFolder().string(); }
    std::string Location(const std::string& name) const { return SourceBase() + "/" + name; }

    // Writes a file of the source with the time of its version.
    void Put(const std::string& name, std::string_view bytes)
    {
        const int version = versions[name]++;
        const auto path = SourceFolder() / name;
        QvTest::WriteFile(path, bytes);
        const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
            std::chrono::seconds(kBaseUnixSeconds + 3600LL * version)));
        std::filesystem::last_write_time(path, time);
    }
    // Turns a source file into a folder with a newer time: its time reads as
    // a change, and every copy of it fails.
    void MakeUncopyable(const std::string& name)
    {
        const auto path = SourceFolder() / name;
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
    }
    void PutChannel(const std::string& main = kMainChannel)
    {
        Put("main.chn", main);
        Put("sub.chn", kSubChannel);
        Put("logo.png", "logo 1");
        Put("static.png", "static 1");
        Put("subpic.png", "subpic 1");
        channel = Location("main.chn");
    }

    // [General] values of the ini file, read before the replicator is made.
    void SetGeneral(const std::string& lines)
    {
        const auto ini = source.path() / "Quorvan.ini";
        QvTest::WriteFile(ini, "[General]\n" + lines);
        settings.GetGeneralSettingsManager().ReadIni(ini.wstring().c_str());
    }

    QvCommon::CReplicator& Replicator()
    {
        if (!replicator) replicator = std::make_unique<QvCommon::CReplicator>(engine, copier.get(), &settings);
        return *replicator;
    }
    int Update(bool force = false) { return Replicator().Update(force ? 1 : 0); }
    // An update and, when it brought changes, the player's finish.
    int UpdateAndFinish(bool force = false)
    {
        const int result = Update(force);
        if (result > 0) Replicator().FinishUpdate();
        return result;
    }

    // The bytes of the cached copy of a source file; "-" when there is none.
    std::string Cached(const std::string& name)
    {
        CStringA file;
        if (!Replicator().GetLocalizedFileName(Location(name).c_str(), file)) return "-";
        return std::filesystem::exists(file.GetString()) ? QvTest::ReadFile(file.GetString()) : "-";
    }
    std::string CachedPath(const std::string& name)
    {
        CStringA file;
        return Replicator().GetLocalizedFileName(Location(name).c_str(), file) ? file.GetString() : "";
    }
    // "name kind" of each record of channel.map as a fresh reader sees it,
    // source locations shown by their file name.
    std::set<std::string> MapFile()
    {
        ::testing::NiceMock<QvTest::MockPlayerEngine> reader;
        ON_CALL(reader, GetCacheDirectory()).WillByDefault(::testing::Return(CStringA(cache.path().string().c_str())));
        QvCommon::ChannelMapManager maps(reader);
        std::set<std::string> records;
        for (const auto& [key, info] : maps.GetActiveMap()) {
            std::string name = key.GetString();
            if (name.rfind(SourceBase(), 0) == 0) name = name.substr(SourceBase().size() + 1);
            records.insert(name + " " + std::to_string(info.fileType));
        }
        for (const auto& [key, info] : maps.GetFileMap()) records.insert(std::string(key.GetString()) + " local");
        return records;
    }
    // The cache folder's files with their times, without the replicator's
    // record of its files.
    std::map<std::string, std::filesystem::file_time_type> CacheFiles() const
    {
        std::map<std::string, std::filesystem::file_time_type> files;
        for (const auto& entry : std::filesystem::directory_iterator(cache.path()))
            if (entry.path().filename() != QvCommon::kReplicatedFilesRecord)
                files[entry.path().filename().string()] = entry.last_write_time();
        return files;
    }
    std::string MapText() const
    {
        const auto path = cache.path() / "channel.map";
        return std::filesystem::exists(path) ? QvTest::ReadFile(path) : "";
    }

    // ---- the rows every transport must pass ----

    // First run: 2; channel.map is written by the finish and then holds every
    // file with its kind; the copies have the source's times; the QR text has
    // its picture.
    void ExpectFirstRun()
    {
        PutChannel();
        EXPECT_EQ(Update(), QvCommon::enUpdateAction_ChannelStructureChanged);
        EXPECT_EQ(MapText(), "");
        Replicator().FinishUpdate();
        EXPECT_EQ(MapFile(), (std::set<std::string>{"main.chn 1", "sub.chn 1", "logo.png 2", "static.png 2",
                                                    "subpic.png 2", "hello local"}));
        EXPECT_EQ(Cached("main.chn"), kMainChannel);
        EXPECT_EQ(Cached("subpic.png"), "subpic 1");
        EXPECT_EQ(std::filesystem::last_write_time(CachedPath("logo.png")),
                  std::filesystem::last_write_time(SourceFolder() / "logo.png"));
        CStringA qr;
        ASSERT_TRUE(Replicator().GetLocalizedFileName("hello", qr));
        EXPECT_NE(QvTest::ReadFile(qr.GetString()).find("<svg"), std::string::npos);
        EXPECT_TRUE(flags.empty());
    }
    // Nothing changed: 0, and neither a file nor channel.map is touched.
    void ExpectNoChange()
    {
        const auto files = CacheFiles();
        const std::string map = MapText();
        EXPECT_EQ(Update(), QvCommon::enUpdateAction_NoChanges);
        EXPECT_EQ(CacheFiles(), files);
        EXPECT_EQ(MapText(), map);
    }
    // A monitored file changed: 1, its new bytes under the same cached name;
    // an unmonitored file is not looked at.
    void ExpectMonitoredFileChange()
    {
        const std::string name = CachedPath("logo.png");
        Put("logo.png", "logo 2");
        Put("static.png", "static 2");
        EXPECT_EQ(Update(), QvCommon::enUpdateAction_FilesInChannelChanged);
        EXPECT_EQ(CachedPath("logo.png"), name);
        EXPECT_EQ(Cached("logo.png"), "logo 2");
        EXPECT_EQ(Cached("static.png"), "static 1");
        EXPECT_TRUE(flags.empty());
    }

    QvTest::TempDir source;
    QvTest::TempDir cache;
    QvTest::CapturingLog log;
    ::testing::NiceMock<QvTest::MockPlayerEngine> engine;
    std::string channel;
    std::set<int> flags;
    bool noServer = false;
    std::map<std::string, int> versions;
    QvUtils::PlayerSettingsManager settings{(source.path() / "Quorvan.ini").wstring()};
    std::unique_ptr<QvReplicationUtils::IFileCopier> copier = [] {
        QvPlatform::Net::TransferOptions options;
        options.stallTimeoutMs = 2000;
        return QvReplicationUtils::Create_CReplicateGeneral(L"QvTest", L"", true, true, false, false, options);
    }();
    std::unique_ptr<QvCommon::CReplicator> replicator;
};

// The channel's folder behind a local HTTP server.
struct HttpChannel : ReplicatorFixture {
    explicit HttpChannel(std::vector<std::string> extraArguments = {})
    {
        std::vector<std::string> arguments{"--root", source.path().string(), "--mode-file", modeFile.string()};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        server = std::make_unique<LocalServer>("http_server.py", arguments);
        port = server->Port();
    }
    std::string SourceBase() const override { return "http://127.0.0.1:" + std::to_string(port) + "/ch"; }

    // A fault of the server for every request, or for one path.
    void SetMode(const std::string& mode) { QvTest::WriteFile(modeFile, mode); }
    void ClearMode() { std::filesystem::remove(modeFile); }
    std::vector<std::string> Gets() const { return server->JournalWhere("method", "GET"); }

    std::filesystem::path modeFile = source.path() / "mode";
    std::unique_ptr<LocalServer> server;
    int port = 0;
};

} // namespace QvTest
