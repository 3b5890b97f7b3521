/*
 * Reads the cloud documents' small records (variables, media items with their display options,
 * data sources with field mappings, colour themes) from RapidJSON values into owned objects. Each
 * reader starts from a default-built record and walks the members in document order, so absent,
 * unknown or wrong-kind members leave defaults and a repeated member overwrites. Resource readers
 * look inside the "attributes" object through Attributes. A data source's mapped paths are trimmed
 * only after all its members are read. ISO times become FILETIME ticks through TimestampFromIso,
 * which the media and data source readers share.
 */
#include "Common/cloud/ContentRecords.h"

#include "Platform/Win/Encoding.h"
#include "Utils/TimeUtils.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>

namespace Orvex {

namespace {

using rapidjson::Value;

std::string_view NameOf(const Value::Member& member)
{
    return {member.name.GetString(), member.name.GetStringLength()};
}

// The members of resource["attributes"] when that is an object, else none.
const Value* Attributes(const Value& resource)
{
    if (!resource.IsObject()) return nullptr;
    const auto attributes = resource.FindMember("attributes");
    return attributes != resource.MemberEnd() && attributes->value.IsObject() ? &attributes->value : nullptr;
}

// An unknown type text returns current, so the variable keeps the type it had (kVariableNone
// unless an earlier "type" member set one).
std::int32_t VariableType(std::string_view text, std::int32_t current)
{
    static constexpr std::pair<std::string_view, std::int32_t> kTypes[] = {
        {"text", kVariableText},     {"color", kVariableColor},          {"uri", kVariableUri},
        {"html", kVariableHtml},     {"number", kVariableNumber},        {"date_time", kVariableDateTime},
        {"locale", kVariableLocale}, {"counter", kVariableCounter},
    };
    for (const auto& [name, type] : kTypes)
        if (name == text) return type;
    return current;
}

std::string_view TextOf(const Value& value) { return {value.GetString(), value.GetStringLength()}; }

// A fraction of the picture as a whole percentage.
bool Percent(const Value& value, std::uint32_t& percent)
{
    // IsDouble holds only for a number written with a fraction or exponent, so a position of 1 is
    // ignored and the default 50 stays. Values beyond FLT_MAX are refused before the cast to
    // float.
    if (!value.IsDouble() || std::fabs(value.GetDouble()) > FLT_MAX) return false;
    // Scaled in float precision and truncated below: 0.5 gives 50, 0.999 gives 99.
    const double scaled = static_cast<double>(static_cast<float>(value.GetDouble()) * 100.0f);
    if (scaled <= 0) {
        percent = 0;
    } else if (scaled >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        percent = std::numeric_limits<std::uint32_t>::max();
    } else {
        percent = static_cast<std::uint32_t>(scaled);
    }
    return true;
}

} // namespace

std::wstring WideText(const Value& text) { return QvPlatform::Utf8ToWide(TextOf(text)); }

const OrvexVariable* VariableGroup::FindVariable(const std::wstring& key) const
{
    for (const auto& variable : m_variables)
        if (variable->key == key) return variable.get();
    return nullptr;
}

bool Utf16Order::operator()(const std::wstring& a, const std::wstring& b) const
{
    // Beyond the BMP a character is a surrogate pair, whose first unit
    // (0xD800 to 0xDBFF) sorts below the BMP's units from 0xE000.
    auto unit = [](wchar_t c) { return c > 0xFFFF ? 0xD800 + ((static_cast<std::uint32_t>(c) - 0x10000) >> 10) : static_cast<std::uint32_t>(c); };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const std::uint32_t ua = unit(a[i]), ub = unit(b[i]);
        if (ua != ub) return ua < ub;
        // Within one high surrogate the low surrogate rises with the code point, so comparing code
        // points gives the UTF-16 order.
        return a[i] < b[i]; // the same high surrogate: the low ones keep the order
    }
    // On a shared prefix the shorter name sorts first.
    return a.size() < b.size();
}

std::wstring OrvexDataSource::GetFieldMapping(const std::wstring& field) const
{
    const auto found = m_mappings.find(field);
    return found == m_mappings.end() ? std::wstring() : found->second;
}

void OrvexDataSource::TrimItemRootPath()
{
    for (auto& [field, path] : m_mappings) {
        // Every occurrence is removed, not only a leading one: root "/items" turns
        // "/items/a/items/b" into "/a/b", then "a/b".
        if (!item_root_path.empty()) {
            std::wstring trimmed;
            std::size_t from = 0;
            for (std::size_t at; (at = path.find(item_root_path, from)) != std::wstring::npos; from = at + item_root_path.size())
                trimmed.append(path, from, at - from);
            trimmed.append(path, from, std::wstring::npos);
            path = std::move(trimmed);
        }
        // A path made only of '/' becomes empty.
        path.erase(0, path.find_first_not_of(L'/') == std::wstring::npos ? path.size() : path.find_first_not_of(L'/'));
    }
}

std::int64_t TimestampFromIso(const std::wstring& text)
{
    const std::string utf8 = QvPlatform::WideToUtf8(text);
    const ULONGLONG local = QvUtils::ParseDateTimeToFileTime(utf8.c_str(), "%Y-%m-%dT%H:%M:%S");
    // A text that gives no date yields 0 without applying the zone.
    if (local == 0) return 0;
    // FILETIME counts 100 ns ticks, 10,000,000 per second, so the zone offset in seconds is scaled
    // to ticks.
    return static_cast<std::int64_t>(local) + QvUtils::GetIso8601ZoneOffset(utf8.c_str()) * 10000000LL;
}

std::unique_ptr<OrvexVariable> ReadOrvexVariable(const Value& resource)
{
    auto variable = std::make_unique<OrvexVariable>();
    const Value* attributes = Attributes(resource);
    // Without an attributes object the variable keeps its defaults: empty key and value, type
    // kVariableNone, number 0.
    if (!attributes) return variable;
    for (const auto& member : attributes->GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "key" && value.IsString()) variable->key = WideText(value);
        // A string "value" fills value and a whole-number "value" fills number; each leaves the
        // other field as it was.
        if (name == "value" && value.IsString()) variable->value = WideText(value);
        if (name == "value" && value.IsInt()) variable->number = value.GetInt();
        if (name == "type" && value.IsString()) variable->type = VariableType(TextOf(value), variable->type);
    }
    return variable;
}

std::unique_ptr<OrvexMediaItem> ReadOrvexMediaItem(const Value& resource)
{
    auto item = std::make_unique<OrvexMediaItem>();
    const Value* attributes = Attributes(resource);
    if (!attributes) return item;
    for (const auto& member : attributes->GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "options") {
            // A non-object "options" gives none, which replaces options set by an earlier member.
            item->SetOptions(ReadMediaOptions(value));
            continue;
        }
        // Both "is_uploaded_at" and "last_modified_at" set timestamp; the one later in the
        // document wins.
        if (name == "is_uploaded_at" && value.IsInt64()) item->timestamp = value.GetInt64();
        if (!value.IsString()) continue;
        if (name == "id") item->id = WideText(value);
        if (name == "last_modified_at") SetTimestampFromIso(*item, WideText(value));
        if (name == "key") item->key = WideText(value);
        if (name == "file_url") item->file_url = WideText(value);
        if (name == "thumb_url") item->thumb_url = WideText(value);
        if (name == "mime_type") item->mime_type = WideText(value);
    }
    return item;
}

std::unique_ptr<OrvexMediaOptions> ReadMediaOptions(const Value& value)
{
    if (!value.IsObject()) return nullptr;
    auto options = std::make_unique<OrvexMediaOptions>();
    for (const auto& member : value.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& field = member.value;
        if (name == "position_x") Percent(field, options->positionX);
        if (name == "position_y") Percent(field, options->positionY);
        if (name == "muted" && field.IsBool()) options->muted = field.GetBool();
        if (!field.IsString()) continue;
        const std::string_view text = TextOf(field);
        // Once a string is given, unknown words map to 0 (fit) instead of keeping the default 2
        // (stretch); the alignments likewise fall back to 0.
        if (name == "object_fit") options->objectFit = text == "fill" ? 1 : text == "stretch" ? 2 : text == "tile" ? 3 : 0;
        if (name == "horizontal_alignment") options->horizontalAlignment = text == "left" ? 1 : text == "right" ? 2 : 0;
        if (name == "vertical_alignment") options->verticalAlignment = text == "top" ? 1 : text == "bottom" ? 2 : 0;
    }
    return options;
}

std::pair<std::wstring, std::wstring> ReadFieldMapping(const Value& element)
{
    if (element.IsObject())
        for (const auto& member : element.GetObject())
            if (member.value.IsString())
                return {QvPlatform::Utf8ToWide(NameOf(member)), WideText(member.value)};
    return {};
}

std::unique_ptr<OrvexDataSource> ReadOrvexDataSource(const Value& value)
{
    auto source = std::make_unique<OrvexDataSource>();
    // A non-object value returns the default source without the trimming step.
    if (!value.IsObject()) return source;
    if (const Value* attributes = Attributes(value)) {
        for (const auto& member : attributes->GetObject()) {
            const std::string_view name = NameOf(member);
            const Value& field = member.value;
            if (name == "field_mappings" && field.IsArray()) {
                for (const Value& element : field.GetArray()) {
                    const auto [fieldName, path] = ReadFieldMapping(element);
                    // An element without a string member gives an empty name and is skipped; a
                    // field named twice keeps the later path.
                    if (!fieldName.empty()) source->SetFieldMapping(fieldName, path);
                }
            }
            if (!field.IsString()) continue;
            if (name == "key") source->key = WideText(field);
            if (name == "url") source->url = WideText(field);
            if (name == "item_root_path") source->item_root_path = WideText(field);
            if (name == "source_type") source->sourceType = TextOf(field) == "json" ? 1 : 0;
            if (name == "last_modified_at") SetTimestampFromIso(*source, WideText(field));
        }
    }
    // Trimming comes after the loop, so an "item_root_path" written after "field_mappings" still
    // applies to every path.
    source->TrimItemRootPath();
    return source;
}

std::unique_ptr<VariableGroup> ReadColorTheme(const Value& resource)
{
    auto group = std::make_unique<VariableGroup>();
    if (!resource.IsObject()) return group;
    for (const auto& member : resource.GetObject()) {
        const std::string_view name = NameOf(member);
        // The theme takes its name from the resource's "id"; each attribute becomes one colour
        // variable keyed by the member name.
        if (name == "id" && member.value.IsString()) group->SetName(WideText(member.value));
        if (name != "attributes" || !member.value.IsObject()) continue;
        for (const auto& color : member.value.GetObject()) {
            auto variable = std::make_unique<OrvexVariable>();
            variable->key = QvPlatform::Utf8ToWide(NameOf(color));
            variable->type = kVariableColor;
            // A non-string colour still adds a variable with an empty value; a name given twice
            // adds two, and FindVariable returns the first.
            if (color.value.IsString()) variable->value = WideText(color.value);
            group->AddVariable(std::move(variable));
        }
    }
    return group;
}

} // namespace Orvex
