// XML files that channels name and that are no data: SVG pictures, read with
// pugixml. Feeds and the time-zone documents of clocks are data and go
// through Platform/Query/XmlTree.h.
#pragma once

#include "Platform/Win/CString.h"

#include <pugixml.hpp>

namespace QvLib {

// Loads the file at a path as channels write it (either separator, found
// without case as Windows would find it), its encoding detected. pugixml's
// default options keep it to the file: a DOCTYPE is skipped and only the
// predefined and numeric entities are expanded, so no external entity or DTD
// is ever fetched. A path that names nothing here gives status_file_not_found.
pugi::xml_parse_result LoadXmlFile(pugi::xml_document& document, const CStringW& path);

} // namespace QvLib
