#include "Utils/OrvexCredentials.h"

#include "Platform/Win/Encoding.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace QvUtils {

namespace {

void WriteMember(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name, const std::wstring& value)
{
    writer.Key(name);
    const std::string utf8 = QvPlatform::WideToUtf8(value);
    writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

} // namespace

std::string OrvexCredentials::ToJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    WriteMember(writer, "JwtToken", JwtToken);
    WriteMember(writer, "TenantId", TenantId);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool OrvexCredentials::FromJson(std::string_view utf8)
{
    rapidjson::Document document;
    // Validating the encoding makes a file deciphered with a wrong key fail
    // here even in the unlikely case that its noise looks like JSON.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(utf8.data(), utf8.size());
    if (document.HasParseError() || !document.IsObject()) return false;

    for (const auto& member : document.GetObject()) {
        if (!member.value.IsString()) continue;
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        std::wstring value = QvPlatform::Utf8ToWide({member.value.GetString(), member.value.GetStringLength()});
        if (name == "JwtToken")
            SetJwtToken(value);
        else if (name == "TenantId")
            SetTenantId(value);
    }
    return true;
}

} // namespace QvUtils
