// The Slide Player, Screensaver, About and Advanced pages of the properties
// dialog: their control tables, their page procedures and the helpers that
// enable their controls. Each page takes CGlobals from its page record when
// it is initialised, answers "valid" when it is left, and stores its values
// through the settings managers only on PSN_APPLY, where it sets the
// sheet-changed flag; the sheet writes the ini file (CGlobals::WriteIniFile)
// afterwards. Activating a page and cancelling the sheet store nothing.
#pragma once

#include "Platform/Ui/Dialogs.h"

#include <optional>
#include <string>

namespace QvUtils {
class CGlobals;
}

namespace QvLumivue {

constexpr int IDD_PAGE_ADVANCED = 116;
constexpr int IDD_PAGE_SLIDE_PLAYER = 119;
constexpr int IDD_PAGE_ABOUT = 121;
constexpr int IDD_PAGE_SCREENSAVER = 122;

// Slide Player page.
constexpr int IDC_STYLE_FLOATING = 1024;
constexpr int IDC_STYLE_FIXED = 1025;
constexpr int IDC_STYLE_FULLSCREEN = 1026;
constexpr int IDC_SHOW_TOOLBAR = 1027;
constexpr int IDC_ALWAYS_ON_TOP = 1028;
constexpr int IDC_POPUP_NEVER = 1029;
constexpr int IDC_POPUP_ON_REQUEST = 1030;
constexpr int IDC_POPUP_EVERY_UPDATE = 1031;
constexpr int IDC_POPUP_FULLSCREEN = 1101;
constexpr int IDC_POPUP_RETRACT = 1102;
constexpr int IDC_USER_CANNOT_EXIT = 1033;
constexpr int IDC_CONFIRM_EXIT = 1032;

// Screensaver page.
constexpr int IDC_DEFAULT_SCREENSAVER = 1063;
constexpr int IDC_FORCE_TIMEOUT = 1064;
constexpr int IDC_TIMEOUT_MINUTES = 1061;
constexpr int IDC_TIMEOUT_SPIN = 1066;
constexpr int IDC_TIMEOUT_UNIT = 1078;
constexpr int IDC_NO_PREVIEW = 1034;
constexpr int IDC_HIDE_MOUSE = 1065;
constexpr int IDC_HIDE_MOUSE_SPIN = 1067;
constexpr int IDC_HIDE_MOUSE_UNIT = 1086;
constexpr int IDC_PRIMARY_DISPLAY = 1103;
constexpr int IDC_ALL_DISPLAYS = 1104;
constexpr int IDC_CONTROL_POWER = 1062;
constexpr int IDC_POWER_BETWEEN = 1085;
constexpr int IDC_POWER_ALWAYS = 1084;
constexpr int IDC_POWER_START = 1079;
constexpr int IDC_POWER_END = 1080;
constexpr int IDC_POWER_AND = 1088;
constexpr int IDC_DENY_MONITOR_OFF = 1081;
constexpr int IDC_DENY_STANDBY = 1082;
constexpr int IDC_DENY_HIBERNATE = 1083;
constexpr int IDC_TIMEOUT_WARNING = 1076;

// About page.
constexpr int IDC_LINK_NEWS = 1054;
constexpr int IDC_LINK_SUPPORT = 1055;
constexpr int IDC_LINK_QUESTIONS = 1056;
constexpr int IDC_VERSIONS = 1039;
constexpr int IDC_ERRORS = 1040;

// Advanced page.
constexpr int IDC_OPTIONS_LIST = 1009;

const QvPlatform::DialogTemplate& SlidePlayerPageTemplate();
const QvPlatform::DialogTemplate& ScreensaverPageTemplate();
const QvPlatform::DialogTemplate& AboutPageTemplate();
const QvPlatform::DialogTemplate& AdvancedPageTemplate();

INT_PTR SlidePlayerPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ScreensaverPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AboutPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AdvancedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The enabling helpers of the pages.
void EnablePopupOptions(HWND page);
void EnableConfirmExit(HWND page);
void EnableScreensaverTimeoutControls(HWND page);
void EnableTimeoutEdit(HWND page);
void EnablePowerControls(HWND page);
void EnablePowerWindowEdits(HWND page);
void ShowMonitorTimeoutWarning(HWND page);

// What the monitor time-out warning says, or none: the desktop runs on
// mains power, both time-outs could be read, the monitor goes off at all,
// and the screensaver would start after it (whole minutes in the text).
struct DesktopTimeouts {
    bool onBatteries = false;
    std::optional<UINT> monitorSecondsOnMains;
    std::optional<UINT> screensaverSeconds;
};
std::optional<std::wstring> MonitorTimeoutWarning(const std::wstring& format, const DesktopTimeouts& timeouts);
// The desktop's own time-outs.
DesktopTimeouts ReadDesktopTimeouts();

// Registers the four pages with the property sheet, and the window class of
// the Advanced page's check list for the time a sheet runs.
void RegisterPlayerPages();

} // namespace QvLumivue
