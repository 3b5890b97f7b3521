// The number and time-of-day fields of the properties pages hold what their
// control tables give them, and OK stores exactly what a field shows: typing
// stops at the field's length, and a field whose text is out of its range or
// no value at all keeps its page, with a message box that says what the
// field takes, and stores nothing. A disabled field is not checked and
// leaves its setting as it was.
#include "Lumivue/ChannelPages.h"
#include "Lumivue/PlayerPages.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PropertySheet.h"

#include "../../Platform/Ui/gui/GtkTest.h"
#include "../../Platform/Ui/gui/SheetTabs.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Ui/PropertySheets.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PowerSettings.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace QvLumivue;

// The pages of the sheet, in its order.
constexpr int kSchedule = 0, kMultimedia = 1, kScreensaver = 2;

class PageFieldsTest : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        QvPlatform::UseGtkWindows();
        m_previousBoxes = QvPlatform::SetMessageBoxProvider(&m_boxes);
        RegisterPropertyPages();
        m_globals.CreateManagers();
        General().SetAdPropTabs(kPageUpdateSchedule | kPageMultimedia | kPageScreensaver);
        General().SetPriority(3);
        m_globals.GetSettingsManager()->SetSecsUpdateInterval(3600 + 2 * 60 + 3);
        QvUtils::CPowerSettings& power = m_globals.GetPowerSettings();
        power.bControlPowerManagement = true;
        power.nPowerManagementMethod = QvUtils::enPowerManagementMethodBetween;
        power.m_uiSecsStartTimeQuorvantaControlsPowerManagement = 8 * 3600;
        power.m_uiSecsStopTimeQuorvantaControlsPowerManagement = 18 * 3600;
        power.bForceScreensaverTimeout = true;
        power.uiSecsUsersDefaultTimeout = 600;
        General().SetTriggerSelfHealing(true);
    }
    void TearDown() override
    {
        QvPlatform::SetDialogShownHook({});
        QvPlatform::SetMessageBoxProvider(m_previousBoxes);
        QvPlatform::SetWindowFactory({});
    }

    QvUtils::GeneralSettingsManager& General() { return m_globals.GetSettingsManager()->GetGeneralSettingsManager(); }

    // Runs the sheet; the script acts on it once it shows. A sheet that OK
    // did not end (also after a failed assertion) is cancelled.
    void Run(const std::function<void(HWND)>& script)
    {
        QvPlatform::SetDialogShownHook([&](HWND sheet) {
            script(sheet);
            if (!IsSheetChanged()) SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        PlayerPropertySheet sheet(m_globals);
        sheet.Show(nullptr, nullptr);
    }

    static HWND Page(HWND sheet, int index)
    {
        EXPECT_TRUE(SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0)) << index;
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static GtkEntry* Entry(HWND page, int id) { return GTK_ENTRY(QvPlatform::DialogWidgetOf(GetDlgItem(page, id))); }
    // Types (or pastes) over the field's text, as the user does.
    static void Type(HWND page, int id, const char* text)
    {
        GtkEditable* field = GTK_EDITABLE(Entry(page, id));
        gtk_editable_delete_text(field, 0, -1);
        gint at = 0;
        gtk_editable_insert_text(field, text, -1, &at);
    }
    static std::string Shown(HWND page, int id) { return gtk_entry_get_text(Entry(page, id)); }
    // Presses OK; true when the pages stored their values (the sheet then ends).
    static bool Ok(HWND sheet)
    {
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return IsSheetChanged();
    }

    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_homeEnv{"QV_HOME", m_home.path().string()};
    QvUtils::CGlobals m_globals;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    QvPlatform::IMessageBoxProvider* m_previousBoxes = nullptr;
};

// One field of a page, the setting it stores, and cases of what the user
// types: what the field then shows, and what OK stores (none: OK keeps the
// page with the message).
struct FieldCase {
    const char* typed;
    const char* shown;
    std::optional<UINT> stored;
};
struct Field {
    const char* name;
    int page;
    int id;
    const char* message;
    std::function<UINT(QvUtils::CGlobals&)> setting;
    std::vector<FieldCase> cases;
};

TEST_F(PageFieldsTest, EachFieldStoresWhatItShowsOrKeepsItsPageWithAMessage)
{
    const Field fields[] = {
        {"priority", kMultimedia, IDC_PRIORITY, "Please enter a whole number from 0 to 10.",
         [](QvUtils::CGlobals& g) {
             return static_cast<UINT>(g.GetSettingsManager()->GetGeneralSettingsManager().GetPriority());
         },
         {{"0", "0", 0}, {"10", "10", 10}, {"7", "7", 7}, {"99", "99", std::nullopt}, {"", "", std::nullopt},
          {"4294967296", "42", std::nullopt}}},
        {"screensaver time-out", kScreensaver, IDC_TIMEOUT_MINUTES, "Please enter a whole number from 1 to 999.",
         [](QvUtils::CGlobals& g) { return g.GetPowerSettings().uiSecsUsersDefaultTimeout; },
         {{"1", "1", 60}, {"999", "999", 59940}, {"0", "0", std::nullopt}, {"", "", std::nullopt},
          {"4294967296", "429", 429 * 60}}},
        {"hide the pointer after", kScreensaver, IDC_HIDE_MOUSE, "Please enter a whole number from 0 to 999.",
         [](QvUtils::CGlobals& g) { return static_cast<UINT>(g.NrOfSecsToShowMouse); },
         {{"0", "0", 0}, {"4294967296", "429", 429}, {"", "", std::nullopt}}},
        {"update interval hours", kSchedule, IDC_INTERVAL_HOURS, "Please enter a whole number from 0 to 99.",
         [](QvUtils::CGlobals& g) { return static_cast<UINT>(g.GetSettingsManager()->GetSecsUpdateInterval()); },
         {{"99", "99", 99 * 3600 + 123}, {"0", "0", 123}, {"123", "12", 12 * 3600 + 123}, {"", "", std::nullopt}}},
        {"power window start", kScreensaver, IDC_POWER_START, "Please enter a time of day from 0:00 to 23:59.",
         [](QvUtils::CGlobals& g) { return g.GetPowerSettings().m_uiSecsStartTimeQuorvantaControlsPowerManagement; },
         {{"8:05", "8:05", 8 * 3600 + 5 * 60},
          {"0:00", "0:00", 0},
          {"23:59", "23:59", 23 * 3600 + 59 * 60},
          {"07:30", "07:30", 7 * 3600 + 30 * 60},
          {"25:99", "25:99", std::nullopt},
          {"24:00", "24:00", std::nullopt},
          {"8:60", "8:60", std::nullopt},
          {"7:5", "7:5", std::nullopt},
          {"1:30x", "1:30x", std::nullopt},
          {"90", "90", std::nullopt},
          {"", "", std::nullopt},
          {"12:345", "12:34", 12 * 3600 + 34 * 60}}},
    };
    for (const Field& field : fields) {
        for (const FieldCase& c : field.cases) {
            SCOPED_TRACE(testing::Message() << field.name << " typed \"" << c.typed << "\"");
            const UINT before = field.setting(m_globals);
            const std::size_t messages = m_boxes.Questions().size();
            bool ended = false;
            Run([&](HWND sheet) {
                const HWND page = Page(sheet, field.page);
                Type(page, field.id, c.typed);
                EXPECT_EQ(Shown(page, field.id), c.shown);
                ended = Ok(sheet);
                if (!ended) {
                    EXPECT_EQ(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), reinterpret_cast<LRESULT>(page));
                    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(Entry(page, field.id)))) << "the field takes the focus";
                    // Leaving the page for another is refused the same way.
                    EXPECT_FALSE(SendMessageW(sheet, PSM_SETCURSEL, field.page == 0 ? 1 : 0, 0));
                }
            });
            const auto questions = m_boxes.Questions();
            if (c.stored) {
                EXPECT_TRUE(ended);
                EXPECT_EQ(field.setting(m_globals), *c.stored);
                EXPECT_EQ(questions.size(), messages);
            } else {
                EXPECT_FALSE(ended);
                EXPECT_EQ(field.setting(m_globals), before) << "nothing is stored";
                ASSERT_EQ(questions.size(), messages + 2) << "OK and the page change each show the message";
                EXPECT_EQ(questions.back().text, field.message);
                EXPECT_EQ(questions.back().caption, m_globals.Caption);
            }
        }
    }
}

TEST_F(PageFieldsTest, ADisabledFieldIsNotCheckedAndLeavesItsSettingAsItWas)
{
    bool ended = false;
    Run([&](HWND sheet) {
        const HWND page = Page(sheet, kScreensaver);
        Type(page, IDC_POWER_START, "25:99");
        Type(page, IDC_TIMEOUT_MINUTES, "0");
        QvPlatform::ClickDialogItem(page, IDC_POWER_ALWAYS);    // the window's edits go disabled
        QvPlatform::ClickDialogItem(page, IDC_FORCE_TIMEOUT);   // and the time-out's
        ended = Ok(sheet);
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(m_boxes.Questions().empty());
    const QvUtils::CPowerSettings& power = m_globals.GetPowerSettings();
    EXPECT_EQ(power.nPowerManagementMethod, QvUtils::enPowerManagementMethodAlways);
    EXPECT_EQ(power.m_uiSecsStartTimeQuorvantaControlsPowerManagement, 8u * 3600);
    EXPECT_EQ(power.uiSecsUsersDefaultTimeout, 600u);
    EXPECT_FALSE(power.bForceScreensaverTimeout);
}

// The user types a priority out of range and clicks the next tab: the
// message says so and the page stays; mended, the same tab is clicked again
// and shows.
TEST_F(PageFieldsTest, AfterARefusedTabTheMendedPageLeavesForTheSameTab)
{
    Run([&](HWND sheet) {
        const HWND page = Page(sheet, kMultimedia);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(QvPlatform::DialogWidgetOf(page)); }));
        Type(page, IDC_PRIORITY, "11");
        QvTest::ClickSheetTab(sheet, kScreensaver);
        ASSERT_TRUE(PumpUntil([&] { return m_boxes.Questions().size() == 1; }));
        EXPECT_EQ(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), reinterpret_cast<LRESULT>(page));
        EXPECT_TRUE(PumpUntil([&] { return gtk_widget_is_focus(GTK_WIDGET(Entry(page, IDC_PRIORITY))) != FALSE; }))
            << "the field to mend has the focus";
        Type(page, IDC_PRIORITY, "1");
        QvTest::ClickSheetTab(sheet, kScreensaver);
        EXPECT_TRUE(PumpUntil([&] {
            return SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) ==
                   reinterpret_cast<LRESULT>(SendMessageW(sheet, PSM_INDEXTOHWND, kScreensaver, 0));
        }));
        EXPECT_TRUE(Ok(sheet));
    });
    EXPECT_EQ(m_boxes.Questions().size(), 1u);
    EXPECT_EQ(General().GetPriority(), 1);
}

} // namespace
