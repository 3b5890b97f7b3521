#include "Platform/Query/DataQuery.h"
#include "Platform/Query/DataFile.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace QvPlatform {

std::wstring DataDocument::JoinedText(const std::vector<DataNode>& nodes) const
{
    std::wstring joined;
    for (const DataNode& node : nodes) {
        if (const std::optional<std::wstring> text = TextOf(node)) joined += *text;
    }
    return joined;
}

std::string ReadDataFile(std::wstring_view path)
{
    const std::optional<std::string> native = NativePath(path);
    std::ifstream file;
    if (native) file.open(*native, std::ios::binary);
    if (!file) {
        const int error = native ? errno : ENOENT;
        throw QueryError(QueryError::Kind::Parse, "Cannot read " + WideToUtf8(path) + ": " + std::strerror(error));
    }
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw QueryError(QueryError::Kind::Parse, "Cannot read " + WideToUtf8(path));
    return bytes;
}

} // namespace QvPlatform
