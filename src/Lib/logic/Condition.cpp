/*
 * Parses condition texts into a tree of AND/OR operations whose leaves are chains of function
 * items, evaluates that tree against an IFunctionProcessor, and writes the statements back out.
 * ParseConditionAt splits off a parenthesised left operand, recurses on it and on the next
 * parenthesised part, and turns text without a leading '(' into a function chain.
 * ConditionOperand::Evaluate dispatches on the chain's first word to the XmlWidget,
 * CheckSlideIndex, Slide or Device form. Each form walks later items by index and gives false
 * where an item is missing or unexpected. ConditionObject owns the parsed tree, parses it again on
 * every copy, and writes its branch using an explicit stack.
 */
#include "Lib/logic/Condition.h"

#include "Lib/logic/ChannelWriting.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>
#include <utility>

namespace QvLib {

namespace {

// Condition texts come from downloaded channel files. Parsing and evaluating
// descend once per level of parentheses (and once per AND/OR of a sequence),
// so the levels are capped: whatever lies deeper yields no operation.
constexpr int kMaxConditionDepth = 1000;

// Searched linearly by FunctionCodeOf; a word not listed becomes kFnUnknown, which ends a chain.
constexpr std::pair<std::wstring_view, FunctionCode> kFunctionWords[] = {
    {L"XmlWidget", kFnXmlWidget},   {L"Offset", kFnOffset},
    {L"Element", kFnElement},       {L"IsEmpty", kFnIsEmpty},
    {L"IsNotEmpty", kFnIsNotEmpty}, {L"Equals", kFnEquals},
    {L"Contains", kFnContains},     {L"CheckSlideIndex", kFnCheckSlideIndex},
    {L"Slide", kFnSlide},           {L"Object", kFnObject},
    {L"Text", kFnText},             {L"Media", kFnMedia},
    {L"Image", kFnImage},           {L"Video", kFnVideo},
    {L"Current", kFnCurrent},       {L"Index", kFnIndex},
    {L"ContentObject", kFnContentObject}, {L"Variable", kFnVariable},
    {L"Device", kFnDevice},         {L"Kind", kFnKind},
    {L"NotEquals", kFnNotEquals},   {L"LessThan", kFnLessThan},
    {L"GreaterThan", kFnGreaterThan},
};

constexpr std::pair<std::wstring_view, DeviceKind> kDeviceKinds[] = {
    {L"PC", kDevicePc},
    {L"TV", kDeviceTv},
    {L"TVP", kDeviceTvp},
    {L"LOCKEDSCREEN", kDeviceLockedScreen},
    {L"DESKTOPBACKGROUND", kDeviceDesktopBackground},
};

FunctionCode FunctionCodeOf(std::wstring_view word)
{
    for (const auto& [text, code] : kFunctionWords)
        if (text == word) return code;
    return kFnUnknown;
}

// Taken by value, so upper-casing leaves the caller's text alone; "tv", "Tv" and "TV" all give
// kDeviceTv.
DeviceKind DeviceKindOf(CStringW name)
{
    name.MakeUpper();
    for (const auto& [text, kind] : kDeviceKinds)
        if (text == name.View()) return kind;
    return kDeviceUnknown;
}

// The index of the ')' that closes the '(' the text begins with; npos when
// the text does not begin with '(' or the match is missing.
std::size_t FindClosingParenthesis(std::wstring_view text)
{
    if (text.empty() || text.front() != L'(') return std::wstring_view::npos;
    // Counts the '(' opened after the first one. Example: in "(a(b)c)d" the ')' at 4 brings depth
    // back to 0, and the ')' at 6 is returned.
    int depth = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == L'(') {
            ++depth;
        } else if (text[i] == L')') {
            if (depth == 0) return i;
            --depth;
        }
    }
    return std::wstring_view::npos;
}

// OR wins over AND; anything else joins nothing.
ConditionOperator ParseConditionOperator(std::wstring_view text)
{
    // Plain case-sensitive substring search in the text between the operands: " AND " gives kAnd,
    // while " and " gives kNoOperator, which evaluates to false.
    if (text.find(L"OR") != std::wstring_view::npos) return kOr;
    if (text.find(L"AND") != std::wstring_view::npos) return kAnd;
    return kNoOperator;
}

// The non-empty comma-separated pieces between the text's first '(' and its
// first ')', blanks kept.
std::vector<CStringW> ParseArguments(std::wstring_view text)
{
    std::vector<CStringW> arguments;
    const std::size_t open = text.find(L'(');
    const std::size_t close = text.find(L')');
    // open == 0 means no word stands before the '('; open > close means the first ')' comes before
    // the first '('.
    if (open == std::wstring_view::npos || open == 0 || close == std::wstring_view::npos || open > close)
        return arguments;
    // Example: "Current(0, 2)" yields "0" and " 2"; the blank does no harm to GetIntArgument,
    // because wcstol skips leading blanks. Empty pieces are dropped, so in "f(,a)" the text "a"
    // becomes argument 0.
    std::wstring_view inner = text.substr(open + 1, close - open - 1);
    while (true) {
        const std::size_t comma = inner.find(L',');
        const std::wstring_view piece = inner.substr(0, comma);
        if (!piece.empty()) arguments.emplace_back(std::wstring(piece));
        if (comma == std::wstring_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
    return arguments;
}

// Items are separated by '.'; an item with arguments goes on only when ")."
// follows them. The chain ends at the first word that is no function word.
std::shared_ptr<IConditionOperation> ParseFunctionChain(std::wstring_view text)
{
    ConditionOperand::Chain chain;
    while (true) {
        const std::size_t p = text.find_first_of(L"(.");
        // The word runs up to the first '(' or '.', or to the end of the text when there is
        // neither.
        const FunctionCode code = FunctionCodeOf(text.substr(0, p));
        std::vector<CStringW> arguments;
        std::size_t next = p; // the item ends before this position
        if (p != std::wstring_view::npos && text[p] == L'(') {
            arguments = ParseArguments(text);
            if (code == kFnVariable && !arguments.empty()) {
                // Strips every leading '$': "$n" and "$$n" both name n.
                std::wstring& name = arguments.front().Str();
                name.erase(0, name.find_first_not_of(L'$'));
            }
            const std::size_t dot = text.find(L").");
            // next points at the '.' after the closing ')'; when no ")." remains, next is 0 and
            // only one character is dropped before the next round.
            next = dot == std::wstring_view::npos ? 0 : dot + 1;
        }
        if (code == kFnUnknown) break;
        AppendBounded(chain, std::make_shared<FunctionObject>(code, std::move(arguments)));
        // Neither '(' nor '.' follows, so this item was the last.
        if (next == std::wstring_view::npos) break;
        text.remove_prefix(next + 1);
    }
    // A first word that is unknown gives no operation, and ConditionObject::Evaluate then yields
    // false.
    if (chain.empty()) return nullptr;
    return std::make_shared<SingleConditionOperation>(std::make_shared<ConditionOperand>(std::move(chain)));
}

std::shared_ptr<IConditionOperation> ParseConditionAt(std::wstring_view text, int depth)
{
    // Too deep gives null, which any enclosing AND or OR counts as false.
    if (depth > kMaxConditionDepth) return nullptr;
    const std::size_t close = FindClosingParenthesis(text);
    if (close == std::wstring_view::npos) return ParseFunctionChain(text);
    // Example: for "(A) AND (B) OR (C)", close is 2 and left parses "A"; the rest is " AND (B) OR
    // (C)", right parses "(B) OR (C)", and the operator comes from " AND ".
    auto left = ParseConditionAt(text.substr(1, close - 1), depth + 1);
    const std::wstring_view rest = text.substr(close + 1);
    const std::size_t open = rest.find(L'(');
    // A trailing operator word with no '(' after it is dropped along with everything else here.
    if (open == std::wstring_view::npos) return left; // what follows joins nothing
    auto right = ParseConditionAt(rest.substr(open), depth + 1);
    return std::make_shared<ConditionOperation>(std::move(left), std::move(right),
                                                ParseConditionOperator(rest.substr(0, open)));
}

// Whether the content object has the part the word names; media is any of
// image, video and browser, asked in that order until one is there.
bool HasContentPart(IFunctionProcessor& fp, FunctionCode part, ISlide* scope, const CStringW& content)
{
    switch (part) {
    case kFnText:
        return fp.HasContentObjectText(scope, content);
    case kFnImage:
        return fp.HasContentObjectImage(scope, content);
    case kFnVideo:
        return fp.HasContentObjectVideo(scope, content);
    // kFnMedia and any other code land here.
    default:
        return fp.HasContentObjectImage(scope, content) || fp.HasContentObjectVideo(scope, content) ||
               fp.HasContentObjectBrowser(scope, content);
    }
}

} // namespace

CStringW FunctionObject::GetArgument(std::size_t i) const
{
    return i < m_arguments.size() ? m_arguments[i] : CStringW();
}

int FunctionObject::GetIntArgument(std::size_t i) const
{
    if (i >= m_arguments.size()) return 0;
    // Base 10, so "08" reads as 8; a value beyond int's range is clamped to INT_MIN or INT_MAX
    // instead of being cut.
    const long value = std::wcstol(m_arguments[i].Str().c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

FunctionCode ConditionOperand::CodeAt(std::size_t i) const
{
    const FunctionObject* item = Item(i);
    // A missing item reads as kFnUnknown, so the switches over CodeAt fall to their defaults.
    return item ? item->GetCode() : kFnUnknown;
}

bool ConditionOperand::Evaluate(IFunctionProcessor& fp)
{
    // Reset first, so a chain whose first word has no form here gives false rather than the
    // previous result.
    m_lastResult = false;
    switch (CodeAt(0)) {
    case kFnXmlWidget:
        m_lastResult = EvaluateXmlWidget(fp);
        break;
    case kFnCheckSlideIndex:
        // Missing arguments read as 0.
        m_lastResult = fp.CheckSlideIndex(Item(0)->GetIntArgument(0), Item(0)->GetIntArgument(1));
        break;
    case kFnSlide:
        m_lastResult = EvaluateSlide(fp);
        break;
    case kFnDevice:
        m_lastResult = EvaluateDevice(fp);
        break;
    default:
        break;
    }
    return m_lastResult;
}

bool ConditionOperand::EvaluateXmlWidget(IFunctionProcessor& fp) const
{
    const CStringW widget = Item(0)->GetArgument(0);
    switch (CodeAt(1)) {
    case kFnIsEmpty:
        return fp.IsXmlWidgetEmpty(widget);
    case kFnIsNotEmpty:
        return !fp.IsXmlWidgetEmpty(widget);
    case kFnOffset:
        break;
    default:
        return false;
    }
    // Item(1) exists here, because CodeAt(1) was kFnOffset.
    const int offset = Item(1)->GetIntArgument(0);
    switch (CodeAt(2)) {
    case kFnIsEmpty:
        return fp.IsXmlWidgetOffsetEmpty(widget, offset);
    case kFnIsNotEmpty:
        return !fp.IsXmlWidgetOffsetEmpty(widget, offset);
    case kFnElement:
        break;
    default:
        return false;
    }
    const CStringW field = Item(2)->GetArgument(0);
    switch (CodeAt(3)) {
    case kFnIsEmpty:
        return fp.IsXmlWidgetElementEmpty(widget, offset, field);
    case kFnIsNotEmpty:
        return !fp.IsXmlWidgetElementEmpty(widget, offset, field);
    default:
        return false;
    }
}

bool ConditionOperand::EvaluateDevice(IFunctionProcessor& fp) const
{
    // Only Device.Kind.Equals(name) counts; an unknown name is passed on as kDeviceUnknown.
    if (CodeAt(1) != kFnKind || CodeAt(2) != kFnEquals) return false;
    const int kind = DeviceKindOf(Item(2)->GetArgument(0));
    return fp.IsDeviceKind(kind);
}

ISlide* ConditionOperand::SelectSlideScope(IFunctionProcessor& fp) const
{
    // Neither Current nor Index gives a null scope, which is still handed on to the processor
    // calls below.
    switch (CodeAt(1)) {
    case kFnCurrent:
        return fp.GetSlideScope(Item(1)->GetIntArgument(0));
    case kFnIndex:
        return fp.GetIndexedSlideScope(Item(1)->GetIntArgument(0), Item(1)->GetIntArgument(1));
    default:
        return nullptr;
    }
}

// Three forms are tried in turn (Object, ContentObject, Variable); where one
// fails to match, the next is tried at the item that did not match, so
// Slide.Current(0).Object(o).Variable(v).IsEmpty tests the variable.
bool ConditionOperand::EvaluateSlide(IFunctionProcessor& fp) const
{
    // "Slide" alone, with nothing after it, is false.
    if (!Item(1)) return false;
    ISlide* const scope = SelectSlideScope(fp);
    std::size_t i = 2;

    if (CodeAt(i) == kFnObject) {
        const CStringW object = Item(i)->GetArgument(0);
        switch (CodeAt(i + 1)) {
        case kFnText:
            switch (CodeAt(i + 2)) {
            case kFnIsEmpty:
                return fp.IsObjectTextEmpty(scope, object);
            case kFnIsNotEmpty:
                return !fp.IsObjectTextEmpty(scope, object);
            case kFnEquals:
                return fp.ObjectTextEquals(scope, object, Item(i + 2)->GetArgument(0));
            case kFnContains:
                return fp.ObjectTextContains(scope, object, Item(i + 2)->GetArgument(0));
            default:
                // An unrecognised test after Text skips both the Text item and the test. Example:
                // in Slide.Current(0).Object(o).Text.Variable(v).IsEmpty, i becomes 4, and the
                // Variable form runs there.
                i += 2;
            }
            break;
        case kFnMedia:
            switch (CodeAt(i + 2)) {
            case kFnIsEmpty:
                return fp.IsObjectMediaEmpty(scope, object);
            case kFnIsNotEmpty:
                return !fp.IsObjectMediaEmpty(scope, object);
            default:
                i += 2;
            }
            break;
        default:
            i += 1;
        }
    }

    if (CodeAt(i) == kFnContentObject) {
        const CStringW content = Item(i)->GetArgument(0);
        const FunctionCode part = CodeAt(i + 1);
        switch (part) {
        case kFnIsEmpty:
            return fp.IsContentObjectEmpty(scope, content);
        case kFnIsNotEmpty:
            return !fp.IsContentObjectEmpty(scope, content);
        case kFnText:
        case kFnMedia:
        case kFnImage:
        case kFnVideo:
            if (const FunctionCode test = CodeAt(i + 2); test == kFnIsEmpty || test == kFnIsNotEmpty)
                return HasContentPart(fp, part, scope, content) == (test == kFnIsNotEmpty);
            i += 2;
            break;
        default:
            i += 1;
        }
    }

    if (CodeAt(i) == kFnVariable) {
        const CStringW variable = Item(i)->GetArgument(0);
        // May be null, but only when CodeAt(i + 1) is kFnUnknown, which takes the default case and
        // never dereferences it.
        const FunctionObject* test = Item(i + 1);
        switch (CodeAt(i + 1)) {
        case kFnIsEmpty:
            return fp.IsVariableEmpty(scope, variable);
        case kFnIsNotEmpty:
            return !fp.IsVariableEmpty(scope, variable);
        case kFnEquals:
            // The processor gets the whole item, not only its first argument.
            return fp.VariableEquals(scope, variable, *test);
        case kFnNotEquals:
            return !fp.VariableEquals(scope, variable, *test);
        case kFnContains:
            return fp.VariableContains(scope, variable, test->GetArgument(0));
        case kFnGreaterThan:
            return fp.IsVariableGreaterThan(scope, variable, test->GetIntArgument(0));
        case kFnLessThan:
            return fp.IsVariableLessThan(scope, variable, test->GetIntArgument(0));
        default:
            return false;
        }
    }
    return false;
}

void ConditionOperand::WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const
{
    // Only Slide.Current(n) widens the range. Example: a range of 0..0 with Current(-2) becomes
    // -2..0, while Slide.Index(...) leaves it unchanged.
    if (CodeAt(0) != kFnSlide || CodeAt(1) != kFnCurrent) return;
    const int steps = Item(1)->GetIntArgument(0);
    minimum = std::min(minimum, steps);
    maximum = std::max(maximum, steps);
}

void ConditionOperation::WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const
{
    if (m_left) m_left->WidenToSlideSteps(minimum, maximum);
    if (m_right) m_right->WidenToSlideSteps(minimum, maximum);
}

bool ConditionOperation::Evaluate(IFunctionProcessor& fp)
{
    // A null side counts as false, so with AND a failed parse on either side makes the whole
    // operation false.
    const bool left = m_left && m_left->Evaluate(fp);
    const bool right = m_right && m_right->Evaluate(fp);
    switch (m_operator) {
    case kAnd:
        return left && right;
    case kOr:
        return left || right;
    default:
        // kNoOperator is false even when both sides are true.
        return false;
    }
}

// ENDIF becomes a kEndIfNode, and every other type a kConditionNode.
ConditionObject::ConditionObject(ConditionType type)
    : TextNode(type == kConditionEndIf ? kEndIfNode : kConditionNode), m_type(type)
{
}

ConditionObject::ConditionObject(ConditionType type, CStringW text) : ConditionObject(type)
{
    m_text = std::move(text);
    m_operation = ParseCondition(m_text.View());
}

// m_text is declared before m_operation, so it is already copied when ParseCondition reads it;
// m_lastResult starts false again rather than being copied.
ConditionObject::ConditionObject(const ConditionObject& other)
    : TextNode(other), m_type(other.m_type), m_text(other.m_text), m_operation(ParseCondition(m_text.View()))
{
}

std::shared_ptr<IConditionOperation> ConditionObject::ParseCondition(std::wstring_view text)
{
    return ParseConditionAt(text, 0);
}

bool ConditionObject::Evaluate(IFunctionProcessor& fp)
{
    m_lastResult = false;
    if (m_operation) m_lastResult = m_operation->Evaluate(fp);
    return m_lastResult;
}

void ConditionObject::WriteStatementLine(std::wostream& out, int level) const
{
    WriteIndentation(out, level);
    // A value outside the four types writes only the indentation and the newline.
    switch (m_type) {
    case kConditionIf:
        out << L"IF (" << m_text.View() << L')';
        break;
    case kConditionElseIf:
        out << L"ELSEIF (" << m_text.View() << L')';
        break;
    case kConditionElse:
        out << L"ELSE";
        break;
    case kConditionEndIf:
        out << L"ENDIF";
        break;
    }
    EndLine(out);
}

// The text goes out as it is, between the round brackets that the reader
// takes raw: no code-page conversion (which would lose what the page cannot
// hold) and no string escapes (which the reader would keep as part of it).
// Nested statements are written by a loop rather than by descending, since
// the nesting of a downloaded channel is not ours to choose; other nodes are
// written through their own writer.
void ConditionObject::Write(std::wostream& out, int level, StyleWriteCarry* carry) const
{
    WriteStatementLine(out, level);
    struct Frame {
        const ChildList* children;
        std::size_t next;
        int level;
    };
    std::vector<Frame> stack{{&GetChildren(), 0, level + 1}};
    while (!stack.empty()) {
        // The reference can dangle once push_back reallocates the stack, which is why the level is
        // copied into childLevel and next is advanced before any push.
        Frame& frame = stack.back();
        if (frame.next >= frame.children->size()) {
            stack.pop_back();
            continue;
        }
        const TextNode* child = (*frame.children)[frame.next++].get();
        const int childLevel = frame.level;
        // Null children are skipped and write nothing.
        if (!child) continue;
        // Nested statements are handled here rather than through their own Write, so deep nesting
        // grows this vector instead of the call stack.
        if (const auto* condition = dynamic_cast<const ConditionObject*>(child)) {
            condition->WriteStatementLine(out, childLevel);
            if (!condition->GetChildren().empty()) stack.push_back({&condition->GetChildren(), 0, childLevel + 1});
        } else {
            child->Write(out, childLevel, carry);
        }
    }
}

// Goes through the copy constructor, so the clone gets a freshly parsed operation of its own.
std::unique_ptr<TextNode> ConditionObject::Clone() const { return std::make_unique<ConditionObject>(*this); }

} // namespace QvLib
