/*
 * Turns a JSON:API slide document into an OrvexContent. The root's "meta" gives the fontset and
 * the branding, and each element of "data" becomes a thingie whose id is appended to the play
 * order. "included" is read in a second pass over the root, after all of "data". It adds templates
 * and colour themes, and it fills in each alert thingie's content by matching ids, whatever order
 * the root's members come in. Unknown types, unknown members and values of the wrong kind are
 * skipped rather than refused; only ReadSlideDocument checks the document's shape and reports a
 * problem.
 */
#include "Common/cloud/ContentDocument.h"

#include "Common/cloud/CloudHttp.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <algorithm>
#include <exception>

namespace Orvex {

namespace {

using rapidjson::Value;

// Built with the stored length, so a name is compared whole even if it holds a zero byte.
std::string_view NameOf(const Value::Member& member) { return {member.name.GetString(), member.name.GetStringLength()}; }

std::int32_t OutputCode(std::string_view text)
{
    if (text == "screensaver") return kOutputScreensaver;
    if (text == "wallpaper") return kOutputWallpaper;
    if (text == "lock_screen") return kOutputLockScreen;
    if (text == "tv") return kOutputTv;
    // 0 marks an unknown output, and ReadThingieAttributes drops such codes.
    return 0;
}

// Null both for a value that is no object and for a missing member, so a caller can chain lookups
// with one null check at each step.
const Value* Member(const Value& object, const char* name)
{
    if (!object.IsObject()) return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

void ReadIncluded(const Value& included, OrvexContent& content)
{
    if (!included.IsArray()) return;
    for (const Value& element : included.GetArray()) {
        const Value* type = Member(element, "type");
        // An element with no type, or with a type that is not a string, is skipped.
        if (!type || !type->IsString()) continue;
        const std::string_view kind(type->GetString(), type->GetStringLength());
        if (kind == "template") {
            content.AddTemplate(ReadOrvexTemplate(element));
        } else if (kind == "color_theme") {
            content.AddColorTheme(ReadColorTheme(element));
        } else if (kind == "alert_thingie_content") {
            // Content is applied only to a thingie that "data" already listed under that id, which
            // for an alert thingie is the id of its content relationship. Content for an id that
            // is not in "data" is dropped.
            if (OrvexThingie* thingie = content.FindThingie(ReadResourceId(element)))
                ReadThingieResource(element, *thingie);
        }
    }
}

} // namespace

bool OrvexThingie::HasOutput(std::int32_t code) const
{
    return std::find(outputs.begin(), outputs.end(), code) != outputs.end();
}

const OrvexVariable* OrvexThingie::FindVariable(const std::wstring& key) const
{
    for (const auto& variable : variables)
        if (variable->key == key) return variable.get();
    return nullptr;
}

void OrvexContent::AddThingie(std::unique_ptr<OrvexThingie> thingie)
{
    // A null thingie, as ReadDataResource returns for an element it cannot read, adds nothing to
    // the play order.
    if (!thingie) return;
    // The play order keeps every occurrence, while only the first thingie of an id is stored. For
    // data [A, B, A] the play order is A, B, A and the thingies are A, B; the second A is freed
    // here.
    m_playOrder.push_back(thingie->GetId());
    if (!FindThingie(thingie->GetId())) m_thingies.push_back(std::move(thingie));
}

OrvexThingie* OrvexContent::FindThingie(const std::wstring& id) const
{
    // A linear search; it returns a mutable thingie from a const content because the content owns
    // its thingies through pointers.
    for (const auto& thingie : m_thingies)
        if (thingie->GetId() == id) return thingie.get();
    return nullptr;
}

const OrvexTemplate* OrvexContent::FindTemplate(const std::wstring& id) const
{
    for (const auto& item : m_templates)
        if (item->id == id) return item.get();
    return nullptr;
}

const VariableGroup* OrvexContent::FindColorTheme(const std::wstring& id) const
{
    // A theme is found by comparing the id against each group's name.
    for (const auto& theme : m_colorThemes)
        if (theme->GetName() == id) return theme.get();
    return nullptr;
}

std::wstring ReadResourceId(const Value& resource)
{
    const Value* id = Member(resource, "id");
    // Empty for a missing or non-string id, which callers treat as no id.
    return id && id->IsString() ? WideText(*id) : std::wstring();
}

std::wstring ReadRelationshipId(const Value& relationship)
{
    // The data member must be an object: a to-many relationship, whose data is an array, gives an
    // empty id.
    const Value* data = Member(relationship, "data");
    return data ? ReadResourceId(*data) : std::wstring();
}

std::unique_ptr<OrvexThingie> ReadDataResource(const Value& element)
{
    if (!element.IsObject()) return nullptr;
    // Kind 1 is a plain thingie and kind 2 an alert thingie. An element without a type member
    // counts as a plain thingie.
    std::int32_t kind = 1;
    if (const Value* type = Member(element, "type")) {
        const std::string_view text = type->IsString() ? std::string_view(type->GetString(), type->GetStringLength()) : "";
        // A type that is not a string reads as "" and so refuses the element, as does any type
        // other than the two known ones.
        if (text == "alert_thingie")
            kind = 2;
        else if (text != "thingie")
            return nullptr;
    }
    if (kind == 1) {
        std::wstring id = ReadResourceId(element);
        // A plain thingie needs its own id, and its attributes and relationships are read at once.
        if (id.empty()) return nullptr;
        auto thingie = std::make_unique<OrvexThingie>(std::move(id), 1);
        ReadThingieResource(element, *thingie);
        return thingie;
    }
    const Value* relationships = Member(element, "relationships");
    const Value* contentLink = relationships ? Member(*relationships, "content") : nullptr;
    // An alert thingie takes the id of its content relationship and nothing more here. Its
    // attributes come later, from the matching "alert_thingie_content" in "included".
    std::wstring id = contentLink ? ReadRelationshipId(*contentLink) : std::wstring();
    if (id.empty()) return nullptr;
    return std::make_unique<OrvexThingie>(std::move(id), 2);
}

void ReadThingieResource(const Value& resource, OrvexThingie& thingie)
{
    if (!resource.IsObject()) return;
    // Members are taken in document order; a repeated member is read again and adds to what the
    // first one gave.
    for (const auto& member : resource.GetObject()) {
        if (NameOf(member) == "attributes") ReadThingieAttributes(member.value, thingie);
        if (NameOf(member) == "relationships") ReadThingieRelationships(member.value, thingie);
    }
}

void ReadThingieAttributes(const Value& attributes, OrvexThingie& thingie)
{
    if (!attributes.IsObject()) return;
    for (const auto& member : attributes.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "icon" && value.IsObject()) {
            auto icon = ReadOrvexMediaItem(value);
            // The icon is stored among the media items, told apart only by the key "icon".
            icon->key = L"icon";
            thingie.mediaItems.push_back(std::move(icon));
        }
        // A duration that is not an integer leaves the earlier value in place, and a later
        // duration member replaces an earlier one.
        if (name == "duration" && value.IsInt()) thingie.duration = value.GetInt();
        // Every other attribute is read only as an array. Each element is handled by the member's
        // name, and arrays under other names are passed over.
        if (!value.IsArray()) continue;
        for (const Value& element : value.GetArray()) {
            if (name == "variables") thingie.variables.push_back(ReadOrvexVariable(element));
            if (name == "media") thingie.mediaItems.push_back(ReadOrvexMediaItem(element));
            if (name == "widgets") thingie.dataSources.push_back(ReadOrvexDataSource(element));
            // Outputs that are not strings, or not among the four known texts, are dropped;
            // duplicates are kept.
            if (name == "outputs" && element.IsString())
                if (const std::int32_t code = OutputCode({element.GetString(), element.GetStringLength()}))
                    thingie.outputs.push_back(code);
        }
    }
}

void ReadThingieRelationships(const Value& relationships, OrvexThingie& thingie)
{
    if (!relationships.IsObject()) return;
    for (const auto& member : relationships.GetObject()) {
        const std::wstring id = ReadRelationshipId(member.value);
        // An empty id never clears one set by an earlier member. Relationships other than template
        // and color_theme are ignored.
        if (id.empty()) continue;
        if (NameOf(member) == "template") thingie.templateId = id;
        if (NameOf(member) == "color_theme") thingie.colorThemeId = id;
    }
}

std::unique_ptr<OrvexTemplate> ReadOrvexTemplate(const Value& resource)
{
    // A template is always returned, even for a resource that is no object; its id is then empty.
    auto item = std::make_unique<OrvexTemplate>();
    if (!resource.IsObject()) return item;
    for (const auto& member : resource.GetObject()) {
        if (NameOf(member) == "id" && member.value.IsString()) item->id = WideText(member.value);
        if (NameOf(member) != "attributes" || !member.value.IsObject()) continue;
        for (const auto& attribute : member.value.GetObject()) {
            const std::string_view name = NameOf(attribute);
            const Value& value = attribute.value;
            if (name == "file_url" && value.IsString()) item->file_url = WideText(value);
            // updated_at counts only as a 64-bit integer, while last_modified_at is read as ISO
            // text.
            if (name == "updated_at" && value.IsInt64()) item->timestamp = value.GetInt64();
            if (name == "last_modified_at" && value.IsString()) SetTimestampFromIso(*item, WideText(value));
        }
    }
    return item;
}

std::unique_ptr<OrvexFontsetReference> ReadFontsetReference(const Value& object)
{
    auto fontset = std::make_unique<OrvexFontsetReference>();
    if (!object.IsObject()) return fontset;
    for (const auto& member : object.GetObject()) {
        // Only string members count; a fontset without an id or url keeps that field empty.
        if (!member.value.IsString()) continue;
        if (NameOf(member) == "id") fontset->id = WideText(member.value);
        if (NameOf(member) == "url") fontset->url = WideText(member.value);
    }
    return fontset;
}

std::unique_ptr<OrvexContent> ReadOrvexContent(const Value& root)
{
    auto content = std::make_unique<OrvexContent>();
    if (!root.IsObject()) return content;
    // An exception from any reader stops the reading and is logged, leaving the content read up to
    // that point.
    try {
        for (const auto& member : root.GetObject()) {
            const std::string_view name = NameOf(member);
            const Value& value = member.value;
            if (name == "meta" && value.IsObject()) {
                if (const Value* fontset = Member(value, "fontset")) content->SetFontset(ReadFontsetReference(*fontset));
                if (const Value* branding = Member(value, "branding")) content->SetBranding(ReadOrvexBranding(*branding));
            } else if (name == "data" && value.IsArray()) {
                for (const Value& element : value.GetArray())
                    content->AddThingie(ReadDataResource(element));
            }
        }
        // This second pass is needed because "included" refers to thingies by id, so every element
        // of "data" must be added first.
        for (const auto& member : root.GetObject())
            if (NameOf(member) == "included") ReadIncluded(member.value, *content);
    } catch (const std::exception& error) {
        // The error is written only when the log exists; an exception with an empty message is
        // logged as "Unknown exception".
        if (g_pLog) g_pLog->Write(error.what()[0] ? error.what() : "Unknown exception");
    }
    return content;
}

std::unique_ptr<OrvexContent> ReadSlideDocument(std::string_view bytes, std::string& problem)
{
    rapidjson::Document document;
    if (!ParseJsonBytes(bytes, document, &problem)) return nullptr;
    if (!document.IsObject()) {
        problem = "the root is no object";
        return nullptr;
    }
    const Value* data = Member(document, "data");
    const Value* included = Member(document, "included");
    const Value* meta = Member(document, "meta");
    // "data" is required and must be an array; "included" and "meta" may be absent but must be of
    // their kind when present. Only the first problem found is reported.
    if (!data || !data->IsArray())
        problem = "\"data\" is no array";
    else if (included && !included->IsArray())
        problem = "\"included\" is no array";
    else if (meta && !meta->IsObject())
        problem = "\"meta\" is no object";
    else
        return ReadOrvexContent(document);
    return nullptr;
}

std::unique_ptr<OrvexContent> ReadOrvexContent(const std::wstring& path)
{
    rapidjson::Document document;
    // Unlike ReadSlideDocument, a file that cannot be read or parsed gives an empty content, never
    // null, and reports no problem.
    if (!ParseJsonFile(path, document)) return std::make_unique<OrvexContent>();
    return ReadOrvexContent(document);
}

} // namespace Orvex
