// The small records the cloud documents are made of: variables (the values
// of a template slide's variables), named variable groups (colour themes),
// media items with their display options, and data sources (the feeds of a
// template's widgets with their field mappings); their JSON readers, and the
// ISO time the records share.
//
// Reading rules: member names are compared exactly; unknown members are
// ignored; a member of another JSON kind than the one read leaves its field
// as it was ("1" is a whole number, "1.0" a floating one); a later member of
// the same name overwrites an earlier one; where an object or an array is
// expected and something else stands, the member counts as absent. Texts are
// wide; the documents are UTF-8 RapidJSON documents.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvex {

enum OrvexVariableType : std::int32_t {
    kVariableText = 0,
    kVariableColor = 1,
    kVariableUri = 2,
    kVariableHtml = 3,
    kVariableNumber = 4,
    kVariableDateTime = 5,
    kVariableLocale = 6,
    kVariableCounter = 7,
    kVariableNone = 8,
};

struct OrvexVariable {
    std::wstring key; // the template variable's name, without "$"
    std::wstring value;
    std::int32_t type = kVariableNone;
    std::int32_t number = 0;
};

class VariableGroup {
public:
    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }
    void AddVariable(std::unique_ptr<OrvexVariable> variable) { m_variables.push_back(std::move(variable)); }
    // The first variable with exactly that key, or none.
    const OrvexVariable* FindVariable(const std::wstring& key) const;
    const std::vector<std::unique_ptr<OrvexVariable>>& Variables() const { return m_variables; }

private:
    std::wstring m_name;
    std::vector<std::unique_ptr<OrvexVariable>> m_variables;
};

struct OrvexMediaOptions {
    std::int32_t horizontalAlignment = 0; // 1 left, 2 right, 0 centre
    std::int32_t verticalAlignment = 0;   // 1 top, 2 bottom, 0 centre
    std::int32_t objectFit = 2;           // 1 fill, 2 stretch, 3 tile, 0 fit
    bool muted = false;
    std::uint32_t positionX = 50; // percent of the width
    std::uint32_t positionY = 50; // percent of the height
};

class OrvexMediaItem {
public:
    std::int64_t timestamp = 0;
    std::wstring key; // the template's content object that receives the item
    std::wstring thumb_url;
    std::wstring file_url;
    std::wstring mime_type;
    std::wstring id;

    // An empty mime type, or one holding "image" anywhere, is a picture.
    bool IsImage() const { return mime_type.empty() || mime_type.find(L"image") != std::wstring::npos; }
    void SetOptions(std::unique_ptr<OrvexMediaOptions> options) { m_options = std::move(options); }
    const OrvexMediaOptions* GetOptions() const { return m_options.get(); }
    void SetTimestamp(std::int64_t value) { timestamp = value; }
    void SetId(const std::wstring& text) { id = text; }

private:
    std::unique_ptr<OrvexMediaOptions> m_options;
};

// Field names in the order of their UTF-16 code units.
struct Utf16Order {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class OrvexDataSource {
public:
    std::int64_t timestamp = 0;
    std::wstring key; // the WIDGET_NAME the source feeds
    std::wstring url;
    std::wstring item_root_path;
    std::int32_t sourceType = 0; // 1: a JSON feed

    void SetFieldMapping(const std::wstring& field, const std::wstring& path) { m_mappings[field] = path; }
    // The path of the field, or an empty text.
    std::wstring GetFieldMapping(const std::wstring& field) const;
    const std::map<std::wstring, std::wstring, Utf16Order>& FieldMappings() const { return m_mappings; }
    // Every mapped path loses each occurrence of the item root path (left to
    // right, none overlapping; nothing for an empty root) and then its
    // leading '/': root "/items", path "/items/title" give "title".
    void TrimItemRootPath();
    void SetTimestamp(std::int64_t value) { timestamp = value; }

private:
    std::map<std::wstring, std::wstring, Utf16Order> m_mappings;
};

// FILETIME ticks (UTC) of an ISO 8601 text "YYYY-MM-DDThh:mm:ss" with an
// optional zone (Z, ±hh, ±hhmm, ±hh:mm), independent of the locale and TZ;
// 0 for a text that gives no date.
std::int64_t TimestampFromIso(const std::wstring& text);
template <class Record> void SetTimestampFromIso(Record& record, const std::wstring& text)
{
    record.SetTimestamp(TimestampFromIso(text));
}

std::unique_ptr<OrvexVariable> ReadOrvexVariable(const rapidjson::Value& resource);
std::unique_ptr<OrvexMediaItem> ReadOrvexMediaItem(const rapidjson::Value& resource);
// None unless the value is an object. A position is a fraction of the
// picture written as a floating number: 0.5 gives 50; a negative one gives
// 0 and one beyond the unsigned range its largest value.
std::unique_ptr<OrvexMediaOptions> ReadMediaOptions(const rapidjson::Value& value);
std::unique_ptr<OrvexDataSource> ReadOrvexDataSource(const rapidjson::Value& value);
// The name and the string value of the element's first member that has a
// string value; both empty without one.
std::pair<std::wstring, std::wstring> ReadFieldMapping(const rapidjson::Value& element);
std::unique_ptr<VariableGroup> ReadColorTheme(const rapidjson::Value& resource);

// A member's text (UTF-8 to wide); the caller checked IsString.
std::wstring WideText(const rapidjson::Value& text);

} // namespace Orvex
