/*
 * Turns channel text into a ChannelModel and a list of slides. ParseChannel reads channel-level
 * tokens from m_scanner and passes each SLIDE to ParseSlide. ParseSlide offers every token first
 * to ParseSlideToken, then to ParseConditional for IF/ELSEIF/ELSE/ENDIF, and otherwise to
 * ParseObjectToken for the object being built. Per-slide state (m_object, m_flags, m_global,
 * m_channelMap, m_sound, the references and the condition stack) is reset when a slide starts and
 * handed to the slide's own object by EndSlide. Numbers and colours are cached per parser, and
 * $names become placeholders registered with the slide's variable manager.
 */
#include "Lib/reader/Parser.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/CoordinateReader.h"
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/Schedule.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/Assignment.h"
#include "Lib/model/ChannelModel.h"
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
#include "Utils/TextUtils.h"
#include "Utils/TimeUtils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace QvLib {

namespace {

using namespace ChannelToken;

// Every caller's failure carries the same ParseVariableBlock prefix; only the token number
// differs. The message is cut to fit 80 bytes, and the exception is caught as std::exception in
// ParseChannel.
[[noreturn]] void ThrowUnexpected(int token)
{
    char message[80];
    std::snprintf(message, sizeof message, "CParser::ParseVariableBlock:Unexpected token found %d", token);
    throw std::runtime_error(message);
}

// Only URI, LOCALE and TIME have their own kind. Every other keyword, TEXT included, gives plain
// Text, both for inline values and for references.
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
    // A caret skips the character after it, so ^" never ends the string. Example: in "a^"b"
    // searched from 1, index 2 is the caret, index 3 is skipped, and the closing quote at 5 is
    // returned.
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
    // Example: "a^"" gives start 1. The caret at 2 takes the quote at 3 with it (end 4), and the
    // quote at 4 is dropped, so a^" is unescaped to a". A value made only of quotes gives empty.
    const std::size_t start = text.find_first_not_of(L'"');
    if (start == std::wstring_view::npos) return CStringW();
    // A value with no leading quote is not escaped text: only its trailing quotes go, and its
    // carets stay as written.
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
    // Only blanks and double quotes are trimmed; tabs and other white space stay in the part.
    constexpr std::wstring_view kTrimmed = L" \"";
    const std::size_t start = part.find_first_not_of(kTrimmed);
    if (start == std::wstring_view::npos) return CStringW();
    return CStringW(part.substr(start, part.find_last_not_of(kTrimmed) + 1 - start));
}

// "red green blue", parted by runs of blanks; a missing part stays 255.
std::shared_ptr<IColor> ReadColorValue(std::wstring_view text)
{
    // Each part goes through ChannelInteger, so 0x10 or 010 are read in their bases. & 0xFF keeps
    // the low byte (300 gives 44). Example: "10 20" gives (10, 20, 255), and a fourth part is
    // ignored.
    BYTE parts[3] = {255, 255, 255};
    std::size_t position = 0;
    for (BYTE& part : parts) {
        const std::size_t start = text.find_first_not_of(L' ', position);
        if (start == std::wstring_view::npos) break;
        // npos becomes the text's size, so the next search starts past the end and the loop stops.
        position = std::min(text.find(L' ', start), text.size());
        part = static_cast<BYTE>(ChannelInteger(std::wstring(text.substr(start, position - start)).c_str()) & 0xFF);
    }
    return std::make_shared<Color>(parts[0], parts[1], parts[2]);
}

// "target;format;direction"; null without both semicolons.
std::shared_ptr<ICounterVariable> ReadCounterValue(const CStringW& name, std::wstring_view text)
{
    // Example: "cnt; %d ; Up" gives target cnt, format %d and direction up (0). Any other
    // direction, empty included, gives 1. Everything after the second semicolon, further
    // semicolons included, is the direction.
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

// A fresh slide style from the start, so a slide read before any BEGIN still has one.
CParser::CParser() : m_slideStyle(NewSlideStyle()) {}
CParser::~CParser() = default;

// At most 'limit' declarations are read. VAREND ends the block early. Any token that is no
// declaration keyword throws, which ends the whole channel parse in ParseChannel.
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

// Three forms are tried in order: a {value}, then an optional SLIDE reference followed by a $name,
// then the bare declaration. A declaration without a $name after the keyword throws.
void CParser::ParseDeclaration(int keyword, IVariableManager& variables)
{
    const std::optional<CStringW> name = m_scanner.ReadVariableName();
    if (!name) ThrowUnexpected(keyword);
    const TextKind kind = TextKindFromToken(keyword);

    // ReadBraceGroup consumes the token even when it is no group; the PutBack below gives it back
    // for the next form.
    if (std::optional<CStringW> group = m_scanner.ReadBraceGroup()) {
        group->Trim();
        const std::wstring_view text = group->View();
        switch (keyword) {
        case kColor:
            // An empty colour or number group adds nothing, and a font needs a semicolon;
            // text-kind values are always added, even when empty.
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

    // Without SLIDE the reference comes back unset and the token is put back, so the $name can be
    // read next.
    const SlideReference slide = m_scanner.ReadSlideReference();
    if (const std::optional<CStringW> reference = m_scanner.ReadVariableName()) {
        // An unset slide reference means the $name is a variable of this slide; otherwise the
        // slide-reference classes keep the slide to look in.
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
    // The token after the name belongs to the caller and is read again there.
    m_scanner.PutBack();

    // A COUNTER with neither a value nor a reference adds nothing.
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

// The group is taken by value and text aliases its storage, so the trims below show in text. A
// value is read on only when it opens a quoted or unquoted <html> with no matching close, or opens
// a quote with no unescaped closing quote.
CStringW CParser::ReadTextDeclarationValue(CStringW group)
{
    // The scanner ends a brace group at the first '}', which may lie inside
    // the text: read on to where the value really ends.
    std::wstring& text = group.Str();
    const bool quoted = text.starts_with(L'"');
    std::string_view terminator;
    // Example: {"a}b"} scans as the group "a. It is quoted with no closing quote, so the
    // terminator is "}. Appending } and b"} gives "a}b"}, trimming braces gives "a}b", and
    // UnquoteValue gives a}b.
    if (quoted && text.compare(1, 6, L"<html>") == 0 && text.find(L"</html>\"") == std::wstring::npos)
        terminator = "</html>\"}";
    else if (text.starts_with(L"<html>") && text.find(L"</html>") == std::wstring::npos)
        terminator = "</html>}";
    else if (quoted && FindUnescapedQuote(text, 1) == std::wstring::npos)
        terminator = "\"}";
    if (!terminator.empty()) {
        // Inside a quoted value a caret escapes the quote after it, which
        // therefore ends nothing.
        text += L'}';
        text += (quoted ? m_scanner.ReadUntilUnescaped(terminator) : m_scanner.ReadUntil(terminator)).Str();
        group.TrimLeft(L'}').TrimRight(L'}');
    }
    return UnquoteValue(text);
}

// A [group] is a composed coordinate; anything else is one number or $name. Any exception,
// including the throw for an unexpected token, is logged and gives null instead of ending the
// parse.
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

// The map slot is created on first lookup, so every use of the same value in the channel shares
// one Number object.
std::shared_ptr<INumber> CParser::NumberOf(std::int32_t value)
{
    std::shared_ptr<INumber>& number = m_numbers[value];
    if (!number) number = std::make_shared<Number>(value);
    return number;
}

std::shared_ptr<IColor> CParser::ColorOf(BYTE red, BYTE green, BYTE blue)
{
    // The key packs the three bytes into 24 bits, e.g. (1, 2, 3) gives 0x010203, so each distinct
    // colour is created once.
    std::shared_ptr<IColor>& color = m_colors[(std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue];
    if (!color) color = std::make_shared<Color>(red, green, blue);
    return color;
}

// A word gives a cached constant, and a $name gives a placeholder named by it; any other token
// throws from ParseNumberOrVariable. The placeholder is returned even when there is no manager to
// register it with.
std::shared_ptr<INumber> CParser::ReadNumberOrVariable(IVariableManager* variables)
{
    CStringW text;
    if (m_scanner.ParseNumberOrVariable(text)) return NumberOf(ChannelInteger(text.GetString()));
    auto placeholder = std::make_shared<NumberPlaceholder>(text);
    if (variables) variables->AddNumberPlaceholder(placeholder);
    return placeholder;
}

// ---- channel level ----------------------------------------------------------------------

namespace {

bool IsConditionToken(int token) { return token == kIf || token == kElseif || token == kElse || token == kEndif; }

// Every slide without an id takes the next one above the highest id of the
// list, in list order; past the largest id the numbers wrap around.
void NumberSlides(SlideList& slides)
{
    // Example: ids 5, 0, 3, 0 give highest 5, so the second slide gets 6 and the fourth 7. The sum
    // is taken unsigned so that INT32_MAX + 1 wraps to INT32_MIN. A list of only negative or zero
    // ids starts at 1.
    std::int32_t highest = 0;
    for (const auto& slide : slides)
        highest = std::max(highest, slide->GetId());
    for (const auto& slide : slides) {
        if (slide->GetId() != 0) continue;
        highest = static_cast<std::int32_t>(static_cast<std::uint32_t>(highest) + 1U);
        slide->SetId(highest);
    }
}

// The text of a FUNCTION line before and after its first '=', each without
// the dollar signs, blanks and tabs at its ends; none without an '=' after
// the first character.
std::shared_ptr<Assignment> ReadAssignment(const CStringW& line)
{
    // Example: $a = $b + 1 gives a and b + 1. An '=' at the very start gives no assignment, as
    // does a line without one.
    const std::wstring_view text = line.View();
    const std::size_t equals = text.find(L'=');
    if (equals == std::wstring_view::npos || equals == 0) return nullptr;
    const auto trimmed = [](std::wstring_view part) {
        constexpr std::wstring_view kTrimmed = L"$ \t";
        const std::size_t start = part.find_first_not_of(kTrimmed);
        if (start == std::wstring_view::npos) return CStringW();
        return CStringW(part.substr(start, part.find_last_not_of(kTrimmed) + 1 - start));
    };
    return std::make_shared<Assignment>(trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)));
}

} // namespace

// 1 only when the file cannot be loaded. A corrupt body is logged and still gives 0 with the
// slides read so far; ParseChannel catches std::exception, and this catches anything else.
int CParser::ParseChannelFile(ChannelModel* model, SlideList& slides, const CStringW& path)
{
    if (!m_scanner.LoadFile(path)) return 1;
    try {
        ParseChannel(model, slides);
    } catch (...) {
        if (g_pLog) g_pLog->Printf("CParser::ParseChannel:Channel is corrupt %ls", path);
    }
    return 0;
}

// The text is parsed as given, without the CHNL header check LoadFile makes.
int CParser::ParseChannelText(ChannelModel* model, SlideList& slides, std::wstring_view text)
{
    m_scanner.SetText(text);
    ParseChannel(model, slides);
    return 0;
}

void CParser::ParseChannel(ChannelModel* model, SlideList& slides)
{
    // Without a model nothing is read, and the slides are neither added to nor numbered.
    if (!model) return;
    try {
        int count = 0;
        for (;;) {
            const int token = m_scanner.ScanToken();
            if (token == kEnd || token == kEmptyText) break;
            // count is the number of tokens since the last slide. Past kLoopLimit the current
            // token is still handled, then reading stops.
            const bool runaway = ++count > kLoopLimit;
            if (runaway && g_pLog) g_pLog->Printf("CParser::ParseChannel: Error in Channel: Infinite loop");
            switch (token) {
            case kSlide: {
                auto slide = std::make_shared<QvCommon::Slide>();
                // The slide's name is an optional string after SLIDE; any other token is put back
                // for ParseSlide.
                slide->SetName(ReadOptionalString().value_or(CStringW()));
                ParseSlide(*slide);
                AppendBounded(slides, std::move(slide));
                count = 0;
                break;
            }
            case kTitle:
                model->SetTitle(ReadStringOrEmpty());
                break;
            case kAuthor:
                model->SetAuthor(ReadStringOrEmpty());
                break;
            case kDescription:
                model->SetDescription(ReadStringOrEmpty());
                break;
            case kKeywords:
                model->SetKeywords(ReadStringOrEmpty());
                break;
            // Unknown tokens are skipped at channel level.
            default:
                break;
            }
            if (runaway) break;
        }
    } catch (const std::exception& error) {
        if (g_pLog) g_pLog->Printf("Parser::Exception %hs", error.what());
    }
    // Runs after a caught exception too, so the slides read before it still get ids.
    NumberSlides(slides);
}

// ---- slide level ------------------------------------------------------------------------

void CParser::ParseSlide(QvCommon::Slide& slide)
{
    // The parser is reused for every slide, so the state left by the previous slide is cleared
    // here. Objects and conditions attach below the slide's build tree.
    m_branchValue.reset();
    m_imageReference.reset();
    m_branchReference.reset();
    m_currentNode = slide.GetBuildTree();
    m_object = std::make_shared<QvCommon::Object>();
    m_flags = 0;
    m_global = false;
    m_channelMap = false;

    for (int count = 0;;) {
        const int token = m_scanner.ScanToken();
        if (token == kEnd || token == kEmptyText) break;
        // Only END calls EndSlide; at the end of the text the pending object is never handed to
        // the slide.
        if (token == kSlideEnd) {
            EndSlide(slide);
            break;
        }
        // The order matters: slide keywords are taken first, condition tokens move the current
        // node, and only the rest describe the current object.
        if (!ParseSlideToken(token, slide)) {
            if (IsConditionToken(token))
                m_currentNode = ParseConditional(m_currentNode, token);
            else
                ParseObjectToken(token, *m_object, slide);
        }
        // OBJECTEND resets the count, so a slide of many object blocks is not cut short; only
        // kLoopLimit tokens in a row without OBJECTEND stop the slide.
        count = token == kObjectEnd ? 0 : count + 1;
        if (count >= kLoopLimit) {
            if (g_pLog) g_pLog->Printf("CParser::ParseSlide: Error in Slide: Infinite loop");
            break;
        }
    }
    // An IF never closes over a slide boundary: a later slide's ELSE or
    // ENDIF must not attach its objects to this slide's tree.
    ClearConditions("CParser::ParseSlide");
}

// False for any token that is no slide keyword, so the caller can try conditions and objects.
// flag() is true only for the integer 1.
bool CParser::ParseSlideToken(int token, QvCommon::Slide& slide)
{
    VariableManager& variables = slide.GetVariables();
    const auto flag = [this] { return m_scanner.ReadInteger() == 1; };
    switch (token) {
    case kBegin:
        m_slideStyle = NewSlideStyle();
        break;
    case kSeconds:
        slide.SetSeconds(ReadNumberOrVariable(&variables));
        break;
    case kOptions: {
        // Bit 0 skips the slide and bit 1 sets the alert frame; e.g. 3 sets both.
        const std::int32_t options = m_scanner.ReadInteger();
        slide.SetSkipped((options & 1) != 0);
        slide.GetAlertInfo().SetAlertFrame((options & 2) != 0);
        break;
    }
    case kFlags:
        // Kept until EndSlide, which gives the flags to the slide object and its branch content.
        m_flags = static_cast<std::uint32_t>(m_scanner.ReadInteger());
        break;
    case kTime:
        ParseTimeGrid(slide);
        break;
    case kScheduleStart:
        ParseScheduleBlock(slide);
        break;
    case kMaster:
        slide.SetKind(QvCommon::kMasterSlide);
        break;
    case kSubchannel:
        slide.SetKind(QvCommon::kSubchannelSlide);
        if (std::optional<CStringW> name = ReadOptionalString())
            slide.SetSubchannelName(CStringW(QvUtils::DecodeEntities(name->Str())));
        break;
    case kMasterid:
        slide.SetMasterId(m_scanner.ReadInteger());
        break;
    case kId:
        slide.SetId(m_scanner.ReadInteger());
        break;
    case kPriority:
        slide.GetAlertInfo().SetPriority(ReadNumberOrVariable(&variables));
        break;
    case kRatio: {
        // Width is read in its own statement because the order in which function arguments are
        // evaluated is unspecified.
        const std::int32_t width = m_scanner.ReadInteger();
        slide.SetRatio(width, m_scanner.ReadInteger());
        break;
    }
    case kTransition:
        ParseTransition(slide);
        break;
    case kSlideindexed: {
        // Both flags: the writer writes the slide's, the index map reads the
        // played slide's.
        const bool indexed = flag();
        slide.SetIndexed(indexed);
        slide.SetSlideIndexed(indexed);
        break;
    }
    case kIsGlobal:
        m_global = flag();
        break;
    case kChannelmapflags:
        m_channelMap = flag();
        break;
    case kSoundStream:
        // Either sound keyword starts the pending sound; EndSlide builds the slide's sound from
        // it.
        if (!m_sound) m_sound = std::make_unique<PendingSound>();
        m_sound->stream = CStringW(QvUtils::DecodeEntities(ReadStringOrEmpty().Str()));
        break;
    case kSoundMuteByMcifile:
        if (!m_sound) m_sound = std::make_unique<PendingSound>();
        m_sound->muteByMedia = flag();
        break;
    case kRectangle:
    case kRoundrect:
    case kEllipse:
    case kPoly:
        ParseShape(token, slide);
        break;
    case kObjectBegin:
        BeginObjectBlock();
        break;
    case kObjectEnd:
        EndObjectBlock(slide);
        break;
    case kDesignBegin:
        slide.AddDesign(ParseDesignBlock(slide));
        break;
    case kWidgetXmlBegin:
        slide.AddXmlWidget(ParseXmlWidget(slide));
        break;
    case kContentBegin:
        slide.AddContentObject(ParseContentBlock(slide));
        break;
    case kVarBegin:
        ParseVariableBlock(kLoopLimit, variables);
        break;
    case kFunctionBegin:
        ParseFunctionBlock(slide);
        break;
    case kAlertcolor:
        slide.GetAlertInfo().SetAlertColor(ParseColorWithAlpha(&slide));
        break;
    case kAlertlevel:
        ParseAlertLevel(slide);
        break;
    case kPreviousSlide:
    case kNextSlide: {
        auto target = std::make_shared<SlideIdentifier>();
        // A string names the target slide; otherwise the next token's integer is its number and
        // the kind keeps its default.
        if (std::optional<CStringW> name = ReadOptionalString()) {
            target->text = *name;
            target->kind = SlideIdentifier::kSlideByName;
        } else {
            target->number = m_scanner.ReadInteger();
        }
        token == kNextSlide ? slide.SetNextSlide(std::move(target)) : slide.SetPreviousSlide(std::move(target));
        break;
    }
    case kPreviousSubchannel:
    case kNextSubchannel:
        // Without a string the token is consumed and no target is set.
        if (std::optional<CStringW> name = m_scanner.ReadString()) {
            auto target =
                std::make_shared<SlideIdentifier>(SlideIdentifier{0, *name, SlideIdentifier::kSubchannelByName});
            token == kNextSubchannel ? slide.SetNextSlide(std::move(target))
                                     : slide.SetPreviousSlide(std::move(target));
        }
        break;
    case kLoopSlide:
        slide.SetLoopSlide(true);
        break;
    case kToastnotification:
        slide.SetToastNotification(flag());
        break;
    case kLockedscreenimage:
        slide.SetLockedScreenImage(flag());
        break;
    case kDesktopbackgroundimage:
        slide.SetDesktopBackgroundImage(flag());
        break;
    case kAlerting:
        slide.SetAlerting(flag());
        break;
    case kViewWidth:
        slide.GetViewSize().width = ReadNumberOrVariable(&variables);
        break;
    case kViewHeight:
        slide.GetViewSize().height = ReadNumberOrVariable(&variables);
        break;
    // LINK is accepted and nothing after it is read.
    case kLink:
        break;
    default:
        return false;
    }
    return true;
}

std::shared_ptr<TextNode> CParser::ParseConditional(std::shared_ptr<TextNode> current, int token)
{
    // The round group is read even when the IF or ELSEIF is then ignored, so its text never
    // reaches the object parser.
    const auto conditionText = [this] {
        if (std::optional<CStringW> text = m_scanner.ReadRoundGroup()) return *text;
        m_scanner.PutBack();
        return CStringW();
    };
    std::vector<std::shared_ptr<TextNode>>& open = m_conditions.open;
    switch (token) {
    case kIf: {
        CStringW text = conditionText();
        // Once an IF is refused, every nested IF is refused too, and refused counts them. Only the
        // first is logged. Example: with 64 open, IF makes refused 1 (logged), a nested IF makes
        // it 2, and two ENDIFs bring it back to 0.
        if (m_conditions.refused > 0 || open.size() >= static_cast<std::size_t>(kMaxChannelNesting)) {
            if (m_conditions.refused++ == 0 && g_pLog)
                g_pLog->Printf("CParser::ParseConditional: IF nested deeper than %d levels is ignored",
                               kMaxChannelNesting);
            return current;
        }
        auto node = std::make_shared<ConditionObject>(kConditionIf, std::move(text));
        current->AddChild(node);
        // open keeps the node to return to at ENDIF, the IF's parent, and the new IF becomes the
        // current node.
        open.push_back(std::move(current));
        return node;
    }
    case kElseif:
    case kElse: {
        CStringW text = token == kElseif ? conditionText() : CStringW();
        // ELSEIF and ELSE attach to the same parent as their IF, so they are siblings of it. While
        // IFs are refused, or with no open IF, they are ignored.
        if (m_conditions.refused > 0 || open.empty()) return current;
        auto node = token == kElseif ? std::make_shared<ConditionObject>(kConditionElseIf, std::move(text))
                                     : std::make_shared<ConditionObject>(kConditionElse);
        open.back()->AddChild(node);
        return node;
    }
    case kEndif: {
        if (m_conditions.refused > 0) {
            --m_conditions.refused;
            return current;
        }
        // An ENDIF without an open IF is ignored.
        if (open.empty()) return current;
        std::shared_ptr<TextNode> parent = std::move(open.back());
        open.pop_back();
        // The ENDIF marker follows the branch nodes under the parent, and the parent becomes
        // current again.
        parent->AddChild(std::make_shared<ConditionObject>(kConditionEndIf));
        return parent;
    }
    default:
        return current;
    }
}

void CParser::ClearConditions(const char* reader)
{
    // A refused IF still open counts as unclosed too; the stack is emptied either way.
    if ((!m_conditions.open.empty() || m_conditions.refused > 0) && g_pLog)
        g_pLog->Printf("%hs: IF without ENDIF", reader);
    m_conditions = {};
}

std::optional<CStringW> CParser::ReadOptionalString()
{
    std::optional<CStringW> text = m_scanner.ReadString();
    // A non-string token is given back, so the caller reads it next.
    if (!text) m_scanner.PutBack();
    return text;
}

void CParser::ParseTransition(QvCommon::Slide& slide)
{
    std::int32_t type = TRANSITION_FADE;
    // Without a name the type is FADE. A name that ParseTransitionType does not know (it gives
    // NONE) also keeps FADE; only the writer's own word for none gives NONE.
    if (std::optional<CStringW> name = ReadOptionalString()) {
        // The writer's word for a slide without a transition.
        if (name->CompareNoCase(TransitionTypeWord(TRANSITION_NONE)) == 0)
            type = TRANSITION_NONE;
        else if (const std::int32_t named = ParseTransitionType(*name); named != TRANSITION_NONE)
            type = named;
    }
    auto transition = std::make_unique<Transition>(type);
    // Each call changes one setting; -1 keeps the others as they are.
    constexpr std::int32_t kKeep = -1;
    for (;;) {
        const int token = m_scanner.ScanToken();
        if (token == kDirection) {
            transition->SetTransitionValues(kKeep, kKeep, kKeep, kKeep, kKeep,
                                            ParseTransitionDirection(ReadStringOrEmpty()));
            continue;
        }
        std::array<std::int32_t, 5> values{kKeep, kKeep, kKeep, kKeep, kKeep};
        switch (token) {
        case kDuration:
            values[0] = m_scanner.ReadInteger();
            break;
        case kAcceleration:
            values[1] = m_scanner.ReadInteger();
            break;
        case kDecelaration:
            values[2] = m_scanner.ReadInteger();
            break;
        case kWidth:
            values[3] = m_scanner.ReadInteger();
            break;
        case kZoom:
            values[4] = m_scanner.ReadInteger();
            break;
        // The first token that is no transition setting ends the block and is put back for the
        // slide.
        default:
            m_scanner.PutBack();
            slide.SetTransition(std::move(transition));
            return;
        }
        // A negative number leaves the type's default.
        transition->SetTransitionValues(values[0], values[1], values[2], values[3], values[4], DIRECTION_NOT_GIVEN);
    }
}

void CParser::ParseScheduleBlock(QvCommon::Slide& slide)
{
    // 864000000000 is one day (86400 s) in the 100 ns units of a FILETIME. dailyStop 86399 is the
    // last second of a day.
    constexpr ULONGLONG kDefaultPeriodStart = 864000000000ULL; // 1601-01-02 00:00:00
    constexpr ULONGLONG kDefaultPeriodStop = 0x7FFFFF36D5963FFFULL;
    bool local = true;
    ULONGLONG periodStart = kDefaultPeriodStart;
    ULONGLONG periodStop = kDefaultPeriodStop;
    int dailyStart = 0;
    int dailyStop = 86399;
    int days = 0;
    for (;;) {
        switch (m_scanner.ScanToken()) {
        // When the text ends before SCHEDULEEND, no schedule is added.
        case kEnd:
        case kEmptyText:
            return;
        case kSchTimeformat:
            // Any word other than exactly UTC, empty included, keeps local time.
            local = ReadStringOrEmpty() != L"UTC";
            break;
        case kSchPeriodstart:
            periodStart = QvUtils::ParseDateTimeToFileTimeW(ReadStringOrEmpty().GetString());
            break;
        case kSchPeriodstop:
            periodStop = QvUtils::ParseDateTimeToFileTimeW(ReadStringOrEmpty().GetString());
            break;
        case kSchDailystart:
            dailyStart = static_cast<int>(QvUtils::ParseHmsToSeconds(ReadStringOrEmpty().GetString()));
            break;
        case kSchDailystop:
            dailyStop = static_cast<int>(QvUtils::ParseHmsToSeconds(ReadStringOrEmpty().GetString()));
            break;
        case kSchDaysStart:
            for (int token = m_scanner.ScanToken(); token != kSchDaysEnd; token = m_scanner.ScanToken()) {
                if (token == kEnd || token == kEmptyText) return;
                // Non-string tokens between the day markers are skipped. Names must match exactly,
                // and unknown names add nothing. AllDays (127) is the sum of the seven day bits,
                // so with no day given days stays 0.
                if (token != kString) continue;
                static constexpr std::pair<std::wstring_view, int> kDays[] = {
                    {L"AllDays", 127}, {L"Monday", 64}, {L"Tuesday", 32}, {L"Wednesday", 16},
                    {L"Thursday", 8},  {L"Friday", 4},  {L"Saturday", 2}, {L"Sunday", 1},
                };
                for (const auto& [name, mask] : kDays)
                    if (m_scanner.GetTokenText().View() == name) days |= mask;
            }
            break;
        case kScheduleEnd:
            slide.AddSchedule(CreateExtendedSchedule(local, periodStart, periodStop, dailyStart, dailyStop, days));
            return;
        default:
            break;
        }
    }
}

void CParser::ParseTimeGrid(QvCommon::Slide& slide)
{
    // ReadHex is called once for each grid entry, whatever tokens follow, and each value is cut to
    // a WORD.
    CSchedule::WeekGrid grid{};
    for (WORD& entry : grid)
        entry = static_cast<WORD>(m_scanner.ReadHex());
    slide.AddSchedule(std::make_unique<CSchedule>(grid));
}

void CParser::ParseAlertLevel(QvCommon::Slide& slide)
{
    SlideAlertInfo& alert = slide.GetAlertInfo();
    VariableManager& variables = slide.GetVariables();
    switch (m_scanner.ScanToken()) {
    // The $name must already be declared in the slide. A number variable wins over a text one of
    // the same name, and with neither no level is set.
    case kVariable: {
        const CStringW name = m_scanner.GetTokenText();
        if (variables.FindNumber(name)) {
            auto placeholder = std::make_shared<NumberPlaceholder>(name);
            variables.AddNumberPlaceholder(placeholder);
            alert.SetAlertLevelNumber(std::move(placeholder));
        } else if (variables.FindText(name)) {
            auto placeholder = std::make_shared<TextPlaceholder>(name);
            variables.AddTextPlaceholder(placeholder);
            alert.SetAlertLevelText(std::move(placeholder));
        }
        break;
    }
    case kString:
        alert.SetAlertLevelText(std::make_shared<Text>(m_scanner.GetTokenText()));
        break;
    default:
        // Any other token is read again as the integer level; a word that is no number gives 0.
        m_scanner.PutBack();
        alert.SetAlertLevelNumber(std::make_shared<Number>(m_scanner.ReadInteger()));
        break;
    }
}

void CParser::ParseFunctionBlock(QvCommon::Slide& slide)
{
    // The block's IFs nest on their own: they neither close nor are closed by
    // the IFs of the slide around the block.
    ConditionStack slideConditions = std::exchange(m_conditions, {});
    // Statements and IFs attach below the function manager's root, not the slide's build tree.
    std::shared_ptr<TextNode> current = slide.GetFunctionManager().GetRoot();
    // At most kLoopLimit tokens are taken; reading stops early at FUNCTIONEND or the end of the
    // text.
    for (int line = 0; line < kLoopLimit; ++line) {
        const int token = m_scanner.ScanToken();
        if (token == kFunctionEnd || token == kEnd || token == kEmptyText) break;
        if (IsConditionToken(token)) {
            current = ParseConditional(std::move(current), token);
            continue;
        }
        // The statement starts with the token just read. The mark lies on the
        // line feed before it when the line before ended in a group or a
        // statement, else on the statement's first character.
        m_scanner.PutBack();
        const std::size_t start = m_scanner.GetPosition();
        const bool onLineFeed = start < m_scanner.GetText().size() && m_scanner.GetText()[start] == '\n';
        // ReadUntil takes the line feed with it, so it is trimmed off the statement.
        CStringW text = onLineFeed ? m_scanner.ReadRestOfLine() : m_scanner.ReadUntil("\n").TrimRight(L'\n');
        // A line with no '=' after its first character is dropped.
        if (std::shared_ptr<Assignment> assignment = ReadAssignment(text)) current->AddChild(std::move(assignment));
    }
    // IFs left open in the block are logged and dropped before the slide's own stack comes back.
    ClearConditions("CParser::ParseFunctionBlock");
    m_conditions = std::move(slideConditions);
}

void CParser::EndSlide(QvCommon::Slide& slide)
{
    // What the block says after its last object describes the slide itself;
    // it covers the slide's area.
    const std::shared_ptr<QvCommon::Object> own = m_object;
    // When the slide already has a slide object, its four edges are cloned onto the new one, so
    // each object owns its own coordinates.
    if (const auto previous = slide.GetSlideObject()) {
        for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD}) {
            const DynamicCoordinate* coordinate = previous->GetCoordinate(edge);
            own->SetCoordinate(edge, coordinate ? coordinate->Clone() : nullptr);
        }
    }
    slide.SetSlideObject(own);
    // A fresh object, so that no later token changes the one handed to the slide.
    m_object = std::make_shared<QvCommon::Object>();

    HandOverSlideStyle(*own);
    own->SetFlagsValue(static_cast<std::int32_t>(m_flags));
    // GLOBAL applies to this slide only and is cleared for the next.
    own->SetGlobal(std::exchange(m_global, false));
    AttachReferences(*own);
    AttachBranchContent(*own, m_flags);
    // The pending sound becomes the slide's sound and is cleared, so it does not reach the next
    // slide.
    if (m_sound) {
        slide.SetSound(
            std::make_unique<SlideSound>(std::make_unique<SlideSoundEntry>(m_sound->stream, m_sound->muteByMedia)));
        m_sound.reset();
    }
    CompleteObject(*own, m_channelMap);
}

} // namespace QvLib
