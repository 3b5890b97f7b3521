/*
 * Serialises a pugixml document into memory through StringWriter, which appends every chunk
 * pugixml hands it, then passes the finished bytes to the platform's atomic write and returns its
 * result.
 */
#include "Common/update/XmlFileWriter.h"

#include "Platform/Files/LockedFile.h"

#include <pugixml.hpp>

namespace QvCommon {
namespace {

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

} // namespace

bool WriteXmlFileAtomic(const pugi::xml_document& document, const std::string& path)
{
    StringWriter writer;
    document.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
    return QvPlatform::WriteFileAtomic(path, writer.bytes);
}

} // namespace QvCommon
