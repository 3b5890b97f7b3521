// The classic engine without its monitor thread: the error list, the update
// step and the replicator queries, with a scripted replicator.
#include "Common/update/ClassicPlayerEngine.h"

#include "Common/update/FileCopier.h"
#include "Common/update/PlayerEngineFactory.h"
#include "NotifyWindow.h"
#include "Platform/Profile/PrivateProfile.h"
#include "ScriptedReplicator.h"
#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using QvCommon::CPlayerEngine;
using QvTest::ReplicatorJournal;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// GetErrors appends each kept text plus CRLF to what the string already holds. When no error was
// shown, it answers false and appends nothing. Up to five distinct texts are kept, oldest first. A
// repeat moves to the end without pushing out another text, so 1..5 then 2 lists 1, 3, 4, 5, 2.
TEST(ClassicPlayerEngineErrors, KeepTheLastFiveDistinctTextsMostRecentLast)
{
    struct Case {
        const char* name;
        std::vector<const char*> shown;
        const char* listed; // null: GetErrors answers false
    };
    const Case cases[] = {
        {"none", {}, nullptr},
        {"one", {"disk full"}, "disk full\r\n"},
        {"six distinct keep the last five", {"1", "2", "3", "4", "5", "6"}, "2\r\n3\r\n4\r\n5\r\n6\r\n"},
        {"a repeated text moves to the end", {"1", "2", "3", "1"}, "2\r\n3\r\n1\r\n"},
        {"a repeat in a full list drops nothing", {"1", "2", "3", "4", "5", "2"}, "1\r\n3\r\n4\r\n5\r\n2\r\n"},
        {"texts differing in case are distinct", {"Timeout", "timeout"}, "Timeout\r\ntimeout\r\n"},
    };
    // One journal serves every case, but each case builds its own engine, so no error list carries
    // over.
    ReplicatorJournal journal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayerEngine engine(journal.Factory());
        for (const char* text : c.shown)
            engine.DisplayError(text);
        CStringA texts("before\r\n");
        EXPECT_EQ(engine.GetErrors(texts), c.listed != nullptr);
        EXPECT_EQ(std::string(texts.GetString()), std::string("before\r\n") + (c.listed ? c.listed : ""));
    }
}

TEST(ClassicPlayerEngineErrors, TheEngineIsTheLoggersSinkWhileItLives)
{
    std::unique_ptr<QvUtils::ILog> logger(QvUtils::CreateLog(nullptr, false, 0));
    // Installs a real logger as the global log and keeps the previous one to restore at the end.
    QvUtils::ILog* const previous = std::exchange(g_pLog, logger.get());
    ReplicatorJournal journal;
    {
        CPlayerEngine engine(journal.Factory());
        // Only the error-flagged line reaches the engine's list; the replicator-flagged one does
        // not.
        g_pLog->Write(QvUtils::LOGFLAG_ERROR, "Cannot reach the server");
        g_pLog->Write(QvUtils::LOGFLAG_REPLICATOR, "not an error");
        CStringA texts;
        ASSERT_TRUE(engine.GetErrors(texts));
        EXPECT_EQ(std::string(texts.GetString()), "Cannot reach the server\r\n");
    }
    // The engine is gone: an error now must not reach it.
    g_pLog->Write(QvUtils::LOGFLAG_ERROR, "after the engine");
    // Restored while logger still exists, so the global never points at a destroyed logger.
    g_pLog = previous;
}

class ClassicEngine : public ::testing::Test {
protected:
    // Reads a settings file from the temporary folder and sets local addresses for the settings
    // and templates, which the journal's expected calls then repeat word for word.
    void SetUp() override
    {
        General().ReadIni(m_settings.GetIniPath().c_str());
        ASSERT_FALSE(General().GetSettingsXmlPath().empty());
        QvUtils::GeneralSettings local = General().GetLocal();
        local.ConfigQuorvanIniLocation = L"http://127.0.0.1:1/PlayerSettings.php?domainId=7";
        local.AlertTemplateUrl = L"http://127.0.0.1:1/templates.zip";
        General().SetLocal(local);
        m_engine.SetSettingsManager(&m_settings);
    }
    QvUtils::GeneralSettingsManager& General() { return m_settings.GetGeneralSettingsManager(); }
    std::string SettingsXml() { return QvPlatform::WideToUtf8(General().GetSettingsXmlPath()); }
    std::string ProgramData() { return QvPlatform::WideToUtf8(General().GetProgramDataFolder()); }

    QvTest::TempDir m_dir;
    QvUtils::PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
    ReplicatorJournal m_journal;
    // Declared after the journal, so the engine is built from the journal's factory and destroyed
    // before it.
    CPlayerEngine m_engine{m_journal.Factory()};
};

// Counts the reloads of settings.xml.
struct ReloadCounter : QvUtils::ISettingsObserver {
    int reloads = 0;
    void OnSettingsChanged() override { ++reloads; }
};

TEST_F(ClassicEngine, UpdateRefreshesSettingsThenTemplatesThenReplicates)
{
    // Before CreateReplicator, Update has nothing to run and answers no changes without touching
    // the journal.
    EXPECT_EQ(m_engine.Update(1), QvCommon::enUpdateAction_NoChanges) << "no replicator yet";
    EXPECT_TRUE(m_journal.Calls().empty());

    ReloadCounter counter;
    m_settings.AddListener(&counter);
    m_engine.CreateReplicator();
    // Clearing drops the creation entry, so only the update's calls are checked.
    m_journal.Clear();
    m_journal.result = QvCommon::enUpdateAction_ChannelStructureChanged;
    EXPECT_EQ(m_engine.Update(1), QvCommon::enUpdateAction_ChannelStructureChanged);
    // The settings file goes to settings.xml, then the templates go to the program data folder,
    // then the replicator's Update gets the same argument.
    EXPECT_THAT(
        m_journal.Calls(),
        ElementsAre("UpdateServerSettingsFile http://127.0.0.1:1/PlayerSettings.php?domainId=7 " + SettingsXml(),
                    "UpdateTemplates http://127.0.0.1:1/templates.zip " + ProgramData(), "Update(1)"));
    EXPECT_EQ(counter.reloads, 0) << "settings.xml did not change";

    // A new settings.xml is read again; without a template address no template is fetched.
    QvUtils::GeneralSettings local = General().GetLocal();
    local.AlertTemplateUrl.clear();
    General().SetLocal(local);
    // The scripted replicator now reports a new settings.xml, so listeners are told once; the
    // empty template address makes Update skip the templates step.
    m_journal.settingsChanged = true;
    m_journal.result = QvCommon::enUpdateAction_FilesInChannelChanged;
    m_journal.Clear();
    QvTest::CapturingLog log;
    EXPECT_EQ(m_engine.Update(0), QvCommon::enUpdateAction_FilesInChannelChanged);
    EXPECT_THAT(
        m_journal.Calls(),
        ElementsAre("UpdateServerSettingsFile http://127.0.0.1:1/PlayerSettings.php?domainId=7 " + SettingsXml(),
                    "Update(0)"));
    EXPECT_EQ(counter.reloads, 1);
    EXPECT_THAT(log.Texts(), Contains("CPlayerEngine::ServerSettingsUpdated"));
}

// An engine that records the player-state flags it drops.
class FlagRecordingEngine final : public CPlayerEngine {
public:
    using CPlayerEngine::CPlayerEngine;
    // Records the flag instead of acting on it.
    void ResetStateFlag(int flag) override { resets.push_back(flag); }
    std::vector<int> resets;
};

TEST_F(ClassicEngine, AnExceptionInTheReplicationIsAFailureNotNoChange)
{
    FlagRecordingEngine engine(m_journal.Factory());
    engine.SetSettingsManager(&m_settings);
    engine.CreateReplicator();
    m_journal.throws = true;
    QvTest::CapturingLog log;
    // An exception from the replicator becomes an error result and a logged crash line, and the
    // downloading state flag is dropped.
    EXPECT_EQ(engine.Update(0), QvCommon::enUpdateAction_Error);
    EXPECT_THAT(log.Texts(), Contains("Crash in pIReplicator->Update()"));
    EXPECT_EQ(engine.resets, std::vector<int>{QvCommon::enPlayerStateDownloading});

    // The replicator stays: the next update runs it again.
    m_journal.throws = false;
    m_journal.result = QvCommon::enUpdateAction_FilesInChannelChanged;
    EXPECT_EQ(engine.Update(0), QvCommon::enUpdateAction_FilesInChannelChanged);
}

TEST_F(ClassicEngine, ChannelFileLocationsAreResolvedThroughTheReplicator)
{
    CStringA local("untouched");
    // With no replicator the location is empty and the output string keeps its old value.
    EXPECT_EQ(m_engine.ResolveChannelFileLocation("a.chn", "http://h/main.chn", false), "");
    EXPECT_FALSE(m_engine.GetLocalChannelFile("a.chn", nullptr, local, false));
    EXPECT_EQ(local, "untouched");

    m_engine.CreateReplicator();
    struct Case {
        const char* parent;
        bool subchannel;
        const char* location;
    };
    // A null or empty parent gives the plain name whatever the sub-channel flag says. With a
    // parent, the scripted replicator's text shows which of its two resolutions the engine chose.
    const Case cases[] = {
        {nullptr, false, "a.chn"},
        {"", true, "a.chn"},
        {"http://h/main.chn", false, "file a.chn of http://h/main.chn"},
        {"http://h/main.chn", true, "sub-channel a.chn of http://h/main.chn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.parent ? c.parent : "(none)") << " " << c.subchannel);
        EXPECT_EQ(m_engine.ResolveChannelFileLocation("a.chn", c.parent, c.subchannel), c.location);
        // The journal's cache knows only the resolved location, so GetLocalChannelFile succeeds
        // only if it looks up the same text ResolveChannelFileLocation gave.
        m_journal.cached = {{c.location, "/cache/x.chn"}};
        CStringA file;
        EXPECT_TRUE(m_engine.GetLocalChannelFile("a.chn", c.parent, file, c.subchannel));
        EXPECT_EQ(file, "/cache/x.chn");
        m_journal.cached.clear();
        EXPECT_FALSE(m_engine.GetLocalChannelFile("a.chn", c.parent, file, c.subchannel));
    }
}

TEST_F(ClassicEngine, QueriesAndFinishUpdateGoToTheReplicatorWhenThereIsOne)
{
    // Without a replicator both queries answer false and FinishUpdate records nothing.
    EXPECT_FALSE(m_engine.IsServerSettingsFileUpdated());
    EXPECT_FALSE(m_engine.IsChannelMapUpdated());
    m_engine.FinishUpdate();
    EXPECT_TRUE(m_journal.Calls().empty());

    m_engine.CreateReplicator();
    m_journal.Clear();
    m_journal.settingsChanged = true;
    m_journal.channelMapChanged = true;
    QvTest::CapturingLog log;
    EXPECT_TRUE(m_engine.IsServerSettingsFileUpdated());
    EXPECT_TRUE(m_engine.IsChannelMapUpdated());
    EXPECT_THAT(log.Texts(), Contains("IsChannelMapUpdated::Channelmap has changed"));
    m_engine.FinishUpdate();
    // IsServerSettingsFileUpdated is passed the settings.xml path, and FinishUpdate reaches the
    // replicator once.
    EXPECT_THAT(m_journal.Calls(), ElementsAre("IsServerSettingsFileUpdated " + SettingsXml(), "FinishUpdate"));
}

TEST_F(ClassicEngine, ANewReplicatorReplacesTheOldOneWithTheCopierAndSettings)
{
    // SetChannel makes a copier and the first replicator, which receives that copier and the
    // engine's settings.
    m_engine.SetChannel((m_dir / "Quorvan.ini").c_str()); // makes the copier and replicator #1
    ASSERT_NE(m_engine.GetFileCopier(), nullptr);
    EXPECT_EQ(m_journal.copier, m_engine.GetFileCopier());
    EXPECT_EQ(m_journal.settings, &m_settings);
    m_engine.CreateReplicator();
    // The old replicator is destroyed before the second one is made.
    EXPECT_THAT(m_journal.Calls(), ElementsAre("made #1", "destroyed #1", "made #2"));
}

TEST_F(ClassicEngine, ClearChannelOverrideLetsTheLocalChannelApply)
{
    QvUtils::GeneralSettings local = General().GetLocal();
    local.Channel = L"http://local/c.chn";
    General().SetLocal(local);
    auto override = std::make_unique<QvUtils::GeneralSettings>();
    override->Channel = L"http://server/c.chn";
    override->AlertTemplateUrl = L"http://server/t.zip";
    General().SetOverride(std::move(override));
    // The override's channel wins over the local one.
    EXPECT_EQ(m_engine.GetChannel(), "http://server/c.chn");

    // Only the channel is taken out of the override; its template address still applies.
    m_engine.ClearChannelOverride();
    EXPECT_EQ(m_engine.GetChannel(), "http://local/c.chn");
    EXPECT_EQ(General().GetAlertTemplateUrl(), L"http://server/t.zip") << "the rest of the override stays";
}

int ReadIniEnableWinHttp()
{
    // Reads EnableWinHttp straight from the global ini file, with -1 when the key is absent.
    return static_cast<int>(GetPrivateProfileIntW(L"General", L"EnableWinHttp", -1,
                                                  QvPlatform::Utf8ToWide(g_Globals.GetIniPath()).c_str()));
}

TEST_F(ClassicEngine, TheCopiersHttpChoiceIsWrittenBackWhenTheEngineGoes)
{
    QvUtils::GeneralSettings local = General().GetLocal();
    local.EnableWinHttp = true;
    local.UseCentralConfigLocation = true;
    General().SetLocal(local);
    {
        CPlayerEngine engine(m_journal.Factory());
        engine.SetSettingsManager(&m_settings);
        engine.SetChannel("http://127.0.0.1:1/c.chn");
        ASSERT_NE(engine.GetFileCopier(), nullptr);
        // The setting changes meanwhile; the copier still uses the WinHTTP-style transport.
        local.EnableWinHttp = false;
        General().SetLocal(local);
        // Nothing is written to the ini while the engine lives.
        EXPECT_EQ(ReadIniEnableWinHttp(), -1);
    }
    // When the engine goes, the copier's choice, made while the setting was on, is written back to
    // the settings and to the ini as 1.
    EXPECT_TRUE(General().GetEnableWinHttp());
    EXPECT_EQ(ReadIniEnableWinHttp(), 1);
}

TEST(PlayerEngineFactory, MakesAClassicEngineThatReplicatesItsChannel)
{
    QvTest::TempDir source;
    QvTest::TempDir cache;
    // A one-slide channel that names logo.png, which sits beside it in the source folder.
    const std::string channelText = "CHNL 1003\nSLIDE \"one\"\nBIMAGE \"logo.png\"\nRECTANGLE 0 0 10 10\nEND\n";
    QvTest::WriteFile(source / "main.chn", channelText);
    QvTest::WriteFile(source / "logo.png", "logo");
    const std::string channel = (source / "main.chn").string();
    QvUtils::PlayerSettingsManager settings((source / "Quorvan.ini").wstring());
    settings.GetGeneralSettingsManager().SetChannel(QvPlatform::Utf8ToWide(channel));

    // Both values of the running flag are stored in the settings and logged.
    for (bool playerRunning : {true, false}) {
        QvTest::CapturingLog log;
        EXPECT_NE(QvCommon::CreatePlayerEngine(settings, playerRunning), nullptr);
        EXPECT_EQ(settings.PlayerRunsReplicatorForScreensaver.load(), playerRunning);
        EXPECT_THAT(log.Texts(), Contains("PlayerRunsReplicatorForScreensaver = " + std::to_string(playerRunning)));
    }

    const std::unique_ptr<CPlayerEngine> engine = QvCommon::CreatePlayerEngine(settings, false);
    const HWND window = QvTest::CreateNotifyWindow();
    engine->SetNotifyWindow(window, QvUtils::QV_READSLIDES);
    // Replicates from the source channel into the temporary cache.
    engine->Set(L"", channel.c_str(), cache.path().c_str());
    // The first update fills the empty cache, so the channel structure counts as changed.
    EXPECT_EQ(engine->Update(0), QvCommon::enUpdateAction_ChannelStructureChanged);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE) << "the rebuild shows the download status";
    EXPECT_EQ(msg.wParam, 0u);
    // No second message is queued.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
    // After FinishUpdate, the cached copy of the channel holds the source text, and a second
    // update finds nothing new.
    engine->FinishUpdate();
    CStringA local;
    ASSERT_TRUE(engine->GetLocalChannelFile(channel.c_str(), nullptr, local, false));
    EXPECT_EQ(QvTest::ReadFile(local.GetString()), channelText);
    EXPECT_EQ(engine->Update(0), QvCommon::enUpdateAction_NoChanges);
}

} // namespace
