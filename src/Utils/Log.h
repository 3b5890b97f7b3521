// The process-wide logger. One global pointer, g_pLog, is null while no
// logger exists; every call site tests it. Messages carry a 32-bit category
// mask; a message is written when its mask shares a bit with the logger's.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/Com.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/WinTypes.h"

#include <cstddef>
#include <span>

namespace QvUtils {

constexpr DWORD LOGFLAG_REPLICATOR = 0x1;
constexpr DWORD LOGFLAG_MCI = 0x2;
constexpr DWORD LOGFLAG_SHOW_HIDE = 0x4;
constexpr DWORD LOGFLAG_POWERMANAGEMENT = 0x8;
constexpr DWORD LOGFLAG_WALLPAPER_LOCK_SCREEN = 0x10;
constexpr DWORD LOGFLAG_RENDERING = 0x20;
constexpr DWORD LOGFLAG_VEYRAND = 0x40;
constexpr DWORD LOGFLAG_TOASTNOTIFICATION = 0x80;
constexpr DWORD LOGFLAG_SCALING = 0x10000;
constexpr DWORD LOGFLAG_DISPLAYSLIDE_PROGFLOW = 0x20000;
constexpr DWORD LOGFLAG_AFTERSCALING = 0x40000;
constexpr DWORD LOGFLAG_REENTRANCE = 0x80000;
constexpr DWORD LOGFLAG_INTERACTION_PLAYER_SAVER = 0x200000;
constexpr DWORD LOGFLAG_TIMING = 0x400000;
constexpr DWORD LOGFLAG_STATE_TRANSITIONS = 0x1000000;
constexpr DWORD LOGFLAG_QV_MESSAGES = 0x4000000;
constexpr DWORD LOGFLAG_FUNCTIONS_ADDED_AFTER_W95 = 0x20000000;
constexpr DWORD LOGFLAG_KEEP = 0x40000000;
// Always set in the logger's own mask: a message carrying it always passes.
constexpr DWORD LOGFLAG_ALWAYS = 0x80000000;
// Errors: always written, and handed to the sink.
constexpr DWORD LOGFLAG_ERROR = 0xC0000000;

// A sink for error texts to be shown to the viewer.
class IDisplayErrors {
public:
    virtual void DisplayError(const char* text) = 0;
    // False when the implementation keeps no texts; otherwise the kept texts,
    // each followed by CR LF.
    virtual bool GetErrors(CStringA& texts) = 0;
    virtual ~IDisplayErrors() = default;
};

// The logger. Printf tests the mask (or, without one, that the file is
// open) before it formats anything, so a masked message costs one test. Its
// text arguments are written with their control characters escaped
// (QvPlatform::EscapeControlCharacters): text from outside, passed as an
// argument as it always is, never breaks a line of the log or forges one.
class ILog {
public:
    using Arg = QvPlatform::fmt::Arg;

    // The text and a line break, no time stamp, no mask test.
    virtual void WriteRaw(const char* text) = 0;
    // A line when mask shares a bit with the logger's. A mask with
    // LOGFLAG_KEEP also hands the text to the sink, even when the line itself
    // is masked out (Printf, which tests the mask first, does not get there).
    virtual void Write(DWORD mask, const wchar_t* text) = 0;
    virtual void Write(DWORD mask, const char* text) = 0;
    // A line, without a mask test.
    virtual void Write(const wchar_t* text) = 0;
    virtual void Write(const char* text) = 0;

    virtual void PrintfArgs(DWORD mask, const char* format, std::span<const Arg> args) = 0;
    virtual void PrintfArgs(const char* format, std::span<const Arg> args) = 0;
    virtual void PrintfArgs(DWORD mask, const wchar_t* format, std::span<const Arg> args) = 0;
    virtual void PrintfArgs(const wchar_t* format, std::span<const Arg> args) = 0;

    // LogError with the thread's last error code.
    virtual void LogLastError(const char* context, const char* moduleName) = 0;
    virtual void LogLastError(const wchar_t* context, const char* moduleName) = 0;
    virtual void LogLastError() = 0;
    // "<context>: "<error text>"" (or the error text alone without a
    // context) with LOGFLAG_ERROR, so that it always reaches the file and
    // the sink; the error text is FormatErrorText's.
    virtual void LogError(DWORD code, const char* context, const char* moduleName) = 0;

    virtual bool IsEnabled(DWORD mask) const = 0;
    // False for a logger without a file; unmasked writes then do nothing.
    virtual bool IsFileOpen() const = 0;
    virtual bool SetTimestamps(bool on) = 0;
    virtual void SetSink(IDisplayErrors* sink) = 0;
    virtual void ClearSink() = 0;
    virtual void DebugPrintfArgs(const char* format, std::span<const Arg> args) = 0;
    virtual ~ILog() = default;

    template <class... A> void Printf(DWORD mask, const char* format, const A&... args)
    {
        if (!IsEnabled(mask)) return;
        const Arg list[] = {Arg(args)..., Arg(0)};
        PrintfArgs(mask, format, std::span<const Arg>(list, sizeof...(A)));
    }
    template <class... A> void Printf(const char* format, const A&... args)
    {
        if (!IsFileOpen()) return;
        const Arg list[] = {Arg(args)..., Arg(0)};
        PrintfArgs(format, std::span<const Arg>(list, sizeof...(A)));
    }
    template <class... A> void Printf(DWORD mask, const wchar_t* format, const A&... args)
    {
        if (!IsEnabled(mask)) return;
        const Arg list[] = {Arg(args)..., Arg(0)};
        PrintfArgs(mask, format, std::span<const Arg>(list, sizeof...(A)));
    }
    template <class... A> void Printf(const wchar_t* format, const A&... args)
    {
        if (!IsFileOpen()) return;
        const Arg list[] = {Arg(args)..., Arg(0)};
        PrintfArgs(format, std::span<const Arg>(list, sizeof...(A)));
    }
    template <class... A> void DebugPrintf(const char* format, const A&... args)
    {
        const Arg list[] = {Arg(args)..., Arg(0)};
        DebugPrintfArgs(format, std::span<const Arg>(list, sizeof...(A)));
    }
};

} // namespace QvUtils

// The process's logger, or null.
extern QvUtils::ILog* g_pLog;

namespace QvUtils {

// ---- creation ---------------------------------------------------------------

// A new logger on the file at path (UTF-8 with a byte-order mark when new,
// CR LF line ends, a header block at each opening), appending to it or
// starting it anew. flags is the category mask; bit 0x80000000 is always
// added. A null or empty path gives a logger without a file: the mask, the
// sink and DebugPrintf still work. A file that cannot be opened falls back to
// the same name with the extension ".Log2", and when that fails too the user
// is told in a message box and the logger has no file. The caller owns it.
// With limitRepeats, a line whose text was written again and again passes
// the first few times a minute (Platform/Time/RateWindow.h); how many more
// were held back is written ("Log: <n> more lines "<text>" were not
// written") before a line once that minute has ended, and when the logger
// closes.
ILog* CreateLog(const char* path, bool append, DWORD flags, bool limitRepeats = false);
ILog* CreateLogW(const wchar_t* path, bool append, DWORD flags, bool limitRepeats = false);

// ---- error reporting ----------------------------------------------------------

// The text of a Windows error code in buffer: "Error <code> (0x<code>) <message>"
// with the message of the named module when it is loaded, else the system's;
// without a message, the thread's COM error information ("<source>:
// <description>", also logged; the buffer stays empty when size is 202 or
// less), or else "Error <code> (0x<code>)". Trailing CR and LF are removed.
// Returns buffer, or null when a text with a message does not fit.
char* FormatErrorText(char* buffer, std::size_t size, DWORD code, const char* moduleName);

// Removes every CR and LF at the end of the text, in place.
void TrimTrailingNewlines(char* text);

// Logs "<context> Error: <hr in hex>" for a failure code; nothing for success.
void ReportHResultFailure(HRESULT hr, const wchar_t* context);

// True only for S_OK. Otherwise logs the context, the object's error
// information (when object and iid are given) and the code's text, and
// returns false.
bool CheckComResultWithErrorInfo(HRESULT hr, IUnknown* object, const IID* iid, const char* context);
bool CheckComResult(HRESULT hr, const char* context);

// Logs the source and description of the thread's COM error information when
// the object says that calls through iid leave some. True when both were read.
bool DisplayRichCommErrorInfo(IUnknown* object, REFIID iid);

// Takes the thread's COM error information and copies its source and
// description (truncated) into the buffers. True when both were read.
bool GetComErrorInfoTexts(wchar_t* source, std::size_t sourceSize, wchar_t* description, std::size_t descriptionSize);

// Releases the interface when set and clears the pointer; the count left, or 0.
template <class T> ULONG SafeRelease(T*& object)
{
    if (!object) return 0;
    const ULONG left = object->Release();
    object = nullptr;
    return left;
}

} // namespace QvUtils
