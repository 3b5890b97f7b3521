/*
 * Sets up a private fontconfig configuration with a synthetic-bold rule, a pango cairo FreeType
 * font map over it and one unhinted context; text formats and layouts are made against that
 * context. A custom collection loads a channel's font files as application fonts and renames each
 * face to a private family name, and loading the next collection clears the previous one's faces.
 * The factory keeps the files of the last collection so a reload can reuse them. Layouts share the
 * factory's fault injector through a shared pointer.
 */
#include "Platform/Gfx/TextFactory.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>

namespace QvGfx {

namespace {

// Unhinted metrics and outlines, grayscale antialiasing: positions stay
// those of the design, whatever the resolution drawn at.
void SetUnhintedOptions(PangoContext* context)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    // Pango keeps its own copy of the options, so the local ones are released at once.
    cairo_font_options_destroy(options);
    // Unrounded glyph positions keep the fractional advances of the design.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_cairo_context_set_resolution(context, 96);
}

// Bold asked of a face lighter than medium: cairo draws the face
// emboldened (the rule of fontconfig's own 90-synthetic.conf, which a
// configuration may leave out). Applied to a matched face, after the rules
// of the configuration.
const FcChar8 kSyntheticBold[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
)";

std::wstring PatternFamily(FcPattern* pattern, int n)
{
    FcChar8* name = nullptr;
    // n indexes the pattern's family values; an index past the last gives an empty name, which
    // ends the caller's loop.
    if (FcPatternGetString(pattern, FC_FAMILY, n, &name) != FcResultMatch) return {};
    return QvPlatform::Utf8ToWide(reinterpret_cast<const char*>(name));
}

} // namespace

HRESULT TextFactory::Create(std::shared_ptr<TextFactory>* factory)
{
    if (!factory) return E_INVALIDARG;
    factory->reset();
    // A configuration of its own, so the rule parsed below and the application fonts added later
    // reach only this factory's font map.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return E_FAIL;
    // The rule is appended after the configuration's own rules; on failure the configuration is
    // destroyed before returning.
    if (!FcConfigParseAndLoadFromMemory(config, kSyntheticBold, FcFalse)) {
        FcConfigDestroy(config);
        return E_FAIL;
    }
    std::shared_ptr<TextFactory> made(new TextFactory);
    made->m_config = config;
    made->m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // On this early return, made's destructor releases the configuration, since m_config is
    // already set.
    if (!made->m_fontMap) return E_FAIL;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(made->m_fontMap), config);
    made->m_context = pango_font_map_create_context(made->m_fontMap);
    SetUnhintedOptions(made->m_context);
    // The system collection is listed before any channel fonts are added.
    made->m_system = FontCollection::List(config);
    *factory = std::move(made);
    return S_OK;
}

TextFactory::~TextFactory()
{
    if (m_context) g_object_unref(m_context);
    if (m_fontMap) g_object_unref(m_fontMap);
    if (m_config) FcConfigDestroy(m_config);
}

void TextFactory::SetFaultInjector(TextFaultInjector injector)
{
    // A new shared object each time, so layouts made earlier keep the injector they were given.
    m_faults = injector ? std::make_shared<const TextFaultInjector>(std::move(injector)) : nullptr;
}

HRESULT TextFactory::CreateFontFileReference(const wchar_t* path, std::shared_ptr<FontFile>* file,
                                             std::string* reason)
{
    if (!path || !file) return E_INVALIDARG;
    file->reset();
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    // A path with no native form counts as a missing file.
    if (!native) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // A channel loaded again keeps its unpacked fonts, and the font map's
    // faces keep the files they were made from.
    for (const std::shared_ptr<FontFile>& kept : m_customFiles)
        if (kept->IsUnpacked() && kept->IsMadeFrom(*native)) {
            *file = kept;
            return S_OK;
        }
    return FontFile::Open(*native, file, reason);
}

HRESULT TextFactory::CreateCustomFontCollection(IFontCollectionLoader* loader, const void* key, UINT keySize,
                                                std::shared_ptr<FontCollection>* collection)
{
    if (!loader || !collection) return E_INVALIDARG;
    collection->reset();
    std::shared_ptr<IFontFileEnumerator> enumerator;
    HRESULT hr = loader->CreateEnumeratorFromKey(this, key, keySize, &enumerator);
    if (FAILED(hr)) return hr;
    if (!enumerator) return E_FAIL;

    // The previous channel's faces leave the font map with this one.
    FcConfigAppFontClear(m_config);
    // A counter makes each collection's prefix unique: the second collection's "Arial" becomes
    // "Channel Font 2 Arial", so names from different collections never coincide.
    const std::string prefix = "Channel Font " + std::to_string(++m_customCollections) + " ";
    std::vector<FontCollection::Family> families;
    std::vector<std::shared_ptr<FontFile>> files;
    BOOL hasFile = FALSE;
    while (SUCCEEDED(hr = enumerator->MoveNext(&hasFile)) && hasFile) {
        std::shared_ptr<FontFile> file;
        if (FAILED(enumerator->GetCurrentFontFile(&file)) || !file) continue;
        const FcFontSet* before = FcConfigGetFonts(m_config, FcSetApplication);
        // The application font count before the add marks where this file's faces begin; one file
        // can add several faces.
        const int first = before ? before->nfont : 0;
        // A file fontconfig cannot load is skipped and is not kept.
        if (!FcConfigAppFontAddFile(m_config, reinterpret_cast<const FcChar8*>(file->GetPath().c_str()))) continue;
        files.push_back(file);
        FcFontSet* set = FcConfigGetFonts(m_config, FcSetApplication);
        for (int i = first; set && i < set->nfont; ++i) {
            FcPattern* face = set->fonts[i];
            FontCollection::Family family;
            for (int n = 0;; ++n) {
                std::wstring name = PatternFamily(face, n);
                if (name.empty()) break;
                family.names.push_back(std::move(name));
            }
            if (family.names.empty()) continue;
            // Known to the font map by the private name only, so fontconfig
            // never prefers a system face of the same family.
            family.fontMapName = prefix + QvPlatform::WideToUtf8(family.names.front());
            FcPatternDel(face, FC_FAMILY);
            // The language-tagged family list goes too, so no entry in it still pairs with the
            // replaced names.
            FcPatternDel(face, FC_FAMILYLANG);
            FcPatternAddString(face, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.fontMapName.c_str()));
            // Several faces of one family, such as bold and italic, share one private name and
            // give a single Family, which keeps the first face's names.
            const bool known = std::any_of(families.begin(), families.end(), [&](const auto& other) {
                return other.fontMapName == family.fontMapName;
            });
            if (!known) families.push_back(std::move(family));
        }
    }
    // Pango is told the configuration changed, so it drops the fonts it cached from the earlier
    // faces.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(m_fontMap));
    // The files are kept even when enumeration fails, because their faces are already in the
    // configuration.
    m_customFiles = std::move(files);
    // A failing MoveNext yields no collection, but the faces loaded up to then stay in the font
    // map.
    if (FAILED(hr)) return hr;
    *collection = std::make_shared<FontCollection>(std::move(families));
    return S_OK;
}

HRESULT TextFactory::CreateTextFormat(const wchar_t* familyName, std::shared_ptr<FontCollection> collection,
                                      int weight, DWRITE_FONT_STYLE style, float size, const wchar_t* locale,
                                      std::shared_ptr<TextFormat>* format)
{
    // !(size > 0) also refuses NaN.
    if (!familyName || !format || !(size > 0)) return E_INVALIDARG;
    if (const HRESULT hr = CheckTextFault(m_faults, TextOperation::CreateTextFormat); FAILED(hr)) return hr;
    auto made = std::make_shared<TextFormat>();
    made->familyName = familyName;
    // With no collection given, the format falls back to the system collection.
    made->collection = collection ? std::move(collection) : m_system;
    made->weight = weight;
    made->style = style;
    made->size = size;
    made->locale = locale ? QvPlatform::WideToUtf8(locale) : std::string();
    *format = std::move(made);
    return S_OK;
}

HRESULT TextFactory::CreateTextLayout(std::wstring_view text, const TextFormat& format, float maxWidth,
                                      float maxHeight, std::shared_ptr<TextLayout>* layout)
{
    // Zero is allowed for either limit; only negative values are refused.
    if (!layout || maxWidth < 0 || maxHeight < 0) return E_INVALIDARG;
    if (const HRESULT hr = CheckTextFault(m_faults, TextOperation::CreateTextLayout); FAILED(hr)) return hr;
    *layout = std::make_shared<TextLayout>(m_context, m_faults, text, format, maxWidth, maxHeight);
    return S_OK;
}

} // namespace QvGfx
