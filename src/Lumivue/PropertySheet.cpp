/*
 * Shows the player's property sheet. Pages register a dialog and procedure under a bit, and Show
 * keeps only those whose bit is in the settings' tab mask, in kPageOrder order. Before the sheet
 * runs, Show registers the string table, the sheet window classes and each shown page's dialog
 * template; it unregisters the classes afterwards. Pages flag edits with SetSheetChanged, which
 * Show clears beforehand. A changed sheet updates the engine when present, writes the ini and may
 * tell every player endpoint to reconfigure. Field helpers limit, parse and check numeric and
 * time-of-day edit fields, taking each page's globals from its init record.
 */
#include "Lumivue/PropertySheet.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ui/Icon.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Resources.h"
#include "Utils/DialogUtils.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Log.h"
#include "Utils/PlayerEngine.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"

#include <gtk/gtk.h>

#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace QvLumivue {

namespace {

// The pages in the order the sheet adds them, with their titles.
struct PageSlot {
    // The page's mask bit, matched against GetAdPropTabs.
    WORD bit;
    // The string id loaded as the tab title.
    UINT titleId;
};
// The tab order is this order, whatever the bit values or the registration order.
constexpr PageSlot kPageOrder[] = {
    {kPageChannel, IDS_PAGE_CHANNEL},       {kPageUpdateSchedule, IDS_PAGE_UPDATE_SCHEDULE},
    {kPageMultimedia, IDS_PAGE_MULTIMEDIA}, {kPageSlidePlayer, IDS_PAGE_SLIDE_PLAYER},
    {kPageScreensaver, IDS_PAGE_SCREENSAVER}, {kPageAbout, IDS_PAGE_ABOUT},
    {kPageAdvanced, IDS_PAGE_ADVANCED},
};

// Registered into the instance's string table, so LoadStringW finds these ids.
constexpr QvPlatform::StringResource kStrings[] = {
    {IDS_PAGE_CHANNEL, L"Channel"},
    {IDS_PAGE_UPDATE_SCHEDULE, L"Update Schedule"},
    {IDS_PAGE_MULTIMEDIA, L"Multimedia Options"},
    {IDS_PAGE_SLIDE_PLAYER, L"Slide Player"},
    {IDS_PAGE_ABOUT, L"About"},
    {IDS_PAGE_ADVANCED, L"Advanced"},
    {IDS_PAGE_SCREENSAVER, L"Screensaver"},
    {IDS_PROPERTIES_CAPTION, L"Quorvanta Slide Player properties"},
    {IDS_CANNOT_OPEN, L"Cannot open\n%s"},
    {IDS_SELECT_CACHE_FOLDER, L"Select location to store temporary Channel files"},
    {IDS_CHANNEL_FILTER, L"Channel Files(*.CHN)|*.chn|All Files (*.*)|*.*|"},
};

// The registries and the flag belong to the GUI thread, as the sheet does.
std::map<WORD, PropertyPageDefinition>& Pages()
{
    // A function-local static, created on first use, so registrations made before Show are kept.
    static std::map<WORD, PropertyPageDefinition> pages;
    return pages;
}

std::vector<std::pair<SheetClassHook, SheetClassHook>>& SheetClasses()
{
    // Each entry pairs a register hook with its unregister hook, and Show calls them around the
    // sheet.
    static std::vector<std::pair<SheetClassHook, SheetClassHook>> classes;
    return classes;
}

// Cleared by Show just before the sheet runs.
bool g_sheetChanged = false;

constexpr const char* kPlayerClass = "Lumivue";

// The sheet's icon: the installation's icon file, else the program's own.
HICON SheetIcon(const QvUtils::PlayerSettingsManager* settings)
{
    const std::wstring resources = settings ? settings->GetGeneralSettingsManager().GetResourcesFolder() : L"";
    // Without settings, with an empty folder, or when the file does not load, the built-in icon is
    // used.
    if (!resources.empty())
        if (HICON icon = LoadIconFromFile(QvPlatform::WideToUtf8(resources + L"quorvanta.ico").c_str())) return icon;
    return BuiltInIcon();
}

// Whether the window is a player window: one of this process's of the
// player class, or a player's endpoint.
bool IsPlayerWindow(HWND window)
{
    if (!window) return false;
    const std::wstring local = QvPlatform::WindowClassName(window);
    // A class name known locally means a window of this process. Otherwise the ANSI class name
    // decides, which covers endpoints.
    if (!local.empty()) return local == L"Lumivue";
    char className[256] = {};
    return GetClassNameA(window, className, sizeof className) > 0 && std::string_view(className) == kPlayerClass;
}

} // namespace

// A later registration of the same bit replaces the earlier one.
void RegisterPropertyPage(const PropertyPageDefinition& page) { Pages()[page.bit] = page; }

void RegisterSheetWindowClass(SheetClassHook registerClass, SheetClassHook unregisterClass)
{
    for (const auto& hooks : SheetClasses())
        if (hooks.first == registerClass) return;
    SheetClasses().emplace_back(registerClass, unregisterClass);
}

void SetSheetChanged() { g_sheetChanged = true; }
bool IsSheetChanged() { return g_sheetChanged; }

void RegisterPropertySheetStrings(HINSTANCE instance) { QvPlatform::RegisterStringTable(instance, kStrings); }

void PropertyPageInit(PROPSHEETPAGEW& page, HINSTANCE instance, UINT titleId, int dialogId, DLGPROC procedure,
                      QvUtils::CGlobals* globals)
{
    const wchar_t* title = nullptr;
    // With a zero length, LoadStringW stores a read-only pointer to the resource string in title.
    // On failure the title is empty.
    if (LoadStringW(instance, titleId, reinterpret_cast<LPWSTR>(&title), 0) == 0) title = L"";
    // lParam carries the globals so that PageGlobals can read them back from the record.
    page = PROPSHEETPAGEW{sizeof(PROPSHEETPAGEW), PSP_USETITLE, instance,  MAKEINTRESOURCEW(dialogId),
                          nullptr,                title,        procedure, reinterpret_cast<LPARAM>(globals)};
}

QvUtils::CGlobals* PageGlobals(LPARAM initParam)
{
    // initParam is the page's PROPSHEETPAGEW record. Null gives null.
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(initParam);
    return record ? reinterpret_cast<QvUtils::CGlobals*>(record->lParam) : nullptr;
}

void LimitPageFields(HWND page, std::span<const PageField> fields)
{
    for (const PageField& field : fields) {
        // The limit is the number of digits in high: high 3600 allows 4 characters, and a time
        // allows 5.
        const std::size_t length = field.timeOfDay ? 5 : std::to_string(field.high).size(); // "23:59"
        SendDlgItemMessageW(page, field.id, EM_LIMITTEXT, length, 0);
    }
}

std::optional<UINT> ReadPageField(HWND page, const PageField& field)
{
    // Text beyond 31 characters is cut off before parsing.
    wchar_t buffer[32] = {};
    GetDlgItemTextW(page, field.id, buffer, static_cast<int>(std::size(buffer)));
    std::wstring_view text = buffer;
    while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
    // A run of at most limit digits, as a number.
    const auto digits = [](std::wstring_view run, std::size_t limit) -> std::optional<UINT> {
        if (run.empty() || run.size() > limit) return std::nullopt;
        UINT value = 0;
        for (const wchar_t c : run) {
            if (c < L'0' || c > L'9') return std::nullopt;
            value = value * 10 + static_cast<UINT>(c - L'0');
        }
        return value;
    };
    if (field.timeOfDay) {
        const std::size_t colon = text.find(L':');
        // Exactly two digits must follow the colon, and the hours take one or two. "7:05" gives
        // 7*3600 + 5*60 = 25500, while "07:5" is rejected.
        if (colon == std::wstring_view::npos || text.size() - colon - 1 != 2) return std::nullopt;
        const std::optional<UINT> hours = digits(text.substr(0, colon), 2);
        const std::optional<UINT> minutes = digits(text.substr(colon + 1), 2);
        if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
        return *hours * 3600 + *minutes * 60;
    }
    // Digit count is checked before range. With high 60, "007" fails on length, although its value
    // is in range.
    const std::optional<UINT> value = digits(text, std::to_string(field.high).size());
    if (!value || *value < field.low || *value > field.high) return std::nullopt;
    return value;
}

bool CheckPageFields(HWND page, std::span<const PageField> fields, const QvUtils::CGlobals* globals)
{
    for (const PageField& field : fields) {
        const HWND control = GetDlgItem(page, field.id);
        // Missing or disabled controls and valid fields pass. The first invalid field shows a
        // message, takes the focus and stops the check.
        if (!control || !IsWindowEnabled(control) || ReadPageField(page, field)) continue;
        const char* caption = globals ? globals->Caption.c_str() : "";
        if (field.timeOfDay)
            QvUtils::MessageBoxLogged(page, "Please enter a time of day from 0:00 to 23:59.", caption,
                                      MB_OK | MB_ICONEXCLAMATION);
        else
            QvUtils::MessageBoxFormatted(page, "Please enter a whole number from %u to %u.", caption,
                                         MB_OK | MB_ICONEXCLAMATION, field.low, field.high);
        // Focus goes through the GTK widget behind the control.
        if (GtkWidget* widget = QvPlatform::DialogWidgetOf(control)) gtk_widget_grab_focus(widget);
        return false;
    }
    return true;
}

void PostReconfigureToPlayers()
{
    // Every desktop's endpoints of the player class get QV_RECONFIGURE.
    for (const QvPlatform::Ipc::Desktop desktop : QvPlatform::Ipc::kDesktops)
        for (const QvPlatform::Ipc::EndpointEntry& endpoint : QvPlatform::Ipc::ListEndpoints(desktop))
            if (endpoint.className == kPlayerClass)
                QvPlatform::Ipc::PostToWindow(endpoint.handle, QvUtils::QV_RECONFIGURE, 0, 0);
}

bool PlayerPropertySheet::Show(HINSTANCE instance, HWND parent)
{
    RegisterPropertySheetStrings(instance);
    // Classes are registered before the sheet runs and unregistered after it returns.
    for (const auto& [registerClass, unregisterClass] : SheetClasses()) registerClass(instance);

    const QvUtils::PlayerSettingsManager* settings = m_globals.GetSettingsManager();
    // Without settings the mask is 0, so no page is added.
    const WORD mask = settings ? settings->GetGeneralSettingsManager().GetAdPropTabs() : 0;
    std::vector<PROPSHEETPAGEW> records;
    for (const PageSlot& slot : kPageOrder) {
        const auto page = Pages().find(slot.bit);
        // A page appears only when its bit is in the mask and a definition is registered for it.
        if (!(mask & slot.bit) || page == Pages().end()) continue;
        QvPlatform::RegisterDialogTemplate(instance, page->second.dialogId, page->second.dialog);
        PROPSHEETPAGEW record{};
        PropertyPageInit(record, instance, slot.titleId, page->second.dialogId, page->second.procedure, &m_globals);
        records.push_back(record);
    }

    const wchar_t* caption = nullptr;
    if (LoadStringW(instance, IDS_PROPERTIES_CAPTION, reinterpret_cast<LPWSTR>(&caption), 0) == 0) caption = L"";
    const HICON icon = SheetIcon(settings);
    const PROPSHEETHEADERW header{sizeof(PROPSHEETHEADERW),
                                  PSH_PROPSHEETPAGE | PSH_USEHICON | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP,
                                  parent,
                                  instance,
                                  icon,
                                  caption,
                                  static_cast<UINT>(records.size()),
                                  0,
                                  records.data()};
    // Cleared immediately before the sheet, so only this run's SetSheetChanged calls count.
    g_sheetChanged = false;
    // A failed sheet (-1) is logged, and changed is still read afterwards.
    if (PropertySheetW(&header) == -1 && g_pLog) g_pLog->Printf("PropertySheet Error: %x", GetLastError());
    if (icon) DestroyIcon(icon);

    const bool changed = g_sheetChanged;
    if (changed) {
        // The engine is updated only when one exists; the ini is written in either case.
        if (QvCommon::GetPlayerEngine()) m_globals.UpdatePlayerEngineFromLegacyStructure();
        m_globals.WriteIniFile(true, false);
        // The broadcast is skipped when the parent is a player window.
        if (!IsPlayerWindow(parent)) PostReconfigureToPlayers();
    }
    for (const auto& [registerClass, unregisterClass] : SheetClasses()) unregisterClass(instance);
    return changed;
}

void PlayerPropertySheet::BringToForeground(HWND window)
{
    // A null window is ignored.
    if (window) SetForegroundWindow(window);
}

} // namespace QvLumivue
