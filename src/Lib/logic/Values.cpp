/*
 * Writes and clones the three constant value kinds; each Clone makes a new object with the same
 * content.
 */
#include "Lib/logic/Values.h"

#include "Lib/reader/ChannelEscape.h"
#include "Utils/TextUtils.h"

namespace QvLib {

void Text::Write(std::wostream& stream, int) const
{
    stream << L'"' << EscapeChannelString(m_text).GetString() << L'"';
}

void Text::WriteEntityEncoded(std::wostream& stream, int level) const
{
    // Encodes first, then reuses Write, so the quoting and caret escaping apply to the encoded
    // text.
    Text(CStringW(QvUtils::EncodeAmpersands(m_text.View()))).Write(stream, level);
}

std::shared_ptr<IText> Text::Clone() const { return std::make_shared<Text>(m_text); }

void Number::Write(std::wostream& stream, int) const { stream << m_value; }

std::shared_ptr<INumber> Number::Clone() const { return std::make_shared<Number>(m_value); }

void Color::Write(std::wostream& stream, int) const
{
    // Each BYTE is cast to unsigned so that it is written as a decimal number, not as a character.
    stream << static_cast<unsigned>(m_red) << L' ' << static_cast<unsigned>(m_green) << L' '
           << static_cast<unsigned>(m_blue);
}

std::shared_ptr<IColor> Color::Clone() const { return std::make_shared<Color>(m_red, m_green, m_blue); }

} // namespace QvLib
