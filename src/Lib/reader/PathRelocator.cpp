#include "Lib/reader/PathRelocator.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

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
    if (StartsWithNoCase(text, L"file:")) return false;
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
    if (PathIsURLW(reference.GetString())) return RefuseReference(reference); // a file: address
    const std::wstring inside = QvUtils::CombinePathInside(folder.View(), reference.View());
    if (inside.empty()) return RefuseReference(reference);
    // The spelling on disk: image and media libraries open the path as given,
    // without the port layer's lookup without case.
    const std::optional<std::string> native = QvPlatform::NativePath(std::wstring_view(inside));
    return CStringW(native ? QvPlatform::Utf8ToWide(*native) : inside);
}

} // namespace QvLib
