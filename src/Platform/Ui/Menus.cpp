/*
 * Menus are heap objects registered in a process-wide set of live handles, and every entry point
 * passes through Live, so a destroyed or unknown handle fails with ERROR_INVALID_MENU_HANDLE
 * instead of being followed. Items are found by position in the menu itself, or by command
 * depth-first through submenus, and each result names the menu holding the item. TrackPopupMenu
 * validates the menu and owner, refuses a second menu on the same thread, and sets the thread's
 * tracking state around the installed tracker's Track call. After tracking it returns the choice
 * or posts it as WM_COMMAND. ScriptedPopupMenus takes queued choices and journals each menu under
 * its own mutex.
 */
#include "Platform/Ui/Menus.h"

#include "Platform/Ui/Cursors.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

// A menu: its items in order. A submenu belongs to the item that holds it.
struct HMENU__ {
    // An item's index is its position; an MF_POPUP item holds its submenu's handle.
    std::vector<QvPlatform::MenuItem> items;
    // Only a position in this menu's own items, or kNone for no default.
    UINT defaultItem = static_cast<UINT>(-1); // a position
};

namespace QvPlatform {

namespace {

// The "none" value that the getters return for a missing item or default.
constexpr UINT kNone = static_cast<UINT>(-1);

// The menus that exist, so that a stale handle is refused, not followed.
std::set<HMENU>& LiveMenus()
{
    static std::set<HMENU> menus;
    return menus;
}

HMENU__* Live(HMENU menu)
{
    if (menu && LiveMenus().contains(menu)) return menu;
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
}

// The item named by position or by command; a command is looked for in the
// submenus too. The menu holding the item comes with it.
struct Found {
    HMENU__* menu;
    std::size_t position;
    MenuItem& item() const { return menu->items[position]; }
};

// By position, only this menu's top level is searched. By command, a submenu is searched before
// the items after it, and the first match wins, so a duplicate id in an earlier submenu shadows a
// later one. Separators and submenu items, whose ids are 0, are never matched as commands.
std::optional<Found> FindItem(HMENU__* menu, UINT item, UINT flags)
{
    if (flags & MF_BYPOSITION) {
        if (item < menu->items.size()) return Found{menu, item};
        return std::nullopt;
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        if (it.flags & MF_POPUP) {
            if (auto inner = FindItem(it.submenu, item, flags)) return inner;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            return Found{menu, i};
        }
    }
    return std::nullopt;
}

// Separates the two failures: a bad handle sets ERROR_INVALID_MENU_HANDLE in Live, a missing item
// ERROR_MENU_ITEM_NOT_FOUND.
std::optional<Found> Find(HMENU menu, UINT item, UINT flags)
{
    HMENU__* live = Live(menu);
    if (!live) return std::nullopt;
    auto found = FindItem(live, item, flags);
    if (!found) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return found;
}

// Submenus are destroyed and unregistered before their holder.
void Destroy(HMENU menu)
{
    for (const MenuItem& item : menu->items)
        if (item.flags & MF_POPUP) Destroy(item.submenu);
    LiveMenus().erase(menu);
    delete menu;
}

// The tracker used while none is installed; it returns 0, so TrackPopupMenu posts nothing.
class NoTracker final : public IPopupMenuTracker {
public:
    UINT Track(HMENU, UINT, POINT, HWND) override { return 0; }
    void Cancel() override {}
};

NoTracker g_noTracker;
// Unlike the tracking state, the installed tracker is shared by all threads.
IPopupMenuTracker* g_tracker = nullptr;

IPopupMenuTracker& Tracker() { return g_tracker ? *g_tracker : g_noTracker; }

// The menu tracked on this thread; set for the time of TrackPopupMenu.
thread_local IPopupMenuTracker* t_tracking = nullptr;
// Lets OwnerDestroyed cancel only the menu of the window being destroyed.
thread_local HWND t_trackingOwner = nullptr;

// Sets the tracking state and restores it however the tracking ends.
class TrackingScope {
public:
    // The state is set before CursorStateChanged so that cursor code sees IsTrackingMenu true.
    TrackingScope(IPopupMenuTracker& tracker, HWND owner)
    {
        t_tracking = &tracker;
        t_trackingOwner = owner;
        CursorStateChanged();
    }
    // Clears the state and notifies again, whether Track returns or throws.
    ~TrackingScope()
    {
        t_tracking = nullptr;
        t_trackingOwner = nullptr;
        CursorStateChanged();
    }
    TrackingScope(const TrackingScope&) = delete;
    TrackingScope& operator=(const TrackingScope&) = delete;
};

// A checked default item "Play" inside a submenu journals as "  *[x]Play". A stale submenu handle
// adds no lines.
void Journal(HMENU menu, const std::wstring& indent, std::vector<std::wstring>& lines)
{
    const HMENU__* live = Live(menu);
    if (!live) return;
    for (std::size_t i = 0; i < live->items.size(); ++i) {
        const MenuItem& item = live->items[i];
        if (item.flags & MF_SEPARATOR) {
            lines.push_back(indent + L"-");
            continue;
        }
        std::wstring line = indent;
        if (i == live->defaultItem) line += L"*";
        if (item.flags & MF_CHECKED) line += L"[x]";
        lines.push_back(line + item.text);
        if (item.flags & MF_POPUP) Journal(item.submenu, indent + L"  ", lines);
    }
}

} // namespace

std::vector<MenuItem> MenuItems(HMENU menu)
{
    const HMENU__* live = Live(menu);
    if (!live) return {};
    std::vector<MenuItem> items = live->items;
    // The default lives in the menu, not in the stored flags, so the copy gets MF_DEFAULT added.
    if (live->defaultItem < items.size()) items[live->defaultItem].flags |= MF_DEFAULT;
    return items;
}

bool IsTrackingMenu() { return t_tracking != nullptr; }

void OwnerDestroyed(HWND owner)
{
    if (t_tracking && t_trackingOwner == owner) t_tracking->Cancel();
}

IPopupMenuTracker* SetPopupMenuTracker(IPopupMenuTracker* tracker)
{
    IPopupMenuTracker* previous = g_tracker;
    g_tracker = tracker;
    return previous;
}

void ScriptedPopupMenus::QueueChoice(UINT id)
{
    std::lock_guard lock(m_lock);
    m_choices.push_back(id);
}

void ScriptedPopupMenus::WhileOpen(std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    m_whileOpen = std::move(action);
}

std::vector<ScriptedPopupMenus::Shown> ScriptedPopupMenus::Menus() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}

// The journal is built before locking, and the action runs outside the lock so that it may call
// Cancel or QueueChoice, which lock the same non-recursive mutex.
UINT ScriptedPopupMenus::Track(HMENU menu, UINT flags, POINT at, HWND owner)
{
    Shown shown{{}, flags, at, owner};
    Journal(menu, L"", shown.lines);
    std::function<void()> whileOpen;
    {
        std::lock_guard lock(m_lock);
        m_shown.push_back(std::move(shown));
        // Reset for each menu, so a Cancel of an earlier menu does not dismiss this one.
        m_cancelled = false;
        whileOpen = m_whileOpen;
    }
    if (whileOpen) whileOpen();
    std::lock_guard lock(m_lock);
    UINT choice = 0;
    // A queued choice is used up even when the menu was cancelled.
    if (!m_choices.empty()) {
        choice = m_choices.front();
        m_choices.pop_front();
    }
    return m_cancelled ? 0 : choice;
}

void ScriptedPopupMenus::Cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
}

} // namespace QvPlatform

using QvPlatform::Find;
using QvPlatform::kNone;
using QvPlatform::Live;
using QvPlatform::MenuItem;

HMENU CreatePopupMenu()
{
    // Registering the handle is what makes every later call accept it.
    const HMENU menu = new HMENU__;
    QvPlatform::LiveMenus().insert(menu);
    return menu;
}

BOOL DestroyMenu(HMENU menu)
{
    if (!Live(menu)) return FALSE;
    QvPlatform::Destroy(menu);
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text)
{
    HMENU__* live = Live(menu);
    if (!live) return FALSE;
    // Only the listed flags are kept, so MF_BYPOSITION or MF_DEFAULT passed here are dropped.
    // Separators get empty text, and null text becomes empty.
    MenuItem item{flags & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED), 0,
                  text && !(flags & MF_SEPARATOR) ? text : L"", nullptr};
    if (flags & MF_POPUP) {
        item.submenu = reinterpret_cast<HMENU>(idNewItem);
        // A submenu has one holder, and a menu cannot hold itself.
        if (!Live(item.submenu) || item.submenu == menu) return FALSE;
    } else if (!(flags & MF_SEPARATOR)) {
        // Submenus and separators keep id 0.
        item.id = static_cast<UINT>(idNewItem);
    }
    live->items.push_back(std::move(item));
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text)
{
    if (!text || (flags & MF_SEPARATOR)) return AppendMenuW(menu, flags, idNewItem, nullptr);
    // The converted temporary lives until AppendMenuW returns, and the item stores its own
    // std::wstring copy.
    return AppendMenuW(menu, flags, idNewItem, QvPlatform::Utf8ToWide(text).c_str());
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    // check both picks the lookup (MF_BYPOSITION or not) and gives the new mark, so the previous
    // state returned is 0 or 8.
    const auto found = Find(menu, item, check);
    if (!found) return static_cast<DWORD>(-1);
    UINT& flags = found->item().flags;
    const DWORD previous = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    const auto found = Find(menu, item, enable);
    if (!found) return -1;
    UINT& flags = found->item().flags;
    const BOOL previous = static_cast<BOOL>(flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED (0) clears both bits; the previous state is 0, 1, 2 or 3.
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    HMENU__* live = Live(menu);
    if (!live) return FALSE;
    if (item == kNone) {
        live->defaultItem = kNone;
        return TRUE;
    }
    // Only an item of this menu itself can be its default.
    const UINT flags = byPosition ? MF_BYPOSITION : MF_BYCOMMAND;
    const auto found = Find(menu, item, flags);
    // A by-command search can find the item inside a submenu; such an item is refused here.
    if (!found || found->menu != live) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    live->defaultItem = static_cast<UINT>(found->position);
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT)
{
    const HMENU__* live = Live(menu);
    if (!live || live->defaultItem == kNone) return kNone;
    // By command this returns the stored id, which is 0 for a separator or submenu default.
    return byPosition ? live->defaultItem : live->items[live->defaultItem].id;
}

int GetMenuItemCount(HMENU menu)
{
    const HMENU__* live = Live(menu);
    return live ? static_cast<int>(live->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    // A negative position is refused before the cast, without setting a last error.
    const auto found = position < 0 ? std::nullopt : Find(menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (!found || (found->item().flags & MF_POPUP)) return kNone;
    return found->item().id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    const auto found = position < 0 ? std::nullopt : Find(menu, static_cast<UINT>(position), MF_BYPOSITION);
    // A command or separator item yields null, since its submenu is null.
    return found ? found->item().submenu : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const auto found = Find(menu, item, flags);
    if (!found) return kNone;
    const MenuItem& it = found->item();
    UINT state = it.flags;
    if (found->position == found->menu->defaultItem) state |= MF_DEFAULT;
    // A submenu holding 3 items gives MF_POPUP | 3<<8 = 0x0310, plus any other flags.
    if (it.flags & MF_POPUP) state |= static_cast<UINT>(it.submenu->items.size()) << 8;
    return state;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags)
{
    const auto found = Find(menu, item, flags);
    if (!found) return 0;
    const std::wstring& text = found->item().text;
    if (!buffer || maxCount <= 0) return static_cast<int>(text.size());
    // One place is kept for the terminator: "Open" with maxCount 3 copies "Op" and returns 2.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!Live(menu)) return FALSE;
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (QvPlatform::IsTrackingMenu()) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    QvPlatform::IPopupMenuTracker& tracker = QvPlatform::Tracker();
    UINT chosen = 0;
    {
        QvPlatform::TrackingScope scope(tracker, owner);
        chosen = tracker.Track(menu, flags, POINT{x, y}, owner);
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // The owner is checked again because it may have been destroyed while the menu was open; the
    // command is queued, not sent.
    if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, chosen, 0);
    return TRUE;
}

BOOL EndMenu()
{
    // Only ends a menu tracked on the calling thread.
    if (!QvPlatform::t_tracking) return FALSE;
    QvPlatform::t_tracking->Cancel();
    return TRUE;
}
