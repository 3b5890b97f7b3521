// The tray state: its flags and their log lines, the picture they call for,
// and when a tray icon exists at all. The tray icon is a recording fake; the
// pictures are real icon files of distinct sizes, so each is known by its
// width.
#include "Lumivue/PlayerState.h"

#include "Common/update/PlayerEngineOrvex.h"
#include "Platform/Ui/Icon.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "support/TestEnvironment.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QvCommon;
using QvPlay::CPlayerState;

// Opaque handles that are never dereferenced; the tray factory in MakeState compares the window it
// is given with kWindow.
const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(0x400000);
const HWND kWindow = reinterpret_cast<HWND>(0x1234);

struct IconFile {
    const char* name;
    int size;
};
// The sizes are all distinct and none is 32, so IconName can map a loaded picture's width back to
// exactly one file.
constexpr IconFile kIconFiles[] = {
    {"Error.ico", 19}, {"New_content.ico", 17}, {"download_1.ico", 15}, {"Default.ico", 14}};

// The picture's name by its size; the built-in icon is the only one of 32.
std::string IconName(HICON icon)
{
    // A null icon is what the state hands the tray when a picture file could not be loaded; the
    // missing-files test expects "icon none".
    if (!icon) return "none";
    const int width = gdk_pixbuf_get_width(QvPlatform::IconPixbuf(icon));
    for (const IconFile& file : kIconFiles)
        if (file.size == width) return file.name;
    // Any other width gives "?", so an unexpected picture shows up as a mismatch in the journal
    // rather than passing silently.
    return width == 32 ? "built-in" : "?";
}

void WriteIcon(const fs::path& path, int size)
{
    // A square size-by-size RGBA picture in one colour; only its size matters to the tests.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, 0x2060c0ff);
    // A fatal assertion inside a void helper leaves only the helper, so the calling test goes on
    // and fails later at its own checks.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "ico", nullptr, nullptr)) << path;
    g_object_unref(pixbuf);
}

// What was done to the tray icons the state made, oldest first.
struct TrayJournal {
    // One readable line per tray operation, in call order; the fake's destructor adds "removed",
    // so the point where the state drops its icon is visible too.
    std::vector<std::string> calls;
    // How many taskbars the factory built, which shows how many times the state created an icon.
    int made = 0;
};

class FakeTaskbar final : public QvUtils::ITaskbar {
public:
    explicit FakeTaskbar(TrayJournal& journal) : m_journal(journal) {}
    ~FakeTaskbar() override { m_journal.calls.push_back("removed"); }
    bool Notify(DWORD message, HICON icon, const char* tip) override
    {
        // Any message other than add or modify is recorded as "delete".
        const char* what = message == QvUtils::NIM_ADD ? "add " : message == QvUtils::NIM_MODIFY ? "modify " : "delete ";
        // The tip is quoted only when one is passed, e.g. "add Default.ico 'tip'".
        m_journal.calls.push_back(what + IconName(icon) + (tip ? std::string(" '") + tip + "'" : ""));
        return true;
    }
    void SetIcon(HICON icon) override { m_journal.calls.push_back("icon " + IconName(icon)); }
    void SetTip(const char* tip) override { m_journal.calls.push_back(std::string("tip ") + tip); }
    // Balloons are not recorded and report failure.
    bool ShowBalloon(const char*, const char*, UINT) override { return false; }

private:
    TrayJournal& m_journal;
};

class PlayerStateTest : public ::testing::Test {
protected:
    PlayerStateTest()
    {
        // Points the program path at the temporary directory; the tests then put their picture
        // files under its Resources folder.
        QvUtils::GeneralSettings general = m_settings.GetGeneralSettingsManager().GetLocal();
        general.Path = m_program.path().wstring();
        m_settings.GetGeneralSettingsManager().SetLocal(general);
        fs::create_directories(m_program / "Resources");
    }

    // Names in except are left out, which is how the tests make picture files go missing.
    void WriteIcons(const std::vector<std::string>& except = {})
    {
        for (const IconFile& file : kIconFiles)
            if (std::find(except.begin(), except.end(), file.name) == except.end())
                WriteIcon(m_program / "Resources" / file.name, file.size);
    }

    // An empty optional keeps the stored value; only the switches that are given are overwritten
    // and written back with SetBase.
    void SetTraySwitches(std::optional<bool> showTrayIcon, std::optional<bool> alerting, std::optional<bool> messaging)
    {
        QvUtils::PlayerSectionRecord record = m_settings.GetPlayerSectionSettings().GetBase();
        if (showTrayIcon) record.ShowTrayIcon = *showTrayIcon;
        if (alerting) record.EnablePlayerAlerting = *alerting;
        if (messaging) record.EnablePlayerMessaging = *messaging;
        m_settings.GetPlayerSectionSettings().SetBase(record);
    }

    std::unique_ptr<CPlayerState> MakeState()
    {
        // The state calls this factory when it wants a tray icon; it checks the window and
        // callback message, counts the icon, and returns a fake that writes into m_tray.
        return std::make_unique<CPlayerState>([this](HWND window, UINT message) {
            EXPECT_EQ(window, kWindow);
            EXPECT_EQ(message, QvUtils::QV_NOTIFYICON);
            ++m_tray.made;
            return std::make_unique<FakeTaskbar>(m_tray);
        });
    }

    // A state with its icon shown, the journal emptied.
    std::unique_ptr<CPlayerState> ShownState()
    {
        auto state = MakeState();
        // Settings must come before Initialize, since a state without settings makes no icon (see
        // the "no settings" case below).
        state->SetSettingsManager(&m_settings);
        state->Initialize(kInstance, kWindow);
        // Drops the "add" that Initialize recorded, so each test sees only the calls that come
        // after.
        m_tray.calls.clear();
        return state;
    }

    // Declared before m_settings so the directory exists when m_settings' initializer builds the
    // ini path; members are initialised in declaration order.
    QvTest::TempDir m_program;
    QvUtils::PlayerSettingsManager m_settings{(m_program / "Quorvan.ini").wstring()};
    TrayJournal m_tray;
};

TEST_F(PlayerStateTest, AFlagChangeLogsOnlyWhenItChangesTheFlags)
{
    struct Step {
        bool set;
        int flag;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {true, enPlayerStateDownloading,
         {"SetStateFlag(\"enPlayerStateDownloading\")", "DisplayState: enPlayerStateDownloading "}},
        {true, enPlayerStateDownloading, {}},
        {false, enPlayerStateUnseenChannel, {}},
        {true, enPlayerStateError,
         {"SetStateFlag(\"enPlayerStateError\")", "DisplayState: enPlayerStateDownloading enPlayerStateError "}},
        {true, enPlayerStateWebControlNotReadingFromCache,
         {"SetStateFlag(\"enPlayerStateWebControlNotReadingFromCache\")",
          "DisplayState: enPlayerStateDownloading enPlayerStateError enPlayerStateWebControlNotReadingFromCache "}},
        {false, enPlayerStateError | enPlayerStateWebControlNotReadingFromCache,
         {"ResetStateFlag(\"??\")", "DisplayState: enPlayerStateDownloading "}},
        {true, enPlayerStateDownloading | enPlayerStateUnseenChannel,
         {"SetStateFlag(\"??\")", "DisplayState: enPlayerStateDownloading enPlayerStateUnseenChannel "}},
        {true, enPlayerStateUnseenChannel, {}},
        {false, enPlayerStateDownloading | enPlayerStateUnseenChannel,
         {"ResetStateFlag(\"??\")", "DisplayState: enPlayerStateIdle"}},
        {false, enPlayerStateDownloading, {}},
    };
    // No settings and no window: logging and flag bookkeeping work without any tray.
    auto state = MakeState();
    QvTest::CapturingLog log;
    int step = 0;
    for (const Step& s : steps) {
        // The step index appears in any failure, so a mismatch points at its row.
        SCOPED_TRACE(step++);
        log.Clear();
        if (s.set)
            state->SetStateFlag(s.flag);
        else
            state->ResetStateFlag(s.flag);
        std::vector<QvTest::CapturingLog::Line> expected;
        for (const std::string& line : s.lines)
            expected.push_back({QvUtils::LOGFLAG_STATE_TRANSITIONS, line});
        EXPECT_EQ(log.lines, expected);
    }
    // The last two steps clear everything, so the flags end at zero.
    EXPECT_EQ(state->GetFlags(), 0);
}

TEST_F(PlayerStateTest, ThePictureFollowsTheHighestOfErrorUnseenChannelAndDownloading)
{
    WriteIcons();
    struct Case {
        int flags;
        const char* picture;
    };
    // Error wins over UnseenChannel, which wins over Downloading; the cache flag has no picture of
    // its own and leaves the choice to the others.
    const Case cases[] = {
        {0, "Default.ico"},
        {enPlayerStateDownloading, "download_1.ico"},
        {enPlayerStateUnseenChannel, "New_content.ico"},
        {enPlayerStateDownloading | enPlayerStateUnseenChannel, "New_content.ico"},
        {enPlayerStateError, "Error.ico"},
        {enPlayerStateError | enPlayerStateDownloading, "Error.ico"},
        {enPlayerStateError | enPlayerStateUnseenChannel | enPlayerStateDownloading, "Error.ico"},
        {enPlayerStateWebControlNotReadingFromCache, "Default.ico"},
        {enPlayerStateWebControlNotReadingFromCache | enPlayerStateDownloading, "download_1.ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh state per case, each starting from the idle picture.
        auto state = ShownState();
        state->SetStateFlag(c.flags);
        state->UpdateTrayIcon();
        // The second update must record nothing, so a picture is sent only when it differs from
        // the one shown.
        state->UpdateTrayIcon();
        // The icon starts idle, so an idle picture changes nothing.
        const std::vector<std::string> expected =
            c.picture == std::string("Default.ico") ? std::vector<std::string>{}
                                                     : std::vector<std::string>{std::string("icon ") + c.picture};
        EXPECT_EQ(m_tray.calls, expected);
    }
}

TEST_F(PlayerStateTest, ClearingTheErrorShowsTheDownloadAtTheNextUpdateOnly)
{
    WriteIcons();
    auto state = ShownState();
    state->SetStateFlag(enPlayerStateError);
    state->SetStateFlag(enPlayerStateDownloading);
    state->UpdateTrayIcon();
    // Clearing a flag does not touch the icon by itself; the journal still holds only Error.
    state->ResetStateFlag(enPlayerStateError);
    EXPECT_EQ(m_tray.calls, std::vector<std::string>{"icon Error.ico"});
    state->UpdateTrayIcon();
    EXPECT_EQ(m_tray.calls, (std::vector<std::string>{"icon Error.ico", "icon download_1.ico"}));
}

// Each change of the flags is told (so the icon's refresh is armed), and
// only a change: setting a flag that is set or clearing one that is clear
// tells nothing.
TEST_F(PlayerStateTest, EachChangeOfTheFlagsIsToldToTheListener)
{
    auto state = ShownState();
    int told = 0;
    state->SetChangeListener([&told] { ++told; });
    state->SetStateFlag(enPlayerStateDownloading);
    state->SetStateFlag(enPlayerStateDownloading);
    EXPECT_EQ(told, 1);
    state->ResetStateFlag(enPlayerStateError);
    EXPECT_EQ(told, 1);
    state->ResetStateFlag(enPlayerStateDownloading);
    EXPECT_EQ(told, 2);
    // An empty function unregisters the listener, so later changes count nothing.
    state->SetChangeListener({});
    state->SetStateFlag(enPlayerStateError);
    EXPECT_EQ(told, 2);
}

TEST_F(PlayerStateTest, AnIconExistsOnlyWhenTheSettingsWantOneAndAWindowIsKnown)
{
    WriteIcons();
    struct Case {
        const char* what;
        bool withSettings;
        std::optional<bool> showTrayIcon, alerting, messaging;
        bool shown;
    };
    // An icon needs settings, ShowTrayIcon, and at least one of alerting or messaging; the
    // "defaults" row shows all three start out on.
    const Case cases[] = {
        {"defaults", true, {}, {}, {}, true},
        {"no settings", false, {}, {}, {}, false},
        {"tray icon off", true, false, {}, {}, false},
        {"alerting and messaging off", true, {}, false, false, false},
        {"alerting alone", true, {}, true, false, true},
        {"messaging alone", true, {}, false, true, true},
        {"tray icon on, both off", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTraySwitches(c.showTrayIcon, c.alerting, c.messaging);
        // Resets both the journal and the count of icons made for this case.
        m_tray = {};
        {
            auto state = MakeState();
            if (c.withSettings) state->SetSettingsManager(&m_settings);
            // Only Initialize supplies the window, so no icon may exist before it.
            EXPECT_EQ(m_tray.made, 0) << "no window yet";
            state->Initialize(kInstance, kWindow);
            state->SetStateFlag(enPlayerStateError);
            state->UpdateTrayIcon();
            state->AddTaskbarIcons();
            // The block ends here, so the state is destroyed and "removed" lands in the journal
            // before the comparison.
            state->SetTooltip("tip");
        }
        // Initialize adds the icon idle; the update swaps in the error picture; AddTaskbarIcons
        // adds it again with the current picture; the tooltip follows; destruction removes it.
        const std::vector<std::string> shown = {"add Default.ico 'Quorvanta Slide Player'", "icon Error.ico",
                                                "add Error.ico 'Quorvanta Slide Player'", "tip tip", "removed"};
        EXPECT_EQ(m_tray.calls, c.shown ? shown : std::vector<std::string>{});
        // Turns every switch back on so the next case starts from the state the "defaults" row
        // saw.
        SetTraySwitches(true, true, true);
    }
}

TEST_F(PlayerStateTest, SwitchingTheIconOffRemovesItAndOnAgainStartsIdle)
{
    WriteIcons();
    auto state = ShownState();
    state->SetStateFlag(enPlayerStateUnseenChannel);
    state->UpdateTrayIcon();

    SetTraySwitches(false, {}, {});
    // Handing the settings over again with the icon switched off makes the next update remove it.
    state->SetSettingsManager(&m_settings);
    state->UpdateTrayIcon();
    SetTraySwitches(true, {}, {});
    // A second Initialize builds a new icon (made becomes 2) that starts idle; the still-set flag
    // brings New_content back at the next update.
    state->Initialize(kInstance, kWindow);
    state->UpdateTrayIcon();

    EXPECT_EQ(m_tray.calls, (std::vector<std::string>{"icon New_content.ico", "removed",
                                                      "add Default.ico 'Quorvanta Slide Player'",
                                                      "icon New_content.ico"}));
    EXPECT_EQ(m_tray.made, 2);
}

TEST_F(PlayerStateTest, MissingIconFilesFallBackForIdleOnlyAndShowNoPictureOtherwise)
{
    struct Case {
        const char* what;
        std::vector<std::string> missing;
        const char* idle;
        const char* error;
    };
    const Case cases[] = {
        {"all there", {}, "Default.ico", "Error.ico"},
        {"no Default.ico", {"Default.ico"}, "built-in", "Error.ico"},
        {"no Error.ico", {"Error.ico"}, "Default.ico", "none"},
        {"no Resources folder", {"Default.ico", "Error.ico", "New_content.ico", "download_1.ico"}, "built-in", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is rebuilt for each case, so files written for an earlier case cannot linger.
        fs::remove_all(m_program / "Resources");
        fs::create_directories(m_program / "Resources");
        WriteIcons(c.missing);
        m_tray = {};
        {
            auto state = MakeState();
            state->SetSettingsManager(&m_settings);
            state->Initialize(kInstance, kWindow);
            state->SetStateFlag(enPlayerStateError);
            state->UpdateTrayIcon();
        }
        // A missing idle file falls back to the 32-pixel built-in icon; a missing flag picture is
        // sent as a null icon.
        EXPECT_EQ(m_tray.calls, (std::vector<std::string>{std::string("add ") + c.idle + " 'Quorvanta Slide Player'",
                                                          std::string("icon ") + c.error, "removed"}));
    }
}

} // namespace
