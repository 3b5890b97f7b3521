/*
 * Implements the agent's helpers over the platform layer: paths and folders through
 * std::filesystem and the shell file operation, ini and registry values through the
 * private-profile and registry calls, and times converted between seconds since 1970, FILETIME
 * ticks and SYSTEMTIME fields. The private helpers are shared: ModulePath feeds every module-path
 * function, QueryValueA every A-form registry read, and Time64ToFileTime with the range constants
 * feeds the time conversions. Nothing keeps state between calls, and logging happens only while
 * the process logger is set.
 */
#include "Veyrand/AgentUtils.h"

#include "Platform/Files/ShellFileOperation.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Environment.h"
#include "Platform/System/Folders.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/Messages.h"
#include "Utils/IniUtils.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/TextUtils.h"
#include "Utils/TimeUtils.h"
#include "Veyrand/ScreenSaverSettings.h"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace QvVeyrand {
namespace {

namespace fs = std::filesystem;

// The largest file time in seconds since 1970, and the earliest.
constexpr LONGLONG kLastTime64 = 910692730085LL;
// kFirstTime64 is tick zero of a FILETIME: 1601 lies 11644473600 seconds before 1970, the same
// offset Time64ToFileTime adds.
constexpr LONGLONG kFirstTime64 = -11644473600LL;

// Does nothing while g_pLog is null, so every helper below may log before a logger exists.
template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

// The executable's path, read from the /proc/self/exe link; empty when the link cannot be read,
// which GetModuleFolderOrNull turns into none.
std::string ModulePath()
{
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// One shell file operation, silent and without questions, on one source and
// one destination; a failure is logged with its code as the last error.
int ShellOperation(UINT operation, const std::string& source, const std::string& target)
{
    // Each a list of one name: the name, its terminator and the list's.
    const std::string from = source + '\0';
    const std::string to = target + '\0';
    SHFILEOPSTRUCTA request{};
    request.wFunc = operation;
    request.pFrom = from.c_str();
    request.pTo = to.c_str();
    request.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    // A nonzero result is the operation's code; it is set as the last error so that LogLastError
    // reports it.
    const int result = SHFileOperationA(&request);
    if (result != 0 && g_pLog) {
        SetLastError(static_cast<DWORD>(result));
        g_pLog->LogLastError("SHFileOperation", nullptr);
    }
    return result;
}

ULONGLONG Ticks(const FILETIME& time)
{
    // The two 32-bit halves as one count of 100 ns ticks: high 1 and low 0 give 4294967296.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Runs write and gives the file its last-write time back; write's result.
template <class Write> bool KeepingWriteTime(const char* path, Write write)
{
    FILETIME before{};
    // A file with no time to read beforehand, such as one the write creates, keeps the time the
    // write gives it.
    const bool hadTime = QvUtils::GetFileLastWriteTimeA(path, &before);
    const bool written = write();
    if (hadTime) QvUtils::SetFileLastWriteTimeA(path, before);
    return written;
}

LONGLONG Counter()
{
    LARGE_INTEGER count{};
    // Stopwatch turns differences of this raw count into seconds.
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

// The moment (seconds since 1970) in the locale's form of the strftime format.
std::string FormatTime64Local(LONGLONG seconds, const char* format)
{
    // Refused before conversion: below kFirstTime64 the shifted count would be negative, and above
    // kLastTime64 it lies past the largest file time.
    if (seconds < kFirstTime64 || seconds > kLastTime64) return {};
    FILETIME local{};
    SYSTEMTIME time{};
    if (!QvUtils::UtcToLocalFileTime(Time64ToFileTime(seconds), local) || !FileTimeToSystemTime(&local, &time))
        return {};
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so 2024-03-05 becomes tm_year 124 and tm_mon 2.
    fields.tm_year = time.wYear - 1900;
    fields.tm_mon = time.wMonth - 1;
    fields.tm_mday = time.wDay;
    fields.tm_wday = time.wDayOfWeek;
    fields.tm_hour = time.wHour;
    fields.tm_min = time.wMinute;
    fields.tm_sec = time.wSecond;
    char text[128] = {};
    // strftime returns 0 when the text would not fit in 128 bytes or comes out empty; both give an
    // empty string.
    return std::strftime(text, sizeof text, format, &fields) ? std::string(text) : std::string();
}

} // namespace

int CopyDirRecursive(const std::string& source, const std::string& target)
{
    Log("CopyDirRecursive(\"%s\", \"%s\")", source.c_str(), target.c_str());
    std::error_code error;
    // A missing source gives 0 without a shell call. symlink_status does not follow links, so a
    // link counts by itself.
    if (!fs::exists(fs::symlink_status(source, error))) return 0;
    const std::string from = fs::is_directory(fs::symlink_status(target, error))
                                 ? (fs::path(source) / "*").string()
                                 : source;
    return ShellOperation(FO_COPY, from, target);
}

int RenameDir(const std::string& oldPath, const std::string& newPath)
{
    Log("RenameDir(\"%s\", \"%s\")", oldPath.c_str(), newPath.c_str());
    return ShellOperation(FO_RENAME, oldPath, newPath);
}

std::string GetModuleIniPath(std::string_view modulePath)
{
    fs::path path{std::string(modulePath)};
    // replace_extension puts "ini" after a dot in place of the last extension: "/opt/agent.bin"
    // gives "/opt/agent.ini", and "agent" gives "agent.ini".
    return path.replace_extension("ini").string();
}

std::optional<std::string> ReplaceFileName(const std::string& path, const std::string& newName)
{
    char joined[2084] = {};
    // newName goes in before path; the 2084-byte buffer holds at most 2083 characters and a
    // terminator.
    if (!QvUtils::JoinFolderAndFileName(joined, sizeof joined, newName.c_str(), path.c_str())) return std::nullopt;
    return std::string(joined);
}

std::string GetModuleBaseName() { return fs::path(ModulePath()).stem().string(); }

std::optional<std::string> CreateUniqueTempFolder(std::string_view subFolder, std::string_view prefix)
{
    const std::optional<std::string> parent = GetTempSubFolder(subFolder);
    if (!parent) return std::nullopt;
    // Named and created in one step, so that no other process can take the
    // name between the two.
    std::string folder = (fs::path(*parent) / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the six random characters over "XXXXXX" in folder's own buffer, so on success
    // folder holds the created path.
    if (!::mkdtemp(folder.data())) {
        Log("CreateDirectoryW(%s)", folder.c_str());
        return std::nullopt;
    }
    return folder;
}

std::string GetModulePathWithExtension(std::string_view extension)
{
    fs::path path = ModulePath();
    return path.replace_extension(std::string(extension)).string();
}

std::optional<std::string> GetModuleFolderOrNull()
{
    const std::string path = ModulePath();
    if (path.empty()) return std::nullopt;
    // The '/' is appended so that a file name can follow at once: "/opt/q/agent" gives "/opt/q/".
    return fs::path(path).parent_path().string() + "/";
}

std::optional<std::string> GetTempSubFolder(std::string_view name)
{
    const std::string folder = (fs::path(QvPlatform::TempFolder()) / std::string(name)).string();
    std::error_code error;
    // The error is not checked: a folder that already exists passes the test below, and only that
    // test decides.
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        Log("PathFileExistsW || CreateDirectoryW(%s)", folder.c_str());
        return std::nullopt;
    }
    return folder;
}

std::vector<std::string> ListSubFolders(const std::string& folder)
{
    std::vector<std::string> folders;
    std::error_code error;
    // With the error-code forms the loop ends quietly: an unreadable folder gives an empty list,
    // and an entry whose type cannot be read is skipped.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory(error)) folders.push_back(entry.path().string());
    // Byte-wise string order, so the result does not depend on the order the folder lists its
    // entries.
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::optional<std::uint64_t> GetFileSize64(const std::string& path)
{
    std::error_code error;
    // file_size fails for a missing path and for a folder; both give none.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::string JoinUrl(std::string_view base, std::string_view relative)
{
    std::string url(base);
    // An empty base still gets the '/', and a leading '/' of relative is kept: "a" and "b" give
    // "a/b", "" and "b" give "/b", and "a/" and "/b" give "a//b".
    if (url.empty() || url.back() != '/') url += '/';
    return url + std::string(relative);
}

std::string QuoteText(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string StripTrailingSeparator(std::string_view text)
{
    // Only one separator goes: "a//" gives "a/".
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return std::string(text);
}

std::string StripTrailingChar(std::string_view text, char character)
{
    // "x..." with '.' gives "x"; text made only of the character gives an empty string.
    while (!text.empty() && text.back() == character)
        text.remove_suffix(1);
    return std::string(text);
}

std::string GetConfigJsonPath(std::string_view folder)
{
    return QvPlatform::ExpandEnvironment(std::string_view(JoinUrl(folder, "config.json")));
}

bool IsMediaFileName(std::string_view name)
{
    // extension() is the last dot-suffix with its dot, so "clip.MPG" matches and "clip.mpg.txt"
    // does not; a name without a dot matches none.
    const std::string extension = fs::path(std::string(name)).extension().string();
    for (const char* media : {".mpg", ".avi", ".wmv", ".mov", ".dat", ".mpeg"})
        if (::strcasecmp(extension.c_str(), media) == 0) return true;
    return false;
}

std::string GetColorName(COLORREF colour)
{
    struct Named {
        BYTE red, green, blue;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {0, 0, 0, "COL_BLACK"},       {127, 0, 0, "COL_DRED"},       {255, 0, 0, "COL_RED"},
        {127, 63, 0, "COL_ORANGE"},   {0, 127, 0, "COL_DGREEN"},     {127, 127, 0, "COL_DYELLOW"},
        {0, 255, 0, "COL_LGREEN"},    {255, 255, 0, "COL_YELLOW"},   {63, 63, 63, "COL_DGRAY"},
        {0, 0, 127, "COL_DBLUE"},     {127, 0, 127, "COL_DMAGENTA"}, {0, 127, 127, "COL_DCYAN"},
        {127, 127, 127, "COL_LGRAY"}, {0, 0, 255, "COL_BLUE"},       {255, 0, 255, "COL_MAGENTA"},
        {0, 255, 255, "COL_CYAN"},    {255, 255, 255, "COL_WHITE"},
    };
    // A COLORREF keeps red in the low byte, then green, then blue: 0x00FF0000 gives "COL_BLUE",
    // and 0x000080FF gives "RGB(255, 128, 0)".
    const BYTE red = static_cast<BYTE>(colour & 0xFF);
    const BYTE green = static_cast<BYTE>((colour >> 8) & 0xFF);
    const BYTE blue = static_cast<BYTE>((colour >> 16) & 0xFF);
    // The bytes alone name a colour; the fourth byte of a COLORREF is not part of it.
    for (const Named& named : kNames)
        if (named.red == red && named.green == green && named.blue == blue) return named.name;
    return QvPlatform::fmt::Narrow("RGB(%d, %d, %d)", static_cast<int>(red), static_cast<int>(green),
                                   static_cast<int>(blue));
}

bool IsOnline()
{
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    // Only full connectivity counts; a limited, portal or local-only state is reported as offline,
    // as is a missing monitor.
    const bool online = monitor && g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
    Log("dwConnectedState = %08x", online ? 1u : 0u);
    return online;
}

std::string GetUserObjectName(QvPlatform::Ipc::Desktop desktop) { return QvPlatform::Ipc::DesktopName(desktop); }

bool IsRunningOnScreenSaverDesktop()
{
    const bool onSaver = QvPlatform::Ipc::CurrentDesktop() == QvPlatform::Ipc::Desktop::ScreenSaver;
    Log(" bRunningOnScreensaverDesktop = %d", onSaver ? 1 : 0);
    return onSaver;
}

bool PumpMessages()
{
    MSG message{};
    bool found = false;
    // Every waiting message of this thread is removed and dispatched; found is true when at least
    // one was, and false when the queue was empty from the start.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        found = true;
        DispatchMessageW(&message);
    }
    return found;
}

double GetProfileDouble(const char* section, const char* key, double defaultValue, const char* iniPath)
{
    // The default is passed as text, so a missing key yields its "%G" form; %G keeps six
    // significant digits, so 1.2345678 returns as 1.23457.
    const std::string fallback = QvPlatform::fmt::Narrow("%G", defaultValue);
    char text[80] = {};
    GetPrivateProfileStringA(section, key, fallback.c_str(), text, sizeof text, iniPath);
    double value = 0;
    const char* end = text + std::char_traits<char>::length(text);
    const char* start = text;
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    // from_chars ignores the locale and accepts no leading blanks, hence the skip above. Text that
    // does not start with a number gives 0, not the default: "abc" returns 0, and "2.5x" returns
    // 2.5.
    if (std::from_chars(start, end, value).ec != std::errc()) return 0;
    return value;
}

std::string GetProfileStringExpanded(const char* section, const char* key, const char* defaultValue,
                                     const char* iniPath)
{
    char text[2084] = {};
    GetPrivateProfileStringA(section, key, defaultValue, text, sizeof text, iniPath);
    return QvPlatform::ExpandEnvironment(std::string_view(text));
}

bool WriteProfileStringKeepTime(const char* section, const char* key, const char* value, const char* iniPath)
{
    return KeepingWriteTime(iniPath, [&] { return WritePrivateProfileStringA(section, key, value, iniPath) != FALSE; });
}

void WriteProfileBoolKeepTime(const char* section, const char* key, bool value, const char* iniPath)
{
    KeepingWriteTime(iniPath, [&] {
        // WriteProfileBoolA's result is not passed on; the lambda reports true regardless.
        QvUtils::WriteProfileBoolA(section, key, value, iniPath);
        return true;
    });
}

namespace {

// The value of the key opened for querying: its type and data; none when
// either cannot be read.
std::optional<std::pair<DWORD, std::string>> QueryValueA(HKEY root, const char* keyName, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = REG_NONE, size = 0;
    std::optional<std::pair<DWORD, std::string>> value;
    // The first query only learns the size. The second reads into a buffer of that size, and
    // resize keeps the size the second call reports.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS) {
            data.resize(size);
            value.emplace(type, std::move(data));
        }
    }
    RegCloseKey(key);
    return value;
}

bool SetValueA(HKEY root, const char* keyName, const char* name, DWORD type, const BYTE* data, DWORD size)
{
    HKEY key = nullptr;
    // The key is opened, or created when missing, so a write needs no existing key.
    if (RegCreateKeyExA(root, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExA(key, name, 0, type, data, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

} // namespace

std::optional<std::string> ReadRegistryValueA(HKEY root, const char* key, const char* name)
{
    std::optional<std::pair<DWORD, std::string>> value = QueryValueA(root, key, name);
    if (!value) return std::nullopt;
    // c_str() also cuts at the first zero inside the data: a stored "abc\0" of 4 bytes gives
    // "abc", and "a\0b\0" gives "a".
    if (IsStringType(value->first)) value->second = value->second.c_str(); // without the terminator
    return value->second;
}

std::optional<DWORD> ReadRegistryValueSizeA(HKEY root, const char* key, const char* name)
{
    const std::optional<std::pair<DWORD, std::string>> value = QueryValueA(root, key, name);
    if (!value) return std::nullopt;
    return static_cast<DWORD>(value->second.size());
}

std::optional<DWORD> ReadRegistryDwordA(HKEY root, const char* key, const char* name)
{
    const std::optional<std::pair<DWORD, std::string>> value = QueryValueA(root, key, name);
    // The size must be exactly four bytes; an 8-byte value or a string of digits gives none.
    if (!value || value->second.size() != sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value->second.data(), sizeof number);
    return number;
}

std::optional<std::wstring> ReadRegistryValueW(HKEY root, const wchar_t* keyName, const wchar_t* name)
{
    HKEY key = nullptr;
    const LSTATUS error = RegOpenKeyExW(root, keyName, 0, KEY_QUERY_VALUE, &key);
    if (error != ERROR_SUCCESS) {
        if (g_pLog) {
            SetLastError(static_cast<DWORD>(error));
            g_pLog->LogLastError(QvPlatform::fmt::Wide(L"RegOpenKeyEx(%ls, %ls)", keyName, name ? name : L"").c_str(),
                                 nullptr);
        }
        return std::nullopt;
    }
    DWORD type = REG_NONE, size = 0;
    std::optional<std::wstring> value;
    // Only REG_SZ and REG_EXPAND_SZ are read. Another type or a missing value gives none without
    // logging, unlike a key that cannot be opened.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && IsStringType(type)) {
        // One wchar_t beyond the reported size leaves a terminator even for data stored without
        // one. c_str() then drops it and anything after the first zero.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS)
            value = text.c_str();
    }
    RegCloseKey(key);
    return value;
}

bool WriteRegistryStringA(HKEY root, const char* key, const char* name, const char* value)
{
    const std::string text = value ? value : "";
    // The size counts the terminator, so "abc" is written as 4 bytes and a null value as an empty
    // string of 1 byte.
    return SetValueA(root, key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
}

bool WriteRegistryDwordA(HKEY root, const char* key, const char* name, DWORD value)
{
    return SetValueA(root, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool CopyScreenSaverValuesToDefaultUser()
{
    // Every value read is copied; nothing is when they cannot be read, so
    // that an empty record never replaces the log-on screen's screen saver.
    QvUtils::ScreenSaverRegistryValues values;
    values.Init(nullptr, true, false, true, 900);
    if (!ReadScreenSaverValuesOfRoot(values, HKEY_CURRENT_USER)) return false;
    return values.Apply(HKEY_USERS, ".DEFAULT");
}

bool SetScreenSaverPathInWindowsFolder(QvUtils::ScreenSaverRegistryValues& values)
{
    const std::string folder = QvPlatform::WindowsFolder();
    const std::string path = folder.empty() ? std::string() : (fs::path(folder) / "Quorvanta.scr").string();
    // The path must be shorter than the buffer so that the copy keeps its terminator.
    if (path.empty() || path.size() >= sizeof values.screenSaverPath) {
        Log("GetWindowsDirectory failed");
        return false;
    }
    QvPlatform::fmt::CopyToBuffer(values.screenSaverPath, sizeof values.screenSaverPath, std::string_view(path));
    QvUtils::GetShortPathA(values.shortPath, sizeof values.shortPath, path.c_str());
    return true;
}

std::wstring DuplicateWide(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

std::wstring DuplicateWideDecodingEntities(const wchar_t* text) { return QvUtils::DecodeEntitiesW(text); }

std::wstring AnsiToWideWithEntities(const char* text)
{
    return QvUtils::DecodeEntities(QvPlatform::Utf8ToWide(text ? text : ""));
}

std::optional<wchar_t> AnsiCharToWide(char character)
{
    wchar_t wide = 0;
    // Exactly one byte is converted. MB_ERR_INVALID_CHARS makes a byte that is only part of a
    // multibyte sequence fail rather than yield a replacement character.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &character, 1, &wide, 1) != 1) {
        if (g_pLog) g_pLog->LogLastError("MultiByteToWideChar", nullptr);
        return std::nullopt;
    }
    return wide;
}

std::size_t CopyUntilDelimiter(char* out, const char* in, std::size_t size, char delimiter)
{
    if (!in || !out || size == 0) return 0;
    std::size_t count = 0;
    // "ab;c" with size 10 and ';' gives "ab" and returns 3; size 2 gives "a" and returns 2. count
    // stays below size, so the terminator always fits.
    while (in[count] && in[count] != delimiter && count + 1 < size) {
        out[count] = in[count];
        ++count;
    }
    out[count] = '\0';
    return count + 1;
}

// 2.7 gives 2.2 and -2.7 gives -2.2; zero takes the first branch.
double MoveHalfTowardZero(double value) { return value >= 0 ? value - 0.5 : value + 0.5; }

std::wstring EncodeNumericCharRefs(std::wstring_view text)
{
    std::wstring encoded;
    for (const wchar_t c : text)
        encoded += L"&#" + std::to_wstring(static_cast<unsigned long>(c)) + L";";
    return encoded;
}

LONGLONG CompareFileTimes(const FILETIME& a, const FILETIME& b)
{
    // All 64 bits: times that differ only above bit 31 differ.
    const ULONGLONG first = Ticks(a);
    const ULONGLONG second = Ticks(b);
    if (first != second) {
        char one[64] = {}, two[64] = {};
        Log("%s != %s", QvUtils::FormatFileTime(one, sizeof one, first), QvUtils::FormatFileTime(two, sizeof two, second));
    }
    // The subtraction is done on unsigned values with the larger first and negated afterwards, so
    // it never goes below zero: times 5 and 8 give -3, and 8 and 5 give 3.
    return first >= second ? static_cast<LONGLONG>(first - second) : -static_cast<LONGLONG>(second - first);
}

LONGLONG CompareSystemTimes(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    FILETIME first{}, second{};
    SystemTimeToFileTime(&a, &first);
    SystemTimeToFileTime(&b, &second);
    return CompareFileTimes(first, second);
}

LONGLONG CompareFileTimeToSystemTime(const FILETIME& a, const SYSTEMTIME& b)
{
    FILETIME second{};
    SystemTimeToFileTime(&b, &second);
    return CompareFileTimes(a, second);
}

FILETIME Time64ToFileTime(LONGLONG seconds)
{
    // 11644473600 is the number of seconds from 1601 to 1970. 0 gives 116444736000000000 ticks,
    // which split into high 27111902 and low 3577643008.
    const ULONGLONG ticks = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10'000'000ULL;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

LONGLONG SystemTimeToTime64(const SYSTEMTIME& time)
{
    FILETIME file{};
    if (!SystemTimeToFileTime(&time, &file)) {
        if (g_pLog) g_pLog->LogLastError("SystemTimeToFileTime", nullptr);
        return 0;
    }
    // Integer division drops the sub-second ticks, so 12:00:00.999 gives the same seconds as
    // 12:00:00.
    return static_cast<LONGLONG>(Ticks(file) / 10'000'000ULL) - 11644473600LL;
}

int FileTimeSecondsOfDay(const FILETIME& time)
{
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&time, &utc)) return 0;
    // The seconds are left out: 12:34:56 gives 45240.
    return utc.wHour * 3600 + utc.wMinute * 60;
}

std::optional<SYSTEMTIME> Time64ToSystemTime(LONGLONG seconds)
{
    if (seconds < kFirstTime64 || seconds > kLastTime64) return std::nullopt;
    SYSTEMTIME time{};
    const FILETIME file = Time64ToFileTime(seconds);
    if (!FileTimeToSystemTime(&file, &time)) return std::nullopt;
    return time;
}

int Time64SecondsOfDay(LONGLONG seconds)
{
    const std::optional<SYSTEMTIME> time = Time64ToSystemTime(seconds);
    // 0 comes back both for midnight and for a moment out of range.
    return time ? time->wHour * 3600 + time->wMinute * 60 : 0;
}

std::string FormatFileTimeLegacy(ULONGLONG value)
{
    Log("Depricated function name Locali64Time2a");
    char text[64] = {};
    return QvUtils::FormatFileTime(text, sizeof text, value);
}

std::string FormatFileTimeOrNeverLegacy(ULONGLONG value)
{
    Log("Depricated function name Locali64Time2a");
    char text[64] = {};
    return QvUtils::FormatFileTimeOrNever(text, sizeof text, value);
}

void LogSeconds(const char* label, DWORD seconds)
{
    // 90061 seconds log as 1 day + 3661 seconds, then as 01:01:01.
    const DWORD rest = seconds % 86400;
    Log("%-30s = %d days + %u seconds", label, static_cast<int>(seconds / 86400), rest);
    Log("  (%u seconds = %02d:%02d:%02d)", rest, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
        static_cast<int>(rest % 60));
}

// The members are set in declaration order, so m_start is read last and the span starts when
// construction ends.
Stopwatch::Stopwatch(std::string name, QvUtils::ILog* log) : m_name(std::move(name)), m_log(log), m_start(Counter()) {}

Stopwatch::~Stopwatch()
{
    // A null logger, given at construction, keeps the stopwatch silent.
    if (m_log) m_log->Printf("Duration \"%s\" = %G seconds", m_name.c_str(), ElapsedSeconds());
}

// Counts become seconds at 10 000 000 per second, which is the 100 ns step of the header.
double Stopwatch::ElapsedSeconds() const { return static_cast<double>(Counter() - m_start) / 10'000'000.0; }

FILETIME GetLocalFileTimeNow()
{
    FILETIME utc{}, local{};
    GetSystemTimeAsFileTime(&utc);
    QvUtils::UtcToLocalFileTime(utc, local);
    return local;
}

int LocalSecondsOfDayFromUtc(int utcSecondsOfDay)
{
    // The UTC time is put on today's UTC date so that the zone's rule in force today sets the
    // offset. In a zone two hours east, 82800 becomes 3600, and the change of date is dropped.
    // When any conversion fails, the UTC seconds come back unchanged.
    const int seconds = QvUtils::NormalizeSecondOfDay(utcSecondsOfDay % 86400);
    SYSTEMTIME today{};
    GetSystemTime(&today);
    today.wHour = static_cast<WORD>(seconds / 3600);
    today.wMinute = static_cast<WORD>(seconds / 60 % 60);
    today.wSecond = static_cast<WORD>(seconds % 60);
    today.wMilliseconds = 0;
    FILETIME utc{}, local{};
    SYSTEMTIME time{};
    if (!SystemTimeToFileTime(&today, &utc) || !QvUtils::UtcToLocalFileTime(utc, local) ||
        !FileTimeToSystemTime(&local, &time))
        return seconds;
    return time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
}

std::string FormatSystemTimeWithDay(const SYSTEMTIME& time)
{
    const std::string day = time.wDayOfWeek < 7 ? QvPlatform::WideToUtf8(QvUtils::GetWeekdayName(time.wDayOfWeek))
                                                : std::string("??");
    return QvPlatform::fmt::Narrow("%.2s %04d-%02d-%02d %02d:%02d:%02d", day.c_str(), static_cast<int>(time.wYear),
                                   static_cast<int>(time.wMonth), static_cast<int>(time.wDay),
                                   static_cast<int>(time.wHour), static_cast<int>(time.wMinute),
                                   static_cast<int>(time.wSecond));
}

// %x and %X follow the LC_TIME locale the process has set; in the C locale they give "03/05/24"
// and "14:30:00".
std::string FormatTime64LocalDate(LONGLONG seconds) { return FormatTime64Local(seconds, "%x"); }
std::string FormatTime64LocalTime(LONGLONG seconds) { return FormatTime64Local(seconds, "%X"); }

void LogBanner(const char* text)
{
    if (!g_pLog) return;
    const std::string line(67, '=');
    g_pLog->Write("");
    g_pLog->Write(line.c_str());
    g_pLog->Printf("== %s", text);
    g_pLog->Write(line.c_str());
}

void DumpScreenSaverValues(const QvUtils::ScreenSaverRegistryValues& values)
{
    // The paths are logged only when set; the flags and the time-out are always logged.
    if (values.screenSaverPath[0]) Log("m_szFullScreenSaverPath        = \"%s\"", values.screenSaverPath);
    if (values.shortPath[0]) Log("m_szScreenSaver83Path          = \"%s\"", values.shortPath);
    Log("m_bScreenSaveActive            = %d", values.active ? 1 : 0);
    Log("m_bChangeScreenSaverIsSecure   = %d", values.setSecure ? 1 : 0);
    Log("m_bScreenSaverIsSecure         = %d", values.secure ? 1 : 0);
    Log("m_bChangeScreenSaveTimeOut     = %d", values.setTimeOut ? 1 : 0);
    Log("m_dwScreenSaveTimeOut          = %d", values.timeOut);
}

} // namespace QvVeyrand
