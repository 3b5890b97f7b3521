#include "Lib/model/FeedTarget.h"

#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"

#include <algorithm>
#include <cwctype>

namespace QvLib {
namespace {

// "scheme:" as RFC 3986 spells a scheme; a drive letter ("C:") is one too.
bool StartsWithScheme(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] < 0x80 &&
           (std::iswalpha(text[i]) || (i > 0 && (std::iswdigit(text[i]) || text[i] == L'+' || text[i] == L'-' ||
                                                 text[i] == L'.'))))
        ++i;
    return i > 0 && i < text.size() && text[i] == L':';
}

// C0, DEL and C1: in a web address they would end the request line (CR LF
// and a header after it), in a slide name they have no place either.
bool IsControl(wchar_t c) { return c < L' ' || (c >= 0x7F && c <= 0x9F); }

bool IsSlideName(std::wstring_view text)
{
    if (text.empty() || text.front() == L'.' || std::iswspace(text.front())) return false;
    for (wchar_t c : text)
        if (c == L'\\' || c == L'/' || c == L'%') return false;
    return !StartsWithScheme(text);
}

// The target for the log: a control character as \xHH, so that a dropped
// target cannot begin a log line of its own.
std::wstring Printable(std::wstring_view target)
{
    std::wstring text;
    for (wchar_t c : target) {
        if (!IsControl(c)) {
            text += c;
            continue;
        }
        static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
        text += L"\\x";
        text += kHex[(c >> 4) & 0xF];
        text += kHex[c & 0xF];
    }
    return text;
}

} // namespace

bool IsFeedTargetAllowed(std::wstring_view target)
{
    if (std::any_of(target.begin(), target.end(), IsControl)) return false;
    return QvUtils::ParseUrlOrigin(target).has_value() || IsSlideName(target);
}

std::wstring FilterFeedTarget(std::wstring_view target, const char* origin)
{
    if (target.empty() || IsFeedTargetAllowed(target)) return std::wstring(target);
    if (g_pLog) g_pLog->Printf("%s: target from feed data dropped: %ls", origin, Printable(target).c_str());
    return {};
}

} // namespace QvLib
