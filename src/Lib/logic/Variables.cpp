/*
 * Writes, clones and resolves the text, number, colour and font variables in their declared,
 * reference, slide-reference and placeholder forms. Each Write is built from WriteHead plus either
 * a braced value, WriteReferenceTail or, for placeholders, the bare "$name". Clone copies the
 * object field by field and then calls DetachValue, so the copy stops sharing the value with the
 * source. Resolve picks a manager from the selector, using the GetScope slide for references and
 * no slide for placeholders, and ResolveFrom copies a non-empty found value. A text placeholder
 * may also bind to a counter whose display text replaces its stored value on every read.
 */
#include "Lib/logic/Variables.h"

#include "Lib/logic/ChannelWriting.h"
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"

namespace QvLib {

namespace {

// Indentation, the keyword, " $" and the name.
void WriteHead(std::wostream& stream, int level, const wchar_t* keyword, const CStringW& name)
{
    // Indentation comes first, so "NUMBER" with name "n" gives the indentation followed by "NUMBER
    // $n".
    WriteIndentation(stream, level);
    stream << keyword << L" $" << name.GetString();
}

// The rest of a reference form after its head: the slide reference when
// there is one, the referenced name and the line end.
void WriteReferenceTail(std::wostream& stream, const SlideReference* slide, const CStringW& referenceName)
{
    // The slide is null for same-slide references, and always null for fonts, which pass nullptr.
    if (slide) {
        stream << L' ';
        // Written at level 0 so no indentation lands mid-line. The slide's own form ends in a
        // blank, which gives the double space in "TEXT $a SLIDE 2  $b".
        slide->Write(stream, 0);
    }
    stream << L" $" << referenceName.GetString();
    EndLine(stream);
}

// No indentation and no line end, because a placeholder sits inside the line of the object that
// uses it.
void WritePlaceholderName(std::wostream& stream, const CStringW& name) { stream << L'$' << name.GetString(); }

} // namespace

const wchar_t* GetTextKindWord(TextKind kind)
{
    // Text breaks out to the shared return below, so Text and any value outside the four both give
    // "TEXT".
    switch (kind) {
    case TextKind::Uri:
        return L"URI";
    case TextKind::Locale:
        return L"LOCALE";
    case TextKind::Time:
        return L"TIME";
    case TextKind::Text:
        break;
    }
    return L"TEXT";
}

// ---- text ------------------------------------------------------------------

TextVariable::TextVariable(CStringW name, std::shared_ptr<IText> value, TextKind kind)
    : BaseVariable(std::move(name)), m_value(std::move(value)), m_kind(kind)
{
}

void TextVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, GetTextKindWord(m_kind), m_name);
    // Without a value only the head and the line end are written, e.g. "TEXT $a".
    if (m_value) {
        stream << L" {";
        // A locale name stands bare between the braces.
        if (m_kind == TextKind::Locale)
            stream << m_value->GetText().GetString();
        else
            m_value->Write(stream, 0);
        stream << L'}';
    }
    EndLine(stream);
}

// An empty string when there is no value, so an unresolved text reads as empty.
CStringW TextVariable::GetText() const { return m_value ? m_value->GetText() : CStringW(); }

void TextVariable::SetText(const CStringW& text)
{
    // Without a value a new Text is made, so this call shares nothing with any other holder.
    if (m_value)
        m_value->SetText(text);
    else
        m_value = std::make_shared<Text>(text);
}

// Empty when there is no value at all, or when the held value reports empty.
bool TextVariable::IsEmpty() const { return !m_value || m_value->IsEmpty(); }

std::shared_ptr<IText> TextVariable::Clone() const
{
    // The copy constructor is protected, so std::make_shared cannot reach it; the object is made
    // with new and handed to shared_ptr.
    auto copy = std::shared_ptr<TextVariable>(new TextVariable(*this));
    // Without this, a SetText on the clone would change the text of the original too, since the
    // copy constructor shares m_value.
    copy->DetachValue();
    return copy;
}

void TextVariable::DetachValue()
{
    // Whatever IText type was held, the copy is a plain Text carrying only its text; m_kind and
    // m_valid come from the copy constructor.
    if (m_value) m_value = std::make_shared<Text>(m_value->GetText());
}

void TextVariable::ResolveFrom(const IVariableManager* manager, const CStringW& name)
{
    if (!manager) return;
    const auto found = manager->FindText(name);
    // Only a non-empty source replaces the value, and it is copied rather than shared, so a later
    // SetText on the source does not reach this variable.
    if (found && !found->IsEmpty()) m_value = std::make_shared<Text>(found->GetText());
}

TextRefVariable::TextRefVariable(CStringW name, CStringW referenceName, TextKind kind)
    : TextVariable(std::move(name), nullptr, kind), m_referenceName(std::move(referenceName))
{
}

void TextRefVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, GetTextKindWord(m_kind), m_name);
    // GetScope is virtual: it returns nullptr here and the slide in the slide form, so this one
    // Write serves both classes.
    WriteReferenceTail(stream, GetScope(), m_referenceName);
}

std::shared_ptr<IText> TextRefVariable::Clone() const
{
    auto copy = std::shared_ptr<TextRefVariable>(new TextRefVariable(*this));
    copy->DetachValue();
    return copy;
}

void TextRefVariable::Resolve(IVariableManagerSelectable& selector)
{
    // The scope chooses which manager's variables are searched, and the referenced name, not this
    // variable's own name, is the one looked up.
    ResolveFrom(selector.SelectVariables(GetScope()), m_referenceName);
}

TextRefSlideVariable::TextRefSlideVariable(CStringW name, const SlideReference& slide, CStringW referenceName,
                                           TextKind kind)
    : TextRefVariable(std::move(name), std::move(referenceName), kind), m_slide(slide)
{
}

std::shared_ptr<IText> TextRefSlideVariable::Clone() const
{
    // The copy constructor keeps m_slide, so the clone refers to the same slide.
    auto copy = std::shared_ptr<TextRefSlideVariable>(new TextRefSlideVariable(*this));
    copy->DetachValue();
    return copy;
}

TextPlaceholder::TextPlaceholder(CStringW name, CStringW displayPattern)
    : TextVariable(std::move(name)), m_displayPattern(std::move(displayPattern))
{
}

void TextPlaceholder::Write(std::wostream& stream, int) const
{
    WritePlaceholderName(stream, m_name);
    // The reader takes "$name(pattern)" apart again; without the pattern a
    // counter placeholder would read back showing nothing.
    if (!m_displayPattern.IsEmpty()) stream << L'(' << m_displayPattern.GetString() << L')';
}

CStringW TextPlaceholder::GetText() const
{
    // m_value is mutable, so this const read can overwrite the stored value with the counter's
    // current display text before the base class returns it.
    if (m_counter) m_value = std::make_shared<Text>(m_counter->GetDisplayText(m_displayPattern));
    return TextVariable::GetText();
}

std::shared_ptr<IText> TextPlaceholder::Clone() const
{
    auto copy = std::shared_ptr<TextPlaceholder>(new TextPlaceholder(*this));
    copy->DetachValue();
    // The clone keeps the last display text as a detached value but no longer follows the counter.
    copy->m_counter.reset();
    return copy;
}

void TextPlaceholder::Resolve(IVariableManagerSelectable& selector)
{
    // Placeholders always resolve against the selector's own variables (no slide).
    const IVariableManager* manager = selector.SelectVariables(nullptr);
    if (!manager) return;
    // The text is looked up first; a matching counter below replaces it.
    ResolveFrom(manager, m_name);
    // A counter of the same name wins over the text: the placeholder then
    // shows the current count and tells readers that it changes with time.
    auto counter = manager->FindCounter(m_name);
    if (counter && !counter->IsEmpty()) {
        // From now on IsValid answers false for this placeholder.
        m_valid = false;
        // The display text is set at once, so the value holds the count even before the first
        // GetText.
        m_value = std::make_shared<Text>(counter->GetDisplayText(m_displayPattern));
        m_counter = std::move(counter);
    }
}

// ---- number ----------------------------------------------------------------

NumberVariable::NumberVariable(CStringW name, std::shared_ptr<INumber> value)
    : BaseVariable(std::move(name)), m_value(std::move(value))
{
}

void NumberVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, L"NUMBER", m_name);
    // The integer goes through operator<<, so a value of 42 writes "NUMBER $n {42}".
    if (m_value) stream << L" {" << m_value->GetValue() << L'}';
    EndLine(stream);
}

// Without a value this answers 0, so an unresolved number placeholder reads as 0.
std::int32_t NumberVariable::GetValue() const { return m_value ? m_value->GetValue() : 0; }

std::shared_ptr<INumber> NumberVariable::Clone() const
{
    auto copy = std::shared_ptr<NumberVariable>(new NumberVariable(*this));
    copy->DetachValue();
    return copy;
}

void NumberVariable::DetachValue()
{
    // A new Number with the same integer, so later changes to the shared original do not reach the
    // clone.
    if (m_value) m_value = std::make_shared<Number>(m_value->GetValue());
}

void NumberVariable::ResolveFrom(const IVariableManager* manager, const CStringW& name)
{
    if (!manager) return;
    const auto found = manager->FindNumber(name);
    // For numbers, IsEmpty only means that there is no value.
    if (found && !found->IsEmpty()) m_value = std::make_shared<Number>(found->GetValue());
}

NumberRefVariable::NumberRefVariable(CStringW name, CStringW referenceName)
    : NumberVariable(std::move(name)), m_referenceName(std::move(referenceName))
{
}

void NumberRefVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, L"NUMBER", m_name);
    WriteReferenceTail(stream, GetScope(), m_referenceName);
}

std::shared_ptr<INumber> NumberRefVariable::Clone() const
{
    auto copy = std::shared_ptr<NumberRefVariable>(new NumberRefVariable(*this));
    copy->DetachValue();
    return copy;
}

void NumberRefVariable::Resolve(IVariableManagerSelectable& selector)
{
    ResolveFrom(selector.SelectVariables(GetScope()), m_referenceName);
}

NumberRefSlideVariable::NumberRefSlideVariable(CStringW name, const SlideReference& slide, CStringW referenceName)
    : NumberRefVariable(std::move(name), std::move(referenceName)), m_slide(slide)
{
}

std::shared_ptr<INumber> NumberRefSlideVariable::Clone() const
{
    auto copy = std::shared_ptr<NumberRefSlideVariable>(new NumberRefSlideVariable(*this));
    copy->DetachValue();
    return copy;
}

NumberPlaceholder::NumberPlaceholder(CStringW name) : NumberVariable(std::move(name)) {}

void NumberPlaceholder::Write(std::wostream& stream, int) const { WritePlaceholderName(stream, m_name); }

std::shared_ptr<INumber> NumberPlaceholder::Clone() const
{
    auto copy = std::shared_ptr<NumberPlaceholder>(new NumberPlaceholder(*this));
    copy->DetachValue();
    return copy;
}

void NumberPlaceholder::Resolve(IVariableManagerSelectable& selector)
{
    // A placeholder looks up its own name, not a separate referenced name.
    ResolveFrom(selector.SelectVariables(nullptr), m_name);
}

// ---- colour ----------------------------------------------------------------

ColorVariable::ColorVariable(CStringW name, std::shared_ptr<IColor> value)
    : BaseVariable(std::move(name)), m_value(std::move(value))
{
}

void ColorVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, L"COLOR", m_name);
    if (m_value) {
        stream << L" {";
        // A temporary Color is built from the three bytes, so any IColor implementation is written
        // in Color's format, e.g. "{255 0 0}".
        Color(m_value->GetRed(), m_value->GetGreen(), m_value->GetBlue()).Write(stream, 0);
        stream << L'}';
    }
    EndLine(stream);
}

std::shared_ptr<IColor> ColorVariable::Clone() const
{
    auto copy = std::shared_ptr<ColorVariable>(new ColorVariable(*this));
    copy->DetachValue();
    return copy;
}

void ColorVariable::DetachValue()
{
    // Only the three bytes are copied into a new Color, whatever IColor type was held.
    if (m_value) m_value = std::make_shared<Color>(m_value->GetRed(), m_value->GetGreen(), m_value->GetBlue());
}

void ColorVariable::ResolveFrom(const IVariableManager* manager, const CStringW& name)
{
    if (!manager) return;
    const auto found = manager->FindColor(name);
    // Copies the bytes instead of sharing the found value, as with the other kinds.
    if (found && !found->IsEmpty())
        m_value = std::make_shared<Color>(found->GetRed(), found->GetGreen(), found->GetBlue());
}

ColorRefVariable::ColorRefVariable(CStringW name, CStringW referenceName)
    : ColorVariable(std::move(name)), m_referenceName(std::move(referenceName))
{
}

void ColorRefVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, L"COLOR", m_name);
    WriteReferenceTail(stream, GetScope(), m_referenceName);
}

std::shared_ptr<IColor> ColorRefVariable::Clone() const
{
    auto copy = std::shared_ptr<ColorRefVariable>(new ColorRefVariable(*this));
    copy->DetachValue();
    return copy;
}

void ColorRefVariable::Resolve(IVariableManagerSelectable& selector)
{
    ResolveFrom(selector.SelectVariables(GetScope()), m_referenceName);
}

ColorRefSlideVariable::ColorRefSlideVariable(CStringW name, const SlideReference& slide, CStringW referenceName)
    : ColorRefVariable(std::move(name), std::move(referenceName)), m_slide(slide)
{
}

std::shared_ptr<IColor> ColorRefSlideVariable::Clone() const
{
    auto copy = std::shared_ptr<ColorRefSlideVariable>(new ColorRefSlideVariable(*this));
    copy->DetachValue();
    return copy;
}

ColorPlaceholder::ColorPlaceholder(CStringW name) : ColorVariable(std::move(name)) {}

void ColorPlaceholder::Write(std::wostream& stream, int) const { WritePlaceholderName(stream, m_name); }

std::shared_ptr<IColor> ColorPlaceholder::Clone() const
{
    auto copy = std::shared_ptr<ColorPlaceholder>(new ColorPlaceholder(*this));
    copy->DetachValue();
    return copy;
}

void ColorPlaceholder::Resolve(IVariableManagerSelectable& selector)
{
    ResolveFrom(selector.SelectVariables(nullptr), m_name);
}

// ---- font ------------------------------------------------------------------

FontVariable::FontVariable(CStringW name, CStringW face, CStringW fontPath)
    : BaseVariable(std::move(name)), m_face(std::move(face)), m_fontPath(std::move(fontPath))
{
}

void FontVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, L"FONT", m_name);
    // The face and path are joined by ';', so face "Arial" with an empty path writes "FONT $f
    // {Arial;}". A path with an empty face is dropped.
    if (!m_face.IsEmpty()) stream << L" {" << m_face.GetString() << L';' << m_fontPath.GetString() << L'}';
    EndLine(stream);
}

std::shared_ptr<IFontVariable> FontVariable::Clone() const
{
    // No detaching is needed: the face and path are held as CStringW values, not through a shared
    // pointer.
    return std::shared_ptr<FontVariable>(new FontVariable(*this));
}

void FontVariable::ResolveFrom(const IVariableManager* manager, const CStringW& name)
{
    if (!manager) return;
    const auto found = manager->FindFont(name);
    if (found && !found->IsEmpty()) {
        // Face and path are set through the virtual setters, as path relocation does.
        SetFace(found->GetFace());
        SetFontPath(found->GetFontPath());
    }
}

FontRefVariable::FontRefVariable(CStringW name, CStringW referenceName)
    : FontVariable(std::move(name), CStringW(), CStringW()), m_referenceName(std::move(referenceName))
{
}

void FontRefVariable::Write(std::wostream& stream, int level) const
{
    WriteHead(stream, level, L"FONT", m_name);
    // A font reference always names a variable of the same slide, so no slide is written.
    WriteReferenceTail(stream, nullptr, m_referenceName);
}

std::shared_ptr<IFontVariable> FontRefVariable::Clone() const
{
    return std::shared_ptr<FontRefVariable>(new FontRefVariable(*this));
}

void FontRefVariable::Resolve(IVariableManagerSelectable& selector)
{
    // Fonts have no scope, so the selector's own variables are always searched.
    ResolveFrom(selector.SelectVariables(nullptr), m_referenceName);
}

FontPlaceholder::FontPlaceholder(CStringW name) : FontVariable(std::move(name), CStringW(), CStringW()) {}

void FontPlaceholder::Write(std::wostream& stream, int) const { WritePlaceholderName(stream, m_name); }

std::shared_ptr<IFontVariable> FontPlaceholder::Clone() const
{
    return std::shared_ptr<FontPlaceholder>(new FontPlaceholder(*this));
}

void FontPlaceholder::Resolve(IVariableManagerSelectable& selector)
{
    // Resolves from the declared font that bears the placeholder's own name.
    ResolveFrom(selector.SelectVariables(nullptr), m_name);
}

} // namespace QvLib
