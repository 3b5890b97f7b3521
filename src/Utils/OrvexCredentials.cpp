/*
 * Guards the login record with a mutex and converts it to and from its JSON form. Copying locks
 * the source, and assigning locks both objects; the getters return copies taken under the lock.
 * ToJson writes both members under one lock, while FromJson stores each member through its own
 * setter, so a reader in between may see a new token with the old tenant id.
 */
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
    // The length is passed, so a value with embedded NUL characters is written whole.
    writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

} // namespace

OrvexCredentials::OrvexCredentials(const OrvexCredentials& other)
{
    // Only the source needs the lock: no other thread can see the object under construction yet.
    std::lock_guard lock(other.m_lock);
    JwtToken = other.JwtToken;
    TenantId = other.TenantId;
}

OrvexCredentials& OrvexCredentials::operator=(const OrvexCredentials& other)
{
    // The early return keeps scoped_lock from being handed the same mutex twice.
    if (this == &other) return *this;
    // scoped_lock takes both mutexes with deadlock avoidance, so two threads assigning a to b and
    // b to a at once do not block each other.
    std::scoped_lock lock(m_lock, other.m_lock);
    JwtToken = other.JwtToken;
    TenantId = other.TenantId;
    return *this;
}

std::wstring OrvexCredentials::GetJwtToken() const
{
    std::lock_guard lock(m_lock);
    return JwtToken;
}

void OrvexCredentials::SetJwtToken(const std::wstring& token)
{
    std::lock_guard lock(m_lock);
    JwtToken = token;
}

void OrvexCredentials::ClearJwtToken()
{
    std::lock_guard lock(m_lock);
    JwtToken.clear();
}

std::wstring OrvexCredentials::GetTenantId() const
{
    std::lock_guard lock(m_lock);
    return TenantId;
}

void OrvexCredentials::SetTenantId(const std::wstring& tenantId)
{
    std::lock_guard lock(m_lock);
    TenantId = tenantId;
}

std::string OrvexCredentials::ToJson() const
{
    std::lock_guard lock(m_lock);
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
    // On this failure no member has been set, so the record keeps its values.
    if (document.HasParseError() || !document.IsObject()) return false;

    for (const auto& member : document.GetObject()) {
        // A value that is not a string, such as null, is skipped and the current value kept.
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
