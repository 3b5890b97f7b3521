/*
 * Joins and canonicalises URLs for the shell functions declared in the header. Each A/W entry
 * point checks its pointers, works on UTF-8 text (the wide forms convert in and out), and hands
 * the result to ReturnUrl for the caller's buffer. Both paths share one pipeline: Parse splits the
 * text into scheme, authority, path, query and fragment, RemoveDotSegments simplifies the path,
 * Compose joins the parts again, and Escape percent-encodes last. During static initialisation the
 * two canonicalise functions are also registered as exports of "shlwapi" for callers that look
 * them up at run time.
 */
#include "Platform/Files/Url.h"

#include "Platform/System/Module.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Works on UTF-8 bytes; the wide forms convert at the boundary.

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of "scheme" before the ':', 0 when the text has none. A URL to be
// canonicalised needs two characters, so that a drive letter is no scheme.
std::size_t SchemeLength(std::string_view text, std::size_t minimum = 1)
{
    // A scheme must start with a letter; anything else, including an empty text or a leading
    // slash, has none.
    if (text.empty() || !IsAlpha(text[0])) return 0;
    std::size_t i = 1;
    while (i < text.size() &&
           (IsAlpha(text[i]) || IsDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    return (i < text.size() && text[i] == ':' && i >= minimum) ? i : 0;
}

// The pieces of a URL as Parse finds them; Compose puts them back in the same order. Query and
// fragment are optional so that an empty "?" or "#" survives a round trip, and hasAuthority keeps
// "//" with an empty authority apart from no authority at all.
struct Url {
    std::string scheme; // without ':'
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    std::optional<std::string> query;    // without '?'
    std::optional<std::string> fragment; // without '#'
};

Url Parse(std::string_view text)
{
    Url url;
    // Parse uses the default minimum, so a one-letter prefix such as "C:" becomes a scheme here;
    // callers that must not take a drive letter for a scheme check with a minimum of 2 first.
    if (const std::size_t scheme = SchemeLength(text)) {
        url.scheme = text.substr(0, scheme);
        text.remove_prefix(scheme + 1);
    }
    // The fragment is cut off before the query is looked for, so a '?' after the '#' stays in the
    // fragment: "a?b#c?d" gives query "b" and fragment "c?d".
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        url.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    // The authority runs from "//" to the next '/', which stays at the front of the path:
    // "//host/a/b" gives authority "host" and path "/a/b", and "//host" alone gives an empty path.
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
        url.hasAuthority = true;
        const auto slash = text.find('/', 2);
        url.authority = text.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    url.path = text;
    return url;
}

// Joins the parts in the order Parse took them apart; an empty scheme writes no "scheme:", and an
// absent query or fragment writes no separator.
std::string Compose(const Url& url)
{
    std::string out;
    if (!url.scheme.empty()) out += url.scheme + ":";
    if (url.hasAuthority) out += "//" + url.authority;
    out += url.path;
    if (url.query) out += "?" + *url.query;
    if (url.fragment) out += "#" + *url.fragment;
    return out;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in)
{
    std::string out;
    while (!in.empty()) {
        // Input is consumed from the front, one rule per round, so the loop always ends; output
        // grows by whole segments and shrinks by one segment at a time.
        if (in.starts_with("../"))
            in.remove_prefix(3);
        else if (in.starts_with("./"))
            in.remove_prefix(2);
        else if (in.starts_with("/./"))
            in.remove_prefix(2);
        else if (in == "/.")
            in = "/";
        else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // "/.." drops the last output segment together with its slash; with no slash in the
            // output, the output is emptied. "/a/b/../c" gives "/a/b", then "/a", then "/a/c".
            const auto slash = out.find_last_of('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..")
            in = {};
        else {
            // One segment moves to the output, with its leading slash if it has one, up to but not
            // including the next slash.
            const std::size_t next = in.find('/', in.front() == '/' ? 1 : 0);
            const std::size_t take = next == std::string_view::npos ? in.size() : next;
            out += in.substr(0, take);
            in.remove_prefix(take);
        }
    }
    return out;
}

// Backslashes written in a Windows style become slashes before the query.
std::string SlashesBeforeQuery(std::string_view text)
{
    std::string out(text);
    // When neither '?' nor '#' occurs, both finds return npos, so the whole text is converted;
    // backslashes after either mark are kept.
    const std::size_t end = std::min(out.find('?'), out.find('#'));
    for (std::size_t i = 0; i < out.size() && i < end; ++i)
        if (out[i] == '\\') out[i] = '/';
    return out;
}

bool IsHierarchical(std::string_view url)
{
    const std::size_t scheme = SchemeLength(url, 2);
    // Hierarchical means a scheme of two or more characters followed at once by a slash or
    // backslash: "file:\\x" is hierarchical, while "mailto:x" and "C:\x" are not.
    return scheme && scheme + 1 < url.size() && (url[scheme + 1] == '/' || url[scheme + 1] == '\\');
}

bool IsUnsafe(unsigned char c, DWORD flags)
{
    // A blank is escaped under any flags, even URL_ESCAPE_SPACES_ONLY.
    if (c == ' ') return true;
    // '%' is tested before URL_ESCAPE_SPACES_ONLY, so URL_ESCAPE_PERCENT escapes it in either
    // mode; without that flag, existing escapes pass through.
    if (c == '%') return flags & URL_ESCAPE_PERCENT;
    if (flags & URL_ESCAPE_SPACES_ONLY) return false;
    // Bytes from 0x80 up never match here, so the UTF-8 sequences of non-ASCII characters are kept
    // as they are.
    if (c < 0x20 || c == 0x7F) return true;
    return std::string_view("\"<>^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string Escape(std::string_view text, DWORD flags)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Once the first '?' or '#' is seen, every later byte counts as extra information; the marks
    // themselves are never unsafe.
    bool extraInfo = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '?' || ch == '#') extraInfo = true;
        const bool escape = !(extraInfo && (flags & URL_DONT_ESCAPE_EXTRA_INFO)) && IsUnsafe(c, flags);
        if (!escape) {
            out += ch;
            continue;
        }
        out += '%';
        // Each escaped byte becomes '%' and two upper-case hex digits, high nibble first: a blank
        // (0x20) becomes "%20", and '<' (0x3C) becomes "%3C".
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

std::string Canonicalize(std::string_view text, DWORD flags)
{
    // With a minimum of 2, a drive path such as "C:\dir" has no scheme, so it is only escaped:
    // there is no slash conversion and no dot removal.
    const std::size_t scheme = SchemeLength(text, 2);
    if (scheme && !IsHierarchical(text)) return std::string(text); // opaque: mailto:, news: ...
    std::string url = scheme ? SlashesBeforeQuery(text) : std::string(text);
    if (scheme) {
        Url parts = Parse(url);
        QvPlatform::MakeLowerInPlace(parts.scheme);
        // Only the path is simplified; authority, query and fragment are recomposed unchanged,
        // apart from the escaping that follows.
        if (!(flags & URL_DONT_SIMPLIFY)) parts.path = RemoveDotSegments(parts.path);
        url = Compose(parts);
    }
    return Escape(url, flags);
}

// RFC 3986 section 5.2.2 (strict: a reference with a scheme stands alone).
std::optional<std::string> Combine(std::string_view baseText, std::string_view relativeText, DWORD flags)
{
    // A base without a scheme of two or more characters gives no result, which the entry points
    // report as E_INVALIDARG.
    if (!SchemeLength(baseText, 2)) return std::nullopt;
    const bool simplify = !(flags & URL_DONT_SIMPLIFY);
    auto dots = [&](const std::string& path) { return simplify ? RemoveDotSegments(path) : path; };
    // An opaque base keeps its backslashes; the reference always has them converted before its
    // query.
    const Url base = Parse(IsHierarchical(baseText) ? SlashesBeforeQuery(baseText) : std::string(baseText));
    const Url ref = Parse(SlashesBeforeQuery(relativeText));

    Url target;
    // A reference with its own scheme replaces the base entirely; only its path is simplified, and
    // its scheme is lowered below.
    if (!ref.scheme.empty()) {
        target = ref;
        target.path = dots(ref.path);
    } else {
        if (ref.hasAuthority) {
            target.hasAuthority = true;
            target.authority = ref.authority;
            target.path = dots(ref.path);
            target.query = ref.query;
        } else {
            // An empty reference path keeps the base path as it stands, without dot removal, and
            // keeps the base query unless the reference has one.
            if (ref.path.empty()) {
                target.path = base.path;
                target.query = ref.query ? ref.query : base.query;
            } else {
                if (ref.path.front() == '/') {
                    target.path = dots(ref.path);
                } else if (base.hasAuthority && base.path.empty()) {
                    target.path = dots("/" + ref.path);
                } else {
                    // Otherwise the reference replaces everything after the base path's last
                    // slash: base "/a/b/c" with "../d" gives "/a/b/../d", simplified to "/a/d". A
                    // base path without a slash leaves the reference path alone.
                    const auto slash = base.path.find_last_of('/');
                    const std::string folder = slash == std::string::npos ? "" : base.path.substr(0, slash + 1);
                    target.path = dots(folder + ref.path);
                }
                target.query = ref.query;
            }
            target.hasAuthority = base.hasAuthority;
            target.authority = base.authority;
        }
        target.scheme = base.scheme;
    }
    // The fragment always comes from the reference, even when the reference has none.
    target.fragment = ref.fragment;
    QvPlatform::MakeLowerInPlace(target.scheme);
    return Escape(Compose(target), flags);
}

// Callers that look the function up at run time (as newer shell functions
// are) find it in "shlwapi"; linking this file offers it.
const bool g_offered = [] {
    // The lambda runs during the dynamic initialisation of this file's globals, so the exports are
    // registered whenever this file is linked in.
    QvPlatform::RegisterExport("shlwapi", "UrlCanonicalizeW", reinterpret_cast<FARPROC>(&UrlCanonicalizeW));
    QvPlatform::RegisterExport("shlwapi", "UrlCanonicalizeA", reinterpret_cast<FARPROC>(&UrlCanonicalizeA));
    return true;
}();

template <class Ch> HRESULT ReturnUrl(const std::basic_string<Ch>& text, Ch* out, LPDWORD size)
{
    if (!size) return E_INVALIDARG;
    // The buffer must hold the text and its terminator, so *size must exceed the length. For a
    // five-character result, *size 5 gives E_POINTER and sets *size to 6; *size 6 copies the text
    // and sets *size to 5.
    if (!out || *size <= text.size()) {
        *size = static_cast<DWORD>(text.size() + 1);
        return E_POINTER;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    *size = static_cast<DWORD>(text.size());
    return S_OK;
}

} // namespace

HRESULT UrlCombineA(LPCSTR base, LPCSTR relative, LPSTR combined, LPDWORD size, DWORD flags)
{
    if (!base || !relative || !size) return E_INVALIDARG;
    const auto result = Combine(base, relative, flags);
    // A failed combine returns E_INVALIDARG and leaves *size untouched.
    return result ? ReturnUrl(*result, combined, size) : E_INVALIDARG;
}

HRESULT UrlCombineW(LPCWSTR base, LPCWSTR relative, LPWSTR combined, LPDWORD size, DWORD flags)
{
    if (!base || !relative || !size) return E_INVALIDARG;
    // Both inputs become UTF-8 for Combine and the result becomes wide again, so *size counts wide
    // characters of the converted result.
    const auto result = Combine(QvPlatform::WideToUtf8(base), QvPlatform::WideToUtf8(relative), flags);
    return result ? ReturnUrl(QvPlatform::Utf8ToWide(*result), combined, size) : E_INVALIDARG;
}

HRESULT UrlCanonicalizeA(LPCSTR url, LPSTR canonicalized, LPDWORD size, DWORD flags)
{
    if (!url || !size) return E_INVALIDARG;
    return ReturnUrl(Canonicalize(url, flags), canonicalized, size);
}

HRESULT UrlCanonicalizeW(LPCWSTR url, LPWSTR canonicalized, LPDWORD size, DWORD flags)
{
    if (!url || !size) return E_INVALIDARG;
    return ReturnUrl(QvPlatform::Utf8ToWide(Canonicalize(QvPlatform::WideToUtf8(url), flags)), canonicalized, size);
}
