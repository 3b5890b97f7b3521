// The bytes of a data file, for the two document kinds of DataQuery.h.
#pragma once

#include <string>
#include <string_view>

namespace QvPlatform {

// The whole file at the path (written as the system writes paths, found as
// NativePath finds it), read while other programs may read and write it;
// throws QueryError (Parse) with the reason when it cannot be read.
std::string ReadDataFile(std::wstring_view path);

} // namespace QvPlatform
