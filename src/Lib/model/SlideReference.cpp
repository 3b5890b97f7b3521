/*
 * Writes a slide reference's indentation and form, leaving the line open for what the caller
 * appends.
 */
#include "Lib/model/SlideReference.h"

#include "Lib/logic/ChannelWriting.h"

namespace QvLib {

void SlideReference::Write(std::wostream& stream, int level) const
{
    WriteIndentation(stream, level);
    if (m_twoPart)
        stream << L"SLIDE [" << m_first << L'/' << m_second << L"] ";
    else
        stream << L"SLIDE " << m_first << L' ';
}

} // namespace QvLib
