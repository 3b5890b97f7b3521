/*
 * Answers each condition question by looking the item up in the given scope and applying one of
 * two default rules. The "is empty" questions count a missing channel, scope or item as empty,
 * while the "equals", "contains", "has" and comparison questions count it as false. Object and
 * content lookups go through small helpers that turn a null scope into a null item, so each method
 * tests only the item it gets back. Widget questions take no scope and always look at the
 * channel's current slide, the scope zero steps ahead.
 */
#include "Lib/logic/FunctionProcessor.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/Slide.h"
#include "Lib/model/SlideObject.h"
#include "Lib/model/XmlWidget.h"

namespace QvLib {

namespace {

// A null scope gives no object, so callers need only test the result.
CObj* FindObject(ISlide* scope, const CStringW& name) { return scope ? scope->FindObjectByName(name) : nullptr; }

ContentObject* FindContent(ISlide* scope, const CStringW& name)
{
    return scope ? scope->FindContentObjectByName(name) : nullptr;
}

// The content's own source, whatever else (an image's QR-code text) the
// content would show in its place.
bool HasFilledSource(const BaseContentObject* part) { return part && !part->BaseContentObject::IsEmpty(); }

// Text counts only when the part exists and is not empty; a missing text part counts the same as
// an empty one.
bool HasText(const ContentObject* content)
{
    return content && content->GetTextContent() && !content->GetTextContent()->IsEmpty();
}
// The image, media and web-page tests share HasFilledSource, so each part is judged by its own
// source alone.
bool HasImage(const ContentObject* content) { return content && HasFilledSource(content->GetImageContent().get()); }
bool HasVideo(const ContentObject* content) { return content && HasFilledSource(content->GetMediaContent().get()); }
bool HasBrowser(const ContentObject* content) { return content && HasFilledSource(content->GetBrowserContent().get()); }

// Both strings are taken by value because MakeLower lowers them in place, so the caller's strings
// keep their case. Example: "Sale Today" contains "SALE".
bool ContainsNoCase(CStringW text, CStringW search)
{
    return text.MakeLower().Find(search.MakeLower().GetString()) >= 0;
}

std::shared_ptr<INumberVariable> FindNumber(ISlide* scope, const CStringW& name)
{
    return scope ? scope->GetVariables().FindNumber(name) : nullptr;
}

} // namespace

// Scope 0 steps ahead is the current slide, so widget lookups never follow a scope named by the
// condition.
const XmlWidget* FunctionProcessor::FindCurrentWidget(const CStringW& name) const
{
    ISlide* current = m_channel ? m_channel->FindVariableScope(0) : nullptr;
    return current ? current->FindXmlWidget(name) : nullptr;
}

// A divisor of zero or below answers false before the remainder is taken. Example: for b = 3,
// indices 1, 4 and 7 all give 7 % 3 + 1 = 2, so only a = 2 matches them.
bool FunctionProcessor::CheckSlideIndex(int a, int b)
{
    if (!m_channel || b <= 0) return false;
    // -1 for a slide without a number: the truncating remainder makes it 0,
    // so only a = 0 matches.
    return a == m_channel->GetSlideMapManager().GetCurrentIndex() % b + 1;
}

bool FunctionProcessor::IsXmlWidgetEmpty(const CStringW& widget)
{
    // A widget that is not found counts as empty, and so does one with no elements.
    const XmlWidget* found = FindCurrentWidget(widget);
    return !found || found->GetElements().empty();
}

bool FunctionProcessor::IsXmlWidgetOffsetEmpty(const CStringW& widget, int offset)
{
    // A missing widget is empty for every offset; otherwise the widget itself judges the range.
    const XmlWidget* found = FindCurrentWidget(widget);
    return !found || found->IsOffsetOutOfRange(offset);
}

bool FunctionProcessor::IsXmlWidgetElementEmpty(const CStringW& widget, int offset, const CStringW& field)
{
    // A field whose value reads empty at that offset counts the same as a missing widget.
    const XmlWidget* found = FindCurrentWidget(widget);
    return !found || found->GetFieldValue(field, offset).IsEmpty();
}

bool FunctionProcessor::IsObjectTextEmpty(ISlide* scope, const CStringW& object)
{
    // A missing object counts as having empty text.
    const CObj* found = FindObject(scope, object);
    return !found || found->IsTextEmpty();
}

bool FunctionProcessor::ObjectTextEquals(ISlide* scope, const CStringW& object, const CStringW& text)
{
    // A missing object never equals anything, not even an empty text, although the emptiness
    // question calls its text empty.
    const CObj* found = FindObject(scope, object);
    return found && found->GetPlainText().CompareNoCase(text.GetString()) == 0;
}

bool FunctionProcessor::ObjectTextContains(ISlide* scope, const CStringW& object, const CStringW& text)
{
    // The object must exist, so an empty search text is contained only in objects that are found.
    const CObj* found = FindObject(scope, object);
    return found && ContainsNoCase(found->GetPlainText(), text);
}

bool FunctionProcessor::IsObjectMediaEmpty(ISlide* scope, const CStringW& object)
{
    // The same missing-is-empty rule, judged by the object's own content test.
    const CObj* found = FindObject(scope, object);
    return !found || found->IsContentEmpty();
}

ISlide* FunctionProcessor::GetSlideScope(int stepsAhead)
{
    // The channel resolves scopes; without a channel every scope is null, and later questions give
    // their nothing-there answers.
    return m_channel ? m_channel->FindVariableScope(stepsAhead) : nullptr;
}

ISlide* FunctionProcessor::GetIndexedSlideScope(int start, int step)
{
    return m_channel ? m_channel->FindVariableScopeForIndex(start, step) : nullptr;
}

bool FunctionProcessor::IsContentObjectEmpty(ISlide* scope, const CStringW& content)
{
    // A missing block fails all four tests and so counts as empty, just like a block whose parts
    // are all empty.
    const ContentObject* found = FindContent(scope, content);
    return !(HasText(found) || HasImage(found) || HasVideo(found) || HasBrowser(found));
}

bool FunctionProcessor::HasContentObjectText(ISlide* scope, const CStringW& content)
{
    return HasText(FindContent(scope, content));
}

bool FunctionProcessor::HasContentObjectImage(ISlide* scope, const CStringW& content)
{
    return HasImage(FindContent(scope, content));
}

bool FunctionProcessor::HasContentObjectVideo(ISlide* scope, const CStringW& content)
{
    return HasVideo(FindContent(scope, content));
}

bool FunctionProcessor::HasContentObjectBrowser(ISlide* scope, const CStringW& content)
{
    return HasBrowser(FindContent(scope, content));
}

bool FunctionProcessor::IsVariableEmpty(ISlide* scope, const CStringW& variable)
{
    // Without a scope the variable counts as empty; otherwise the scope's variable manager
    // decides.
    return !scope || scope->GetVariables().IsEmpty(variable);
}

bool FunctionProcessor::VariableEquals(ISlide* scope, const CStringW& variable, const FunctionObject& item)
{
    if (!scope) return false;
    const VariableManager& variables = scope->GetVariables();
    // A number variable wins: once the name is found as a number, a text variable of the same name
    // is never consulted. Example: number 7 is compared with the integer read from argument "7".
    if (const auto number = variables.FindNumber(variable)) return number->GetValue() == item.GetIntArgument(0);
    // Exact, case-sensitive comparison of the whole text.
    if (const auto text = variables.FindText(variable)) return text->GetText() == item.GetArgument(0);
    return false;
}

bool FunctionProcessor::VariableContains(ISlide* scope, const CStringW& variable, const CStringW& text)
{
    // Only text variables are searched, so a number variable never contains anything.
    const auto found = scope ? scope->GetVariables().FindText(variable) : nullptr;
    return found && ContainsNoCase(found->GetText(), text);
}

bool FunctionProcessor::IsVariableLessThan(ISlide* scope, const CStringW& variable, int value)
{
    // Without a number variable this question and the greater-than question both answer false, so
    // neither one is the negation of the other.
    const auto number = FindNumber(scope, variable);
    return number && number->GetValue() < value;
}

bool FunctionProcessor::IsVariableGreaterThan(ISlide* scope, const CStringW& variable, int value)
{
    const auto number = FindNumber(scope, variable);
    return number && number->GetValue() > value;
}

} // namespace QvLib
