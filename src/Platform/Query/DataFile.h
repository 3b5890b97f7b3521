// The bytes of a data file, for the two document kinds of DataQuery.h and
// the feed trees of XmlTree.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QvPlatform {

// Data files (feeds, widget data, the documents they come with) larger than
// this are refused before they are read; the configuration may set another
// cap for the process.
constexpr std::uint64_t kDefaultMaxDataFileSize = std::uint64_t{64} << 20;
void SetMaxDataFileSize(std::uint64_t bytes);
std::uint64_t GetMaxDataFileSize();

// The whole file at the path (written as the system writes paths, found as
// NativePath finds it), read in one piece while other programs may read and
// write it; throws QueryError (Parse) with the reason when it cannot be read,
// and QueryError (TooLarge) when it holds more than GetMaxDataFileSize bytes.
std::string ReadDataFile(std::wstring_view path);

} // namespace QvPlatform
