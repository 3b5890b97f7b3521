/*
 * Parses a JSONPath string into segments of selectors and evaluates them over RapidJSON values.
 * Parser is a recursive-descent parser that builds a Path, with filters as a tree of Filter nodes
 * over Operands; any mismatch throws QueryError of kind Query with the offset reached. Apply
 * carries a list of values through each segment in turn, expanding to descendants for "..", and
 * each Selector appends its matches to the next list. Filters call back into Apply for their own
 * operand paths, with "$" resolved against the root passed down every call.
 */
#include "Platform/Query/JsonPath.h"

#include "Platform/Query/DataQuery.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace QvPlatform {

namespace {

using rapidjson::Value;
using Values = std::vector<const Value*>;

// Declared ahead because Selector holds a pointer to Filter, which needs Operand, Path and so
// Segment, which needs Selector.
struct Filter;

// Only the fields marked with the selector's kind are read; the rest keep their defaults.
struct Selector {
    enum class Kind { Name, Wildcard, Index, Slice, Filter };

    // Wildcard is the default, so Selector{} is the "*" selector.
    Kind kind = Kind::Wildcard;
    std::string name;                                      // Name
    std::int64_t index = 0;                                // Index
    // An absent start or end takes the default for the step's direction, chosen in SelectSlice.
    std::optional<std::int64_t> start, end;                // Slice
    std::int64_t step = 1;                                 // Slice
    // A shared_ptr keeps Selector copyable, as Filter itself is move-only through its unique_ptr
    // members.
    std::shared_ptr<const Filter> filter;                  // Filter
};

} // namespace

struct JsonPath::Segment {
    bool descendants = false; // "..": applies to the value and everything below it
    // A bracket union gives several selectors; a dotted form gives exactly one.
    std::vector<Selector> selectors;
};

namespace {

using Path = std::vector<JsonPath::Segment>;

// Its defaulted comparisons let the whole Scalar variant use ==, < and the rest.
struct Null {
    auto operator<=>(const Null&) const = default;
};

// A value as a filter compares it; monostate stands for nothing selected,
// an object or an array, which equal nothing.
using Scalar = std::variant<std::monostate, Null, bool, double, std::string>;

struct Operand {
    bool isPath = false;
    bool fromRoot = false; // "$" rather than "@"
    Path path;
    Scalar literal;
};

struct Filter {
    enum class Op { Exists, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, And, Or, Not };

    Op op = Op::Exists;
    Operand left, right;                   // Exists (left only) and the comparisons
    std::unique_ptr<const Filter> first, second; // And, Or (both) and Not (first)
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Every byte from 0x80 up counts, so UTF-8 multi-byte names pass through a dotted name unchecked.
bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || IsDigit(c) || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == '-';
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Blanks are allowed before "$" and at the end only; "$ .a" stops ParseSegments at the blank
    // and then fails as an unexpected character.
    Path ParseWhole()
    {
        SkipBlanks();
        if (!Take('$')) Fail("A JSONPath starts with $");
        Path path = ParseSegments();
        SkipBlanks();
        if (m_pos != m_text.size()) Fail("Unexpected character");
        return path;
    }

private:
    [[noreturn]] void Fail(const char* what) const
    {
        throw QueryError(QueryError::Kind::Query, std::string(what) + " at offset " + std::to_string(m_pos) +
                                                      " of the JSONPath \"" + std::string(m_text) + "\"");
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek(std::size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }
    bool Take(char c)
    {
        if (AtEnd() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    bool Take(std::string_view word)
    {
        // substr clamps at the end, so a word running past the text just compares unequal.
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }
    void Expect(char c, const char* what)
    {
        SkipBlanks();
        if (!Take(c)) Fail(what);
    }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_pos]))
            ++m_pos;
    }

    // Nested filters, parentheses and negations each take a level.
    struct Level {
        explicit Level(Parser& parser) : m_parser(parser)
        {
            if (++m_parser.m_depth > kMaxDataNesting) m_parser.Fail("Filters nest too deep");
        }
        ~Level() { --m_parser.m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        Parser& m_parser;
    };

    Path ParseSegments()
    {
        Path path;
        // Anything but "." or "[" ends the path, leaving the caller to accept or reject what
        // follows.
        while (Peek() == '.' || Peek() == '[')
            path.push_back(ParseSegment());
        return path;
    }

    JsonPath::Segment ParseSegment()
    {
        JsonPath::Segment segment;
        // ".." is tried before ".", or the first dot would start a child segment and the second
        // would fail as a missing name.
        if (Take("..")) {
            segment.descendants = true;
            if (Peek() == '[') {
                segment.selectors = ParseBracket();
            } else {
                segment.selectors.push_back(ParseDotted());
            }
        } else if (Take('.')) {
            segment.selectors.push_back(ParseDotted());
        } else {
            segment.selectors = ParseBracket();
        }
        return segment;
    }

    Selector ParseDotted()
    {
        if (Take('*')) return Selector{};
        const std::size_t start = m_pos;
        while (!AtEnd() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start) Fail("A member name is missing");
        Selector selector;
        selector.kind = Selector::Kind::Name;
        selector.name = std::string(m_text.substr(start, m_pos - start));
        return selector;
    }

    std::vector<Selector> ParseBracket()
    {
        // ParseSegment calls this only when "[" is next, so the result is not checked.
        Take('[');
        std::vector<Selector> selectors;
        // A union like ['a', 0, 1:3] gives three selectors in written order, with blanks allowed
        // around each.
        do {
            SkipBlanks();
            selectors.push_back(ParseSelector());
            SkipBlanks();
        } while (Take(','));
        if (!Take(']')) Fail("Expected ] or ,");
        return selectors;
    }

    Selector ParseSelector()
    {
        Selector selector;
        if (Peek() == '\'' || Peek() == '"') {
            selector.kind = Selector::Kind::Name;
            selector.name = ParseQuoted();
        } else if (Take('*')) {
            selector.kind = Selector::Kind::Wildcard;
        } else if (Take('?')) {
            Expect('(', "Expected ( after ?");
            selector.kind = Selector::Kind::Filter;
            selector.filter = ParseOr();
            Expect(')', "Expected )");
        } else {
            ParseIndexOrSlice(selector);
        }
        return selector;
    }

    void ParseIndexOrSlice(Selector& selector)
    {
        // parts holds start, end and step, indexed by the colons seen so far. For "::-1" only
        // parts[2] is set, to -1; for "1:" only parts[0] is set, to 1, giving a slice from 1 to
        // the end.
        std::optional<std::int64_t> parts[3];
        int colons = 0;
        for (;;) {
            SkipBlanks();
            if (Peek() == '-' || IsDigit(Peek())) parts[colons] = ParseInteger();
            SkipBlanks();
            // After the step no further ":" is taken, so "[1:2:3:4]" leaves the last colon to
            // ParseBracket, which fails on it.
            if (colons == 2 || !Take(':')) break;
            ++colons;
        }
        if (colons == 0) {
            // An empty bracket "[]" or a stray character fails here.
            if (!parts[0]) Fail("Expected a name, an index, a slice, * or a filter");
            selector.kind = Selector::Kind::Index;
            selector.index = *parts[0];
            return;
        }
        selector.kind = Selector::Kind::Slice;
        selector.start = parts[0];
        selector.end = parts[1];
        // A step of 0 is kept as written; SelectSlice then selects nothing.
        selector.step = parts[2].value_or(1);
    }

    std::int64_t ParseInteger()
    {
        std::int64_t value = 0;
        const char* first = m_text.data() + m_pos;
        const char* last = m_text.data() + m_text.size();
        // from_chars accepts an optional '-' and digits, but no '+'; a value outside the int64
        // range gives an error and fails.
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end == first) Fail("Expected an integer");
        m_pos += static_cast<std::size_t>(end - first);
        return value;
    }

    // 'text' or "text"; a backslash takes the character after it.
    std::string ParseQuoted()
    {
        // The opening quote is remembered, and only the same character closes the name.
        const char quote = m_text[m_pos++];
        std::string text;
        for (;;) {
            if (AtEnd()) Fail("A quoted name is not closed");
            char c = m_text[m_pos++];
            if (c == quote) return text;
            // A backslash keeps the next byte as it is: \' gives ', and \n gives n.
            if (c == '\\') {
                if (AtEnd()) Fail("A quoted name is not closed");
                c = m_text[m_pos++];
            }
            text += c;
        }
    }

    std::unique_ptr<const Filter> Join(Filter::Op op, std::unique_ptr<const Filter> first,
                                       std::unique_ptr<const Filter> second)
    {
        auto joined = std::make_unique<Filter>();
        joined->op = op;
        joined->first = std::move(first);
        joined->second = std::move(second);
        return joined;
    }

    std::unique_ptr<const Filter> ParseOr()
    {
        auto filter = ParseAnd();
        // Left-associative: a || b || c becomes Or(Or(a, b), c), and ParseAnd below it makes &&
        // bind tighter.
        for (SkipBlanks(); Take("||"); SkipBlanks())
            filter = Join(Filter::Op::Or, std::move(filter), ParseAnd());
        return filter;
    }

    std::unique_ptr<const Filter> ParseAnd()
    {
        auto filter = ParseUnary();
        for (SkipBlanks(); Take("&&"); SkipBlanks())
            filter = Join(Filter::Op::And, std::move(filter), ParseUnary());
        return filter;
    }

    std::unique_ptr<const Filter> ParseUnary()
    {
        // Every "!" and "(" passes through here, so a long run of either reaches the nesting limit
        // before the stack runs out.
        const Level level(*this);
        SkipBlanks();
        // "!" counts as negation only when "=" does not follow it.
        if (Peek() == '!' && Peek(1) != '=') {
            ++m_pos;
            return Join(Filter::Op::Not, ParseUnary(), nullptr);
        }
        if (Take('(')) {
            auto filter = ParseOr();
            Expect(')', "Expected )");
            return filter;
        }
        return ParseComparison();
    }

    std::unique_ptr<const Filter> ParseComparison()
    {
        auto filter = std::make_unique<Filter>();
        filter->left = ParseOperand();
        SkipBlanks();
        // The two-character operators come first, so "<=" is not read as "<" followed by "=".
        static constexpr std::pair<std::string_view, Filter::Op> kOperators[] = {
            {"==", Filter::Op::Equal},     {"!=", Filter::Op::NotEqual}, {"<=", Filter::Op::LessEqual},
            {">=", Filter::Op::GreaterEqual}, {"<", Filter::Op::Less},   {">", Filter::Op::Greater},
        };
        for (const auto& [text, op] : kOperators) {
            if (Take(text)) {
                filter->op = op;
                SkipBlanks();
                filter->right = ParseOperand();
                return filter;
            }
        }
        // A path alone tests existence; a lone literal such as [?(1)] is refused.
        if (!filter->left.isPath) Fail("A literal alone is no filter");
        filter->op = Filter::Op::Exists;
        return filter;
    }

    Operand ParseOperand()
    {
        Operand operand;
        if (Peek() == '@' || Peek() == '$') {
            operand.isPath = true;
            // A bare "@" or "$" gives an empty path, which selects the candidate or the root
            // itself.
            operand.fromRoot = m_text[m_pos++] == '$';
            operand.path = ParseSegments();
        } else if (Peek() == '\'' || Peek() == '"') {
            operand.literal = ParseQuoted();
        } else if (Take("true")) {
            operand.literal = true;
        } else if (Take("false")) {
            operand.literal = false;
        } else if (Take("null")) {
            operand.literal = Null{};
        } else {
            // Numbers parse as double in general format, so 1e3 and 0.5 are read, but a leading
            // '+' is not.
            double number = 0;
            const char* first = m_text.data() + m_pos;
            const auto [end, error] =
                std::from_chars(first, m_text.data() + m_text.size(), number, std::chars_format::general);
            if (error != std::errc() || end == first) Fail("Expected @, $ or a literal");
            m_pos += static_cast<std::size_t>(end - first);
            operand.literal = number;
        }
        return operand;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    unsigned m_depth = 0;
};

// ---- evaluation -------------------------------------------------------------------

Values Apply(const Path& path, const Value& start, const Value& root);

// Arrays give their elements and objects their member values, in stored order; scalars give
// nothing.
void AddChildren(const Value& value, Values& out)
{
    if (value.IsArray()) {
        for (const Value& element : value.GetArray())
            out.push_back(&element);
    } else if (value.IsObject()) {
        for (const auto& member : value.GetObject())
            out.push_back(&member.value);
    }
}

// The path is evaluated in full, but only its first value counts; no selection, an object or an
// array all become monostate.
Scalar ScalarOf(const Operand& operand, const Value& current, const Value& root)
{
    if (!operand.isPath) return operand.literal;
    const Values values = Apply(operand.path, operand.fromRoot ? root : current, root);
    if (values.empty()) return {};
    const Value& value = *values.front();
    if (value.IsNull()) return Null{};
    if (value.IsBool()) return value.GetBool();
    // Integers and fractions alike become double, so 1 == 1.0 holds.
    if (value.IsNumber()) return value.GetDouble();
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    return {};
}

// Both sides must hold the same alternative and neither may be monostate: 1 == '1' is false and 1
// != '1' is true.
bool Compare(Filter::Op op, const Scalar& left, const Scalar& right)
{
    const bool comparable =
        left.index() == right.index() && !std::holds_alternative<std::monostate>(left);
    // Only numbers and strings are ordered: null <= null and false < true are both false.
    const bool ordered = comparable && (std::holds_alternative<double>(left) || std::holds_alternative<std::string>(left));
    switch (op) {
    case Filter::Op::Equal: return comparable && left == right;
    // NotEqual is the exact negation of Equal, so a value that is missing is != every literal.
    case Filter::Op::NotEqual: return !(comparable && left == right);
    case Filter::Op::Less: return ordered && left < right;
    case Filter::Op::LessEqual: return ordered && left <= right;
    case Filter::Op::Greater: return ordered && left > right;
    case Filter::Op::GreaterEqual: return ordered && left >= right;
    // Holds handles Exists and the logical operators itself, so only the comparisons reach this
    // switch.
    default: return false;
    }
}

bool Holds(const Filter& filter, const Value& current, const Value& root)
{
    switch (filter.op) {
    // A selected null or false still counts as existing.
    case Filter::Op::Exists: return !Apply(filter.left.path, filter.left.fromRoot ? root : current, root).empty();
    // && and || short-circuit, so the second filter's paths are evaluated only when needed.
    case Filter::Op::And: return Holds(*filter.first, current, root) && Holds(*filter.second, current, root);
    case Filter::Op::Or: return Holds(*filter.first, current, root) || Holds(*filter.second, current, root);
    case Filter::Op::Not: return !Holds(*filter.first, current, root);
    default:
        return Compare(filter.op, ScalarOf(filter.left, current, root), ScalarOf(filter.right, current, root));
    }
}

void SelectSlice(const Selector& selector, const Value& array, Values& out)
{
    const std::int64_t length = array.Size();
    const std::int64_t step = selector.step;
    if (step == 0) return;
    // A negative index becomes length + index and is then clamped: with length 5, a start of -2
    // gives 3.
    const auto bound = [length](std::int64_t index, std::int64_t low, std::int64_t high) {
        if (index < 0) index += length;
        return std::clamp(index, low, high);
    };
    // The loops stop once the rest of the range is no longer than the step,
    // before i += step, so that a step near the integer limits cannot
    // overflow i.
    if (step > 0) {
        // For [1:10:3] on 5 elements, end clamps to 5 and i takes 1 and then 4. The check 5 - 4 <=
        // 3 stops the loop before i reaches 7.
        const std::int64_t end = selector.end ? bound(*selector.end, 0, length) : length;
        for (std::int64_t i = selector.start ? bound(*selector.start, 0, length) : 0; i < end; i += step) {
            out.push_back(&array[static_cast<rapidjson::SizeType>(i)]);
            if (end - i <= step) break;
        }
    } else {
        // For [::-1] on 5 elements, i runs from 4 down to 0, and the check -1 - 0 >= -1 stops the
        // loop there. An explicit end of -1 means the last element, since it is mapped to 4.
        const std::int64_t end = selector.end ? bound(*selector.end, -1, length - 1) : -1;
        for (std::int64_t i = selector.start ? bound(*selector.start, -1, length - 1) : length - 1; i > end;
             i += step) {
            out.push_back(&array[static_cast<rapidjson::SizeType>(i)]);
            // -step overflows for the smallest step: compare the other way.
            if (end - i >= step) break;
        }
    }
}

void SelectFrom(const Selector& selector, const Value& value, const Value& root, Values& out)
{
    switch (selector.kind) {
    case Selector::Kind::Name:
        if (value.IsObject()) {
            // StringRef wraps the stored name with its length and copies nothing; FindMember
            // returns the first member with that name.
            const Value name(rapidjson::StringRef(selector.name.data(), selector.name.size()));
            if (const auto member = value.FindMember(name); member != value.MemberEnd()) out.push_back(&member->value);
        }
        break;
    case Selector::Kind::Wildcard: AddChildren(value, out); break;
    case Selector::Kind::Index:
        if (value.IsArray()) {
            const std::int64_t length = value.Size();
            // With 3 elements, -1 selects index 2; an index out of range in either direction
            // selects nothing.
            const std::int64_t index = selector.index < 0 ? selector.index + length : selector.index;
            if (index >= 0 && index < length) out.push_back(&value[static_cast<rapidjson::SizeType>(index)]);
        }
        break;
    case Selector::Kind::Slice:
        if (value.IsArray()) SelectSlice(selector, value, out);
        break;
    // Only the value's children are tested, never the value itself; each child is "@", and root
    // stays "$".
    case Selector::Kind::Filter: {
        Values candidates;
        AddChildren(value, candidates);
        for (const Value* candidate : candidates)
            if (Holds(*selector.filter, *candidate, root)) out.push_back(candidate);
        break;
    }
    }
}

// The value and every value below it, parents before their children and
// children in order.
Values SelfAndDescendants(const Value& value)
{
    Values all;
    // An explicit stack keeps deep documents off the call stack. Children go on in reverse, so the
    // first child is popped next.
    Values pending{&value};
    while (!pending.empty()) {
        const Value* next = pending.back();
        pending.pop_back();
        all.push_back(next);
        Values children;
        AddChildren(*next, children);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return all;
}

Values Apply(const Path& path, const Value& start, const Value& root)
{
    // Duplicates are kept: [0,0] yields the first element twice.
    Values current{&start};
    for (const JsonPath::Segment& segment : path) {
        Values next;
        for (const Value* value : current) {
            // With "..", the selectors run on the value and on each descendant: $..name collects
            // every member called name, at any depth, in document order.
            const Values targets = segment.descendants ? SelfAndDescendants(*value) : Values{value};
            for (const Value* target : targets)
                for (const Selector& selector : segment.selectors)
                    SelectFrom(selector, *target, root, next);
        }
        current = std::move(next);
    }
    return current;
}

} // namespace

// Parsing happens in the constructor, so an invalid path never yields a JsonPath.
JsonPath::JsonPath(std::string_view path) : m_segments(Parser(path).ParseWhole()) {}
// The destructor and moves are defined here, where Segment is complete, as the vector of Segment
// needs the full type for both.
JsonPath::~JsonPath() = default;
JsonPath::JsonPath(JsonPath&&) noexcept = default;
JsonPath& JsonPath::operator=(JsonPath&&) noexcept = default;

std::vector<const rapidjson::Value*> JsonPath::Select(const rapidjson::Value& root) const
{
    // The given value serves as both start and "$", so a filter run from a context node treats
    // that node as "$".
    return Apply(m_segments, root, root);
}

} // namespace QvPlatform
