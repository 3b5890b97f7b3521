// The agent's own helpers, beside what QvUtils offers (CombinePathW,
// GetModuleFolder, FormatFileTime, the ini access ...), which
// are used from there and not repeated here. Each is self-contained; those
// that log write through the process logger when there is one.
//
// Left out, since nothing here has them: the web-cache and offline switches
// of the Windows internet layer (SetBrowserOffline, CanShowOffline,
// IsUrlInCache), SetConsoleLockDisplayTimeout (a Windows power-plan
// program), the layered-window and foreground-lock calls
// (CallUpdateLayeredWindow, CallLockSetForegroundWindow), the 8.3 names
// (GetShortFileNameA), the version tests of Windows and the COM error dump.
// The window-placement helpers need the window layer's top-level windows,
// and with them GTK, which the agent program does not link: they are in
// placement/WindowPlacement.h, a library of their own. MySystem
// (DefaultAddress.h) has one form: text is UTF-8 here, so the ANSI and wide
// forms are the same function.
#pragma once

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/WinTypes.h"
#include "Utils/Log.h"
#include "Utils/ScreenSaverControl.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QvVeyrand {

// ---- files, folders and module paths ------------------------------------------------------------

// Copies the source folder with everything below it: into target when that
// folder exists (the source's contents, as "source/*"), else as target.
// Links inside the source are copied as links, never followed. 0 when done
// or when the source does not exist, else the shell operation's code
// (logged as the last error of "SHFileOperation").
int CopyDirRecursive(const std::string& source, const std::string& target);
// Renames (moves) a folder or file to newPath; an existing newPath is never
// replaced (ERROR_ALREADY_EXISTS). 0 when done, else the shell operation's
// code, logged as for CopyDirRecursive.
int RenameDir(const std::string& oldPath, const std::string& newPath);

// The running program's file name without folder and extension.
std::string GetModuleBaseName();
// The running program's path with its extension replaced by extension
// (without the dot).
std::string GetModulePathWithExtension(std::string_view extension);
// The module's path with the extension "ini".
std::string GetModuleIniPath(std::string_view modulePath);
// path's folder joined with newName; none when the result exceeds 2083
// characters.
std::optional<std::string> ReplaceFileName(const std::string& path, const std::string& newName);
// The running program's folder with a separator at the end; none when it
// cannot be read.
std::optional<std::string> GetModuleFolderOrNull();
// The temporary folder joined with name, created when missing; none
// (logged "PathFileExistsW || CreateDirectoryW(%ls)") on failure.
std::optional<std::string> GetTempSubFolder(std::string_view name);
// A new folder, only this user's, named prefix and six random characters in
// the temporary sub-folder; none (logged "CreateDirectoryW(%s)") on failure.
std::optional<std::string> CreateUniqueTempFolder(std::string_view subFolder, std::string_view prefix);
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
// The name of a desktop ("screen-saver" or "default"): the desktops are the
// only such objects here, there are no window stations.
std::string GetUserObjectName(QvPlatform::Ipc::Desktop desktop);
// Whether this process runs on the desktop "screen-saver"; logged.
bool IsRunningOnScreenSaverDesktop();
// Dispatches the calling thread's waiting messages until none waits; true
// when the last look found one.
bool PumpMessages();

// ---- ini ----------------------------------------------------------------------------------------------

// The value read as text (default written with "%G"), as a number in the C locale.
double GetProfileDouble(const char* section, const char* key, double defaultValue, const char* iniPath);
// The value (up to 2083 characters) with environment strings expanded.
std::string GetProfileStringExpanded(const char* section, const char* key, const char* defaultValue,
                                     const char* iniPath);
// Writes the value and gives the file its last-write time back.
bool WriteProfileStringKeepTime(const char* section, const char* key, const char* value, const char* iniPath);
void WriteProfileBoolKeepTime(const char* section, const char* key, bool value, const char* iniPath);

// ---- registry -----------------------------------------------------------------------------------------

// The value's data as stored (string data without its terminator); none when
// the key or the value cannot be read.
std::optional<std::string> ReadRegistryValueA(HKEY root, const char* key, const char* name);
// The size of the value's data in bytes; none when it cannot be read.
std::optional<DWORD> ReadRegistryValueSizeA(HKEY root, const char* key, const char* name);
// A 4-byte value; none when it cannot be read or has another size.
std::optional<DWORD> ReadRegistryDwordA(HKEY root, const char* key, const char* name);
// A string value; a key that cannot be opened is logged as
// "RegOpenKeyEx(%ls, %ls)" with the error.
std::optional<std::wstring> ReadRegistryValueW(HKEY root, const wchar_t* key, const wchar_t* name);
// Creates the key when missing and writes a REG_SZ / REG_DWORD value.
bool WriteRegistryStringA(HKEY root, const char* key, const char* name, const char* value);
bool WriteRegistryDwordA(HKEY root, const char* key, const char* name, DWORD value);

// ---- screen saver -------------------------------------------------------------------------------------

// The current user's screen-saver values (the time-out 900 unless read)
// applied to HKEY_USERS\.DEFAULT, the values of the log-on screen; true when
// it wrote.
bool CopyScreenSaverValuesToDefaultUser();

// Points the record at "Quorvanta.scr" in the Windows folder (the short
// path the same here); false, logged "GetWindowsDirectory failed", when there
// is no such folder or the path does not fit.
bool SetScreenSaverPathInWindowsFolder(QvUtils::ScreenSaverRegistryValues& values);

// ---- text and time ------------------------------------------------------------------------------------

// Copies until the end, the delimiter or size-1 characters; the count
// consumed plus one; 0 for a null text.
std::size_t CopyUntilDelimiter(char* out, const char* in, std::size_t size, char delimiter);
double MoveHalfTowardZero(double value);
// A copy of the text (empty for null); the second with its character
// entities decoded.
std::wstring DuplicateWide(const wchar_t* text);
std::wstring DuplicateWideDecodingEntities(const wchar_t* text);
// The text of the ANSI code page (UTF-8 here) as wide text, character
// entities decoded.
std::wstring AnsiToWideWithEntities(const char* text);
// One character of the ANSI code page; none for a byte that is not a
// character by itself (logged as the last error of "MultiByteToWideChar").
std::optional<wchar_t> AnsiCharToWide(char character);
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
// That moment as a UTC system time; none before 1601 or beyond the file times.
std::optional<SYSTEMTIME> Time64ToSystemTime(LONGLONG seconds);
// hours*3600 + minutes*60 of the UTC time; 0 when it cannot be converted.
int FileTimeSecondsOfDay(const FILETIME& time);
int Time64SecondsOfDay(LONGLONG seconds);
// QvUtils::FormatFileTime / FormatFileTimeOrNever under their old name,
// which they log ("Depricated function name Locali64Time2a").
std::string FormatFileTimeLegacy(ULONGLONG value);
std::string FormatFileTimeOrNeverLegacy(ULONGLONG value);
// "%-30s = %d days + %u seconds" and "  (%u seconds = %02d:%02d:%02d)"
// with the seconds left over after the whole days.
void LogSeconds(const char* label, DWORD seconds);

// Measures from its start on the current clock's monotonic counter, which a
// change of the wall clock does not bend; its end logs
// "Duration "%s" = %G seconds" to the logger it was given, if any.
class Stopwatch {
public:
    explicit Stopwatch(std::string name, QvUtils::ILog* log = g_pLog);
    ~Stopwatch();
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

    // Seconds since the start, to the 100 ns.
    double ElapsedSeconds() const;

private:
    std::string m_name;
    QvUtils::ILog* m_log;
    LONGLONG m_start;
};

// ---- local time ---------------------------------------------------------------------------------------
// Each follows the current zone ($TZ or /etc/localtime) by its rules at the
// moment converted.

// Now as a local file time.
FILETIME GetLocalFileTimeNow();
// The UTC time of day (seconds, brought into one day) on today's UTC date, as
// the local time of day in seconds.
int LocalSecondsOfDayFromUtc(int utcSecondsOfDay);
// "Mo 2024-01-01 12:00:00": the first two letters of the English day name
// ("??" for a day out of range), then the date and time as they stand.
std::string FormatSystemTimeWithDay(const SYSTEMTIME& time);
// The local date / time of day of that moment (seconds since 1970) in the
// form of the process's locale ("%x" / "%X"); empty when it cannot be converted.
std::string FormatTime64LocalDate(LONGLONG seconds);
std::string FormatTime64LocalTime(LONGLONG seconds);

// An empty line, 67 '=', "== <text>", 67 '=' in the log.
void LogBanner(const char* text);
// The record's values in the log, one per line.
void DumpScreenSaverValues(const QvUtils::ScreenSaverRegistryValues& values);

} // namespace QvVeyrand
