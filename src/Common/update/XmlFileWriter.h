// Saving the XML files of content update (the channel map, QR pictures).
#pragma once

#include <string>

namespace pugi {
class xml_document;
}

namespace QvCommon {

// Saves the document as UTF-8 with the XML declaration (no byte-order mark),
// one element per line, each level indented by one tab, line ends LF. The
// bytes go to a temporary file in the same folder that is renamed over path,
// so a failed write leaves the old file whole. False with the last error set
// on failure.
bool WriteXmlFileAtomic(const pugi::xml_document& document, const std::string& path);

} // namespace QvCommon
