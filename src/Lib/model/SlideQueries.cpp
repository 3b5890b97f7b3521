// The lookups, the display iteration and the tree operations of a slide.
// Names compared without case go through the string class's Unicode case
// rules, so a lookup answers the same under every process locale.
#include "Lib/model/Slide.h"

#include "Lib/logic/Schedule.h"
#include "Lib/model/Design.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/XmlWidget.h"

#include <algorithm>
#include <cstdint>

namespace QvLib {
namespace {

// Both texts converted to lower case, then compared.
bool EqualsLowered(const CStringW& a, const CStringW& b)
{
    if (a.GetLength() != b.GetLength()) return false; // simple case mappings keep the length
    // MakeLower changes the string it is called on, so the caller's texts are copied first; "Logo"
    // and "LOGO" both become "logo" and match.
    CStringW left(a), right(b);
    return left.MakeLower() == right.MakeLower();
}

// A pattern ending in '*' matches every name that starts with the rest, without case: "Logo*"
// matches "logo_top" and "Logo" itself, and "*" alone matches every name. A '*' anywhere else is
// compared as an ordinary character.
bool MatchesNamePattern(const CStringW& name, const CStringW& pattern)
{
    const std::wstring_view text = pattern.View();
    if (!text.empty() && text.back() == L'*') {
        const std::wstring_view prefix = text.substr(0, text.size() - 1);
        return name.View().size() >= prefix.size() &&
               QvPlatform::CompareNoCase(name.View().substr(0, prefix.size()), prefix) == 0;
    }
    return QvPlatform::CompareNoCase(name.View(), text) == 0;
}

// The content is there, is not empty, and its source's text is exactly text.
bool SourceIs(const BaseContentObject* content, const CStringW& text)
{
    return content && !content->IsEmpty() && content->GetSourceText() == text;
}

// True only for a branch with a target whose text is not empty and equals text exactly, so an
// empty query never matches.
bool TargetIs(const BranchOptions* branch, const CStringW& text)
{
    if (!branch || !branch->GetTarget()) return false;
    const CStringW target = branch->GetTarget()->GetText();
    return !target.IsEmpty() && target == text;
}

// The first entry in list order that matches, or null.
template <class T, class Predicate> T* FirstEntry(const std::vector<std::shared_ptr<T>>& list, Predicate matches)
{
    // The predicate gets the object itself; the returned pointer stays owned by the list.
    const auto found =
        std::find_if(list.begin(), list.end(), [&matches](const auto& entry) { return matches(*entry); });
    return found == list.end() ? nullptr : found->get();
}

} // namespace

// ---- object lookups ---------------------------------------------------------------------

CObj* CSlide::FindObjectByName(const CStringW& name)
{
    // Searches every object, not only the displayed ones, and compares the lowered names; when
    // names repeat, the first in list order wins.
    return FirstEntry(m_allObjects, [&name](const CObj& object) { return EqualsLowered(object.GetName(), name); });
}

CObj* CSlide::FindObjectByNamePattern(const CStringW& pattern)
{
    return FirstEntry(m_allObjects,
                      [&pattern](const CObj& object) { return MatchesNamePattern(object.GetName(), pattern); });
}

// Case matters here: the object's text items, joined, must equal text exactly. Objects without
// text content never match.
CObj* CSlide::FindObjectByText(const CStringW& text)
{
    return FirstEntry(m_allObjects, [&text](const CObj& object) {
        const auto content = object.GetTextContent();
        return content && content->GetConcatenatedItems() == text;
    });
}

// Matches the source text of the object's content, and passes over empty content.
CObj* CSlide::FindObjectByContentName(const CStringW& text)
{
    return FirstEntry(m_allObjects, [&text](const CObj& object) { return SourceIs(object.GetContent().get(), text); });
}

// Unlike the lookups around it, this searches only displayed objects, by the source text of their
// branch content.
CObj* CSlide::FindDisplayObjectByBranchContent(const CStringW& text)
{
    return FirstEntry(m_displayObjects,
                      [&text](const CObj& object) { return SourceIs(object.GetBranchContent().get(), text); });
}

CObj* CSlide::FindObjectByTickerSource(const CStringW& text)
{
    return FirstEntry(m_allObjects, [&text](const CObj& object) {
        const TickerPart* ticker = object.GetTickerPart();
        return ticker && ticker->GetSource() == text;
    });
}

CObj* CSlide::FindObjectByPostBranchTarget(const CStringW& text)
{
    return FirstEntry(m_allObjects, [&text](const CObj& object) { return TargetIs(object.GetPostBranch(), text); });
}

CObj* CSlide::FindObjectByHiddenBranchTarget(const CStringW& text)
{
    return FirstEntry(m_allObjects, [&text](const CObj& object) { return TargetIs(object.GetHiddenBranch(), text); });
}

// Id 0 always answers the slide object. Other ids are looked for among the displayed objects
// first, then in the whole build tree.
CObj* CSlide::GetObjectById(std::int32_t id)
{
    if (id == 0) return m_slideObject.get();
    if (CObj* shown = FirstEntry(m_displayObjects, [id](const CObj& object) { return object.GetId() == id; }))
        return shown;
    // An object in a branch that is not displayed is found in the tree.
    NumberObjects();
    // NumberObjects has run just before, so the ids compared below are the ones it leaves. An id
    // matched nowhere answers null.
    CObj* found = nullptr;
    ForEachObjectNode(*m_buildTree, [id, &found](const std::shared_ptr<QvCommon::ObjectBase>& object) {
        if (object->GetId() == id) found = object.get();
        // The step answers true while nothing is found and false after a match.
        return found == nullptr;
    });
    return found;
}

// ---- content and widget lookups ------------------------------------------------------------

ContentObject* CSlide::FindContentObjectByName(const CStringW& name)
{
    // A content without a name never matches; a named one is compared lowered, like object names.
    return FirstEntry(m_contentObjects, [&name](const ContentObject& content) {
        return content.GetName() && EqualsLowered(*content.GetName(), name);
    });
}

ContentObject* CSlide::FindContentObjectByNameNoCase(const CStringW& name)
{
    return FirstEntry(m_contentObjects,
                      [&name](const ContentObject& content) { return content.NameEqualsNoCase(name); });
}

ContentObject* CSlide::FindContentObjectByKeyword(const CStringW& keyword)
{
    return FirstEntry(m_contentObjects,
                      [&keyword](const ContentObject& content) { return content.KeywordEquals(keyword); });
}

// Widget names are compared with case, so "Feed" does not find "feed".
XmlWidget* CSlide::FindXmlWidget(const CStringW& name)
{
    return FirstEntry(m_xmlWidgets, [&name](const XmlWidget& widget) { return widget.GetName() == name; });
}

// ---- display iteration ---------------------------------------------------------------------

CObj* DisplayObjectIterator::Current() const
{
    return m_position < m_objects->size() ? (*m_objects)[m_position].get() : nullptr;
}

// Moves one step and answers whether a current object remains. With two objects, going from 0 to 1
// answers true and from 1 to 2 false; further calls answer false without moving.
bool DisplayObjectIterator::Advance()
{
    if (m_position >= m_objects->size()) return false;
    return ++m_position < m_objects->size();
}

// For a slide without displayed objects this answers no iterator and leaves object untouched;
// otherwise object is the first displayed one.
std::unique_ptr<DisplayObjectIterator> CSlide::FirstDisplayObject(CObj*& object) const
{
    if (m_displayObjects.empty()) return nullptr;
    auto iterator = std::make_unique<DisplayObjectIterator>(m_displayObjects);
    object = iterator->Current();
    return iterator;
}

// After the last object this answers false and leaves object as it was.
bool CSlide::NextDisplayObject(DisplayObjectIterator& iterator, CObj*& object) const
{
    if (!iterator.Advance()) return false;
    object = iterator.Current();
    return true;
}

// Taking the iterator by value destroys it when the call returns; the answer is always true.
bool CSlide::ReleaseIterator(std::unique_ptr<DisplayObjectIterator>) const { return true; }

// ---- tree operations --------------------------------------------------------------------------

void CSlide::RemoveObject(const CObj* object)
{
    // Walks the tree with its own stack and drops every object node that is this very object,
    // compared by address. Only nodes that are not objects are searched further.
    std::vector<TextNode*> pending{m_buildTree.get()};
    while (!pending.empty()) {
        TextNode* node = pending.back();
        pending.pop_back();
        std::erase_if(node->GetChildren(), [object](const TextNode::Ptr& child) {
            return child && child->GetKind() == TextNode::kObjectNode &&
                   dynamic_cast<const CObj*>(child.get()) == object;
        });
        for (const TextNode::Ptr& child : node->GetChildren())
            if (child && child->GetKind() != TextNode::kObjectNode) pending.push_back(child.get());
    }
}

// Visits paths in a fixed order: the designs' font paths, the content objects, the font variables,
// the slide object, then each object in the build tree.
void CSlide::ApplyToAllParts(IPathVisitor* visitor, bool onlyMarked, bool rewrite)
{
    for (const auto& design : m_designs)
        design->VisitFontPaths(visitor, onlyMarked, rewrite);
    for (const auto& content : m_contentObjects)
        content->ApplyToPaths(visitor, onlyMarked, rewrite);
    // Font variables are visited only when there is a visitor. A path is replaced only when
    // VisitFontPath returns a new one.
    if (visitor)
        for (const auto& font : m_variables.GetFontVariables())
            if (const auto replaced = VisitFontPath(*visitor, font->GetFontPath(), rewrite))
                font->SetFontPath(*replaced);
    if (m_slideObject) m_slideObject->ApplyToParts(visitor, onlyMarked, rewrite);
    ForEachObjectNode(*m_buildTree, [&](const std::shared_ptr<QvCommon::ObjectBase>& object) {
        object->ApplyToParts(visitor, onlyMarked, rewrite);
        return true;
    });
}

// ---- XML widgets ----------------------------------------------------------------------------

bool CSlide::SetXmlWidgetProperty(const CStringW& property, const CStringW& oldValue, const CStringW& newValue)
{
    // Each widget is checked on its own, so every widget holding the old value changes. A property
    // name not listed here changes nothing.
    for (const auto& widget : m_xmlWidgets) {
        if (property == L"XML_FEED") {
            const auto& feed = widget->GetFeed();
            if (feed && !feed->IsEmpty() && feed->GetText() == oldValue) feed->SetText(newValue);
        } else if (property == L"WIDGET_NAME") {
            if (widget->GetName() == oldValue) widget->SetName(newValue);
        } else if (property == L"XML_ROOT_ELEMENT") {
            if (widget->GetRootPath() == oldValue) widget->SetRootPath(newValue);
        } else if (property == L"XML_ELEMENT_REPLICATE") {
            auto& names = widget->GetReplicateNames();
            // Only a list that holds the old name changes. The new name goes through
            // AppendBounded, and then every copy of the old name is removed.
            if (std::find(names.begin(), names.end(), oldValue) != names.end()) {
                AppendBounded(names, newValue);
                std::erase(names, oldValue);
            }
        }
    }
    return false;
}

// ---- schedules and coordinates ------------------------------------------------------------------

std::wstring CSlide::ScheduleToText(std::size_t length, const ISchedule* schedule) const
{
    // length counts one place more than the text may fill: length 10 keeps at most 9 characters,
    // and 0 or 1 keeps none.
    std::wstring text = schedule ? schedule->ToText(nullptr) : AllowedWeekText();
    text.resize(std::min(text.size(), length > 0 ? length - 1 : 0));
    return text;
}

std::optional<int> CSlide::GetObjectCoordinate(const CStringW& name, int which) const
{
    // The name must match exactly, with case, among displayed objects only. When nothing matches,
    // the answer is 0, not an empty result.
    const auto found = std::find_if(m_displayObjects.begin(), m_displayObjects.end(),
                                    [&name](const auto& object) { return object->GetName() == name; });
    if (found == m_displayObjects.end()) return 0;
    const QvCommon::ObjectBase& object = **found;
    // Edges at both ends of the 32-bit range give an extent beyond it.
    const auto extent = [&object](EdgeIndex from, EdgeIndex to) -> int {
        const auto& low = object.GetLogical(from);
        const auto& high = object.GetLogical(to);
        if (!low || !high) return 0;
        // For edges at -2,000,000,000 and 2,000,000,000 the difference is 4,000,000,000 in 64
        // bits, and the clamp makes it 2,147,483,647.
        const std::int64_t size = std::int64_t{*high} - *low;
        return static_cast<int>(std::clamp<std::int64_t>(size, INT32_MIN, INT32_MAX));
    };
    switch (which) {
    case EdgeA:
    case EdgeB:
    case EdgeC:
    case EdgeD:
        return object.GetLogical(static_cast<EdgeIndex>(which));
    // Case 4 is the extent from edge A to edge C, and case 5 from edge B to edge D; any other
    // number answers 0.
    case 4:
        return extent(EdgeA, EdgeC);
    case 5:
        return extent(EdgeB, EdgeD);
    default:
        return 0;
    }
}

} // namespace QvLib
