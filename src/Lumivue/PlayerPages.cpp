/*
 * Builds and runs four pages of the player's property sheet: the slide player window and popup
 * options, the screensaver and power options, an about page, and a check list of advanced options.
 * Each page is a static control table turned into a DialogTemplate. RegisterPlayerPages hands each
 * template to the sheet along with its page procedure. On WM_INITDIALOG each procedure keeps the
 * CGlobals pointer it was given and fills the controls from the settings. Clicks then enable
 * dependent controls and mark the sheet changed. The shared OnNotify validates number fields when
 * a page is left, and on apply writes the controls back through that page's store function.
 */
#include "Lumivue/PlayerPages.h"

#include "Lumivue/CheckList.h"
#include "Lumivue/LinkText.h"
#include "Lumivue/PictureResources.h"
#include "Lumivue/PropertySheet.h"
#include "Common/render/SlideWindowInfo.h"
#include "Platform/Gfx/ImageDecoder.h"
#include "Platform/System/DesktopExports.h"
#include "Platform/Ui/PropertySheets.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/CString.h"
#include "Utils/DialogUtils.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/OtherProcessWindows.h"
#include "Utils/PlayerEngine.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

namespace QvLumivue {
namespace {

using QvPlatform::DialogItem;
using QvPlatform::DialogItemKind;
using QvPlatform::DialogTemplate;
namespace Style = QvPlatform::DialogItemStyle;
using Kind = DialogItemKind;

// ---- control tables --------------------------------------------------------------------------

// The pages are as wide as the widest of the sheet (the Update Schedule
// page's 320 units), their group boxes as wide as the page allows.
const DialogItem kSlidePlayerItems[] = {
    {-1, Kind::GroupBox, L"Appearance", 7, 7, 306, 60},
    {IDC_STYLE_FLOATING, Kind::RadioButton, L"Floating window", 14, 20, 100, 10, Style::Group},
    {IDC_STYLE_FIXED, Kind::RadioButton, L"Fixed window", 14, 33, 100, 10},
    {IDC_STYLE_FULLSCREEN, Kind::RadioButton, L"Full screen", 14, 46, 100, 10},
    {IDC_SHOW_TOOLBAR, Kind::CheckBox, L"Show Quorvanta Slide Player toolbar", 124, 20, 182, 10},
    {IDC_ALWAYS_ON_TOP, Kind::CheckBox, L"Quorvanta Slide Player always on top", 124, 33, 182, 10},
    {-1, Kind::GroupBox, L"Popup settings", 7, 72, 306, 60},
    {IDC_POPUP_NEVER, Kind::RadioButton, L"Never popup", 14, 85, 100, 10, Style::Group},
    {IDC_POPUP_ON_REQUEST, Kind::RadioButton, L"Popup on request", 14, 98, 100, 10},
    {IDC_POPUP_EVERY_UPDATE, Kind::RadioButton, L"Popup on every update", 14, 111, 100, 10},
    {IDC_POPUP_FULLSCREEN, Kind::CheckBox, L"Full screen popup", 124, 98, 182, 10},
    {IDC_POPUP_RETRACT, Kind::CheckBox, L"Minimize when popup request is cancelled", 124, 111, 182, 10},
    {-1, Kind::GroupBox, L"Exit Quorvanta Slide Player", 7, 137, 306, 44},
    {IDC_USER_CANNOT_EXIT, Kind::CheckBox, L"User cannot exit Quorvanta Slide Player", 14, 150, 290, 10},
    {IDC_CONFIRM_EXIT, Kind::CheckBox, L"Confirm that user wants to exit", 14, 163, 290, 10},
};
// The page is 320 by 218 dialog units. The radio runs begin with a Group item, so each run of
// buttons is its own group.
const DialogTemplate kSlidePlayerPage{L"Slide Player", 320, 218, kSlidePlayerItems};

// Two items start hidden. The hibernate box is also hidden again by EnablePowerControls. The
// warning static is shown only by ShowMonitorTimeoutWarning, which also uses the static's own
// text, with its two %d, as the format string.
const DialogItem kScreensaverItems[] = {
    {-1, Kind::GroupBox, L"Screensaver", 7, 7, 306, 70},
    {IDC_DEFAULT_SCREENSAVER, Kind::CheckBox, L"Quorvanta Slide Player always default screensaver", 14, 19, 290, 10},
    {IDC_FORCE_TIMEOUT, Kind::CheckBox, L"Force screensaver timeout to", 14, 32, 110, 10},
    {IDC_TIMEOUT_MINUTES, Kind::Edit, nullptr, 126, 31, 28, 12, Style::Number},
    {IDC_TIMEOUT_SPIN, Kind::UpDown, nullptr, 154, 31, 10, 12},
    {IDC_TIMEOUT_UNIT, Kind::Static, L"minutes", 168, 33, 40, 10},
    {IDC_NO_PREVIEW, Kind::CheckBox, L"Disable preview in display properties", 14, 46, 290, 10},
    {-1, Kind::Static, L"Hide mouse pointer after", 14, 61, 90, 10},
    {IDC_HIDE_MOUSE, Kind::Edit, nullptr, 106, 59, 28, 12, Style::Number},
    {IDC_HIDE_MOUSE_SPIN, Kind::UpDown, nullptr, 134, 59, 10, 12},
    {IDC_HIDE_MOUSE_UNIT, Kind::Static, L"seconds", 148, 61, 40, 10},
    {-1, Kind::GroupBox, L"Screensaver display mode", 7, 80, 306, 26},
    {IDC_PRIMARY_DISPLAY, Kind::RadioButton, L"Primary display only", 14, 91, 140, 10, Style::Group},
    {IDC_ALL_DISPLAYS, Kind::RadioButton, L"Stretch over all displays", 160, 91, 146, 10},
    {-1, Kind::GroupBox, L"Optimize Screensaver effectiveness", 7, 109, 306, 74},
    {IDC_CONTROL_POWER, Kind::CheckBox, L"Control power management", 14, 120, 290, 10},
    {IDC_POWER_BETWEEN, Kind::RadioButton, L"Between", 24, 134, 50, 10, Style::Group},
    {IDC_POWER_ALWAYS, Kind::RadioButton, L"Always", 24, 147, 50, 10},
    {IDC_POWER_START, Kind::Edit, nullptr, 76, 133, 32, 12},
    {IDC_POWER_AND, Kind::Static, L"and", 112, 135, 18, 10},
    {IDC_POWER_END, Kind::Edit, nullptr, 132, 133, 32, 12},
    {IDC_DENY_MONITOR_OFF, Kind::CheckBox, L"Deny monitor power down request", 24, 160, 282, 10},
    {IDC_DENY_STANDBY, Kind::CheckBox, L"Deny system standby request", 24, 171, 282, 10},
    {IDC_DENY_HIBERNATE, Kind::CheckBox, L"Deny system hibernate request", 24, 182, 282, 10, Style::Hidden},
    {IDC_TIMEOUT_WARNING, Kind::Static,
     L"In order to be visible, the screensaver timeout (currently %d minutes) should be less than the monitor "
     L"power down time (currently %d minutes)!",
     7, 188, 306, 26, Style::Hidden},
};
// Same size as the other pages, so the sheet can show them in turn without resizing.
const DialogTemplate kScreensaverPage{L"Screensaver", 320, 218, kScreensaverItems};

// The three link statics get their link behaviour from MakeLinkLabel in InitAboutPage. The
// read-only multiline edits are filled there with version and error texts.
const DialogItem kAboutItems[] = {
    {-1, Kind::Static, L"News and updates:", 7, 30, 70, 10},
    {IDC_LINK_NEWS, Kind::Static, L"https://www.quorvanta.example/", 80, 30, 226, 10},
    {-1, Kind::Static, L"Support:", 7, 42, 70, 10},
    {IDC_LINK_SUPPORT, Kind::Static, L"mailto:support@quorvanta.example", 80, 42, 226, 10},
    {-1, Kind::Static, L"Other questions:", 7, 54, 70, 10},
    {IDC_LINK_QUESTIONS, Kind::Static, L"mailto:info@quorvanta.example", 80, 54, 226, 10},
    {-1, Kind::GroupBox, L"Version information", 7, 68, 306, 60},
    {IDC_VERSIONS, Kind::Edit, nullptr, 13, 79, 294, 44, Style::ReadOnly | Style::Multiline},
    {-1, Kind::GroupBox, L"Error messages", 7, 131, 306, 56},
    {IDC_ERRORS, Kind::Edit, nullptr, 13, 142, 294, 40, Style::ReadOnly | Style::Multiline},
    {1057, Kind::Static, L"Quorvanta Slide Player", 7, 192, 306, 10, Style::Center},
    {1058, Kind::Static, L"All rights reserved.", 7, 203, 306, 10, Style::Center},
};
// The top 30 units above the first link row are left for the logo that DrawAboutLogo places at the
// page's corner.
const DialogTemplate kAboutPage{L"About", 320, 218, kAboutItems};

// A single custom control of the check list class fills the page. FillAdvancedPage fills it with
// rows after the page is made.
const DialogItem kAdvancedItems[] = {
    {IDC_OPTIONS_LIST, Kind::Custom, nullptr, 7, 7, 306, 204, 0, kCheckListClass},
};
const DialogTemplate kAdvancedPage{L"Advanced", 320, 218, kAdvancedItems};

// ---- common ----------------------------------------------------------------------------------

QvUtils::PlayerSettingsManager* SettingsOf(QvUtils::CGlobals* globals)
{
    // Gives null when there are no globals, so callers can test one pointer for both.
    return globals ? globals->GetSettingsManager() : nullptr;
}

bool Checked(HWND page, int id)
{
    // Only BST_CHECKED counts as checked, so an indeterminate state reads as unchecked.
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void Check(HWND page, int id, bool checked)
{
    // Maps the bool onto the two button states; this never sets the indeterminate state.
    CheckDlgButton(page, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND page, int id, bool enable)
{
    // Works on the child with that id, so every caller passes the page, not the control.
    EnableWindow(GetDlgItem(page, id), enable ? TRUE : FALSE);
}

void Changed(HWND page)
{
    // The page's parent is the sheet. PSM_CHANGED with the page handle marks that page as holding
    // unapplied edits.
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void Answer(HWND page, LONG_PTR result)
{
    // For notifications, the dialog returns the value stored in DWLP_MSGRESULT. The procedure
    // itself returns TRUE to say that value is set.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
}

// The page's answer to the sheet's notifications: leaving is valid when its
// number fields hold their values; apply stores (when the page has its
// globals) and marks the sheet changed.
template <class Store>
INT_PTR OnNotify(HWND page, LPARAM lParam, QvUtils::CGlobals* globals, Store store,
                 std::span<const PageField> fields = {})
{
    // lParam of WM_NOTIFY points at an NMHDR. A null pointer is passed on as not handled.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return FALSE;
    switch (header->code) {
    case PSN_KILLACTIVE:
        // CheckPageFields returns true when the fields are valid. The answer is then FALSE, which
        // lets the sheet leave the page; TRUE keeps the user on it. With no fields, the answer
        // depends only on what CheckPageFields does with an empty span.
        Answer(page, CheckPageFields(page, fields, globals) ? FALSE : TRUE);
        return TRUE;
    case PSN_APPLY:
        // Without globals or settings nothing is stored, but the apply still succeeds below, so
        // the sheet can close.
        if (globals && SettingsOf(globals)) {
            store(*globals, *SettingsOf(globals));
            SetSheetChanged();
        }
        // PSNRET_NOERROR is given whether or not anything was stored.
        Answer(page, PSNRET_NOERROR);
        return TRUE;
    default:
        return FALSE;
    }
}

WORD NotificationOf(WPARAM wParam)
{
    // For WM_COMMAND, the high word of wParam is the notification code and the low word is the
    // control id.
    return HIWORD(static_cast<DWORD_PTR>(wParam));
}

int IdOf(WPARAM wParam)
{
    return LOWORD(static_cast<DWORD_PTR>(wParam));
}

// ---- Slide Player page -----------------------------------------------------------------------

QvUtils::CGlobals* g_slidePlayerGlobals = nullptr;

// Radio runs are checked by offset from the first id, so the three ids of each run must be
// consecutive. Stored values out of range are clamped. For example, a style of 5 clamps to 2 and
// checks IDC_STYLE_FULLSCREEN; a negative popup clamps to 0 and checks IDC_POPUP_NEVER.
void InitSlidePlayerPage(HWND page, QvUtils::PlayerSettingsManager& settings)
{
    const QvUtils::PlayerSectionSettings& section = settings.GetPlayerSectionSettings();
    // Always on top and confirm exit are read from the base record. The other values come from the
    // section's getters.
    const QvUtils::PlayerSectionRecord base = section.GetBase();
    CheckRadioButton(page, IDC_STYLE_FLOATING, IDC_STYLE_FULLSCREEN,
                     IDC_STYLE_FLOATING + std::clamp(static_cast<int>(section.GetStyle()), 0, 2));
    CheckRadioButton(page, IDC_POPUP_NEVER, IDC_POPUP_EVERY_UPDATE,
                     IDC_POPUP_NEVER + std::clamp(static_cast<int>(section.GetPopup()), 0, 2));
    Check(page, IDC_SHOW_TOOLBAR, section.GetShowToolbar());
    Check(page, IDC_ALWAYS_ON_TOP, base.AlwaysOnTop);
    Check(page, IDC_POPUP_FULLSCREEN, section.GetPopupShouldBeFullScreen());
    Check(page, IDC_POPUP_RETRACT, section.GetRetractPopupWhenAlertHasGone());
    // The box states the opposite of the setting, so a player that may exit shows unchecked.
    Check(page, IDC_USER_CANNOT_EXIT, !section.GetPlayerMayExit());
    Check(page, IDC_CONFIRM_EXIT, base.ConfirmExit);
}

// The checked radio button of a run, as its offset from the first; none
// when none is checked.
std::optional<int> CheckedOffset(HWND page, int first, int last)
{
    // Relies on the run's ids being consecutive. For example, with IDC_POPUP_ON_REQUEST checked,
    // the loop returns 1.
    for (int id = first; id <= last; ++id)
        if (Checked(page, id)) return id - first;
    return std::nullopt;
}

// Changes a copy of the base record and writes it back with SetBase, so fields not shown on this
// page keep their values.
void StoreSlidePlayerPage(HWND page, QvUtils::PlayerSettingsManager& settings)
{
    QvUtils::PlayerSectionSettings& section = settings.GetPlayerSectionSettings();
    QvUtils::PlayerSectionRecord record = section.GetBase();
    // If no style button is checked, the stored style stays as it was.
    if (const auto style = CheckedOffset(page, IDC_STYLE_FLOATING, IDC_STYLE_FULLSCREEN))
        record.Style = static_cast<QvUtils::PlayerWindowStyle>(*style);
    record.ShowToolbar = Checked(page, IDC_SHOW_TOOLBAR);
    record.AlwaysOnTop = Checked(page, IDC_ALWAYS_ON_TOP);
    if (const auto popup = CheckedOffset(page, IDC_POPUP_NEVER, IDC_POPUP_EVERY_UPDATE)) {
        record.Popup = static_cast<QvUtils::PopupMode>(*popup);
        // The popup full screen and retract boxes are enabled only for "Popup on request" (see
        // EnablePopupOptions). For the other two modes they are disabled, and the record keeps
        // their stored values rather than taking the greyed states.
        if (IDC_POPUP_NEVER + *popup == IDC_POPUP_ON_REQUEST) {
            record.RetractPopupWhenAlertHasGone = Checked(page, IDC_POPUP_RETRACT);
            record.PopupShouldBeFullScreen = Checked(page, IDC_POPUP_FULLSCREEN);
        }
    }
    // Inverted, as in InitSlidePlayerPage.
    record.PlayerMayExit = !Checked(page, IDC_USER_CANNOT_EXIT);
    record.ConfirmExit = Checked(page, IDC_CONFIRM_EXIT);
    section.SetBase(record);
}

// ---- Screensaver page ------------------------------------------------------------------------

QvUtils::CGlobals* g_screensaverGlobals = nullptr;

// The page's fields: the time-out in minutes (1 to 999, its up-down
// control's range), the seconds before the pointer hides, and the daily
// power window.
constexpr PageField kTimeoutField{IDC_TIMEOUT_MINUTES, 1, 999};
// The pointer delay may be 0, unlike the time-out, whose lowest value is 1.
constexpr PageField kHideMouseField{IDC_HIDE_MOUSE, 0, 999};
// The power window fields have no numeric range here and set the last member instead. They are
// written by SetDlgItemHoursMinutes, and the values ReadPageField returns for them are stored as
// seconds.
constexpr PageField kPowerStartField{IDC_POWER_START, 0, 0, true};
constexpr PageField kPowerEndField{IDC_POWER_END, 0, 0, true};
// This one array drives both LimitPageFields at init and CheckPageFields when the page is left.
constexpr PageField kScreensaverFields[] = {kTimeoutField, kHideMouseField, kPowerStartField, kPowerEndField};

void InitScreensaverPage(HWND page, QvUtils::CGlobals& globals, QvUtils::PlayerSettingsManager& settings)
{
    const QvUtils::CPowerSettings& power = globals.GetPowerSettings();
    // The up-down ranges are taken from the same PageField limits, so the spin buttons and the
    // validation agree.
    SendDlgItemMessageW(page, IDC_TIMEOUT_SPIN, UDM_SETRANGE32, kTimeoutField.low, kTimeoutField.high);
    SendDlgItemMessageW(page, IDC_HIDE_MOUSE_SPIN, UDM_SETRANGE32, kHideMouseField.low, kHideMouseField.high);
    LimitPageFields(page, kScreensaverFields);
    Check(page, IDC_DEFAULT_SCREENSAVER, settings.GetGeneralSettingsManager().GetTriggerSelfHealing());
    Check(page, IDC_FORCE_TIMEOUT, power.bForceScreensaverTimeout);
    // Seconds are shown as whole minutes, rounded down. For example, 630 seconds shows as 10.
    SetDlgItemInt(page, IDC_TIMEOUT_MINUTES, power.uiSecsUsersDefaultTimeout / 60, FALSE);
    Check(page, IDC_NO_PREVIEW, settings.GetPlayerSectionSettings().GetBase().NoPreview);
    // A negative stored value is shown as 0, because SetDlgItemInt is given an unsigned value
    // here.
    SetDlgItemInt(page, IDC_HIDE_MOUSE, static_cast<UINT>(std::max(globals.NrOfSecsToShowMouse, 0)), FALSE);
    CheckRadioButton(page, IDC_PRIMARY_DISPLAY, IDC_ALL_DISPLAYS,
                     settings.GetScreensaverDisplayMode() ? IDC_ALL_DISPLAYS : IDC_PRIMARY_DISPLAY);
    Check(page, IDC_CONTROL_POWER, power.bControlPowerManagement);
    // Any method other than enPowerManagementMethodAlways shows as "Between".
    CheckRadioButton(page, IDC_POWER_ALWAYS, IDC_POWER_BETWEEN,
                     power.nPowerManagementMethod == QvUtils::enPowerManagementMethodAlways ? IDC_POWER_ALWAYS
                                                                                          : IDC_POWER_BETWEEN);
    QvUtils::SetDlgItemHoursMinutes(page, IDC_POWER_START, power.m_uiSecsStartTimeQuorvantaControlsPowerManagement);
    QvUtils::SetDlgItemHoursMinutes(page, IDC_POWER_END, power.m_uiSecsStopTimeQuorvantaControlsPowerManagement);
    Check(page, IDC_DENY_MONITOR_OFF, power.bBlockMonitorPowerdownRequest);
    Check(page, IDC_DENY_STANDBY, power.bBlockSuspendRequest);
    Check(page, IDC_DENY_HIBERNATE, power.bBlockHibernateRequest);
}

// Settings are spread over the general manager, the power settings in CGlobals, the player
// section's base record and CGlobals itself. Each is written in place; the section record is
// copied, changed and set back.
void StoreScreensaverPage(HWND page, QvUtils::CGlobals& globals, QvUtils::PlayerSettingsManager& settings)
{
    settings.GetGeneralSettingsManager().SetTriggerSelfHealing(Checked(page, IDC_DEFAULT_SCREENSAVER));
    QvUtils::CPowerSettings& power = globals.GetPowerSettings();
    power.bForceScreensaverTimeout = Checked(page, IDC_FORCE_TIMEOUT);
    // The fields were checked when the page was left; one that is disabled
    // and holds no value leaves its setting as it was.
    if (const std::optional<UINT> minutes = ReadPageField(page, kTimeoutField))
        power.uiSecsUsersDefaultTimeout = *minutes * 60;
    power.bControlPowerManagement = Checked(page, IDC_CONTROL_POWER);
    power.bBlockMonitorPowerdownRequest = Checked(page, IDC_DENY_MONITOR_OFF);
    power.bBlockSuspendRequest = Checked(page, IDC_DENY_STANDBY);
    power.bBlockHibernateRequest = Checked(page, IDC_DENY_HIBERNATE);
    // The method follows the "Always" button alone; if neither is checked, "Between" is stored.
    power.nPowerManagementMethod = Checked(page, IDC_POWER_ALWAYS) ? QvUtils::enPowerManagementMethodAlways
                                                                   : QvUtils::enPowerManagementMethodBetween;
    if (const std::optional<UINT> start = ReadPageField(page, kPowerStartField))
        power.m_uiSecsStartTimeQuorvantaControlsPowerManagement = *start;
    if (const std::optional<UINT> end = ReadPageField(page, kPowerEndField))
        power.m_uiSecsStopTimeQuorvantaControlsPowerManagement = *end;
    QvUtils::PlayerSectionSettings& section = settings.GetPlayerSectionSettings();
    // Only NoPreview is changed in the copied record; the rest of the base is written back
    // unchanged.
    QvUtils::PlayerSectionRecord record = section.GetBase();
    record.NoPreview = Checked(page, IDC_NO_PREVIEW);
    section.SetBase(record);
    if (const std::optional<UINT> seconds = ReadPageField(page, kHideMouseField))
        globals.NrOfSecsToShowMouse = static_cast<int>(*seconds);
    // Stores true for "Stretch over all displays" and also when neither button is checked.
    settings.SetScreensaverDisplayMode(!Checked(page, IDC_PRIMARY_DISPLAY));
}

// ---- About page ------------------------------------------------------------------------------

QvUtils::CGlobals* g_aboutGlobals = nullptr;

// The logo's size at 96 pixels per inch, before DrawAboutLogo scales it.
constexpr int kLogoWidth = 354, kLogoHeight = 89;

gboolean PaintAboutLogo(GtkWidget* area, cairo_t* cr, gpointer picture)
{
    // The picture is the cairo surface given as user data when the handler was connected.
    auto* surface = static_cast<cairo_surface_t*>(picture);
    // Scales the surface to the widget's allocated size. For example, a 354 x 89 picture in a 531
    // x 134 area is drawn at 1.5 times in x and about 1.506 times in y.
    cairo_scale(cr, gtk_widget_get_allocated_width(area) / double(cairo_image_surface_get_width(surface)),
                gtk_widget_get_allocated_height(area) / double(cairo_image_surface_get_height(surface)));
    // Source over: the picture's transparent ground leaves the page as it is.
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    // FALSE lets other draw handlers run after this one.
    return FALSE;
}

// The logo over the page's top left corner, 354 x 89 pixels times the
// screen's pixels per inch over 96. It is a drawing without a window of its
// own, so the links it lies over keep their clicks. A picture that cannot
// be read draws nothing.
void DrawAboutLogo(HWND page)
{
    // The page must be backed by a GtkFixed, since the logo is placed at fixed coordinates.
    // Otherwise nothing is drawn.
    GtkWidget* layout = QvPlatform::DialogWidgetOf(page);
    if (!layout || !GTK_IS_FIXED(layout)) return;
    const std::span<const std::uint8_t> png = PictureResource(IDB_ABOUT_LOGO);
    HRESULT error = S_OK;
    // Only frame 0 is decoded. The error code is logged only when decoding fails.
    const auto decoder = QvGfx::ImageDecoder::Open({png.begin(), png.end()}, &error);
    const std::optional<QvGfx::Bitmap> bitmap = decoder ? decoder->DecodeFrame(0, 0) : std::nullopt;
    if (!bitmap) {
        if (g_pLog) g_pLog->Printf("DrawAboutLogo: the logo cannot be read (%X)", static_cast<unsigned>(error));
        return;
    }
    // The surface takes the bitmap's width and height. Its stride may be wider than the bitmap's
    // rows, which is why the copy below goes row by row.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap->width, bitmap->height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    // Both are premultiplied 32-bit words, top row first.
    cairo_surface_flush(surface);
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap->height; ++y)
        std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * stride, bitmap->pixels.data() + static_cast<std::size_t>(y) * bitmap->width, bitmap->Stride());
    cairo_surface_mark_dirty(surface);

    // For example, at 144 pixels per inch the scale is 1.5 and the area asks for 531 x 134 (89 x
    // 1.5 = 133.5, which lround rounds up).
    const double scale = QvCommon::XResourcesDpiSource().GetScreenDpi() / 96.0;
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_has_window(area, FALSE);
    gtk_widget_set_name(area, "about-logo");
    gtk_widget_set_size_request(area, static_cast<int>(std::lround(kLogoWidth * scale)),
                                static_cast<int>(std::lround(kLogoHeight * scale)));
    // The signal owns the surface. The destroy notify frees it when the handler is disconnected,
    // so DrawAboutLogo keeps no reference of its own.
    g_signal_connect_data(area, "draw", G_CALLBACK(PaintAboutLogo), surface,
                          [](gpointer picture, GClosure*) { cairo_surface_destroy(static_cast<cairo_surface_t*>(picture)); },
                          GConnectFlags(0));
    // Placed at 0,0 over the page's top left corner.
    gtk_fixed_put(GTK_FIXED(layout), area, 0, 0);
    gtk_widget_show(area);
}

void InitAboutPage(HWND page)
{
    // Zero-filled, so the buffer ends in a null even if LogModuleVersions writes less. The edit is
    // set only when that call reports success.
    std::array<char, 1024> versions{};
    if (QvUtils::LogModuleVersions(versions.data(), versions.size()))
        SetDlgItemTextA(page, IDC_VERSIONS, versions.data());
    // Only the classic engine keeps the last error texts.
    if (auto* errors = dynamic_cast<QvUtils::IDisplayErrors*>(QvCommon::GetPlayerEngine())) {
        CStringA texts;
        if (errors->GetErrors(texts)) SetDlgItemTextA(page, IDC_ERRORS, texts.GetString());
    }
    // Each link static's widget is turned into a link label, with the page passed as the second
    // argument.
    for (const int id : {IDC_LINK_NEWS, IDC_LINK_SUPPORT, IDC_LINK_QUESTIONS})
        MakeLinkLabel(QvPlatform::DialogWidgetOf(GetDlgItem(page, id)), page);
    DrawAboutLogo(page);
}

// ---- Advanced page ---------------------------------------------------------------------------

// The rows of the option list, in order: the text (string id) and where its
// flag lives.
enum class Option {
    // The enum's order must match kOptionRows. FillOptionsList inserts rows in table order, and
    // StoreAdvancedPage reads a row by the enum's numeric value.
    OnlyHighPriorityOnPopup,      // 212, player section
    MinimizeShowsFullChannel,     // 218, CGlobals::AcknowledgePopupAllowed
    BranchToOtherChannels,        // 224, CGlobals::ConfigureChannelSwitcher
    MenuDisableScreensaver,       // 216, player section
    MenuStartScreensaver,         // 217, player section
    MenuRecentChannels,           // 215, MenuOptions bit 0x10
    MenuFixedChannels,            // 214, MenuOptions bit 0x1
    LaunchFullScreen,             // 226, screensaver settings
    MinimizeWindowsOnBranch,      // 200, screensaver settings
    CloseAllApplications,         // 201, CGlobals
};

// One list row: which option it shows and its text.
struct OptionRow {
    Option option;
    const wchar_t* text;
};

constexpr OptionRow kOptionRows[] = {
    {Option::OnlyHighPriorityOnPopup, L"On popup request, only show high priority slides"},
    {Option::MinimizeShowsFullChannel, L"Emergency Alert: Minimize Slide Player shows full channel"},
    {Option::BranchToOtherChannels, L"Allow branching to other channels from presentation"},
    {Option::MenuDisableScreensaver, L"Display menu option \"Disable screensaver until next logon\""},
    {Option::MenuStartScreensaver, L"Display menu option \"Start screensaver now\""},
    {Option::MenuRecentChannels, L"Display menu option \"Recent Channels\""},
    {Option::MenuFixedChannels, L"Display menu option \"Fixed Channels\""},
    {Option::LaunchFullScreen, L"Launch applications full screen"},
    {Option::MinimizeWindowsOnBranch, L"On branch from screensaver minimize all other windows"},
    {Option::CloseAllApplications, L"Screensaver closes all running applications (for kiosks)"},
};
// The row count, which also sizes the flag arrays. Adding an Option means adding a table row in
// the same place.
constexpr int kOptionCount = static_cast<int>(std::size(kOptionRows));

QvUtils::CGlobals* g_advancedGlobals = nullptr;
// Whether the general settings' AdPropTabs was nonzero the last time FillAdvancedPage read it.
// StoreAdvancedPage writes a value back from this flag alone.
bool g_pageMaskWasSet = false;

// Only these two bits of MenuOptions belong to the list. Other bits are kept as they are.
constexpr DWORD kMenuFixedChannels = 0x1;
constexpr DWORD kMenuRecentChannels = 0x10;

bool OptionValue(Option option, const QvUtils::CGlobals& globals, const QvUtils::PlayerSettingsManager& settings)
{
    const QvUtils::PlayerSectionSettings& section = settings.GetPlayerSectionSettings();
    switch (option) {
    case Option::OnlyHighPriorityOnPopup: return section.GetOnSelectivePopupOnlyShowHighPrioritySlides();
    case Option::MinimizeShowsFullChannel: return globals.AcknowledgePopupAllowed;
    case Option::BranchToOtherChannels: return globals.ConfigureChannelSwitcher;
    case Option::MenuDisableScreensaver: return section.GetShowOptionDisableScreensaver();
    case Option::MenuStartScreensaver: return section.GetShowOptionStartScreensaver();
    case Option::MenuRecentChannels: return (section.GetMenuOptions() & kMenuRecentChannels) != 0;
    case Option::MenuFixedChannels: return (section.GetMenuOptions() & kMenuFixedChannels) != 0;
    case Option::LaunchFullScreen: return settings.GetBaseScreenSaver().LaunchFullScreen;
    case Option::MinimizeWindowsOnBranch: return settings.GetBaseScreenSaver().MinimizeOpenWindowsOnBranch;
    case Option::CloseAllApplications: return globals.ScreenSaverShouldCloseAllRunningApplications;
    }
    // Reached only for a value outside the enum, which then reads as unchecked.
    return false;
}

// Empties the list and fills it with the rows, each checked when its flag
// is set.
void FillOptionsList(HWND list, const std::array<bool, kOptionCount>& flags, bool addColumn)
{
    // Clears old rows first, so filling twice does not double the list.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // Turns on check boxes so that rows have checked and unchecked state images.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    if (addColumn) {
        LVCOLUMNW column{};
        // The column is empty. Callers pass addColumn only on the first fill, so columns do not
        // pile up.
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
    for (int row = 0; row < kOptionCount; ++row) {
        std::wstring text(kOptionRows[row].text);
        // Texts are cut to at most 255 characters. For example, a 300-character text would show
        // only its first 255.
        text.resize(std::min<std::size_t>(text.size(), 255));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = text.data();
        // The insert's returned index is used for the state, in case the row was placed somewhere
        // other than the index asked for.
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        // State image 2 is the checked box and 1 the unchecked one.
        state.state = INDEXTOSTATEIMAGEMASK(flags[static_cast<std::size_t>(row)] ? 2 : 1);
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&state));
    }
}

void FillAdvancedPage(HWND page, bool addColumn)
{
    // Without settings every row shows unchecked and g_pageMaskWasSet keeps its earlier value.
    std::array<bool, kOptionCount> flags{};
    QvUtils::PlayerSettingsManager* settings = SettingsOf(g_advancedGlobals);
    if (settings) {
        for (int row = 0; row < kOptionCount; ++row)
            flags[static_cast<std::size_t>(row)] = OptionValue(kOptionRows[row].option, *g_advancedGlobals, *settings);
        g_pageMaskWasSet = settings->GetGeneralSettingsManager().GetAdPropTabs() != 0;
    }
    FillOptionsList(GetDlgItem(page, IDC_OPTIONS_LIST), flags, addColumn);
}

void StoreAdvancedPage(HWND page, QvUtils::CGlobals& globals, QvUtils::PlayerSettingsManager& settings)
{
    // Rows are read by the enum's value, which is their insertion order.
    const HWND list = GetDlgItem(page, IDC_OPTIONS_LIST);
    const auto checked = [&](Option option) { return IsCheckListRowChecked(list, static_cast<int>(option)); };

    globals.AcknowledgePopupAllowed = checked(Option::MinimizeShowsFullChannel);
    globals.ConfigureChannelSwitcher = checked(Option::BranchToOtherChannels);
    globals.ScreenSaverShouldCloseAllRunningApplications = checked(Option::CloseAllApplications);
    QvUtils::ScreenSaverRecord screenSaver = settings.GetBaseScreenSaver();
    screenSaver.LaunchFullScreen = checked(Option::LaunchFullScreen);
    screenSaver.MinimizeOpenWindowsOnBranch = checked(Option::MinimizeWindowsOnBranch);
    settings.SetBaseScreenSaver(screenSaver);

    QvUtils::PlayerSectionSettings& section = settings.GetPlayerSectionSettings();
    QvUtils::PlayerSectionRecord record = section.GetBase();
    record.ShowOptionDisableScreensaver = checked(Option::MenuDisableScreensaver);
    record.ShowOptionStartScreensaver = checked(Option::MenuStartScreensaver);
    record.OnSelectivePopupOnlyShowHighPrioritySlides = checked(Option::OnlyHighPriorityOnPopup);
    DWORD menu = section.GetMenuOptions();
    // Sets or clears one bit and keeps the others. For example, 0x13 with "Fixed Channels"
    // unchecked becomes 0x12.
    menu = checked(Option::MenuFixedChannels) ? (menu | kMenuFixedChannels) : (menu & ~kMenuFixedChannels);
    menu = checked(Option::MenuRecentChannels) ? (menu | kMenuRecentChannels) : (menu & ~kMenuRecentChannels);
    record.MenuOptions = menu;
    section.SetBase(record);
    // The value written depends only on whether AdPropTabs was nonzero when the list was filled.
    // Any nonzero value read comes back as this one constant.
    settings.GetGeneralSettingsManager().SetAdPropTabs(g_pageMaskWasSet ? 0xffff : 0);
}

} // namespace

// ---- templates -------------------------------------------------------------------------------

const DialogTemplate& SlidePlayerPageTemplate()
{
    // Gives the static table, so the reference stays valid for the whole run.
    return kSlidePlayerPage;
}

const DialogTemplate& ScreensaverPageTemplate()
{
    return kScreensaverPage;
}

const DialogTemplate& AboutPageTemplate()
{
    return kAboutPage;
}

const DialogTemplate& AdvancedPageTemplate()
{
    return kAdvancedPage;
}

// ---- enabling helpers ------------------------------------------------------------------------

void EnablePopupOptions(HWND page)
{
    // Only "Popup on request" makes the full screen and retract boxes meaningful.
    // StoreSlidePlayerPage also reads them only in that mode.
    const bool onRequest = Checked(page, IDC_POPUP_ON_REQUEST);
    Enable(page, IDC_POPUP_FULLSCREEN, onRequest);
    Enable(page, IDC_POPUP_RETRACT, onRequest);
}

void EnableConfirmExit(HWND page)
{
    // When the user cannot exit, asking to confirm an exit has no effect, so the box is greyed
    // out.
    Enable(page, IDC_CONFIRM_EXIT, !Checked(page, IDC_USER_CANNOT_EXIT));
}

void EnableScreensaverTimeoutControls(HWND page)
{
    // The force box is available only when this player is the default screensaver. The time-out
    // edit then depends on the force box as well.
    if (Checked(page, IDC_DEFAULT_SCREENSAVER)) {
        Enable(page, IDC_FORCE_TIMEOUT, true);
        EnableTimeoutEdit(page);
        return;
    }
    // Clears the force box and the whole time-out group together, whatever the force box's state.
    for (const int id : {IDC_FORCE_TIMEOUT, IDC_TIMEOUT_SPIN, IDC_TIMEOUT_UNIT, IDC_TIMEOUT_MINUTES})
        Enable(page, id, false);
}

void EnableTimeoutEdit(HWND page)
{
    const bool forced = Checked(page, IDC_FORCE_TIMEOUT);
    // The edit, its spin button and its unit label are enabled together.
    for (const int id : {IDC_TIMEOUT_SPIN, IDC_TIMEOUT_UNIT, IDC_TIMEOUT_MINUTES})
        Enable(page, id, forced);
}

void EnablePowerControls(HWND page)
{
    // Hibernation is not offered.
    ShowWindow(GetDlgItem(page, IDC_DENY_HIBERNATE), SW_HIDE);
    if (Checked(page, IDC_CONTROL_POWER)) {
        // The start and end edits are left to EnablePowerWindowEdits, which depends on the chosen
        // radio button.
        for (const int id : {IDC_POWER_ALWAYS, IDC_POWER_BETWEEN, IDC_DENY_MONITOR_OFF, IDC_DENY_STANDBY,
                             IDC_DENY_HIBERNATE, IDC_POWER_AND})
            Enable(page, id, true);
        EnablePowerWindowEdits(page);
        return;
    }
    // With power control off, the start and end edits are disabled too, regardless of the radio
    // choice.
    for (const int id : {IDC_POWER_ALWAYS, IDC_POWER_BETWEEN, IDC_DENY_MONITOR_OFF, IDC_DENY_STANDBY,
                         IDC_DENY_HIBERNATE, IDC_POWER_START, IDC_POWER_END, IDC_POWER_AND})
        Enable(page, id, false);
}

void EnablePowerWindowEdits(HWND page)
{
    // Only "Between" uses the start and end times.
    const bool between = Checked(page, IDC_POWER_BETWEEN);
    Enable(page, IDC_POWER_START, between);
    Enable(page, IDC_POWER_END, between);
}

std::optional<std::wstring> MonitorTimeoutWarning(const std::wstring& format, const DesktopTimeouts& timeouts)
{
    // No warning on batteries, or when either timeout could not be read.
    if (timeouts.onBatteries || !timeouts.monitorSecondsOnMains || !timeouts.screensaverSeconds) return std::nullopt;
    const UINT monitor = *timeouts.monitorSecondsOnMains, screensaver = *timeouts.screensaverSeconds;
    // A monitor time of 0 means it never powers down, and no warning is given then. For example,
    // screensaver 900 seconds against monitor 600 seconds gives a warning with 15 and 10;
    // screensaver 600 against monitor 900 gives none.
    if (monitor == 0 || screensaver <= monitor) return std::nullopt;
    // The format is the page's own text with its two %d.
    std::vector<wchar_t> text(format.size() + 32);
    // Both times are shown in whole minutes, rounded down.
    std::swprintf(text.data(), text.size(), format.c_str(), static_cast<int>(screensaver / 60),
                  static_cast<int>(monitor / 60));
    return std::wstring(text.data());
}

DesktopTimeouts ReadDesktopTimeouts()
{
    // Each timeout field is filled only when its query succeeds. A field left empty makes
    // MonitorTimeoutWarning give no warning.
    DesktopTimeouts timeouts;
    timeouts.onBatteries = QvUtils::IsRunningOnBatteries();
    UINT mains = 0, batteries = 0;
    // Only the mains video timeout is used; the batteries value is read and dropped.
    if (QvUtils::GetVideoTimeouts(&mains, &batteries)) timeouts.monitorSecondsOnMains = mains;
    // The system call is looked up by name. If it cannot be found, the screensaver timeout stays
    // empty.
    if (const auto system = QvPlatform::DesktopFunction<SystemParametersInfoProc>("SystemParametersInfoA")) {
        int seconds = 0;
        // A failed call or a negative value leaves the field empty.
        if (system(SPI_GETSCREENSAVETIMEOUT, 0, &seconds, 0) && seconds >= 0)
            timeouts.screensaverSeconds = static_cast<UINT>(seconds);
    }
    return timeouts;
}

void ShowMonitorTimeoutWarning(HWND page)
{
    const HWND warning = GetDlgItem(page, IDC_TIMEOUT_WARNING);
    if (!warning) return;
    // Reads the static's current text as the format. This works only while it still holds the %d
    // template, and it is run once, from WM_INITDIALOG.
    const std::optional<std::wstring> text = MonitorTimeoutWarning(warning->GetText(), ReadDesktopTimeouts());
    // With no warning due, the static keeps its Hidden style.
    if (!text) return;
    SetDlgItemTextW(page, IDC_TIMEOUT_WARNING, text->c_str());
    ShowWindow(warning, SW_SHOW);
}

// ---- page procedures -------------------------------------------------------------------------

INT_PTR SlidePlayerPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Each page keeps its own globals pointer in a file-level variable. OnNotify needs it later,
    // at apply time.
    switch (message) {
    case WM_INITDIALOG:
        g_slidePlayerGlobals = PageGlobals(lParam);
        // Without settings the controls keep their template states, but the enable helpers below
        // still run.
        if (QvUtils::PlayerSettingsManager* settings = SettingsOf(g_slidePlayerGlobals))
            InitSlidePlayerPage(page, *settings);
        // The enable helpers run after the controls are filled, so they see the stored states.
        EnableConfirmExit(page);
        EnablePopupOptions(page);
        return TRUE;
    case WM_COMMAND:
        // Only button clicks are handled; other command notifications go back to the dialog.
        if (NotificationOf(wParam) != BN_CLICKED) return FALSE;
        switch (IdOf(wParam)) {
        case IDC_STYLE_FLOATING:
        case IDC_STYLE_FIXED:
        case IDC_STYLE_FULLSCREEN:
        case IDC_SHOW_TOOLBAR:
        case IDC_ALWAYS_ON_TOP:
        case IDC_CONFIRM_EXIT:
        case IDC_POPUP_FULLSCREEN:
        // These clicks change only the page's own values, so they just mark the sheet changed.
        case IDC_POPUP_RETRACT: Changed(page); return TRUE;
        case IDC_POPUP_NEVER:
        case IDC_POPUP_ON_REQUEST:
        case IDC_POPUP_EVERY_UPDATE:
            EnablePopupOptions(page);
            Changed(page);
            return TRUE;
        case IDC_USER_CANNOT_EXIT:
            EnableConfirmExit(page);
            Changed(page);
            return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY:
        // The Slide Player page has no number fields, so leaving it is checked with an empty field
        // list.
        return OnNotify(page, lParam, g_slidePlayerGlobals, [&](QvUtils::CGlobals&, QvUtils::PlayerSettingsManager& s) {
            StoreSlidePlayerPage(page, s);
        });
    default: return FALSE;
    }
}

INT_PTR ScreensaverPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // Besides the settings manager, this page also writes into the globals' power settings and
        // pointer delay.
        g_screensaverGlobals = PageGlobals(lParam);
        if (QvUtils::PlayerSettingsManager* settings = SettingsOf(g_screensaverGlobals))
            InitScreensaverPage(page, *g_screensaverGlobals, *settings);
        EnableScreensaverTimeoutControls(page);
        EnablePowerControls(page);
        ShowMonitorTimeoutWarning(page);
        return TRUE;
    case WM_COMMAND:
        // Edits send no BN_CLICKED, so typing in a number field does not mark the sheet changed on
        // its own.
        if (NotificationOf(wParam) != BN_CLICKED) return FALSE;
        switch (IdOf(wParam)) {
        case IDC_NO_PREVIEW:
        case IDC_DENY_MONITOR_OFF:
        case IDC_DENY_STANDBY:
        case IDC_DENY_HIBERNATE:
        case IDC_PRIMARY_DISPLAY:
        // break falls through to Changed below, while default returns FALSE without marking
        // anything.
        case IDC_ALL_DISPLAYS: break;
        case IDC_CONTROL_POWER: EnablePowerControls(page); break;
        case IDC_DEFAULT_SCREENSAVER: EnableScreensaverTimeoutControls(page); break;
        case IDC_FORCE_TIMEOUT: EnableTimeoutEdit(page); break;
        case IDC_POWER_ALWAYS:
        case IDC_POWER_BETWEEN: EnablePowerWindowEdits(page); break;
        default: return FALSE;
        }
        Changed(page);
        return TRUE;
    case WM_NOTIFY:
        return OnNotify(
            page, lParam, g_screensaverGlobals,
            [&](QvUtils::CGlobals& g, QvUtils::PlayerSettingsManager& s) { StoreScreensaverPage(page, g, s); },
            kScreensaverFields);
    default: return FALSE;
    }
}

INT_PTR AboutPageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_aboutGlobals = PageGlobals(lParam);
        InitAboutPage(page);
        return TRUE;
    case WM_NOTIFY:
        // The page stores nothing; its OK marks the sheet changed all the same.
        return OnNotify(page, lParam, g_aboutGlobals, [](QvUtils::CGlobals&, QvUtils::PlayerSettingsManager&) {});
    default: return FALSE;
    }
}

INT_PTR AdvancedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_advancedGlobals = PageGlobals(lParam);
        // The list is filled once the page is made.
        PostMessageW(page, WM_COMMAND, 1, 1);
        return TRUE;
    case WM_COMMAND:
        // Requires both the id and lParam to be 1. A normal control command carries the control's
        // window handle in lParam instead.
        if (IdOf(wParam) == 1 && lParam == 1) {
            // The only call that adds the list's column.
            FillAdvancedPage(page, true);
            return TRUE;
        }
        // The check list reports a toggled row with kCheckListChanged as its notification code.
        if (IdOf(wParam) == IDC_OPTIONS_LIST && NotificationOf(wParam) == kCheckListChanged) {
            Changed(page);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        return OnNotify(page, lParam, g_advancedGlobals,
                        [&](QvUtils::CGlobals& g, QvUtils::PlayerSettingsManager& s) { StoreAdvancedPage(page, g, s); });
    default: return FALSE;
    }
}

void RegisterPlayerPages()
{
    // Each page is registered with its page constant, resource id, control table and procedure.
    RegisterPropertyPage({kPageSlidePlayer, IDD_PAGE_SLIDE_PLAYER, &kSlidePlayerPage, &SlidePlayerPageProc});
    RegisterPropertyPage({kPageScreensaver, IDD_PAGE_SCREENSAVER, &kScreensaverPage, &ScreensaverPageProc});
    RegisterPropertyPage({kPageAbout, IDD_PAGE_ABOUT, &kAboutPage, &AboutPageProc});
    RegisterPropertyPage({kPageAdvanced, IDD_PAGE_ADVANCED, &kAdvancedPage, &AdvancedPageProc});
    // Ties the check list class's lifetime to the sheet window class: the class is registered with
    // the sheet and unregistered with it, so the Advanced page's custom control can be created.
    RegisterSheetWindowClass([](HINSTANCE instance) { RegisterCheckListClass(instance); },
                             [](HINSTANCE instance) { UnregisterCheckListClass(instance); });
}

} // namespace QvLumivue
