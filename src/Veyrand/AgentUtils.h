// The agent's own helpers, beside what QvUtils offers (CombinePathW,
// GetModuleFolder, FormatFileTime, the ini and registry access ...), which
// are used from there and not repeated here. Each is self-contained; those
// that log write through the process logger when there is one.
//
// Left out, since nothing here has them: the web-cache and offline switches
// of the Windows internet layer (SetBrowserOffline, CanShowOffline,
// IsUrlInCache), SetConsoleLockDisplayTimeout (a Windows power-plan
// program), the layered-window and foreground-lock calls
// (CallUpdateLayeredWindow, CallLockSetForegroundWindow), the 8.3 names
// (GetShortFileNameA), the version tests of Windows and the COM error dump;
// the window-placement helpers, since the agent has no window on the screen.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/ScreenSaverControl.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QvVeyrand {

// ---- files, folders and module paths ------------------------------------------------------------

// The running program's file name without folder and extension.
std::string GetModuleBaseName();
// The running program's path with its extension replaced by extension
// (without the dot).
std::string GetModulePathWithExtension(std::string_view extension);
// The running program's folder with a separator at the end; none when it
// cannot be read.
std::optional<std::string> GetModuleFolderOrNull();
// The temporary folder joined with name, created when missing; none
// (logged "PathFileExistsW || CreateDirectoryW(%ls)") on failure.
std::optional<std::string> GetTempSubFolder(std::string_view name);
// The full paths of the folder's sub-folders, sorted.
std::vector<std::string> ListSubFolders(const std::string& folder);
// The file's size; none when it does not exist.
std::optional<std::uint64_t> GetFileSize64(const std::string& path);
// base + relative with one '/' between.
std::string JoinUrl(std::string_view base, std::string_view relative);
// The text in double quotes.
std::string QuoteText(std::string_view text);
// Without one trailing '/' or '\'.
std::string StripTrailingSeparator(std::string_view text);
// Without every copy of the character at the end.
std::string StripTrailingChar(std::string_view text, char character);
// "<folder>/config.json", environment strings expanded.
std::string GetConfigJsonPath(std::string_view folder);
// ".mpg", ".avi", ".wmv", ".mov", ".dat" or ".mpeg", without case.
bool IsMediaFileName(std::string_view name);

// ---- colours, online state, desktop -----------------------------------------------------------------

// One of the 17 colour names ("COL_BLACK" ...) for its exact bytes, else
// "RGB(r, g, b)".
std::string GetColorName(COLORREF colour);
// Whether the desktop's network monitor (GIO) sees a full network
// connection; logs "dwConnectedState = %08x" (1 connected, else 0).
bool IsOnline();
// Whether this process runs on the desktop "screen-saver"; logged.
bool IsRunningOnScreenSaverDesktop();
// Dispatches the calling thread's waiting messages until none waits; true
// when the last look found one.
bool PumpMessages();

// ---- ini ----------------------------------------------------------------------------------------------

// The value read as text (default written with "%G"), as a number in the C locale.
double GetProfileDouble(const char* section, const char* key, double defaultValue, const char* iniPath);
// Writes the value and gives the file its last-write time back.
bool WriteProfileStringKeepTime(const char* section, const char* key, const char* value, const char* iniPath);

// ---- text and time ------------------------------------------------------------------------------------

// Copies until the end, the delimiter or size-1 characters; the count
// consumed plus one; 0 for a null text.
std::size_t CopyUntilDelimiter(char* out, const char* in, std::size_t size, char delimiter);
double MoveHalfTowardZero(double value);
// Each character as "&#%d;".
std::wstring EncodeNumericCharRefs(std::wstring_view text);
// The difference of the two times over all 64 bits (logged "%s != %s" when
// they differ): negative when a is earlier.
LONGLONG CompareFileTimes(const FILETIME& a, const FILETIME& b);
LONGLONG CompareSystemTimes(const SYSTEMTIME& a, const SYSTEMTIME& b);
LONGLONG CompareFileTimeToSystemTime(const FILETIME& a, const SYSTEMTIME& b);
// (seconds + 11644473600) * 10 000 000.
FILETIME Time64ToFileTime(LONGLONG seconds);
// Seconds since 1970; 0 when the time cannot be converted.
LONGLONG SystemTimeToTime64(const SYSTEMTIME& time);
// hours*3600 + minutes*60 of the UTC time.
int FileTimeSecondsOfDay(const FILETIME& time);
// An empty line, 67 '=', "== <text>", 67 '=' in the log.
void LogBanner(const char* text);
// The record's values in the log, one per line.
void DumpScreenSaverValues(const QvUtils::ScreenSaverRegistryValues& values);

} // namespace QvVeyrand
