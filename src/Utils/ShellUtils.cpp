/*
 * Opens documents, programs and web addresses with the shell, turns the shell's and HTTP's numeric
 * codes into log texts, and tests whether a text is an http(s) URL. CallShellExecute builds its
 * target through PrepareShellExecuteTarget. If that reports E_POINTER, it grows the buffer to the
 * reported size and prepares once more. It then hands a text quoted by its writer to ShellExecuteA
 * and any other text to QvPlatform::ShellOpenTarget, logging each step whenever g_pLog exists.
 * IsHttpUrlW splits the URL by hand into scheme, "//", user info, host, port, path and extra, and
 * measures every component by its decoded length.
 */
#include "Utils/ShellUtils.h"

#include "Platform/Files/ShellExecute.h"
#include "Platform/Files/Url.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace QvUtils {

namespace {

// A numeric code with its log text; Lookup scans the two tables below by code.
struct CodeText {
    int code;
    const char* text;
};

// Shell results of 32 or less with their texts, read by GetShellExecuteErrorText.
constexpr CodeText kShellErrors[] = {
    {0, "The operating system is out of memory or resources"},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied access to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .exe file is invalid (non-Microsoft Win32\u00AE .exe or error in .exe image)."},
    {26, "A sharing violation occurred."},
    {27, "The file name association is incomplete or invalid."},
    {28, "The DDE transaction could not be completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE transactions were being "
         "processed."},
    {31, "There is no application associated with the given file name extension. This error will also be returned if "
         "you attempt to print a file that is not printable."},
    {32, "The specified dynamic-link library (DLL) was not found."},
};

// HTTP status codes with their texts; a code not listed here, such as 308, gives "?" from
// GetHttpStatusText.
constexpr CodeText kHttpStatus[] = {
    {100, "OK to continue with request"},
    {101, "server has switched protocols in upgrade header"},
    {200, "request completed"},
    {201, "object created, reason = new URI"},
    {202, "async completion (TBS)"},
    {203, "partial completion"},
    {204, "no info to return"},
    {205, "request completed, but clear form"},
    {206, " partial GET fulfilled"},
    {300, "server couldn't decide what to return"},
    {301, "object permanently moved"},
    {302, "object temporarily moved"},
    {303, "redirection w/ new access method"},
    {304, "if-modified-since was not modified"},
    {305, "redirection to proxy, location header specifies proxy to use"},
    {307, "HTTP/1.1: keep same verb"},
    {400, "invalid syntax"},
    {401, "access denied"},
    {402, "payment required"},
    {403, "request forbidden"},
    {404, "object not found"},
    {405, "method is not allowed"},
    {406, "no response acceptable to client found"},
    {407, "proxy authentication required"},
    {408, "server timed out waiting for request"},
    {409, "user should resubmit with more info"},
    {410, "the resource is no longer available"},
    {411, "the server refused to accept request w/o a length"},
    {412, "precondition given in request failed"},
    {413, "request entity was too large"},
    {414, "request URI too long"},
    {415, "unsupported media type"},
    {449, "retry after doing the appropriate action."},
    {500, "internal server error"},
    {501, "required not supported"},
    {502, "error response received from gateway"},
    {503, "temporarily overloaded"},
    {504, "timed out waiting for gateway"},
    {505, "HTTP version not supported"},
};

// Scans the table in order and returns the text of the first entry with an equal code, or the
// given fallback when none matches.
template <std::size_t N> const char* Lookup(const CodeText (&table)[N], int code, const char* unknown)
{
    for (const CodeText& entry : table)
        if (entry.code == code) return entry.text;
    return unknown;
}

// WinINet's components are split into buffers of this many characters.
constexpr std::size_t kUrlComponentSize = 1024;
// The conversion buffer of the narrow form.
constexpr std::size_t kUrlConversionSize = 2128;

// Only A to Z are lowered, so other letters must match exactly; "HTTPS" equals "https", and texts
// of different length fail at once.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](wchar_t c) {
            return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// The length of a component once its %XX escapes are decoded.
std::size_t DecodedLength(std::wstring_view text)
{
    std::size_t length = 0;
    // Each turn counts one decoded character: a '%' followed by two hex digits consumes three
    // characters, anything else one. "a%20b" gives 3, and a trailing "%4" counts as two
    // characters.
    for (std::size_t i = 0; i < text.size(); ++length)
        i += (text[i] == L'%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) ? 3 : 1;
    return length;
}

// Up to 1023 decoded characters fit; 1024 or more do not.
bool FitsComponent(std::wstring_view text) { return DecodedLength(text) < kUrlComponentSize; }

} // namespace

HRESULT QvCoCreateInstance(REFCLSID, IUnknown*, DWORD, REFIID, void** object)
{
    // The out pointer is cleared before the failure is returned, so a caller sees null rather than
    // a stale value; the class id, outer object and context play no part.
    if (!object) return E_POINTER;
    *object = nullptr;
    const HRESULT hr = REGDB_E_CLASSNOTREG;
    ReportHResultFailure(hr, L"QvCoCreateInstance::CoCreateInstance");
    return hr;
}

HRESULT PrepareShellExecuteTarget(char* buffer, DWORD* size, const char* text)
{
    if (!size || !text) return E_INVALIDARG;
    // A text that already starts with '"' is never tried as a URL. A URL's result and size come
    // straight from UrlCanonicalizeA.
    if (text[0] != '"' && IsUrlA(text))
        return UrlCanonicalizeA(text, buffer, size, URL_ESCAPE_SPACES_ONLY | URL_DONT_ESCAPE_EXTRA_INFO);
    // C:\a b.txt becomes "C:\a b.txt", two characters longer.
    const std::string target = text[0] == '"' ? std::string(text) : "\"" + std::string(text) + "\"";
    // The buffer must hold the target and its terminator: a 12-character target needs *size of at
    // least 13, else *size becomes 13 and E_POINTER is returned.
    if (!buffer || *size <= target.size()) {
        *size = static_cast<DWORD>(target.size() + 1);
        return E_POINTER;
    }
    std::memcpy(buffer, target.c_str(), target.size() + 1);
    *size = static_cast<DWORD>(target.size());
    return S_OK;
}

void CallShellExecute(const char* text, int showCommand)
{
    // A null text is read as the empty text, so strlen and the log line stay defined.
    if (!text) text = "";
    if (g_pLog) g_pLog->Printf("CallShellExecute(\"%s\", nCmdShow=%d)", text, showCommand);

    // The target is prepared in the text's length plus 80 characters; a URL
    // whose escaped blanks need more gets the size the canonicaliser asks for.
    std::vector<char> target(std::strlen(text) + 80);
    DWORD size = static_cast<DWORD>(target.size());
    HRESULT hr = PrepareShellExecuteTarget(target.data(), &size, text);
    // Only one retry is made; a second failure of any kind falls through to the empty target
    // below.
    if (hr == E_POINTER) {
        target.resize(size);
        hr = PrepareShellExecuteTarget(target.data(), &size, text);
    }
    // On failure the logged and quoted target is the empty text.
    if (FAILED(hr)) target.assign(1, '\0');

    if (g_pLog) g_pLog->Printf("  ShellExecute(lpOperation=\"open\", lpFile=%s)", target.data());
    // The quotes put around a path are what the Windows shell reads, where
    // no name holds a '"'. Here one may: the path goes over as the one
    // target it is, so a quote in it cannot split off a program to run.
    // A text quoted by its writer is the shell's to read, as written.
    const bool quotedByWriter = text[0] == '"';
    // A URL goes to the shell in its canonical form; any other text goes as written, without the
    // added quotes, since ShellOpenTarget passes it as one target.
    const std::string whole = IsUrlA(text) ? std::string(target.data()) : std::string(text);
    const HINSTANCE started = quotedByWriter
                                  ? ShellExecuteA(nullptr, "open", target.data(), "", nullptr, showCommand)
                                  : QvPlatform::ShellOpenTarget(nullptr, "open", FAILED(hr) ? std::string() : whole, "", showCommand);
    const INT_PTR result = reinterpret_cast<INT_PTR>(started);
    // Results of 32 or less are the shell's error codes; the handle value is read as an integer
    // for the lookup.
    if (result <= 32 && g_pLog)
        g_pLog->Printf("  Error %d (\"%s\")", static_cast<int>(result),
                       GetShellExecuteErrorText(static_cast<int>(result)));
}

void ShellExecuteTarget(const char* text, const LaunchOptions* options)
{
    CallShellExecute(text, options && options->m_bLaunchFullScreen ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

const char* GetShellExecuteErrorText(int code) { return Lookup(kShellErrors, code, "??"); }

const char* GetHttpStatusText(int code) { return Lookup(kHttpStatus, code, "?"); }

void LogWinInetError(const char* context)
{
    // Nothing is logged before the log exists.
    if (g_pLog) g_pLog->LogLastError(context, "WinInet.dll");
}

void LogWinInetErrorFormattedArgs(const char* format, std::span<const QvPlatform::fmt::Arg> args)
{
    if (!format) return;
    const std::string context = QvPlatform::fmt::FormatA(format, args);
    // A context of 2128 characters or more is dropped whole rather than cut; 2127 is the longest
    // that is logged.
    if (context.size() >= kUrlConversionSize) return;
    LogWinInetError(context.c_str());
}

bool IsHttpUrlW(const wchar_t* url)
{
    if (!url) return false;
    const std::wstring_view text(url);
    const std::size_t colon = text.find(L':');
    // The scheme ends at the first ':'; a text starting with ':' has no scheme and fails.
    if (colon == std::wstring_view::npos || colon == 0) return false;
    const std::wstring_view scheme = text.substr(0, colon);
    if (!EqualsNoCase(scheme, L"http") && !EqualsNoCase(scheme, L"https")) return false;

    std::wstring_view rest = text.substr(colon + 1);
    // "//" must follow the colon directly, so "http:/x" fails.
    if (rest.size() < 2 || rest[0] != L'/' || rest[1] != L'/') return false;
    rest.remove_prefix(2);
    // The authority ends at the first '/', '?' or '#'; whatever follows is path and extra.
    const std::size_t authorityEnd = rest.find_first_of(L"/?#");
    std::wstring_view authority = rest.substr(0, authorityEnd);
    const std::wstring_view pathAndExtra =
        authorityEnd == std::wstring_view::npos ? std::wstring_view() : rest.substr(authorityEnd);

    // The last '@' ends the user info, which splits at its first ':' into a name and a password,
    // each measured alone.
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
        const std::wstring_view userInfo = authority.substr(0, at);
        const std::size_t separator = userInfo.find(L':');
        if (!FitsComponent(userInfo.substr(0, separator))) return false;
        if (separator != std::wstring_view::npos && !FitsComponent(userInfo.substr(separator + 1))) return false;
        authority.remove_prefix(at + 1);
    }
    std::wstring_view host = authority;
    if (const std::size_t portColon = authority.rfind(L':');
        portColon != std::wstring_view::npos && authority.find(L']', portColon) == std::wstring_view::npos) {
        host = authority.substr(0, portColon);
        const std::wstring_view port = authority.substr(portColon + 1);
        unsigned long value = 0;
        // The port may hold digits only and is checked after each digit, so it never grows past
        // 65535; an empty port, as in "host:", passes.
        for (wchar_t c : port) {
            if (c < L'0' || c > L'9') return false;
            value = value * 10 + static_cast<unsigned long>(c - L'0');
            if (value > 65535) return false;
        }
    }
    if (host.empty() || !FitsComponent(host)) return false;

    // The path and the extra part (from the first '?' or '#', that character included) are
    // measured separately.
    const std::size_t extraStart = pathAndExtra.find_first_of(L"?#");
    if (!FitsComponent(pathAndExtra.substr(0, extraStart))) return false;
    if (extraStart != std::wstring_view::npos && !FitsComponent(pathAndExtra.substr(extraStart))) return false;
    return true;
}

bool IsHttpUrlA(const char* url)
{
    if (!url) return false;
    // The narrow text is read as UTF-8.
    std::wstring wide = QvPlatform::Utf8ToWide(url);
    // An over-long URL is judged on its first 2127 wide characters only.
    if (wide.size() >= kUrlConversionSize) wide.resize(kUrlConversionSize - 1);
    return IsHttpUrlW(wide.c_str());
}

} // namespace QvUtils
