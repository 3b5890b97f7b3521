/*
 * Keeps a slide's variables in separate lists by kind and role, searched in list order by
 * case-blind name. Declarations go in through a replace-by-name helper, so adding through the
 * declaration methods leaves at most one entry per name, while placeholder lists just append.
 * Resolution walks the lists through the selector the caller gives, and the VAR block writer emits
 * the declaration lists one level deeper. Copying clones the declarations through the
 * unnamed-namespace helpers, so the copy and the source no longer share those values.
 */
#include "Lib/logic/VariableManager.h"

#include "Lib/logic/ChannelWriting.h"

#include <algorithm>

namespace QvLib {

namespace {

// Name equality for every lookup and replacement: case is ignored, so "Price" and "PRICE" are one
// variable.
bool SameName(const CStringW& a, const CStringW& b) { return QvPlatform::CompareNoCase(a.View(), b.View()) == 0; }

// A linear scan in which the first match in list order wins; an empty pointer comes back when
// nothing matches.
template <class T> std::shared_ptr<T> FindByName(const std::vector<std::shared_ptr<T>>& list, const CStringW& name)
{
    for (const auto& variable : list)
        if (SameName(variable->GetName(), name)) return variable;
    return nullptr;
}

// A later declaration replaces an earlier one of the same name and moves to
// the end of the list.
template <class T> void AddReplacing(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> variable)
{
    // An empty pointer leaves the list untouched, so no existing entry is removed for it.
    if (!variable) return;
    const CStringW name = variable->GetName();
    // Removes every earlier entry of the name before appending: with [a, b, c] and a new b, the
    // list becomes [a, c, b].
    std::erase_if(list, [&name](const std::shared_ptr<T>& entry) { return SameName(entry->GetName(), name); });
    list.push_back(std::move(variable));
}

template <class T> void Append(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> variable)
{
    // No name check here: placeholders of the same name stay side by side.
    if (variable) list.push_back(std::move(variable));
}

// Calls visit with the slide reference of every variable of the list that
// has the slide-reference form SlideForm.
template <class SlideForm, class T, class Visit>
void VisitSlideReferences(const std::vector<std::shared_ptr<T>>& list, const Visit& visit)
{
    // The cast picks out the slide-reference form; entries of any other class are skipped.
    for (const auto& variable : list)
        if (const auto* slideForm = dynamic_cast<const SlideForm*>(variable.get()))
            visit(slideForm->GetSlideReference());
}

template <class T> void ResolveAll(const std::vector<std::shared_ptr<T>>& list, IVariableManagerSelectable& selector)
{
    for (const auto& variable : list)
        variable->Resolve(selector);
}

template <class T> void WriteAll(const std::vector<std::shared_ptr<T>>& list, std::wostream& stream, int level)
{
    for (const auto& variable : list)
        variable->Write(stream, level);
}

// The clone of a variable, as the interface it was found through (a clone is
// always of the same class as its source).
template <class T> std::shared_ptr<T> CloneOf(const std::shared_ptr<T>& variable)
{
    // dynamic_pointer_cast turns the result of Clone back into T, giving an empty pointer if the
    // clone is not a T.
    return std::dynamic_pointer_cast<T>(variable->Clone());
}

} // namespace

VariableManager::VariableManager(const VariableManager& other)
{
    // Each clone goes through the Add methods, which drop an empty clone and keep the names
    // unique.
    for (const auto& color : other.m_colors)
        AddColor(CloneOf(color));
    for (const auto& font : other.m_fonts)
        AddFont(CloneOf(font));
    for (const auto& number : other.m_numbers)
        AddNumber(CloneOf(number));
    for (const auto& text : other.m_texts)
        AddText(CloneOf(text));
    // The copy keeps its counters too, so that a copied slide (a picture
    // export, for one) still shows its countdowns; each is a copy of its own,
    // since the cloud template code may Set the source's later.
    for (const auto& counter : other.m_counters) {
        // Only plain CounterVariable objects are copied through their copy constructor; a counter
        // of any other class is shared with the source.
        if (const auto* plain = dynamic_cast<const CounterVariable*>(counter.get()))
            AddCounter(std::make_shared<CounterVariable>(*plain));
        else
            AddCounter(counter);
    }
}

VariableManager& VariableManager::operator=(const VariableManager& other)
{
    // Builds a full copy first and then move-assigns it, so the target's placeholders and its path
    // and QR-code lists end up empty, as in a copy; assigning an object to itself changes nothing.
    if (this != &other) *this = VariableManager(other);
    return *this;
}

bool VariableManager::IsEmpty(const CStringW& name) const
{
    // The checks run in a fixed order: if a text and a number both bear the name, the text's
    // emptiness answers and the number is never consulted.
    if (const auto text = FindText(name)) return text->IsEmpty();
    if (const auto number = FindNumber(name)) return number->IsEmpty();
    if (const auto color = FindColor(name)) return color->IsEmpty();
    if (const auto font = FindFont(name)) return font->IsEmpty();
    if (const auto counter = FindCounter(name)) return counter->IsEmpty();
    return true;
}

std::shared_ptr<INumberVariable> VariableManager::FindNumber(const CStringW& name) const
{
    return FindByName(m_numbers, name);
}

std::shared_ptr<ITextVariable> VariableManager::FindText(const CStringW& name) const
{
    return FindByName(m_texts, name);
}

std::shared_ptr<IColorVariable> VariableManager::FindColor(const CStringW& name) const
{
    return FindByName(m_colors, name);
}

std::shared_ptr<IFontVariable> VariableManager::FindFont(const CStringW& name) const
{
    return FindByName(m_fonts, name);
}

std::shared_ptr<ICounterVariable> VariableManager::FindCounter(const CStringW& name) const
{
    return FindByName(m_counters, name);
}

void VariableManager::AddCounter(std::shared_ptr<ICounterVariable> variable)
{
    AddReplacing(m_counters, std::move(variable));
}

void VariableManager::AddFont(std::shared_ptr<IFontVariable> variable) { AddReplacing(m_fonts, std::move(variable)); }

void VariableManager::AddColor(std::shared_ptr<IColorVariable> variable)
{
    AddReplacing(m_colors, std::move(variable));
}

void VariableManager::AddText(std::shared_ptr<ITextVariable> variable) { AddReplacing(m_texts, std::move(variable)); }

void VariableManager::AddNumber(std::shared_ptr<INumberVariable> variable)
{
    AddReplacing(m_numbers, std::move(variable));
}

void VariableManager::AddFontPlaceholder(std::shared_ptr<IFontVariable> placeholder)
{
    Append(m_fontPlaceholders, std::move(placeholder));
}

void VariableManager::AddColorPlaceholder(std::shared_ptr<IColorVariable> placeholder)
{
    Append(m_colorPlaceholders, std::move(placeholder));
}

void VariableManager::AddTextPlaceholder(std::shared_ptr<ITextVariable> placeholder)
{
    Append(m_textPlaceholders, std::move(placeholder));
}

void VariableManager::AddNumberPlaceholder(std::shared_ptr<INumberVariable> placeholder)
{
    Append(m_numberPlaceholders, std::move(placeholder));
}

void VariableManager::AddPathTextVariable(std::shared_ptr<ITextVariable> variable)
{
    AddReplacing(m_pathTexts, std::move(variable));
}

void VariableManager::AddQrCodeTextVariable(std::shared_ptr<ITextVariable> variable)
{
    AddReplacing(m_qrCodeTexts, std::move(variable));
}

void VariableManager::ResolveVariable(IVariableManagerSelectable& selector,
                                      const std::shared_ptr<ITextVariable>& variable)
{
    if (variable) variable->Resolve(selector);
}

void VariableManager::ResolveVariable(IVariableManagerSelectable& selector,
                                      const std::shared_ptr<IColorVariable>& variable)
{
    if (variable) variable->Resolve(selector);
}

void VariableManager::ResolveReferences(IVariableManagerSelectable& selector)
{
    ResolveAll(m_numbers, selector);
    ResolveAll(m_texts, selector);
    ResolveAll(m_colors, selector);
    ResolveAll(m_fonts, selector);
}

void VariableManager::WidenToReferencedSteps(std::int32_t& minimum, std::int32_t& maximum) const
{
    // Only the first part of a single-form reference moves the bounds: starting from [0, 0], the
    // references SLIDE -2 and SLIDE 3 give [-2, 3].
    const auto widen = [&](const SlideReference& reference) {
        if (reference.IsTwoPart()) return;
        minimum = std::min(minimum, reference.GetFirst());
        maximum = std::max(maximum, reference.GetFirst());
    };
    // Fonts and counters are not searched, so they never widen the range.
    VisitSlideReferences<NumberRefSlideVariable>(m_numbers, widen);
    VisitSlideReferences<TextRefSlideVariable>(m_texts, widen);
    VisitSlideReferences<ColorRefSlideVariable>(m_colors, widen);
}

void VariableManager::ResolvePlaceholders(IVariableManagerSelectable& selector)
{
    ResolveAll(m_numberPlaceholders, selector);
    ResolveAll(m_textPlaceholders, selector);
    ResolveAll(m_colorPlaceholders, selector);
    ResolveAll(m_fontPlaceholders, selector);
}

void VariableManager::WriteVarBlock(std::wostream& stream, int level) const
{
    // Placeholders and the path and QR-code lists do not count: a slide that only uses variables
    // writes no block.
    if (m_colors.empty() && m_texts.empty() && m_numbers.empty() && m_fonts.empty() && m_counters.empty()) return;
    WriteIndentation(stream, level);
    stream << L"VAR_BEGIN";
    EndLine(stream);
    // The declarations are written at level + 1, one level inside the VAR_BEGIN and VAR_END lines.
    WriteAll(m_colors, stream, level + 1);
    WriteAll(m_texts, stream, level + 1);
    WriteAll(m_numbers, stream, level + 1);
    WriteAll(m_fonts, stream, level + 1);
    WriteAll(m_counters, stream, level + 1);
    WriteIndentation(stream, level);
    stream << L"VAR_END";
    EndLine(stream);
    EndLine(stream);
}

} // namespace QvLib
