/*
 * Builds Windows-style dialogs from DialogTemplate records on top of GTK. MakeDialog registers a
 * DialogWindow, which is either a modal GtkDialog or, for a page, the fixed layout alone. Build
 * then adds one DialogItemWindow per template item, each a widget placed at its pixel rectangle in
 * that layout. GTK signals from the widgets become WM_COMMAND notifications sent to the dialog,
 * whose DialogProcedure calls the program's DLGPROC; messages sent to a control reach
 * DialogItemWindow::Handle. DialogBoxIndirectParamW sends WM_INITDIALOG, disables the owner and
 * runs a nested main loop until EndDialog, then destroys the window.
 */
#include "Platform/Ui/Dialogs.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/MessageQueue.h"
#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <vector>

namespace QvPlatform {

namespace {

// ---- templates and hooks -----------------------------------------------------------------------

struct Dialogs {
    // Guards both the template map and the shown hook; NotifyDialogShown copies the hook under it
    // and calls it after letting go, so a hook can itself call SetDialogShownHook.
    std::mutex lock;
    // Keyed by module and id; the caller's pointer is stored as given, so the template must stay
    // alive while registered, and registering the same key again replaces the entry.
    std::map<std::pair<HINSTANCE, int>, const DialogTemplate*> templates;
    DialogShownHook shown;
};

// A function-local static, made on first use, so registration works before any other static of
// this file is ready.
Dialogs& Registry()
{
    static Dialogs dialogs;
    return dialogs;
}

int WidthOf(const RECT& r) { return r.right - r.left; }
int HeightOf(const RECT& r) { return r.bottom - r.top; }

// A null text becomes an empty string rather than a conversion of null.
std::string Narrow(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

// A Windows control text with its "&" mnemonics as a GTK label with "_" ones.
std::string MnemonicLabel(const wchar_t* text)
{
    // Converts the text to UTF-8 first and walks it byte by byte; "&", "_" and ASCII letters are
    // single bytes in UTF-8, so multi-byte characters pass through untouched. Example: "&Save_as
    // && go" becomes "_Save__as & go".
    const std::string narrow = Narrow(text);
    std::string label;
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        const char c = narrow[i];
        if (c == '_') {
            label += "__";
        } else if (c == '&' && i + 1 < narrow.size()) {
            label += narrow[i + 1] == '&' ? '&' : '_';
            if (narrow[i + 1] == '&') ++i;
        } else {
            label += c;
        }
    }
    return label;
}

// Dialog controls are laid out in dialog units; GTK's default padding is
// made for roomier layouts and would push a control out of its rectangle.
void InstallCompactStyle()
{
    // The provider is installed once, on the default screen, when the first dialog is made; later
    // dialogs reuse it.
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".qv-dialog entry, .qv-dialog button, .qv-dialog combobox button {"
                                    " min-height: 0; padding-top: 1px; padding-bottom: 1px; }"
                                    ".qv-dialog button { min-width: 0; padding-left: 4px; padding-right: 4px; }"
                                    ".qv-dialog entry { padding-left: 3px; padding-right: 3px; }"
                                    // A check box or radio button is as tall as its text, 10 units.
                                    ".qv-dialog checkbutton, .qv-dialog radiobutton { padding-top: 0; padding-bottom: 0; }"
                                    // An up-down control's arrows share the height of its edit.
                                    ".qv-dialog .qv-updown button { min-height: 0; min-width: 0; padding: 0; }",
                                    -1, nullptr);
    // Application priority lets these rules win over the theme for every widget inside an element
    // with the "qv-dialog" class.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so this one can be dropped.
    g_object_unref(css);
}

// ---- the dialog's layout ------------------------------------------------------------------------

// A fixed layout exactly as large as its size request, the dialog's size.
// GtkFixed would be as large as its children ask, and a wrapping text asks
// for the height of its narrowest form: one word a line, far below the
// dialog's end.
struct QvDialogLayout {
    GtkFixed parent;
};
struct QvDialogLayoutClass {
    GtkFixedClass parent;
};

// Generates qv_dialog_layout_get_type and needs the class_init and init functions below to exist.
G_DEFINE_TYPE(QvDialogLayout, qv_dialog_layout, GTK_TYPE_FIXED)

void MeasureDialogLayout(GtkWidget* widget, GtkOrientation orientation, gint* minimum, gint* natural)
{
    // An unset size request reads as -1, which is clamped to 0.
    gint width = 0, height = 0;
    gtk_widget_get_size_request(widget, &width, &height);
    *minimum = *natural = std::max(orientation == GTK_ORIENTATION_HORIZONTAL ? width : height, 0);
}

void qv_dialog_layout_class_init(QvDialogLayoutClass* layoutClass)
{
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(layoutClass);
    // A constant size tells GTK that width and height do not depend on each other, so it never
    // asks for a height for a given width.
    widget->get_request_mode = [](GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; };
    widget->get_preferred_width = [](GtkWidget* w, gint* minimum, gint* natural) {
        MeasureDialogLayout(w, GTK_ORIENTATION_HORIZONTAL, minimum, natural);
    };
    widget->get_preferred_height = [](GtkWidget* w, gint* minimum, gint* natural) {
        MeasureDialogLayout(w, GTK_ORIENTATION_VERTICAL, minimum, natural);
    };
}

void qv_dialog_layout_init(QvDialogLayout*) {}

class DialogWindow;

// ---- controls ------------------------------------------------------------------------------------

// One control of a dialog: its window state (TopLevelWindow keeps the
// rectangle in the dialog's client coordinates, shown and enabled) and its
// widget in the dialog's layout.
class DialogItemWindow final : public TopLevelWindow {
public:
    DialogItemWindow(const CREATESTRUCTW& create, const DialogItem& item, DialogWindow& dialog, GtkFixed* layout,
                     GtkWidget* radioGroup, HWND buddy);
    ~DialogItemWindow() override;

    std::wstring GetText() const override;
    bool SetText(std::wstring_view text) override;

    int Id() const { return m_id; }
    DialogItemKind Kind() const { return m_kind; }
    GtkWidget* Widget() const { return m_widget; }
    // The radio group's hidden member that is checked when none of the
    // group's buttons is.
    GtkWidget* RadioNone() const { return m_radioNone; }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool Click();
    void SetCheck(bool checked);
    bool IsChecked() const;

protected:
    void StateChanged() override;

private:
    void Notify(WORD code);
    GtkTreeModel* Model() const;
    int Count() const;
    std::wstring EntryText(int index) const;
    void SetSelection(int index);
    int Selection() const;
    void Step(int delta);
    void FitArrows(int width, int height);

    static void OnClicked(GtkButton*, DialogItemWindow* self);
    static void OnChanged(gpointer, DialogItemWindow* self);
    static void OnComboChanged(GtkComboBox*, DialogItemWindow* self);
    static void OnListChanged(GtkTreeSelection*, DialogItemWindow* self);
    static void OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, DialogItemWindow* self);
    static void OnInsertText(GtkEditable* editable, const gchar* text, gint length, gint* position,
                             DialogItemWindow* self);

    DialogWindow& m_dialog;
    GtkFixed* m_layout;
    int m_id;
    DialogItemKind m_kind;
    DWORD m_style;
    GtkWidget* m_widget = nullptr;      // what the layout holds
    GtkWidget* m_inner = nullptr;       // the text view, tree view or combo inside
    // Only the group's first button made it; the rest borrow its pointer, and m_ownsRadioNone
    // marks the owner.
    GtkWidget* m_radioNone = nullptr;   // owned by the group's first button
    bool m_ownsRadioNone = false;
    HWND m_buddy = nullptr;             // an up-down control's edit
    // Stored as sent by UDM_SETRANGE32; Step orders the two bounds, so a reversed range such as
    // 10..0 also works.
    int m_low = 0, m_high = 100;        // an up-down control's range
    // A count rather than a flag, so nested quiet sections end correctly.
    int m_quiet = 0;                    // the program changes the control: no notifications
    // While set, OnInsertText lets everything through.
    bool m_setting = false;             // the program sets an edit's text
    int m_limit = 0;                    // the characters the user may type into an edit (0: any)
};

// ---- dialogs -------------------------------------------------------------------------------------

// A dialog: a GtkDialog with a fixed layout, or a page (the layout alone,
// held by another widget).
class DialogWindow final : public TopLevelWindow, public ChildLayerHost {
public:
    // For a page the layout itself is the widget another container will hold; otherwise it is
    // packed into a new GtkDialog's content area.
    DialogWindow(const CREATESTRUCTW& create, DLGPROC procedure, HWND owner, bool page)
        : TopLevelWindow(create), m_procedure(procedure), m_page(page)
    {
        InstallCompactStyle();
        m_layout = GTK_FIXED(g_object_new(qv_dialog_layout_get_type(), nullptr));
        gtk_widget_set_size_request(GTK_WIDGET(m_layout), create.cx, create.cy);
        if (page) {
            m_widget = GTK_WIDGET(m_layout);
            // Taking the floating reference gives this object its own reference, so the widget
            // survives being put into and taken out of a container until the destructor drops it.
            g_object_ref_sink(m_widget);
            gtk_style_context_add_class(gtk_widget_get_style_context(m_widget), "qv-dialog");
        } else {
            m_widget = gtk_dialog_new();
            g_object_ref_sink(m_widget);
            GtkWindow* window = GTK_WINDOW(m_widget);
            gtk_style_context_add_class(gtk_widget_get_style_context(m_widget), "qv-dialog");
            gtk_window_set_title(window, WideToUtf8(TopLevelWindow::GetText()).c_str());
            gtk_window_set_modal(window, TRUE);
            gtk_window_set_resizable(window, FALSE);
            // Kept above the owner's GTK window when the owner has one.
            if (GtkWindow* parent = GtkWindowOf(owner)) gtk_window_set_transient_for(window, parent);
            GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(m_widget));
            gtk_container_set_border_width(GTK_CONTAINER(content), 0);
            gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(m_layout), TRUE, TRUE, 0);
            g_signal_connect(m_widget, "delete-event", G_CALLBACK(&DialogWindow::OnDelete), this);
            g_signal_connect(m_widget, "map", G_CALLBACK(&DialogWindow::OnMap), this);
        }
        gtk_widget_show(GTK_WIDGET(m_layout));
        // Records where the dialog stands, so StateChanged moves the window only when its position
        // really changes.
        m_applied = PlacedRect();
    }

    ~DialogWindow() override
    {
        // A pending idle callback holds this pointer, so it is removed before the object goes.
        if (m_hookSource) g_source_remove(m_hookSource);
        // Handlers are cut before destroying, so signals emitted during destruction cannot reach
        // this half-destroyed object.
        g_signal_handlers_disconnect_by_data(m_widget, this);
        if (m_loop) g_main_loop_unref(m_loop);
        gtk_widget_destroy(m_widget);
        g_object_unref(m_widget);
    }

    // A linear search; if two controls share an id, the one made first wins.
    HWND GetChild(int id) const override
    {
        for (const auto& [itemId, item] : m_items)
            if (itemId == id) return item;
        return nullptr;
    }

    // When the layout is realized inside a toplevel, the rectangle is the toplevel's GDK origin
    // plus the layout's offset in it, sized by its allocation. Example: origin (100, 50), offset
    // (0, 30) and 300 x 200 give {100, 80, 400, 280}. Otherwise the stored rectangle is used.
    RECT GetScreenRect() const override
    {
        GtkWidget* layout = GTK_WIDGET(m_layout);
        GtkWidget* top = gtk_widget_get_toplevel(layout);
        GdkWindow* gdk = gtk_widget_is_toplevel(top) ? gtk_widget_get_window(top) : nullptr;
        if (!gdk || !gtk_widget_get_realized(layout)) return TopLevelWindow::GetScreenRect();
        gint originX = 0, originY = 0, x = 0, y = 0;
        gdk_window_get_origin(gdk, &originX, &originY);
        gtk_widget_translate_coordinates(layout, top, 0, 0, &x, &y);
        GtkAllocation allocation{};
        gtk_widget_get_allocation(layout, &allocation);
        return RECT{originX + x, originY + y, originX + x + allocation.width, originY + y + allocation.height};
    }

    // DWLP_MSGRESULT and DWLP_USER are stored words, while the dialog procedure can only be read;
    // any other index fails.
    bool DialogWord(int index, LONG_PTR& value, bool set) override
    {
        LONG_PTR* word = index == DWLP_MSGRESULT ? &m_messageResult : index == DWLP_USER ? &m_user : nullptr;
        if (index == DWLP_DLGPROC && !set) {
            value = reinterpret_cast<LONG_PTR>(m_procedure);
            return true;
        }
        if (!word) return false;
        // Swapping hands the previous value back through value.
        if (set) std::swap(*word, value);
        else value = *word;
        return true;
    }

    GtkFixed* ChildLayer() override { return m_layout; }
    // Records controls made by CreateWindowExW (custom items) under their id, so GetChild and IdOf
    // find them too.
    void ChildMade(HWND child, int id) override { m_items.emplace_back(id, child); }

    // Makes the controls of the template; the dialog is registered.
    void Build(const DialogTemplate& dialog, HINSTANCE instance)
    {
        const SIZE units = DialogBaseUnits();
        GtkWidget* radioGroup = nullptr;
        DialogItemKind previous = DialogItemKind::Static;
        HWND previousItem = nullptr;
        for (const DialogItem& item : dialog.items) {
            // Template coordinates are dialog units, converted to pixels with the current base
            // units.
            RECT rect{item.x, item.y, item.x + item.cx, item.y + item.cy};
            ToPixels(rect, units);
            const DWORD style = WS_CHILD | ((item.style & DialogItemStyle::Hidden) ? 0 : WS_VISIBLE) |
                                ((item.style & DialogItemStyle::Disabled) ? WS_DISABLED : 0);
            // A custom class is made through CreateWindowExW with the dialog as parent and the
            // item id as the menu handle. It joins no radio group and does not change
            // previousItem, so an up-down after it takes the control made before it as buddy.
            if (item.kind == DialogItemKind::Custom) {
                CreateWindowExW(0, item.className, item.text, style, rect.left, rect.top, WidthOf(rect),
                                HeightOf(rect), this, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
                                instance, nullptr);
                previous = item.kind;
                continue;
            }
            // A new radio group starts at the first radio button, after any other kind of item, or
            // at a button with the Group style. In radio, radio, check, radio, the last button
            // starts a second group.
            if (item.kind == DialogItemKind::RadioButton) {
                if (!radioGroup || previous != DialogItemKind::RadioButton || (item.style & DialogItemStyle::Group))
                    radioGroup = nullptr;
            }
            const std::wstring text = item.text ? item.text : L"";
            // The fields follow CREATESTRUCTW's order: params, instance, menu, parent, cy, cx, y,
            // x, style, name, class, extended style.
            CREATESTRUCTW create{nullptr, instance, nullptr, this, HeightOf(rect), WidthOf(rect), rect.top,
                                 rect.left, static_cast<LONG>(style), text.c_str(), L"", 0};
            // An up-down control's buddy is the control made just before it, usually its edit.
            auto object = std::make_unique<DialogItemWindow>(create, item, *this, m_layout, radioGroup,
                                                             item.kind == DialogItemKind::UpDown ? previousItem
                                                                                                 : nullptr);
            DialogItemWindow* control = object.get();
            // The next radio buttons find the group's hidden member through this widget.
            if (item.kind == DialogItemKind::RadioButton) radioGroup = control->Widget();
            // Messages sent to the control go to Handle.
            object->procedure = &ItemProcedure;
            const HWND handle = AdoptWindow(std::move(object));
            m_items.emplace_back(item.id, handle);
            // Made visible without activating it, matching the template's visible flag.
            if (style & WS_VISIBLE) control->Show(SW_SHOWNA);
            // Becomes the window's default widget, so Enter in a single-line edit, which activates
            // the default, clicks it. A page has no window of its own, so it gets none.
            if (item.kind == DialogItemKind::DefaultPushButton && !m_page) {
                gtk_widget_set_can_default(control->Widget(), TRUE);
                gtk_window_set_default(GTK_WINDOW(m_widget), control->Widget());
            }
            previous = item.kind;
            previousItem = handle;
        }
    }

    INT_PTR Call(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // With no procedure, every message counts as not handled.
        return m_procedure ? m_procedure(this, message, wParam, lParam) : FALSE;
    }

    // Runs the nested loop until EndDialog.
    void RunModal()
    {
        // If EndDialog already ran, for example during WM_INITDIALOG, the dialog is never shown.
        if (m_ended) return;
        gtk_widget_show(m_widget);
        gtk_window_present(GTK_WINDOW(m_widget));
        // The loop blocks here while GTK events are still dispatched; End quits it, and the
        // destructor releases it.
        m_loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(m_loop);
        // Only hidden here; the caller reads the result and destroys the window.
        gtk_widget_hide(m_widget);
    }

    void End(INT_PTR result)
    {
        m_ended = true;
        m_result = result;
        // Ending before the loop exists only records the result; RunModal then returns at once.
        if (m_loop) g_main_loop_quit(m_loop);
    }

    bool Ended() const { return m_ended; }
    INT_PTR Result() const { return m_result; }
    bool IsPage() const { return m_page; }
    GtkWidget* Widget() const { return m_widget; }
    LRESULT MessageResult() const { return m_messageResult; }

    // Returns 0 for a handle the dialog does not hold.
    int IdOf(HWND control) const
    {
        for (const auto& [id, item] : m_items)
            if (item == control) return id;
        return 0;
    }

    // Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
    // height, truncated. With units {6, 13}, x 10 becomes 15 px and a height of 14 becomes 22 px
    // (182 / 8).
    static void ToPixels(RECT& rect, SIZE units)
    {
        rect.left = rect.left * units.cx / 4;
        rect.right = rect.right * units.cx / 4;
        rect.top = rect.top * units.cy / 8;
        rect.bottom = rect.bottom * units.cy / 8;
    }

    // MakeDialog's Build gives this procedure only to DialogItemWindow objects, which makes the
    // static cast hold.
    static LRESULT ItemProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return static_cast<DialogItemWindow*>(window)->Handle(message, wParam, lParam);
    }

protected:
    void StateChanged() override
    {
        // Disabling the dialog makes its whole layout insensitive, and its controls with it.
        gtk_widget_set_sensitive(GTK_WIDGET(m_layout), IsEnabled());
        if (m_page) return;
        const RECT rect = PlacedRect();
        // A state change that does not move the dialog leaves the window where it is.
        if (rect.left != m_applied.left || rect.top != m_applied.top)
            gtk_window_move(GTK_WINDOW(m_widget), rect.left, rect.top);
        m_applied = rect;
    }

    void TextChanged() override
    {
        if (!m_page) gtk_window_set_title(GTK_WINDOW(m_widget), WideToUtf8(TopLevelWindow::GetText()).c_str());
    }

private:
    // Returning TRUE stops GTK from destroying the window. The close becomes WM_CLOSE, which
    // DialogProcedure turns into IDCANCEL unless the procedure takes it.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, DialogWindow* self)
    {
        CloseDialogAsUser(self);
        return TRUE; // the dialog goes when its run ends
    }

    // The hook runs once per dialog, from an idle callback after the first map, so the window is
    // already on screen; m_hooked stops later maps from queuing again, and a dialog that ended
    // meanwhile is skipped.
    static void OnMap(GtkWidget*, DialogWindow* self)
    {
        if (self->m_hookSource || self->m_hooked) return;
        self->m_hookSource = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* dialog = static_cast<DialogWindow*>(data);
                dialog->m_hookSource = 0;
                dialog->m_hooked = true;
                if (!dialog->m_ended) NotifyDialogShown(dialog);
                return G_SOURCE_REMOVE;
            },
            self);
    }

    DLGPROC m_procedure;
    bool m_page;
    GtkWidget* m_widget = nullptr;
    GtkFixed* m_layout = nullptr;
    RECT m_applied{};
    std::vector<std::pair<int, HWND>> m_items;
    LONG_PTR m_messageResult = 0;
    LONG_PTR m_user = 0;
    GMainLoop* m_loop = nullptr;
    guint m_hookSource = 0;
    bool m_hooked = false;
    bool m_ended = false;
    INT_PTR m_result = 0;
};

// The answer of a dialog window to a message: the dialog procedure's, and
// for a handled notification its DWLP_MSGRESULT, as the dialog manager
// answers on Windows.
LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Every window with this procedure was made by MakeDialog as a DialogWindow.
    auto* dialog = static_cast<DialogWindow*>(window);
    const INT_PTR handled = dialog->Call(message, wParam, lParam);
    switch (message) {
    // WM_INITDIALOG answers with the procedure's own return value (whether to set the focus), not
    // with DWLP_MSGRESULT.
    case WM_INITDIALOG: return handled;
    case WM_CLOSE:
        // The window manager's close, Escape: Cancel, unless the procedure took it.
        if (!handled) SendMessageW(window, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return 0;
    // Any other message answers DWLP_MSGRESULT when the procedure handled it, and 0 otherwise.
    default: return handled ? dialog->MessageResult() : 0;
    }
}

// ---- control implementation ----------------------------------------------------------------------

DialogItemWindow::DialogItemWindow(const CREATESTRUCTW& create, const DialogItem& item, DialogWindow& dialog,
                                   GtkFixed* layout, GtkWidget* radioGroup, HWND buddy)
    : TopLevelWindow(create), m_dialog(dialog), m_layout(layout), m_id(item.id), m_kind(item.kind),
      m_style(item.style), m_buddy(buddy)
{
    // Buttons take the label with "_" mnemonics; labels, edits and frames show the plain text.
    const std::string label = MnemonicLabel(item.text);
    const std::string plain = Narrow(item.text);
    switch (m_kind) {
    case DialogItemKind::Static: {
        m_widget = gtk_label_new(plain.c_str());
        GtkLabel* text = GTK_LABEL(m_widget);
        gtk_label_set_line_wrap(text, TRUE);
        // The rectangle sets the width, not the text.
        gtk_label_set_max_width_chars(text, 1);
        // Center takes precedence over Right; with neither, the text is left-aligned.
        const float align = (m_style & DialogItemStyle::Center) ? 0.5F : (m_style & DialogItemStyle::Right) ? 1.0F : 0.0F;
        gtk_label_set_xalign(text, align);
        gtk_label_set_yalign(text, 0.0F);
        gtk_label_set_justify(text, align == 0.5F ? GTK_JUSTIFY_CENTER : align == 1.0F ? GTK_JUSTIFY_RIGHT
                                                                                       : GTK_JUSTIFY_LEFT);
        break;
    }
    case DialogItemKind::Edit:
        // A multi-line edit is a word-wrapping text view inside a scrolled window; m_inner keeps
        // the view, and changes come from its buffer.
        if (m_style & DialogItemStyle::Multiline) {
            m_inner = gtk_text_view_new();
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(m_inner), GTK_WRAP_WORD_CHAR);
            gtk_text_view_set_editable(GTK_TEXT_VIEW(m_inner), !(m_style & DialogItemStyle::ReadOnly));
            m_widget = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_widget), GTK_SHADOW_IN);
            gtk_container_add(GTK_CONTAINER(m_widget), m_inner);
            gtk_widget_show(m_inner);
            g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_inner)), "changed",
                             G_CALLBACK(&DialogItemWindow::OnChanged), this);
        } else {
            // A width of one character keeps the entry's natural width from overriding the
            // rectangle, and Enter activates the default button.
            m_widget = gtk_entry_new();
            GtkEntry* entry = GTK_ENTRY(m_widget);
            gtk_entry_set_width_chars(entry, 1);
            gtk_entry_set_activates_default(entry, TRUE);
            if (m_style & DialogItemStyle::Password) {
                gtk_entry_set_visibility(entry, FALSE);
                gtk_entry_set_input_purpose(entry, GTK_INPUT_PURPOSE_PASSWORD);
            }
            if (m_style & DialogItemStyle::ReadOnly) gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
            if (m_style & DialogItemStyle::Number) gtk_entry_set_input_purpose(entry, GTK_INPUT_PURPOSE_DIGITS);
            // The filter is connected before the initial text is set; "changed" is connected after
            // it, so building the control sends no EN_CHANGE.
            g_signal_connect(m_widget, "insert-text", G_CALLBACK(&DialogItemWindow::OnInsertText), this);
            if (!plain.empty()) gtk_entry_set_text(entry, plain.c_str());
            g_signal_connect(m_widget, "changed", G_CALLBACK(&DialogItemWindow::OnChanged), this);
        }
        break;
    case DialogItemKind::PushButton:
    case DialogItemKind::DefaultPushButton:
        m_widget = gtk_button_new_with_mnemonic(label.c_str());
        // Connected after the default handler, so BN_CLICKED is sent once the click has been
        // processed by the button.
        g_signal_connect_after(m_widget, "clicked", G_CALLBACK(&DialogItemWindow::OnClicked), this);
        break;
    case DialogItemKind::CheckBox:
        m_widget = gtk_check_button_new_with_mnemonic(label.c_str());
        g_signal_connect_after(m_widget, "clicked", G_CALLBACK(&DialogItemWindow::OnClicked), this);
        break;
    case DialogItemKind::RadioButton:
        // Later members borrow the first member's hidden button, found through the "qv-item" data
        // on the group's widget.
        if (radioGroup) {
            m_radioNone = static_cast<DialogItemWindow*>(g_object_get_data(G_OBJECT(radioGroup), "qv-item"))->m_radioNone;
        } else {
            // GTK keeps one button of a group checked; Windows allows none:
            // a member that is never shown stands for "none".
            m_radioNone = gtk_radio_button_new(nullptr);
            g_object_ref_sink(m_radioNone);
            m_ownsRadioNone = true;
        }
        // Every visible member joins the hidden button's GTK group. The hidden one was created
        // first and is checked, so no visible button starts checked.
        m_widget = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(m_radioNone), label.c_str());
        g_signal_connect_after(m_widget, "clicked", G_CALLBACK(&DialogItemWindow::OnClicked), this);
        break;
    case DialogItemKind::GroupBox:
        m_widget = gtk_frame_new(plain.empty() ? nullptr : plain.c_str());
        break;
    case DialogItemKind::ComboBox:
    case DialogItemKind::DropDownList:
        // ComboBox has a typed entry; DropDownList offers the list alone.
        m_widget = m_kind == DialogItemKind::ComboBox ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
        if (m_kind == DialogItemKind::ComboBox) {
            GtkEntry* entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(m_widget)));
            gtk_entry_set_width_chars(entry, 1);
            gtk_entry_set_activates_default(entry, TRUE);
            // The entry gets the same filter as a single-line edit, for CB_LIMITTEXT.
            g_signal_connect(entry, "insert-text", G_CALLBACK(&DialogItemWindow::OnInsertText), this);
        }
        g_signal_connect(m_widget, "changed", G_CALLBACK(&DialogItemWindow::OnComboChanged), this);
        break;
    case DialogItemKind::ListBox: {
        // A one-column string store; the view keeps its own reference, so this one is dropped.
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        m_inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        g_object_unref(store);
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(m_inner), FALSE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_inner),
                                    gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text",
                                                                             0, nullptr));
        m_widget = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_widget), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(m_widget), m_inner);
        gtk_widget_show(m_inner);
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_inner)), "changed",
                         G_CALLBACK(&DialogItemWindow::OnListChanged), this);
        // Activating a row, by double-click or Enter, is sent as LBN_DBLCLK.
        g_signal_connect(m_inner, "row-activated", G_CALLBACK(&DialogItemWindow::OnRowActivated), this);
        break;
    }
    case DialogItemKind::UpDown: {
        m_widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(m_widget), TRUE);
        gtk_style_context_add_class(gtk_widget_get_style_context(m_widget), "qv-updown");
        // The up arrow (+1) is packed first and the down arrow (-1) below it; each keeps its step
        // as object data, read back by the click handler.
        for (const int delta : {1, -1}) {
            GtkWidget* arrow = gtk_button_new_from_icon_name(delta > 0 ? "pan-up-symbolic" : "pan-down-symbolic",
                                                             GTK_ICON_SIZE_MENU);
            g_object_set_data(G_OBJECT(arrow), "qv-step", GINT_TO_POINTER(delta));
            g_signal_connect(arrow, "clicked", G_CALLBACK(+[](GtkButton* button, DialogItemWindow* self) {
                                 self->Step(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qv-step")));
                             }),
                             this);
            gtk_box_pack_start(GTK_BOX(m_widget), arrow, TRUE, TRUE, 0);
            gtk_widget_show(arrow);
        }
        break;
    }
    case DialogItemKind::Custom: break; // made by CreateWindowExW
    }
    // The control takes its own reference to the widget, and "qv-item" leads from the widget back
    // to this object (used for radio groups and ItemOf-like lookups of group members).
    g_object_ref_sink(m_widget);
    g_object_set_data(G_OBJECT(m_widget), "qv-item", this);
    const RECT rect = PlacedRect();
    gtk_fixed_put(m_layout, m_widget, rect.left, rect.top);
    // Applies position, size, visibility and sensitivity from the start.
    StateChanged();
}

DialogItemWindow::~DialogItemWindow()
{
    // Handlers are cut on every object the constructor connected to, so nothing emitted while
    // destroying reaches this object.
    g_signal_handlers_disconnect_by_data(m_widget, this);
    if (m_inner) {
        g_signal_handlers_disconnect_by_data(m_inner, this);
        if (GTK_IS_TEXT_VIEW(m_inner))
            g_signal_handlers_disconnect_by_data(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_inner)), this);
        if (GTK_IS_TREE_VIEW(m_inner))
            g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_inner)), this);
    }
    if (m_kind == DialogItemKind::ComboBox) g_signal_handlers_disconnect_by_data(gtk_bin_get_child(GTK_BIN(m_widget)), this);
    if (m_kind == DialogItemKind::UpDown) {
        GList* arrows = gtk_container_get_children(GTK_CONTAINER(m_widget));
        for (GList* a = arrows; a; a = a->next) g_signal_handlers_disconnect_by_data(a->data, this);
        g_list_free(arrows);
    }
    gtk_widget_destroy(m_widget);
    g_object_unref(m_widget);
    // Only the group's first button destroys the hidden member.
    if (m_ownsRadioNone) {
        gtk_widget_destroy(m_radioNone);
        g_object_unref(m_radioNone);
    }
}

// Called on every change of rectangle, visibility or enabled state, and pushes all of them to the
// widget.
void DialogItemWindow::StateChanged()
{
    const RECT rect = PlacedRect();
    gtk_fixed_move(m_layout, m_widget, rect.left, rect.top);
    // Each size is at least 1 px, since a size request of 0 would not shrink the widget to
    // nothing.
    int height = std::max(HeightOf(rect), 1);
    // A combo box's rectangle includes its dropped-down list.
    if (m_kind == DialogItemKind::ComboBox || m_kind == DialogItemKind::DropDownList)
        height = std::min(height, DialogBaseUnits().cy * 14 / 8);
    gtk_widget_set_size_request(m_widget, std::max(WidthOf(rect), 1), height);
    if (m_kind == DialogItemKind::UpDown) FitArrows(WidthOf(rect), height);
    gtk_widget_set_visible(m_widget, IsShown());
    gtk_widget_set_sensitive(m_widget, IsEnabled());
}

std::wstring DialogItemWindow::GetText() const
{
    switch (m_kind) {
    // Read from the widget, so text typed by the user is returned.
    case DialogItemKind::Static: return Utf8ToWide(gtk_label_get_text(GTK_LABEL(m_widget)));
    case DialogItemKind::Edit:
        if (m_inner) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_inner));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            std::wstring wide = Utf8ToWide(text);
            g_free(text);
            // A multi-line edit's lines end in CR LF, as on Windows.
            std::wstring crlf;
            // Example: "a\nb" is returned as "a\r\nb".
            for (const wchar_t c : wide) {
                if (c == L'\n') crlf += L'\r';
                crlf += c;
            }
            return crlf;
        }
        return Utf8ToWide(gtk_entry_get_text(GTK_ENTRY(m_widget)));
    case DialogItemKind::ComboBox: return Utf8ToWide(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(m_widget)))));
    case DialogItemKind::DropDownList: {
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(m_widget));
        std::wstring wide = text ? Utf8ToWide(text) : std::wstring();
        g_free(text);
        return wide;
    }
    case DialogItemKind::ListBox: {
        const int selected = Selection();
        return selected >= 0 ? EntryText(selected) : std::wstring();
    }
    case DialogItemKind::GroupBox: {
        const gchar* text = gtk_frame_get_label(GTK_FRAME(m_widget));
        return text ? Utf8ToWide(text) : std::wstring();
    }
    // Other kinds (up-down, push buttons and the rest) return the text stored by SetText.
    default: return TopLevelWindow::GetText();
    }
}

bool DialogItemWindow::SetText(std::wstring_view text)
{
    // The stored text is updated first, so the kinds that fall to the default in GetText read it
    // back.
    TopLevelWindow::SetText(text);
    const std::wstring wide(text);
    switch (m_kind) {
    case DialogItemKind::Static: gtk_label_set_text(GTK_LABEL(m_widget), WideToUtf8(wide).c_str()); break;
    case DialogItemKind::Edit:
        if (m_inner) {
            // Carriage returns are dropped, the inverse of GetText: "a\r\nb" is shown as "a\nb".
            std::wstring lines;
            for (const wchar_t c : wide)
                if (c != L'\r') lines += c;
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_inner)), WideToUtf8(lines).c_str(), -1);
        } else {
            // Lets the text past the digit and length filters. EN_CHANGE is still sent, since
            // m_quiet is left alone.
            m_setting = true;
            gtk_entry_set_text(GTK_ENTRY(m_widget), WideToUtf8(wide).c_str());
            m_setting = false;
        }
        break;
    case DialogItemKind::ComboBox: {
        // As WM_SETTEXT on Windows: the edit field only, no notification.
        ++m_quiet;
        m_setting = true;
        gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(m_widget))), WideToUtf8(wide).c_str());
        m_setting = false;
        --m_quiet;
        break;
    }
    case DialogItemKind::PushButton:
    case DialogItemKind::DefaultPushButton:
    case DialogItemKind::CheckBox:
    case DialogItemKind::RadioButton:
        gtk_button_set_label(GTK_BUTTON(m_widget), MnemonicLabel(wide.c_str()).c_str());
        break;
    case DialogItemKind::GroupBox: gtk_frame_set_label(GTK_FRAME(m_widget), WideToUtf8(wide).c_str()); break;
    // List boxes, drop-down lists and up-downs have no text to show; the stored text was still
    // updated.
    default: return false;
    }
    return true;
}

void DialogItemWindow::Notify(WORD code)
{
    if (m_quiet) return;
    // Sent at once: the id is in the low word, the code in the high word and the control's handle
    // in lParam; nothing is sent inside a quiet section.
    SendMessageW(&m_dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(m_id), code), reinterpret_cast<LPARAM>(this));
}

void DialogItemWindow::OnClicked(GtkButton*, DialogItemWindow* self) { self->Notify(BN_CLICKED); }

void DialogItemWindow::OnChanged(gpointer, DialogItemWindow* self) { self->Notify(EN_CHANGE); }

void DialogItemWindow::OnComboChanged(GtkComboBox* combo, DialogItemWindow* self)
{
    // An active index of 0 or more means a list entry was chosen, sent as SELCHANGE then SELENDOK.
    // An index of -1 means the user typed in the entry.
    if (gtk_combo_box_get_active(combo) >= 0) {
        self->Notify(CBN_SELCHANGE);
        self->Notify(CBN_SELENDOK);
    } else {
        self->Notify(CBN_EDITCHANGE);
    }
}

void DialogItemWindow::OnListChanged(GtkTreeSelection*, DialogItemWindow* self) { self->Notify(LBN_SELCHANGE); }

void DialogItemWindow::OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, DialogItemWindow* self)
{
    self->Notify(LBN_DBLCLK);
}

void DialogItemWindow::OnInsertText(GtkEditable* editable, const gchar* text, gint length, gint* position,
                                    DialogItemWindow* self)
{
    // Only typing and pasting are filtered; the program sets any text, as
    // on Windows, so that a field shows the value it holds in full.
    if (self->m_setting) return;
    // A negative length means the text is NUL-terminated.
    if (length < 0) length = static_cast<gint>(std::strlen(text));
    // One non-digit byte refuses the whole insertion: pasting "12a" inserts nothing.
    if (self->m_style & DialogItemStyle::Number) {
        for (gint i = 0; i < length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                g_signal_stop_emission_by_name(editable, "insert-text");
                gtk_widget_error_bell(GTK_WIDGET(editable));
                return;
            }
        }
    }
    if (self->m_limit <= 0) return;
    // Counted in characters, not bytes. Example: with limit 5, 3 held and "abcd" pasted, 7 > 5, so
    // room is 2 and only "ab" goes in.
    const glong held = g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(editable)), -1);
    const glong added = g_utf8_strlen(text, length);
    if (held + added <= self->m_limit) return;
    // What fits goes in; the rest is refused.
    g_signal_stop_emission_by_name(editable, "insert-text");
    gtk_widget_error_bell(GTK_WIDGET(editable));
    const glong room = self->m_limit - held;
    if (room <= 0) return;
    const gchar* end = g_utf8_offset_to_pointer(text, room);
    // The shortened insert is not filtered a second time.
    g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(&DialogItemWindow::OnInsertText), self);
    gtk_editable_insert_text(editable, text, static_cast<gint>(end - text), position);
    g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(&DialogItemWindow::OnInsertText), self);
}

// Emits "clicked" as a user click would, so a toggle changes state and BN_CLICKED is sent.
bool DialogItemWindow::Click()
{
    switch (m_kind) {
    case DialogItemKind::PushButton:
    case DialogItemKind::DefaultPushButton:
    case DialogItemKind::CheckBox:
    case DialogItemKind::RadioButton: gtk_button_clicked(GTK_BUTTON(m_widget)); return true;
    default: return false;
    }
}

void DialogItemWindow::SetCheck(bool checked)
{
    if (m_kind != DialogItemKind::CheckBox && m_kind != DialogItemKind::RadioButton) return;
    ++m_quiet;
    // Unchecking a radio button checks the group's hidden member, and only when this button is the
    // checked one; unchecking an unchecked button leaves the group as it was.
    if (checked)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_widget), TRUE);
    else if (m_kind == DialogItemKind::CheckBox)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_widget), FALSE);
    else if (IsChecked())
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_radioNone), TRUE);
    --m_quiet;
}

bool DialogItemWindow::IsChecked() const
{
    if (m_kind != DialogItemKind::CheckBox && m_kind != DialogItemKind::RadioButton) return false;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_widget)) != FALSE;
}

GtkTreeModel* DialogItemWindow::Model() const
{
    // A list box's model is the list store of its tree view; the combo kinds use the combo's own
    // model.
    if (m_kind == DialogItemKind::ListBox) return gtk_tree_view_get_model(GTK_TREE_VIEW(m_inner));
    return gtk_combo_box_get_model(GTK_COMBO_BOX(m_widget));
}

int DialogItemWindow::Count() const { return gtk_tree_model_iter_n_children(Model(), nullptr); }

std::wstring DialogItemWindow::EntryText(int index) const
{
    GtkTreeIter iter;
    // An index out of range gives an empty string.
    if (!gtk_tree_model_iter_nth_child(Model(), &iter, nullptr, index)) return {};
    gchar* text = nullptr;
    // The text column: 0 in our list store and in GtkComboBoxText's.
    gtk_tree_model_get(Model(), &iter, 0, &text, -1);
    std::wstring wide = text ? Utf8ToWide(text) : std::wstring();
    g_free(text);
    return wide;
}

int DialogItemWindow::Selection() const
{
    // Combos report the active index, -1 for none.
    if (m_kind != DialogItemKind::ListBox) return gtk_combo_box_get_active(GTK_COMBO_BOX(m_widget));
    GtkTreeIter iter;
    GtkTreeModel* model = nullptr;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_inner)), &model, &iter))
        return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    // The list is flat, so the path's first index is the row.
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

void DialogItemWindow::SetSelection(int index)
{
    ++m_quiet;
    if (m_kind != DialogItemKind::ListBox) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_widget), index);
    } else {
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_inner));
        GtkTreeIter iter;
        // A negative or out-of-range index clears the selection.
        if (index >= 0 && gtk_tree_model_iter_nth_child(Model(), &iter, nullptr, index))
            gtk_tree_selection_select_iter(selection, &iter);
        else
            gtk_tree_selection_unselect_all(selection);
    }
    --m_quiet;
}

void DialogItemWindow::FitArrows(int width, int height)
{
    // Each arrow takes half the height; its picture leaves room for the
    // button's frame.
    const int size = std::max(std::min(height / 2, width) - 2, 1);
    GList* arrows = gtk_container_get_children(GTK_CONTAINER(m_widget));
    for (GList* arrow = arrows; arrow; arrow = arrow->next)
        if (GtkWidget* image = gtk_button_get_image(GTK_BUTTON(arrow->data)))
            gtk_image_set_pixel_size(GTK_IMAGE(image), size);
    g_list_free(arrows);
}

// Reads the buddy as a signed number. Unreadable text restarts at the low bound; otherwise the
// step is clamped. With range 0..10, "10" plus 1 stays 10, and "abc" becomes 0.
void DialogItemWindow::Step(int delta)
{
    if (!m_buddy) return;
    BOOL translated = FALSE;
    const int current = static_cast<int>(GetDlgItemInt(&m_dialog, GetDlgCtrlID(m_buddy), &translated, TRUE));
    const int low = std::min(m_low, m_high), high = std::max(m_low, m_high);
    const int next = std::clamp(translated ? current + delta : low, low, high);
    m_buddy->SetText(std::to_wstring(next));
}

LRESULT DialogItemWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool combo = m_kind == DialogItemKind::ComboBox || m_kind == DialogItemKind::DropDownList;
    const bool list = m_kind == DialogItemKind::ListBox;
    const auto text = [&] { return WideToUtf8(reinterpret_cast<const wchar_t*>(lParam)); };
    // The caller's buffer must hold the entry and its terminator. Returns the length without the
    // terminator, or CB_ERR for a bad index or a null buffer.
    const auto copyEntry = [&](int index) -> LRESULT {
        if (index < 0 || index >= Count() || !lParam) return CB_ERR;
        const std::wstring entry = EntryText(index);
        std::copy(entry.begin(), entry.end(), reinterpret_cast<wchar_t*>(lParam));
        reinterpret_cast<wchar_t*>(lParam)[entry.size()] = 0;
        return static_cast<LRESULT>(entry.size());
    };
    const auto entryLength = [&](int index) -> LRESULT {
        if (index < 0 || index >= Count()) return CB_ERR;
        return static_cast<LRESULT>(EntryText(index).size());
    };
    const auto insert = [&](int index) -> LRESULT {
        if (!lParam) return CB_ERR;
        const int count = Count();
        // An index outside 0..count appends, so -1 from an ADDSTRING lands at the end; the index
        // used is returned.
        if (index < 0 || index > count) index = count;
        if (list) {
            GtkTreeIter iter;
            gtk_list_store_insert_with_values(GTK_LIST_STORE(Model()), &iter, index, 0, text().c_str(), -1);
        } else {
            gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(m_widget), index, text().c_str());
        }
        return index;
    };
    const auto remove = [&](int index) -> LRESULT {
        if (index < 0 || index >= Count()) return CB_ERR;
        // Quiet, because removing the selected row changes the selection.
        ++m_quiet;
        if (list) {
            GtkTreeIter iter;
            gtk_tree_model_iter_nth_child(Model(), &iter, nullptr, index);
            gtk_list_store_remove(GTK_LIST_STORE(Model()), &iter);
        } else {
            gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(m_widget), index);
        }
        --m_quiet;
        // Returns the number of entries left.
        return Count();
    };
    const auto reset = [&] {
        ++m_quiet;
        if (list) gtk_list_store_clear(GTK_LIST_STORE(Model()));
        else gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(m_widget));
        --m_quiet;
        return 0;
    };
    if (combo) {
        switch (message) {
        case CB_ADDSTRING: return insert(-1);
        case CB_INSERTSTRING: return insert(static_cast<int>(wParam));
        case CB_DELETESTRING: return remove(static_cast<int>(wParam));
        case CB_RESETCONTENT: return reset();
        case CB_GETCOUNT: return Count();
        case CB_GETCURSEL: return Selection();
        case CB_SETCURSEL: {
            const int index = static_cast<int>(wParam);
            // An invalid index clears the selection and returns an error; e.g. -1 clears it and
            // returns CB_ERR. Either way no notification is sent.
            SetSelection(index >= 0 && index < Count() ? index : -1);
            return index >= 0 && index < Count() ? index : CB_ERR;
        }
        case CB_GETLBTEXT: return copyEntry(static_cast<int>(wParam));
        case CB_GETLBTEXTLEN: return entryLength(static_cast<int>(wParam));
        case CB_LIMITTEXT:
            // Clamped to INT_MAX; 0 lifts the limit.
            m_limit = static_cast<int>(std::min<WPARAM>(wParam, INT_MAX));
            return TRUE;
        default: return 0;
        }
    }
    if (list) {
        switch (message) {
        case LB_ADDSTRING: return insert(-1);
        case LB_INSERTSTRING: return insert(static_cast<int>(wParam));
        case LB_DELETESTRING: return remove(static_cast<int>(wParam));
        case LB_RESETCONTENT: return reset();
        case LB_GETCOUNT: return Count();
        case LB_GETCURSEL: return Selection();
        case LB_SETCURSEL: {
            const int index = static_cast<int>(wParam);
            SetSelection(index >= 0 && index < Count() ? index : -1);
            return index >= 0 && index < Count() ? index : LB_ERR;
        }
        case LB_GETTEXT: return copyEntry(static_cast<int>(wParam));
        case LB_GETTEXTLEN: return entryLength(static_cast<int>(wParam));
        default: return 0;
        }
    }
    switch (message) {
    case BM_GETCHECK: return IsChecked() ? BST_CHECKED : BST_UNCHECKED;
    // Only BST_CHECKED checks; any other value unchecks.
    case BM_SETCHECK: SetCheck(wParam == BST_CHECKED); return 0;
    case BM_CLICK: Click(); return 0;
    case EM_SETLIMITTEXT:
        // Only single-line edits take a limit, since the filter is connected to entries only.
        if (m_kind == DialogItemKind::Edit && !m_inner) m_limit = static_cast<int>(std::min<WPARAM>(wParam, INT_MAX));
        return 0;
    case UDM_SETRANGE32:
        m_low = static_cast<int>(wParam);
        m_high = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = m_low;
        if (lParam) *reinterpret_cast<int*>(lParam) = m_high;
        return 0;
    case UDM_SETPOS32:
        if (m_buddy) m_buddy->SetText(std::to_wstring(static_cast<int>(lParam)));
        return 0;
    case UDM_GETPOS32: {
        BOOL translated = FALSE;
        const int value = m_buddy ? static_cast<int>(GetDlgItemInt(&m_dialog, GetDlgCtrlID(m_buddy), &translated, TRUE)) : 0;
        // lParam receives TRUE when the buddy's text is not a number, and FALSE when it is.
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = translated ? FALSE : TRUE;
        return value;
    }
    default: return 0;
    }
}

// The control of ours behind a handle, or null (and the last error).
DialogItemWindow* ItemOf(HWND control)
{
    DialogItemWindow* item = nullptr;
    // The dynamic cast gives null for a live window of any other kind.
    WithLiveWindow(control, [&](HWND__& w) { item = dynamic_cast<DialogItemWindow*>(&w); });
    return item;
}

DialogWindow* DialogOf(HWND dialog)
{
    DialogWindow* found = nullptr;
    WithLiveWindow(dialog, [&](HWND__& w) { found = dynamic_cast<DialogWindow*>(&w); });
    return found;
}

// Makes and registers a dialog window with its controls; WM_INITDIALOG not yet sent.
DialogWindow* MakeDialog(const DialogTemplate& dialog, HINSTANCE instance, HWND parent, DLGPROC procedure, bool page)
{
    RECT size{0, 0, dialog.cx, dialog.cy};
    DialogWindow::ToPixels(size, DialogBaseUnits());
    const std::wstring caption = dialog.caption ? dialog.caption : L"";
    // A page is a child of its parent. A dialog is a captioned popup with no parent window; its
    // owner is given separately.
    CREATESTRUCTW create{nullptr, instance, nullptr, page ? parent : nullptr, HeightOf(size), WidthOf(size), 0, 0,
                         static_cast<LONG>(page ? WS_CHILD : WS_POPUP | WS_CAPTION), caption.c_str(), L"", 0};
    auto object = std::make_unique<DialogWindow>(create, procedure, parent, page);
    DialogWindow* window = object.get();
    object->procedure = &DialogProcedure;
    AdoptWindow(std::move(object));
    // The dialog is registered by AdoptWindow before Build, so custom controls can name it as
    // their parent.
    window->Build(dialog, instance);
    return window;
}

bool HaveDisplay()
{
    // Without a default GDK display no dialog can be shown, so the call fails with
    // ERROR_NOT_SUPPORTED.
    if (gdk_display_get_default()) return true;
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

} // namespace

void RegisterDialogTemplate(HINSTANCE module, int id, const DialogTemplate* dialog)
{
    Dialogs& dialogs = Registry();
    std::lock_guard lock(dialogs.lock);
    dialogs.templates[{module, id}] = dialog;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id)
{
    Dialogs& dialogs = Registry();
    std::lock_guard lock(dialogs.lock);
    const auto it = dialogs.templates.find({module, id});
    return it == dialogs.templates.end() ? nullptr : it->second;
}

namespace {

// GTK's resolution for text, in 1024ths of a dot per inch; -1 when unset.
gint XftDpi()
{
    gint dpi = -1;
    if (gdk_display_get_default()) g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
    return dpi;
}

} // namespace

double DialogResolutionScale()
{
    const gint dpi = XftDpi();
    // Example: an Xft setting of 98304 (96 * 1024) gives 1.0, and 196608 gives 2.0.
    return dpi > 0 ? dpi / (1024.0 * 96.0) : 1.0;
}

SIZE DialogBaseUnits()
{
    // Without a display the base units are fixed at {6, 13}.
    if (!gdk_display_get_default()) return SIZE{6, 13};
    // The font grows with the screen's resolution (GTK's Xft DPI setting),
    // so the units are measured once per resolution.
    const gint dpi = XftDpi();
    static std::mutex lock;
    static std::map<gint, SIZE> measured;
    std::lock_guard guard(lock);
    // Each resolution is measured once and cached.
    if (const auto known = measured.find(dpi); known != measured.end()) return known->second;
    SIZE units{6, 13};
    GtkWidget* label = gtk_label_new(nullptr);
    g_object_ref_sink(label);
    PangoLayout* layout = gtk_widget_create_pango_layout(label, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    gtk_widget_destroy(label);
    g_object_unref(label);
    // As Windows rounds the average width of the 52 letters.
    if (width > 0 && height > 0) units = SIZE{(width / 26 + 1) / 2, height};
    measured.emplace(dpi, units);
    return units;
}

GtkWidget* DialogWidgetOf(HWND window)
{
    GtkWidget* widget = nullptr;
    WithLiveWindow(window, [&](HWND__& w) {
        // Only dialogs and their controls have a widget; any other handle gives null.
        if (auto* dialog = dynamic_cast<DialogWindow*>(&w)) widget = dialog->Widget();
        else if (auto* item = dynamic_cast<DialogItemWindow*>(&w)) widget = item->Widget();
    });
    return widget;
}

DialogShownHook SetDialogShownHook(DialogShownHook hook)
{
    Dialogs& dialogs = Registry();
    std::lock_guard lock(dialogs.lock);
    // The swap hands back the hook that was set before.
    std::swap(dialogs.shown, hook);
    return hook;
}

void NotifyDialogShown(HWND dialog)
{
    DialogShownHook hook;
    {
        Dialogs& dialogs = Registry();
        std::lock_guard lock(dialogs.lock);
        hook = dialogs.shown;
    }
    // Called outside the lock, with the copy taken under it.
    if (hook) hook(dialog);
}

bool ClickDialogItem(HWND dialog, int id)
{
    DialogItemWindow* item = ItemOf(GetDlgItem(dialog, id));
    // Only the button kinds can be clicked; any other control, or a missing one, gives false.
    return item && item->Click();
}

void CloseDialogAsUser(HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); }

HWND CreateDialogPage(const DialogTemplate& dialog, HWND parent, DLGPROC procedure, LPARAM param)
{
    if (!HaveDisplay()) return nullptr;
    // A page has no instance and never runs modally; WM_INITDIALOG is sent before it returns, and
    // the parent places its widget.
    DialogWindow* page = MakeDialog(dialog, nullptr, parent, procedure, true);
    SendMessageW(page, WM_INITDIALOG, 0, param);
    return page;
}

} // namespace QvPlatform

using QvPlatform::DialogItemWindow;
using QvPlatform::DialogWindow;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const QvPlatform::DialogTemplate* dialog, HWND owner,
                                DLGPROC procedure, LPARAM param)
{
    if (!dialog) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    if (!QvPlatform::HaveDisplay()) return -1;
    DialogWindow* window = QvPlatform::MakeDialog(*dialog, instance, owner, procedure, false);
    SendMessageW(window, WM_INITDIALOG, 0, param);
    // The owner is disabled only if it was enabled, and enabled again afterwards, so an owner that
    // was already disabled stays so.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    window->RunModal();
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    // The result is read before DestroyWindow releases the window.
    const INT_PTR result = window->Result();
    DestroyWindow(window);
    return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM param)
{
    // The name's pointer value is taken as an integer template id.
    const auto id = static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName));
    return DialogBoxIndirectParamW(instance, QvPlatform::FindDialogTemplate(instance, id), owner, procedure, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogWindow* window = QvPlatform::DialogOf(dialog);
    if (!window) return FALSE;
    window->End(result);
    return TRUE;
}

// Accepts optional blanks, a leading "-" for signed, digits, then optional blanks, and nothing
// else. " -42 " gives 4294967254 as UINT (-42 as int) with translated TRUE, while "12x", "" or an
// unsigned "-1" give 0 and FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated) *translated = FALSE;
    const HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    const std::wstring text = item->GetText();
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    const std::size_t digits = i;
    unsigned long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        // Stops once the value exceeds 32 bits, before it could overflow the accumulator.
        if (value > 0xFFFFFFFFULL) return 0;
    }
    while (i < text.size() && std::iswspace(text[i])) ++i;
    if (i == digits || i != text.size()) return 0;
    // Signed range check: "-2147483648" passes, while "2147483648" fails.
    if (isSigned && value > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return 0;
    if (translated) *translated = TRUE;
    const auto result = static_cast<UINT>(value);
    // Unsigned negation gives the two's-complement bits of the negative value.
    return negative ? 0U - result : result;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // A signed value is printed as int: 4294967295 becomes "-1".
    const std::wstring text =
        isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(static_cast<unsigned long>(value));
    return SetDlgItemTextW(dialog, id, text.c_str());
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    DialogItemWindow* item = QvPlatform::ItemOf(GetDlgItem(dialog, id));
    if (!item) return FALSE;
    item->SetCheck(check == BST_CHECKED);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    DialogItemWindow* item = QvPlatform::ItemOf(GetDlgItem(dialog, id));
    return item && item->IsChecked() ? BST_CHECKED : BST_UNCHECKED;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    // Unchecks every id from first to last except check; ids with no control are passed over. The
    // result comes from checking check alone.
    for (int id = first; id <= last; ++id)
        if (id != check) CheckDlgButton(dialog, id, BST_UNCHECKED);
    return CheckDlgButton(dialog, check, BST_CHECKED);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND item = GetDlgItem(dialog, id);
    // No control with that id answers 0.
    return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

int GetDlgCtrlID(HWND control)
{
    // Controls made from templates know their own id; other children are looked up in their parent
    // dialog's list.
    if (DialogItemWindow* item = QvPlatform::ItemOf(control)) return item->Id();
    DialogWindow* parent = QvPlatform::DialogOf(GetParent(control));
    return parent ? parent->IdOf(control) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    if (!rect || !QvPlatform::DialogOf(dialog)) return FALSE;
    // Converted in place with the same units the templates use.
    DialogWindow::ToPixels(*rect, QvPlatform::DialogBaseUnits());
    return TRUE;
}
