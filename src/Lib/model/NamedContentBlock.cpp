/*
 * Implements the slide-level content block. The copy constructor gives each present content a new
 * object of its own. The writer nests the name, the keyword and the contents between CONTENT_BEGIN
 * and CONTENT_END. The lookups and path walks hand on to whichever contents are present.
 */
#include "Lib/model/NamedContentBlock.h"

#include "Lib/model/ModelWriting.h"

namespace QvLib {

namespace {

// A null pointer stays null; otherwise the result is a new object copy-constructed from the
// pointee, so the copied block does not point at the source block's content object.
template <class T> std::shared_ptr<T> CopyOf(const std::shared_ptr<T>& content)
{
    return content ? std::make_shared<T>(*content) : nullptr;
}

// Adds the content's bits to the running FLAGS word and writes the word when
// it is not zero.
void WriteRunningFlags(std::wostream& out, int level, std::uint32_t& flags, const BaseContentObject& content)
{
    // The word only grows (bitwise OR): after an image with bits 1 and a media with bits 0, the
    // media's FLAGS line still writes 1. The line is left out only while every content so far has
    // contributed 0.
    flags |= content.GetFlagsBits();
    if (flags == 0) return;
    QvUtils::WriteIndent(out, level);
    out << L"FLAGS " << flags;
    EndLine(out);
}

} // namespace

ContentObject::ContentObject(const ContentObject& other)
    : IContentObjectImage(other), m_name(other.m_name), m_keyword(other.m_keyword), m_text(CopyOf(other.m_text)),
      m_image(CopyOf(other.m_image)), m_media(CopyOf(other.m_media)), m_browser(CopyOf(other.m_browser))
{
}

void ContentObject::Write(std::wostream& out, int level) const
{
    QvUtils::WriteIndent(out, level);
    out << L"CONTENT_BEGIN ";
    EndLine(out);

    const int inner = level + 1;
    if (m_name) WriteQuotedLine(out, inner, L"NAME ", *m_name);
    if (m_keyword) WriteQuotedLine(out, inner, L"KEYWORD ", *m_keyword);
    // One running word serves the whole block, and the contents are visited in the order image,
    // media, text.
    std::uint32_t flags = 0;
    if (m_image) {
        WriteRunningFlags(out, inner, flags, *m_image);
        m_image->Write(out, inner);
    }
    if (m_media) {
        WriteRunningFlags(out, inner, flags, *m_media);
        m_media->Write(out, inner);
    }
    if (m_text) {
        WriteRunningFlags(out, inner, flags, *m_text);
        m_text->WriteProperties(out, inner);
        m_text->WriteText(out, false, inner);
    }
    // The web-page content gets no FLAGS line, and its bits never join the word.
    if (m_browser) m_browser->Write(out, inner);

    QvUtils::WriteIndent(out, level);
    out << L"CONTENT_END ";
    EndLine(out);
}

bool ContentObject::HasNoEmptyPart() const
{
    if (m_image && m_image->IsEmpty()) return false;
    if (m_media && m_media->IsEmpty()) return false;
    if (m_browser && m_browser->IsEmpty()) return false;
    // The qualified call runs the base class's own emptiness test rather than the text content's
    // override, so the two answers can differ.
    if (m_text && !(m_text->IsEmpty() && !m_text->BaseContentObject::IsEmpty())) return false;
    return true;
}

bool ContentObject::KeywordEquals(const CStringW& keyword) const
{
    return m_keyword && m_keyword->Str() == keyword.Str();
}

bool ContentObject::NameEqualsNoCase(const CStringW& name) const { return m_name && m_name->CompareNoCase(name) == 0; }

void ContentObject::ApplyToPaths(IPathVisitor* visitor, bool onlyMarked, bool rewrite)
{
    if (m_image) m_image->ApplyToPaths(visitor, onlyMarked, rewrite);
    if (m_media) m_media->ApplyToPaths(visitor, onlyMarked, rewrite);
    if (m_text) m_text->ApplyToPaths(visitor, onlyMarked, rewrite);
}

std::int32_t ContentObject::GetBackgroundPositionCode() const
{
    return m_image ? m_image->GetBackgroundPositionCode() : 0;
}

} // namespace QvLib
