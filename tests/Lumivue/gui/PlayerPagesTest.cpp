// The Slide Player, Screensaver, About and Advanced pages in a real property
// sheet: each shows its settings, enables its controls as its check boxes
// and radio buttons say, and stores through the settings managers only on
// OK; visiting every page and cancelling stores nothing and marks nothing.
#include "Lumivue/CheckList.h"
#include "Lumivue/PictureResources.h"
#include "Lumivue/PlayerPages.h"
#include "Lumivue/PropertySheet.h"

#include "../../Platform/Ui/gui/GtkTest.h"
#include "Common/render/SlideWindowInfo.h"
#include "Platform/Gfx/ImageDecoder.h"
#include "Platform/System/Folders.h"
#include "Platform/Ui/PropertySheets.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

namespace {

using namespace QvLumivue;

// Sheet indexes of the pages, in the order SetUp gives them through the page mask.
constexpr int kSlidePlayer = 0, kScreensaver = 1, kAbout = 2, kAdvanced = 3;

// Each test builds a fresh set of settings managers in a temporary QV_HOME, runs the player's
// property sheet once through a shown-hook script, and then checks what was stored.
class PlayerPagesTest : public QvTest::GtkTest {
protected:
    // Order matters: GTK windows and the registered pages must be in place before any sheet is
    // built, and the managers must exist before Settings() dereferences the settings manager.
    void SetUp() override
    {
        QvPlatform::UseGtkWindows();
        RegisterPlayerPages();
        m_globals.CreateManagers();
        // The four pages of this part, in the sheet's order.
        Settings().GetGeneralSettingsManager().SetAdPropTabs(kPageSlidePlayer | kPageScreensaver | kPageAbout |
                                                            kPageAdvanced);
    }

    void TearDown() override
    {
        // Clears the hook and the factory, so a later test never runs a script that captures this
        // test's locals.
        QvPlatform::SetDialogShownHook({});
        QvPlatform::SetWindowFactory({});
    }

    // Valid only after SetUp has called CreateManagers.
    QvUtils::PlayerSettingsManager& Settings() { return *m_globals.GetSettingsManager(); }
    QvUtils::PlayerSectionSettings& Section() { return Settings().GetPlayerSectionSettings(); }

    // Runs the player's sheet; the script acts on it once it shows and ends
    // it. True when a page stored settings.
    bool Run(const std::function<void(HWND sheet)>& script)
    {
        int shown = 0;
        QvPlatform::SetDialogShownHook([&](HWND sheet) {
            ++shown;
            script(sheet);
        });
        PlayerPropertySheet sheet(m_globals);
        const bool changed = sheet.Show(nullptr, nullptr);
        EXPECT_EQ(shown, 1);
        return changed;
    }

    // Selecting the page first makes it the current one, so the handle returned is that page's
    // own.
    static HWND Page(HWND sheet, int index)
    {
        EXPECT_EQ(SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0), TRUE);
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }

    static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
    static bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
    static void Ok(HWND sheet) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }
    static void Cancel(HWND sheet) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }

    // The Advanced page's list, once its rows are there.
    HWND OptionsList(HWND page)
    {
        // Waits until row 9 exists, which is the last of the ten rows the Advanced test expects.
        const HWND list = GetDlgItem(page, IDC_OPTIONS_LIST);
        // The page fills its list from a message it posts to itself.
        EXPECT_TRUE(PumpUntil([&] {
            QvTest::PumpWaiting();
            return CheckListRowWidget(list, 9) != nullptr;
        }));
        return list;
    }

    // Declaration order puts the temporary folder and the QV_HOME setting in place before
    // m_globals is built, and destruction runs in the reverse order.
    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_homeEnv{"QV_HOME", m_home.path().string()};
    QvUtils::CGlobals m_globals;
};

TEST_F(PlayerPagesTest, SlidePlayerPageShowsEnablesAndStoresItsSettings)
{
    QvUtils::PlayerSectionRecord record = Section().GetBase();
    // The test expects this record to show as the Fixed style and the on-request popup radio
    // buttons.
    record.Style = QvUtils::NS_INPLACE;
    record.Popup = QvUtils::enSelective;
    record.ShowToolbar = true;
    record.PopupShouldBeFullScreen = true;
    Section().SetBase(record);

    const bool changed = Run([&](HWND sheet) {
        const HWND page = Page(sheet, kSlidePlayer);
        EXPECT_TRUE(Checked(page, IDC_STYLE_FIXED));
        EXPECT_TRUE(Checked(page, IDC_POPUP_ON_REQUEST));
        EXPECT_TRUE(Checked(page, IDC_SHOW_TOOLBAR));
        EXPECT_TRUE(Checked(page, IDC_POPUP_FULLSCREEN));
        EXPECT_TRUE(Enabled(page, IDC_POPUP_FULLSCREEN));
        EXPECT_TRUE(Enabled(page, IDC_CONFIRM_EXIT));
        wchar_t text[64];
        GetDlgItemTextW(page, IDC_USER_CANNOT_EXIT, text, 64);
        EXPECT_STREQ(text, L"User cannot exit Quorvanta Slide Player");

        // Checking "user cannot exit" must disable the exit confirmation that depends on it.
        EXPECT_TRUE(QvPlatform::ClickDialogItem(page, IDC_USER_CANNOT_EXIT));
        EXPECT_FALSE(Enabled(page, IDC_CONFIRM_EXIT));
        // Popping up on every update disables both the full-screen and the retract options for the
        // popup.
        EXPECT_TRUE(QvPlatform::ClickDialogItem(page, IDC_POPUP_EVERY_UPDATE));
        EXPECT_FALSE(Enabled(page, IDC_POPUP_FULLSCREEN));
        EXPECT_FALSE(Enabled(page, IDC_POPUP_RETRACT));
        EXPECT_TRUE(QvPlatform::ClickDialogItem(page, IDC_STYLE_FULLSCREEN));
        EXPECT_TRUE(QvPlatform::ClickDialogItem(page, IDC_ALWAYS_ON_TOP));
        // Control changes alone leave the sheet unmarked; only OK marks it.
        EXPECT_FALSE(IsSheetChanged()) << "changing a control marks nothing";
        Ok(sheet);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(Section().GetStyle(), QvUtils::NS_FULLSCREEN);
    EXPECT_EQ(Section().GetPopup(), QvUtils::enEveryUpdate);
    EXPECT_FALSE(Section().GetPlayerMayExit());
    EXPECT_TRUE(Section().GetBase().AlwaysOnTop);
    // The toolbar setting was never touched on the page, so it comes back unchanged.
    EXPECT_TRUE(Section().GetShowToolbar());

    // The sheet wrote the ini file: a new configuration reads the values.
    QvUtils::CGlobals reread;
    // A second set of managers reads the ini file from disk, which proves OK wrote it and did not
    // only change memory.
    reread.CreateManagers();
    const QvUtils::PlayerSectionSettings& stored = reread.GetSettingsManager()->GetPlayerSectionSettings();
    EXPECT_EQ(stored.GetStyle(), QvUtils::NS_FULLSCREEN);
    EXPECT_EQ(stored.GetPopup(), QvUtils::enEveryUpdate);
    EXPECT_FALSE(stored.GetPlayerMayExit());
}

TEST_F(PlayerPagesTest, VisitingEveryPageAndCancellingStoresAndMarksNothing)
{
    // Writes the ini first, so there is a file whose bytes can be compared after Cancel.
    ASSERT_TRUE(m_globals.WriteIniFile(true, false));
    const std::filesystem::path ini = std::filesystem::path(QvPlatform::WindowsFolder()) / QvUtils::kIniFileName;
    const std::string before = QvTest::ReadFile(ini);
    const QvUtils::PlayerSectionRecord section = Section().GetBase();
    const UINT timeout = m_globals.GetPowerSettings().uiSecsUsersDefaultTimeout;

    // Makes a change on every page, including a checklist row on Advanced, and then cancels.
    const bool changed = Run([&](HWND sheet) {
        QvPlatform::ClickDialogItem(Page(sheet, kSlidePlayer), IDC_STYLE_FULLSCREEN);
        const HWND screensaver = Page(sheet, kScreensaver);
        QvPlatform::ClickDialogItem(screensaver, IDC_NO_PREVIEW);
        SetDlgItemTextW(screensaver, IDC_TIMEOUT_MINUTES, L"3");
        Page(sheet, kAbout);
        const HWND list = OptionsList(Page(sheet, kAdvanced));
        gtk_button_clicked(GTK_BUTTON(CheckListRowWidget(list, 0)));
        Cancel(sheet);
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(Section().GetBase().Style, section.Style);
    EXPECT_EQ(Section().GetBase().NoPreview, section.NoPreview);
    EXPECT_EQ(m_globals.GetPowerSettings().uiSecsUsersDefaultTimeout, timeout);
    // Byte-for-byte equality shows that Cancel rewrote nothing, not even with the same values.
    EXPECT_EQ(QvTest::ReadFile(ini), before);
}

TEST_F(PlayerPagesTest, ScreensaverPageStoresItsTimeoutInSecondsAndDisablesThePowerControls)
{
    // Turns on power control in advance, so the power controls start out enabled.
    m_globals.GetPowerSettings().bControlPowerManagement = true;
    Settings().GetGeneralSettingsManager().SetTriggerSelfHealing(true);

    const bool changed = Run([&](HWND sheet) {
        const HWND page = Page(sheet, kScreensaver);
        wchar_t text[16];
        GetDlgItemTextW(page, IDC_POWER_START, text, 16);
        // The start time is displayed as hours:minutes.
        EXPECT_STREQ(text, L"8:00");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_DENY_HIBERNATE)));
        EXPECT_TRUE(Enabled(page, IDC_POWER_START)) << "Between is checked";
        EXPECT_FALSE(Enabled(page, IDC_TIMEOUT_MINUTES)) << "the time-out is not forced";

        // Forcing the time-out enables the minutes box that SetUp's state left disabled.
        QvPlatform::ClickDialogItem(page, IDC_FORCE_TIMEOUT);
        EXPECT_TRUE(Enabled(page, IDC_TIMEOUT_MINUTES));
        // The page stores minutes as seconds: "1" becomes 60.
        SetDlgItemTextW(page, IDC_TIMEOUT_MINUTES, L"1");
        QvPlatform::ClickDialogItem(page, IDC_POWER_ALWAYS);
        EXPECT_FALSE(Enabled(page, IDC_POWER_START));
        // 17:45 is stored as seconds after midnight, 17 × 3600 + 45 × 60 = 63 900.
        SetDlgItemTextW(page, IDC_POWER_END, L"17:45");

        // Turning power control off disables every power control, the hidden hibernate box
        // included.
        QvPlatform::ClickDialogItem(page, IDC_CONTROL_POWER); // off
        for (const int id : {IDC_POWER_ALWAYS, IDC_POWER_BETWEEN, IDC_POWER_START, IDC_POWER_END, IDC_POWER_AND,
                             IDC_DENY_MONITOR_OFF, IDC_DENY_STANDBY, IDC_DENY_HIBERNATE})
            EXPECT_FALSE(Enabled(page, id)) << id;
        QvPlatform::ClickDialogItem(page, IDC_CONTROL_POWER); // on again
        EXPECT_TRUE(Enabled(page, IDC_DENY_STANDBY));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_DENY_HIBERNATE))) << "hibernation is never offered";
        // Checking all displays stores true as the screensaver display mode.
        QvPlatform::ClickDialogItem(page, IDC_ALL_DISPLAYS);

        // Without the default screensaver, both the forcing box and the minutes box are disabled;
        // turning it back on keeps the forced 1-minute time-out for OK.
        QvPlatform::ClickDialogItem(page, IDC_DEFAULT_SCREENSAVER); // off
        EXPECT_FALSE(Enabled(page, IDC_FORCE_TIMEOUT));
        EXPECT_FALSE(Enabled(page, IDC_TIMEOUT_MINUTES));
        QvPlatform::ClickDialogItem(page, IDC_DEFAULT_SCREENSAVER); // on again
        Ok(sheet);
    });
    EXPECT_TRUE(changed);
    const QvUtils::CPowerSettings& power = m_globals.GetPowerSettings();
    EXPECT_TRUE(power.bForceScreensaverTimeout);
    EXPECT_EQ(power.uiSecsUsersDefaultTimeout, 60u);
    EXPECT_EQ(power.nPowerManagementMethod, QvUtils::enPowerManagementMethodAlways);
    EXPECT_EQ(power.m_uiSecsStopTimeQuorvantaControlsPowerManagement, 17u * 3600 + 45 * 60);
    EXPECT_TRUE(Settings().GetScreensaverDisplayMode());
    // The self-healing flag, which the page does not display, survives OK.
    EXPECT_TRUE(Settings().GetGeneralSettingsManager().GetTriggerSelfHealing());
}

TEST_F(PlayerPagesTest, AdvancedRowsSixAndSevenSetTheMenuOptionsAndTheMaskBecomesAll)
{
    QvUtils::PlayerSectionRecord record = Section().GetBase();
    // Starts from 0x101; after row 5 is checked and row 6 cleared the test expects 0x110, which
    // binds row 5 to 0x10 and row 6 to 0x1 and leaves 0x100 alone.
    record.MenuOptions = 0x1 | 0x100;
    Section().SetBase(record);
    // Row 1 displays this global and stores back into it.
    m_globals.AcknowledgePopupAllowed = true;

    const bool changed = Run([&](HWND sheet) {
        const HWND list = OptionsList(Page(sheet, kAdvanced));
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 10);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(CheckListRowWidget(list, 3))),
                     "Display menu option \"Disable screensaver until next logon\"");
        EXPECT_TRUE(IsCheckListRowChecked(list, 1)) << "AcknowledgePopupAllowed";
        EXPECT_TRUE(IsCheckListRowChecked(list, 6)) << "Fixed Channels";
        EXPECT_FALSE(IsCheckListRowChecked(list, 5)) << "Recent Channels";
        gtk_button_clicked(GTK_BUTTON(CheckListRowWidget(list, 5)));
        gtk_button_clicked(GTK_BUTTON(CheckListRowWidget(list, 6)));
        // Clearing row 1 has to store false into AcknowledgePopupAllowed on OK.
        gtk_button_clicked(GTK_BUTTON(CheckListRowWidget(list, 1)));
        EXPECT_TRUE(IsCheckListRowChecked(list, 5));
        Ok(sheet);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(Section().GetMenuOptions(), 0x110u);
    EXPECT_FALSE(m_globals.AcknowledgePopupAllowed);
    // After OK the page mask holds 0xffff rather than the four pages SetUp chose.
    EXPECT_EQ(Settings().GetGeneralSettingsManager().GetAdPropTabs(), 0xffff);
}

TEST_F(PlayerPagesTest, AboutPageShowsItsLinksWithTheirAddresses)
{
    const bool changed = Run([&](HWND sheet) {
        const HWND page = Page(sheet, kAbout);
        wchar_t text[64];
        GetDlgItemTextW(page, IDC_LINK_SUPPORT, text, 64);
        EXPECT_STREQ(text, L"support@quorvanta.example");
        GetDlgItemTextW(page, IDC_LINK_NEWS, text, 64);
        EXPECT_STREQ(text, L"https://www.quorvanta.example/");
        Ok(sheet);
    });
    // OK on this page still makes Show report a change.
    EXPECT_TRUE(changed) << "the page's OK marks the sheet, though it stores nothing";
}

// The page's logo widget: the one drawing of its layout.
GtkWidget* AboutLogo(HWND page)
{
    // Returns the last drawing area among the layout's direct children, or null if it has none.
    GList* children = gtk_container_get_children(GTK_CONTAINER(QvPlatform::DialogWidgetOf(page)));
    GtkWidget* logo = nullptr;
    for (GList* child = children; child; child = child->next)
        if (GTK_IS_DRAWING_AREA(child->data)) logo = GTK_WIDGET(child->data);
    g_list_free(children);
    return logo;
}

// The logo picture shows at the page's top left corner in its size: the
// screen shows the picture's own colours at inner points of its opaque parts,
// and the links it lies over stay clickable.
TEST_F(PlayerPagesTest, AboutPageShowsTheLogoPictureAtItsTopLeftCorner)
{
    HRESULT error = S_OK;
    const auto png = PictureResource(IDB_ABOUT_LOGO);
    // The expected colours come from decoding the same embedded PNG the page displays.
    const auto decoder = QvGfx::ImageDecoder::Open({png.begin(), png.end()}, &error);
    ASSERT_TRUE(decoder);
    const auto picture = decoder->DecodeFrame(0, 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 354);
    EXPECT_EQ(picture->height, 89);
    // 1 at 96 dpi; at 144 dpi it is 1.5, so the logo must be 531 × 134 (354 × 1.5 = 531, 89 × 1.5
    // = 133.5 rounded).
    const double scale = QvCommon::XResourcesDpiSource().GetScreenDpi() / 96.0;

    Run([&](HWND sheet) {
        const HWND page = Page(sheet, kAbout);
        GtkWidget* logo = AboutLogo(page);
        ASSERT_TRUE(logo);
        // Waits until the logo is mapped and wider than the 1 pixel an unallocated widget reports.
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(logo) && gtk_widget_get_allocated_width(logo) > 1; }));
        GtkAllocation place{};
        gtk_widget_get_allocation(logo, &place);
        EXPECT_EQ(place.width, std::lround(354 * scale));
        EXPECT_EQ(place.height, std::lround(89 * scale));
        GtkAllocation layout{};
        gtk_widget_get_allocation(QvPlatform::DialogWidgetOf(page), &layout);
        EXPECT_EQ(place.x, layout.x);
        EXPECT_EQ(place.y, layout.y);
        // Drawing without a GDK window of its own leaves clicks to the link widgets beneath it.
        EXPECT_FALSE(gtk_widget_get_has_window(logo)) << "a window of its own would take the links' clicks";

        // Inner points of opaque parts: the point and its neighbours one
        // colour, so scaling keeps it.
        GdkWindow* window = gtk_widget_get_window(logo);
        // Drops the alpha byte so the value compares with the 24-bit screen pixel.
        auto colour = [&](int x, int y) { return picture->At(x, y) & 0xFFFFFFu; };
        int compared = 0;
        std::set<unsigned> colours;
        // Samples every third point while keeping 2 pixels from each edge, so the 5 × 5
        // neighbourhood below stays inside the picture.
        for (int y = 2; y < picture->height - 2; y += 3) {
            for (int x = 2; x < picture->width - 2; x += 3) {
                // Only fully opaque points are compared; a blend with the page background would
                // change their colour.
                if ((picture->At(x, y) >> 24) != 0xFF) continue;
                bool inner = true;
                for (int dy = -2; dy <= 2 && inner; ++dy)
                    for (int dx = -2; dx <= 2 && inner; ++dx)
                        inner = picture->At(x + dx, y + dy) == picture->At(x, y);
                if (!inner) continue;
                // Maps the centre of picture pixel x onto the screen, e.g. x = 2 at scale 1.5
                // gives 2.5 × 1.5 − 0.5 = 3.25, rounded to 3.
                const int sx = place.x + static_cast<int>(std::lround((x + 0.5) * scale - 0.5));
                const int sy = place.y + static_cast<int>(std::lround((y + 0.5) * scale - 0.5));
                // Polls because drawing can lag behind mapping; the first point that never matches
                // ends the script.
                ASSERT_TRUE(PumpUntil([&] { return QvTest::WindowPixel(window, sx, sy) == colour(x, y); }))
                    << "picture point " << x << "," << y << std::hex << " shows " << QvTest::WindowPixel(window, sx, sy)
                    << " instead of " << colour(x, y);
                ++compared;
                colours.insert(colour(x, y));
            }
        }
        // Requires enough matching points, in at least three distinct colours, that a flat fill or
        // a misplaced picture cannot pass.
        EXPECT_GT(compared, 50);
        EXPECT_GE(colours.size(), 3u) << "frame, slide and mark";
        Ok(sheet);
    });
}

} // namespace
