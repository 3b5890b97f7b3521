/*
 * Builds the cloud edition's channel model from files the cache map already holds.
 * FillOrvexChannel opens a fresh CachedItemManager on the data folder and looks up the cached
 * slide document for the current service address. It reads that document into content and takes
 * branding from it or, failing that, from the cached branding document. When the cached font
 * archive matches the content's reference, it loads those fonts. For each thingie,
 * BuildSlideFromThingie parses its template's channel file from the extracted archive, then
 * confines paths, applies variables, media, widgets, reporting, outputs and alert data. A second
 * relocator then swaps web addresses for cached files. The map is shared so that relocators can
 * outlive a single slide.
 */
#include "Common/cloud/CloudChannel.h"

#include "Common/cloud/TemplateValues.h"
#include "Common/update/TemplateManager.h"
#include "Lib/logic/Values.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/reader/ChannelRelocation.h"
#include "Lib/reader/FullPathRelocator.h"
#include "Lib/reader/Parser.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <cwchar>
#include <filesystem>
#include <utility>

namespace Orvex {

namespace {

// Both sets an alert slide's priority and later identifies such slides in FillOrvexChannel.
constexpr std::int32_t kAlertPriority = 10;

bool FolderExists(const std::wstring& folder)
{
    const std::optional<std::string> path = QvPlatform::NativePath(folder);
    std::error_code error;
    // The error_code overload keeps a failing check from throwing; it then simply reads as
    // missing.
    return path && std::filesystem::is_directory(*path, error);
}

// The archive's extract folder, unpacked first when it is missing.
std::wstring ExtractedFolder(const std::wstring& subFolder, const std::wstring& archive)
{
    QvCommon::TemplateManager templates(subFolder);
    const std::wstring folder = templates.GetExtractFolder(archive);
    // An existing folder is taken as is; extraction runs only when it is missing.
    if (!FolderExists(folder)) templates.ExtractTemplates(archive, false);
    return folder;
}

std::wstring ApiBase(const QvUtils::PlayerSettingsManager& settings)
{
    // The service base with the tenant id filled in.
    return settings.GetOrvexSettings().ExpandTenantUrl();
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with)
{
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again; "a/{slideId}/b" with "x" gives "a/x/b".
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The second, last relocation of an assembled slide: a web address that the
// cache holds becomes its cached file; everything else stays as the first
// (confining) relocation left it. Documents' references (a feed's pictures,
// read later) are looked up the same way, in the map of this read.
class CachedAddressRelocator final : public QvLib::IPathRelocator {
public:
    // Shares ownership of the map, so a relocator stays usable after FillOrvexChannel returns.
    explicit CachedAddressRelocator(std::shared_ptr<CachedItemManager> map) : m_map(std::move(map)) {}
    CStringW RelocatePath(const CStringW& path) override
    {
        // A local path gives an empty result, and so does a remote address that the map does not
        // hold.
        return QvLib::IsRemoteAddress(path) ? m_map->GetCachedLocation(path) : CStringW();
    }
    CStringW RelocatePathVariant(const CStringW& path) override { return RelocatePath(path); }
    std::shared_ptr<IPathRelocator> ForDocument(const CStringW&) override
    {
        // A document's relocator looks up the same map instead of loading another one.
        return std::make_shared<CachedAddressRelocator>(m_map);
    }

private:
    std::shared_ptr<CachedItemManager> m_map;
};

void ApplyBrandingColors(ChannelModel& channel, const OrvexBranding& branding)
{
    // Only the two colour keys count; each one found calls its setter, so with several of the same
    // key the last one set wins. Opacity is always 255.
    for (const auto& variable : branding.Variables()) {
        const bool foreground = variable->key == L"branding_foreground";
        if (!foreground && variable->key != L"branding_background") continue;
        // The colour rule of the template variables: "#" dropped, hexadecimal.
        auto color = std::make_shared<QvLib::Color>(ColorFromText(variable->value));
        if (foreground)
            channel.SetForegroundColor(std::move(color), 255);
        else
            channel.SetBackgroundColor(std::move(color), 255);
    }
}

void ApplyOutputs(QvCommon::Slide& slide, const OrvexThingie& thingie)
{
    // Lock screen and wallpaper follow the thingie both ways, while TV and screensaver are only
    // ever turned on.
    slide.SetLockedScreenImage(thingie.HasOutput(kOutputLockScreen));
    slide.SetDesktopBackgroundImage(thingie.HasOutput(kOutputWallpaper));
    if (thingie.HasOutput(kOutputTv)) slide.SetTvOutput(true);
    if (thingie.HasOutput(kOutputScreensaver)) slide.SetScreensaverOutput(true);
}

// A slide id as one path segment of a report address: everything but ASCII
// letters, digits, "-", "_" and "~" as %XX of its UTF-8 bytes, so an id
// holding "/", "?", "#" or dots cannot lead the report elsewhere.
std::wstring PathSegment(const std::wstring& id)
{
    // E.g. "a/b" gives "a%2Fb", and "é" (UTF-8 C3 A9) gives "%C3%A9".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::wstring encoded;
    for (const char ch : QvPlatform::WideToUtf8(id)) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '~') {
            encoded += static_cast<wchar_t>(c);
        } else {
            encoded += L'%';
            encoded += static_cast<wchar_t>(kHex[c >> 4]);
            encoded += static_cast<wchar_t>(kHex[c & 0xF]);
        }
    }
    return encoded;
}

void AddReporting(QvCommon::Slide& slide, const OrvexReportUrls& urls)
{
    // The slide's name is the thingie id set in BuildSlideFromThingie, so this runs after SetName.
    const std::wstring name = PathSegment(slide.GetName().Str());
    if (!urls.impressionsUrl.empty()) {
        // The impressions address becomes a hidden branch of the slide object; without a slide
        // object nothing is added.
        if (const auto object = slide.GetSlideObject()) {
            const std::wstring target = ReplaceAll(urls.impressionsUrl, L"{slideId}", name);
            object->SetHiddenBranch(std::make_unique<BranchOptions>(std::make_shared<QvLib::Text>(CStringW(target))));
        }
    }
    if (!urls.hyperlinkClicksUrl.empty())
        slide.BindTextVariable(L"hyperlink_url", CStringW(ReplaceAll(urls.hyperlinkClicksUrl, L"{slideId}", name)));
}

} // namespace

std::wstring ThingiesDocumentUrl(const QvUtils::PlayerSettingsManager& settings)
{
    return QvUtils::CombineUrl(ApiBase(settings), L"v1/api/thingies?include=color_theme,template");
}

std::wstring BrandingDocumentUrl(const QvUtils::PlayerSettingsManager& settings)
{
    return QvUtils::CombineUrl(ApiBase(settings), L"v1/api/branding");
}

std::wstring OrvexStoreFolder(const QvUtils::PlayerSettingsManager& settings)
{
    return QvUtils::CombinePath(settings.GetGeneralSettingsManager().GetDataFolder(), L"Store");
}

// Null when the template is unknown, its archive is not cached, the channel file fails to parse or
// has no slides.
std::shared_ptr<QvCommon::Slide> BuildSlideFromThingie(const OrvexReportUrls& urls, CachedItemManager& map,
                                                       const OrvexContent& content, const OrvexThingie& thingie,
                                                       const std::vector<std::unique_ptr<QvLib::FontVariable>>& fonts)
{
    const VariableGroup* theme = content.FindColorTheme(thingie.colorThemeId);
    const OrvexTemplate* slideTemplate = content.FindTemplate(thingie.templateId);
    if (!slideTemplate) return nullptr;
    // Templates are found in the map by their file address, so an archive not yet downloaded skips
    // the thingie.
    CachedItem* archive = map.FindTemplate(slideTemplate->file_url);
    if (!archive) return nullptr;
    const std::wstring folder = ExtractedFolder(L"templates", archive->GetCachedLocation());

    ChannelModel parsed;
    QvLib::SlideList slides;
    const std::wstring file = QvUtils::CombinePath(folder, L"template.chn");
    // A non-zero result is a parse failure; the last slide of the template is the one used.
    if (QvLib::CParser().ParseChannelFile(&parsed, slides, CStringW(file)) != 0 || slides.empty()) return nullptr;
    std::shared_ptr<QvCommon::Slide> slide = slides.back();
    if (!slide) return nullptr;

    // Paths are confined to the extracted folder first; the cached-address pass in
    // FillOrvexChannel comes after.
    QvLib::FullPathRelocator relocator(CStringW(folder), QvLib::ReferenceScope::Confined);
    QvLib::RelocateSlidePaths(&relocator, *slide);

    slide->SetName(CStringW(thingie.GetId()));
    slide->SetSeconds(std::make_shared<QvLib::Number>(thingie.duration));

    const OrvexBranding* branding = content.GetBranding();
    // Variables are applied in this order: colour theme, thingie, branding.
    if (theme) ApplyTemplateVariables(slide, theme->Variables());
    ApplyTemplateVariables(slide, thingie.variables);
    if (branding) ApplyTemplateVariables(slide, branding->Variables());
    QvLib::VariableManager& variables = slide->GetVariables();
    // Only fonts the template already names are added, as clones, so the shared list stays
    // untouched for the next slide.
    for (const auto& font : fonts)
        if (font && variables.FindFont(font->GetName())) variables.AddFont(font->Clone());
    ApplyTemplateContentItems(slide, thingie.mediaItems);
    if (branding) ApplyTemplateContentItems(slide, branding->MediaItems());
    SetWidgets(slide, thingie.dataSources);

    // Only thingies of kind 1 get report addresses.
    if (thingie.GetKind() == 1) AddReporting(*slide, urls);
    ApplyOutputs(*slide, thingie);
    if (thingie.IsAlert()) {
        slide->GetAlertInfo().SetPriority(std::make_shared<QvLib::Number>(kAlertPriority));
        // An alert_priority variable adds a level text beside the fixed priority.
        if (const OrvexVariable* level = thingie.FindVariable(L"alert_priority"))
            slide->GetAlertInfo().SetAlertLevelText(std::make_shared<QvLib::Text>(CStringW(level->value)));
    }
    return slide;
}

void FillOrvexChannel(ChannelModel& channel, OrvexReportUrls& urls, const QvUtils::PlayerSettingsManager& settings)
{
    const std::wstring dataFolder = settings.GetGeneralSettingsManager().GetDataFolder();
    // Owned by a shared_ptr so each CachedAddressRelocator can keep the map.
    auto shared = std::make_shared<CachedItemManager>(dataFolder, OrvexStoreFolder(settings));
    CachedItemManager& map = *shared;
    // The report addresses are set before the early return, so the caller gets them even when no
    // slides are cached.
    urls.impressionsUrl = QvUtils::CombineUrl(ApiBase(settings), L"v1/api/thingies/{slideId}/impressions");
    urls.hyperlinkClicksUrl = QvUtils::CombineUrl(ApiBase(settings), L"v1/api/thingies/{slideId}/hyperlink-clicks");

    const CachedLocation* slides = map.GetSlidesLocation(ThingiesDocumentUrl(settings));
    // No cached document for the current address leaves the channel with only its defaults.
    if (!slides) return;
    std::unique_ptr<OrvexContent> content = ReadOrvexContent(slides->GetCachedLocation());
    // Branding inside the slide document wins; the cached branding document is a fallback.
    if (!content->GetBranding()) {
        if (const CachedLocation* branding = map.GetBrandingLocation(BrandingDocumentUrl(settings)))
            content->SetBranding(ReadBrandingDocument(branding->GetCachedLocation()));
    }
    if (const OrvexBranding* branding = content->GetBranding()) ApplyBrandingColors(channel, *branding);

    std::vector<std::unique_ptr<QvLib::FontVariable>> fonts;
    const OrvexFontsetReference* reference = content->GetFontset();
    CachedItem* fontset = map.GetFontset();
    // Fonts load only when the cached archive's id equals the one the content refers to; a stale
    // archive is ignored.
    if (reference && fontset && fontset->GetId() == reference->id) {
        const std::wstring folder = ExtractedFolder(L"fonts", fontset->GetCachedLocation());
        fonts = ReadFontsetFile(QvUtils::CombinePath(folder, L"fontset.json"));
    }

    // The play order is copied whole, including ids whose thingie fails to build.
    for (const std::wstring& id : content->GetPlayOrder())
        channel.AppendToPlayOrder(CStringW(id));
    for (const auto& thingie : content->Thingies()) {
        std::shared_ptr<QvCommon::Slide> slide = BuildSlideFromThingie(urls, map, *content, *thingie, fonts);
        if (!slide) continue;
        // The player draws cached files, never web addresses of the service.
        CachedAddressRelocator cached(shared);
        QvLib::RelocateSlidePaths(&cached, *slide);
        // Priority 10 here can only come from an alert thingie, which marks the channel.
        if (slide->GetAlertInfo().GetPriority() == kAlertPriority) channel.SetHasHighPrioritySlide(true);
        channel.AddSlide(std::move(slide));
    }
}

std::unique_ptr<ChannelModel> BuildOrvexChannel(OrvexReportUrls& urls, const QvUtils::PlayerSettingsManager& settings)
{
    auto channel = std::make_unique<ChannelModel>();
    FillOrvexChannel(*channel, urls, settings);
    return channel;
}

} // namespace Orvex
