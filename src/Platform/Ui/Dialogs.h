// Dialogs from control tables given in code: what DialogBoxParamW and the
// dialog-item calls do on Windows, over GTK 3 widgets.
//
// A dialog template is a caption, a size and a list of controls, each with
// its id, kind, text, position and size in dialog units. Dialog units are
// turned into pixels with the base units of the GTK font the dialog shows
// (horizontal: a quarter of the average character width, vertical: an
// eighth of the line height), so the layout grows with the font as on
// Windows. Templates are registered under a module instance and a resource
// id, so callers name them as they name resources.
//
// A dialog and each of its controls are windows of the window layer (HWND):
// GetDlgItem finds a control by id, the text calls read and write the
// widget, EnableWindow and ShowWindow act on it, SendMessageW to a combo
// box, list box, edit, button or up-down control takes the CB_/LB_/EM_/
// BM_/UDM_ messages below. A control of a registered window class (a
// custom control) is made by CreateWindowExW as a child window holding
// widgets (TopLevelWindow.h), at its rectangle in the dialog.
//
// The dialog procedure receives WM_INITDIALOG (lParam the caller's
// parameter) before the dialog shows, then WM_COMMAND from its controls
// (id in the low word, notification in the high word, the control as
// lParam): BN_CLICKED from buttons, check boxes and radio buttons clicked
// by the user or by BM_CLICK; EN_CHANGE when an edit's text changes; the
// CBN_ and LBN_ codes when the user picks an entry or edits a combo box.
// Changes made by the program (CheckDlgButton, CB_SETCURSEL) send none, as
// on Windows; SetDlgItemText on an edit sends EN_CHANGE, as on Windows.
// WM_NOTIFY comes from whoever sends it (a property sheet). A procedure
// answers FALSE for a message it does not handle; the answer of a
// notification is the DWLP_MSGRESULT word.
//
// Closing the dialog by the window manager or by Escape sends WM_COMMAND
// IDCANCEL; Enter in an edit presses the default push button. EndDialog
// ends the modal run once the procedure returns; the dialog and its
// controls are destroyed (WM_DESTROY) before DialogBoxParamW returns.
//
// Check boxes and radio buttons check themselves when clicked (the
// BS_AUTO* kinds); a radio button belongs to the group that starts at the
// nearest radio button before it with DialogItemStyle::Group (or at the
// first of a run of radio buttons); a group may have none checked.
//
// Tests reach the real widgets through SetDialogShownHook, which is called
// from the dialog's own loop once the dialog shows.
#pragma once

#include "Platform/System/MessageBox.h"
#include "Platform/Ui/TopLevelWindow.h"

#include <functional>
#include <span>
#include <string>

typedef struct _GtkWidget GtkWidget;

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#endif

constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;

// A dialog's words (GetWindowLongPtrW / SetWindowLongPtrW).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// The header of a WM_NOTIFY's lParam.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Notifications in the high word of WM_COMMAND's wParam.
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// Button messages and states.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// Edit messages.
constexpr UINT EM_SETLIMITTEXT = 0x00C5;
constexpr UINT EM_LIMITTEXT = EM_SETLIMITTEXT;

// Combo box messages (a combo box with an edit field or a drop-down list).
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

// List box messages.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;

// Up-down control messages (range and position as signed 32-bit numbers).
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;

namespace QvPlatform {

enum class DialogItemKind {
    Static,        // a text label (DialogItemStyle::Center / Right align it)
    Edit,          // a one-line edit field, or several lines with Multiline
    PushButton,
    DefaultPushButton, // pressed by Enter
    CheckBox,
    RadioButton,
    GroupBox,      // a frame with a title around other controls
    ComboBox,      // a combo box with an edit field
    DropDownList,  // a combo box without one
    ListBox,
    UpDown,        // arrows that step the number of the edit before it (its buddy)
    Custom,        // a control of the registered window class className
};

// Styles of a control (bits; any combination that makes sense for its kind).
namespace DialogItemStyle {
constexpr DWORD Hidden = 0x0001;     // not visible at first
constexpr DWORD Disabled = 0x0002;   // disabled at first
constexpr DWORD Group = 0x0004;      // starts a group of radio buttons
constexpr DWORD Password = 0x0008;   // edit: the characters are not shown
constexpr DWORD AutoHScroll = 0x0010; // edit: the text scrolls past the field's end
constexpr DWORD Number = 0x0020;     // edit: digits only
constexpr DWORD ReadOnly = 0x0040;   // edit: not editable
constexpr DWORD Multiline = 0x0080;  // edit: several lines (with a scroll bar)
constexpr DWORD Center = 0x0100;     // static: centred text
constexpr DWORD Right = 0x0200;      // static: right-aligned text
} // namespace DialogItemStyle

struct DialogItem {
    int id; // -1 for a control that is never reached
    DialogItemKind kind;
    const wchar_t* text; // null: no text
    int x, y, cx, cy;    // dialog units
    DWORD style = 0;
    const wchar_t* className = nullptr; // DialogItemKind::Custom only
};

struct DialogTemplate {
    const wchar_t* caption;
    int cx, cy; // dialog units
    std::span<const DialogItem> items;
};

// Adds the template to the module's dialogs under the id; an id already
// present gets the new template. The template must outlive its use.
// Thread-safe.
void RegisterDialogTemplate(HINSTANCE module, int id, const DialogTemplate* dialog);
// The module's template of the id, or null.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id);

// The dialog base units in pixels (the average character width and the
// line height of the dialog font), measured once per screen resolution.
SIZE DialogBaseUnits();
// The screen's resolution that dialogs lay their text out at, over 96 dots
// per inch: how much larger than its pixel size a drawing in a dialog is
// shown (1 without a display).
double DialogResolutionScale();

// The widget of a dialog or of one of its controls (the GtkDialog, the
// page's layout, the control's widget), for code that gives a control a
// GTK behaviour of its own (a link, a drawing) and for tests; null for any
// other window.
GtkWidget* DialogWidgetOf(HWND window);

// Called with each modal dialog (and property sheet) once it shows, from
// its own loop (tests: they act on the real widgets there). Returns the
// hook it replaces; an empty function removes it.
using DialogShownHook = std::function<void(HWND dialog)>;
DialogShownHook SetDialogShownHook(DialogShownHook hook);

// Presses the control as the user does (a button, check box or radio
// button: it toggles or checks and notifies; a default push button ends
// in the dialog procedure's IDOK handling). False when it is no button.
bool ClickDialogItem(HWND dialog, int id);
// Closes the dialog as the window manager does (WM_COMMAND IDCANCEL).
void CloseDialogAsUser(HWND dialog);

// A dialog that lives inside another widget (a property sheet's page):
// made like a modal dialog's content from the template, sized to it, with
// the procedure and WM_INITDIALOG(param) once created; it is shown by the
// caller (gtk_widget_show_all on DialogWidgetOf) and destroyed with
// DestroyWindow. Its parent is the window that holds it (GetParent).
HWND CreateDialogPage(const DialogTemplate& dialog, HWND parent, DLGPROC procedure, LPARAM param);
// Calls the hook with the dialog.
void NotifyDialogShown(HWND dialog);

} // namespace QvPlatform

// Runs the dialog modally; the value given to EndDialog, or -1 (with the
// last error set) when the template is missing or no dialog can be shown.
// The owner (may be null) is disabled while the dialog runs.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const QvPlatform::DialogTemplate* dialog, HWND owner,
                                DLGPROC procedure, LPARAM param);
// Ends a modal dialog with the result once the procedure returns.
BOOL EndDialog(HWND dialog, INT_PTR result);

// Dialog-item calls. The number forms read an optionally signed decimal
// number (translated FALSE, value 0, when the text is not a number or does
// not fit).
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks the radio button check and clears the others from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// The id of a control of a dialog.
int GetDlgCtrlID(HWND control);
// Converts a rectangle in dialog units to pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
