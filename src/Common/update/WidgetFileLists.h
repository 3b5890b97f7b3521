// The files a widget data file names: after a feed has been downloaded into
// the cache, the replicators ask which texts it holds at the places the
// channel gives, and fetch those files (or make QR pictures of them) along
// with the feed.
#pragma once

#include "Common/update/ChannelMapManager.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <vector>

namespace QvCommon {

// The non-empty string values at each place of a JSON file, all of the first
// place, then all of the second, and so on; per place at most maximum
// results are examined (0: all). A place's path is its rootElement and its
// nodeName (without '$') joined by '.'. A file that cannot be read gives
// nothing; a malformed file is logged and gives nothing; a malformed path is
// logged and loses only its place. A byte-order mark is skipped.
std::vector<CStringW> GetFilesFromJsonData(const wchar_t* path, const std::vector<XmlSearchElement>& places,
                                           std::uint32_t maximum);

// The non-empty text contents of the nodes each place selects in an XML file
// (RSS, Atom or any other), in document order, place after place; per place
// at most maximum nodes are examined (0: all). A place's XPath is
// "/rootElement/nodeName"; the prefixes the document element declares can be
// used, and unprefixed names match its default namespace. The first error
// (a file that is not well-formed, a bad expression) is logged and ends the
// list with the texts found so far. External entities and DTDs are never
// loaded.
std::vector<CStringW> GetFilesFromRssFeed(const wchar_t* path, const std::vector<XmlSearchElement>& places,
                                          std::uint32_t maximum);

} // namespace QvCommon
