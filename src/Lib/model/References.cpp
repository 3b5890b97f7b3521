/*
 * Writes the slide part of a reference back as channel text, and the USE_CONTENT line for a named
 * content block.
 */
#include "Lib/model/References.h"

#include "Lib/model/ModelWriting.h"

namespace QvLib {

CStringW ContentReference::GetText() const
{
    CStringW text;
    if (IsTwoPart())
        text.Format(L"SLIDE [%d/%d]", GetFirst(), GetSecond());
    else
        text.Format(L"SLIDE %d", GetFirst());
    if (!m_objectName.IsEmpty()) text += L" OBJECT \"" + EscapeChannelString(m_objectName) + L"\"";
    return text;
}

void ContentObjectReference::Write(std::wostream& out, int level) const
{
    if (m_contentName.IsEmpty()) return;
    QvUtils::WriteIndent(out, level);
    out << L"USE_CONTENT ";
    WriteQuoted(out, m_contentName);
    if (!IsUnset()) {
        out << L' ';
        // Level 0 stops the slide part from adding its own indent in the middle of the line.
        SlideReference::Write(out, 0);
    }
    EndLine(out);
}

} // namespace QvLib
