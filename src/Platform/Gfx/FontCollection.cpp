/*
 * Builds a searchable list of font families from fontconfig and answers lookups by family name
 * without regard to case. List asks fontconfig for every family present, keeps each family's names
 * in order, and passes them to the constructor. The constructor indexes every lowercased name to
 * its family's position, and the find, name and font-map queries all go through that index.
 */
#include "Platform/Gfx/FontCollection.h"

#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>

namespace QvGfx {

namespace {

std::wstring Lower(std::wstring text)
{
    QvPlatform::MakeLowerInPlace(text);
    return text;
}

} // namespace

std::shared_ptr<FontCollection> FontCollection::List(FcConfig* config)
{
    std::vector<Family> families;
    FcPattern* pattern = FcPatternCreate();
    // The empty pattern matches every font and only FC_FAMILY is requested, so the set holds one
    // entry per distinct family-name list rather than one per face.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* fonts = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            Family family;
            FcChar8* name = nullptr;
            // A family can carry several names, read at value indices 0, 1, 2 until fontconfig
            // reports no match; an entry with no name at all is dropped.
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                family.names.push_back(QvPlatform::Utf8ToWide(reinterpret_cast<const char*>(name)));
            if (!family.names.empty()) families.push_back(std::move(family));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return std::make_shared<FontCollection>(std::move(families));
}

FontCollection::FontCollection(std::vector<Family> families) : m_families(std::move(families))
{
    // emplace keeps the first entry for a key, so a name shared by two families resolves to the
    // earlier one.
    for (UINT index = 0; index < m_families.size(); ++index)
        for (const std::wstring& name : m_families[index].names) m_byLowerName.emplace(Lower(name), index);
}

HRESULT FontCollection::FindFamilyName(const wchar_t* familyName, UINT* index, BOOL* exists) const
{
    if (!familyName || !index || !exists) return E_INVALIDARG;
    const auto found = m_byLowerName.find(Lower(familyName));
    *exists = found != m_byLowerName.end();
    *index = *exists ? found->second : UINT32_MAX;
    return S_OK;
}

std::wstring FontCollection::GetFamilyName(UINT index) const
{
    return index < m_families.size() ? m_families[index].names.front() : std::wstring();
}

std::string FontCollection::FontMapFamily(const std::wstring& familyName) const
{
    const auto found = m_byLowerName.find(Lower(familyName));
    // A system family has no private name, so it falls through to the name as given, converted to
    // UTF-8.
    if (found != m_byLowerName.end() && !m_families[found->second].fontMapName.empty())
        return m_families[found->second].fontMapName;
    return QvPlatform::WideToUtf8(familyName);
}

} // namespace QvGfx
