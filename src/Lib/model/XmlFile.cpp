/*
 * Loads a non-data XML file after mapping the channel path to a native one; a path that maps to
 * nothing reports status_file_not_found without loading.
 */
#include "Lib/model/XmlFile.h"

#include "Platform/Files/NativePath.h"

namespace QvLib {

pugi::xml_parse_result LoadXmlFile(pugi::xml_document& document, const CStringW& path)
{
    const auto native = QvPlatform::NativePath(path.View());
    if (!native) {
        pugi::xml_parse_result missing;
        missing.status = pugi::status_file_not_found;
        return missing;
    }
    return document.load_file(native->c_str(), pugi::parse_default, pugi::encoding_auto);
}

} // namespace QvLib
