// The Channel, Update Schedule and Multimedia Options pages of the
// properties dialog, with the channel change they share with the player's
// channel commands and the file picker.
#pragma once

#include "Lumivue/PropertySheet.h"

#include <string>

namespace QvLumivue {

// Dialog ids and control ids of the three pages.
constexpr int IDD_PAGE_CHANNEL = 115;
constexpr int IDD_PAGE_MULTIMEDIA = 117;
constexpr int IDD_PAGE_UPDATE_SCHEDULE = 118;

constexpr int IDC_CHANNEL_COMBO = 1047;
constexpr int IDC_CHANNEL_BROWSE = 1005;
constexpr int IDC_CHANNEL_BROWSE_FOLDER = 1006; // sent by the page itself
constexpr int IDC_CACHE_FOLDER = 1012;
constexpr int IDC_CACHE_BROWSE = 1008;
constexpr int IDC_SYSTEM_PROXY = 1039;
constexpr int IDC_PROXY = 1021;

constexpr int IDC_UPDATE_AT_START = 1013;
constexpr int IDC_UPDATE_EVERY = 1014;
constexpr int IDC_INTERVAL_HOURS = 1042;
constexpr int IDC_INTERVAL_MINUTES = 1043;
constexpr int IDC_INTERVAL_SECONDS = 1044;
constexpr int IDC_GRID_PLACE = 1053;
constexpr int IDC_GRID = 1024;
constexpr int IDC_LEGEND_ALLOWED = 1050;
constexpr int IDC_LEGEND_DENIED = 1051;

constexpr int IDC_TRANSITIONS = 1015;
constexpr int IDC_PRIORITY = 1022;
constexpr int IDC_PRIORITY_SPIN = 1023;

// The schedule grid's window class and its message that hands it the 24
// hourly schedule words (lParam).
constexpr const wchar_t* kScheduleGridClass = L"TimeClass";
constexpr UINT kSetScheduleWords = WM_USER + 1;

// Registers the three pages with the sheet.
void RegisterChannelPages();

// Changes the configured channel: false when the text is the current one
// (without case) or, while an engine runs, cannot be reached (then a
// message box owned by owner says so); else the old channel goes into the
// recent list, the text becomes the channel and the change is marked.
bool SetChannel(QvUtils::CGlobals& globals, HWND owner, const std::wstring& text);
// The current channel, and with the Recent Channels menu option the recent
// ones, into the combo box; the first selected.
void FillChannelCombo(QvUtils::CGlobals& globals, HWND combo);
// Environment variables expanded (2084 characters), then the channel
// parameters appended (UTF-8).
std::string ExpandChannelAddress(QvUtils::CGlobals& globals, const std::wstring& text);
// The open (or save) dialog for path (at most size characters), starting
// in its folder, or in path itself with the folder flag, or in the folder
// of the last chosen file for an empty path; filter is the program's
// "name|pattern|...|" form. True when a file was chosen into path.
bool ChooseFile(HWND owner, wchar_t* path, std::size_t size, const wchar_t* filter, bool save, bool folder);

} // namespace QvLumivue
