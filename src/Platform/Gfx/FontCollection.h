// Font families for the text layer: the fonts the system offers and the font
// files a channel brings along, each as one collection in which a family is
// found by name.
//
// Fontconfig substitutes a font for any family name it is asked for, so
// membership is an exact listing of the families present, made once per
// collection. A channel's faces are known to the font map under private
// family names, so that a channel family always wins over a system family of
// the same name.
#pragma once

#include "Platform/Gfx/FontFile.h"
#include "Platform/Win/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace QvGfx {

class TextFactory;

// Walks the font files of one custom collection.
class IFontFileEnumerator {
public:
    // Moves to the next file; *hasCurrentFile FALSE ends the enumeration, so
    // an enumerator skips files it cannot reference itself.
    virtual HRESULT MoveNext(BOOL* hasCurrentFile) = 0;
    // The file of the last MoveNext, or null.
    virtual HRESULT GetCurrentFontFile(std::shared_ptr<FontFile>* file) = 0;

protected:
    ~IFontFileEnumerator() = default;
};

// Produces the enumerator of a custom collection from the collection's key.
class IFontCollectionLoader {
public:
    virtual HRESULT CreateEnumeratorFromKey(TextFactory* factory, const void* key, UINT keySize,
                                            std::shared_ptr<IFontFileEnumerator>* enumerator) = 0;

protected:
    ~IFontCollectionLoader() = default;
};

class FontCollection {
public:
    struct Family {
        std::vector<std::wstring> names; // in the font's languages, the main one first
        std::string fontMapName;         // a custom family's private name; empty for system ones
    };

    // The families present in the configuration (its system and application
    // fonts, as fontconfig lists them).
    static std::shared_ptr<FontCollection> List(FcConfig* config);
    explicit FontCollection(std::vector<Family> families);

    // Whether the collection holds a family of that name, compared without
    // case against each of the family's names; *index is its index, or
    // UINT32_MAX when it is absent.
    HRESULT FindFamilyName(const wchar_t* familyName, UINT* index, BOOL* exists) const;
    UINT GetFontFamilyCount() const { return static_cast<UINT>(m_families.size()); }
    // The family's main name; empty for an index outside the collection.
    std::wstring GetFamilyName(UINT index) const;

    // The name under which the font map finds the family: a custom family's
    // private name, else the name itself (fontconfig then picks the face).
    std::string FontMapFamily(const std::wstring& familyName) const;

private:
    std::vector<Family> m_families;
    std::map<std::wstring, UINT> m_byLowerName;
};

} // namespace QvGfx
