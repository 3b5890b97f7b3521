/*
 * Turns branding JSON into an OrvexBranding and a font set file into font variables.
 * ReadBrandingDocument first finds the root "data", then ReadOrvexBranding picks its "attributes"
 * object when present, and ReadBrandingAttributes maps each known member to a fixed variable key
 * or to the logo media item. AddMediaItem and SetLastModified both pass the timestamp to media
 * items, so the result is the same whether the logo comes before or after its timestamp member.
 * ReadFontsetFile walks families and styles in file order, and FontPath keeps every font file
 * inside the font set's folder.
 */
#include "Common/cloud/Branding.h"

#include "Common/cloud/CloudHttp.h"
#include "Lib/logic/Variables.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"

#include <algorithm>

namespace Orvex {

namespace {

using rapidjson::Value;

// Builds the view from the stored length rather than the terminator, so nothing is copied.
std::string_view NameOf(const Value::Member& member) { return {member.name.GetString(), member.name.GetStringLength()}; }

// The variable's value and number stay at their defaults; callers fill them only when the JSON
// kind fits.
std::unique_ptr<OrvexVariable> Variable(const wchar_t* key, std::int32_t type)
{
    auto variable = std::make_unique<OrvexVariable>();
    variable->key = key;
    variable->type = type;
    return variable;
}

// The font file inside the folder, or empty when it would lie outside.
std::wstring FontPath(const std::string& folder, const Value& file)
{
    // A leading '/' or '\\' marks an absolute path and is refused before any joining.
    const std::string relative(file.GetString(), file.GetStringLength());
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return {};
    std::string joined = folder + "/" + relative;
    // Backslashes become '/' before normalising, so "..\\" is checked like "../".
    std::replace(joined.begin(), joined.end(), '\\', '/');
    const std::string normal = QvPlatform::NormalizePath(joined);
    const std::string base = QvPlatform::NormalizePath(folder);
    // The folder must be a whole-segment prefix with at least one more character. With base
    // "/d/fonts", "/d/fonts/a.ttf" passes, "/d/fontsX/a.ttf" fails at the '/' test, and
    // "/d/fonts/" fails the size test.
    if (normal.size() <= base.size() + 1 || normal.compare(0, base.size(), base) != 0 || normal[base.size()] != '/')
        return {};
    return QvPlatform::Utf8ToWide(normal);
}

} // namespace

void OrvexBranding::SetLastModified(const std::wstring& isoText)
{
    // Re-stamps items already held, so a logo read before its timestamp member still gets the
    // time.
    SetTimestampFromIso(*this, isoText);
    for (const auto& item : m_mediaItems)
        item->SetTimestamp(m_timestamp);
}

void OrvexBranding::AddMediaItem(std::unique_ptr<OrvexMediaItem> item)
{
    // Items added after SetLastModified get the current timestamp here.
    item->SetTimestamp(m_timestamp);
    m_mediaItems.push_back(std::move(item));
}

std::unique_ptr<OrvexBranding> ReadBrandingAttributes(const Value& object)
{
    auto branding = std::make_unique<OrvexBranding>();
    // A non-object yields an empty branding, never null.
    if (!object.IsObject()) return branding;
    for (const auto& member : object.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "foreground_color" || name == "background_color") {
            // The variable is added even when the value is not a string; its value then stays
            // empty.
            auto variable = Variable(name == "foreground_color" ? L"branding_foreground" : L"branding_background",
                                     kVariableColor);
            if (value.IsString()) variable->value = WideText(value);
            branding->AddVariable(std::move(variable));
        } else if (name == "player_logo_size") {
            auto variable = Variable(L"branding_logoSize", kVariableNumber);
            // Only a whole number is taken; 48.0 is not an int and leaves the default.
            if (value.IsInt()) variable->number = value.GetInt();
            branding->AddVariable(std::move(variable));
        } else if (name == "logo") {
            auto logo = std::make_unique<OrvexMediaItem>();
            logo->key = L"branding_logo";
            logo->id = L"branding_logo";
            logo->mime_type = L"image/*";
            // The thumbnail and the file share one address.
            if (value.IsString()) logo->thumb_url = logo->file_url = WideText(value);
            branding->AddMediaItem(std::move(logo));
        } else if ((name == "logo_updated_at" || name == "last_modified_at") && value.IsString()) {
            branding->SetLastModified(WideText(value));
        } else if (name == "color_theme" && value.IsObject()) {
            const auto theme = ReadColorTheme(value);
            // The theme's header colours give the same two branding keys. With foreground_color
            // also present, both variables are added, in member order.
            for (const auto& [source, key] : {std::pair{L"header_background_color", L"branding_background"},
                                              std::pair{L"header_foreground_color", L"branding_foreground"}}) {
                if (const OrvexVariable* colour = theme->FindVariable(source)) {
                    auto variable = Variable(key, kVariableColor);
                    variable->value = colour->value;
                    branding->AddVariable(std::move(variable));
                }
            }
        }
    }
    return branding;
}

std::unique_ptr<OrvexBranding> ReadOrvexBranding(const Value& value)
{
    if (value.IsObject())
        if (const auto attributes = value.FindMember("attributes");
            attributes != value.MemberEnd() && attributes->value.IsObject())
            return ReadBrandingAttributes(attributes->value);
    return ReadBrandingAttributes(value);
}

std::unique_ptr<OrvexBranding> ReadBrandingDocument(const std::wstring& path)
{
    rapidjson::Document document;
    // Unlike the byte version, "data" need not be an object here: a non-object gives an empty
    // branding rather than null.
    if (!ParseJsonFile(path, document) || !document.IsObject()) return nullptr;
    const auto data = document.FindMember("data");
    if (data == document.MemberEnd()) return nullptr;
    return ReadOrvexBranding(data->value);
}

std::unique_ptr<OrvexBranding> ReadBrandingDocument(std::string_view bytes, std::string& problem)
{
    rapidjson::Document document;
    if (!ParseJsonBytes(bytes, document, &problem)) return nullptr;
    const auto data = document.IsObject() ? document.FindMember("data") : document.MemberEnd();
    // One message covers all three shape failures.
    if (!document.IsObject() || data == document.MemberEnd() || !data->value.IsObject()) {
        problem = "no object \"data\" in a root object";
        return nullptr;
    }
    return ReadOrvexBranding(data->value);
}

std::vector<std::unique_ptr<QvLib::FontVariable>> ReadFontsetFile(const std::wstring& path)
{
    std::vector<std::unique_ptr<QvLib::FontVariable>> fonts;
    rapidjson::Document document;
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    if (!native || !ParseJsonFile(path, document) || !document.IsObject()) return fonts;
    // The folder is the path up to its last '/'; FontPath measures every font file against it.
    const std::string folder = native->substr(0, native->find_last_of('/'));
    for (const auto& family : document.GetObject()) {
        // A member named "name" at family or style level is metadata, not a family or style, and
        // so is any non-object.
        if (NameOf(family) == "name" || !family.value.IsObject()) continue;
        for (const auto& style : family.value.GetObject()) {
            if (NameOf(style) == "name" || !style.value.IsObject()) continue;
            std::wstring face;
            std::wstring file;
            for (const auto& member : style.value.GetObject()) {
                // Only string members count; a style without "name" or "file" still yields a
                // variable, with those parts empty.
                if (!member.value.IsString()) continue;
                if (NameOf(member) == "name") face = WideText(member.value);
                if (NameOf(member) == "file") file = FontPath(folder, member.value);
            }
            // Family key plus style key with no separator, e.g. "Roboto" and "Bold" give
            // "RobotoBold".
            const std::wstring name = QvPlatform::Utf8ToWide(NameOf(family)) + QvPlatform::Utf8ToWide(NameOf(style));
            fonts.push_back(std::make_unique<QvLib::FontVariable>(CStringW(name.c_str()), CStringW(face.c_str()),
                                                                  CStringW(file.c_str())));
        }
    }
    return fonts;
}

} // namespace Orvex
