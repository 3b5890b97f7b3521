#include "Utils/ConfigJson.h"

#include "Platform/Win/Encoding.h"
#include "Utils/IniSettings.h"
#include "Utils/Log.h"

#include "CapturingLog.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

// The records config.json fills, as a settings manager starts them.
struct Records {
    OrvexSettings orvex;
    GeneralSettings general;
    PlayerSectionRecord player;
    ScreenSaverRecord screenSaver;
    DWORD logFlags = 0x5;
    AlertLevelMap alertLevels;

    CloudBaseRecords Refs() { return {orvex, general, player, screenSaver, logFlags, alertLevels}; }
};

std::wstring Fixture() { return QvTest::DataPath("config/config.json").wstring(); }

void ReadText(const std::string& json, Records& records)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "config.json", json);
    ReadConfigJson((dir / "config.json").wstring(), records.Refs());
}

template <class T> std::string Show(const Nullable<T>& value)
{
    return value.HasValue() ? std::to_string(static_cast<long long>(value.GetValue())) : "unset";
}

std::vector<int> Rect(const QvCommon::AlertLevel& level) { return {level.Left, level.Top, level.Right, level.Bottom}; }

struct stat StatOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st;
}

// ---- reading ---------------------------------------------------------------------------------------------

TEST(ConfigJson, FixtureFillsEveryRecord)
{
    CapturingLog log;
    Records r;
    r.general.RestartTimes = {{1, 0}}; // from an earlier source: kept, the file's are appended
    EXPECT_FALSE(ReadConfigJson(Fixture(), r.Refs()));

    EXPECT_EQ(r.orvex.GetApiUrl(), L"https://{TenantId}.api.orvex.example/v2");
    EXPECT_TRUE(r.orvex.GetUseUserAuthentication());
    EXPECT_FALSE(r.orvex.GetIsUserMode());
    EXPECT_EQ(r.orvex.GetUpdateIntervalInfo(), 15u);
    EXPECT_EQ(r.orvex.GetPusherUrl(), L"wss://push.orvex.example/app");
    EXPECT_TRUE(r.orvex.HasConfiguredCredentialKey());

    const GeneralSettings& g = r.general;
    EXPECT_EQ(g.GlobalObjectTimeToLive, 90);
    EXPECT_EQ(g.InstallationId, L"tv-Hall-Ü1"); // stored as written
    EXPECT_EQ(g.PlayerKind, PLAYER_KIND_TV);
    EXPECT_EQ(g.UseEdgeChromium, Nullable<bool>(true));
    EXPECT_EQ(g.BrowserIsInteractive, Nullable<bool>(false)); // "yes" is not JSON true
    EXPECT_EQ(g.UserAgentString, L"OrvexPlayer/3.1 (Linux)");
    EXPECT_TRUE(g.ChangeUserAgentString);
    EXPECT_EQ(g.RestartTimes, (std::vector<RestartTime>{{1, 0}, {4, 15}, {23, 59}}));
    EXPECT_EQ(g.AspectRatioWidth, 16);
    EXPECT_EQ(g.AspectRatioHeight, 10);
    EXPECT_EQ(g.GetReplicationCachingPeriod(), Nullable<int>(12));
    EXPECT_EQ(g.GetProgressBarHeight(), 8);

    const PlayerSectionRecord& p = r.player;
    EXPECT_TRUE(p.ConfirmExit);
    EXPECT_EQ(p.OnSelectivePopupOnlyShowHighPrioritySlides, Nullable<bool>(true));
    EXPECT_EQ(p.RetractPopupWhenAlertHasGone, Nullable<bool>(true));
    EXPECT_EQ((std::vector<std::string>{Show(p.X), Show(p.Y), Show(p.W), Show(p.H)}),
              (std::vector<std::string>{"-8", "24", "1280", "720"}));
    EXPECT_EQ(p.EnableDesktopBackgroundImages, Nullable<bool>(true));
    EXPECT_EQ(p.EnableLockedScreenImages, Nullable<bool>(false));
    EXPECT_EQ(p.ShowToolbar, Nullable<bool>(true));
    EXPECT_EQ(p.Style, Nullable<PlayerWindowStyle>(NS_FULLSCREEN));
    EXPECT_EQ(p.ShowOptionDisableScreensaver, Nullable<bool>(true));
    EXPECT_EQ(p.ShowOptionStartScreensaver, Nullable<bool>(false));
    EXPECT_EQ(p.PlayerMayExit, Nullable<bool>(false));
    EXPECT_FALSE(p.ShowTrayIcon.HasValue()); // 1 is not a JSON boolean
    EXPECT_FALSE(p.Popup.HasValue());

    EXPECT_EQ(r.screenSaver.SecsUpdateInterval, Nullable<int>(300));
    EXPECT_EQ(r.screenSaver.InteractiveScreensaver, Nullable<bool>(false));
    EXPECT_EQ(r.logFlags, LOGFLAG_KEEP | LOGFLAG_TIMING);

    ASSERT_EQ(r.alertLevels.size(), 2u);
    EXPECT_EQ(Rect(*r.alertLevels.at(L"default")), (std::vector<int>{0, 0, 100, 100}));
    EXPECT_EQ(Rect(*r.alertLevels.at(L"urgent")), (std::vector<int>{10, 20, 0, 90})); // "90" is no integer

    // Nothing of the file reaches the log, the credential key least of all.
    EXPECT_TRUE(log.lines.empty());
}

TEST(ConfigJson, AFileWithOnlyTheServiceObject)
{
    Records r;
    ReadText(R"({"orvex": {"api_url": "https://api.example/", "is_user_mode": true}})", r);
    EXPECT_EQ(r.orvex.GetApiUrl(), L"https://api.example/");
    EXPECT_TRUE(r.orvex.GetIsUserMode());
    EXPECT_FALSE(r.orvex.GetUseUserAuthentication());
    EXPECT_FALSE(r.orvex.HasConfiguredCredentialKey());

    const Records fresh;
    EXPECT_EQ(r.general.InstallationId, fresh.general.InstallationId);
    EXPECT_EQ(r.general.PlayerKind, fresh.general.PlayerKind);
    EXPECT_EQ(r.general.UserAgentString, fresh.general.UserAgentString);
    EXPECT_FALSE(r.general.UseEdgeChromium.HasValue());
    EXPECT_FALSE(r.general.GetReplicationCachingPeriod().HasValue());
    EXPECT_FALSE(r.player.ConfirmExit);
    EXPECT_FALSE(r.player.Style.HasValue());
    EXPECT_FALSE(r.screenSaver.SecsUpdateInterval.HasValue());
    EXPECT_EQ(r.logFlags, 0x5u);
    EXPECT_TRUE(r.alertLevels.empty());
}

TEST(ConfigJson, AnEmptyPlayerObject)
{
    Records r;
    ReadText(R"({"player": {}})", r);
    EXPECT_TRUE(r.player.ConfirmExit);
    EXPECT_EQ(r.player.OnSelectivePopupOnlyShowHighPrioritySlides, Nullable<bool>(true));
    EXPECT_EQ(r.player.RetractPopupWhenAlertHasGone, Nullable<bool>(true));
    const PlayerSectionRecord& p = r.player;
    for (const Nullable<bool>* flag :
         {&p.ShowToolbar, &p.PlayerMayExit, &p.ShowTrayIcon, &p.EnableDesktopBackgroundImages,
          &p.EnableLockedScreenImages, &p.ShowOptionStartScreensaver, &p.ShowOptionDisableScreensaver})
        EXPECT_FALSE(flag->HasValue());
    EXPECT_FALSE(p.X.HasValue() || p.Y.HasValue() || p.W.HasValue() || p.H.HasValue() || p.Style.HasValue());

    // Only the position members that are there are set.
    Records partial;
    ReadText(R"({"player": {"position": {"y": 5, "width": 1.5, "height": "7"}}})", partial);
    EXPECT_EQ((std::vector<std::string>{Show(partial.player.X), Show(partial.player.Y), Show(partial.player.W),
                                        Show(partial.player.H)}),
              (std::vector<std::string>{"unset", "5", "unset", "unset"}));
}

TEST(ConfigJson, WindowStyles)
{
    const std::vector<std::pair<std::string, PlayerWindowStyle>> cases = {
        {R"("floating")", NS_FLOATING}, {R"("fullscreen")", NS_FULLSCREEN},
        {R"("in_place")", NS_INPLACE},  {R"("Floating")", NS_INPLACE},
        {R"("")", NS_INPLACE},          {R"("docked")", NS_INPLACE},
    };
    for (const auto& [text, style] : cases) {
        Records r;
        ReadText(R"({"player": {"window_style": )" + text + "}}", r);
        EXPECT_EQ(r.player.Style, Nullable<PlayerWindowStyle>(style)) << text;
    }
    Records notText;
    ReadText(R"({"player": {"window_style": 2}})", notText);
    EXPECT_FALSE(notText.player.Style.HasValue());
}

TEST(ConfigJson, PlayerKinds)
{
    const std::vector<std::tuple<std::string, int, int>> cases = {
        // text, kind before, kind after
        {"Tv", 1, 2},        {"lobby-tv-3", 1, 2}, {"TVP", 1, 3}, {"tvp-pc", 3, 1},
        {"PC and TV", 2, 1}, {"kiosk", 3, 3},      {"", 2, 2},
    };
    for (const auto& [text, before, after] : cases) {
        Records r;
        r.general.PlayerKind = before;
        ReadText(R"({"general": {"kind": ")" + text + R"("}})", r);
        EXPECT_EQ(r.general.PlayerKind, after) << text;
    }
}

TEST(ConfigJson, Logging)
{
    const std::vector<std::pair<std::string, DWORD>> cases = {
        {R"(["logflag_timing"])", LOGFLAG_TIMING},
        {R"(["LOGFLAG_TIMING", "LOGFLAG_NOSUCH", "timing"])", LOGFLAG_TIMING},
        {R"([])", 0},
        {R"(["LogFlag_Keep", "LOGFLAG_WALLPAPER_LOCK_SCREEN", "LOGFLAG_VEYRAND", true])",
         LOGFLAG_KEEP | LOGFLAG_WALLPAPER_LOCK_SCREEN | LOGFLAG_VEYRAND},
        {R"("LOGFLAG_TIMING")", 0x5}, // not an array: the mask stays
        {R"({"LOGFLAG_TIMING": 1})", 0x5},
    };
    for (const auto& [logging, mask] : cases) {
        Records r;
        ReadText(R"({"logging": )" + logging + "}", r);
        EXPECT_EQ(r.logFlags, mask) << logging;
    }
    // Every category name is known.
    std::string all = "[";
    DWORD expected = 0;
    for (const LogCategoryName& category : LogCategoryNames()) {
        all += std::string(all.size() > 1 ? "," : "") + "\"" + category.Name + "\"";
        expected |= category.Bit;
    }
    Records r;
    ReadText(R"({"logging": )" + all + "]}", r);
    EXPECT_EQ(r.logFlags, expected);
}

TEST(ConfigJson, AlertLevels)
{
    Records r;
    r.alertLevels[L"kept"] = MakeAlertLevel();
    ReadText(R"({"alert_levels": [
        {"name": "a", "position": {"left": 1, "top": 2, "right": 3, "bottom": 4}},
        {"name": "nopos"},
        {"name": "a", "position": {"right": 30}},
        {"position": {"left": 9}, "name": "b"},
        {"name": "c", "position": [1, 2, 3, 4]},
        {"name": 5, "position": {}},
        {"name": "d", "position": {"left": -1, "top": 2.5, "right": null, "bottom": 4294967296}}
    ]})",
             r);
    std::vector<std::wstring> names;
    for (const auto& [name, level] : r.alertLevels)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b", L"d", L"kept"}));
    EXPECT_EQ(Rect(*r.alertLevels.at(L"a")), (std::vector<int>{0, 0, 30, 0})); // the later one
    EXPECT_EQ(Rect(*r.alertLevels.at(L"b")), (std::vector<int>{9, 0, 0, 0}));
    EXPECT_EQ(Rect(*r.alertLevels.at(L"d")), (std::vector<int>{-1, 0, 0, 0}));
}

TEST(ConfigJson, MembersOfAnotherKindArePassedOver)
{
    Records r;
    r.general.GlobalObjectTimeToLive = 61;
    ReadText(R"({
        "orvex": {"api_url": 5, "use_user_authentication": 1, "is_user_mode": "true",
                  "update_interval_info": -1, "pusher_url": null, "credential_key": 1234567890123456},
        "general": {"global_object_time_to_live": 1.5, "installation_id": ["x"], "use_edge_chromium": "yes",
                    "update_interval": 4294967296, "replication_caching_period": "12",
                    "progress_bar_height": 1e1, "restart_times": "06:00", "aspect_ratio": [16, 9]},
        "screensaver": {"is_interactive": 1},
        "player": [1],
        "alert_levels": {"name": "x"}
    })",
             r);
    EXPECT_EQ(r.orvex.GetApiUrl(), L"");
    EXPECT_FALSE(r.orvex.GetUseUserAuthentication());
    EXPECT_FALSE(r.orvex.GetIsUserMode());
    EXPECT_EQ(r.orvex.GetUpdateIntervalInfo(), 0u);
    EXPECT_FALSE(r.orvex.HasConfiguredCredentialKey());
    EXPECT_EQ(r.general.GlobalObjectTimeToLive, 61);
    EXPECT_EQ(r.general.InstallationId, L"");
    EXPECT_EQ(r.general.UseEdgeChromium, Nullable<bool>(false)); // a flag that is always set
    EXPECT_FALSE(r.screenSaver.SecsUpdateInterval.HasValue());
    EXPECT_FALSE(r.general.GetReplicationCachingPeriod().HasValue());
    EXPECT_EQ(r.general.GetProgressBarHeight(), 20);
    EXPECT_TRUE(r.general.RestartTimes.empty());
    EXPECT_EQ(r.general.AspectRatioWidth, 4);
    EXPECT_EQ(r.screenSaver.InteractiveScreensaver, Nullable<bool>(false));
    EXPECT_FALSE(r.player.ConfirmExit);
    EXPECT_TRUE(r.alertLevels.empty());

    // "orvex" of another kind is passed over as a whole; a repeated member leaves its last value.
    Records repeated;
    ReadText(R"({"orvex": [], "orvex": {"pusher_url": "wss://a/"}, "orvex": {"pusher_url": "wss://b/"}})", repeated);
    EXPECT_EQ(repeated.orvex.GetPusherUrl(), L"wss://b/");
}

TEST(ConfigJson, EncodingsAreDetected)
{
    const std::u32string text = U"{\"orvex\": {\"api_url\": \"https://bühne.example/✓\U0001F600\"}}";
    const auto encode = [&text](int unit, bool bigEndian, bool mark) {
        std::u32string all = (mark ? std::u32string(1, U'\uFEFF') : std::u32string()) + text;
        std::string bytes;
        const auto put = [&](std::uint32_t value) {
            for (int i = 0; i < unit; ++i) {
                const int shift = bigEndian ? 8 * (unit - 1 - i) : 8 * i;
                bytes += static_cast<char>((value >> shift) & 0xFF);
            }
        };
        for (const char32_t c : all) {
            if (unit == 2 && c > 0xFFFF) {
                put(0xD800 + ((c - 0x10000) >> 10));
                put(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put(c);
            }
        }
        return bytes;
    };
    std::u32string utf32 = text;
    std::wstring wide(utf32.begin(), utf32.end());
    const std::string utf8 = QvPlatform::WideToUtf8(wide);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"utf-8", utf8},
        {"utf-8 with mark", "\xEF\xBB\xBF" + utf8},
        {"utf-16le with mark", encode(2, false, true)},
        {"utf-16be with mark", encode(2, true, true)},
        {"utf-16le", encode(2, false, false)},
        {"utf-16be", encode(2, true, false)},
        {"utf-32le with mark", encode(4, false, true)},
        {"utf-32be", encode(4, true, false)},
    };
    for (const auto& [name, bytes] : files) {
        Records r;
        ReadText(bytes, r);
        EXPECT_EQ(r.orvex.GetApiUrl(), L"https://bühne.example/✓\U0001F600") << name;
    }
    // Bytes that are no UTF-8 make the document unreadable, as any malformed one.
    Records latin1;
    ReadText("{\"orvex\": {\"api_url\": \"https://b\xFChne.example/\"}}", latin1);
    EXPECT_EQ(latin1.orvex.GetApiUrl(), L"");
}

TEST(ConfigJson, MissingAndMalformedFiles)
{
    QvTest::TempDir dir;
    {
        CapturingLog log;
        Records r;
        const std::wstring path = dir.path().wstring() + L"/config.json";
        EXPECT_FALSE(ReadConfigJson(path, r.Refs()));
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"Can't open config file " + QvPlatform::WideToUtf8(path)});
        EXPECT_EQ(r.logFlags, 0x5u);
        EXPECT_FALSE(r.player.ConfirmExit);
    }
    for (const std::string& text :
         {std::string(R"({"logging": [], "player": {})"), std::string(R"({"logging": []} trailing)"),
          std::string(R"([{"logging": []}])"), std::string(""), std::string("null"),
          std::string(R"({"logging": [], "orvex": {"credential_key": "0123456789abcdef", }})")}) {
        CapturingLog log;
        Records r;
        ReadText(text, r);
        EXPECT_EQ(r.logFlags, 0x5u) << text;
        EXPECT_FALSE(r.player.ConfirmExit) << text;
        EXPECT_FALSE(r.orvex.HasConfiguredCredentialKey()) << text;
        EXPECT_TRUE(log.lines.empty()) << text;
    }
}

TEST(ConfigJson, DeepNestingIsRefusedWithoutHarm)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    Records r;
    ReadText(R"({"logging": [], "extra": )" + deep + "}", r);
    EXPECT_EQ(r.logFlags, 0x5u);

    QvTest::TempDir dir;
    const std::string text = R"({"player": {"show_toolbar": true}, "extra": )" + deep + "}";
    QvTest::WriteFile(dir / "config.json", text);
    PlayerSectionRecord record;
    record.ShowToolbar = false;
    EXPECT_TRUE(UpdatePlayerObjectInConfigJson((dir / "config.json").wstring(), record));
    EXPECT_EQ(QvTest::ReadFile(dir / "config.json"), text);

    // A sane depth is read.
    Records nested;
    ReadText(R"({"extra": [[[[[[[[[[{"a": [[[1]]]}]]]]]]]]]], "logging": ["LOGFLAG_MCI"]})", nested);
    EXPECT_EQ(nested.logFlags, LOGFLAG_MCI);
}

// ---- writing back the player window ------------------------------------------------------------------------

PlayerSectionRecord WindowOf(const std::wstring& path)
{
    Records r;
    ReadConfigJson(path, r.Refs());
    return r.player;
}

TEST(ConfigJsonWriteBack, AnUnchangedWindowLeavesTheFileAlone)
{
    QvTest::TempDir dir;
    const auto path = dir / "config.json";
    const std::string original = QvTest::ReadFile(QvTest::DataPath("config/config.json"));
    QvTest::WriteFile(path, original);
    ::chmod(path.c_str(), 0640);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const struct stat before = StatOf(path);

    PlayerSectionRecord record = WindowOf(path.wstring());
    record.Style = NS_FULLSCREEN;
    EXPECT_TRUE(UpdatePlayerObjectInConfigJson(path.wstring(), record));

    // Unset values are not written: the file keeps its own (and nothing throws).
    PlayerSectionRecord unset;
    EXPECT_TRUE(UpdatePlayerObjectInConfigJson(path.wstring(), unset));

    const struct stat after = StatOf(path);
    EXPECT_EQ(QvTest::ReadFile(path), original);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST(ConfigJsonWriteBack, AChangeRewritesTheWholeFileCompactInItsOrder)
{
    QvTest::TempDir dir;
    const auto path = dir / "config.json";
    QvTest::WriteFile(path, "\xEF\xBB\xBF{\n"
                            "  \"z\": [1, 2.5, -0.125, 1e3, null, true, \"\\u00e9\\n\\\"\\\\/\"],\n"
                            "  \"player\": {\n"
                            "    \"show_toolbar\": \"yes\",\n"
                            "    \"window_style\": \"in_place\",\n"
                            "    \"position\": {\"monitor\": 2, \"x\": 10, \"y\": 1.0, \"height\": 300},\n"
                            "    \"name\": \"Bühne\"\n"
                            "  },\n"
                            "  \"a\": {\"b\": {}}\n"
                            "}\n");
    ::chmod(path.c_str(), 0600);
    const struct stat before = StatOf(path);

    PlayerSectionRecord record;
    record.ShowToolbar = false; // "yes" is false already: unchanged
    record.Style = NS_FLOATING; // changed
    record.X = 10;              // unchanged
    record.Y = 1;               // 1.0 is not the integer 1: replaced
    record.W = 640;             // no "width" in the file: not added
    record.H = 480;             // changed
    EXPECT_TRUE(UpdatePlayerObjectInConfigJson(path.wstring(), record));

    EXPECT_EQ(QvTest::ReadFile(path),
              "{\"z\":[1,2.5,-0.125,1000.0,null,true,\"\xC3\xA9\\n\\\"\\\\/\"],"
              "\"player\":{\"show_toolbar\":\"yes\",\"window_style\":\"floating\","
              "\"position\":{\"monitor\":2,\"x\":10,\"y\":1,\"height\":480},\"name\":\"B\xC3\xBChne\"},"
              "\"a\":{\"b\":{}}}");
    const struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced by rename, never truncated in place
    EXPECT_EQ(after.st_mode & 0777, 0600u); // the file keeps its mode: it holds the credential key
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "config.json"); // no temporary file left behind

    // Written once, the same window leaves it alone.
    EXPECT_TRUE(UpdatePlayerObjectInConfigJson(path.wstring(), record));
    EXPECT_EQ(StatOf(path).st_ino, after.st_ino);
}

TEST(ConfigJsonWriteBack, EachWindowValue)
{
    struct Case {
        std::string player;
        std::function<void(PlayerSectionRecord&)> set;
        std::string expected; // empty: unchanged
    };
    const std::vector<Case> cases = {
        {R"({"show_toolbar":true})", [](auto& r) { r.ShowToolbar = false; }, R"({"show_toolbar":false})"},
        {R"({"show_toolbar":1})", [](auto& r) { r.ShowToolbar = true; }, R"({"show_toolbar":true})"},
        {R"({"show_toolbar":1})", [](auto& r) { r.ShowToolbar = false; }, ""},
        {R"({"window_style":"docked"})", [](auto& r) { r.Style = NS_INPLACE; }, ""},
        {R"({"window_style":"in_place"})", [](auto& r) { r.Style = static_cast<PlayerWindowStyle>(7); }, ""},
        {R"({"window_style":"floating"})", [](auto& r) { r.Style = NS_FULLSCREEN; },
         R"({"window_style":"fullscreen"})"},
        {R"({"window_style":"fullscreen"})", [](auto& r) { r.Style = NS_INPLACE; }, R"({"window_style":"in_place"})"},
        {R"({"window_style":3})", [](auto& r) { r.Style = NS_FLOATING; }, ""},
        {R"({"position":{"x":1,"y":2,"width":3,"height":4}})",
         [](auto& r) {
             r.X = 1;
             r.Y = -2;
             r.W = 3;
             r.H = 40;
         },
         R"({"position":{"x":1,"y":-2,"width":3,"height":40}})"},
        {R"({"position":{"x":"1","width":null}})",
         [](auto& r) {
             r.X = 1;
             r.W = 5;
         },
         R"({"position":{"x":1,"width":5}})"},
        {R"({"position":{"x":1}})", [](auto& r) { r.Y = 9; }, ""}, // members the file lacks are not added
        {R"({"position":{"x":1}})", [](auto& r) { r.W = 9; }, ""},
        {R"({"position":[1,2]})", [](auto& r) { r.X = 9; }, ""},
        {R"({})", [](auto& r) { r.ShowToolbar = true; }, ""},
        {R"({"position":{"x":1},"show_toolbar":true})", [](auto&) {}, ""}, // nothing set, nothing written
    };
    for (const Case& c : cases) {
        QvTest::TempDir dir;
        const std::string text = R"({"player":)" + c.player + "}";
        QvTest::WriteFile(dir / "config.json", text);
        PlayerSectionRecord record;
        c.set(record);
        EXPECT_TRUE(UpdatePlayerObjectInConfigJson((dir / "config.json").wstring(), record)) << c.player;
        EXPECT_EQ(QvTest::ReadFile(dir / "config.json"), c.expected.empty() ? text : R"({"player":)" + c.expected + "}")
            << c.player;
    }
}

TEST(ConfigJsonWriteBack, FilesThatCannotBeUpdated)
{
    QvTest::TempDir dir;
    PlayerSectionRecord record;
    record.ShowToolbar = true;
    record.X = 1;

    // Missing: not created.
    EXPECT_FALSE(UpdatePlayerObjectInConfigJson((dir / "config.json").wstring(), record));
    EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
    EXPECT_FALSE(UpdatePlayerObjectInConfigJson(L"", record));

    // Malformed, not an object, or without a player object: left alone.
    for (const std::string& text :
         {std::string(R"({"player": {"show_toolbar": false})"), std::string(R"([{"player": {"show_toolbar": false}}])"),
          std::string(R"({"Player": {"show_toolbar": false}})"), std::string(R"({"player": "show_toolbar"})")}) {
        QvTest::WriteFile(dir / "config.json", text);
        EXPECT_TRUE(UpdatePlayerObjectInConfigJson((dir / "config.json").wstring(), record)) << text;
        EXPECT_EQ(QvTest::ReadFile(dir / "config.json"), text);
    }

    // A file read in another encoding is written back as UTF-8 without a mark.
    const std::string json = R"({"player":{"show_toolbar":false,"note":"ü"}})";
    std::string utf16 = "\xFF\xFE";
    for (const wchar_t c : QvPlatform::Utf8ToWide(json)) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    QvTest::WriteFile(dir / "config.json", utf16);
    EXPECT_TRUE(UpdatePlayerObjectInConfigJson((dir / "config.json").wstring(), record));
    EXPECT_EQ(QvTest::ReadFile(dir / "config.json"), R"({"player":{"show_toolbar":true,"note":"ü"}})");
}

// An administrator locks the window by taking the write bits away; the
// rewrite fails as on Windows, for root too, and says why.
TEST(ConfigJsonWriteBack, AReadOnlyFileIsNotRewritten)
{
    QvTest::TempDir dir;
    const auto path = dir / "config.json";
    const std::string text = R"({"player":{"show_toolbar":false}})";
    QvTest::WriteFile(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CapturingLog log;
    PlayerSectionRecord record;
    record.ShowToolbar = true;

    EXPECT_FALSE(UpdatePlayerObjectInConfigJson(path.wstring(), record));
    EXPECT_EQ(QvTest::ReadFile(path), text);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0444u);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"LastError Can't write config file " + path.string() + "  5"}); // access denied
}

TEST(ConfigJsonWriteBack, AFileBehindALinkIsRewrittenWhereItLies)
{
    QvTest::TempDir dir;
    const auto real = dir / "shared" / "config.json";
    QvTest::WriteFile(real, R"({"player":{"show_toolbar":false}})");
    std::filesystem::create_directory(dir / "player");
    std::filesystem::create_symlink("../shared/config.json", dir / "player" / "config.json");
    PlayerSectionRecord record;
    record.ShowToolbar = true;

    EXPECT_TRUE(UpdatePlayerObjectInConfigJson((dir / "player" / "config.json").wstring(), record));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "player" / "config.json"));
    EXPECT_EQ(QvTest::ReadFile(real), R"({"player":{"show_toolbar":true}})");
    EXPECT_EQ(WindowOf((dir / "player" / "config.json").wstring()).ShowToolbar, Nullable<bool>(true));
}

TEST(ConfigJsonWriteBack, AFailedRewriteKeepsTheOldFile)
{
    QvTest::TempDir dir;
    const auto path = dir / "config.json";
    const std::string text = R"({"player":{"show_toolbar":false},"orvex":{"credential_key":"Kx9!qR2#vT7$mP4w"}})";
    QvTest::WriteFile(path, text);
    CapturingLog log;
    PlayerSectionRecord record;
    record.ShowToolbar = true;
    {
        const QvTest::FileSizeLimit limit(16);
        EXPECT_FALSE(UpdatePlayerObjectInConfigJson(path.wstring(), record));
    }
    EXPECT_EQ(QvTest::ReadFile(path), text);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "config.json"); // the temporary file is gone again
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("Can't write config file"), std::string::npos);
    EXPECT_EQ(log.lines[0].text.find("Kx9!"), std::string::npos);
}

} // namespace
