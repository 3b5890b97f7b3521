#include "Lib/model/FeedTarget.h"

#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"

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

bool IsSlideName(std::wstring_view text)
{
    if (text.empty() || text.front() == L'.' || std::iswspace(text.front())) return false;
    for (wchar_t c : text)
        if (c < L' ' || c == 0x7F || c == L'\\' || c == L'/' || c == L'%') return false;
    return !StartsWithScheme(text);
}

} // namespace

bool IsFeedTargetAllowed(std::wstring_view target)
{
    return QvUtils::ParseUrlOrigin(target).has_value() || IsSlideName(target);
}

std::wstring FilterFeedTarget(std::wstring_view target, const char* origin)
{
    if (target.empty() || IsFeedTargetAllowed(target)) return std::wstring(target);
    if (g_pLog) g_pLog->Printf("%s: target from feed data dropped: %ls", origin, std::wstring(target).c_str());
    return {};
}

} // namespace QvLib
