/*
 * Shows a tray icon in the desktop's notification area as a GtkStatusIcon behind the ITaskbar
 * interface. Notify drives the icon's life: NIM_ADD makes it and connects its click signals,
 * NIM_MODIFY changes the picture or tooltip, and NIM_DELETE disconnects and drops it. SetIcon and
 * SetTip both go through NIM_MODIFY. GTK's activate and popup-menu signals become posted
 * button-down and button-up pairs to the owner window. Balloons become desktop notifications, and
 * only while the icon exists.
 */
#include "Platform/Ui/TrayIcon.h"

#include "Platform/Ui/Icon.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Notifications.h"
#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>

#include <string>

// GtkStatusIcon is deprecated in GTK 3 but is what desktops with a
// notification area still show; its warnings are silenced in this file only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using namespace QvUtils;

// At most maxBytes of the UTF-8 text, never cutting a character.
std::string Truncated(const char* text, std::size_t maxBytes)
{
    // A null text counts as empty. The check below can read cut[end] because end is then below
    // size.
    std::string cut(text ? text : "");
    if (cut.size() <= maxBytes) return cut;
    std::size_t end = maxBytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx). With "ab" followed by the two bytes C3
    // A9 and maxBytes 3, cut[3] is A9, so end moves to 2; C3 is a lead byte, so the result is
    // "ab".
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
        --end;
    return cut.substr(0, end);
}

// Byte limits passed to Truncated for the tooltip, the balloon text and the balloon title.
constexpr std::size_t kTipLength = 63;
constexpr std::size_t kBalloonTextLength = 255;
constexpr std::size_t kBalloonTitleLength = 63;

class CTaskbarImpl final : public ITaskbar {
public:
    CTaskbarImpl(HWND window, UINT callbackMessage, UINT iconId)
        : m_window(window), m_callbackMessage(callbackMessage), m_iconId(iconId)
    {
    }
    // Removes a shown icon. When none is shown, NIM_DELETE just answers false.
    ~CTaskbarImpl() override { Notify(NIM_DELETE, nullptr, nullptr); }

    bool Notify(DWORD shellMessage, HICON icon, const char* tip) override
    {
        switch (shellMessage) {
        case NIM_ADD:
            // Without a display there is no notification area to show it in.
            if (m_statusIcon || !gdk_display_get_default()) return false;
            m_statusIcon = gtk_status_icon_new();
            // Both handlers take this object. NIM_DELETE disconnects them by that pointer, so no
            // click reaches an object that is gone.
            g_signal_connect(m_statusIcon, "activate", G_CALLBACK(OnActivate), this);
            g_signal_connect(m_statusIcon, "popup-menu", G_CALLBACK(OnPopupMenu), this);
            // Picture and tip are set before the icon becomes visible, so it never appears blank.
            Change(icon, tip);
            gtk_status_icon_set_visible(m_statusIcon, TRUE);
            return true;
        case NIM_MODIFY:
            if (!m_statusIcon) return false;
            Change(icon, tip);
            return true;
        case NIM_DELETE:
            if (!m_statusIcon) return false;
            g_signal_handlers_disconnect_by_data(m_statusIcon, this);
            gtk_status_icon_set_visible(m_statusIcon, FALSE);
            g_object_unref(m_statusIcon);
            m_statusIcon = nullptr;
            return true;
        default: return false;
        }
    }
    // A null tip leaves the tooltip as it was. The picture changes only when IconPixbuf gives a
    // pixbuf.
    void SetIcon(HICON icon) override { Notify(NIM_MODIFY, icon, nullptr); }
    void SetTip(const char* tip) override { Notify(NIM_MODIFY, nullptr, tip); }
    bool ShowBalloon(const char* text, const char* title, UINT timeoutMilliseconds) override
    {
        // False while no icon is shown, whatever the notification service would do.
        return m_statusIcon && QvPlatform::SendDesktopNotification(Truncated(title, kBalloonTitleLength),
                                                                   Truncated(text, kBalloonTextLength),
                                                                   timeoutMilliseconds);
    }

    GtkStatusIcon* StatusIcon() const { return m_statusIcon; }

private:
    void Change(HICON icon, const char* tip)
    {
        if (GdkPixbuf* pixbuf = QvPlatform::IconPixbuf(icon)) gtk_status_icon_set_from_pixbuf(m_statusIcon, pixbuf);
        if (tip) gtk_status_icon_set_tooltip_text(m_statusIcon, Truncated(tip, kTipLength).c_str());
    }
    void Click(UINT down, UINT up) const
    {
        // Posted, not sent, so the window procedure runs later from its message loop and not
        // inside GTK's signal emission. The down message is queued before the up.
        PostMessageW(m_window, m_callbackMessage, m_iconId, down);
        PostMessageW(m_window, m_callbackMessage, m_iconId, up);
    }
    static void OnActivate(GtkStatusIcon*, gpointer self)
    {
        static_cast<CTaskbarImpl*>(self)->Click(WM_LBUTTONDOWN, WM_LBUTTONUP);
    }
    static void OnPopupMenu(GtkStatusIcon*, guint, guint, gpointer self)
    {
        static_cast<CTaskbarImpl*>(self)->Click(WM_RBUTTONDOWN, WM_RBUTTONUP);
    }

    const HWND m_window;
    const UINT m_callbackMessage;
    const UINT m_iconId;
    GtkStatusIcon* m_statusIcon = nullptr;
};

} // namespace

std::unique_ptr<ITaskbar> CreateTaskbar(HWND window, UINT callbackMessage, UINT iconId)
{
    return std::make_unique<CTaskbarImpl>(window, callbackMessage, iconId);
}

namespace QvPlatform {

GtkStatusIcon* StatusIconOf(ITaskbar& taskbar)
{
    // Null for any other ITaskbar implementation, and null while the icon is not shown.
    const auto* impl = dynamic_cast<CTaskbarImpl*>(&taskbar);
    return impl ? impl->StatusIcon() : nullptr;
}

} // namespace QvPlatform

#pragma GCC diagnostic pop
