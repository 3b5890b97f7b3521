// Channel branches: a BRANCH text naming a channel file or a predefined
// channel changes the channel of the player, or, in the screensaver, asks
// the player to fetch it; either way the choice is kept for the user.
#include "Lumivue/BranchManager.h"

#include "../Utils/GlobalsTestSupport.h"
#include "Common/update/MediaCacheManager.h"
#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ShapedObject.h"
#include "Lumivue/ProcessNotifications.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

// Each case starts with this channel in the settings, and expectations compare against it to show
// that a branch left the setting alone.
constexpr const wchar_t* kConfigured = L"http://server.example/qv/lobby.chn";
// Channel 3 of the installation's Quorvan.ini.
constexpr const char* kFixedChannel = "http://server.example/qv/fixed.chn";

class BranchChannels : public ::testing::Test {
protected:
    QvTest::Installation installation{"classic"};
    QvUtils::CGlobals globals;
    // NiceMock keeps the many GetChannel calls from warning; only SetChannel is checked, with an
    // EXPECT_CALL in each case.
    NiceMock<QvTest::MockPlayerEngine> engine;
    QvCommon::BranchManager manager;

    void SetUp() override
    {
        // The per-user store lives here; Begin deletes its QvInfo.ini so each case reads an empty
        // store.
        std::filesystem::create_directories(installation.Data() / "classic/store");
        QvCommon::InstallMediaCacheManager();
        globals.CreateManagers();
        manager.SetServices(&globals);
        // The engine is installed process-wide, so TearDown removes it before the mock is
        // destroyed.
        QvCommon::SetPlayerEngine(&engine);
    }
    void TearDown() override { QvCommon::SetPlayerEngine(nullptr); }

    // A fresh start for one case: the configured channel, an empty per-user
    // store, the window popped up, the engine playing current.
    void Begin(bool switcher, bool predefinedSwitcher, bool screensaver, const char* current)
    {
        // std::filesystem::remove returns false without throwing when the file is absent, as in
        // the first case.
        std::filesystem::remove(installation.Data() / "classic/store/QvInfo.ini");
        // The result is discarded; the call only resets what a previous case left behind.
        QvLumivue::TakeChannelSetByBranch();
        globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(kConfigured);
        globals.ConfigureChannelSwitcher = switcher;
        globals.ConfigureChannelSwitcherPredefinedChannels = predefinedSwitcher;
        globals.IsScreenSaver = screensaver;
        globals.PoppedUp = true;
        ::testing::Mock::VerifyAndClearExpectations(&engine);
        ON_CALL(engine, GetChannel()).WillByDefault(Return(CStringA(current)));
    }

    std::string SettingsChannel() const
    {
        return QvPlatform::WideToUtf8(globals.GetSettingsManager()->GetGeneralSettingsManager().GetChannelUnexpanded());
    }

    static std::string StoredChannel()
    {
        // The read fails on an empty store, so an empty string means no channel was stored.
        char channel[2100] = {};
        return QvUtils::ReadPredefinedChannel(channel, sizeof channel) ? channel : "";
    }

    static int StoredNumber()
    {
        // The -1 stays when the store holds no preferred predefined channel number.
        int number = -1;
        QvUtils::ReadPreferredPredefinedChannel(&number);
        return number;
    }

    void ClickObjectBranchingTo(const wchar_t* text)
    {
        // The object is made at run time with only branch content; it is branched with a null
        // window and null channel, so the branch text alone decides the outcome.
        auto object = std::make_shared<QvCommon::Object>();
        object->SetBranchContent(
            QvLib::ContentObjectBranch::CreateRunTime(std::make_shared<QvLib::Text>(CStringW(text))));
        manager.BranchByChannelId(nullptr, globals.IsScreenSaver, *object, nullptr);
    }
};

TEST_F(BranchChannels, AChannelFileBranchSwitchesThePlayerOrIsHandedToItByTheScreensaver)
{
    struct Case {
        const char* name;
        bool switcher;
        bool screensaver;
        const char* current;
        const char* target;
        const char* expected; // null: nothing changes
    } const cases[] = {
        {"switcher off", false, false, "/data/main.chn", "/srv/other.chn", nullptr},
        {"absolute path", true, false, "/data/main.chn", "/srv/other.chn", "/srv/other.chn"},
        {"beside a local channel", true, false, "/data/main.chn", "sub/other.chn", "/data/sub/other.chn"},
        {"beside a server channel", true, false, "http://server.example/qv/main.chn", "other.CHN",
         "http://server.example/qv/other.CHN"},
        {"web address", true, false, "/data/main.chn", "http://x.example/a.chn", "http://x.example/a.chn"},
        {"screensaver", true, true, "/data/main.chn", "other.chn", "/data/other.chn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(c.switcher, false, c.screensaver, c.current);
        // Only the player switches its own engine; the screensaver only hands the channel over.
        const bool playerSwitches = c.expected && !c.screensaver;
        // When nothing is expected, StrEq("") with Times(0) makes any SetChannel call fail the
        // case.
        EXPECT_CALL(engine, SetChannel(StrEq(c.expected ? c.expected : ""))).Times(playerSwitches ? 1 : 0);

        manager.Branch(nullptr, c.screensaver, CStringW(QvPlatform::Utf8ToWide(c.target).c_str()), 0, false);

        // The player changes its channel; the screensaver only asks the player.
        EXPECT_EQ(SettingsChannel(), playerSwitches ? c.expected : QvPlatform::WideToUtf8(kConfigured));
        // Begin sets PoppedUp to true; it is cleared only when the player itself switches.
        EXPECT_EQ(globals.PoppedUp, !playerSwitches);
        EXPECT_EQ(QvLumivue::TakeChannelSetByBranch(), c.expected && c.screensaver);
        // Both keep the choice for the user.
        EXPECT_EQ(StoredChannel(), c.expected ? c.expected : "");
        EXPECT_EQ(QvUtils::ReadChannelSetFromBranch(), c.expected != nullptr);
    }
}

TEST_F(BranchChannels, APredefinedChannelIsTakenWhenItIsAnotherThanTheOnePlaying)
{
    struct Case {
        const char* name;
        bool predefinedSwitcher;
        bool screensaver;
        const char* current;
        // "Channel ID 3" names channel 3 of Quorvan.ini, which is kFixedChannel. Without the
        // blank, the text is read as channel 0, which is not defined. The "already playing" case
        // shows that the text and the address playing are both matched without regard to case.
        const wchar_t* text;
        bool taken;
    } const cases[] = {
        {"switcher off", false, false, "/data/main.chn", L"Channel ID 3", false},
        {"player", true, false, "/data/main.chn", L"Channel ID 3", true},
        {"no blank: channel 0, not defined", true, false, "/data/main.chn", L"Channel ID3", false},
        {"already playing", true, false, "HTTP://SERVER.example/qv/fixed.chn", L"channel id 3", false},
        {"screensaver", true, true, "/data/main.chn", L"Channel ID 3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(true, c.predefinedSwitcher, c.screensaver, c.current);
        // SetChannel with the fixed channel is expected only when the player takes it; the
        // screensaver never calls the engine.
        EXPECT_CALL(engine, SetChannel(StrEq(kFixedChannel))).Times(c.taken && !c.screensaver ? 1 : 0);

        ClickObjectBranchingTo(c.text);

        // A predefined channel never rewrites the configured channel setting, unlike a
        // channel-file branch.
        EXPECT_EQ(SettingsChannel(), QvPlatform::WideToUtf8(kConfigured));
        EXPECT_EQ(globals.PoppedUp, !c.taken || c.screensaver);
        EXPECT_EQ(QvLumivue::TakeChannelSetByBranch(), c.taken && c.screensaver);
        // The store keeps the chosen number, 3; -1 means nothing was written.
        EXPECT_EQ(StoredNumber(), c.taken ? 3 : -1);
        EXPECT_EQ(QvUtils::ReadChannelSetFromBranch(), c.taken);
    }
}

} // namespace
