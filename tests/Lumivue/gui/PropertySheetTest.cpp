// The properties dialog on real widgets: the page mask chooses the pages
// and their order, the Channel page's leave check probes only a changed
// location (through the engine's file copier, against a local http server)
// and keeps the page when it cannot be reached, OK stores through the
// settings managers, writes the ini and tells the running players, and
// Cancel stores, writes and tells nothing.
#include "Lumivue/ChannelPages.h"
#include "Lumivue/PropertySheet.h"

#include "Common/update/FileCopier.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/System/FileChooser.h"
#include "Platform/System/FolderPicker.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Ui/gui/GtkTest.h"
#include "Platform/Ui/gui/SheetTabs.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/GlobalsTestSupport.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "servers/LocalServer.h"
#include "support/IpcWindows.h"
#include "support/MockPlayerEngine.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace QvLumivue;
using ::testing::NiceMock;
using ::testing::Return;

// The pages of the other bits, as their own parts register them: a page
// that stores nothing.
INT_PTR OtherPageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
const QvPlatform::DialogItem kOtherItems[] = {{-1, QvPlatform::DialogItemKind::Static, L"page", 7, 7, 60, 8}};
const QvPlatform::DialogTemplate kOtherPage{L"", 200, 100, kOtherItems};

class PropertySheetTest : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        QvPlatform::UseGtkWindows();
        m_previousBoxes = QvPlatform::SetMessageBoxProvider(&m_boxes);
        QvPlatform::SetFileChooser(&m_files);
        QvPlatform::SetFolderPicker(&m_folders);
        RegisterChannelPages();
        int dialogId = 9000;
        for (const WORD bit : {kPageSlidePlayer, kPageScreensaver, kPageAbout, kPageAdvanced})
            RegisterPropertyPage({bit, dialogId++, &kOtherPage, &OtherPageProc});

        fs::create_directories(m_installation.Home() / "etc");
        QvTest::WriteFile(m_installation.Home() / "etc/machine-id", "0123456789abcdef0123456789abcdef\n");
        fs::create_directories(m_installation.IniFile().parent_path());
        m_server = std::make_unique<QvTest::LocalServer>(
            "http_server.py", std::vector<std::string>{"--root", m_site.path().string()});
        QvTest::WriteFile(m_site.path() / "lobby.chn", "CHNL 1002\r\n");
        QvTest::WriteFile(m_site.path() / "other.chn", "CHNL 1002\r\n");
        m_channel = Url("lobby.chn");
        QvTest::WriteFile(m_installation.IniFile(),
                          "[General]\nAdPropTabs=Channel Schedule Options Players Screensaver About Advanced\n"
                          "Priority=3\n[Screen Saver]\nChannel=" + m_channel + "\nChannel_00=" + Url("recent.chn") +
                              "\nUpdates=3\nSecsUpdateInterval=600\nLocalPath=" +
                              (m_installation.Home() / "store").string() + "\n[Player]\nMenuOptions=0x10\n");
        m_globals.CreateManagers();
        m_globals.ReadConfiguration("");
    }
    void TearDown() override
    {
        QvCommon::SetPlayerEngine(nullptr);
        QvPlatform::SetDialogShownHook({});
        QvPlatform::SetMessageBoxProvider(m_previousBoxes);
        QvPlatform::SetFileChooser(nullptr);
        QvPlatform::SetFolderPicker(nullptr);
        QvPlatform::SetWindowFactory({});
    }

    std::string Url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server->Port()) + "/" + name;
    }

    // An engine whose file copier probes locations, as the classic engine's does.
    void RunEngine()
    {
        m_copier = QvReplicationUtils::Create_CReplicateGeneral(L"QvTest", L"", false, true, false, false);
        ON_CALL(m_engine, GetFileCopier()).WillByDefault(Return(m_copier.get()));
        QvCommon::SetPlayerEngine(&m_engine);
    }

    bool Run(const std::function<void(HWND)>& script, HWND parent = nullptr)
    {
        int shown = 0;
        QvPlatform::SetDialogShownHook([&](HWND sheet) {
            ++shown;
            script(sheet);
        });
        PlayerPropertySheet sheet(m_globals);
        const bool changed = sheet.Show(nullptr, parent);
        EXPECT_EQ(shown, 1);
        return changed;
    }

    static HWND Page(HWND sheet, int index)
    {
        EXPECT_TRUE(SendMessageW(sheet, PSM_SETCURSEL, index, 0)) << index;
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, index, 0));
    }
    static std::vector<std::string> Titles(HWND sheet)
    {
        std::vector<std::string> titles;
        GtkNotebook* notebook = QvTest::SheetNotebook(sheet);
        for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i)
            titles.emplace_back(gtk_notebook_get_tab_label_text(notebook, gtk_notebook_get_nth_page(notebook, i)));
        return titles;
    }
    static void Ok(HWND sheet) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }
    static void Type(HWND page, int id, const std::string& text)
    {
        GtkWidget* widget = QvPlatform::DialogWidgetOf(GetDlgItem(page, id));
        if (GTK_IS_COMBO_BOX(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
        gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
    }
    std::wstring Channel() const
    {
        return m_globals.GetSettingsManager()->GetGeneralSettingsManager().GetChannelUnexpanded();
    }

    QvTest::Installation m_installation;
    QvTest::TempDir m_site;
    std::unique_ptr<QvTest::LocalServer> m_server;
    std::string m_channel;
    QvUtils::CGlobals m_globals;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    QvPlatform::IMessageBoxProvider* m_previousBoxes = nullptr;
    QvPlatform::ScriptedFileChooser m_files;
    QvPlatform::ScriptedFolderPicker m_folders;
    NiceMock<QvTest::MockPlayerEngine> m_engine;
    std::unique_ptr<QvReplicationUtils::CReplicateGeneral> m_copier;
};

TEST_F(PropertySheetTest, ThePageMaskChoosesThePagesInTheirOrder)
{
    struct Case {
        WORD mask;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {0x1de,
         {"Channel", "Update Schedule", "Multimedia Options", "Slide Player", "Screensaver", "About", "Advanced"}},
        {0x12, {"Channel", "Slide Player"}},
    };
    for (const Case& c : cases) {
        m_globals.GetSettingsManager()->GetGeneralSettingsManager().SetAdPropTabs(c.mask);
        EXPECT_FALSE(Run([&](HWND sheet) {
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(QvPlatform::DialogWidgetOf(sheet))),
                         "Quorvanta Slide Player properties");
            EXPECT_EQ(Titles(sheet), c.titles) << c.mask;
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        }));
    }
}

TEST_F(PropertySheetTest, AnUnchangedChannelIsNotProbedAndTheComboHoldsTheRecentChannels)
{
    RunEngine();
    const bool changed = Run([&](HWND sheet) {
        const HWND page = Page(sheet, 0);
        EXPECT_EQ(SendDlgItemMessageW(page, IDC_CHANNEL_COMBO, CB_GETCOUNT, 0, 0), 2);
        wchar_t text[256];
        SendDlgItemMessageW(page, IDC_CHANNEL_COMBO, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(QvPlatform::WideToUtf8(text), Url("recent.chn"));
        EXPECT_TRUE(Page(sheet, 1)); // leaving the Channel page
        Ok(sheet);
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(m_server->Journal().empty());
    EXPECT_EQ(QvPlatform::WideToUtf8(Channel()), m_channel);
}

TEST_F(PropertySheetTest, AnUnreachableChannelShowsCannotOpenWithoutItsUserInformationAndKeepsThePage)
{
    RunEngine();
    const std::string missing = "http://user:secret@127.0.0.1:" + std::to_string(m_server->Port()) + "/missing.chn";
    Run([&](HWND sheet) {
        const HWND page = Page(sheet, 0);
        Type(page, IDC_CHANNEL_COMBO, missing);
        EXPECT_FALSE(SendMessageW(sheet, PSM_SETCURSEL, 1, 0));
        EXPECT_EQ(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), reinterpret_cast<LRESULT>(page));
        Ok(sheet);
        EXPECT_TRUE(IsWindow(sheet)) << "OK runs the same check";
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    const auto questions = m_boxes.Questions();
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_EQ(questions[0].text, "Cannot open\nhttp://127.0.0.1:" + std::to_string(m_server->Port()) + "/missing.chn");
    EXPECT_EQ(questions[0].caption, "Quorvanta");
    EXPECT_FALSE(m_server->Journal().empty());
    EXPECT_EQ(QvPlatform::WideToUtf8(Channel()), m_channel);
}

TEST_F(PropertySheetTest, AReachableChannelInQuotesIsStoredWithoutThemAndTheOldOneBecomesRecent)
{
    RunEngine();
    EXPECT_TRUE(Run([&](HWND sheet) {
        Type(Page(sheet, 0), IDC_CHANNEL_COMBO, "  \"" + Url("other.chn") + "\" ");
        Ok(sheet);
    }));
    EXPECT_TRUE(m_boxes.Questions().empty());
    EXPECT_EQ(QvPlatform::WideToUtf8(Channel()), Url("other.chn"));
    EXPECT_TRUE(m_globals.ChannelChangeRequested);
    const std::vector<std::wstring> recent = m_globals.GetSettingsManager()->GetRecentChannels();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(QvPlatform::WideToUtf8(recent.front()), m_channel);
    EXPECT_NE(m_installation.Ini().find("Channel=" + Url("other.chn")), std::string::npos) << m_installation.Ini();
}

TEST_F(PropertySheetTest, AFolderOpensTheFileChooserThere)
{
    RunEngine();
    const fs::path folder = m_installation.Home() / "channels";
    fs::create_directories(folder);
    QvTest::WriteFile(folder / "local.chn", "CHNL 1002\r\n");
    m_files.QueueAnswer((folder / "local.chn").string());
    Run([&](HWND sheet) {
        const HWND page = Page(sheet, 0);
        Type(page, IDC_CHANNEL_COMBO, folder.string());
        EXPECT_TRUE(SendMessageW(sheet, PSM_SETCURSEL, 2, 0));
        wchar_t text[512];
        GetDlgItemTextW(page, IDC_CHANNEL_COMBO, text, 512);
        EXPECT_EQ(QvPlatform::WideToUtf8(text), (folder / "local.chn").string());
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    const auto questions = m_files.Questions();
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].folder, folder.string());
    EXPECT_TRUE(questions[0].fileName.empty());
    ASSERT_EQ(questions[0].filters.size(), 2U);
    EXPECT_EQ(questions[0].filters[0], (std::pair<std::string, std::string>{"Channel Files(*.CHN)", "*.chn"}));
}

TEST_F(PropertySheetTest, TheUpdateIntervalIsStoredInSecondsAndTheOtherPagesValues)
{
    EXPECT_TRUE(Run([&](HWND sheet) {
        const HWND schedule = Page(sheet, 1);
        EXPECT_EQ(GetDlgItemInt(schedule, IDC_INTERVAL_MINUTES, nullptr, FALSE), 10U);
        Type(schedule, IDC_INTERVAL_HOURS, "2");
        Type(schedule, IDC_INTERVAL_MINUTES, "5");
        Type(schedule, IDC_INTERVAL_SECONDS, "30");
        QvPlatform::ClickDialogItem(schedule, IDC_UPDATE_AT_START);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(schedule, IDC_INTERVAL_HOURS)));
        const HWND multimedia = Page(sheet, 2);
        EXPECT_EQ(GetDlgItemInt(multimedia, IDC_PRIORITY, nullptr, FALSE), 3U);
        QvPlatform::ClickDialogItem(multimedia, IDC_TRANSITIONS);
        Type(multimedia, IDC_PRIORITY, "7");
        Ok(sheet);
    }));
    QvUtils::PlayerSettingsManager& settings = *m_globals.GetSettingsManager();
    EXPECT_EQ(settings.GetSecsUpdateInterval(), 7530);
    EXPECT_EQ(m_globals.Updates, 2);
    EXPECT_TRUE(settings.GetPlayerSectionSettings().GetDisableTransitions());
    EXPECT_EQ(settings.GetGeneralSettingsManager().GetPriority(), 7);
    EXPECT_NE(m_installation.Ini().find("SecsUpdateInterval=7530"), std::string::npos) << m_installation.Ini();
}

// A stand-in for the schedule grid's class: it takes the words and, as a
// drag does, changes one of them at once.
LRESULT StandInGridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kSetScheduleWords) {
        reinterpret_cast<SHORT*>(lParam)[8] ^= 0x4; // Monday 08:00-08:30
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
void RegisterStandInGrid(HINSTANCE)
{
    const WNDCLASSW grid{0, &StandInGridProc, 4, 0, nullptr, nullptr, nullptr, nullptr, nullptr, kScheduleGridClass};
    RegisterClassW(&grid);
}
void UnregisterStandInGrid(HINSTANCE) { UnregisterClassW(kScheduleGridClass, nullptr); }

TEST_F(PropertySheetTest, TheScheduleGridSitsOnItsPlaceAndItsEditsAreStoredOnOkOnly)
{
    RegisterSheetWindowClass(&RegisterStandInGrid, &UnregisterStandInGrid);
    QvUtils::GeneralSettingsManager& general = m_globals.GetSettingsManager()->GetGeneralSettingsManager();
    const QvUtils::HourlySchedule before = general.GetSchedule();
    for (const bool ok : {false, true}) {
        Run([&](HWND sheet) {
            const HWND page = Page(sheet, 1);
            const HWND grid = GetDlgItem(page, IDC_GRID);
            ASSERT_NE(grid, nullptr);
            RECT place{}, rect{};
            GetWindowRect(GetDlgItem(page, IDC_GRID_PLACE), &place);
            GetWindowRect(grid, &rect);
            EXPECT_EQ(rect.left, place.left);
            EXPECT_EQ(rect.top, place.top);
            EXPECT_EQ(rect.right - rect.left, 294);
            EXPECT_EQ(rect.bottom - rect.top, 255);
            EXPECT_TRUE(IsWindowVisible(grid));
            SendMessageW(sheet, PSM_PRESSBUTTON, ok ? PSBTN_OK : PSBTN_CANCEL, 0);
        });
        QvUtils::HourlySchedule expected = before;
        if (ok) expected[8] ^= 0x4;
        EXPECT_EQ(general.GetSchedule(), expected) << ok;
    }
}

// A player window of another process stands in as an endpoint of class
// "Lumivue"; a marker posted after the sheet shows whether anything came first.
class PropertySheetReconfigureTest : public PropertySheetTest {
protected:
    void SetUp() override
    {
        PropertySheetTest::SetUp();
        m_receiver = QvTest::CreateReceiverWindow();
        m_player = QvTest::Publish(m_receiver, QvPlatform::Ipc::Desktop::Default, "Lumivue");
    }
    void TearDown() override
    {
        m_player.reset();
        DestroyWindow(m_receiver);
        PropertySheetTest::TearDown();
    }
    // The first message the stand-in player received, after a marker.
    UINT FirstMessage()
    {
        constexpr UINT kMarker = WM_USER + 999;
        QvPlatform::Ipc::PostToWindow(m_player->Handle(), kMarker, 0, 0);
        const std::optional<MSG> message = QvTest::NextMessage();
        return message ? message->message : 0;
    }

    HWND m_receiver = nullptr;
    std::unique_ptr<QvPlatform::Ipc::Endpoint> m_player;
};

TEST_F(PropertySheetReconfigureTest, OkInTheConfigureRoleWritesTheIniAndTellsThePlayers)
{
    EXPECT_TRUE(Run([&](HWND sheet) {
        Type(Page(sheet, 1), IDC_INTERVAL_SECONDS, "7");
        Ok(sheet);
    }));
    EXPECT_NE(m_installation.Ini().find("SecsUpdateInterval=607"), std::string::npos) << m_installation.Ini();
    EXPECT_EQ(FirstMessage(), QvUtils::QV_RECONFIGURE);
}

TEST_F(PropertySheetReconfigureTest, OkFromAPlayerWindowTellsNoPlayer)
{
    const WNDCLASSW playerClass{0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"Lumivue"};
    ASSERT_NE(RegisterClassW(&playerClass), 0);
    const HWND player = CreateWindowExW(0, L"Lumivue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Run([&](HWND sheet) { Ok(sheet); }, player));
    DestroyWindow(player);
    UnregisterClassW(L"Lumivue", nullptr);
    EXPECT_EQ(FirstMessage(), WM_USER + 999);
}

TEST_F(PropertySheetReconfigureTest, CancelAfterEveryPageLeavesTheIniAsItWasAndTellsNothing)
{
    RunEngine();
    m_globals.WriteIniFile(true, false);
    const std::string before = m_installation.Ini();
    const QvUtils::HourlySchedule schedule = m_globals.GetSettingsManager()->GetGeneralSettingsManager().GetSchedule();
    EXPECT_FALSE(Run([&](HWND sheet) {
        for (int page = 0; page < 7; ++page) Page(sheet, page);
        Type(Page(sheet, 1), IDC_INTERVAL_HOURS, "9");
        gtk_window_close(GTK_WINDOW(QvPlatform::DialogWidgetOf(sheet)));
    }));
    EXPECT_EQ(m_installation.Ini(), before);
    EXPECT_EQ(m_globals.GetSettingsManager()->GetGeneralSettingsManager().GetSchedule(), schedule);
    EXPECT_EQ(m_globals.GetSettingsManager()->GetSecsUpdateInterval(), 600);
    EXPECT_EQ(FirstMessage(), WM_USER + 999);
}

} // namespace
