// Popup menus: the menu is a plain model (items with command ids, texts,
// check marks, a default item and submenus) that its builder can read back,
// and TrackPopupMenu hands it to a tracker that shows it and returns the
// chosen command: GTK menus for the player with a display, a scripted one in
// tests. Tracking is modal: the caller's thread keeps dispatching its
// messages meanwhile, one menu is tracked at a time, and whatever way the
// menu closes (a choice, dismissal, EndMenu, the owner destroyed) the
// tracking state is restored before TrackPopupMenu returns.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
// Appends a command (MF_STRING, id), a separator (MF_SEPARATOR) or a
// submenu (MF_POPUP, the submenu's handle as id; the menu then owns it),
// with MF_CHECKED and MF_GRAYED as given. The narrow form takes UTF-8.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text);
// Sets or clears the check mark of an item (by command, also in submenus,
// or by position); the previous MF_CHECKED state, or (DWORD)-1 when there
// is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// Enables or greys an item; the previous state, or -1 for no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Makes the item the default (shown in bold); (UINT)-1 clears it.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// The default item's id or position; (UINT)-1 without one.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command id of the item at the position: 0 for a separator, (UINT)-1
// for a submenu or no item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP and MF_DEFAULT of the item
// (for a submenu the item count in the high byte, as on Windows); (UINT)-1
// for no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text into the buffer; its length (0 without an item). A null
// buffer returns the length only.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);

// Shows the menu at the screen point and waits until it closes. The chosen
// command is posted to the owner as WM_COMMAND (0x0111, the id as wParam) and the
// result is TRUE; with TPM_RETURNCMD the id is returned instead (0 for
// none) and nothing is posted. FALSE with ERROR_POPUP_ALREADY_ACTIVE while
// another menu is tracked, ERROR_INVALID_MENU_HANDLE for a bad menu and
// ERROR_INVALID_WINDOW_HANDLE without an owner.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Closes the menu being tracked, choosing nothing.
BOOL EndMenu();

namespace QvPlatform {

// One item of a menu as a tracker reads it.
struct MenuItem {
    UINT flags;        // MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED, MF_DEFAULT
    UINT id;           // the command (0 for separators and submenus)
    std::wstring text;
    HMENU submenu;     // MF_POPUP only
};
// The items of a menu; empty for a bad handle.
std::vector<MenuItem> MenuItems(HMENU menu);
// Whether a menu is being tracked on this thread.
bool IsTrackingMenu();
// Closes the menu the window owns, if one is tracked (the window is being
// destroyed).
void OwnerDestroyed(HWND owner);

// Whoever shows a menu to the user. Track runs on the owner's thread and
// returns the chosen command id, 0 when the menu was dismissed; Cancel
// (from inside a message handled meanwhile) makes it return 0.
class IPopupMenuTracker {
public:
    virtual UINT Track(HMENU menu, UINT flags, POINT at, HWND owner) = 0;
    virtual void Cancel() = 0;
    virtual ~IPopupMenuTracker() = default;
};

// Installs the tracker (not owned; null brings back the default one, which
// chooses nothing) and returns the one it replaces (null for the default).
IPopupMenuTracker* SetPopupMenuTracker(IPopupMenuTracker* tracker);

// For tests: chooses the queued commands in order (0 dismisses), then
// nothing, and keeps a journal of every menu shown: its items' texts by
// level, "-" for a separator, "[x]" before a checked item, "*" before the
// default, and submenus indented by two blanks.
class ScriptedPopupMenus final : public IPopupMenuTracker {
public:
    struct Shown {
        std::vector<std::wstring> lines;
        UINT flags;
        POINT at;
        HWND owner;
    };

    void QueueChoice(UINT id);
    // Runs the action while the menu is open (as a message handled during
    // tracking would), before the choice is taken.
    void WhileOpen(std::function<void()> action);
    std::vector<Shown> Menus() const;

    UINT Track(HMENU menu, UINT flags, POINT at, HWND owner) override;
    void Cancel() override;

private:
    mutable std::mutex m_lock;
    std::deque<UINT> m_choices;
    std::function<void()> m_whileOpen;
    std::vector<Shown> m_shown;
    bool m_cancelled = false;
};

} // namespace QvPlatform
