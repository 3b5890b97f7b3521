#include "Utils/Log.h"

#include "Platform/Files/FileApi.h"
#include "Platform/System/DebugOutput.h"
#include "Platform/System/MessageBox.h"
#include "Platform/System/Module.h"
#include "Platform/System/ShellFolders.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/RateWindow.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace QvUtils {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Narrow text is UTF-8 here; bytes that are not become U+FFFD, as a
// conversion through the ANSI code page would replace them.
std::string ValidUtf8(std::string_view text)
{
    if (QvPlatform::IsValidUtf8(text)) return std::string(text);
    return QvPlatform::WideToUtf8(QvPlatform::Utf8ToWide(text));
}

// The file is a text file with CR LF line ends: every line break of the text
// becomes CR LF (one already written as CR LF stays as it is).
void AppendWithCrLf(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
}

// The time stamp of a line and of DebugPrintf output.
std::string TimePrefix()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return QvPlatform::fmt::Narrow("%02d:%02d:%02d:%03d %03x %04x ", now.wHour, now.wMinute, now.wSecond,
                                   now.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId());
}

bool WriteBytes(HANDLE file, std::string_view bytes)
{
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, nullptr) != FALSE;
}

// Opens the log for appending, shared with other processes as on Windows.
// Each write goes to the end of the file, so lines of other writers are never
// overwritten. A new (empty) file starts with the UTF-8 byte-order mark.
// Null with the last error set on failure (a folder, a missing folder, a
// read-only file).
HANDLE OpenLogFile(const char* path, bool append)
{
    const HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0 && !WriteBytes(file, kUtf8Bom)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return nullptr;
    }
    return file;
}

std::string BuildHeader()
{
    using QvPlatform::fmt::Wide;
    std::wstring header = L"<!-- ####################################################### -->\n";

    wchar_t module[4096];
    const DWORD moduleLength = GetModuleFileNameW(nullptr, module, std::size(module));
    if (moduleLength > 0 && moduleLength < std::size(module)) {
        header += Wide(L"<!-- # Module        : [%s] -->\n", module);
        ULARGE_INTEGER version{};
        char versionText[64];
        if (GetFileVersionNumberW(module, &version) && FormatFileVersion(versionText, std::size(versionText), version))
            header += Wide(L"<!-- # Version       : [%hs] -->\n", versionText);
    }

    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = L"";
    DWORD computerSize = std::size(computer);
    if (!GetComputerNameW(computer, &computerSize)) computer[0] = 0;
    header += Wide(L"<!-- # Computer      : %s -->\n", computer);

    wchar_t temp[MAX_PATH + 1];
    if (GetTempPathW(std::size(temp), temp) > 0) header += Wide(L"<!-- # TempPath      : %s -->\n", temp);

    header += Wide(L"<!-- # Process Id    : %04x -->\n", GetCurrentProcessId());
    header += Wide(L"<!-- # Thread Id     : %04x -->\n", GetCurrentThreadId());

    wchar_t user[80];
    DWORD userSize = std::size(user);
    if (GetUserNameW(user, &userSize)) header += Wide(L"<!-- # User          : %s -->\n", user);

    SYSTEMTIME now;
    GetLocalTime(&now);
    header += Wide(L"<!-- # Started at    : %d-%02d-%02d %02d:%02d:%02d.%03d -->\n", now.wYear, now.wMonth, now.wDay,
                   now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    // The build's own date and time ("Dec  1 2023" and "13:05:09").
    header += Wide(L"<!-- # Version dd.   : [%hs %hs] -->\n", __DATE__, __TIME__);

    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
    if (!GetVersionExW(&os)) os = OSVERSIONINFOW{};
    header += Wide(L"<!-- # O.S.          : %lu.%lu, build %lu (\"%s\") -->\n", os.dwMajorVersion, os.dwMinorVersion,
                   os.dwBuildNumber, os.szCSDVersion);
    header += L"<!-- ####################################################### -->\n";

    std::string bytes;
    AppendWithCrLf(bytes, QvPlatform::WideToUtf8(header));
    return bytes;
}

// The arguments of a message with the control characters of their texts
// escaped: a text from outside (a channel name, a command line, a server's
// answer) must never end a line of the log or forge one. The formats are the
// program's own and keep their line breaks.
class EscapedArgs {
public:
    explicit EscapedArgs(std::span<const ILog::Arg> args) : m_args(args.begin(), args.end())
    {
        // Reserved, so that the texts never move under the views to them.
        m_narrow.reserve(args.size());
        m_wide.reserve(args.size());
        for (ILog::Arg& arg : m_args) {
            if (arg.IsNullText()) continue;
            if (arg.kind() == ILog::Arg::Kind::Narrow && HasControl(arg.narrow())) {
                m_narrow.push_back(QvPlatform::EscapeControlCharacters(arg.narrow()));
                arg = ILog::Arg(std::string_view(m_narrow.back()));
            } else if (arg.kind() == ILog::Arg::Kind::Wide && HasControl(arg.wide())) {
                m_wide.push_back(QvPlatform::EscapeControlCharacters(arg.wide()));
                arg = ILog::Arg(std::wstring_view(m_wide.back()));
            }
        }
    }
    EscapedArgs(const EscapedArgs&) = delete;
    EscapedArgs& operator=(const EscapedArgs&) = delete;

    std::span<const ILog::Arg> Args() const { return m_args; }

private:
    // Whether escaping would change the text.
    template <class Text> static bool HasControl(Text text)
    {
        return QvPlatform::EscapeControlCharacters(text).size() != text.size();
    }

    std::vector<ILog::Arg> m_args;
    std::vector<std::string> m_narrow;
    std::vector<std::wstring> m_wide;
};

// Holds back a text written again and again (RateWindow: the first few
// times a minute pass) and words the counts of what it held back. A few
// dozen texts are followed one by one; texts beyond them share one count, so
// a flood of ever-new texts is held back too.
class RepeatedLines {
public:
    // The lines to write now for a text: the counts whose minute has ended,
    // then the text itself unless it is held back.
    std::vector<std::string> Admit(const std::string& text, ULONGLONG now)
    {
        std::vector<std::string> lines;
        for (auto it = m_texts.begin(); it != m_texts.end();) {
            if (!it->second.Ended(now)) {
                ++it;
                continue;
            }
            Report(lines, it->first, it->second.TakeWithheld());
            it = m_texts.erase(it);
        }
        if (m_others.Ended(now)) Report(lines, {}, m_others.TakeWithheld());
        const auto known = m_texts.find(text);
        const bool followed = known != m_texts.end() || m_texts.size() < kFollowedTexts;
        RateWindow& window = followed ? m_texts[text] : m_others;
        if (window.Admit(now).pass) lines.push_back(text);
        return lines;
    }
    // The counts still held, when the log ends.
    std::vector<std::string> Flush()
    {
        std::vector<std::string> lines;
        for (auto& [text, window] : m_texts)
            Report(lines, text, window.TakeWithheld());
        m_texts.clear();
        Report(lines, {}, m_others.TakeWithheld());
        return lines;
    }

private:
    using RateWindow = QvPlatform::RateWindow;
    static constexpr std::size_t kFollowedTexts = 64;
    static constexpr std::size_t kQuotedCharacters = 120;

    static void Report(std::vector<std::string>& lines, const std::string& text, unsigned long withheld)
    {
        if (withheld == 0) return;
        if (text.empty()) {
            lines.push_back(QvPlatform::fmt::Narrow("Log: %lu more lines were not written", withheld));
            return;
        }
        // The first line of the text, cut short, names it.
        std::string quoted = text.substr(0, std::min(text.find_first_of("\r\n"), kQuotedCharacters));
        if (quoted.size() < text.size()) quoted += "...";
        lines.push_back(QvPlatform::fmt::Narrow("Log: %lu more lines \"%s\" were not written", withheld, quoted.c_str()));
    }

    std::map<std::string, RateWindow> m_texts; // in text order, so that counts come in a known order
    RateWindow m_others;
};

} // namespace

// The process logger: a shared UTF-8 log file with one time-stamped line per
// message, a category mask and an optional sink for error texts.
class CLog final : public ILog {
public:
    CLog(const char* path, bool append, DWORD flags, bool limitRepeats);
    ~CLog() override;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void WriteRaw(const char* text) override;
    void Write(DWORD mask, const wchar_t* text) override;
    void Write(DWORD mask, const char* text) override;
    void Write(const wchar_t* text) override;
    void Write(const char* text) override;

    void PrintfArgs(DWORD mask, const char* format, std::span<const Arg> args) override;
    void PrintfArgs(const char* format, std::span<const Arg> args) override;
    void PrintfArgs(DWORD mask, const wchar_t* format, std::span<const Arg> args) override;
    void PrintfArgs(const wchar_t* format, std::span<const Arg> args) override;

    void LogLastError(const char* context, const char* moduleName) override;
    void LogLastError(const wchar_t* context, const char* moduleName) override;
    void LogLastError() override;
    void LogError(DWORD code, const char* context, const char* moduleName) override;

    bool IsEnabled(DWORD mask) const override { return (mask & m_flags) != 0; }
    bool IsFileOpen() const override { return m_file != nullptr; }
    bool SetTimestamps(bool on) override { return m_timestamps.exchange(on); }
    void SetSink(IDisplayErrors* sink) override { m_sink.store(sink); }
    void ClearSink() override { m_sink.store(nullptr); }
    void DebugPrintfArgs(const char* format, std::span<const Arg> args) override;

private:
    // One line: time stamp (when on), the UTF-8 text, CR LF, written with a
    // single write under the lock, so that lines of several threads never mix
    // and each is in the file when the call returns.
    void WriteLine(std::string_view utf8);
    // Under the lock: the line's bytes with its time stamp (when on).
    void WriteLocked(std::string_view utf8);
    void Keep(const char* text);

    HANDLE m_file = nullptr; // set once by the constructor
    std::mutex m_lock;
    const DWORD m_flags;
    std::atomic<bool> m_timestamps{true};
    std::atomic<IDisplayErrors*> m_sink{nullptr};
    std::unique_ptr<RepeatedLines> m_repeats; // under the lock; null: every line is written
};

CLog::CLog(const char* path, bool append, DWORD flags, bool limitRepeats) : m_flags(flags | LOGFLAG_ALWAYS)
{
    if (limitRepeats) m_repeats = std::make_unique<RepeatedLines>();
    if (!path || !*path) return;
    DWORD error = 0;
    {
        std::lock_guard lock(m_lock);
        m_file = OpenLogFile(path, append);
        if (!m_file) {
            char fallback[MAX_PATH];
            if (CopyWithFileExtensionA(fallback, std::size(fallback), path, ".Log2"))
                m_file = OpenLogFile(fallback, append);
        }
        if (m_file)
            WriteBytes(m_file, BuildHeader());
        else
            error = GetLastError();
    }
    if (!m_file) {
        // Shown outside the lock: the box waits for the user.
        char errorText[256];
        FormatErrorText(errorText, std::size(errorText), error, nullptr);
        const std::wstring message = QvPlatform::fmt::Wide(L"Cannot open logfile \"%hs\"\n\"%hs\"", path, errorText);
        MessageBoxW(nullptr, message.c_str(), L"Quorvanta", MB_OK);
    }
}

CLog::~CLog()
{
    if (!m_file) return;
    if (m_repeats) {
        std::lock_guard lock(m_lock);
        for (const std::string& line : m_repeats->Flush())
            WriteLocked(line);
    }
    CloseHandle(m_file);
}

void CLog::WriteLine(std::string_view utf8)
{
    if (!m_file) return;
    std::lock_guard lock(m_lock);
    if (!m_repeats) {
        WriteLocked(utf8);
        return;
    }
    for (const std::string& line : m_repeats->Admit(std::string(utf8), QvPlatform::CurrentClock().MonotonicNanoseconds()))
        WriteLocked(line);
}

void CLog::WriteLocked(std::string_view utf8)
{
    std::string body;
    AppendWithCrLf(body, utf8);
    body += "\r\n";
    // The time is taken under the lock so that the file's lines are in time order.
    WriteBytes(m_file, m_timestamps.load() ? TimePrefix() + body : body);
}

void CLog::Keep(const char* text)
{
    // The sink guards its own data; it is called outside the logger's lock.
    if (IDisplayErrors* sink = m_sink.load()) sink->DisplayError(text ? text : "");
}

void CLog::WriteRaw(const char* text)
{
    if (!m_file) return;
    std::string bytes;
    AppendWithCrLf(bytes, ValidUtf8(text ? text : ""));
    bytes += "\r\n";
    std::lock_guard lock(m_lock);
    WriteBytes(m_file, bytes);
}

void CLog::Write(DWORD mask, const wchar_t* text)
{
    if (IsEnabled(mask)) Write(text);
    if ((mask & LOGFLAG_KEEP) && m_sink.load()) Keep(QvPlatform::WideToUtf8(text ? text : L"").c_str());
}

void CLog::Write(DWORD mask, const char* text)
{
    if (IsEnabled(mask)) Write(text);
    if (mask & LOGFLAG_KEEP) Keep(text);
}

void CLog::Write(const wchar_t* text)
{
    if (m_file) WriteLine(QvPlatform::WideToUtf8(text ? text : L""));
}

void CLog::Write(const char* text)
{
    if (m_file) WriteLine(ValidUtf8(text ? text : ""));
}

void CLog::PrintfArgs(DWORD mask, const char* format, std::span<const Arg> args)
{
    if (IsEnabled(mask)) Write(mask, QvPlatform::fmt::FormatA(format, EscapedArgs(args).Args()).c_str());
}

void CLog::PrintfArgs(const char* format, std::span<const Arg> args)
{
    if (m_file) Write(QvPlatform::fmt::FormatA(format, EscapedArgs(args).Args()).c_str());
}

void CLog::PrintfArgs(DWORD mask, const wchar_t* format, std::span<const Arg> args)
{
    if (IsEnabled(mask)) Write(mask, QvPlatform::fmt::FormatW(format, EscapedArgs(args).Args()).c_str());
}

void CLog::PrintfArgs(const wchar_t* format, std::span<const Arg> args)
{
    if (m_file) Write(QvPlatform::fmt::FormatW(format, EscapedArgs(args).Args()).c_str());
}

void CLog::LogLastError(const char* context, const char* moduleName) { LogError(GetLastError(), context, moduleName); }

void CLog::LogLastError(const wchar_t* context, const char* moduleName)
{
    const DWORD code = GetLastError();
    LogError(code, context ? QvPlatform::WideToUtf8(context).c_str() : nullptr, moduleName);
}

void CLog::LogLastError() { LogError(GetLastError(), nullptr, nullptr); }

void CLog::LogError(DWORD code, const char* context, const char* moduleName)
{
    char errorText[256];
    if (!FormatErrorText(errorText, std::size(errorText), code, moduleName)) errorText[0] = 0;
    // The error text goes in as an argument or as the message itself, never
    // as a format: system and COM texts may hold '%'.
    if (context && *context)
        Printf(LOGFLAG_ERROR, "%s: \"%s\"", context, errorText);
    else
        Write(LOGFLAG_ERROR, errorText);
}

void CLog::DebugPrintfArgs(const char* format, std::span<const Arg> args)
{
    const std::string text = TimePrefix() + QvPlatform::fmt::FormatA(format, args);
    OutputDebugStringA(text.c_str());
}

// ---- creation ---------------------------------------------------------------

ILog* CreateLog(const char* path, bool append, DWORD flags, bool limitRepeats)
{
    return new CLog(path, append, flags, limitRepeats);
}

ILog* CreateLogW(const wchar_t* path, bool append, DWORD flags, bool limitRepeats)
{
    // Narrow text is UTF-8 here, so the path reaches the file system unchanged.
    return CreateLog(path ? QvPlatform::WideToUtf8(path).c_str() : nullptr, append, flags, limitRepeats);
}

// ---- error reporting ----------------------------------------------------------

void TrimTrailingNewlines(char* text)
{
    if (!text) return;
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = 0;
}

char* FormatErrorText(char* buffer, std::size_t size, DWORD code, const char* moduleName)
{
    if (!buffer || size == 0) return nullptr;
    buffer[0] = 0;

    // A module's own texts where it is loaded, the system's otherwise; there
    // are no message tables in modules here, so both end at the system's.
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE module = nullptr;
    if (moduleName && *moduleName && (module = GetModuleHandleA(moduleName))) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    char message[256];
    if (FormatMessageA(flags, module, code, 0, message, std::size(message), nullptr) > 0) {
        if (!QvPlatform::fmt::CopyToBuffer(
                buffer, size, QvPlatform::fmt::Narrow("Error %d (0x%08x) %s", static_cast<int>(code), code, message)))
            return nullptr;
        TrimTrailingNewlines(buffer);
        return buffer;
    }

    wchar_t source[80];
    wchar_t description[120];
    if (!GetComErrorInfoTexts(source, std::size(source), description, std::size(description))) {
        QvPlatform::fmt::CopyToBuffer(buffer, size,
                                      QvPlatform::fmt::Narrow("Error %d (0x%08x)", static_cast<int>(code), code));
    } else {
        const std::string text = QvPlatform::fmt::Narrow("%ls: %ls", source, description);
        if (g_pLog) g_pLog->Write(text.c_str());
        if (size > 202) QvPlatform::fmt::CopyToBuffer(buffer, size, text);
    }
    TrimTrailingNewlines(buffer);
    return buffer;
}

void ReportHResultFailure(HRESULT hr, const wchar_t* context)
{
    if (SUCCEEDED(hr) || !g_pLog || !g_pLog->IsFileOpen()) return;
    g_pLog->Write(QvPlatform::fmt::Wide(L"%ls Error: %x", context, hr).c_str());
}

bool GetComErrorInfoTexts(wchar_t* source, std::size_t sourceSize, wchar_t* description, std::size_t descriptionSize)
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) return false;
    BSTR sourceText = nullptr;
    BSTR descriptionText = nullptr;
    const bool read = info->GetSource(&sourceText) == S_OK && info->GetDescription(&descriptionText) == S_OK;
    if (read) {
        QvPlatform::fmt::CopyToBuffer(source, sourceSize, std::wstring_view(sourceText, SysStringLen(sourceText)));
        QvPlatform::fmt::CopyToBuffer(description, descriptionSize,
                                      std::wstring_view(descriptionText, SysStringLen(descriptionText)));
    }
    SysFreeString(sourceText);
    SysFreeString(descriptionText);
    info->Release();
    return read;
}

bool DisplayRichCommErrorInfo(IUnknown* object, REFIID iid)
{
    if (!object) return false;
    ISupportErrorInfo* support = nullptr;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) || !support)
        return false;
    const bool supported = support->InterfaceSupportsErrorInfo(iid) == S_OK;
    SafeRelease(support);
    IErrorInfo* info = nullptr;
    if (!supported || GetErrorInfo(0, &info) != S_OK) return false;

    bool read = false;
    BSTR source = nullptr;
    if (info->GetSource(&source) == S_OK) {
        if (g_pLog) g_pLog->Printf("DisplayRichCommErrorInfo Source = %ls", source);
        BSTR description = nullptr;
        if (info->GetDescription(&description) == S_OK) {
            if (g_pLog) g_pLog->Printf("DisplayRichCommErrorInfo Description = %ls", description);
            read = true;
        }
        SysFreeString(description);
    }
    SysFreeString(source);
    SafeRelease(info);
    return read;
}

bool CheckComResultWithErrorInfo(HRESULT hr, IUnknown* object, const IID* iid, const char* context)
{
    if (hr == S_OK) return true;
    if (g_pLog && context) g_pLog->Write(context);
    if (object && iid) DisplayRichCommErrorInfo(object, *iid);
    if (g_pLog) {
        if (hr == E_POINTER)
            g_pLog->Write("E_POINTER");
        else if (hr == S_FALSE)
            g_pLog->Write("S_FALSE");
        else {
            char errorText[160];
            if (!FormatErrorText(errorText, std::size(errorText), static_cast<DWORD>(hr), nullptr)) errorText[0] = 0;
            g_pLog->Printf("\"%s\"", errorText);
        }
    }
    return false;
}

bool CheckComResult(HRESULT hr, const char* context)
{
    return CheckComResultWithErrorInfo(hr, nullptr, nullptr, context);
}

} // namespace QvUtils
