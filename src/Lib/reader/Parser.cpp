#include "Lib/reader/Parser.h"

#include "Lib/logic/CoordinateReader.h"
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/References.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Lib/reader/ChannelEscape.h"
#include "Utils/Log.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QvLib {

namespace {

using namespace ChannelToken;

[[noreturn]] void ThrowUnexpected(int token)
{
    char message[80];
    std::snprintf(message, sizeof message, "CParser::ParseVariableBlock:Unexpected token found %d", token);
    throw std::runtime_error(message);
}

TextKind TextKindFromToken(int token)
{
    switch (token) {
    case kUri:
        return TextKind::Uri;
    case kLocale:
        return TextKind::Locale;
    case kTime:
        return TextKind::Time;
    default:
        return TextKind::Text;
    }
}

// The index of the first double quote at or after 'from' that no caret
// escapes, as a quoted string ends; npos when there is none.
std::size_t FindUnescapedQuote(std::wstring_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == L'^')
            ++i;
        else if (text[i] == L'"')
            return i;
    }
    return std::wstring_view::npos;
}

// The value without its leading and trailing double quotes. A quoted value
// is written escaped: its escapes are undone, and a quote that a caret
// escapes belongs to the value, even at its end.
CStringW UnquoteValue(std::wstring_view text)
{
    const std::size_t start = text.find_first_not_of(L'"');
    if (start == std::wstring_view::npos) return CStringW();
    if (start == 0) return CStringW(text.substr(0, text.find_last_not_of(L'"') + 1));
    std::size_t end = start;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == L'^' && i + 1 < text.size()) {
            end = ++i + 1;
        } else if (text[i] != L'"') {
            end = i + 1;
        }
    }
    return UnescapeChannelString(CStringW(text.substr(start, end - start)));
}

// A font or counter part: blanks and double quotes removed from both ends.
CStringW TrimPart(std::wstring_view part)
{
    constexpr std::wstring_view kTrimmed = L" \"";
    const std::size_t start = part.find_first_not_of(kTrimmed);
    if (start == std::wstring_view::npos) return CStringW();
    return CStringW(part.substr(start, part.find_last_not_of(kTrimmed) + 1 - start));
}

// "red green blue", parted by runs of blanks; a missing part stays 255.
std::shared_ptr<IColor> ReadColorValue(std::wstring_view text)
{
    BYTE parts[3] = {255, 255, 255};
    std::size_t position = 0;
    for (BYTE& part : parts) {
        const std::size_t start = text.find_first_not_of(L' ', position);
        if (start == std::wstring_view::npos) break;
        position = std::min(text.find(L' ', start), text.size());
        part = static_cast<BYTE>(ChannelInteger(std::wstring(text.substr(start, position - start)).c_str()) & 0xFF);
    }
    return std::make_shared<Color>(parts[0], parts[1], parts[2]);
}

// "target;format;direction"; null without both semicolons.
std::shared_ptr<ICounterVariable> ReadCounterValue(const CStringW& name, std::wstring_view text)
{
    const std::size_t first = text.find(L';');
    if (first == std::wstring_view::npos) return nullptr;
    const std::size_t second = text.find(L';', first + 1);
    if (second == std::wstring_view::npos) return nullptr;
    CStringW direction = TrimPart(text.substr(second + 1));
    direction.MakeLower();
    return std::make_shared<CounterVariable>(name, TrimPart(text.substr(0, first)),
                                             TrimPart(text.substr(first + 1, second - first - 1)),
                                             direction == L"up" ? 0 : 1);
}

} // namespace

CParser::CParser() = default;
CParser::~CParser() = default;

void CParser::ParseVariableBlock(int limit, IVariableManager& variables)
{
    for (int declaration = 0; declaration < limit; ++declaration) {
        const int token = m_scanner.ScanToken();
        switch (token) {
        case kVarEnd:
            return;
        case kColor:
        case kText:
        case kUri:
        case kLocale:
        case kTime:
        case kNumber:
        case kFont:
        case kCounter:
            ParseDeclaration(token, variables);
            break;
        default:
            ThrowUnexpected(token);
        }
    }
}

void CParser::ParseDeclaration(int keyword, IVariableManager& variables)
{
    const std::optional<CStringW> name = m_scanner.ReadVariableName();
    if (!name) ThrowUnexpected(keyword);
    const TextKind kind = TextKindFromToken(keyword);

    if (std::optional<CStringW> group = m_scanner.ReadBraceGroup()) {
        group->Trim();
        const std::wstring_view text = group->View();
        switch (keyword) {
        case kColor:
            if (!text.empty()) variables.AddColor(std::make_shared<ColorVariable>(*name, ReadColorValue(text)));
            break;
        case kText:
            variables.AddText(
                std::make_shared<TextVariable>(*name, std::make_shared<Text>(ReadTextDeclarationValue(*group))));
            break;
        case kUri:
        case kLocale:
        case kTime:
            variables.AddText(std::make_shared<TextVariable>(*name, std::make_shared<Text>(UnquoteValue(text)), kind));
            break;
        case kNumber:
            if (!text.empty())
                variables.AddNumber(std::make_shared<NumberVariable>(
                    *name, std::make_shared<Number>(ChannelInteger(group->GetString()))));
            break;
        case kFont:
            if (const std::size_t semicolon = text.find(L';'); semicolon != std::wstring_view::npos)
                variables.AddFont(std::make_shared<FontVariable>(*name, TrimPart(text.substr(0, semicolon)),
                                                                 TrimPart(text.substr(semicolon + 1))));
            break;
        case kCounter:
            variables.AddCounter(ReadCounterValue(*name, text));
            break;
        }
        return;
    }
    m_scanner.PutBack();

    const SlideReference slide = m_scanner.ReadSlideReference();
    if (const std::optional<CStringW> reference = m_scanner.ReadVariableName()) {
        const bool local = slide.IsUnset();
        switch (keyword) {
        case kColor:
            variables.AddColor(local ? std::make_shared<ColorRefVariable>(*name, *reference)
                                     : std::make_shared<ColorRefSlideVariable>(*name, slide, *reference));
            break;
        case kText:
        case kUri:
        case kLocale:
        case kTime:
            variables.AddText(local ? std::make_shared<TextRefVariable>(*name, *reference, kind)
                                    : std::make_shared<TextRefSlideVariable>(*name, slide, *reference, kind));
            break;
        case kNumber:
            variables.AddNumber(local ? std::make_shared<NumberRefVariable>(*name, *reference)
                                      : std::make_shared<NumberRefSlideVariable>(*name, slide, *reference));
            break;
        case kFont:
            // Fonts have no slide-reference form.
            if (local) variables.AddFont(std::make_shared<FontRefVariable>(*name, *reference));
            break;
        }
        return;
    }
    m_scanner.PutBack();

    switch (keyword) {
    case kColor:
        variables.AddColor(std::make_shared<ColorVariable>(*name));
        break;
    case kText:
    case kUri:
    case kLocale:
    case kTime:
        variables.AddText(std::make_shared<TextVariable>(*name, nullptr, kind));
        break;
    case kNumber:
        variables.AddNumber(std::make_shared<NumberVariable>(*name));
        break;
    case kFont:
        variables.AddFont(std::make_shared<FontVariable>(*name, CStringW(), CStringW()));
        break;
    }
}

CStringW CParser::ReadTextDeclarationValue(CStringW group)
{
    // The scanner ends a brace group at the first '}', which may lie inside
    // the text: read on to where the value really ends.
    std::wstring& text = group.Str();
    const bool quoted = text.starts_with(L'"');
    std::wstring_view terminator;
    if (quoted && text.compare(1, 6, L"<html>") == 0 && text.find(L"</html>\"") == std::wstring::npos)
        terminator = L"</html>\"}";
    else if (text.starts_with(L"<html>") && text.find(L"</html>") == std::wstring::npos)
        terminator = L"</html>}";
    else if (quoted && FindUnescapedQuote(text, 1) == std::wstring::npos)
        terminator = L"\"}";
    if (!terminator.empty()) {
        // Inside a quoted value a caret escapes the quote after it, which
        // therefore ends nothing.
        text += L'}';
        text += (quoted ? m_scanner.ReadUntilUnescaped(terminator) : m_scanner.ReadUntil(terminator)).Str();
        group.TrimLeft(L'}').TrimRight(L'}');
    }
    return UnquoteValue(text);
}

std::unique_ptr<DynamicCoordinate> CParser::ParseCoordinate(IVariableManager* variables)
{
    try {
        if (std::optional<CStringW> group = m_scanner.ReadSquareGroup())
            return ParseCoordinateGroup(std::move(group->Str()), variables);
        m_scanner.PutBack();
        return DynamicCoordinate::InitValue(ReadNumberOrVariable(variables));
    } catch (const std::exception&) {
        if (g_pLog) g_pLog->Printf("CParser::ParseCoordinate: Exception");
        return nullptr;
    }
}

std::shared_ptr<INumber> CParser::ReadNumberOrVariable(IVariableManager* variables)
{
    CStringW text;
    if (m_scanner.ParseNumberOrVariable(text)) return std::make_shared<Number>(ChannelInteger(text.GetString()));
    auto placeholder = std::make_shared<NumberPlaceholder>(text);
    if (variables) variables->AddNumberPlaceholder(placeholder);
    return placeholder;
}

} // namespace QvLib
