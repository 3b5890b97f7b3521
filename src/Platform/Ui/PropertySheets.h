// Property sheets as the property-sheet pages expect them: a modal
// GtkDialog around a GtkNotebook with OK and Cancel, one tab per page
// record, in the records' order.
//
// - A page is a dialog page (Dialogs.h) made from its template the first
//   time its tab shows: it then receives WM_INITDIALOG with its record's
//   address as lParam (the record's lParam is read from there), then
//   PSN_SETACTIVE. Pages never shown are never made and hear nothing.
// - Leaving a page (another tab, PSM_SETCURSEL, OK) first sends the page
//   PSN_KILLACTIVE; a DWLP_MSGRESULT other than 0 keeps the page.
// - OK sends PSN_APPLY to every page made, in order; PSNRET_INVALID and
//   PSNRET_INVALID_NOCHANGEPAGE keep the sheet open (the second on that
//   page). The sheet then ends with 1.
// - Cancel, Escape and the window manager's close send PSN_RESET to every
//   page made and end the sheet with 0.
// - Pages talk to the sheet (GetParent of the page) with PSM_CHANGED,
//   PSM_SETCURSEL, PSM_PRESSBUTTON and PSM_GETCURRENTPAGEHWND; tests use the
//   same messages from the dialog-shown hook, which is called with the
//   sheet once it shows.
// The sheet's pages are destroyed (WM_DESTROY) before PropertySheetW
// returns.
#pragma once

#include "Platform/Ui/Dialogs.h"

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);

constexpr DWORD PSP_DEFAULT = 0x00000000;
constexpr DWORD PSP_DLGINDIRECT = 0x00000001; // pResource holds the template
constexpr DWORD PSP_USETITLE = 0x00000008;

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate; // MAKEINTRESOURCEW(dialog id) of a registered template
    const QvPlatform::DialogTemplate* pResource; // with PSP_DLGINDIRECT
    LPCWSTR pszTitle;    // with PSP_USETITLE; else the template's caption
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};

constexpr DWORD PSH_DEFAULT = 0x00000000;
constexpr DWORD PSH_USEHICON = 0x00000002;
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    HICON hIcon; // with PSH_USEHICON
    LPCWSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGEW* ppsp;
};

// Notifications to the pages (WM_NOTIFY, lParam a PSHNOTIFY).
constexpr UINT PSN_FIRST = static_cast<UINT>(0 - 200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;

constexpr LONG_PTR PSNRET_NOERROR = 0;
constexpr LONG_PTR PSNRET_INVALID = 1;
constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

// Messages to the sheet.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;  // wParam the page index; TRUE when the page shows
constexpr UINT PSM_CHANGED = WM_USER + 104;    // wParam the page that changed
constexpr UINT PSM_PRESSBUTTON = WM_USER + 112; // wParam PSBTN_OK or PSBTN_CANCEL
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_INDEXTOHWND = WM_USER + 130; // the page of the index, null while not made

constexpr int PSBTN_OK = 1;
constexpr int PSBTN_CANCEL = 5;

// Runs the sheet modally: 1 after OK, 0 after Cancel, -1 (with the last
// error) when it cannot be made (no pages, a missing template, no display).
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);
