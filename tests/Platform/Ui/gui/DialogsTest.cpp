// Dialogs made from a control table behave as the dialog procedures expect:
// controls are reached by id and hold what the program and the user put in
// them, the procedure hears WM_INITDIALOG, the user's clicks and edits and
// the window manager's close (as Cancel), and the run ends with the value
// given to EndDialog. The test acts on the real GTK widgets from the hook
// that the dialog's own loop calls once it shows.
#include "Platform/Ui/Dialogs.h"

#include "GtkTest.h"

#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QvPlatform::DialogItem;
using QvPlatform::DialogItemKind;
using QvPlatform::DialogTemplate;
namespace Style = QvPlatform::DialogItemStyle;

// Ids of the controls in the template; the group box uses -1 and is never looked up by id.
constexpr int kName = 100, kNumber = 101, kSecret = 102, kCheck = 103, kFirst = 104, kSecond = 105, kCombo = 106,
              kList = 107, kSpin = 108, kGrid = 109, kLabel = 110, kOther = 111;

// Each entry gives id, kind, text, then x, y, width and height in dialog units, and then optional
// style flags and a class name. Style::Group starts a new radio group, so First and Second form
// one group and "Other group" a second one. The secret edit starts hidden, and the number edit
// starts with "12".
const DialogItem kItems[] = {
    {kLabel, DialogItemKind::Static, L"Name", 7, 7, 40, 8},
    {kName, DialogItemKind::Edit, nullptr, 50, 5, 100, 14, Style::AutoHScroll},
    {kNumber, DialogItemKind::Edit, L"12", 7, 25, 30, 14, Style::Number},
    {kSpin, DialogItemKind::UpDown, nullptr, 38, 25, 10, 14},
    {kSecret, DialogItemKind::Edit, nullptr, 50, 25, 100, 14, Style::Password | Style::Hidden},
    {-1, DialogItemKind::GroupBox, L"Choice", 4, 42, 150, 40},
    {kCheck, DialogItemKind::CheckBox, L"&Check", 7, 52, 60, 10},
    {kFirst, DialogItemKind::RadioButton, L"First", 7, 64, 40, 10, Style::Group},
    {kSecond, DialogItemKind::RadioButton, L"Second", 50, 64, 40, 10},
    {kOther, DialogItemKind::RadioButton, L"Other group", 100, 64, 50, 10, Style::Group},
    {kCombo, DialogItemKind::ComboBox, nullptr, 7, 86, 140, 60},
    {kList, DialogItemKind::ListBox, nullptr, 7, 104, 140, 30},
    {kGrid, DialogItemKind::Custom, L"grid", 7, 136, 40, 20, 0, L"DialogsTestGrid"},
    {IDOK, DialogItemKind::DefaultPushButton, L"OK", 60, 160, 40, 14},
    {IDCANCEL, DialogItemKind::PushButton, L"Cancel", 110, 160, 40, 14},
};
// A dialog of 160 by 180 dialog units whose GTK window title must come out as "Dialog test".
const DialogTemplate kDialog{L"Dialog test", 160, 180, kItems};

// What the procedure saw.
struct Journal {
    // Filled from WM_INITDIALOG's lParam; Run passes 42.
    LPARAM initParam = 0;
    // Every WM_COMMAND in the order it arrived, as control id and notification code.
    std::vector<std::pair<int, int>> commands; // id, notification
    std::wstring nameOnOk;
    // Counts WM_CREATE messages to the custom class; one grid control should give exactly one.
    int gridMessages = 0;
};
// Set in SetUp and cleared in TearDown; GridProc checks it for null before counting.
Journal* g_journal = nullptr;

INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_journal->initParam = lParam;
        // Gives the up-down control the range 0 to 20, which the up-down test relies on when the
        // value 124 is stepped back into range.
        SendDlgItemMessageW(dialog, kSpin, UDM_SETRANGE32, 0, 20);
        return TRUE;
    case WM_COMMAND: {
        g_journal->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDOK) {
            // Room for 5 characters and the terminator, so a longer name comes back cut to its
            // first five characters.
            wchar_t name[6];
            GetDlgItemTextW(dialog, kName, name, 6);
            g_journal->nameOnOk = name;
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    case WM_NOTIFY:
        // The value placed in DWLP_MSGRESULT, 7, is what SendMessage of WM_NOTIFY to the dialog
        // returns, as OnlyTheUsersChangesNotify checks.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 7);
        return TRUE;
    // FALSE leaves every other message to the default dialog handling.
    default: return FALSE;
    }
}

// Window procedure of the custom class named in the template; it counts only WM_CREATE and passes
// everything on to DefWindowProcW.
LRESULT GridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_journal && message == WM_CREATE) ++g_journal->gridMessages;
    return DefWindowProcW(window, message, wParam, lParam);
}

class DialogsTest : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        // GTK windows are used for the dialogs; SetWindowFactory({}) in TearDown undoes this
        // setting.
        QvPlatform::UseGtkWindows();
        g_journal = &m_journal;
        WNDCLASSW grid{};
        grid.lpfnWndProc = &GridProc;
        grid.lpszClassName = L"DialogsTestGrid";
        // Registered under the class name in the template's grid entry, so that control is created
        // as a child window of this class.
        RegisterClassW(&grid);
    }
    void TearDown() override
    {
        // The hook is cleared first, so later dialogs do not call a script that refers to a
        // finished test.
        QvPlatform::SetDialogShownHook({});
        UnregisterClassW(L"DialogsTestGrid", nullptr);
        g_journal = nullptr;
        QvPlatform::SetWindowFactory({});
    }

    // Runs the dialog; the script acts on it once it shows.
    INT_PTR Run(const std::function<void(HWND)>& script)
    {
        int shown = 0;
        // The hook holds shown and script by reference, and both live only during this call; it
        // runs once the dialog is on screen, from inside the dialog's own loop.
        QvPlatform::SetDialogShownHook([&](HWND dialog) {
            ++shown;
            script(dialog);
        });
        // Runs the dialog modally with no instance and no owner, passes 42 on to WM_INITDIALOG,
        // and returns the value the procedure or the script gave EndDialog.
        const INT_PTR result = DialogBoxIndirectParamW(nullptr, &kDialog, nullptr, &TestDialogProc, 42);
        // The hook must fire exactly once per run.
        EXPECT_EQ(shown, 1);
        return result;
    }

    // Maps a control's handle to the GTK widget behind it; the same call on the dialog itself
    // gives its GTK window.
    static GtkWidget* Widget(HWND dialog, int id) { return QvPlatform::DialogWidgetOf(GetDlgItem(dialog, id)); }
    static std::wstring ItemText(HWND dialog, int id)
    {
        // Zero-filled buffer of 64, so up to 63 characters come back.
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, id, text, 64);
        return text;
    }

    Journal m_journal;
};

TEST_F(DialogsTest, TheProcedureReadsWhatTheUserTypedWhenOkEndsTheRun)
{
    const INT_PTR result = Run([&](HWND dialog) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(QvPlatform::DialogWidgetOf(dialog))), "Dialog test");
        gtk_entry_set_text(GTK_ENTRY(Widget(dialog, kName)), "Zoë Example");
        // Activating the entry presses the default button, which reaches TestDialogProc as IDOK,
        // where the name is read and the dialog ends.
        gtk_widget_activate(Widget(dialog, kName)); // Enter presses the default button
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_journal.initParam, 42);
    // A buffer of 6 takes 5 characters; Zoë is one character, not two bytes.
    EXPECT_EQ(m_journal.nameOnOk, L"Zoë E");
}

TEST_F(DialogsTest, ClosingByTheWindowManagerIsCancel)
{
    // A close from the window manager is delivered as WM_COMMAND with IDCANCEL and notification 0,
    // and the procedure then ends the run with IDCANCEL.
    const INT_PTR result = Run([&](HWND dialog) { gtk_window_close(GTK_WINDOW(QvPlatform::DialogWidgetOf(dialog))); });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_FALSE(m_journal.commands.empty());
    EXPECT_EQ(m_journal.commands.back(), std::make_pair(IDCANCEL, 0));
}

TEST_F(DialogsTest, ControlsAreReachedByIdAndKeepTheirState)
{
    Run([&](HWND dialog) {
        // Texts and numbers.
        EXPECT_EQ(GetDlgItemInt(dialog, kNumber, nullptr, FALSE), 12U);
        // -5 is written as a signed value through the UINT parameter; the signed read gives -5
        // back and sets translated.
        EXPECT_TRUE(SetDlgItemInt(dialog, kNumber, static_cast<UINT>(-5), TRUE));
        BOOL translated = FALSE;
        EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, kNumber, &translated, TRUE)), -5);
        EXPECT_TRUE(translated);
        GetDlgItemInt(dialog, kNumber, &translated, FALSE);
        EXPECT_FALSE(translated) << "an unsigned read does not take the sign";
        SetDlgItemTextW(dialog, kName, L"abc");
        // "abc" holds no number, so the read fails and translated is cleared.
        GetDlgItemInt(dialog, kName, &translated, FALSE);
        EXPECT_FALSE(translated);
        EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);

        // The password field hides its characters and starts hidden.
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(Widget(dialog, kSecret))));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kSecret)));
        EXPECT_FALSE(gtk_widget_get_visible(Widget(dialog, kSecret)));
        ShowWindow(GetDlgItem(dialog, kSecret), SW_SHOW);
        EXPECT_TRUE(gtk_widget_get_visible(Widget(dialog, kSecret)));
        EnableWindow(GetDlgItem(dialog, kName), FALSE);
        EXPECT_FALSE(gtk_widget_get_sensitive(Widget(dialog, kName)));

        // Radio groups may have none checked; checking one clears its group only.
        EXPECT_EQ(IsDlgButtonChecked(dialog, kFirst), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kSecond), BST_UNCHECKED);
        // The other group's button is checked first; it must stay checked while the First and
        // Second group changes.
        CheckDlgButton(dialog, kOther, BST_CHECKED);
        CheckRadioButton(dialog, kFirst, kSecond, kSecond);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kSecond), BST_CHECKED);
        QvPlatform::ClickDialogItem(dialog, kFirst);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kFirst), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kSecond), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kOther), BST_CHECKED);
        // Unchecking the checked button leaves its group with none checked, which radio groups
        // here allow.
        CheckDlgButton(dialog, kFirst, BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kFirst), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kSecond), BST_UNCHECKED);

        // Combo box and list box entries.
        EXPECT_EQ(SendDlgItemMessageW(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"http://a/")), 0);
        EXPECT_EQ(SendDlgItemMessageW(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"ftp://b/")), 1);
        EXPECT_EQ(SendDlgItemMessageW(dialog, kCombo, CB_GETCURSEL, 0, 0), CB_ERR);
        SendDlgItemMessageW(dialog, kCombo, CB_SETCURSEL, 1, 0);
        wchar_t text[64];
        GetDlgItemTextW(dialog, kCombo, text, 64);
        EXPECT_STREQ(text, L"ftp://b/");
        EXPECT_EQ(SendDlgItemMessageW(dialog, kCombo, CB_GETLBTEXTLEN, 0, 0), 9);
        SendDlgItemMessageW(dialog, kCombo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, L"http://a/");
        // Setting text the user could type replaces the combo's displayed text without any entry
        // being chosen.
        SetDlgItemTextW(dialog, kCombo, L"typed");
        GetDlgItemTextW(dialog, kCombo, text, 64);
        EXPECT_STREQ(text, L"typed");
        SendDlgItemMessageW(dialog, kCombo, CB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendDlgItemMessageW(dialog, kCombo, CB_GETCOUNT, 0, 0), 0);

        SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
        // Inserting at index 0 puts "zero" before "one", so index 0 reads back as "zero".
        SendDlgItemMessageW(dialog, kList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"zero"));
        EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0), 1);
        SendDlgItemMessageW(dialog, kList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, L"zero");
        // Deleting at index 5 in a two-entry list fails with LB_ERR.
        EXPECT_EQ(SendDlgItemMessageW(dialog, kList, LB_DELETESTRING, 5, 0), LB_ERR);

        // This test ignores the value 5 that Run returns.
        EndDialog(dialog, 5);
    });
}

TEST_F(DialogsTest, OnlyTheUsersChangesNotify)
{
    Run([&](HWND dialog) {
        // Drops whatever commands came in while the dialog opened, so only the steps below are
        // counted.
        m_journal.commands.clear();
        CheckDlgButton(dialog, kCheck, BST_CHECKED);
        SendDlgItemMessageW(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"x"));
        SendDlgItemMessageW(dialog, kCombo, CB_SETCURSEL, 0, 0);
        // Checking, adding and selecting done by the program send no WM_COMMAND.
        EXPECT_TRUE(m_journal.commands.empty());

        // ClickDialogItem acts as a user click, so the checkbox toggles back to unchecked and
        // reports BN_CLICKED.
        EXPECT_TRUE(QvPlatform::ClickDialogItem(dialog, kCheck));
        EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_UNCHECKED);
        // Clearing the selection and typing in the combo's entry give two CBN_EDITCHANGE in all;
        // then choosing entry 0 gives CBN_SELCHANGE followed by CBN_SELENDOK.
        gtk_combo_box_set_active(GTK_COMBO_BOX(Widget(dialog, kCombo)), -1);
        gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(Widget(dialog, kCombo)))), "typed");
        gtk_combo_box_set_active(GTK_COMBO_BOX(Widget(dialog, kCombo)), 0);
        SetDlgItemTextW(dialog, kName, L"set"); // an edit tells of any change, as on Windows
        const std::vector<std::pair<int, int>> expected{{kCheck, BN_CLICKED},     {kCombo, CBN_EDITCHANGE},
                                                        {kCombo, CBN_EDITCHANGE}, {kCombo, CBN_SELCHANGE},
                                                        {kCombo, CBN_SELENDOK},   {kName, EN_CHANGE}};
        EXPECT_EQ(m_journal.commands, expected);

        // A notification from the list with code 1; the result checked is the 7 that
        // TestDialogProc stores in DWLP_MSGRESULT.
        NMHDR header{GetDlgItem(dialog, kList), kList, 1};
        EXPECT_EQ(SendMessageW(dialog, WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&header)), 7);
        EndDialog(dialog, 0);
    });
}

TEST_F(DialogsTest, ANumberEditTakesDigitsOnlyAndTheUpDownStepsItInItsRange)
{
    Run([&](HWND dialog) {
        GtkEditable* number = GTK_EDITABLE(Widget(dialog, kNumber));
        // The insert position 2 is after "12". An insert that holds any non-digit is refused as a
        // whole, so "3x" adds nothing and "4" makes "124".
        gint at = 2;
        gtk_editable_insert_text(number, "3x", 2, &at);
        gtk_editable_insert_text(number, "4", 1, &at);
        EXPECT_EQ(GetDlgItemInt(dialog, kNumber, nullptr, FALSE), 124U);
        GtkWidget* spin = Widget(dialog, kSpin);
        GList* arrows = gtk_container_get_children(GTK_CONTAINER(spin));
        ASSERT_EQ(g_list_length(arrows), 2U);
        // The first child is the up arrow. Stepping up from 124, which is above the top of the
        // range 0 to 20, lands on 20, and the down arrow then gives 19.
        gtk_button_clicked(GTK_BUTTON(arrows->data)); // up: beyond the range's top
        EXPECT_EQ(GetDlgItemInt(dialog, kNumber, nullptr, FALSE), 20U);
        gtk_button_clicked(GTK_BUTTON(arrows->next->data));
        EXPECT_EQ(GetDlgItemInt(dialog, kNumber, nullptr, FALSE), 19U);
        g_list_free(arrows);
        EndDialog(dialog, 0);
    });
}

// EM_LIMITTEXT bounds what the user types or pastes, as on Windows, and not
// what the program sets: a field shows the value it holds in full.
TEST_F(DialogsTest, AnEditsLimitBoundsWhatTheUserTypesNotWhatTheProgramSets)
{
    Run([&](HWND dialog) {
        // The number edit is limited to 3 characters and the name edit to 4.
        SendDlgItemMessageW(dialog, kNumber, EM_LIMITTEXT, 3, 0);
        SendDlgItemMessageW(dialog, kName, EM_LIMITTEXT, 4, 0);
        // A value set by the program is kept in full, all 10 characters, despite the limit.
        EXPECT_TRUE(SetDlgItemTextW(dialog, kNumber, L"4294967296"));
        EXPECT_EQ(ItemText(dialog, kNumber), L"4294967296");

        GtkEditable* number = GTK_EDITABLE(Widget(dialog, kNumber));
        gtk_editable_delete_text(number, 0, -1);
        gint at = 0;
        // Into the empty field with room for 3 characters, only the first 3 of the 5 inserted go
        // in; the next insert into the full field is refused.
        gtk_editable_insert_text(number, "98765", 5, &at); // a paste: what fits goes in
        EXPECT_EQ(ItemText(dialog, kNumber), L"987");
        gtk_editable_insert_text(number, "1", 1, &at);
        EXPECT_EQ(ItemText(dialog, kNumber), L"987");

        GtkEditable* name = GTK_EDITABLE(Widget(dialog, kName));
        at = 0;
        // A length of -1 takes the whole NUL-ended text; the limit counts characters, so the four
        // umlaut letters fit and "x" is cut.
        gtk_editable_insert_text(name, "äöüßx", -1, &at); // characters, not bytes
        EXPECT_EQ(ItemText(dialog, kName), L"äöüß");
        EndDialog(dialog, 0);
    });
}

TEST_F(DialogsTest, ControlsSitAtTheirDialogUnitsAndCustomClassesAreChildWindows)
{
    Run([&](HWND dialog) {
        // Horizontal base units cover 4 dialog units and vertical ones 8, which is why
        // MapDialogRect divides by 4 and 8. With cx 8, for instance, x 50 maps to 100 pixels.
        const SIZE units = QvPlatform::DialogBaseUnits();
        EXPECT_GT(units.cx, 3);
        EXPECT_GT(units.cy, 8);
        RECT mapped{50, 5, 150, 19};
        ASSERT_TRUE(MapDialogRect(dialog, &mapped));
        EXPECT_EQ(mapped.left, 50 * units.cx / 4);
        EXPECT_EQ(mapped.bottom, 19 * units.cy / 8);
        RECT item{}, whole{};
        GetWindowRect(GetDlgItem(dialog, kName), &item);
        GetWindowRect(dialog, &whole);
        // Offsets are taken from the dialog's window rectangle, and they must equal the mapped
        // dialog units of the name edit's template entry.
        EXPECT_EQ(item.left - whole.left, mapped.left);
        EXPECT_EQ(item.top - whole.top, mapped.top);
        EXPECT_EQ(item.right - item.left, mapped.right - mapped.left);

        const HWND grid = GetDlgItem(dialog, kGrid);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(GetParent(grid), dialog);
        EXPECT_EQ(GetDlgCtrlID(grid), kGrid);
        // A control of a registered custom class is a child window of the dialog that carries the
        // dialog's id and can hold GTK widgets; its procedure saw one WM_CREATE.
        EXPECT_TRUE(QvPlatform::HoldsWidgets(grid));
        EXPECT_EQ(m_journal.gridMessages, 1);
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, kName)), kName);
        EndDialog(dialog, 3);
    });
}

// Ends the dialog with 9 while WM_INITDIALOG is still being handled, and returns FALSE for every
// message.
INT_PTR EndAtOnceProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) EndDialog(dialog, 9);
    return FALSE;
}

TEST_F(DialogsTest, EndingInInitDialogShowsNothingAndAMissingTemplateFails)
{
    bool shown = false;
    QvPlatform::SetDialogShownHook([&](HWND) { shown = true; });
    // A dialog ended during WM_INITDIALOG returns 9 without ever being shown, so the hook does not
    // run.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kDialog, nullptr, &EndAtOnceProc, 0), 9);
    EXPECT_FALSE(shown);
    // No template is registered under 4711, so the call fails with -1. After
    // RegisterDialogTemplate with a null instance, the same call finds the template and returns 9.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), nullptr, &EndAtOnceProc, 0), -1);
    QvPlatform::RegisterDialogTemplate(nullptr, 4711, &kDialog);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), nullptr, &EndAtOnceProc, 0), 9);
}

} // namespace
