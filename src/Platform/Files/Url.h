// The shell's URL functions the system calls: joining a base URL with a
// reference (RFC 3986 section 5) and canonicalising a URL, with Windows'
// buffer contract: *size holds the buffer's size in characters; on success
// it receives the length written (without the terminator) and the result is
// S_OK; when the buffer is too small (or null) the result is E_POINTER and
// *size receives the size needed, terminator included.
//
// Canonical form: the scheme in lower case; in a hierarchical URL ("scheme:/..."),
// backslashes before the query become slashes and "." and ".." segments are
// removed (unless URL_DONT_SIMPLIFY); then characters that cannot stand in a
// URL are escaped as %XX: controls, blank, '"', '<', '>', '^', '`', '{', '|',
// '}' (only the blank with URL_ESCAPE_SPACES_ONLY; nothing after the first
// '?' or '#' with URL_DONT_ESCAPE_EXTRA_INFO). Existing escapes, and
// characters beyond ASCII, are kept. An opaque URL ("mailto:x") is left as it is.
#pragma once

#include "Platform/Win/WinTypes.h"

constexpr DWORD URL_DONT_ESCAPE_EXTRA_INFO = 0x02000000;
constexpr DWORD URL_ESCAPE_SPACES_ONLY = 0x04000000;
constexpr DWORD URL_DONT_SIMPLIFY = 0x08000000;
constexpr DWORD URL_ESCAPE_PERCENT = 0x00001000;

// The reference resolved against the base, then canonicalised with flags.
// The base must have a scheme (E_INVALIDARG otherwise); a reference with a
// scheme of its own stands alone.
HRESULT UrlCombineA(LPCSTR base, LPCSTR relative, LPSTR combined, LPDWORD size, DWORD flags);
HRESULT UrlCombineW(LPCWSTR base, LPCWSTR relative, LPWSTR combined, LPDWORD size, DWORD flags);

HRESULT UrlCanonicalizeA(LPCSTR url, LPSTR canonicalized, LPDWORD size, DWORD flags);
HRESULT UrlCanonicalizeW(LPCWSTR url, LPWSTR canonicalized, LPDWORD size, DWORD flags);
