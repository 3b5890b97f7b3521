// References from a slide object to what another slide holds: the text,
// image or branch of a named object (TEXT/EXTTEXT, BIMAGE and BRANCH with
// "SLIDE n OBJECT "name""), and a named content block (USE_CONTENT). The
// slide part is a SlideReference, absolute or relative to the slide shown;
// the linked-object resolution binds them when the play list is rebuilt.
#pragma once

#include "Lib/model/SlideReference.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <ostream>

namespace QvLib {

class ContentReference : public SlideReference {
public:
    ContentReference(CStringW objectName, std::int32_t slide)
        : SlideReference(slide), m_objectName(std::move(objectName))
    {
    }
    ContentReference(CStringW objectName, std::int32_t slide, std::int32_t groupSize)
        : SlideReference(slide, groupSize), m_objectName(std::move(objectName))
    {
    }

    // "SLIDE n" or "SLIDE [a/b]", then, with an object name, " OBJECT " and
    // the name between double quotes (escaped, so that it reads back). The
    // object writer puts it after BIMAGE, BRANCH, TEXT or EXTTEXT.
    CStringW GetText() const;

    const CStringW& GetObjectName() const noexcept { return m_objectName; }
    // KEEPSOURCEDESIGN: 1 keeps the design of the source object.
    std::int32_t GetKeepSourceDesign() const noexcept { return m_keepSourceDesign; }
    void SetKeepSourceDesign(std::int32_t value) noexcept { m_keepSourceDesign = value; }

private:
    CStringW m_objectName;
    std::int32_t m_keepSourceDesign = 0;
};

class ContentObjectReference : public SlideReference {
public:
    ContentObjectReference(CStringW contentName, std::int32_t slide)
        : SlideReference(slide), m_contentName(std::move(contentName))
    {
    }
    ContentObjectReference(CStringW contentName, std::int32_t slide, std::int32_t groupSize)
        : SlideReference(slide, groupSize), m_contentName(std::move(contentName))
    {
    }

    // The USE_CONTENT line in place of the slide part's form: the content
    // name between double quotes and, for a block of another slide, its slide
    // part, so that the reference reads back to the same slide; nothing
    // without a name.
    void Write(std::wostream& out, int level) const override;

    const CStringW& GetContentName() const noexcept { return m_contentName; }

private:
    CStringW m_contentName;
};

} // namespace QvLib
