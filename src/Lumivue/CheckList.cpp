/*
 * Emulates a list-view control with check boxes on top of GTK. Each window of the class keeps a
 * CheckList in a process-wide map keyed by its HWND: the entry is created on WM_CREATE and erased
 * on WM_DESTROY. The window procedure answers the list-view messages by editing the row vector
 * and, when the window holds widgets, a GtkListBox of check buttons kept in the same order.
 * Program changes go through SetChecked, whose filling flag keeps the toggled handler quiet.
 * Clicks by the user reach the parent as WM_COMMAND.
 */
#include "Lumivue/CheckList.h"

#include "Platform/Ui/Dialogs.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace QvLumivue {
namespace {

struct Row {
    std::wstring text;
    bool checked = false;
    GtkWidget* button = nullptr; // owned by the list box
};

struct CheckList {
    std::vector<Row> rows;
    GtkWidget* box = nullptr; // the GtkListBox, owned by the window
    bool filling = false;     // program changes send no notification
};

// The map is a function-local static, so it is built on first use rather than at static
// initialisation.
std::map<HWND, CheckList>& Lists()
{
    static std::map<HWND, CheckList> lists;
    return lists;
}

CheckList* ListOf(HWND window)
{
    auto it = Lists().find(window);
    return it == Lists().end() ? nullptr : &it->second;
}

// Finds the row by its widget pointer and copies the button's state into it even while filling, so
// the vector never lags the widget. The notification carries the list's control id and
// kCheckListChanged, and it is only sent for user clicks on a window that has a parent.
void OnToggled(GtkToggleButton* button, gpointer window)
{
    const HWND list = static_cast<HWND>(window);
    CheckList* state = ListOf(list);
    if (!state) return;
    for (Row& row : state->rows)
        if (row.button == GTK_WIDGET(button)) row.checked = gtk_toggle_button_get_active(button);
    if (state->filling) return;
    if (const HWND parent = GetParent(list))
        SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>(MAKELONG(static_cast<WORD>(GetDlgCtrlID(list)), kCheckListChanged)),
                     reinterpret_cast<LPARAM>(list));
}

// The row is updated first, so a list without widgets still reports the new state. Filling is
// raised because gtk_toggle_button_set_active emits "toggled", which would otherwise notify the
// parent of a program change.
void SetChecked(CheckList& list, Row& row, bool checked)
{
    row.checked = checked;
    if (!row.button) return;
    list.filling = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(row.button), checked);
    list.filling = false;
}

// The index is clamped into 0..size. For example, -5 inserts at 0, and 10 on a three-row list
// appends at 3. The position actually used is returned. A row starts checked only when its state
// image is 2; image 1 or any other image leaves it unchecked.
LRESULT InsertRow(HWND window, CheckList& list, const LVITEMW& item)
{
    const int at = std::clamp(item.iItem, 0, static_cast<int>(list.rows.size()));
    Row row;
    if ((item.mask & LVIF_TEXT) && item.pszText) row.text = item.pszText;
    if ((item.mask & LVIF_STATE) && (item.stateMask & LVIS_STATEIMAGEMASK))
        row.checked = (item.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    if (list.box) {
        row.button = gtk_check_button_new_with_label(QvPlatform::WideToUtf8(row.text).c_str());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(row.button), row.checked);
        g_signal_connect(row.button, "toggled", G_CALLBACK(OnToggled), window);
        gtk_list_box_insert(GTK_LIST_BOX(list.box), row.button, at);
        gtk_widget_show(row.button);
    }
    list.rows.insert(list.rows.begin() + at, std::move(row));
    return at;
}

LRESULT CheckListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // operator[] creates the entry, and the reset clears any state left under a reused handle.
        CheckList& list = Lists()[window];
        list = CheckList{};
        // Without widgets, the rows live only in the vector and their buttons stay null.
        if (QvPlatform::HoldsWidgets(window)) {
            GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
            list.box = gtk_list_box_new();
            gtk_list_box_set_selection_mode(GTK_LIST_BOX(list.box), GTK_SELECTION_NONE);
            gtk_container_add(GTK_CONTAINER(scroller), list.box);
            gtk_widget_show(list.box);
            QvPlatform::PutWidget(window, scroller);
        }
        return 0;
    }
    case WM_DESTROY:
        Lists().erase(window);
        return 0;
    case LVM_GETITEMCOUNT:
        if (CheckList* list = ListOf(window)) return static_cast<LRESULT>(list->rows.size());
        return 0;
    case LVM_DELETEALLITEMS:
        if (CheckList* list = ListOf(window)) {
            for (Row& row : list->rows)
                if (row.button) gtk_widget_destroy(row.button);
            list->rows.clear();
        }
        // TRUE is returned even for a window with no entry in the map.
        return TRUE;
    case LVM_INSERTITEMW:
        if (CheckList* list = ListOf(window); list && lParam)
            return InsertRow(window, *list, *reinterpret_cast<const LVITEMW*>(lParam));
        return -1;
    case LVM_SETITEMSTATE: {
        CheckList* list = ListOf(window);
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        // Only changes that include the state-image bits are accepted. An index of -1 applies the
        // state to every row.
        if (!list || !item || !(item->stateMask & LVIS_STATEIMAGEMASK)) return FALSE;
        const bool checked = (item->state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        const int index = static_cast<int>(wParam);
        if (index == -1) {
            for (Row& row : list->rows) SetChecked(*list, row, checked);
            return TRUE;
        }
        if (index < 0 || index >= static_cast<int>(list->rows.size())) return FALSE;
        SetChecked(*list, list->rows[static_cast<std::size_t>(index)], checked);
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        CheckList* list = ListOf(window);
        const int index = static_cast<int>(wParam);
        if (!list || index < 0 || index >= static_cast<int>(list->rows.size())) return 0;
        // A checked row gives 2 << 12 = 0x2000 and an unchecked one 0x1000. The result is masked
        // by lParam, so a mask of 0 yields 0.
        const UINT state = INDEXTOSTATEIMAGEMASK(list->rows[static_cast<std::size_t>(index)].checked ? 2 : 1);
        return static_cast<LRESULT>(state & static_cast<UINT>(lParam));
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
        return 0; // every row has its check box
    case LVM_INSERTCOLUMNW:
        return 0; // one column, as wide as the list
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

ATOM RegisterCheckListClass(HINSTANCE instance)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CheckListProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kCheckListClass;
    return RegisterClassW(&windowClass);
}

BOOL UnregisterCheckListClass(HINSTANCE instance)
{
    return UnregisterClassW(kCheckListClass, instance);
}

// This is true only when the masked state equals 0x2000, so it returns false for an out-of-range
// row, which yields 0.
bool IsCheckListRowChecked(HWND list, int row)
{
    return SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) ==
           INDEXTOSTATEIMAGEMASK(2);
}

GtkWidget* CheckListRowWidget(HWND list, int row)
{
    CheckList* state = ListOf(list);
    // Returns null for a bad index, an unknown window, or a list created without widgets.
    if (!state || row < 0 || row >= static_cast<int>(state->rows.size())) return nullptr;
    return state->rows[static_cast<std::size_t>(row)].button;
}

} // namespace QvLumivue
