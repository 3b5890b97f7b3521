/*
 * Implements the transfer helpers declared in TransferHelpers.h. CrackUrl splits a URL into
 * UrlComponents, and RequestUrl and RequestObject build addresses back from them. The copy, date
 * and availability helpers share one routing rule: a plain path or a "file:" URL for this machine
 * goes to the file system, and any other URL goes to the IFileCopier, with no transport work when
 * the copier is null. CompareFiles and GetFileOrUrlTimes feed CompareFileTimes, and
 * IsHtmlErrorPage sniffs the head of a downloaded file for an HTML page.
 */
#include "Common/update/TransferHelpers.h"

#include "Platform/Files/FileApi.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/TimeUtils.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace QvReplicationUtils {

namespace {

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return QvPlatform::CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Gives the digit's value, or -1 for a character that is not a hex digit; callers test for >= 0.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// %XX sequences become bytes and the bytes are read as UTF-8; other
// characters stay as they are.
std::wstring DecodeEscapes(std::wstring_view text)
{
    // Decoded bytes collect in bytes and are converted together, so "%C3%A9" becomes the single
    // character é rather than two separate Latin-1 characters.
    std::wstring out;
    std::string bytes;
    // Flushing before each literal character keeps the output in order, as in "a%20b", which gives
    // "a", " ", "b".
    auto flush = [&] {
        out += QvPlatform::Utf8ToWide(bytes);
        bytes.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
            continue;
        }
        // A '%' without two hex digits after it reaches this point and is kept literally, as in
        // "%zz".
        flush();
        out += text[i];
    }
    flush();
    return out;
}

void LogCrackFailure(const wchar_t* url, const char* reason)
{
    if (!g_pLog) return;
    const std::string address = QvUtils::StripUrlUserInfo(QvPlatform::WideToUtf8(url ? url : L""));
    g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "InternetCrackUrl(\"%s\"): %s", address, reason);
}

// The default port of each scheme; "file" has none, so its port stays 0.
struct SchemeInfo {
    const wchar_t* name;
    int number;
    WORD port;
};
// CrackUrl compares the scheme text with these names without regard to case, so "HTTP" matches
// "http".
constexpr SchemeInfo kSchemes[] = {
    {L"ftp", kSchemeFtp, 21}, {L"http", kSchemeHttp, 80}, {L"https", kSchemeHttps, 443}, {L"file", kSchemeFile, 0}};

// Every number other than ftp and https, "file" and the unknown number included, gives "http".
const char* SchemeText(int number)
{
    switch (number) {
    case kSchemeFtp: return "ftp";
    case kSchemeHttps: return "https";
    default: return "http";
    }
}

bool IsHexDigit(char c) { return HexValue(static_cast<wchar_t>(c)) >= 0; }

// Bytes a request line cannot carry become %XX; an existing escape stays.
std::string EscapeForRequest(std::string_view utf8)
{
    // Besides these, every byte at or below 0x20, every byte at or above 0x7F, and any lone '%'
    // are escaped as well.
    static const std::string_view kUnsafe = " \"<>\\^`{|}";
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // "%41" passes unchanged, so a path that is already escaped is not escaped a second time;
        // "%zz" becomes "%25zz".
        const bool escapeOfItsOwn = c == '%' && i + 2 < utf8.size() && IsHexDigit(utf8[i + 1]) && IsHexDigit(utf8[i + 2]);
        if (c <= 0x20 || c >= 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos ||
            (c == '%' && !escapeOfItsOwn)) {
            char escaped[4];
            // The buffer fits exactly: "%", two hex digits and the terminator, so 0xC3 becomes
            // "%C3".
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Error pages put their tag after a byte-order mark, blank lines or a
// comment as often as at the first byte; a few KB hold any such preamble.
constexpr std::size_t kHtmlSniffBytes = 4096;

// The first characters of a download: UTF-16 in either byte order (with or
// without its mark) or 8-bit text (a UTF-8 mark skipped). Only ASCII decides
// the test, so each code unit becomes one character.
std::wstring SniffedText(const unsigned char* bytes, std::size_t length)
{
    std::size_t i = 0;
    std::size_t unit = 1;
    bool bigEndian = false;
    // A UTF-8 mark is skipped and the rest is read one byte at a time; a UTF-16 mark is skipped
    // and sets the unit size and byte order.
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        i = 3;
    } else if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
        unit = i = 2;
    } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
        unit = i = 2;
        bigEndian = true;
    } else if (bytes[1] == 0) {
        unit = 2;
    } else if (bytes[0] == 0) {
        unit = 2;
        bigEndian = true;
    }
    std::wstring text;
    // An odd trailing byte of UTF-16 text cannot form a unit and is dropped.
    for (; i + unit <= length; i += unit) {
        if (unit == 1)
            text += static_cast<wchar_t>(bytes[i]);
        else
            text += static_cast<wchar_t>(bigEndian ? bytes[i] << 8 | bytes[i + 1] : bytes[i] | bytes[i + 1] << 8);
    }
    return text;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }

// Where a markup name ends: '>', '/', white space, or the end of what was read.
bool NameEndsAt(std::wstring_view text, std::size_t at)
{
    // The end of the text counts as the end of a name, because the sniffed head may cut the
    // document off right after "<html".
    return at >= text.size() || text[at] == L'>' || text[at] == L'/' || IsBlank(text[at]);
}

// Whether the text opens an HTML document: after white space and comments,
// an html element (with or without attributes) or an HTML document type,
// without regard to case.
bool StartsHtmlDocument(std::wstring_view text)
{
    // Blanks and whole "<!-- ... -->" comments are skipped repeatedly, in any order; an
    // unterminated comment makes the text not an HTML document.
    for (;;) {
        while (!text.empty() && IsBlank(text.front()))
            text.remove_prefix(1);
        if (!text.starts_with(L"<!--")) break;
        const std::size_t end = text.find(L"-->", 4);
        if (end == std::wstring_view::npos) return false;
        text.remove_prefix(end + 3);
    }
    // Index 5 is just past "<html", so "<html lang=x>" matches and "<htmlfoo" does not.
    if (StartsWithNoCase(text, L"<html")) return NameEndsAt(text, 5);
    // Index 9 is just past "<!doctype", which must be followed by a blank; the blanks are then
    // skipped before "html" is looked for.
    if (!StartsWithNoCase(text, L"<!doctype") || text.size() <= 9 || !IsBlank(text[9])) return false;
    text.remove_prefix(9);
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return StartsWithNoCase(text, L"html") && NameEndsAt(text, 4);
}

bool IsLocalPath(const wchar_t* location) { return !QvUtils::IsUrlW(location) || FileUrlToLocalPath(location).has_value(); }

} // namespace

bool CrackUrl(const wchar_t* url, UrlComponents& components)
{
    // Resetting first leaves the components empty after every failure on the early exits.
    components = UrlComponents();
    const std::wstring_view text(url ? url : L"");
    const std::size_t colon = text.find(L':');
    // The text needs a non-empty scheme followed by "://", so "C:\dir" and "mailto:x" fail here.
    if (colon == std::wstring_view::npos || colon == 0 || text.substr(colon + 1, 2) != L"//") {
        LogCrackFailure(url, "not a URL");
        return false;
    }
    const std::wstring_view scheme = text.substr(0, colon);
    const SchemeInfo* info = nullptr;
    for (const SchemeInfo& candidate : kSchemes)
        if (EqualsNoCase(scheme, candidate.name)) info = &candidate;
    if (!info) {
        LogCrackFailure(url, "unrecognised scheme");
        return false;
    }
    std::wstring_view rest = text.substr(colon + 3);
    // The authority ends at the first '/', '?' or '#'; whatever follows, separator included,
    // becomes the path and extra information.
    const std::size_t authorityEnd = rest.find_first_of(L"/?#");
    std::wstring_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::wstring_view::npos ? std::wstring_view() : rest.substr(authorityEnd);

    // The last '@' separates user information from the host, and the first ':' inside that user
    // information separates user from password.
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
        const std::wstring_view userInfo = authority.substr(0, at);
        const std::size_t split = userInfo.find(L':');
        components.user = DecodeEscapes(userInfo.substr(0, split));
        if (split != std::wstring_view::npos) components.password = DecodeEscapes(userInfo.substr(split + 1));
        authority.remove_prefix(at + 1);
    }
    // A port follows the last ':' outside an IPv6 literal's brackets.
    const std::size_t bracket = authority.rfind(L']');
    const std::size_t portColon = authority.rfind(L':');
    components.port = info->port;
    // For "[::1]:81" the last ':' lies after the ']' and gives port 81; for "[::1]" it lies inside
    // the brackets, so the scheme's port stays.
    if (portColon != std::wstring_view::npos && (bracket == std::wstring_view::npos || portColon > bracket)) {
        const std::wstring_view digits = authority.substr(portColon + 1);
        unsigned long port = 0;
        for (wchar_t c : digits) {
            // The overflow check runs after each digit, so "65536" fails at its last digit; a
            // non-digit fails at once.
            if (c < L'0' || c > L'9' || (port = port * 10 + (c - L'0')) > 65535) {
                LogCrackFailure(url, "invalid port");
                return false;
            }
        }
        // "host:" with no digits keeps the scheme's default port, but its ':' is still cut from
        // the host.
        if (!digits.empty()) components.port = static_cast<WORD>(port);
        authority = authority.substr(0, portColon);
    }
    if (authority.empty() && info->number != kSchemeFile) {
        LogCrackFailure(url, "no host");
        return false;
    }
    const std::size_t extraStart = rest.find_first_of(L"?#");
    components.scheme = scheme;
    components.schemeNumber = info->number;
    components.host = authority;
    components.path = DecodeEscapes(rest.substr(0, extraStart));
    if (extraStart != std::wstring_view::npos) components.extra = DecodeEscapes(rest.substr(extraStart));
    // The limits apply to the decoded parts, and a failure clears whatever parts were already
    // filled.
    if (components.host.size() >= kMaxHostLength || components.user.size() >= kMaxUserLength ||
        components.password.size() >= kMaxPasswordLength || components.path.size() >= kMaxUrlPathLength ||
        components.extra.size() >= kMaxExtraLength) {
        LogCrackFailure(url, "a part is too long");
        components = UrlComponents();
        return false;
    }
    return true;
}

std::string RequestObject(const UrlComponents& components, bool withExtra)
{
    return QvPlatform::WideToUtf8(withExtra ? components.path + components.extra : components.path);
}

std::string RequestUrl(const UrlComponents& components, bool withExtra)
{
    std::string path = EscapeForRequest(RequestObject(components, withExtra));
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return std::string(SchemeText(components.schemeNumber)) + "://" + QvPlatform::WideToUtf8(components.host) + ":" +
           std::to_string(components.port) + path;
}

std::optional<std::wstring> FileUrlToLocalPath(const wchar_t* location)
{
    std::wstring_view text(location ? location : L"");
    if (!StartsWithNoCase(text, L"file:")) return std::nullopt;
    text.remove_prefix(5);
    if (StartsWithNoCase(text, L"//localhost/"))
        text.remove_prefix(11);
    else if (text.substr(0, 3) == L"///")
        text.remove_prefix(2);
    else if (text.substr(0, 2) == L"//")
        return std::nullopt; // a host other than this one: shares do not exist here
    return DecodeEscapes(text);
}

std::wstring StripChannelAddressScheme(const std::wstring& location)
{
    if (StartsWithNoCase(location, L"qv_chn_http://") || StartsWithNoCase(location, L"qv_chn_ftp://"))
        return location.substr(7);
    if (StartsWithNoCase(location, L"qv_chn://")) return location.substr(9);
    return location;
}

bool GetFileOrUrlTime(IFileCopier* copier, const char* location, FILETIME& time)
{
    const std::wstring wide = QvPlatform::Utf8ToWide(location ? location : "");
    // The order matters: a "file:" URL is also a URL, so it must be mapped to a path before the
    // URL test sends it to the copier.
    if (const auto local = FileUrlToLocalPath(wide.c_str()))
        return QvUtils::GetFileLastWriteTimeW(local->c_str(), &time);
    if (!QvUtils::IsUrlW(wide.c_str())) return QvUtils::GetFileLastWriteTimeW(wide.c_str(), &time);
    return copier && copier->GetTimeStamp(wide.c_str(), time);
}

std::vector<std::optional<FILETIME>> GetFileOrUrlTimes(IFileCopier* copier, const std::vector<std::string>& locations)
{
    std::vector<std::optional<FILETIME>> times(locations.size());
    std::vector<std::wstring> urls;
    std::vector<std::size_t> urlIndex;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        std::wstring wide = QvPlatform::Utf8ToWide(locations[i]);
        // Only remote URLs are gathered for one batched GetTimeStamps call; paths and "file:" URLs
        // are dated at once.
        if (!FileUrlToLocalPath(wide.c_str()) && QvUtils::IsUrlW(wide.c_str())) {
            urls.push_back(std::move(wide));
            urlIndex.push_back(i);
        } else if (FILETIME time{}; GetFileOrUrlTime(copier, locations[i].c_str(), time)) {
            times[i] = time;
        }
    }
    // Without a copier, or when the copier answers fewer times than it was asked for, those URL
    // entries stay empty.
    if (copier && !urls.empty()) {
        std::vector<std::optional<FILETIME>> remote = copier->GetTimeStamps(urls);
        for (std::size_t j = 0; j < urls.size() && j < remote.size(); ++j)
            times[urlIndex[j]] = remote[j];
    }
    return times;
}

bool CompareFiles(IFileCopier* copier, const char* first, const char* second, bool& same)
{
    std::optional<FILETIME> firstTime, secondTime;
    if (FILETIME time{}; GetFileOrUrlTime(copier, first, time)) firstTime = time;
    if (FILETIME time{}; GetFileOrUrlTime(copier, second, time)) secondTime = time;
    return CompareFileTimes(firstTime, secondTime, same);
}

bool CompareFileTimes(const std::optional<FILETIME>& first, const std::optional<FILETIME>& second, bool& same)
{
    // A missing second time is a failure that leaves same untouched; a missing first time counts
    // as a difference.
    if (!second) return false;
    if (!first) {
        same = false;
        return true;
    }
    const FILETIME firstTime = *first;
    const FILETIME secondTime = *second;
    // FILETIME counts 100 ns units, so dividing by 10,000,000 gives whole seconds, truncated
    // toward zero: 1.9 s gives 1 and counts as same, while 2.0 s gives 2 and counts as different.
    const LONGLONG difference = (static_cast<LONGLONG>(QvPlatform::ToUInt64(secondTime)) -
                                 static_cast<LONGLONG>(QvPlatform::ToUInt64(firstTime))) / 10000000LL;
    if (difference > -2 && difference < 2) {
        same = true;
        return true;
    }
    if (g_pLog) {
        char local[64], remote[64];
        QvUtils::FormatUtcFileTimeAsLocal(local, sizeof local, firstTime);
        QvUtils::FormatUtcFileTimeAsLocal(remote, sizeof remote, secondTime);
        g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Local  = \"%s\"", local);
        g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Remote = \"%s\"", remote);
    }
    same = false;
    return true;
}

bool CompareFilesW(IFileCopier* copier, const wchar_t* first, const wchar_t* second, bool& same)
{
    return CompareFiles(copier, QvPlatform::WideToUtf8(first ? first : L"").c_str(),
                        QvPlatform::WideToUtf8(second ? second : L"").c_str(), same);
}

bool CopyFileOrUrlW(IFileCopier* copier, const wchar_t* source, const wchar_t* destination, bool resume)
{
    if (!source || !destination) return false;
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "CopyFile(\"%s\", \"%s\")",
                       QvUtils::StripUrlUserInfo(QvPlatform::WideToUtf8(source)), QvPlatform::WideToUtf8(destination));
    // Clearing a read-only attribute first lets CopyFileW, with its fail-if-exists argument FALSE,
    // overwrite an existing target.
    SetFileAttributesW(destination, FILE_ATTRIBUTE_NORMAL);
    // A remote source without a copier fails without any transfer.
    if (!IsLocalPath(source)) return copier && copier->Copy(source, destination, resume);
    const std::wstring local = FileUrlToLocalPath(source).value_or(source);
    // The copy keeps the source's time, which the next poll compares with.
    return CopyFileW(local.c_str(), destination, FALSE) != FALSE;
}

bool CopyFileOrUrl(IFileCopier* copier, const char* source, const char* destination, bool resume)
{
    if (!source || !destination) return false;
    return CopyFileOrUrlW(copier, QvPlatform::Utf8ToWide(source).c_str(), QvPlatform::Utf8ToWide(destination).c_str(),
                          resume);
}

int CheckFileAvailable(IFileCopier* copier, const char* location)
{
    const std::wstring wide = QvPlatform::Utf8ToWide(location ? location : "");
    if (IsLocalPath(wide.c_str()))
        return QvUtils::FileExistsW(FileUrlToLocalPath(wide.c_str()).value_or(wide).c_str()) ? 0 : 1;
    // A transport's own code passes through unchanged, so callers may see values other than 0 and
    // 1.
    return copier ? copier->Exists(wide.c_str()) : 1;
}

bool IsAbsoluteLocation(const char* location, const char* basePath, bool flag)
{
    // A location shorter than two characters is never absolute.
    if (!location || std::string_view(location).size() < 2) return false;
    if (QvUtils::IsUrlA(location) || location[0] == '@') return true;
    if (!flag) return false;
    // With the flag, "\\server\x" counts as absolute, and so does "c:x" when basePath is
    // "C:\base", since drive letters compare without case.
    if (location[0] == '\\' && location[1] == '\\') return true;
    return basePath && std::string_view(basePath).size() >= 2 && basePath[1] == ':' &&
           std::tolower(static_cast<unsigned char>(basePath[0])) == std::tolower(static_cast<unsigned char>(location[0])) &&
           basePath[1] == location[1];
}

bool IsHtmlErrorPage(const wchar_t* url, const char* file)
{
    const std::wstring_view address(url ? url : L"");
    // Only the part before '?' or '#' is checked for an extension, and a dot followed by a later
    // '/' or '\' belongs to a folder name; so "a/b.html?x" is taken as a real page without the
    // file being read.
    const std::wstring_view path = address.substr(0, address.find_first_of(L"?#"));
    const std::size_t dot = path.rfind(L'.');
    if (dot != std::wstring_view::npos && path.find_first_of(L"/\\", dot) == std::wstring_view::npos) {
        const std::wstring_view extension = path.substr(dot);
        if (EqualsNoCase(extension, L".htm") || EqualsNoCase(extension, L".html")) return false;
    }
    std::FILE* in = file ? std::fopen(file, "rb") : nullptr;
    if (!in) return false;
    unsigned char head[kHtmlSniffBytes];
    // Only the first kHtmlSniffBytes bytes are read; a page whose tag comes later is not
    // recognised.
    const std::size_t length = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    return length >= 12 && StartsHtmlDocument(SniffedText(head, length));
}

} // namespace QvReplicationUtils
