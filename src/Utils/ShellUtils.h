// Creation of components by class id, opening a document, program or web
// address with the shell and logging the outcome, the texts of the shell's
// and of HTTP's status codes for log lines, and the WinINet error logging and
// http(s) URL test.
#pragma once

#include "Platform/Win/Com.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/WinTypes.h"

#include <span>
#include <string>

namespace QvUtils {

// Creates a component as CoCreateInstance does. There is no component runtime
// and no registry of in-process servers here: every component of this system
// is a C++ class created directly, so every class id answers as an unknown
// class does (REGDB_E_CLASSNOTREG with *object null; E_POINTER for a null
// out pointer), and the failure is reported with the context
// "QvCoCreateInstance::CoCreateInstance". The fallback that loads an
// in-process server named by the registry after E_ACCESSDENIED has nothing
// to load here and is not built.
HRESULT QvCoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD classContext, REFIID iid, void** object);

// What a launch asks for; the agent's launch parameters carry these members.
struct LaunchOptions {
    bool m_bLaunchFullScreen = false;
};

// Opens the text with the shell's "open" verb and logs the call, the target
// handed to the shell (PrepareShellExecuteTarget) and, for a result of 32 or
// less, "  Error %d ("%s")" with the shell's error text. A text that does
// not begin with a double quote is one target, a path or a (canonicalised)
// address, and reaches its program whole whatever it holds
// (QvPlatform::ShellOpenTarget): the quotes of the logged form are never
// read again. The owner window is not used here (there is no desktop window
// object), and the show command reaches the shell as given.
void CallShellExecute(const char* text, int showCommand);

// CallShellExecute with SW_SHOWMAXIMIZED when options are given and ask for
// full screen, else SW_SHOWNORMAL.
void ShellExecuteTarget(const char* text, const LaunchOptions* options);

// The shell target for a text: a text that starts with a double quote
// unchanged; a URL (IsUrlA) canonicalised with blanks escaped and the query
// and fragment left as they are; any other text between double quotes. *size
// holds the buffer's size in characters; the result is S_OK with *size the
// length written, or E_POINTER with *size the size needed (terminator
// included) when the buffer is too small or null, or the canonicaliser's
// failure; E_INVALIDARG for a null text or size.
HRESULT PrepareShellExecuteTarget(char* buffer, DWORD* size, const char* text);

// The texts of the shell's error results ("??" for any other code) and of the
// HTTP status codes ("?" for any other code).
const char* GetShellExecuteErrorText(int code);
const char* GetHttpStatusText(int code);

// Logs the thread's last error with WinINet's message texts.
void LogWinInetError(const char* context);

// LogWinInetError with a context formatted by printf rules into 2128
// characters; nothing is logged when the context does not fit.
void LogWinInetErrorFormattedArgs(const char* format, std::span<const QvPlatform::fmt::Arg> args);
template <class... A> void LogWinInetErrorFormatted(const char* format, const A&... args)
{
    const QvPlatform::fmt::Arg list[] = {QvPlatform::fmt::Arg(args)..., QvPlatform::fmt::Arg(0)};
    LogWinInetErrorFormattedArgs(format, std::span<const QvPlatform::fmt::Arg>(list, sizeof...(A)));
}

// True when the URL splits as WinINet splits it (scheme, "//", host, optional
// port, path and extra; no component longer than 1023 characters, escapes
// decoded) and its scheme is http or https (without case).
bool IsHttpUrlW(const wchar_t* url);
// The URL converted to wide text (at most 2127 characters kept), then IsHttpUrlW.
bool IsHttpUrlA(const char* url);

} // namespace QvUtils
