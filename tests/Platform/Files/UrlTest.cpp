/*
 * Checks the URL helpers against the reference-resolution examples of RFC 3986 section 5.4,
 * against references written on Windows, and against flags, failure results and buffer sizing. It
 * also checks that UrlCanonicalizeW can be looked up in shlwapi.dll at run time. Two local
 * wrappers call the narrow functions into a fixed buffer and turn any result other than S_OK into
 * the text "hr " plus the number. An expected value can therefore be either a URL or a failure
 * code, compared with one EXPECT_EQ.
 */
#include "Platform/Files/Url.h"
#include "Platform/System/Module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// On success, the count written back must equal the string's length without its terminator. The
// check runs inside the helper, so every call through Combine repeats it. A flags value of 0 asks
// for the default combine, which simplifies dot segments.
std::string Combine(const char* base, const char* relative, DWORD flags = 0)
{
    char out[2084];
    DWORD size = sizeof out;
    const HRESULT hr = UrlCombineA(base, relative, out, &size, flags);
    // A failure returns before the length check, so that check only ever applies to a written URL.
    if (hr != S_OK) return "hr " + std::to_string(hr);
    EXPECT_EQ(size, std::char_traits<char>::length(out));
    return out;
}

// Unlike Combine, this wrapper does not check the count written back; the size results of
// UrlCanonicalizeA are tested directly further down.
std::string Canonical(const char* url, DWORD flags)
{
    char out[2084];
    DWORD size = sizeof out;
    const HRESULT hr = UrlCanonicalizeA(url, out, &size, flags);
    return hr == S_OK ? std::string(out) : "hr " + std::to_string(hr);
}

} // namespace

TEST(UrlCombine, ResolvesReferencesAsRfc3986Section5_4)
{
    // The base has a parameter and a query, so the table shows which parts of the base each kind
    // of reference keeps and which it replaces.
    const char* base = "http://a/b/c/d;p?q";
    const struct {
        const char* relative;
        const char* result;
    } cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
    };
    // The streamed reference names the failing row, since the loop otherwise reports only the two
    // URLs.
    for (const auto& c : cases)
        EXPECT_EQ(Combine(base, c.relative), c.result) << "'" << c.relative << "'";
}

TEST(UrlCombine, ChannelStyleReferencesFlagsAndFailures)
{
    // Windows-written references: backslashes are separators, blanks get escaped.
    EXPECT_EQ(Combine("http://srv/ch/main.chn", "..\\img\\my photo.jpg"), "http://srv/img/my%20photo.jpg");
    // The scheme is lower-cased. The base's last segment "api" has no trailing slash, so it is
    // replaced rather than kept.
    EXPECT_EQ(Combine("HTTP://srv/api", "control.php?domainId=AB"), "http://srv/control.php?domainId=AB");
    // With the trailing slash, "api/" stays. Under URL_DONT_SIMPLIFY, the next case shows that
    // "../" and "./" are copied through untouched.
    EXPECT_EQ(Combine("http://srv/api/", "control.php?domainId=AB", URL_DONT_SIMPLIFY),
              "http://srv/api/control.php?domainId=AB");
    EXPECT_EQ(Combine("http://srv/api/", "../x/./y", URL_DONT_SIMPLIFY), "http://srv/api/../x/./y");
    EXPECT_EQ(Combine("http://srv", "page.htm"), "http://srv/page.htm");
    // An absolute reference replaces the base whole, scheme included.
    EXPECT_EQ(Combine("ftp://srv/a/", "https://other/b"), "https://other/b");
    EXPECT_EQ(Combine("file:///home/u/ch/x.chn", "pics/a.png"), "file:///home/u/ch/pics/a.png");
    // A base without a scheme is not a URL to join.
    EXPECT_EQ(Combine("www.example.com/dir/", "x"), "hr " + std::to_string(E_INVALIDARG));
    EXPECT_EQ(Combine("C:\\dir\\", "x"), "hr " + std::to_string(E_INVALIDARG));

    DWORD size = 5;
    char small[5];
    EXPECT_EQ(UrlCombineA("http://a/", "bc", small, &size, 0), E_POINTER);
    EXPECT_EQ(size, 12u); // "http://a/bc" and its terminator
    // A buffer of exactly the needed 12 succeeds. On success, size becomes the length without the
    // terminator, 11.
    char exact[12];
    size = sizeof exact;
    EXPECT_EQ(UrlCombineA("http://a/", "bc", exact, &size, 0), S_OK);
    EXPECT_EQ(size, 11u);
    EXPECT_STREQ(exact, "http://a/bc");
    EXPECT_EQ(UrlCombineA(nullptr, "x", exact, &size, 0), E_INVALIDARG);

    // The wide form counts size in wchar_t. Non-ASCII letters pass through unescaped, and only the
    // blank becomes %20.
    wchar_t wide[64];
    size = 64;
    EXPECT_EQ(UrlCombineW(L"https://srv/straße/", L"bild ü.png", wide, &size, 0), S_OK);
    EXPECT_STREQ(wide, L"https://srv/straße/bild%20ü.png");
}

TEST(UrlCanonicalize, FlagsTheSystemPasses)
{
    const char* url = "http://srv/a b/c.htm?x=a b#f g";
    // URL_DONT_ESCAPE_EXTRA_INFO leaves everything from the "?" on as it is, so only the blank in
    // the path is escaped. Without that flag, the query and fragment blanks are escaped too.
    EXPECT_EQ(Canonical(url, URL_ESCAPE_SPACES_ONLY | URL_DONT_ESCAPE_EXTRA_INFO), "http://srv/a%20b/c.htm?x=a b#f g");
    EXPECT_EQ(Canonical(url, URL_ESCAPE_SPACES_ONLY), "http://srv/a%20b/c.htm?x=a%20b#f%20g");
    EXPECT_EQ(Canonical(url, 0), "http://srv/a%20b/c.htm?x=a%20b#f%20g");
    // With flags 0, the characters < > | and " are escaped. URL_ESCAPE_SPACES_ONLY leaves them, as
    // the next case shows.
    EXPECT_EQ(Canonical("http://srv/<x>|\"y\"", 0), "http://srv/%3Cx%3E%7C%22y%22");
    EXPECT_EQ(Canonical("http://srv/<x>", URL_ESCAPE_SPACES_ONLY), "http://srv/<x>");
    // The scheme is lower-cased but the host keeps its case, and "./" and "b/.." are removed to
    // leave "a/c".
    EXPECT_EQ(Canonical("HTTP://Srv/a/./b/../c", 0), "http://Srv/a/c");
    EXPECT_EQ(Canonical("http://srv/a/./b/../c", URL_DONT_SIMPLIFY), "http://srv/a/./b/../c");
    // Backslashes before the query become slashes; the one inside the query is kept.
    EXPECT_EQ(Canonical("http:\\\\srv\\a\\b?q=\\", 0), "http://srv/a/b?q=\\");
    EXPECT_EQ(Canonical("http://srv/already%20escaped", 0), "http://srv/already%20escaped");
    // An existing %20 is not escaped again. A bare "%" becomes %25 only when URL_ESCAPE_PERCENT is
    // given.
    EXPECT_EQ(Canonical("http://srv/100%", URL_ESCAPE_PERCENT), "http://srv/100%25");
    EXPECT_EQ(Canonical("mailto:a b@example.com", 0), "mailto:a b@example.com"); // opaque: as it is
    EXPECT_EQ(Canonical("www.example.com/a b", 0x06000000), "www.example.com/a%20b");

    DWORD size = 4;
    char small[4];
    EXPECT_EQ(UrlCanonicalizeA("http://x", small, &size, 0), E_POINTER);
    EXPECT_EQ(size, 9u);
    wchar_t wide[64];
    size = 64;
    EXPECT_EQ(UrlCanonicalizeW(L"http://srv/ä b", wide, &size, 0x06000000), S_OK);
    EXPECT_STREQ(wide, L"http://srv/ä%20b");
    EXPECT_EQ(size, 16u);
}

TEST(UrlCanonicalize, IsOfferedToCallersThatLookItUpAtRunTime)
{
    // The module is loaded by name and the function fetched by its exported name, as a caller
    // resolving it at run time would. The Canonicalize type must match UrlCanonicalizeW's
    // parameters for the call through fn to be valid.
    const HMODULE shlwapi = LoadLibraryA("shlwapi.dll");
    ASSERT_NE(shlwapi, nullptr);
    using Canonicalize = HRESULT (*)(LPCWSTR, LPWSTR, LPDWORD, DWORD);
    const auto fn = reinterpret_cast<Canonicalize>(GetProcAddress(shlwapi, "UrlCanonicalizeW"));
    ASSERT_NE(fn, nullptr);
    wchar_t out[32];
    DWORD size = 32;
    EXPECT_EQ(fn(L"http://x/a b", out, &size, 0), S_OK);
    EXPECT_STREQ(out, L"http://x/a%20b");
    FreeLibrary(shlwapi);
}
