// The cloud slide document (the answer of "v1/api/thingies?include=
// color_theme,template") read into an owned model: the slides ("thingies",
// ordinary and alert), the play order, the templates, the colour themes, the
// font archive reference and the branding.
//
// Reading is lenient (ContentRecords.h): unknown members are ignored, a
// member of the wrong kind leaves its default, a file that cannot be read
// gives an empty model. The included resources are read after "data"
// whatever their place in the file, so that an alert slide's content is
// found even where "included" comes first.
#pragma once

#include "Common/cloud/Branding.h"
#include "Common/cloud/ContentRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

enum OrvexOutput : std::int32_t { kOutputScreensaver = 1, kOutputWallpaper = 2, kOutputLockScreen = 4, kOutputTv = 8 };

class OrvexThingie {
public:
    OrvexThingie(std::wstring id, std::int32_t kind) : m_kind(kind), m_id(std::move(id)) {}

    std::int32_t GetKind() const { return m_kind; }
    bool IsAlert() const { return m_kind == 2; }
    const std::wstring& GetId() const { return m_id; }
    bool HasOutput(std::int32_t code) const;
    const OrvexVariable* FindVariable(const std::wstring& key) const;

    std::vector<std::unique_ptr<OrvexVariable>> variables;
    std::vector<std::unique_ptr<OrvexMediaItem>> mediaItems;
    std::vector<std::unique_ptr<OrvexDataSource>> dataSources;
    std::vector<std::int32_t> outputs;
    std::wstring templateId;
    std::wstring colorThemeId;
    std::int32_t duration = 0; // seconds; 0 when the document gives no whole number

private:
    std::int32_t m_kind;
    std::wstring m_id;
};

struct OrvexTemplate {
    std::int64_t timestamp = 0;
    std::wstring id;
    std::wstring file_url;
    void SetTimestamp(std::int64_t value) { timestamp = value; }
};

struct OrvexFontsetReference {
    std::wstring url;
    std::wstring id;
};

class OrvexContent {
public:
    // Adds the id to the play order; keeps the thingie unless one with the
    // same id is held. None is ignored.
    void AddThingie(std::unique_ptr<OrvexThingie> thingie);
    void AddTemplate(std::unique_ptr<OrvexTemplate> item) { m_templates.push_back(std::move(item)); }
    void AddColorTheme(std::unique_ptr<VariableGroup> theme) { m_colorThemes.push_back(std::move(theme)); }
    void SetFontset(std::unique_ptr<OrvexFontsetReference> fontset) { m_fontset = std::move(fontset); }
    void SetBranding(std::unique_ptr<OrvexBranding> branding) { m_branding = std::move(branding); }

    OrvexThingie* FindThingie(const std::wstring& id) const;
    const OrvexTemplate* FindTemplate(const std::wstring& id) const;
    const VariableGroup* FindColorTheme(const std::wstring& id) const;

    const std::vector<std::unique_ptr<VariableGroup>>& ColorThemes() const { return m_colorThemes; }
    const std::vector<std::unique_ptr<OrvexTemplate>>& Templates() const { return m_templates; }
    const std::vector<std::unique_ptr<OrvexThingie>>& Thingies() const { return m_thingies; }
    std::vector<std::wstring> GetPlayOrder() const { return m_playOrder; }
    const OrvexFontsetReference* GetFontset() const { return m_fontset.get(); }
    const OrvexBranding* GetBranding() const { return m_branding.get(); }

private:
    std::vector<std::unique_ptr<VariableGroup>> m_colorThemes;
    std::vector<std::unique_ptr<OrvexTemplate>> m_templates;
    std::vector<std::unique_ptr<OrvexThingie>> m_thingies;
    std::vector<std::wstring> m_playOrder;
    std::unique_ptr<OrvexFontsetReference> m_fontset;
    std::unique_ptr<OrvexBranding> m_branding;
};

// Never none; empty when the file cannot be read or holds no JSON object.
std::unique_ptr<OrvexContent> ReadOrvexContent(const std::wstring& path);
// The model of an answer of the service, when it reads as a slide document:
// JSON within the caps (ParseJsonBytes) whose root is an object with "data"
// an array, and "included" (when present) an array and "meta" an object.
// None otherwise, with why in problem: an error page, a cut or empty answer
// or an object of other members is no document with no slides.
std::unique_ptr<OrvexContent> ReadSlideDocument(std::string_view bytes, std::string& problem);
// The model of a parsed document's root.
std::unique_ptr<OrvexContent> ReadOrvexContent(const rapidjson::Value& root);
std::unique_ptr<OrvexThingie> ReadDataResource(const rapidjson::Value& element);
void ReadThingieResource(const rapidjson::Value& resource, OrvexThingie& thingie);
void ReadThingieAttributes(const rapidjson::Value& attributes, OrvexThingie& thingie);
void ReadThingieRelationships(const rapidjson::Value& relationships, OrvexThingie& thingie);
std::wstring ReadResourceId(const rapidjson::Value& resource);
std::wstring ReadRelationshipId(const rapidjson::Value& relationship);
std::unique_ptr<OrvexTemplate> ReadOrvexTemplate(const rapidjson::Value& resource);
std::unique_ptr<OrvexFontsetReference> ReadFontsetReference(const rapidjson::Value& object);

} // namespace Orvex
