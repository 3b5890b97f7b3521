#include "Lib/reader/ChannelScanner.h"

#include "Lib/reader/ChannelEscape.h"
#include "Platform/Files/FileVersion.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/ChannelFileCap.h"
#include "Utils/Log.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace QvLib {

namespace {

constexpr auto kKeywords = std::to_array<ChannelKeyword>({
    {L"ACCELERATION", 97},
    {L"ALERTCOLOR", 153},
    {L"ALERTING", 205},
    {L"ALERTLEVEL", 163},
    {L"APEN", 13},
    {L"AUTHOR", 70},
    {L"BACKDROP", 38},
    {L"BALIGN", 193},
    {L"BEGIN", 3},
    {L"BFOCUS", 214},
    {L"BIMAGE", 40},
    {L"BORDER", 64},
    {L"BOTTOM", 55},
    {L"BPEN", 12},
    {L"BPOS", 44},
    {L"BRANCH", 59},
    {L"BROWSER_REFRESH_TIME", 186},
    {L"BROWSER_URL", 185},
    {L"BSIZE", 194},
    {L"BTEXT", 39},
    {L"CENTER", 20},
    {L"CHANNELMAPFLAGS", 128},
    {L"CHNL", ChannelToken::kChnl},
    {L"CLICKED_APEN", 154},
    {L"CLICKED_BIMAGE", 159},
    {L"CLICKED_BPEN", 155},
    {L"CLICKED_COLOR", 160},
    {L"CLICKED_EPEN", 156},
    {L"CLICKED_EXTTEXT", 162},
    {L"CLICKED_OPEN", 157},
    {L"CLICKED_SPEN", 158},
    {L"CLOCK_FORMAT", 123},
    {L"CLOCK_LANGUAGE", 127},
    {L"CLOCK_LOCATION", 124},
    {L"COLOR", ChannelToken::kColor},
    {L"CONTENTASPECT", 182},
    {L"CONTENT_BEGIN", 171},
    {L"CONTENT_END", 172},
    {L"COUNTER", ChannelToken::kCounter},
    {L"CROP", 196},
    {L"CSPACE", 45},
    {L"DECELARATION", 98},
    {L"DELAY", 37},
    {L"DESCRIPTION", 71},
    {L"DESIGN_BEGIN", 134},
    {L"DESIGN_END", 135},
    {L"DESIGN_NAME", 136},
    {L"DESKTOPBACKGROUNDIMAGE", 204},
    {L"DIRECTION", 96},
    {L"DURATION", 94},
    {L"ELLIPSE", 32},
    {L"ELSE", 104},
    {L"ELSEIF", 105},
    {L"ENABLE_LOOP", 167},
    {L"END", 4},
    {L"ENDIF", 103},
    {L"EPEN", 16},
    {L"ERASE", 56},
    {L"EXTRUDE", 22},
    {L"EXTTEXT", 91},
    {L"EXTTEXTPATH", 152},
    {L"FEED_IS_JSON", 213},
    {L"FIT", 195},
    {L"FLAGS", 57},
    {L"FONT", ChannelToken::kFont},
    {L"FONTCASE", 199},
    {L"FONTPATH", 109},
    {L"FROM", 27},
    {L"FUNCTION_BEGIN", 217},
    {L"FUNCTION_END", 218},
    {L"GAUSSIANBLUR_DEVIATION", 206},
    {L"HIDDENBRANCH", 87},
    {L"HIDDEN_OPTIONS", 88},
    {L"HIDE_OBJECT_WHEN_NOT_PRESENT", 144},
    {L"HORIZONTAL", 24},
    {L"HOVER_APEN", 110},
    {L"HOVER_BIMAGE", 115},
    {L"HOVER_BPEN", 111},
    {L"HOVER_COLOR", 116},
    {L"HOVER_EPEN", 112},
    {L"HOVER_EXTTEXT", 161},
    {L"HOVER_OPEN", 113},
    {L"HOVER_SPEN", 114},
    {L"ID", 62},
    {L"IF", 102},
    {L"IS_GLOBAL", 117},
    {L"JUMP_SIZE", 166},
    {L"JUSTIFY", 29},
    {L"KEEPSOURCEDESIGN", 107},
    {L"KEYWORD", 173},
    {L"KEYWORDS", 72},
    {L"LEFT", 19},
    {L"LINK", 7},
    {L"LOCALE", ChannelToken::kLocale},
    {L"LOCKEDSCREENIMAGE", 203},
    {L"LOOP_SLIDE", 188},
    {L"LOWER", 201},
    {L"LSPACE", 46},
    {L"MASTER", 60},
    {L"MASTERID", 67},
    {L"MAX", 36},
    {L"MAX_ELEMENTS", 210},
    {L"MCIEVENT", 51},
    {L"MCIFILE", 50},
    {L"MCITIME", 52},
    {L"MIN", 35},
    {L"NAME", 68},
    {L"NEXT_SLIDE", 184},
    {L"NEXT_SUBCHANNEL", 191},
    {L"NUMBER", ChannelToken::kNumber},
    {L"OBJECT", 101},
    {L"OBJECT_BEGIN", 132},
    {L"OBJECT_END", 133},
    {L"OPEN", 14},
    {L"OPTIONS", 49},
    {L"OUTLINE", 18},
    {L"PADDING", 131},
    {L"POLY", 33},
    {L"POSTBRANCH", 89},
    {L"POST_OPTIONS", 90},
    {L"PREVIOUS_SLIDE", 183},
    {L"PREVIOUS_SUBCHANNEL", 190},
    {L"PRIORITY", 66},
    {L"QRCODE", 219},
    {L"RATIO", 86},
    {L"RECTANGLE", 30},
    {L"RIGHT", 21},
    {L"ROUNDRECT", 31},
    {L"ROUND_BRACKET", 106},
    {L"SCALETOFIT", 92},
    {L"SCHEDULE_END", 84},
    {L"SCHEDULE_START", 76},
    {L"SCH_DAILYSTART", 80},
    {L"SCH_DAILYSTOP", 81},
    {L"SCH_DAYS_END", 83},
    {L"SCH_DAYS_START", 82},
    {L"SCH_PERIODSTART", 78},
    {L"SCH_PERIODSTOP", 79},
    {L"SCH_TIMEFORMAT", 77},
    {L"SECONDS", 9},
    {L"SENTENCE", 202},
    {L"SEPARATOR", 63},
    {L"SHADOW", 17},
    {L"SHOWED_ELEMENTS", 143},
    {L"SIZE", 25},
    {L"SLIDE", ChannelToken::kSlide},
    {L"SLIDEBRANCH", 187},
    {L"SLIDEINDEXED", 108},
    {L"SOUNDEVENT", 47},
    {L"SOUND_MUTE_BY_MCIFILE", 130},
    {L"SOUND_STREAM", 129},
    {L"SPEN", 15},
    {L"SQUARE_BRACKET", 100},
    {L"STEPS", 26},
    {L"STRETCH", 197},
    {L"STYLE", 41},
    {L"SUBCHANNEL", 61},
    {L"SUBCHANNELBRANCH", 189},
    {L"SVG_FILL", 221},
    {L"SVG_STROKE", 222},
    {L"TEXT", ChannelToken::kText},
    {L"TEXTBEGIN", 73},
    {L"TEXTEND", 74},
    {L"TEXTITEMS", 75},
    {L"TEXTPATH", 8},
    {L"TEXTWRAP", 85},
    {L"THICKNESS", 65},
    {L"TICKER", 118},
    {L"TICKER_DIRECTION", 120},
    {L"TICKER_PAUSEITEM", 121},
    {L"TICKER_SEPARATOR", 125},
    {L"TICKER_SEPARATOR_STYLE", 126},
    {L"TICKER_SPEED", 119},
    {L"TICKER_TEXT", 122},
    {L"TILE", 198},
    {L"TIME", ChannelToken::kTime},
    {L"TIME_INPUT", 168},
    {L"TIME_LANGUAGE", 212},
    {L"TIME_LOCATION", 211},
    {L"TIME_OUTPUT_FORMAT", 169},
    {L"TITLE", 69},
    {L"TO", 28},
    {L"TOASTNOTIFICATION", 192},
    {L"TOP", 53},
    {L"TRANSITION", 93},
    {L"TYPE", 42},
    {L"UNFORMATCONTENT", 175},
    {L"UPPER", 200},
    {L"URI", ChannelToken::kUri},
    {L"USE_CONTENT", 174},
    {L"USE_DESIGN", 137},
    {L"USE_WIDGET", 145},
    {L"VAR_BEGIN", 176},
    {L"VAR_END", ChannelToken::kVarEnd},
    {L"VCENTER", 54},
    {L"VERTICAL", 23},
    {L"VIEW_HEIGHT", 216},
    {L"VIEW_WIDTH", 215},
    {L"WAVE", 6},
    {L"WIDGET_NAME", 140},
    {L"WIDGET_XML_BEGIN", 138},
    {L"WIDGET_XML_END", 139},
    {L"WIDTH", 95},
    {L"XML_ELEMENT", 146},
    {L"XML_ELEMENT_BIMAGE", 149},
    {L"XML_ELEMENT_BRANCH", 150},
    {L"XML_ELEMENT_EXTTEXT", 147},
    {L"XML_ELEMENT_QRCODE", 220},
    {L"XML_ELEMENT_REPLICATE", 148},
    {L"XML_ELEMENT_TIME_INPUT", 170},
    {L"XML_FEED", 141},
    {L"XML_MAPPING", 151},
    {L"XML_OFFSET", 165},
    {L"XML_ROOT_ELEMENT", 142},
    {L"XML_UNIQUE_KEYELEMENT", 164},
    {L"ZOOM", 99},
});

static_assert(kKeywords.size() == 216);
static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end(),
                             [](const ChannelKeyword& a, const ChannelKeyword& b) { return a.text < b.text; }));

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr int kUtf8Version = 1003;

// The length of the UTF-8 sequence that starts with the byte (the text is
// valid UTF-8: SetText makes it so).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

// The code point at the position.
char32_t CodePointAt(std::string_view text, std::size_t position)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = std::min(SequenceLength(lead), text.size() - position);
    if (length == 1) return lead;
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        point = (point << 6) | (byte(i) & 0x3F);
    return point;
}

// The character at the position, for the word rules of IsChannelWordStart.
wchar_t CharacterAt(std::string_view text, std::size_t position)
{
    return static_cast<wchar_t>(CodePointAt(text, position));
}

// UTF-8 (valid) into wide text, reusing the buffer.
void AssignUtf8(std::wstring& out, std::string_view in)
{
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(CodePointAt(in, i)));
        i += SequenceLength(c);
    }
}

CStringW WideOf(std::string_view utf8)
{
    CStringW text;
    AssignUtf8(text.Str(), utf8);
    return text;
}

// The text when it is valid UTF-8, else with every invalid sequence as U+FFFD.
std::string ValidUtf8(std::string text)
{
    if (QvPlatform::IsValidUtf8(text)) return text;
    return QvPlatform::WideToUtf8(QvPlatform::Utf8ToWide(text));
}

// Numbers in channel files are written with a full stop whatever the
// locale of the machine that reads them.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// What a file opened in text mode gives: CR LF pairs read as LF, and a byte
// 0x1A ends the text.
void ApplyTextMode(std::string& bytes)
{
    if (const std::size_t end = bytes.find('\x1A'); end != std::string::npos) bytes.resize(end);
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size(); ++in) {
        if (bytes[in] == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n') continue;
        bytes[out++] = bytes[in];
    }
    bytes.resize(out);
}

// What reading a channel file gave: its bytes, or why there are none.
struct FileBytes {
    std::optional<std::string> bytes;
    int error = 0;         // an errno value when the file could not be read
    bool tooLarge = false; // larger than the cap of channel files
    std::optional<QvPlatform::FileVersion> version; // of the file read
};

// The whole file, refused when it holds more than 'cap' bytes (also when it
// grows past the cap while it is read). The path is written the Windows way,
// as the configuration writes folders (the cache folder among them).
FileBytes ReadWholeFile(const std::string& path, std::uint64_t cap)
{
    FileBytes result;
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    if (!native) {
        result.error = ENOENT;
        return result;
    }
    const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    std::string bytes;
    result.version = QvPlatform::FileVersion::OfDescriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        if (static_cast<std::uint64_t>(info.st_size) > cap) {
            ::close(fd);
            result.tooLarge = true;
            return result;
        }
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            result.error = got < 0 ? errno : 0;
            break;
        }
        if (bytes.size() + static_cast<std::uint64_t>(got) > cap) {
            result.tooLarge = true;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (result.error == 0 && !result.tooLarge) result.bytes = std::move(bytes);
    return result;
}

// UTF-16 text, by its byte-order mark or by its header word: channel files
// are 8-bit text.
bool IsUtf16(std::string_view bytes)
{
    using namespace std::string_view_literals;
    for (const std::string_view start : {"\xFF\xFE"sv, "\xFE\xFF"sv, "C\0H\0N\0L\0"sv, "\0C\0H\0N\0L"sv}) {
        if (bytes.starts_with(start)) return true;
    }
    return false;
}

void LogTooDeep()
{
    if (g_pLog)
        g_pLog->Printf("ChannelScanner: a group nested deeper than %d levels is ignored", kMaxChannelNesting);
}

} // namespace

bool IsChannelWordStart(wchar_t c)
{
    if (c < 0x80) return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
    return u_isalnum(static_cast<UChar32>(c));
}

bool IsChannelWordChar(wchar_t c) { return c == L'.' || IsChannelWordStart(c); }

namespace {

// The rules below read wide text and UTF-8 alike: every character they look
// for is ASCII, which no byte of a longer UTF-8 character can be.
template <class Char> std::size_t VariableEnd(std::basic_string_view<Char> text, std::size_t start)
{
    const std::size_t size = text.size();
    std::size_t i = start;
    // Where the last search for a ')' stopped without one (a line feed or the
    // end): a '(' before it finds none either, so no stretch is searched twice.
    std::size_t noCloseBefore = start;
    constexpr Char kCloseOrLineFeed[] = {Char(')'), Char('\n'), Char(0)};
    while (i < size) {
        const Char c = text[i];
        if (c == Char(' ') || c == Char('\r') || c == Char('\n')) break;
        if (c == Char('(') && i >= noCloseBefore) {
            // A counter placeholder's pattern may hold blanks: $SALE(HH:MM:SS left).
            const std::size_t close = text.find_first_of(kCloseOrLineFeed, i + 1);
            if (close != std::basic_string_view<Char>::npos && text[close] == Char(')')) {
                i = close + 1;
                continue;
            }
            noCloseBefore = close == std::basic_string_view<Char>::npos ? size : close;
        }
        ++i;
    }
    return std::min(i, size);
}

template <class Char>
std::size_t GroupEnd(std::basic_string_view<Char> text, std::size_t start, std::optional<Char> opening, Char closing,
                     bool* tooDeep)
{
    int depth = 0;
    if (tooDeep) *tooDeep = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const Char c = text[i];
        if (c == closing) {
            if (depth == 0) return i;
            --depth;
        } else if (opening && c == *opening && ++depth >= kMaxChannelNesting && tooDeep) {
            *tooDeep = true;
        }
    }
    return text.size();
}

} // namespace

std::size_t ChannelVariableEnd(std::wstring_view text, std::size_t start) { return VariableEnd(text, start); }
std::size_t ChannelVariableEnd(std::string_view utf8, std::size_t start) { return VariableEnd(utf8, start); }

std::size_t ChannelGroupEnd(std::wstring_view text, std::size_t start, std::optional<wchar_t> opening, wchar_t closing,
                            bool* tooDeep)
{
    return GroupEnd(text, start, opening, closing, tooDeep);
}

std::size_t ChannelGroupEnd(std::string_view utf8, std::size_t start, std::optional<char> opening, char closing,
                            bool* tooDeep)
{
    return GroupEnd(utf8, start, opening, closing, tooDeep);
}

std::int32_t ChannelInteger(const wchar_t* text, int base)
{
    const long value = wcstol_l(text, nullptr, base, ClassicLocale());
    return static_cast<std::int32_t>(
        std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::span<const ChannelKeyword> ChannelKeywords() { return kKeywords; }

int LookUpChannelKeyword(std::wstring_view word)
{
    const auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), word,
                                     [](const ChannelKeyword& k, std::wstring_view w) { return k.text < w; });
    return it != kKeywords.end() && it->text == word ? it->token : ChannelToken::kWord;
}

int LookUpChannelKeyword(std::string_view utf8Word)
{
    // Keywords are ASCII: a byte of a longer sequence sorts after every one
    // of their characters, as its code point does.
    const auto less = [](std::wstring_view keyword, std::string_view word) {
        const std::size_t common = std::min(keyword.size(), word.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto w = static_cast<unsigned char>(word[i]);
            if (static_cast<std::uint32_t>(keyword[i]) != w) return static_cast<std::uint32_t>(keyword[i]) < w;
        }
        return keyword.size() < word.size();
    };
    const auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), utf8Word,
                                     [&](const ChannelKeyword& k, std::string_view w) { return less(k.text, w); });
    if (it == kKeywords.end() || it->text.size() != utf8Word.size() || less(it->text, utf8Word)) return ChannelToken::kWord;
    return it->token;
}

void ChannelScanner::SetText(std::string utf8)
{
    m_text = ValidUtf8(std::move(utf8));
    m_position = 0;
    m_mark = 0;
    SetToken(0, 0);
}

void ChannelScanner::SetText(std::wstring_view text) { SetText(QvPlatform::WideToUtf8(text)); }

const CStringW& ChannelScanner::GetTokenText() const
{
    if (!m_tokenWide) {
        const std::string_view raw = std::string_view(m_text).substr(m_tokenStart, m_tokenLength);
        AssignUtf8(m_token.Str(), raw);
        if (m_tokenEscaped) m_token = UnescapeChannelString(m_token);
        m_tokenWide = true;
    }
    return m_token;
}

void ChannelScanner::SetToken(std::size_t start, std::size_t length, bool escaped)
{
    m_tokenStart = start;
    m_tokenLength = length;
    m_tokenEscaped = escaped;
    m_tokenWide = false;
}

std::size_t ChannelScanner::NextCharacter(std::size_t position) const
{
    if (position >= m_text.size()) return m_text.size();
    return std::min(position + SequenceLength(static_cast<unsigned char>(m_text[position])), m_text.size());
}

std::int32_t ChannelScanner::TokenInteger(int base) const
{
    if (m_tokenEscaped) return ChannelInteger(GetTokenText().GetString(), base);
    // A number is short: its bytes are parsed in place of its wide text.
    char digits[64];
    const std::size_t length = std::min(m_tokenLength, sizeof digits - 1);
    m_text.copy(digits, length, m_tokenStart);
    digits[length] = '\0';
    if (length < m_tokenLength) return ChannelInteger(GetTokenText().GetString(), base);
    const long value = strtol_l(digits, nullptr, base, ClassicLocale());
    return static_cast<std::int32_t>(
        std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool ChannelScanner::LoadFile(const CStringW& path)
{
    m_fileVersion.reset();
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Opening(\"%ls\")", path);
    const std::uint64_t cap = QvUtils::GetMaxChannelFileSize();
    FileBytes file = ReadWholeFile(QvPlatform::WideToUtf8(path.Str()), cap);
    if (file.tooLarge) {
        if (g_pLog)
            g_pLog->Printf("%ls is larger than %I64u bytes, the cap of channel files ([General] MaxChannelFileMB), "
                           "and is not read",
                           path, static_cast<unsigned long long>(cap));
        return false;
    }
    if (!file.bytes) {
        if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Could not open %ls: error %d", path, file.error);
        return false;
    }
    // Read after the version was taken: a file changed meanwhile has
    // another version already.
    m_fileVersion = file.version;
    std::string& bytes = *file.bytes;
    if (bytes.empty()) {
        if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Size == 0 (\"%ls\")", path);
        return false;
    }
    if (IsUtf16(bytes)) {
        if (g_pLog)
            g_pLog->Printf("%ls is UTF-16 text and is not read: channel files are UTF-8 or the legacy code page",
                           path);
        return false;
    }
    ApplyTextMode(bytes);
    if (std::string_view(bytes).starts_with(kUtf8Mark)) bytes.erase(0, kUtf8Mark.size());

    // A file that is not UTF-8 throughout is decoded line by line, as ini
    // files are: a UTF-8 file that gained a line from an editor saving in
    // the legacy code page keeps its UTF-8 lines. A UTF-8 file is scanned as
    // it is, without a copy.
    const bool utf8 = QvPlatform::IsValidUtf8(bytes);
    if (utf8) {
        m_text = std::move(bytes);
        m_position = m_mark = 0;
        SetToken(0, 0);
    } else {
        SetText(QvPlatform::WideToUtf8(QvPlatform::DecodeTextFileByLine(bytes)));
    }
    if (ScanToken() != ChannelToken::kChnl) return false;
    if (ReadInteger() != kUtf8Version || utf8) return true;
    // The version promises UTF-8: invalid sequences become U+FFFD instead of
    // sending lines to the legacy code page.
    SetText(std::move(bytes));
    if (ScanToken() != ChannelToken::kChnl) return false;
    ReadInteger();
    return true;
}

int ChannelScanner::ScanToken()
{
    if (m_text.empty()) return ChannelToken::kEmptyText;
    m_mark = m_position;
    SetToken(m_position, 0);
    const std::size_t size = m_text.size();
    while (m_position < size) {
        const char c = m_text[m_position];
        switch (c) {
        case ' ':
        case '\t':
            ++m_position;
            continue;
        case '%': {
            const std::size_t lineEnd = m_text.find('\n', m_position);
            m_position = lineEnd == std::string::npos ? size : lineEnd + 1;
            continue;
        }
        case '"':
            return ScanString();
        case '$':
            return ScanVariable();
        case '(':
            return ScanGroup(L'(', L')', ChannelToken::kRoundGroup);
        case '[':
            return ScanGroup(L'[', L']', ChannelToken::kSquareGroup);
        case '{':
            return ScanGroup(std::nullopt, L'}', ChannelToken::kBraceGroup);
        case '+':
            ++m_position;
            return ChannelToken::kPlus;
        case '-':
            if (m_position + 1 < size && IsChannelWordStart(CharacterAt(m_text, m_position + 1))) return ScanWord();
            m_position = NextCharacter(m_position + 1);
            continue;
        default:
            if (IsChannelWordStart(CharacterAt(m_text, m_position))) return ScanWord();
            m_position = NextCharacter(m_position);
        }
    }
    return ChannelToken::kEnd;
}

int ChannelScanner::ScanString()
{
    const std::size_t start = m_position + 1;
    bool escaped = false;
    for (std::size_t i = start; i < m_text.size(); ++i) {
        if (m_text[i] == '^') {
            // The caret takes the next byte with it; the rest of a longer
            // character holds neither a caret nor a quote.
            escaped = true;
            ++i;
        } else if (m_text[i] == '"') {
            SetToken(start, i - start, escaped);
            m_position = i + 1;
            return ChannelToken::kString;
        }
    }
    // An unclosed string runs to the end and gives no text.
    SetToken(m_text.size(), 0);
    m_position = m_text.size();
    return ChannelToken::kString;
}

int ChannelScanner::ScanVariable()
{
    const std::size_t start = m_position + 1;
    const std::size_t end = ChannelVariableEnd(std::string_view(m_text), start);
    SetToken(std::min(start, m_text.size()), end - std::min(start, m_text.size()));
    m_position = std::min(end + 1, m_text.size());
    return ChannelToken::kVariable;
}

std::size_t ChannelScanner::FindGroupEnd(std::size_t start, std::optional<char> opening, char closing,
                                         bool& tooDeep) const
{
    return ChannelGroupEnd(std::string_view(m_text), start, opening, closing, &tooDeep);
}

int ChannelScanner::ScanGroup(std::optional<wchar_t> opening, wchar_t closing, int token)
{
    const std::size_t start = std::min(m_position + 1, m_text.size());
    bool tooDeep = false;
    const auto narrow = [](wchar_t c) { return static_cast<char>(c); };
    m_position = FindGroupEnd(start, opening ? std::optional<char>(narrow(*opening)) : std::nullopt, narrow(closing),
                              tooDeep);
    if (tooDeep) {
        // Whoever reads the group's text again would follow every level.
        LogTooDeep();
        SetToken(start, 0);
    } else {
        SetToken(start, m_position - start);
    }
    m_position = std::min(m_position + 1, m_text.size());
    return token;
}

int ChannelScanner::ScanWord()
{
    const std::size_t start = m_position;
    std::size_t i = NextCharacter(start);
    while (i < m_text.size() && IsChannelWordChar(CharacterAt(m_text, i)))
        i = NextCharacter(i);
    SetToken(start, i - start);
    // The writer always puts a separator after a word; it goes with the word.
    m_position = NextCharacter(i);
    return LookUpChannelKeyword(std::string_view(m_text).substr(start, i - start));
}

void ChannelScanner::PutBack()
{
    m_position = m_mark;
    SetToken(m_position, 0);
}

bool ChannelScanner::Expect(int token)
{
    if (ScanToken() == token) return true;
    PutBack();
    return false;
}

int ChannelScanner::ScanAndCopy(CStringW& text)
{
    const int token = ScanToken();
    text = TakeTokenText();
    return token;
}

CStringW ChannelScanner::TakeTokenText()
{
    GetTokenText();
    // Made again from the text should it be asked for once more.
    m_tokenWide = false;
    return std::move(m_token);
}

std::int32_t ChannelScanner::ReadInteger()
{
    ScanToken();
    return TokenInteger(0);
}

std::int32_t ChannelScanner::ReadHex()
{
    ScanToken();
    return TokenInteger(16);
}

double ChannelScanner::ReadFloat()
{
    ScanToken();
    return wcstod_l(GetTokenText().GetString(), nullptr, ClassicLocale());
}

std::optional<std::int32_t> ChannelScanner::ReadOptionalInteger()
{
    if (ScanToken() == ChannelToken::kWord) return TokenInteger(0);
    PutBack();
    return std::nullopt;
}

std::optional<CStringW> ChannelScanner::ReadTokenOf(int token)
{
    if (ScanToken() == token) return TakeTokenText();
    return std::nullopt;
}

std::optional<CStringW> ChannelScanner::ReadString() { return ReadTokenOf(ChannelToken::kString); }
std::optional<CStringW> ChannelScanner::ReadVariableName() { return ReadTokenOf(ChannelToken::kVariable); }
std::optional<CStringW> ChannelScanner::ReadSquareGroup() { return ReadTokenOf(ChannelToken::kSquareGroup); }
std::optional<CStringW> ChannelScanner::ReadRoundGroup() { return ReadTokenOf(ChannelToken::kRoundGroup); }
std::optional<CStringW> ChannelScanner::ReadBraceGroup() { return ReadTokenOf(ChannelToken::kBraceGroup); }

bool ChannelScanner::ReadStringOrVariable(CStringW& text)
{
    const int token = ScanToken();
    if (token == ChannelToken::kVariable || token == ChannelToken::kString) text = TakeTokenText();
    return token != ChannelToken::kVariable;
}

bool ChannelScanner::ParseNumberOrVariable(CStringW& text)
{
    const int token = ScanAndCopy(text);
    if (token == ChannelToken::kVariable) return false;
    if (token == ChannelToken::kWord) return true;
    char message[64];
    std::snprintf(message, sizeof message, "ParseNumberOrVariable::Unexpected token found %d", token);
    throw std::runtime_error(message);
}

SlideReference ChannelScanner::ReadSlideReference()
{
    if (ScanToken() != ChannelToken::kSlide) {
        PutBack();
        return SlideReference();
    }
    if (ScanToken() != ChannelToken::kSquareGroup) {
        PutBack();
        return SlideReference(ReadInteger());
    }
    const std::wstring& group = GetTokenText().Str();
    const std::size_t slash = group.find(L'/');
    if (slash == std::wstring::npos) return SlideReference(0, 0);
    return SlideReference(ChannelInteger(group.substr(0, slash).c_str(), 10),
                          ChannelInteger(group.c_str() + slash + 1, 10));
}

CStringW ChannelScanner::ReadDelimited(std::optional<wchar_t> opening, wchar_t closing)
{
    const std::size_t start = NextCharacter(m_position);
    bool tooDeep = false;
    m_position = FindGroupEnd(start, opening ? std::optional<char>(static_cast<char>(*opening)) : std::nullopt,
                              static_cast<char>(closing), tooDeep);
    if (tooDeep) {
        // Whoever reads the group's text again would follow every level.
        LogTooDeep();
        return CStringW();
    }
    return WideOf(std::string_view(m_text).substr(start, m_position - start));
}

CStringW ChannelScanner::ReadRestOfLine() { return ReadDelimited(std::nullopt, L'\n'); }

CStringW ChannelScanner::ReadUntil(std::string_view terminator)
{
    return TakeThrough(terminator.empty() ? std::string::npos : m_text.find(terminator, m_position),
                       terminator.size());
}

CStringW ChannelScanner::ReadUntilUnescaped(std::string_view terminator)
{
    std::size_t found = std::string::npos;
    const std::string_view text(m_text);
    for (std::size_t i = m_position; !terminator.empty() && i < text.size(); ++i) {
        if (text[i] == '^') {
            ++i;
        } else if (text.substr(i).starts_with(terminator)) {
            found = i;
            break;
        }
    }
    return TakeThrough(found, terminator.size());
}

CStringW ChannelScanner::TakeThrough(std::size_t found, std::size_t terminatorSize)
{
    m_mark = m_position;
    m_position = found == std::string::npos ? m_text.size() : found + terminatorSize;
    return WideOf(std::string_view(m_text).substr(m_mark, m_position - m_mark));
}

} // namespace QvLib
