#include "Utils/PathUtils.h"
#include "Utils/Globals.h"

#include "Platform/Win/Encoding.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"

#include "CapturingLog.h"
#include "GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace QvUtils;
using QvTest::Installation;

namespace {

std::string Narrow(const std::wstring& text) { return QvPlatform::WideToUtf8(text); }

// A player whose identity the test sets: an empty installation with the
// player information collected once.
class ChannelParameters : public ::testing::Test {
protected:
    Installation installation;
    CGlobals globals;

    void SetUp() override
    {
        PlayerInfoManager& info = globals.GetPlayerInfo();
        info.SetUserName(L"Zoë #1&x=y");
        info.SetDomainName(L"CORP\\EAST");
        info.SetUserPrincipalName(L"zoe@corp.example");
        globals.CreateManagers();
        globals.ReadIniFile(globals.GetIniPath().c_str(), false);
    }

    void SetGeneral(const std::wstring& uniquePlayerId, const std::wstring& installationId, DWORD bits)
    {
        GeneralSettingsManager& general = globals.GetSettingsManager()->GetGeneralSettingsManager();
        GeneralSettings local = general.GetLocal();
        local.UniquePlayerId = uniquePlayerId;
        local.InstallationId = installationId;
        local.BitfieldParametersToAddToChannel = bits;
        general.SetLocal(local);
    }

    std::string Encoded(const std::wstring& value) const { return PercentEncodeQueryValue(Narrow(value)); }
};

TEST_F(ChannelParameters, ValuesArePercentEncodedAndKeepTheirQueryForm)
{
    EXPECT_EQ(PercentEncodeQueryValue("PLAYER 7&8=9#x?y+z%"), "PLAYER%207%268%3D9%23x%3Fy%2Bz%25");
    EXPECT_EQ(PercentEncodeQueryValue("Zoë\\"), "Zo%C3%AB%5C");
    // What a server reads unescaped today stays as it is.
    EXPECT_EQ(PercentEncodeQueryValue("10.0.0.1 1920:1080 ann@corp.example 6.1.0x64 a-b_c~d"),
              "10.0.0.1%201920:1080%20ann@corp.example%206.1.0x64%20a-b_c~d");
}

TEST_F(ChannelParameters, PairsFollowTheBitOrderWithQuestionMarkFirst)
{
    SetGeneral(L"ID 1", L"PC-42", 0);
    const PlayerInfoManager& info = globals.GetPlayerInfo();
    std::string addresses;
    const std::vector<std::wstring> list = info.GetIpAddresses();
    for (std::size_t i = 0; i < list.size(); ++i)
        addresses += "&IpAddress" + std::to_string(i) + "=" + Encoded(list[i]);

    struct Case {
        DWORD bits;
        std::string expected;
    } const cases[] = {
        {0x1, "?UniquePlayerId=ID%201"},
        {0x1 | 0x2, "?UniquePlayerId=ID%201" + addresses},
        {0x8, "?UserName=Zo%C3%AB%20%231%26x%3Dy"},
        {0x10, "?DomainName=CORP%5CEAST"},
        {0x20 | 0x1, "?UniquePlayerId=ID%201&InstallationId=PC-42"},
        {0x800, "?UserPrincipalName=zoe@corp.example"},
        {0x40, ""},
        {0x1000, ""},
        {0x80 | 0x100 | 0x200 | 0x400,
         "?SidUser=" + Encoded(info.GetUserSid()) + "&Version=" + Encoded(info.GetVersion()) +
             "&OS=" + Encoded(info.GetOsVersion()) + "&ScreenResolution=" + Encoded(info.GetScreenResolution())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(globals.BuildChannelParameterString(c.bits), c.expected) << std::hex << c.bits;

    // Every selected pair in the table's order.
    const std::string all = globals.BuildChannelParameterString(0xFFFFFFFF);
    std::vector<std::string> names;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('&', start + 1);
        const std::string pair = all.substr(start + 1, (end == std::string::npos ? all.size() : end) - start - 1);
        names.push_back(pair.substr(0, pair.find('=')));
        start = end == std::string::npos ? all.size() : end;
    }
    std::vector<std::string> expected = {"UniquePlayerId"};
    for (std::size_t i = 0; i < list.size(); ++i)
        expected.push_back("IpAddress" + std::to_string(i));
    for (const char* name : {"HostName", "UserName", "DomainName", "InstallationId", "SidUser", "Version", "OS",
                             "ScreenResolution", "UserPrincipalName"})
        expected.emplace_back(name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(all[0], '?');
}

TEST_F(ChannelParameters, EmptyOptionalValuesAreLeftOut)
{
    SetGeneral(L"", L"", 0);
    const std::string host = Encoded(globals.GetPlayerInfo().GetHostName());
    EXPECT_EQ(globals.BuildChannelParameterString(0x1 | 0x4), "?HostName=" + host);
    EXPECT_EQ(globals.BuildChannelParameterString(0x1 | 0x20), "");
}

TEST_F(ChannelParameters, UpdateKeepsTheTextForNoBitsAndLogsOnlyChanges)
{
    QvTest::CapturingLog log;
    SetGeneral(L"ID 1", L"", 0x1);
    globals.UpdateChannelParameters();
    EXPECT_EQ(globals.GetChannelParameterString(), "?UniquePlayerId=ID%201");
    globals.UpdateChannelParameters();
    EXPECT_THAT(log.Texts(), ::testing::ElementsAre("CGlobals::UpdateChannelParameters:Changed ChannelParameterString "
                                                    "= '?UniquePlayerId=ID%201'"));

    // No bits: the text stays as it was.
    SetGeneral(L"ID 2", L"", 0);
    globals.UpdateChannelParameters();
    EXPECT_EQ(globals.GetChannelParameterString(), "?UniquePlayerId=ID%201");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(ChannelParameters, AppendingPutsTheParametersInTheQueryBeforeAnyFragment)
{
    const char* unchanged[] = {"ftp://server.example/c.chn", "/srv/channels/c.chn", "\\\\share\\c.chn", "h", "",
                               "file:///srv/c.chn"};
    // Nothing to append yet.
    EXPECT_EQ(globals.AppendChannelParameterString("http://server.example/c.chn"), "http://server.example/c.chn");

    SetGeneral(L"ID 1", L"TV?2", 0x1 | 0x20);
    globals.UpdateChannelParameters();
    ASSERT_EQ(globals.GetChannelParameterString(), "?UniquePlayerId=ID%201&InstallationId=TV%3F2");

    struct Case {
        const char* address;
        std::string expected;
    } const cases[] = {
        {"http://server.example/c.chn", "http://server.example/c.chn?UniquePlayerId=ID%201&InstallationId=TV%3F2"},
        {"HTTPS://server.example/c.chn?x=1",
         "HTTPS://server.example/c.chn?x=1&UniquePlayerId=ID%201&InstallationId=TV%3F2"},
        {"http://server.example/c.chn#top",
         "http://server.example/c.chn?UniquePlayerId=ID%201&InstallationId=TV%3F2#top"},
        {"http://server.example/c.chn?x=1#a?b",
         "http://server.example/c.chn?x=1&UniquePlayerId=ID%201&InstallationId=TV%3F2#a?b"},
        // A '?' inside the fragment is no query.
        {"http://server.example/c.chn#a?b",
         "http://server.example/c.chn?UniquePlayerId=ID%201&InstallationId=TV%3F2#a?b"},
        {"http://server.example/dir/", "http://server.example/dir/?UniquePlayerId=ID%201&InstallationId=TV%3F2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(globals.AppendChannelParameterString(c.address), c.expected) << c.address;
    for (const char* address : unchanged)
        EXPECT_EQ(globals.AppendChannelParameterString(address), address);
    EXPECT_EQ(globals.AppendChannelParameterString(nullptr), "");
}

TEST_F(ChannelParameters, TheEngineAppendsWhileTheStringIsReplaced)
{
    const std::string address = "http://server.example/c.chn";
    SetGeneral(L"first-player-identity-0123456789", L"", 0x1);
    globals.UpdateChannelParameters();
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::thread engine([&] {
        while (!stop.load()) {
            const std::string result = globals.AppendChannelParameterString(address.c_str());
            if (result != address + "?UniquePlayerId=first-player-identity-0123456789" &&
                result != address + "?UniquePlayerId=second-player-identity-abcdefghijklmnopqrstuvwxyz")
                ++odd;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        SetGeneral(i % 2 ? L"first-player-identity-0123456789" : L"second-player-identity-abcdefghijklmnopqrstuvwxyz",
                   L"", 0x1);
        globals.UpdateChannelParameters();
    }
    stop = true;
    engine.join();
    EXPECT_EQ(odd.load(), 0);
}

TEST(StripUrlUserInfo, LeavesOutTheUserInformationOfAnAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://ann:secret@server.example/c.chn", "http://server.example/c.chn"},
        {"ftp://ann@server.example:21/c.chn?x=a@b", "ftp://server.example:21/c.chn?x=a@b"},
        {"http://server.example/c.chn#me@home", "http://server.example/c.chn#me@home"},
        {"http://a@b@server.example", "http://server.example"},
        {"/srv/ann@home/c.chn", "/srv/ann@home/c.chn"},
        {"", ""},
    };
    for (const auto& [channel, shown] : cases)
        EXPECT_EQ(StripUrlUserInfo(channel), shown) << channel;
}

// ---- the preferred channel ------------------------------------------------------------------------

class PreferredChannel : public ::testing::Test {
protected:
    Installation installation{"classic"};
    CGlobals globals;
    QvTest::CapturingLog log;

    void SetUp() override
    {
        std::filesystem::create_directories(installation.Data() / "classic/store");
        globals.CreateManagers();
    }
    std::wstring Channel() const
    {
        return globals.GetSettingsManager()->GetGeneralSettingsManager().GetChannelUnexpanded();
    }
};

TEST_F(PreferredChannel, ABranchChosenChannelOrPredefinedChannelOverrulesTheConfiguredOne)
{
    const std::wstring configured = L"http://server.example/qv/lobby.chn";
    struct Case {
        const char* name;
        bool switcher;
        bool predefinedSwitcher;
        const char* storedChannel; // null: none
        int storedNumber;          // -1: none
        bool fromBranch;
        std::wstring expected;
        std::string logLine;
    } const cases[] = {
        {"preferred channel", true, false, "http://pref.example/p.chn", -1, true, L"http://pref.example/p.chn",
         "PreferredChannel \"http://pref.example/p.chn\" overrules \"http://server.example/qv/lobby.chn\""},
        {"preferred channel before predefined", true, true, "http://pref.example/p.chn", 3, true,
         L"http://pref.example/p.chn",
         "PreferredChannel \"http://pref.example/p.chn\" overrules \"http://server.example/qv/lobby.chn\""},
        {"not set from a branch", true, true, "http://pref.example/p.chn", 3, false, configured, ""},
        {"switcher off", false, false, "http://pref.example/p.chn", 3, true, configured, ""},
        {"predefined channel", false, true, "http://pref.example/p.chn", 3, true, L"http://server.example/qv/fixed.chn",
         "PredefinedChannel \"http://server.example/qv/fixed.chn\" overrules \"http://server.example/qv/lobby.chn\""},
        {"unknown predefined channel", false, true, nullptr, 5, true, configured, ""},
        {"credentials stay out of the log", true, false, "http://ann:pw@pref.example/p.chn", -1, true,
         L"http://ann:pw@pref.example/p.chn",
         "PreferredChannel \"http://pref.example/p.chn\" overrules \"http://server.example/qv/lobby.chn\""},
        {"nothing stored", true, true, nullptr, -1, true, configured, ""},
    };
    const std::filesystem::path store = installation.Data() / "classic/store/QvInfo.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(store);
        globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(configured);
        if (c.storedChannel) WritePredefinedChannelFromBranch(c.storedChannel);
        if (c.storedNumber >= 0) WritePreferredPredefinedChannelFromBranch(c.storedNumber);
        if (!c.fromBranch) ClearChannelSetFromBranch();
        globals.ConfigureChannelSwitcher = c.switcher;
        globals.ConfigureChannelSwitcherPredefinedChannels = c.predefinedSwitcher;
        log.Clear();

        EXPECT_EQ(globals.ApplyPreferredChannel(), c.expected != configured);
        EXPECT_EQ(Channel(), c.expected);
        if (c.logLine.empty())
            EXPECT_TRUE(log.lines.empty());
        else
            EXPECT_THAT(log.Texts(), ::testing::ElementsAre(c.logLine));
    }
}

} // namespace
