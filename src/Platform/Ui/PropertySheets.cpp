#include "Platform/Ui/PropertySheets.h"

#include "Platform/Ui/Icon.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

namespace {

using QvPlatform::DialogTemplate;

// One running sheet: its records, their templates and the pages made so far.
struct Sheet {
    const PROPSHEETHEADERW* header = nullptr;
    std::vector<PROPSHEETPAGEW> records; // what each page's WM_INITDIALOG points to
    std::vector<const DialogTemplate*> templates;
    std::vector<HWND> pages;            // null until the page was first shown
    std::vector<GtkWidget*> holders;    // the notebook's tab contents
    GtkNotebook* notebook = nullptr;
    HWND window = nullptr;
    int current = -1;
    bool switching = false; // the sheet itself turns the notebook's page
};

Sheet* SheetOf(HWND window) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(window, DWLP_USER)); }

// The page's answer to a notification: its DWLP_MSGRESULT, cleared before.
LRESULT Notify(Sheet& sheet, HWND page, UINT code)
{
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    PSHNOTIFY notify{{sheet.window, 0, code}, 0};
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

void MakePage(Sheet& sheet, int index)
{
    if (sheet.pages[index]) return;
    const HWND page = QvPlatform::CreateDialogPage(*sheet.templates[index], sheet.window,
                                                   sheet.records[index].pfnDlgProc,
                                                   reinterpret_cast<LPARAM>(&sheet.records[index]));
    sheet.pages[index] = page;
    if (GtkWidget* widget = QvPlatform::DialogWidgetOf(page)) {
        gtk_box_pack_start(GTK_BOX(sheet.holders[index]), widget, FALSE, FALSE, 0);
        gtk_widget_show(widget);
    }
}

// Leaves the current page (its leave check) and shows the page of the
// index, made on its first show; false when the current page stays.
bool ShowPage(Sheet& sheet, int index)
{
    if (index < 0 || index >= static_cast<int>(sheet.pages.size())) return false;
    if (index == sheet.current) return true;
    if (sheet.current >= 0 && Notify(sheet, sheet.pages[sheet.current], PSN_KILLACTIVE) != 0) return false;
    MakePage(sheet, index);
    sheet.switching = true;
    gtk_notebook_set_current_page(sheet.notebook, index);
    sheet.switching = false;
    sheet.current = index;
    Notify(sheet, sheet.pages[index], PSN_SETACTIVE);
    return true;
}

void Ok(Sheet& sheet)
{
    if (sheet.current >= 0 && Notify(sheet, sheet.pages[sheet.current], PSN_KILLACTIVE) != 0) return;
    for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        if (!sheet.pages[i]) continue;
        const LRESULT answer = Notify(sheet, sheet.pages[i], PSN_APPLY);
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
            ShowPage(sheet, static_cast<int>(i));
            return;
        }
        if (answer == PSNRET_INVALID) return;
    }
    EndDialog(sheet.window, 1);
}

void Cancel(Sheet& sheet)
{
    for (const HWND page : sheet.pages)
        if (page) Notify(sheet, page, PSN_RESET);
    EndDialog(sheet.window, 0);
}

// Puts the notebook's focus back on the current page's tab. A click or an
// arrow key moves the focus to the chosen tab before the page change is
// asked for; were it left on a refused tab, choosing that tab again would
// ask for nothing. Only a page change moves the focus back, so the notebook
// goes to the refused page and back at once, with nothing drawn between.
// The control the page's leave check gave the keyboard focus gets it back
// once the click is handled (GTK gives it to the notebook then).
void RestoreFocusTab(Sheet& sheet, int refused)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(sheet.notebook))));
    sheet.switching = true;
    gtk_notebook_set_current_page(sheet.notebook, refused);
    gtk_notebook_set_current_page(sheet.notebook, sheet.current);
    sheet.switching = false;
    if (!focus || !gtk_widget_is_ancestor(focus, sheet.holders[sheet.current])) return;
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer widget) -> gboolean {
            if (gtk_widget_get_mapped(GTK_WIDGET(widget))) gtk_widget_grab_focus(GTK_WIDGET(widget));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(focus), g_object_unref);
}

// A tab chosen by the user: the sheet turns the page itself, after the
// leave check, or not at all.
void OnSwitchPage(GtkNotebook* notebook, GtkWidget*, guint index, Sheet* sheet)
{
    if (sheet->switching) return;
    g_signal_stop_emission_by_name(notebook, "switch-page");
    if (!ShowPage(*sheet, static_cast<int>(index)) && sheet->current >= 0)
        RestoreFocusTab(*sheet, static_cast<int>(index));
}

void OnResponse(GtkDialog*, gint response, Sheet* sheet)
{
    if (response == IDOK) Ok(*sheet);
    else if (response == IDCANCEL) Cancel(*sheet);
}

void Build(Sheet& sheet)
{
    GtkWidget* dialog = QvPlatform::DialogWidgetOf(sheet.window);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    // The dialog's own control layout stays empty: the notebook holds the pages.
    GList* children = gtk_container_get_children(GTK_CONTAINER(content));
    for (GList* child = children; child; child = child->next)
        if (GTK_IS_FIXED(child->data)) gtk_widget_hide(GTK_WIDGET(child->data));
    g_list_free(children);

    sheet.notebook = GTK_NOTEBOOK(gtk_notebook_new());
    const SIZE units = QvPlatform::DialogBaseUnits();
    for (std::size_t i = 0; i < sheet.records.size(); ++i) {
        const PROPSHEETPAGEW& record = sheet.records[i];
        const DialogTemplate& page = *sheet.templates[i];
        GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // Every tab is as large as its page, made or not, so the sheet keeps its size.
        gtk_widget_set_size_request(holder, page.cx * units.cx / 4, page.cy * units.cy / 8);
        const wchar_t* title = (record.dwFlags & PSP_USETITLE) && record.pszTitle ? record.pszTitle : page.caption;
        GtkWidget* label = gtk_label_new(QvPlatform::WideToUtf8(title ? title : L"").c_str());
        gtk_notebook_append_page(sheet.notebook, holder, label);
        gtk_widget_show(holder);
        sheet.holders.push_back(holder);
    }
    g_signal_connect(sheet.notebook, "switch-page", G_CALLBACK(&OnSwitchPage), &sheet);
    gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(sheet.notebook), TRUE, TRUE, 0);
    gtk_widget_show(GTK_WIDGET(sheet.notebook));

    GtkWidget* buttons = nullptr;
    for (const auto& [text, response] : {std::pair{"OK", IDOK}, std::pair{"Cancel", IDCANCEL}}) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), text, response);
        // GtkDialog lines its buttons up by their text's base line, which
        // with the dialogs' compact buttons puts them below the window's
        // bottom edge; each fills the height of the button row instead.
        gtk_widget_set_valign(button, GTK_ALIGN_FILL);
        buttons = gtk_widget_get_parent(button);
    }
    // The button row keeps 4 dialog units from the pages and the window's edges.
    gtk_widget_set_margin_top(buttons, units.cy / 2);
    gtk_widget_set_margin_bottom(buttons, units.cy / 2);
    gtk_widget_set_margin_end(buttons, units.cx);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDOK);
    g_signal_connect(dialog, "response", G_CALLBACK(&OnResponse), &sheet);
    if ((sheet.header->dwFlags & PSH_USEHICON) && sheet.header->hIcon)
        if (GdkPixbuf* icon = QvPlatform::IconPixbuf(sheet.header->hIcon)) gtk_window_set_icon(GTK_WINDOW(dialog), icon);
}

INT_PTR SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* sheet = reinterpret_cast<Sheet*>(lParam);
        sheet->window = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        Build(*sheet);
        const UINT start = sheet->header->nStartPage < sheet->pages.size() ? sheet->header->nStartPage : 0;
        ShowPage(*sheet, static_cast<int>(start));
        return TRUE;
    }
    Sheet* sheet = SheetOf(window);
    if (!sheet) return FALSE;
    LONG_PTR result = 0;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) Ok(*sheet);
        else if (LOWORD(wParam) == IDCANCEL) Cancel(*sheet);
        break;
    case WM_DESTROY:
        g_signal_handlers_disconnect_by_data(QvPlatform::DialogWidgetOf(window), sheet);
        g_signal_handlers_disconnect_by_data(sheet->notebook, sheet);
        return FALSE;
    case PSM_CHANGED: break;
    case PSM_SETCURSEL: result = ShowPage(*sheet, static_cast<int>(wParam)) ? TRUE : FALSE; break;
    case PSM_PRESSBUTTON:
        if (wParam == PSBTN_OK) Ok(*sheet);
        else if (wParam == PSBTN_CANCEL) Cancel(*sheet);
        break;
    case PSM_GETCURRENTPAGEHWND:
        result = sheet->current >= 0 ? reinterpret_cast<LONG_PTR>(sheet->pages[sheet->current]) : 0;
        break;
    case PSM_INDEXTOHWND:
        result = wParam < sheet->pages.size() ? reinterpret_cast<LONG_PTR>(sheet->pages[wParam]) : 0;
        break;
    default: return FALSE;
    }
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header)
{
    if (!header || !header->ppsp || header->nPages == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    Sheet sheet;
    sheet.header = header;
    for (UINT i = 0; i < header->nPages; ++i) {
        const PROPSHEETPAGEW& record = header->ppsp[i];
        const DialogTemplate* page =
            (record.dwFlags & PSP_DLGINDIRECT)
                ? record.pResource
                : QvPlatform::FindDialogTemplate(record.hInstance,
                                                 static_cast<int>(reinterpret_cast<ULONG_PTR>(record.pszTemplate)));
        if (!page) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return -1;
        }
        sheet.records.push_back(record);
        sheet.templates.push_back(page);
    }
    sheet.pages.assign(sheet.records.size(), nullptr);
    const QvPlatform::DialogTemplate frame{header->pszCaption, 0, 0, {}};
    return DialogBoxIndirectParamW(header->hInstance, &frame, header->hwndParent, &SheetProc,
                                   reinterpret_cast<LPARAM>(&sheet));
}
