/*
 * Builds three pages of the player's settings sheet (Channel, Update Schedule and Multimedia
 * Options) from in-code dialog templates and registers them through RegisterChannelPages. Each
 * page procedure fills its controls from the settings manager of the CGlobals it gets at
 * WM_INITDIALOG. It marks the sheet changed on edits, checks its fields on PSN_KILLACTIVE and
 * writes the settings only on PSN_APPLY. The Channel page probes a new location before leaving or
 * applying, through SetChannel, which also keeps the recent list. The schedule grid edits a copy
 * that is stored only on apply; ChooseFile, FillChannelCombo and ExpandChannelAddress are exported
 * alongside.
 */
#include "Lumivue/ChannelPages.h"

#include "Lumivue/ScheduleGrid.h"

#include "Common/update/TransferHelpers.h"
#include "Platform/System/Environment.h"
#include "Platform/System/FileChooser.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Resources.h"
#include "Utils/DialogUtils.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerEngine.h"
#include "Utils/PlayerSectionSettings.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/QvInfoStore.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cwctype>

namespace QvLumivue {

namespace {

using QvPlatform::DialogItem;
using QvPlatform::DialogItemKind;
using QvPlatform::DialogTemplate;
namespace Style = QvPlatform::DialogItemStyle;

constexpr std::size_t kChannelText = 2084; // a channel location, as the address bar takes it
// Room for the cache folder text and for its expansion.
constexpr std::size_t kFolderText = 260;

// Each row gives the id, kind, text, position and size; an id of -1 marks a frame or label the
// code never looks up.
const DialogItem kChannelItems[] = {
    {-1, DialogItemKind::GroupBox, L"Network location of Channel (http, ftp or fileserver)", 7, 7, 306, 40},
    {IDC_CHANNEL_COMBO, DialogItemKind::ComboBox, nullptr, 14, 22, 268, 100},
    {IDC_CHANNEL_BROWSE, DialogItemKind::PushButton, L"...", 286, 22, 20, 14},
    {-1, DialogItemKind::GroupBox, L"Local Channel cache", 7, 52, 306, 36},
    {IDC_CACHE_FOLDER, DialogItemKind::Edit, nullptr, 14, 66, 268, 14, Style::AutoHScroll},
    {IDC_CACHE_BROWSE, DialogItemKind::PushButton, L"...", 286, 66, 20, 14},
    {-1, DialogItemKind::GroupBox, L"Proxy server", 7, 93, 306, 50},
    {IDC_SYSTEM_PROXY, DialogItemKind::CheckBox, L"Use Internet Explorer settings", 14, 106, 200, 10},
    {IDC_PROXY, DialogItemKind::Edit, nullptr, 14, 122, 292, 14, Style::AutoHScroll},
    {-1, DialogItemKind::Static,
     L"Quorvanta Slide Player regurlarly looks for updates of the Channel (presentation) on the network. Updates "
     L"are downloaded into the local Channel cache and displayed as an interactive slideshow.",
     7, 150, 306, 40},
};
// Every page is as wide as the widest (the Update Schedule page), so that
// the sheet shows no empty band beside a page.
const DialogTemplate kChannelPage{L"Channel", 320, 200, kChannelItems};

// IDC_GRID_PLACE is a hidden placeholder whose position CreateGrid takes for the schedule grid;
// PaintLegend draws into the two empty legend statics.
const DialogItem kUpdateScheduleItems[] = {
    {-1, DialogItemKind::GroupBox, L"Configure how often the Slide Player looks for Channel updates", 7, 7, 306, 46},
    {IDC_UPDATE_AT_START, DialogItemKind::CheckBox, L"Check for updates when the Slide Player starts", 14, 19, 280,
     10},
    {IDC_UPDATE_EVERY, DialogItemKind::CheckBox, L"Check for updates every", 14, 34, 100, 10},
    {IDC_INTERVAL_HOURS, DialogItemKind::Edit, nullptr, 118, 32, 18, 13, Style::Number},
    {-1, DialogItemKind::Static, L"hours", 138, 34, 24, 8},
    {IDC_INTERVAL_MINUTES, DialogItemKind::Edit, nullptr, 164, 32, 18, 13, Style::Number},
    {-1, DialogItemKind::Static, L"min", 184, 34, 18, 8},
    {IDC_INTERVAL_SECONDS, DialogItemKind::Edit, nullptr, 204, 32, 18, 13, Style::Number},
    {-1, DialogItemKind::Static, L"sec", 224, 34, 18, 8},
    {IDC_GRID_PLACE, DialogItemKind::Static, nullptr, 7, 60, 170, 130, Style::Hidden},
    {IDC_LEGEND_ALLOWED, DialogItemKind::Static, nullptr, 190, 72, 12, 8},
    {-1, DialogItemKind::Static, L"Slide Player is allowed to check for updates", 206, 70, 108, 18},
    {IDC_LEGEND_DENIED, DialogItemKind::Static, nullptr, 190, 98, 12, 8},
    {-1, DialogItemKind::Static, L"Slide Player is NOT allowed to check for updates", 206, 96, 108, 18},
};
const DialogTemplate kUpdateSchedulePage{L"Update Schedule", 320, 196, kUpdateScheduleItems};

// The spin control gets its range from kPriorityField at WM_INITDIALOG, not from this template.
const DialogItem kMultimediaItems[] = {
    {-1, DialogItemKind::GroupBox, L"Multimedia Options", 7, 7, 306, 30},
    {IDC_TRANSITIONS, DialogItemKind::CheckBox, L"Use visual transitions", 14, 19, 200, 10},
    {-1, DialogItemKind::GroupBox, L"Priority", 7, 42, 306, 44},
    {-1, DialogItemKind::Static, L"Show all slides with a priority greater than or equal to this value", 14, 55, 200,
     20},
    {IDC_PRIORITY, DialogItemKind::Edit, nullptr, 246, 56, 24, 14, Style::Number},
    {IDC_PRIORITY_SPIN, DialogItemKind::UpDown, nullptr, 270, 56, 10, 14},
};
const DialogTemplate kMultimediaPage{L"Multimedia Options", 320, 100, kMultimediaItems};

// The pages keep their CGlobals in process-wide pointers (one sheet at a time).
QvUtils::CGlobals* g_channelGlobals = nullptr;
QvUtils::CGlobals* g_scheduleGlobals = nullptr;
QvUtils::CGlobals* g_multimediaGlobals = nullptr;

// The schedule the grid edits: a copy of the settings' words, stored on OK
// only, so that Cancel leaves the schedule as it was.
QvUtils::HourlySchedule g_scheduleCopy{};

// The last file chosen with ChooseFile, where the next empty path starts.
std::wstring& LastChosenFile()
{
    // Function-local, so it starts empty on first use and lasts for the process.
    static std::wstring last;
    return last;
}

QvUtils::PlayerSettingsManager* Settings(QvUtils::CGlobals* globals)
{
    return globals ? globals->GetSettingsManager() : nullptr;
}

std::wstring String(HINSTANCE instance, UINT id)
{
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW hands back a pointer to the resource text itself, which
    // is not null-terminated, so exactly the returned length is copied; a missing string gives an
    // empty result.
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

HINSTANCE InstanceOf(LPARAM initParam)
{
    // At a property page's WM_INITDIALOG, lParam is its PROPSHEETPAGEW record, whose hInstance is
    // the module that holds its strings.
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(initParam);
    return record ? record->hInstance : nullptr;
}

std::wstring ItemText(HWND page, int id, std::size_t limit)
{
    // Reads at most limit characters; the buffer is then cut back at the first null, so a shorter
    // text keeps no padding.
    std::wstring buffer(limit + 1, L'\0');
    GetDlgItemTextW(page, id, buffer.data(), static_cast<int>(buffer.size()));
    buffer.resize(std::wcslen(buffer.c_str()));
    return buffer;
}

std::wstring Trimmed(std::wstring text)
{
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::iswspace(text[start])) ++start;
    return text.substr(start);
}

// A location typed in double quotes, without them.
std::wstring Unquoted(const std::wstring& text)
{
    // Only a text that both starts and ends with a quote loses them; a single quote character
    // alone stays as it is.
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') return text.substr(1, text.size() - 2);
    return text;
}

// Ignores case, so a channel retyped with only a change of case counts as unchanged.
bool SameChannel(const std::wstring& a, const std::wstring& b) { return QvPlatform::CompareNoCase(a, b) == 0; }

std::wstring CurrentChannel(QvUtils::CGlobals& globals)
{
    QvUtils::PlayerSettingsManager* settings = globals.GetSettingsManager();
    // The stored, unexpanded channel as the combo shows it; empty without settings.
    return settings ? settings->GetGeneralSettingsManager().GetChannelUnexpanded() : std::wstring();
}

std::wstring Expanded(const std::wstring& text, std::size_t limit)
{
    std::wstring buffer(limit, L'\0');
    // ExpandEnvironmentStringsW returns the size it needs, terminator included; 0 (failure) or
    // more than limit, such as 300 needed for a 260-character buffer, keeps the text unexpanded.
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(limit));
    if (length == 0 || length > limit) return text;
    buffer.resize(std::wcslen(buffer.c_str()));
    return buffer;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    // An empty or unreachable path is never a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "Cannot open\n%s" with the location, its user information left out.
void ShowCannotOpen(QvUtils::CGlobals& globals, HWND owner, HINSTANCE instance, const std::string& location)
{
    const std::string format = QvPlatform::WideToUtf8(String(instance, IDS_CANNOT_OPEN));
    // The format comes from the string resource, with the built-in one used when the resource is
    // missing.
    QvUtils::MessageBoxFormatted(owner, format.empty() ? "Cannot open\n%s" : format.c_str(), globals.Caption.c_str(),
                                 MB_OK | MB_ICONEXCLAMATION, QvUtils::StripUrlUserInfo(location).c_str());
}

int ProbeLocation(const std::string& expanded)
{
    QvCommon::IPlayerEngine* engine = QvCommon::GetPlayerEngine();
    // Any result other than 0 means the location cannot be opened; without an engine the probe
    // runs without a file copier.
    return QvReplicationUtils::CheckFileAvailable(engine ? engine->GetFileCopier() : nullptr, expanded.c_str());
}

// Tells the sheet that this page has unsaved changes.
void Changed(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }

// Answers a page notification with the result word.
INT_PTR Answer(HWND page, LONG_PTR result)
{
    // A page answers a sheet notification through DWLP_MSGRESULT; returning TRUE makes the sheet
    // read that word instead of the return value.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    return TRUE;
}

// ---- Channel page ------------------------------------------------------------------------------

HINSTANCE g_channelInstance = nullptr;

void EnableProxyEdit(HWND page)
{
    // A checked system-proxy box empties and disables the proxy text, so Apply stores an empty
    // Proxy; WM_INITDIALOG checks the box for an empty Proxy, so the two stay in step.
    if (IsDlgButtonChecked(page, IDC_SYSTEM_PROXY) == BST_CHECKED) {
        SetDlgItemTextW(page, IDC_PROXY, L"");
        EnableWindow(GetDlgItem(page, IDC_PROXY), FALSE);
    } else {
        EnableWindow(GetDlgItem(page, IDC_PROXY), TRUE);
    }
}

void BrowseChannelFile(HWND page)
{
    if (!g_channelGlobals) return;
    // The chooser starts at the stored channel, expanded, not at the text being typed; the buffer
    // is widened to kChannelText so that ChooseFile can write a full location into it.
    std::wstring path = Expanded(CurrentChannel(*g_channelGlobals), kChannelText);
    path.resize(kChannelText, L'\0');
    ChooseFile(page, path.data(), kChannelText, String(g_channelInstance, IDS_CHANNEL_FILTER).c_str(), false, false);
    // The combo is set even after a cancel, in which case it receives the expanded stored channel.
    SetDlgItemTextW(page, IDC_CHANNEL_COMBO, path.c_str());
    Changed(page);
}

// Reached through IDC_CHANNEL_BROWSE_FOLDER, which ChannelPageLeave sends when the typed location
// is a folder: the chooser opens in that folder and replaces the text only when a file is picked.
void BrowseChannelFolder(HWND page)
{
    if (!g_channelGlobals) return;
    const std::string expanded = ExpandChannelAddress(*g_channelGlobals, Trimmed(ItemText(page, IDC_CHANNEL_COMBO, kChannelText)));
    std::wstring path = QvPlatform::Utf8ToWide(expanded);
    path.resize(kChannelText, L'\0');
    if (ChooseFile(page, path.data(), kChannelText, String(g_channelInstance, IDS_CHANNEL_FILTER).c_str(), false,
                   true)) {
        SetDlgItemTextW(page, IDC_CHANNEL_COMBO, path.c_str());
        Changed(page);
    }
}

void BrowseCacheFolder(HWND page)
{
    QvUtils::PlayerSettingsManager* settings = Settings(g_channelGlobals);
    if (!settings) return;
    char path[MAX_PATH] = {};
    const std::string current = QvPlatform::WideToUtf8(Expanded(settings->GetLocalPath(), kFolderText));
    QvPlatform::fmt::CopyToBuffer(path, sizeof path, current);
    const std::string title = QvPlatform::WideToUtf8(String(g_channelInstance, IDS_SELECT_CACHE_FOLDER));
    // The folder browser starts at the expanded cache folder and writes its choice back into the
    // same buffer.
    if (QvUtils::BrowseForFolderA(page, title.c_str(), path, sizeof path, false)) {
        SetDlgItemTextW(page, IDC_CACHE_FOLDER, QvPlatform::Utf8ToWide(path).c_str());
        Changed(page);
    }
}

// The leave check: an empty or unreachable location keeps the page.
LONG_PTR ChannelPageLeave(HWND page)
{
    const std::wstring text = Trimmed(ItemText(page, IDC_CHANNEL_COMBO, kChannelText));
    // Without globals nothing can be checked, so the page may leave.
    if (!g_channelGlobals) return FALSE;
    if (text.empty()) {
        ShowCannotOpen(*g_channelGlobals, page, g_channelInstance, "");
        return TRUE;
    }
    // An unchanged channel, or no engine to probe with, lets the page leave unchecked.
    if (SameChannel(text, CurrentChannel(*g_channelGlobals)) || !QvCommon::GetPlayerEngine()) return FALSE;
    // The location is tested as it will be stored: without surrounding quotes.
    const std::string expanded = ExpandChannelAddress(*g_channelGlobals, Unquoted(text));
    if (g_pLog) g_pLog->Printf("Selected path: \"%s\"", QvUtils::StripUrlUserInfo(expanded).c_str());
    // A folder is not refused: the file chooser opens on it through a synchronous WM_COMMAND, and
    // the page then leaves whatever is chosen.
    if (IsFolder(expanded)) {
        SendMessageW(page, WM_COMMAND, IDC_CHANNEL_BROWSE_FOLDER, 0);
        return FALSE;
    }
    if (ProbeLocation(expanded) != 0) {
        // The message shows the typed text, quotes included, not its expansion.
        ShowCannotOpen(*g_channelGlobals, page, g_channelInstance, QvPlatform::WideToUtf8(text));
        return TRUE;
    }
    return FALSE;
}

void ChannelPageApply(HWND page)
{
    QvUtils::PlayerSettingsManager* settings = Settings(g_channelGlobals);
    if (!settings) return;
    std::wstring text = Trimmed(ItemText(page, IDC_CHANNEL_COMBO, kChannelText));
    // Only a changed channel goes through SetChannel, which probes it and may refuse it; on
    // success the mark of a channel set from a branch is cleared.
    if (!SameChannel(text, CurrentChannel(*g_channelGlobals))) {
        text = Unquoted(text);
        if (SetChannel(*g_channelGlobals, page, text)) QvUtils::ClearChannelSetFromBranch();
    }
    // The cache folder and the proxy are stored as typed, unexpanded, whatever happened to the
    // channel.
    settings->SetLocalPath(ItemText(page, IDC_CACHE_FOLDER, kFolderText));
    g_channelGlobals->Proxy = ItemText(page, IDC_PROXY, kChannelText);
    SetSheetChanged();
}

INT_PTR ChannelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        g_channelGlobals = PageGlobals(lParam);
        g_channelInstance = InstanceOf(lParam);
        QvUtils::PlayerSettingsManager* settings = Settings(g_channelGlobals);
        // Without settings the controls stay empty, but the page still opens.
        if (!settings) return TRUE;
        FillChannelCombo(*g_channelGlobals, GetDlgItem(page, IDC_CHANNEL_COMBO));
        SetDlgItemTextW(page, IDC_CACHE_FOLDER, settings->GetLocalPath().c_str());
        SetDlgItemTextW(page, IDC_PROXY, g_channelGlobals->Proxy.c_str());
        if (g_channelGlobals->Proxy.empty()) CheckDlgButton(page, IDC_SYSTEM_PROXY, BST_CHECKED);
        EnableProxyEdit(page);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CHANNEL_BROWSE: BrowseChannelFile(page); return TRUE;
        case IDC_CHANNEL_BROWSE_FOLDER: BrowseChannelFolder(page); return TRUE;
        case IDC_CACHE_BROWSE: BrowseCacheFolder(page); return TRUE;
        case IDC_SYSTEM_PROXY:
            EnableProxyEdit(page);
            Changed(page);
            return TRUE;
        case IDC_CHANNEL_COMBO:
            // Picking from the list always marks a change; typing marks one only when the text
            // does not expand to a folder.
            if (HIWORD(wParam) == CBN_SELENDOK) {
                Changed(page);
            } else if (HIWORD(wParam) == CBN_EDITCHANGE && g_channelGlobals) {
                const std::wstring text = Trimmed(ItemText(page, IDC_CHANNEL_COMBO, kChannelText));
                if (!IsFolder(ExpandChannelAddress(*g_channelGlobals, text))) Changed(page);
            }
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        // TRUE from ChannelPageLeave keeps this page active, so the sheet neither switches pages
        // nor closes.
        case PSN_KILLACTIVE: return Answer(page, ChannelPageLeave(page));
        case PSN_APPLY:
            ChannelPageApply(page);
            return Answer(page, PSNRET_NOERROR);
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// ---- Update Schedule page ----------------------------------------------------------------------

void EnableUpdateIntervalEdits(HWND page)
{
    // The interval fields can be edited only while the "Check for updates every" box is checked.
    const BOOL enable = IsDlgButtonChecked(page, IDC_UPDATE_EVERY) == BST_CHECKED;
    for (const int id : {IDC_INTERVAL_HOURS, IDC_INTERVAL_MINUTES, IDC_INTERVAL_SECONDS})
        EnableWindow(GetDlgItem(page, id), enable);
}

// The legend swatches: the grid's colours in a black frame, drawn in place
// of the (empty) static's own drawing.
gboolean DrawLegend(GtkWidget* widget, cairo_t* cr, gpointer allowed)
{
    // The swatch fills the widget's own allocated size.
    const RECT rect{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
    DrawScheduleLegendSwatch(cr, rect, allowed != nullptr);
    return TRUE;
}

void PaintLegend(HWND page, int id, bool allowed)
{
    // The user data serves only as a flag: any non-null pointer selects the allowed colour, null
    // the denied one.
    if (GtkWidget* widget = QvPlatform::DialogWidgetOf(GetDlgItem(page, id)))
        g_signal_connect(widget, "draw", G_CALLBACK(DrawLegend), allowed ? widget : nullptr);
}

void CreateGrid(HWND page, HINSTANCE instance, const QvUtils::HourlySchedule& schedule)
{
    RECT place{}, origin{};
    // Both rectangles are in screen coordinates, so their difference places the grid at the
    // placeholder's spot relative to the page.
    GetWindowRect(GetDlgItem(page, IDC_GRID_PLACE), &place);
    GetWindowRect(page, &origin);
    // As large as the page's text: twice its pixel size at 192 dots per inch.
    const double scale = QvPlatform::DialogResolutionScale();
    // With a scale of 2, for example, the grid is twice kWidth by twice kHeight pixels, rounded to
    // the nearest pixel.
    const int width = static_cast<int>(std::lround(ScheduleGridLayout::kWidth * scale));
    const int height = static_cast<int>(std::lround(ScheduleGridLayout::kHeight * scale));
    const HWND grid = CreateWindowExW(0, kScheduleGridClass, L"", WS_CHILD | WS_CLIPSIBLINGS, place.left - origin.left,
                                      place.top - origin.top, width, height, page,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GRID)), instance, nullptr);
    // Without the grid the page still works, but StoreUpdateSchedulePage finds no IDC_GRID and
    // leaves the stored schedule alone.
    if (!grid) {
        if (g_pLog) g_pLog->Printf("UpdateSchedulePage: the schedule grid cannot be created (error %lu)", GetLastError());
        return;
    }
    // The copy is taken only once the grid exists, and the grid receives a pointer to the copy's
    // words rather than to the settings.
    g_scheduleCopy = schedule;
    ShowWindow(grid, SW_SHOW);
    SendMessageW(grid, kSetScheduleWords, 0, reinterpret_cast<LPARAM>(g_scheduleCopy.data()));
}

// The interval's fields: two digits each.
constexpr PageField kIntervalFields[] = {
    {IDC_INTERVAL_HOURS, 0, 99}, {IDC_INTERVAL_MINUTES, 0, 99}, {IDC_INTERVAL_SECONDS, 0, 99}};

void StoreUpdateSchedulePage(HWND page, QvUtils::PlayerSettingsManager& settings)
{
    // Only the two low bits belong to this page; the other bits of Updates are kept. Updates of
    // 0x7 with only the first box checked becomes 0x5.
    int updates = g_scheduleGlobals->Updates & ~0x3;
    if (IsDlgButtonChecked(page, IDC_UPDATE_AT_START) == BST_CHECKED) updates |= 0x1;
    if (IsDlgButtonChecked(page, IDC_UPDATE_EVERY) == BST_CHECKED) updates |= 0x2;
    g_scheduleGlobals->Updates = updates;
    const std::optional<UINT> hours = ReadPageField(page, kIntervalFields[0]);
    const std::optional<UINT> minutes = ReadPageField(page, kIntervalFields[1]);
    const std::optional<UINT> seconds = ReadPageField(page, kIntervalFields[2]);
    // Disabled fields that hold no number leave the interval as it was.
    if (hours && minutes && seconds) settings.SetSecsUpdateInterval(static_cast<int>(*hours * 3600 + *minutes * 60 + *seconds));
    // The grid's copy is stored only when the grid was created.
    if (GetDlgItem(page, IDC_GRID)) settings.GetGeneralSettingsManager().SetSchedule(g_scheduleCopy);
    SetSheetChanged();
}

INT_PTR UpdateSchedulePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        g_scheduleGlobals = PageGlobals(lParam);
        PaintLegend(page, IDC_LEGEND_ALLOWED, true);
        PaintLegend(page, IDC_LEGEND_DENIED, false);
        LimitPageFields(page, kIntervalFields);
        QvUtils::PlayerSettingsManager* settings = Settings(g_scheduleGlobals);
        if (!settings) return TRUE;
        CheckDlgButton(page, IDC_UPDATE_AT_START, (g_scheduleGlobals->Updates & 0x1) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_UPDATE_EVERY, (g_scheduleGlobals->Updates & 0x2) ? BST_CHECKED : BST_UNCHECKED);
        // The stored seconds are split for display, so 5405 shows as 1 hour, 30 minutes and 5
        // seconds.
        const UINT seconds = static_cast<UINT>(settings->GetSecsUpdateInterval());
        SetDlgItemInt(page, IDC_INTERVAL_HOURS, seconds / 3600, FALSE);
        SetDlgItemInt(page, IDC_INTERVAL_MINUTES, (seconds % 3600) / 60, FALSE);
        SetDlgItemInt(page, IDC_INTERVAL_SECONDS, seconds % 60, FALSE);
        EnableUpdateIntervalEdits(page);
        // The grid is created last and only with settings, so a page without settings never stores
        // a schedule.
        CreateGrid(page, InstanceOf(lParam), settings->GetGeneralSettingsManager().GetSchedule());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_UPDATE_AT_START: Changed(page); return TRUE;
        case IDC_UPDATE_EVERY:
            EnableUpdateIntervalEdits(page);
            Changed(page);
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        // CheckPageFields returns true for valid fields, which answers FALSE and lets the page
        // leave.
        case PSN_KILLACTIVE: return Answer(page, CheckPageFields(page, kIntervalFields, g_scheduleGlobals) ? FALSE : TRUE);
        case PSN_APPLY:
            if (QvUtils::PlayerSettingsManager* settings = Settings(g_scheduleGlobals))
                StoreUpdateSchedulePage(page, *settings);
            return Answer(page, PSNRET_NOERROR);
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// ---- Multimedia Options page -------------------------------------------------------------------

// The minimum priority: 0 to 10, the up-down control's range.
constexpr PageField kPriorityField{IDC_PRIORITY, 0, 10};

INT_PTR MultimediaPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        g_multimediaGlobals = PageGlobals(lParam);
        // The edit and the spin share kPriorityField's bounds, so the arrows cannot step past what
        // the leave check accepts.
        LimitPageFields(page, {&kPriorityField, 1});
        SendDlgItemMessageW(page, IDC_PRIORITY_SPIN, UDM_SETRANGE32, kPriorityField.low, kPriorityField.high);
        QvUtils::PlayerSettingsManager* settings = Settings(g_multimediaGlobals);
        if (!settings) return TRUE;
        // The box shows the inverse of DisableTransitions.
        CheckDlgButton(page, IDC_TRANSITIONS,
                       settings->GetPlayerSectionSettings().GetDisableTransitions() ? BST_UNCHECKED : BST_CHECKED);
        SetDlgItemInt(page, IDC_PRIORITY, static_cast<UINT>(settings->GetGeneralSettingsManager().GetPriority()), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != IDC_TRANSITIONS) return FALSE;
        Changed(page);
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_KILLACTIVE:
            return Answer(page, CheckPageFields(page, {&kPriorityField, 1}, g_multimediaGlobals) ? FALSE : TRUE);
        case PSN_APPLY:
            if (QvUtils::PlayerSettingsManager* settings = Settings(g_multimediaGlobals)) {
                // The whole player section record is read, changed in one field and written back,
                // so its other values are kept.
                QvUtils::PlayerSectionRecord record = settings->GetPlayerSectionSettings().GetBase();
                record.DisableTransitions = IsDlgButtonChecked(page, IDC_TRANSITIONS) != BST_CHECKED;
                settings->GetPlayerSectionSettings().SetBase(record);
                // A priority field that cannot be read keeps the stored priority.
                if (const std::optional<UINT> priority = ReadPageField(page, kPriorityField))
                    settings->GetGeneralSettingsManager().SetPriority(static_cast<int>(*priority));
                SetSheetChanged();
            }
            return Answer(page, PSNRET_NOERROR);
        default: return FALSE;
        }
    default: return FALSE;
    }
}

} // namespace

void RegisterChannelPages()
{
    RegisterPropertyPage({kPageChannel, IDD_PAGE_CHANNEL, &kChannelPage, &ChannelPageProc});
    RegisterPropertyPage({kPageUpdateSchedule, IDD_PAGE_UPDATE_SCHEDULE, &kUpdateSchedulePage, &UpdateSchedulePageProc});
    RegisterPropertyPage({kPageMultimedia, IDD_PAGE_MULTIMEDIA, &kMultimediaPage, &MultimediaPageProc});
}

// True only when the channel really changed. An unchanged text (ignoring case), missing settings
// or a failed probe all return false, the last after showing "Cannot open". Without an engine the
// location is stored untested.
bool SetChannel(QvUtils::CGlobals& globals, HWND owner, const std::wstring& text)
{
    QvUtils::PlayerSettingsManager* settings = globals.GetSettingsManager();
    if (!settings) return false;
    const std::wstring current = CurrentChannel(globals);
    if (SameChannel(text, current)) return false;
    if (QvCommon::GetPlayerEngine() && ProbeLocation(ExpandChannelAddress(globals, text)) != 0) {
        ShowCannotOpen(globals, owner, globals.Instance, QvPlatform::WideToUtf8(text));
        return false;
    }
    // The new text leaves the recent list and the old channel enters it.
    settings->UpdateRecentChannels(text, current);
    settings->GetGeneralSettingsManager().SetChannel(text);
    // Only flags the change; nothing is switched in the engine here.
    globals.ChannelChangeRequested = true;
    return true;
}

// The current channel is always entry 0 and is selected; recent channels follow only when that bit
// of the menu options is set, and empty ones are skipped.
void FillChannelCombo(QvUtils::CGlobals& globals, HWND combo)
{
    QvUtils::PlayerSettingsManager* settings = globals.GetSettingsManager();
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (!settings) return;
    const std::wstring current = settings->GetGeneralSettingsManager().GetChannelUnexpanded();
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(current.c_str()));
    if (settings->GetPlayerSectionSettings().GetMenuOptions() & 0x10)
        for (const std::wstring& recent : settings->GetRecentChannels())
            if (!recent.empty()) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(recent.c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

std::string ExpandChannelAddress(QvUtils::CGlobals& globals, const std::wstring& text)
{
    // Environment variables are expanded first (the text stays as typed when the result would
    // exceed kChannelText), then the globals append the channel parameter string.
    const std::string expanded = QvPlatform::WideToUtf8(Expanded(text, kChannelText));
    return globals.AppendChannelParameterString(expanded.c_str());
}

// path is both input and output. An empty path starts in the folder of the last chosen file, a
// folder request starts inside the given path, and otherwise the path splits into a folder and a
// file name. The choice is copied back and remembered only when the user confirms.
bool ChooseFile(HWND owner, wchar_t* path, std::size_t size, const wchar_t* filter, bool save, bool folder)
{
    if (!path || size == 0) return false;
    // "name|pattern|...|": the last character separates.
    std::wstring filters = filter ? std::wstring(filter).substr(0, 256) : std::wstring();
    if (!filters.empty()) {
        const wchar_t separator = filters.back();
        for (wchar_t& c : filters)
            if (c == separator) c = L'\0';
    }
    filters.push_back(L'\0');

    std::wstring initialFolder, fileName;
    const std::wstring given = path;
    if (given.empty()) {
        initialFolder = LastChosenFile();
        QvUtils::RemoveFileSpec(initialFolder);
    } else if (folder) {
        initialFolder = given;
    } else {
        const std::size_t slash = given.find_last_of(L"/\\");
        initialFolder = slash == std::wstring::npos ? std::wstring() : given.substr(0, slash + 1);
        fileName = slash == std::wstring::npos ? given : given.substr(slash + 1);
    }
    // A trailing separator is dropped unless it is the whole folder, so a root such as / stays.
    if (initialFolder.size() > 1 && (initialFolder.back() == L'/' || initialFolder.back() == L'\\'))
        initialFolder.pop_back();

    // The dialog works in its own MAX_PATH buffer; the result is then copied into the caller's
    // buffer of size characters.
    wchar_t file[MAX_PATH] = {};
    QvPlatform::fmt::CopyToBuffer(file, MAX_PATH, fileName);
    OPENFILENAMEW dialog{sizeof(OPENFILENAMEW), owner, filters.c_str(), 1, file, MAX_PATH,
                         initialFolder.empty() ? nullptr : initialFolder.c_str(), nullptr,
                         OFN_HIDEREADONLY | OFN_NOCHANGEDIR};
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // A cancel leaves both path and the remembered file untouched.
    if (!chosen) return false;
    QvPlatform::fmt::CopyToBuffer(path, size, file);
    LastChosenFile() = file;
    return true;
}

} // namespace QvLumivue
