/*
 * Turns a GTK label's text into one clickable link. SplitLinkText cuts the text into what is shown
 * and what is opened. MakeLinkLabel rewrites the label's markup to one link and attaches a
 * LinkData with the target and owner under kLinkKey. On a click, OnActivateLink opens that target
 * through OpenLinkTarget. The label owns its LinkData, which FreeLinkData deletes with it; a
 * second MakeLinkLabel call updates that data rather than connecting another handler.
 */
#include "Lumivue/LinkText.h"

#include "Platform/Files/ShellExecute.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Utils/Log.h"

#include <gtk/gtk.h>

#include <cwctype>

namespace QvLumivue {
namespace {

constexpr std::size_t kMaxLinkText = 260;
constexpr std::wstring_view kMailTo = L"mailto:";

// The link colour, RGB 0, 0, 255, in place of the theme's.
constexpr const char* kLinkStyle = "label link:link, label link:visited { color: #0000ff; }";

struct LinkData {
    std::wstring target;
    HWND owner = nullptr;
};

constexpr const char* kLinkKey = "href_dat";

gboolean OnActivateLink(GtkLabel*, const gchar*, gpointer data)
{
    const auto* link = static_cast<const LinkData*>(data);
    OpenLinkTarget(link->owner, link->target);
    return TRUE; // handled: GTK opens nothing itself
}

void FreeLinkData(gpointer data)
{
    delete static_cast<LinkData*>(data);
}

} // namespace

LinkTexts SplitLinkText(std::wstring_view text)
{
    // At most kMaxLinkText - 1, that is 259, characters are kept.
    text = text.substr(0, std::min(text.size(), kMaxLinkText - 1));
    LinkTexts texts;
    texts.target.assign(text);
    bool mail = text.size() >= kMailTo.size();
    for (std::size_t i = 0; mail && i < kMailTo.size(); ++i)
        mail = std::towlower(static_cast<wint_t>(text[i])) == static_cast<wint_t>(kMailTo[i]);
    texts.display.assign(mail ? text.substr(kMailTo.size()) : text);
    return texts;
}

bool OpenLinkTarget(HWND owner, const std::wstring& target)
{
    // Only text that PathIsURLW accepts is opened.
    if (!PathIsURLW(target.c_str())) {
        if (g_pLog) g_pLog->Printf(L"Link text \"%s\" is no address: not opened", target.c_str());
        return false;
    }
    const HINSTANCE result = ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // A result above 32 means ShellExecute succeeded.
    if (reinterpret_cast<INT_PTR>(result) > 32) return true;
    if (g_pLog) g_pLog->Printf(L"ShellExecute(\"%s\") failed: %d", target.c_str(), static_cast<int>(GetLastError()));
    return false;
}

void MakeLinkLabel(GtkWidget* label, HWND owner)
{
    if (!GTK_IS_LABEL(label)) return;
    // The label's text as written; a label made a link before keeps its target.
    auto* known = static_cast<LinkData*>(g_object_get_data(G_OBJECT(label), kLinkKey));
    const std::wstring text = QvPlatform::Utf8ToWide(gtk_label_get_text(GTK_LABEL(label)));
    const LinkTexts texts = SplitLinkText(text);

    // Escaped so that characters such as & or < show as written, not as markup.
    gchar* display = g_markup_escape_text(QvPlatform::WideToUtf8(texts.display).c_str(), -1);
    // The href is GTK's own; the click is taken in activate-link.
    gchar* markup = g_strdup_printf("<a href=\"link\">%s</a>", display);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    g_free(display);
    // No visited state is kept, so the link colour stays the same after a click.
    gtk_label_set_track_visited_links(GTK_LABEL(label), FALSE);

    // Returns before connecting, so a label keeps one handler and one style.
    if (known) {
        known->target = texts.target;
        known->owner = owner;
        return;
    }
    auto* link = new LinkData{texts.target, owner};
    g_object_set_data_full(G_OBJECT(label), kLinkKey, link, &FreeLinkData);
    // The handler gets the same LinkData that the label frees when it goes.
    g_signal_connect(label, "activate-link", G_CALLBACK(OnActivateLink), link);

    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, kLinkStyle, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so this one can be dropped.
    g_object_unref(style);
}

} // namespace QvLumivue
