/*
 * Holds a slide's alert settings: the alert frame flag and color, a level given as a number or a
 * text, and a priority. The copy constructor clones the color, level and priority values instead
 * of sharing them. GetAlertLevelText and Write both choose the number level over the text level.
 * Write emits ALERTCOLOR, ALERTLEVEL and PRIORITY lines, each only when its value needs writing.
 */
#include "Lib/model/SlideAlertInfo.h"

#include "Lib/logic/VariableManager.h"
#include "Lib/model/ModelWriting.h"

namespace {

// A null value stays null; otherwise the value's own Clone makes the copy.
template <class T> std::shared_ptr<T> CloneOrNull(const std::shared_ptr<T>& value)
{
    return value ? value->Clone() : nullptr;
}

} // namespace

SlideAlertInfo::SlideAlertInfo(const SlideAlertInfo& other)
    : m_alertFrame(other.m_alertFrame),
      m_alertColor(other.m_alertColor
                       ? std::make_unique<QvLib::ColorWithAlpha>(QvLib::ColorWithAlpha::DeepCopy(*other.m_alertColor))
                       : nullptr),
      m_levelNumber(CloneOrNull(other.m_levelNumber)), m_levelText(CloneOrNull(other.m_levelText)),
      m_priority(CloneOrNull(other.m_priority))
{
}

std::int32_t SlideAlertInfo::GetPriority() const { return m_priority ? m_priority->GetValue() : kDefaultPriority; }

CStringW SlideAlertInfo::GetAlertLevelText() const
{
    // The number wins when both are set: a level number 3 gives "3" whatever the text holds.
    if (m_levelNumber) {
        CStringW text;
        text.Format(L"%d", m_levelNumber->GetValue());
        return text;
    }
    return m_levelText ? m_levelText->GetText() : CStringW();
}

// dynamic_pointer_cast yields null for an absent value or one that is not a variable.
void SlideAlertInfo::RegisterVariableUses(QvLib::IVariableManager& manager) const
{
    if (m_alertColor)
        manager.AddColorPlaceholder(std::dynamic_pointer_cast<QvLib::IColorVariable>(m_alertColor->GetColor()));
    manager.AddNumberPlaceholder(std::dynamic_pointer_cast<QvLib::INumberVariable>(m_levelNumber));
    manager.AddTextPlaceholder(std::dynamic_pointer_cast<QvLib::ITextVariable>(m_levelText));
    manager.AddNumberPlaceholder(std::dynamic_pointer_cast<QvLib::INumberVariable>(m_priority));
}

void SlideAlertInfo::Write(std::wostream& out, int level) const
{
    // The color is written only while the frame flag is set.
    if (m_alertFrame && m_alertColor) {
        QvUtils::WriteIndent(out, level);
        out << L"ALERTCOLOR ";
        m_alertColor->Write(out);
        QvLib::EndLine(out);
    }
    if (m_levelNumber)
        QvLib::WriteValueLine(out, level, L"ALERTLEVEL ", *m_levelNumber);
    else if (m_levelText)
        QvLib::WriteValueLine(out, level, L"ALERTLEVEL ", *m_levelText);
    // A missing priority, or one equal to kDefaultPriority, writes no line; GetPriority answers
    // kDefaultPriority in both cases.
    if (m_priority && m_priority->GetValue() != kDefaultPriority)
        QvLib::WriteValueLine(out, level, L"PRIORITY ", *m_priority);
}
