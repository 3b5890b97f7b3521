// The source of formats, layouts and font collections. Each factory owns its
// own fontconfig configuration, Pango font map and context, so two factories
// (the window's renderer and the export thread's) share no Pango state and a
// channel's fonts stay private to the factory that loaded them.
#pragma once

#include "Platform/Gfx/FontCollection.h"
#include "Platform/Gfx/TextLayout.h"
#include "Platform/Win/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;

namespace QvGfx {

class TextFactory {
public:
    // Loads the fontconfig configuration ($FONTCONFIG_FILE or the system's)
    // and adds synthetic emboldening to it: bold text of a family without a
    // bold face is drawn with the regular face emboldened, as DirectWrite
    // simulates it, whether the configuration asks for it or not. E_FAIL
    // when the configuration cannot be loaded.
    static HRESULT Create(std::shared_ptr<TextFactory>* factory);
    ~TextFactory();
    TextFactory(const TextFactory&) = delete;
    TextFactory& operator=(const TextFactory&) = delete;

    std::shared_ptr<FontCollection> GetSystemFontCollection() const { return m_system; }
    // For tests: failures of formats, layouts and their steps.
    void SetFaultInjector(TextFaultInjector injector);

    // A reference to an existing regular file, a web font unpacked
    // (FontFile::Open, whose failures it answers; *reason says why a web font
    // cannot be used). A web font of the collection in use whose file is
    // unchanged answers the same unpacked form again.
    HRESULT CreateFontFileReference(const wchar_t* path, std::shared_ptr<FontFile>* file,
                                    std::string* reason = nullptr);
    // The fonts of the files the loader enumerates for the key. A file counts
    // when fontconfig finds a face in it; a channel's family then wins over a
    // system family of the same name. The collection replaces this factory's
    // previous custom collection in the font map, and the unpacked web fonts
    // of the previous one that this one does not use are deleted.
    HRESULT CreateCustomFontCollection(IFontCollectionLoader* loader, const void* key, UINT keySize,
                                       std::shared_ptr<FontCollection>* collection);

    // E_INVALIDARG for a size <= 0. A null collection means the system one.
    HRESULT CreateTextFormat(const wchar_t* familyName, std::shared_ptr<FontCollection> collection, int weight,
                             DWRITE_FONT_STYLE style, float size, const wchar_t* locale,
                             std::shared_ptr<TextFormat>* format);
    // E_INVALIDARG for a negative maximum width or height.
    HRESULT CreateTextLayout(std::wstring_view text, const TextFormat& format, float maxWidth, float maxHeight,
                             std::shared_ptr<TextLayout>* layout);

private:
    TextFactory() = default;

    FcConfig* m_config = nullptr;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    std::shared_ptr<FontCollection> m_system;
    std::shared_ptr<const TextFaultInjector> m_faults;
    unsigned m_customCollections = 0; // numbers the private family names
    std::vector<std::shared_ptr<FontFile>> m_customFiles; // of the custom collection in use
};

} // namespace QvGfx
