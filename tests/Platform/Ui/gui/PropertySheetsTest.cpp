// A property sheet runs its pages as the pages expect: a page is made when
// its tab first shows and hears PSN_SETACTIVE then, its leave check runs on
// every page change and on OK and can keep it, OK applies the pages made
// (and only those) and Cancel or the window manager's close resets them.
#include "Platform/Ui/PropertySheets.h"

#include "GtkTest.h"
#include "SheetTabs.h"

#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using QvPlatform::DialogItem;
using QvPlatform::DialogItemKind;
using QvPlatform::DialogTemplate;

// One edit control with id 10 holding "text"; every page uses this same template, so
// GetDlgItemTextW on any made page reads that text.
const DialogItem kItems[] = {{10, DialogItemKind::Edit, L"text", 7, 7, 100, 14}};
const DialogTemplate kPage{L"Page", 200, 120, kItems};

// One notification a page received, tagged with the page index carried in its lParam.
struct Event {
    int page;
    std::string what;
    bool operator==(const Event&) const = default;
};
// Lets gtest print an Event in a failed comparison as its index and name.
void PrintTo(const Event& event, std::ostream* out) { *out << event.page << ' ' << event.what; }

struct State {
    std::vector<Event> events;
    int refuseLeaving = -1; // the page whose leave check fails
    int refuseApply = -1;   // the page whose apply fails
};
// PageProc is a plain function pointer with no context, so it reaches the running test's State
// through this global, which SetUp sets and TearDown clears.
State* g_state = nullptr;

INT_PTR PageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        // The page index arrives only with WM_INITDIALOG, in the PROPSHEETPAGEW's lParam; keeping
        // it in DWLP_USER lets later notifications tag their events.
        SetWindowLongPtrW(page, DWLP_USER, record->lParam);
        g_state->events.push_back({static_cast<int>(record->lParam), "init"});
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const int index = static_cast<int>(GetWindowLongPtrW(page, DWLP_USER));
    switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
    case PSN_SETACTIVE: g_state->events.push_back({index, "active"}); return TRUE;
    case PSN_KILLACTIVE:
        g_state->events.push_back({index, "leave"});
        // For PSN_KILLACTIVE, TRUE in DWLP_MSGRESULT refuses the leave; the procedure's own return
        // TRUE only says the message was handled.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, index == g_state->refuseLeaving ? TRUE : FALSE);
        return TRUE;
    case PSN_APPLY:
        g_state->events.push_back({index, "apply"});
        // PSNRET_INVALID fails the apply of the page named by refuseApply, which keeps the sheet
        // open.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, index == g_state->refuseApply ? PSNRET_INVALID : PSNRET_NOERROR);
        return TRUE;
    case PSN_RESET: g_state->events.push_back({index, "reset"}); return TRUE;
    default: return FALSE;
    }
}

class PropertySheetsTest : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        QvPlatform::UseGtkWindows();
        g_state = &m_state;
        // Three pages share the in-memory template (PSP_DLGINDIRECT) and take their titles from
        // m_titles, each with its index as lParam so PageProc can tell them apart.
        for (int i = 0; i < 3; ++i)
            m_pages[i] = PROPSHEETPAGEW{sizeof(PROPSHEETPAGEW), PSP_DLGINDIRECT | PSP_USETITLE, nullptr, nullptr,
                                        &kPage, m_titles[i], &PageProc, i};
    }
    void TearDown() override
    {
        // Clearing the hook and the factory keeps one test's script and GTK windows from reaching
        // the next test.
        QvPlatform::SetDialogShownHook({});
        QvPlatform::SetWindowFactory({});
        g_state = nullptr;
    }

    INT_PTR Run(const std::function<void(HWND)>& script, UINT startPage = 0)
    {
        // The script runs once the sheet's dialog is shown, inside PropertySheetW's modal loop,
        // and must end the sheet itself by a response or a close.
        QvPlatform::SetDialogShownHook(script);
        // PSH_NOAPPLYNOW leaves only OK and Cancel; startPage picks the page made and shown first.
        const PROPSHEETHEADERW header{sizeof(PROPSHEETHEADERW), PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW, nullptr, nullptr,
                                      nullptr, L"Sheet", 3, startPage, m_pages};
        return PropertySheetW(&header);
    }
    static GtkNotebook* Notebook(HWND sheet) { return QvTest::SheetNotebook(sheet); }

    State m_state;
    const wchar_t* m_titles[3] = {L"First", L"Second", L"Third"};
    PROPSHEETPAGEW m_pages[3];
};

TEST_F(PropertySheetsTest, PagesAreMadeOnFirstShowAndOkAppliesOnlyThose)
{
    const INT_PTR result = Run([&](HWND sheet) {
        GtkNotebook* notebook = Notebook(sheet);
        ASSERT_NE(notebook, nullptr);
        ASSERT_EQ(gtk_notebook_get_n_pages(notebook), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(gtk_notebook_get_tab_label_text(notebook, gtk_notebook_get_nth_page(notebook, i)),
                         i == 0 ? "First" : i == 1 ? "Second" : "Third");
        // Index 2 has no window yet, because a page is made only when its tab first shows.
        EXPECT_EQ(SendMessageW(sheet, PSM_INDEXTOHWND, 2, 0), 0) << "not shown yet";
        gtk_notebook_set_current_page(notebook, 2); // the user picks the third tab
        const auto third = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ(third, reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, 2, 0)));
        EXPECT_EQ(GetParent(third), sheet);
        EXPECT_EQ(gtk_notebook_get_current_page(notebook), 2);
        wchar_t text[8];
        GetDlgItemTextW(third, 10, text, 8);
        EXPECT_STREQ(text, L"text");
        gtk_dialog_response(GTK_DIALOG(QvPlatform::DialogWidgetOf(sheet)), IDOK);
    });
    // OK gives 1. Trace: pages 0 and 2 were made, so only they get apply, in index order, after
    // page 2's leave check on OK; page 1 hears nothing at all.
    EXPECT_EQ(result, 1);
    const std::vector<Event> expected{{0, "init"},  {0, "active"}, {0, "leave"}, {2, "init"},
                                      {2, "active"}, {2, "leave"}, {0, "apply"}, {2, "apply"}};
    EXPECT_EQ(m_state.events, expected);
}

TEST_F(PropertySheetsTest, AFailedLeaveCheckKeepsThePageOnSwitchAndOnOk)
{
    // Page 1, the start page, refuses every leave check while this holds.
    m_state.refuseLeaving = 1;
    const INT_PTR result = Run(
        [&](HWND sheet) {
            GtkNotebook* notebook = Notebook(sheet);
            EXPECT_EQ(gtk_notebook_get_current_page(notebook), 1);
            // PSM_SETCURSEL returns FALSE because page 1 refused to leave, and the current page
            // stays 1.
            EXPECT_EQ(SendMessageW(sheet, PSM_SETCURSEL, 0, 0), FALSE);
            gtk_notebook_set_current_page(notebook, 2);
            // A switch made on the notebook itself is turned back as well.
            EXPECT_EQ(gtk_notebook_get_current_page(notebook), 1);
            // OK runs the leave check first; when it is refused, OK neither applies nor closes.
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            EXPECT_TRUE(IsWindow(sheet));
            m_state.refuseLeaving = -1;
            EXPECT_EQ(SendMessageW(sheet, PSM_SETCURSEL, 0, 0), TRUE);
            EXPECT_EQ(gtk_notebook_get_current_page(notebook), 0);
            m_state.refuseApply = 0;
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); // the first page refuses: the sheet stays
            // Closing the window as the window manager does resets the made pages, and
            // PropertySheetW returns 0.
            gtk_window_close(GTK_WINDOW(QvPlatform::DialogWidgetOf(sheet)));
        },
        1);
    // Trace: page 1 leaves four times (the refused PSM_SETCURSEL, the tab switch, OK, then the
    // accepted PSM_SETCURSEL). Page 0 is then made, leaves on OK and fails its apply, so page 1
    // gets no apply; the close then resets both pages.
    EXPECT_EQ(result, 0);
    // The pages made reset in their order, not in the order they were made.
    const std::vector<Event> expected{{1, "init"},  {1, "active"}, {1, "leave"},  {1, "leave"},
                                      {1, "leave"}, {1, "leave"},  {0, "init"},   {0, "active"},
                                      {0, "leave"}, {0, "apply"},  {0, "reset"},  {1, "reset"}};
    EXPECT_EQ(m_state.events, expected);
}

// The user clicks a tab that the shown page refuses to leave for, mends the
// page and clicks the same tab again: that click turns the page (the first
// one left GTK's focus on the refused tab, where a second click on it asked
// for nothing).
TEST_F(PropertySheetsTest, ATabRefusedByTheLeaveCheckCanBeChosenAgainOnceThePageIsMended)
{
    m_state.refuseLeaving = 0;
    // Counts page 0's leave checks: with the tab refused the current page does not change, so this
    // is the only sign a click reached the sheet.
    const auto leaves = [&] { return std::count(m_state.events.begin(), m_state.events.end(), Event{0, "leave"}); };
    Run([&](HWND sheet) {
        GtkNotebook* notebook = Notebook(sheet);
        // An XTest click lands only where the tab is on screen, so the notebook must be mapped
        // first.
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(notebook)); }));
        QvTest::ClickSheetTab(sheet, 1);
        // The faked click travels through the X server, so the test pumps until page 0's leave
        // check has run.
        ASSERT_TRUE(PumpUntil([&] { return leaves() == 1; }));
        EXPECT_EQ(gtk_notebook_get_current_page(notebook), 0);
        EXPECT_EQ(SendMessageW(sheet, PSM_INDEXTOHWND, 1, 0), 0) << "the refused page is not made";

        m_state.refuseLeaving = -1; // the page is mended
        QvTest::ClickSheetTab(sheet, 1);
        EXPECT_TRUE(PumpUntil([&] { return gtk_notebook_get_current_page(notebook) == 1; }));
        // The second click on the same tab ran the check again instead of being ignored.
        EXPECT_EQ(leaves(), 2);
        EXPECT_NE(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
        gtk_window_close(GTK_WINDOW(QvPlatform::DialogWidgetOf(sheet)));
    });
    const std::vector<Event> expected{{0, "init"},   {0, "active"}, {0, "leave"},
                                      {0, "leave"},  {1, "init"},   {1, "active"},
                                      {0, "reset"},  {1, "reset"}};
    EXPECT_EQ(m_state.events, expected);
}

TEST_F(PropertySheetsTest, WithoutPagesOrWithAMissingTemplateNoSheetRuns)
{
    // A page count of 0 fails with -1 even though a page array is given.
    const PROPSHEETHEADERW empty{sizeof(PROPSHEETHEADERW), PSH_PROPSHEETPAGE, nullptr, nullptr, nullptr, L"Sheet", 0,
                                 0, m_pages};
    EXPECT_EQ(PropertySheetW(&empty), -1);
    PROPSHEETPAGEW missing = m_pages[0];
    missing.dwFlags = PSP_DEFAULT;
    // Without PSP_DLGINDIRECT the sheet must look the template up by this id, which names no
    // template, so the sheet fails.
    missing.pszTemplate = MAKEINTRESOURCEW(9999);
    const PROPSHEETHEADERW header{sizeof(PROPSHEETHEADERW), PSH_PROPSHEETPAGE, nullptr, nullptr, nullptr, L"Sheet", 1,
                                  0, &missing};
    EXPECT_EQ(PropertySheetW(&header), -1);
    // Neither call made a page, so the page procedure never ran.
    EXPECT_TRUE(m_state.events.empty());
}

} // namespace
