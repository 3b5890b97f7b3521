// A list of rows with check boxes, as the Advanced page's list view with
// check boxes uses it: a window class whose child window holds a GTK list of
// check buttons, driven by the list-view messages below. A user's click on a
// row's check box toggles it and sends WM_COMMAND (id, notification 1) to
// the parent.
#pragma once

#include "Platform/Win/Window.h"

typedef struct _GtkWidget GtkWidget;

namespace QvLumivue {

constexpr const wchar_t* kCheckListClass = L"SysListView32";

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr WORD kCheckListChanged = 1; // the notification of a user's click

// The state image of a check box row: 1 unchecked, 2 checked.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index)
{
    return index << 12;
}

struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
};

struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
};

ATOM RegisterCheckListClass(HINSTANCE instance);
BOOL UnregisterCheckListClass(HINSTANCE instance);

// Whether the row is checked (the state image is the second).
bool IsCheckListRowChecked(HWND list, int row);
// The check button of a row (tests click it as the user does); null when
// there is none.
GtkWidget* CheckListRowWidget(HWND list, int row);

} // namespace QvLumivue
