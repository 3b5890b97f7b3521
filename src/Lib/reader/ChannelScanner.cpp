/*
 * Loads channel files into wide text and splits that text into tokens for the channel reader.
 * LoadFile reads the bytes under a size cap, refuses empty and UTF-16 files, converts CR LF pairs,
 * decodes the text and checks the leading CHNL word and its version. ScanToken skips blanks and
 * "%" comments and passes control to the string, variable, group or word scanner. The scanners
 * leave the token's text in m_token and set m_position after it. m_mark keeps where the last scan
 * began, so PutBack can undo one token. Keywords are looked up by binary search in a sorted table.
 * The free functions for word characters, variable ends and group ends are also used outside the
 * scanner.
 */
#include "Lib/reader/ChannelScanner.h"

#include "Lib/reader/ChannelEscape.h"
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

// Each entry pairs a word with the token LookUpChannelKeyword returns for it; the entries must
// stay in ascending text order for the binary search.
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

// Both the count and the ordering are checked at compile time, so a new entry needs the count
// raised and must go in its sorted place.
static_assert(kKeywords.size() == 216);
static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end(),
                             [](const ChannelKeyword& a, const ChannelKeyword& b) { return a.text < b.text; }));

// The UTF-8 byte-order mark, stripped from the content before it is decoded.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// The version number after CHNL that makes LoadFile decode the file as UTF-8 even when it is not
// valid UTF-8.
constexpr int kUtf8Version = 1003;

// Numbers in channel files are written with a full stop whatever the
// locale of the machine that reads them.
locale_t ClassicLocale()
{
    // Created on first use and then shared by ChannelInteger and ReadFloat for the life of the
    // process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// What a file opened in text mode gives: CR LF pairs read as LF, and a byte
// 0x1A ends the text.
void ApplyTextMode(std::string& bytes)
{
    // Everything from the first 0x1A byte on is dropped, so "a\r\nb\x1Ac" becomes "a\nb".
    if (const std::size_t end = bytes.find('\x1A'); end != std::string::npos) bytes.resize(end);
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size(); ++in) {
        // A CR is dropped only when an LF follows it: "\r\r\n" becomes "\r\n", and a lone CR
        // stays.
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
};

// The whole file, refused when it holds more than 'cap' bytes (also when it
// grows past the cap while it is read). The path is written the Windows way,
// as the configuration writes folders (the cache folder among them).
FileBytes ReadWholeFile(const std::string& path, std::uint64_t cap)
{
    // With no native path the result reads as a missing file, with ENOENT as the error.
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
    struct stat info {};
    // A known size over the cap is refused before any read. A size of zero, or a failed fstat,
    // still reads, and the loop below enforces the cap.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        if (static_cast<std::uint64_t>(info.st_size) > cap) {
            ::close(fd);
            result.tooLarge = true;
            return result;
        }
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    // The file is read in 64 KiB pieces.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A return of zero is the end of the file and leaves the error at 0; a failure keeps
            // errno.
            result.error = got < 0 ? errno : 0;
            break;
        }
        // The check comes before the append, so the bytes never pass the cap. With a cap of 100,
        // 90 bytes held and 20 more read, the file is refused.
        if (bytes.size() + static_cast<std::uint64_t>(got) > cap) {
            result.tooLarge = true;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Bytes read before an error or before the cap was passed are discarded, so the result has
    // either all the bytes or none.
    if (result.error == 0 && !result.tooLarge) result.bytes = std::move(bytes);
    return result;
}

// UTF-16 text, by its byte-order mark or by its header word: channel files
// are 8-bit text.
bool IsUtf16(std::string_view bytes)
{
    using namespace std::string_view_literals;
    // The two UTF-16 byte-order marks, then the CHNL header word in UTF-16 in either byte order.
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
    // ASCII is tested directly; other characters are letters or digits as ICU classifies them.
    if (c < 0x80) return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
    return u_isalnum(static_cast<UChar32>(c));
}

// A '.' may continue a word but not start one, so "3.5" is one word and ".5" starts none.
bool IsChannelWordChar(wchar_t c) { return c == L'.' || IsChannelWordStart(c); }

// The name ends at a blank, CR or LF. A '(' jumps the scan to the matching ')' when one comes
// before the next line feed. For "SALE(HH:MM:SS left) x" the scan jumps past ')' and stops at the
// blank after it, at 20.
std::size_t ChannelVariableEnd(std::wstring_view text, std::size_t start)
{
    const std::size_t size = text.size();
    std::size_t i = start;
    // Where the last search for a ')' stopped without one (a line feed or the
    // end): a '(' before it finds none either, so no stretch is searched twice.
    std::size_t noCloseBefore = start;
    while (i < size) {
        const wchar_t c = text[i];
        if (c == L' ' || c == L'\r' || c == L'\n') break;
        if (c == L'(' && i >= noCloseBefore) {
            // A counter placeholder's pattern may hold blanks: $SALE(HH:MM:SS left).
            const std::size_t close = text.find_first_of(L")\n", i + 1);
            if (close != std::wstring_view::npos && text[close] == L')') {
                i = close + 1;
                continue;
            }
            // With no ')' before the line feed, any later '(' before that point skips the search.
            noCloseBefore = close == std::wstring_view::npos ? size : close;
        }
        ++i;
    }
    return i;
}

std::size_t ChannelGroupEnd(std::wstring_view text, std::size_t start, std::optional<wchar_t> opening, wchar_t closing,
                            bool* tooDeep)
{
    // Nesting is counted only when an opening character is given. Brace groups pass none, so their
    // first closing character ends them.
    int depth = 0;
    if (tooDeep) *tooDeep = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == closing) {
            if (depth == 0) return i;
            --depth;
        } else if (opening && c == *opening && ++depth >= kMaxChannelNesting && tooDeep) {
            *tooDeep = true;
        }
    }
    // An unclosed group runs to the end of the text.
    return text.size();
}

std::int32_t ChannelInteger(const wchar_t* text, int base)
{
    // Base 0 follows strtol rules, so a 0x prefix reads as hex and a leading 0 as octal. Text that
    // is not a number gives 0. A long value is clamped into the int32 range, so "5000000000"
    // becomes 2147483647.
    const long value = wcstol_l(text, nullptr, base, ClassicLocale());
    return static_cast<std::int32_t>(
        std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::span<const ChannelKeyword> ChannelKeywords() { return kKeywords; }

int LookUpChannelKeyword(std::wstring_view word)
{
    const auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), word,
                                     [](const ChannelKeyword& k, std::wstring_view w) { return k.text < w; });
    // Any word that is not an exact keyword, numbers included, gives kWord.
    return it != kKeywords.end() && it->text == word ? it->token : ChannelToken::kWord;
}

void ChannelScanner::SetText(std::wstring text)
{
    // Position, mark and token restart, so tokens from an earlier text cannot be undone with
    // PutBack.
    m_text = std::move(text);
    m_position = 0;
    m_mark = 0;
    m_token.Empty();
}

bool ChannelScanner::LoadFile(const CStringW& path)
{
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
    std::string& bytes = *file.bytes;
    // An empty file is refused just like one that could not be read.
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
    // The CR LF conversion runs on the raw bytes before the byte-order mark is stripped and before
    // decoding.
    ApplyTextMode(bytes);
    std::string_view content = bytes;
    if (content.starts_with(kUtf8Mark)) content.remove_prefix(kUtf8Mark.size());

    // A file that is not UTF-8 throughout is decoded line by line, as ini
    // files are: a UTF-8 file that gained a line from an editor saving in
    // the legacy code page keeps its UTF-8 lines.
    const bool utf8 = QvPlatform::IsValidUtf8(content);
    SetText(utf8 ? QvPlatform::Utf8ToWide(content) : QvPlatform::DecodeTextFileByLine(content));
    // A text whose first token is not CHNL is not a channel, whichever way it was decoded.
    if (ScanToken() != ChannelToken::kChnl) return false;
    // Only a file that is not valid UTF-8 and carries the UTF-8 version is decoded a second time.
    // Otherwise the scanner is left just after the version number.
    if (ReadInteger() != kUtf8Version || utf8) return true;
    // The version promises UTF-8: invalid sequences become U+FFFD instead of
    // sending lines to the legacy code page.
    SetText(QvPlatform::Utf8ToWide(content));
    // The new text is scanned again up to the version, so the position matches the first pass.
    if (ScanToken() != ChannelToken::kChnl) return false;
    ReadInteger();
    return true;
}

int ChannelScanner::ScanToken()
{
    // Empty text gives kEmptyText rather than kEnd, so callers can tell an empty text from one
    // that is used up.
    if (m_text.empty()) return ChannelToken::kEmptyText;
    // The mark is set before the blanks are skipped, so PutBack returns to the blanks as well.
    m_mark = m_position;
    m_token.Empty();
    const std::size_t size = m_text.size();
    while (m_position < size) {
        const wchar_t c = m_text[m_position];
        switch (c) {
        case L' ':
        case L'\t':
            ++m_position;
            continue;
        case L'%': {
            // A '%' comment runs to the end of its line; without a line feed it takes the rest of
            // the text.
            const std::size_t lineEnd = m_text.find(L'\n', m_position);
            m_position = lineEnd == std::wstring::npos ? size : lineEnd + 1;
            continue;
        }
        case L'"':
            return ScanString();
        case L'$':
            return ScanVariable();
        case L'(':
            return ScanGroup(L'(', L')', ChannelToken::kRoundGroup);
        case L'[':
            return ScanGroup(L'[', L']', ChannelToken::kSquareGroup);
        case L'{':
            return ScanGroup(std::nullopt, L'}', ChannelToken::kBraceGroup);
        case L'+':
            ++m_position;
            return ChannelToken::kPlus;
        case L'-':
            // A '-' just before a word start belongs to the word, so "-5" is read as one word.
            // Otherwise the '-' and the character after it are skipped.
            if (m_position + 1 < size && IsChannelWordStart(m_text[m_position + 1])) return ScanWord();
            m_position = std::min(m_position + 2, size);
            continue;
        default:
            if (IsChannelWordStart(c)) return ScanWord();
            // Any other character that starts no token is skipped.
            ++m_position;
        }
    }
    return ChannelToken::kEnd;
}

int ChannelScanner::ScanString()
{
    // A caret takes the next character as it is, so a quote after a caret does not end the string.
    // Unescaping runs only when a caret was seen; otherwise the text is copied raw.
    const std::size_t start = m_position + 1;
    bool escaped = false;
    for (std::size_t i = start; i < m_text.size(); ++i) {
        if (m_text[i] == L'^') {
            escaped = true;
            ++i;
        } else if (m_text[i] == L'"') {
            const std::wstring_view raw = std::wstring_view(m_text).substr(start, i - start);
            if (escaped)
                m_token = UnescapeChannelString(CStringW(raw));
            else
                m_token.Str().assign(raw);
            m_position = i + 1;
            return ChannelToken::kString;
        }
    }
    // A string with no closing quote takes the scanner to the end, with an empty token.
    m_position = m_text.size();
    return ChannelToken::kString;
}

int ChannelScanner::ScanVariable()
{
    const std::size_t start = m_position + 1;
    const std::size_t end = ChannelVariableEnd(m_text, start);
    m_token.Str().assign(std::wstring_view(m_text).substr(start, end - start));
    // The character after the name, the blank that ended it, is consumed as well.
    m_position = std::min(end + 1, m_text.size());
    return ChannelToken::kVariable;
}

std::size_t ChannelScanner::FindGroupEnd(std::size_t start, std::optional<wchar_t> opening, wchar_t closing,
                                         bool& tooDeep) const
{
    return ChannelGroupEnd(m_text, start, opening, closing, &tooDeep);
}

int ChannelScanner::ScanGroup(std::optional<wchar_t> opening, wchar_t closing, int token)
{
    // ReadDelimited leaves the position on the closing character, and the step after it moves past
    // it.
    m_token = ReadDelimited(opening, closing);
    m_position = std::min(m_position + 1, m_text.size());
    return token;
}

int ChannelScanner::ScanWord()
{
    const std::size_t start = m_position;
    std::size_t i = start + 1;
    while (i < m_text.size() && IsChannelWordChar(m_text[i]))
        ++i;
    const std::wstring_view word = std::wstring_view(m_text).substr(start, i - start);
    m_token.Str().assign(word); // into the token's buffer: no allocation per word
    // The writer always puts a separator after a word; it goes with the word.
    m_position = std::min(i + 1, m_text.size());
    return LookUpChannelKeyword(word);
}

void ChannelScanner::PutBack()
{
    // Only the latest scan can be undone, because every scan, and TakeThrough as well, overwrites
    // the mark.
    m_position = m_mark;
    m_token.Empty();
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
    text = m_token;
    return token;
}

std::int32_t ChannelScanner::ReadInteger()
{
    ScanToken();
    // The token's kind is not checked, so a string or group that does not read as a number gives
    // 0.
    return ChannelInteger(m_token.GetString(), 0);
}

std::int32_t ChannelScanner::ReadHex()
{
    ScanToken();
    return ChannelInteger(m_token.GetString(), 16);
}

double ChannelScanner::ReadFloat()
{
    ScanToken();
    return wcstod_l(m_token.GetString(), nullptr, ClassicLocale());
}

std::optional<std::int32_t> ChannelScanner::ReadOptionalInteger()
{
    // Keywords are not kWord, so only plain words, numbers among them, are read; anything else is
    // put back.
    if (ScanToken() == ChannelToken::kWord) return ChannelInteger(m_token.GetString(), 0);
    PutBack();
    return std::nullopt;
}

std::optional<CStringW> ChannelScanner::ReadTokenOf(int token)
{
    // A token of another kind is consumed and not put back.
    if (ScanToken() == token) return m_token;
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
    // The text is set for a variable or a string; any other token leaves it unchanged and yields
    // true, like a string.
    if (token == ChannelToken::kVariable || token == ChannelToken::kString) text = m_token;
    return token != ChannelToken::kVariable;
}

bool ChannelScanner::ParseNumberOrVariable(CStringW& text)
{
    const int token = ScanAndCopy(text);
    if (token == ChannelToken::kVariable) return false;
    if (token == ChannelToken::kWord) return true;
    char message[64];
    std::snprintf(message, sizeof message, "ParseNumberOrVariable::Unexpected token found %d", token);
    // Any token other than a variable or a word is an error the caller has to catch.
    throw std::runtime_error(message);
}

SlideReference ChannelScanner::ReadSlideReference()
{
    if (ScanToken() != ChannelToken::kSlide) {
        // Without SLIDE nothing is consumed, and the reference is the default one.
        PutBack();
        return SlideReference();
    }
    if (ScanToken() != ChannelToken::kSquareGroup) {
        PutBack();
        // "SLIDE 4" reads as a single number, with the token after SLIDE put back first.
        return SlideReference(ReadInteger());
    }
    const std::wstring& group = m_token.Str();
    const std::size_t slash = group.find(L'/');
    // A square group without '/' gives (0, 0); "[3/7]" gives (3, 7), read in base 10.
    if (slash == std::wstring::npos) return SlideReference(0, 0);
    return SlideReference(ChannelInteger(group.substr(0, slash).c_str(), 10),
                          ChannelInteger(group.c_str() + slash + 1, 10));
}

CStringW ChannelScanner::ReadDelimited(std::optional<wchar_t> opening, wchar_t closing)
{
    // The opening character is at m_position, and the group's text starts after it.
    const std::size_t start = std::min(m_position + 1, m_text.size());
    bool tooDeep = false;
    m_position = FindGroupEnd(start, opening, closing, tooDeep);
    // The position still moves to the group's end, so scanning goes on after a group that is
    // refused.
    if (tooDeep) {
        // Whoever reads the group's text again would follow every level.
        LogTooDeep();
        return CStringW();
    }
    return CStringW(std::wstring_view(m_text).substr(start, m_position - start));
}

// The line's text comes back without the line feed, and the position is left on it.
CStringW ChannelScanner::ReadRestOfLine() { return ReadDelimited(std::nullopt, L'\n'); }

CStringW ChannelScanner::ReadUntil(std::wstring_view terminator)
{
    // The returned text includes the terminator, and the position is left after it. An empty or
    // missing terminator takes the rest of the text.
    return TakeThrough(terminator.empty() ? std::wstring::npos : m_text.find(terminator, m_position),
                       terminator.size());
}

CStringW ChannelScanner::ReadUntilUnescaped(std::wstring_view terminator)
{
    std::size_t found = std::wstring::npos;
    const std::wstring_view text(m_text);
    for (std::size_t i = m_position; !terminator.empty() && i < text.size(); ++i) {
        // A caret skips the next character, so "^END" cannot match the terminator "END".
        if (text[i] == L'^') {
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
    // The mark is set to the read's start, so PutBack undoes this read too.
    m_mark = m_position;
    m_position = found == std::wstring::npos ? m_text.size() : found + terminatorSize;
    return CStringW(std::wstring_view(m_text).substr(m_mark, m_position - m_mark));
}

} // namespace QvLib
