#include "Lib/reader/PathRelocator.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>

namespace QvLib {

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && QvPlatform::CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

} // namespace

bool IsRemoteAddress(const CStringW& location)
{
    const std::wstring_view text = location.View();
    for (const std::wstring_view scheme : {L"http://", L"https://", L"ftp://"}) {
        if (StartsWithNoCase(text, scheme)) return true;
    }
    if (!StartsWithNoCase(text, L"www.") && !StartsWithNoCase(text, L"ftp.")) return false;
    const std::size_t slash = std::min(text.find(L'/'), text.size());
    const std::wstring_view host = text.substr(0, slash);
    const auto isHostChar = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
               c == L'.';
    };
    if (host.size() <= 4 || !std::all_of(host.begin(), host.end(), isHostChar)) return false;
    // Without a scheme the address may be taken for a path, and a ".." in it
    // would then climb out of the folder.
    for (std::size_t start = slash; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(L"/\\", start + 1), text.size());
        if (text.substr(start + 1, end - start - 1) == L"..") return false;
        start = end;
    }
    return true;
}

bool IsServerLocation(const CStringW& location)
{
    if (StartsWithNoCase(location.View(), L"file:")) return false;
    return PathIsURLW(location.GetString()) || QvUtils::IsUrlW(location.GetString());
}

CStringW RefuseReference(const CStringW& reference)
{
    if (g_pLog) g_pLog->Printf("Path relocation: \"%ls\" lies outside the channel's folder and is not used", reference);
    return kRefusedReference;
}

CStringW ConfineReference(const CStringW& folder, const CStringW& reference)
{
    if (IsRemoteAddress(reference)) return reference;
    // Any other scheme (file:, news: ...) names no web address here.
    if (PathIsURLW(reference.GetString())) return RefuseReference(reference);
    const std::wstring inside = QvUtils::CombinePathInside(folder.View(), reference.View());
    if (inside.empty()) return RefuseReference(reference);
    // The spelling on disk: image and media libraries open the path as given,
    // without the port layer's lookup without case.
    const std::optional<std::string> native = QvPlatform::NativePath(std::wstring_view(inside));
    return CStringW(native ? QvPlatform::Utf8ToWide(*native) : inside);
}

} // namespace QvLib
