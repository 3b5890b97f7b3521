// Every page of the properties dialog is laid out as its control table
// says, at the usual resolution and at twice it: no text needs more room
// than its control is given, no control runs out of its group box's frame
// or over another, and the sheet's buttons lie inside its window. With $QV_SCREENSHOTS naming a folder, a picture of each
// page goes there to be looked at.
#include "DialogLayout.h"

#include "Lumivue/CheckList.h"
#include "Lumivue/PlayerPages.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PropertySheet.h"

#include "../../Platform/Ui/gui/GtkTest.h"
#include "../../Platform/Ui/gui/SheetTabs.h"
#include "Platform/Ui/PropertySheets.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

namespace {

using namespace QvLumivue;

class PropertyPagesLayout : public QvTest::GtkTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        QvPlatform::UseGtkWindows();
        RegisterPropertyPages();
        m_globals.CreateManagers();
        QvUtils::GeneralSettingsManager& general = m_globals.GetSettingsManager()->GetGeneralSettingsManager();
        general.SetAdPropTabs(0x1de);
        // A channel, so that the Channel page may be left.
        general.SetChannel(L"http://127.0.0.1:9/channel.chn");
    }
    void TearDown() override
    {
        QvPlatform::SetDialogShownHook({});
        QvPlatform::SetWindowFactory({});
    }

    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_homeEnv{"QV_HOME", m_home.path().string()};
    QvTest::ScreenResolution m_resolution{GetParam()};
    QvUtils::CGlobals m_globals;
};

TEST_P(PropertyPagesLayout, EveryControlTakesItsRectangleInsideItsFrameAndOverlapsNoOther)
{
    const std::string dpi = std::to_string(GetParam());
    int pages = 0;
    QvPlatform::SetDialogShownHook([&](HWND sheet) {
        for (int index = 0; index < 7; ++index) {
            ASSERT_TRUE(SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0)) << index;
            const HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            GtkWidget* layout = QvPlatform::DialogWidgetOf(page);
            ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(layout); })) << index;
            // The Advanced page fills its list from a message it posts to itself.
            if (const HWND list = GetDlgItem(page, IDC_OPTIONS_LIST)) {
                ASSERT_TRUE(PumpUntil([&] {
                    QvTest::PumpWaiting();
                    return CheckListRowWidget(list, 9) != nullptr;
                }));
            }
            // Lays out what is pending now rather than at the next frame.
            gtk_container_check_resize(GTK_CONTAINER(gtk_widget_get_toplevel(layout)));
            for (const std::string& fault : QvTest::DialogLayoutFaults(page))
                ADD_FAILURE() << "page " << index << " at " << dpi << " dpi: " << fault;
            if (const auto folder = QvTest::ScreenshotFolder(); !folder.empty()) {
                const std::string name = "page-" + std::to_string(index) + "-" + dpi + "dpi.png";
                EXPECT_TRUE(QvTest::SaveDialogPicture(page, folder / name));
            }
            ++pages;
        }
        // The sheet's own buttons lie inside its window, below the pages.
        GtkWidget* window = QvPlatform::DialogWidgetOf(sheet);
        GtkAllocation bounds{}, pagesArea{};
        gtk_widget_get_allocation(window, &bounds);
        gtk_widget_get_allocation(GTK_WIDGET(QvTest::SheetNotebook(sheet)), &pagesArea);
        for (const int response : {IDOK, IDCANCEL}) {
            GtkAllocation button{};
            gtk_widget_get_allocation(gtk_dialog_get_widget_for_response(GTK_DIALOG(window), response), &button);
            EXPECT_GE(button.x, 0) << response << " at " << dpi << " dpi";
            EXPECT_LE(button.x + button.width, bounds.width) << response << " at " << dpi << " dpi";
            EXPECT_GE(button.y, pagesArea.y + pagesArea.height) << response << " at " << dpi << " dpi";
            EXPECT_LE(button.y + button.height, bounds.height) << response << " at " << dpi << " dpi";
        }
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    PlayerPropertySheet sheet(m_globals);
    sheet.Show(nullptr, nullptr);
    EXPECT_EQ(pages, 7);
}

INSTANTIATE_TEST_SUITE_P(Dpi, PropertyPagesLayout, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });

} // namespace
