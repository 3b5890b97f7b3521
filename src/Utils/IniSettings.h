// Readers and writers of the sections of Quorvan.ini that the settings
// managers keep, over the private-profile functions (names without case).
//
// Value forms: integers as the profile functions read them ("%d" written);
// booleans by the non-zero rule (any value but 0 is true) or the exactly-1
// rule (only 1 is true), written as 0 or 1; texts read into a buffer of the
// size given per key, so longer values are cut. A reader passes a member's
// current value as the default where the key's default is its "held value",
// so an absent key keeps what the record already had; an optional value that
// a reader "always sets" is marked set also when its key is absent.
//
// Writers skip an optional value that is unset (a key the file never had
// stays absent) instead of failing half-way through a section. Every write
// replaces the file atomically (the ini engine's rule). A writer makes all
// its writes even after one has failed, and answers false when any failed.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/SettingsRecords.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QvUtils {

// ---- [General] and the configured channel --------------------------------------------

// Reads every [General] key (and [Screen Saver] Channel) into the record. True.
bool ReadGeneralSection(LPCWSTR iniPath, GeneralSettings& settings);
// [Screen Saver] Channel, whole however long, absent: empty.
void ReadChannelFromIniFile(LPCWSTR iniPath, GeneralSettings& settings);
// Schedule, Priority and TriggerSelfHealing (when set) to [General].
bool WriteGeneralSection(LPCWSTR iniPath, const GeneralSettings& settings);
// The record's channel to [Screen Saver] Channel; the write's success.
bool WriteChannelToIniFile(LPCWSTR iniPath, const GeneralSettings& settings);

// The property pages named in the text: "Channel" 0x2, "Schedule" 0x4,
// "Options" 0x8, "Players" 0x10, "Advanced" 0x40, "About" 0x80,
// "Screensaver" 0x100, each found anywhere in the text (case-sensitive). An
// empty text gives the default; a text without any name gives 0.
WORD ParsePropertyPageNames(std::wstring_view text, WORD defaultMask);
// The key as text (1024 characters, absent: empty) through ParsePropertyPageNames.
WORD ReadAdPropTabs(LPCWSTR section, LPCWSTR key, WORD defaultMask, LPCWSTR iniPath);

// The hourly schedule as the number list the file keeps: every slot -1 first,
// then one number per slot, each number's letters and digits and the blanks
// after it passed over; a character that is neither stops the walk, so the
// slots after it repeat the number read there.
void ReadHourlySchedule(LPCWSTR section, LPCWSTR key, SHORT* slots, int count, LPCWSTR iniPath);
// The slots as unsigned numbers separated by blanks (-1 as 65535, which
// reads back as -1); all -1 writes an empty value. The write's success.
bool WriteHourlySchedule(LPCWSTR section, LPCWSTR key, const SHORT* slots, int count, LPCWSTR iniPath);

// One restart time, "hh:mm" (parts split at ':' with empty parts skipped; a
// missing minute is 0). Nothing when the token has no first part.
std::optional<RestartTime> ParseRestartTimeToken(std::wstring_view token);
// The tokens of a '|'-separated list appended to the list, in order.
void AppendRestartTimes(std::wstring_view text, std::vector<RestartTime>& list);

// The player kind an upper-case installation text gives: "PC" keeps the
// current kind, else "TVP" gives 3, else "TV" gives 2, else the current kind.
int PlayerKindFromText(std::wstring_view upperText, int currentKind);

// A "/" appended to a non-empty address that ends in neither '/' nor '\'.
std::wstring WithTrailingSlash(std::wstring url);

// ---- [Installer], [Screen Saver], [Player], [OptimizeScreenSaverEffectiveness] --------

// The local store folder when [Screen Saver] has no LocalPath: the per-user
// data folder ($XDG_DATA_HOME/quorvanta/Store), where Windows used the
// installation folder on drive C.
constexpr const wchar_t* kDefaultLocalPath = L"%LOCALAPPDATA%\\quorvanta\\Store";

bool ReadInstallerSection(LPCWSTR iniPath, InstallerRecord& record);
bool ReadScreenSaverSection(LPCWSTR iniPath, ScreenSaverRecord& record);
bool ReadPlayerSection(LPCWSTR iniPath, PlayerSectionRecord& record);
bool ReadPowerSection(LPCWSTR iniPath, PowerRecord& record);

// Channel_00 .. Channel_04 of [Screen Saver] up to the first empty one,
// without the current channel and without repeats (both compared without case).
std::vector<std::wstring> ReadRecentChannels(LPCWSTR iniPath, std::wstring_view currentChannel);

// The writers answer true where nothing had to be written.
bool WriteInstallerSection(LPCWSTR iniPath, const InstallerRecord& record);
// Only when full: LocalPath, SecsUpdateInterval, ScreensaverDisplayMode,
// LaunchFullScreen, MinimizeOpenWindowsOnBranch.
bool WriteScreenSaverSection(LPCWSTR iniPath, const ScreenSaverRecord& record, bool full);
// The entries that are not empty and not the current channel to Channel_00
// on, then every later key up to Channel_04 deleted.
bool WriteRecentChannels(LPCWSTR iniPath, const std::vector<std::wstring>& list, std::wstring_view currentChannel);
// PlayOptions composed from the record's bits (0x100 is never written).
bool WritePlayOptionsKey(LPCWSTR iniPath, const PlayerSectionRecord& record);
// Folds the two menu flags into MenuOptions, then writes MenuOptions,
// PlayerMayExit, OnSelectivePopupOnlyShowHighPrioritySlides,
// RetractPopupWhenAlertHasGone, PopupShouldBeFullScreen and Popup.
bool WritePopupKeys(LPCWSTR iniPath, PlayerSectionRecord& record);
bool WriteStyleKey(LPCWSTR iniPath, const PlayerSectionRecord& record);
bool WritePowerSection(LPCWSTR iniPath, const PowerRecord& record);

// ---- [Logging], [AlertLevels], predefined channels ------------------------------------

// A log category: its bit and the name its key and settings use.
struct LogCategoryName {
    DWORD Bit;
    const char* Name;
};
// The 18 categories, LOGFLAG_KEEP first, in the order the [Logging] keys are read.
std::span<const LogCategoryName> LogCategoryNames();

// The OR of the bits whose [Logging] key holds a value other than 0.
DWORD ReadLogFlagsFromIni(LPCWSTR iniPath);
// ALERTLEVEL_Default as "default" and ALERTLEVEL_1 .. ALERTLEVEL_10 as "1" ..
// "10", each "[l t r b]" with exactly four numbers; others are skipped. True.
bool ReadAlertLevelsFromIni(LPCWSTR iniPath, AlertLevelMap& levels);
// Every section named "Ch_<n>" (n not negative) with both Display and Path.
PredefinedChannelMap ReadPredefinedChannels(LPCWSTR iniPath);

} // namespace QvUtils
