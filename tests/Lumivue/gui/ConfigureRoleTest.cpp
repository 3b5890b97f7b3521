// The configure role runs the property sheet, the sheet's pages get what
// they post to themselves while it shows (a page that fills itself from a
// posted command, as the Advanced page does), and the role ends with exit
// code 1 after OK and Cancel alike.
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PropertySheet.h"
#include "Lumivue/StartUp.h"

#include "Platform/Ui/gui/GtkTest.h"
#include "Platform/Win/Messages.h"
#include "Utils/GlobalsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace QvLumivue;

bool g_commandArrived = false;

INT_PTR PostingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        PostMessageW(page, WM_COMMAND, 1, 1);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1 && lParam == 1) {
        g_commandArrived = true;
        return TRUE;
    }
    return FALSE;
}

const QvPlatform::DialogItem kItems[] = {{-1, QvPlatform::DialogItemKind::Static, L"page", 7, 7, 60, 8}};
const QvPlatform::DialogTemplate kPage{L"", 200, 100, kItems};

class ConfigureRole : public QvTest::GtkTest {};

TEST_F(ConfigureRole, TheSheetShowsAndItsPagesReceiveWhatTheyPost)
{
    QvTest::Installation installation;
    std::filesystem::create_directories(installation.IniFile().parent_path());
    QvTest::WriteFile(installation.IniFile(), "[General]\nAdPropTabs=Advanced\n[Screen Saver]\nLocalPath=" +
                                                  (installation.Home() / "store").string() + "\n");
    QvPlatform::UseGtkWindows();
    // The program's services register the real pages once; this test's page
    // takes the Advanced page's place after that.
    (void)Services();
    RegisterPropertyPage({kPageAdvanced, 9100, &kPage, &PostingPageProc});
    // OK and Cancel alike end the role with exit code 1.
    int shown = 0;
    for (const int button : {PSBTN_CANCEL, PSBTN_OK}) {
        g_commandArrived = false;
        QvPlatform::SetDialogShownHook([&](HWND sheet) {
            ++shown;
            EXPECT_TRUE(PumpUntil([] { return g_commandArrived; }));
            SendMessageW(sheet, PSM_PRESSBUTTON, button, 0);
        });
        const char* argv[] = {"Lumivue", "/c"};
        EXPECT_EQ(LumivueMain(2, argv), kExitFailed) << button;
        EXPECT_TRUE(g_commandArrived);
    }
    QvPlatform::SetDialogShownHook({});
    QvPlatform::SetWindowFactory({});
    EXPECT_EQ(shown, 2);
}

} // namespace
