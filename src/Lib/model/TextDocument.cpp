/*
 * Turns styled runs into the text layout model and answers case-mapping and link hit-testing
 * questions about it. ICU does the case mapping. A FontCaseState carries the word and sentence
 * position from run to run, so a word continued in the next run is not capitalised again.
 * Paragraph text is its runs' texts joined; offsets in GetTextRange, GetRunRange and DrawInfo are
 * UTF-16 units. TextDocument owns paragraphs, list blocks and the laid-out pieces; each piece
 * points back at its paragraph, which GetParagraphPieces and AlignLinePieces use to regroup
 * pieces. Integers derived from 64-bit or floating sums go through SaturateToInt, so they clamp
 * rather than overflow.
 */
#include "Lib/model/TextDocument.h"

#include "Lib/model/TextNode.h"
#include "Lib/model/TextStyleBlock.h"
#include "Platform/Win/Encoding.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace QvLib {

namespace {

// Clamps to the int range: a sum one past INT_MAX gives INT_MAX.
int SaturateToInt(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Floating layout values to integers without undefined conversions.
int SaturateToInt(double v)
{
    // NaN gives 0, values beyond the int range clamp, and in-range values truncate toward zero
    // (-2.7 gives -2).
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

int Utf16LengthOf(std::wstring_view text)
{
    return SaturateToInt(static_cast<std::int64_t>(QvPlatform::Utf16Length(text)));
}

// ---- case mapping ----------------------------------------------------------

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    // A value that is negative, above 0x10FFFF or a surrogate becomes U+FFFD; one above 0xFFFF is
    // written as a surrogate pair.
    for (wchar_t wc : text) {
        auto c = static_cast<UChar32>(static_cast<std::uint32_t>(wc));
        if (c < 0 || c > 0x10FFFF || U_IS_SURROGATE(c)) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U16_NEXT combines a valid pair into one code point and returns an unpaired surrogate as
        // it is; each code point becomes one wchar_t.
        U16_NEXT(text.data(), i, length, c);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

enum class CaseOp { Upper, Lower, Title };

// Full Unicode case mapping in the root locale, so that the result does not
// depend on the process locale. Title titlecases the first character of the
// text and lowercases the rest.
std::wstring MapCase(std::wstring_view text, CaseOp op)
{
    // An empty text skips ICU and returns empty.
    if (text.empty()) return {};
    const std::u16string src = ToUtf16(text);
    const auto srcLength = static_cast<int32_t>(src.size());
    auto run = [&](char16_t* dest, int32_t capacity, UErrorCode& status) {
        switch (op) {
        case CaseOp::Upper:
            return icu::CaseMap::toUpper("", 0, src.data(), srcLength, dest, capacity, nullptr, status);
        case CaseOp::Lower:
            return icu::CaseMap::toLower("", 0, src.data(), srcLength, dest, capacity, nullptr, status);
        case CaseOp::Title:
            break;
        }
        // WHOLE_STRING treats the text as one word, and NO_BREAK_ADJUSTMENT titlecases exactly its
        // first character, even a digit.
        return icu::CaseMap::toTitle("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, nullptr,
                                     src.data(), srcLength, dest, capacity, nullptr, status);
    };
    // Case mapping grows a text by at most a factor of three.
    std::u16string dest(src.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = run(dest.data(), static_cast<int32_t>(dest.size()), status);
    // On overflow, ICU reports the length it needs; the buffer is resized and the mapping run once
    // more.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        dest.assign(static_cast<std::size_t>(length) + 1, u'\0');
        status = U_ZERO_ERROR;
        length = run(dest.data(), static_cast<int32_t>(dest.size()), status);
    }
    // Any other failure returns the text unchanged rather than a partial result.
    if (U_FAILURE(status)) return std::wstring(text);
    // The length excludes the terminator that the buffer left room for.
    dest.resize(static_cast<std::size_t>(length));
    return FromUtf16(dest);
}

UChar32 CodePoint(wchar_t c) { return static_cast<UChar32>(static_cast<std::uint32_t>(c)); }

// These use Unicode character properties, so the answers do not depend on the process locale.
bool IsLetter(wchar_t c) { return u_isalpha(CodePoint(c)); }

bool IsDigit(wchar_t c) { return u_isdigit(CodePoint(c)); }

// A combining mark belongs to the character before it: a decomposed "é"
// stays one letter.
bool IsMark(wchar_t c) { return (U_GET_GC_MASK(CodePoint(c)) & U_GC_M_MASK) != 0; }

// Both the ASCII apostrophe and U+2019 join letters into one word.
bool IsApostrophe(wchar_t c) { return c == L'\'' || c == L'\u2019'; }

std::wstring TitleCase(std::wstring_view text, FontCaseState& state)
{
    std::wstring out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const wchar_t c = text[i];
        // A mark opens a word only when it continues a letter, for example a run ending in "e"
        // followed by a run starting with a combining accent.
        if (IsLetter(c) || (state.afterLetter && IsMark(c))) {
            // One word: letters, their marks, and an apostrophe between two
            // letters ("don't" is one word, not "Don'T").
            std::size_t j = i;
            while (j < n) {
                if (IsLetter(text[j]) || IsMark(text[j])) {
                    ++j;
                } else if (IsApostrophe(text[j]) && j + 1 < n && IsLetter(text[j + 1])) {
                    ++j;
                } else {
                    break;
                }
            }
            // A word that continues the previous run's letters is lowercased whole; any other is
            // titled. Runs "mac" and "DONALD" give "Mac" and "donald", and "hELLO wORLD" gives
            // "Hello World".
            out += MapCase(text.substr(i, j - i), state.afterLetter ? CaseOp::Lower : CaseOp::Title);
            // The state is kept between calls, so the next run's first letter knows a letter came
            // before it.
            state.afterLetter = true;
            i = j;
        } else {
            out.push_back(c);
            state.afterLetter = false;
            ++i;
        }
    }
    return out;
}

std::wstring SentenceCase(std::wstring_view text, FontCaseState& state)
{
    std::wstring out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const wchar_t c = text[i];
        // Sentence words include digits, so "2ND STREET" at a sentence start gives "2nd street":
        // the title mapping leaves the digit alone and lowers the rest.
        if (IsLetter(c) || IsDigit(c)) {
            std::size_t j = i;
            while (j < n && (IsLetter(text[j]) || IsDigit(text[j]) || IsMark(text[j])))
                ++j;
            out += MapCase(text.substr(i, j - i), state.sentenceStart ? CaseOp::Title : CaseOp::Lower);
            state.sentenceStart = false;
            i = j;
        } else {
            out.push_back(c);
            // Only '.', '!' and '?' start a new sentence; line breaks and other punctuation do
            // not.
            if (c == L'.' || c == L'!' || c == L'?') state.sentenceStart = true;
            ++i;
        }
    }
    return out;
}

} // namespace

CStringW ApplyFontCase(const CStringW& text, int caseMode, FontCaseState& state)
{
    switch (caseMode) {
    case FONTCASE_UPPER:
        return CStringW(MapCase(text.View(), CaseOp::Upper));
    case FONTCASE_LOWER:
        return CStringW(MapCase(text.View(), CaseOp::Lower));
    case FONTCASE_TITLE:
        return CStringW(TitleCase(text.View(), state));
    case FONTCASE_SENTENCE:
        return CStringW(SentenceCase(text.View(), state));
    // An unknown mode returns the text unchanged.
    default:
        return text;
    }
}

CStringW ApplyFontCase(const CStringW& text, int caseMode)
{
    // A fresh state per call, so nothing carries over from any other text.
    FontCaseState state;
    return ApplyFontCase(text, caseMode, state);
}

// ---- TextRun ---------------------------------------------------------------

TextRun::TextRun() : font{}
{
    // Defaults: height 24, normal weight and the default charset. The face name goes through
    // SetFaceName so it is bounded and terminated.
    font.lfHeight = 24;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    SetFaceName(L"Arial");
}

void TextRun::SetText(const CStringW& value)
{
    text = value;
    // hasText marks the run as carrying text even when the value is empty; HasTextRun tests this
    // flag, not the length.
    hasText = 1;
}

void TextRun::AppendText(std::wstring_view value)
{
    text.Str().append(value);
    hasText = 1;
}

void TextRun::CopyStyle(const TextRun* other)
{
    // Null or self does nothing. Only style fields are copied; text and hasText are left as they
    // are.
    if (!other || other == this) return;
    font = other->font;
    characterSpacing = other->characterSpacing;
    key = other->key;
    outline = other->outline;
    shadowX = other->shadowX;
    shadowY = other->shadowY;
    extrudeX = other->extrudeX;
    extrudeY = other->extrudeY;
    hasBackground = other->hasBackground;
    sizeInPixels = other->sizeInPixels;
    hasLink = other->hasLink;
    bold = other->bold;
    linkTarget = other->linkTarget;
    textColor = other->textColor;
    backgroundColor = other->backgroundColor;
    outlineColor = other->outlineColor;
    shadowColor = other->shadowColor;
    extrudeColor = other->extrudeColor;
}

bool TextRun::HasSameStyle(const TextRun& other) const
{
    // Compares every LOGFONT field except the face name, which is compared through GetFaceName so
    // that anything after the terminator is ignored.
    const auto sameFont = [](const LOGFONTW& a, const LOGFONTW& b) {
        return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
               a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
               a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
               a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
               a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily;
    };
    return sameFont(font, other.font) && GetFaceName() == other.GetFaceName() &&
           characterSpacing == other.characterSpacing && key == other.key && outline == other.outline &&
           shadowX == other.shadowX && shadowY == other.shadowY && extrudeX == other.extrudeX &&
           extrudeY == other.extrudeY && hasBackground == other.hasBackground && sizeInPixels == other.sizeInPixels &&
           hasLink == other.hasLink && bold == other.bold && linkTarget == other.linkTarget &&
           textColor == other.textColor && backgroundColor == other.backgroundColor &&
           outlineColor == other.outlineColor && shadowColor == other.shadowColor && extrudeColor == other.extrudeColor;
}

// Uses a fresh case state, so a word split across runs is cased only by
// TextParagraph::ApplyFontCase.
void TextRun::ApplyFontCase(int caseMode) { text = QvLib::ApplyFontCase(text, caseMode); }

void TextRun::SetFaceName(std::wstring_view face)
{
    // The record holds LF_FACESIZE - 1 UTF-16 units and a terminator; a
    // character is never cut in half.
    std::size_t units = 0, count = 0;
    for (; count < face.size() && count < static_cast<std::size_t>(LF_FACESIZE - 1); ++count) {
        // Values above 0xFFFF take two UTF-16 units and stop the copy if they would not fit.
        const std::size_t width = static_cast<std::uint32_t>(face[count]) > 0xFFFF ? 2 : 1;
        if (units + width > static_cast<std::size_t>(LF_FACESIZE - 1)) break;
        units += width;
    }
    // Zero-filling first terminates the name and clears any longer name stored before.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    std::copy_n(face.data(), count, font.lfFaceName);
}

CStringW TextRun::GetFaceName() const
{
    // Reads up to the first NUL, or the whole array when none is found.
    const auto* end = std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    return CStringW(std::wstring(std::begin(font.lfFaceName), end));
}

// ---- TextParagraph -----------------------------------------------------------

TextRun* TextParagraph::AddRun(std::unique_ptr<TextRun> run)
{
    // A null run is not added and gives nullptr. The returned pointer stays valid until the run is
    // erased, for example by RemoveEmptyRuns.
    if (!run) return nullptr;
    TextRun* added = run.get();
    AppendBounded(m_runs, std::move(run));
    return added;
}

TextRun* TextParagraph::GetLastRun() const { return m_runs.empty() ? nullptr : m_runs.back().get(); }

CStringW TextParagraph::GetText() const
{
    std::wstring text;
    for (const auto& run : m_runs)
        text += run->text.Str();
    return CStringW(std::move(text));
}

CStringW TextParagraph::GetTextRange(int start, int length) const
{
    const CStringW whole = GetText();
    const std::wstring_view text = whole.View();
    // Start and length are UTF-16 offsets converted to wchar_t indices. A negative start means 0,
    // and length is measured from start, so a negative length takes the rest.
    const std::size_t first = start < 0 ? 0 : QvPlatform::IndexFromUtf16Offset(text, static_cast<std::size_t>(start));
    const std::wstring_view rest = text.substr(first);
    const std::size_t count =
        length < 0 ? rest.size() : QvPlatform::IndexFromUtf16Offset(rest, static_cast<std::size_t>(length));
    return CStringW(std::wstring(rest.substr(0, count)));
}

void TextParagraph::GetRunRange(int index, int& offset, int& length) const
{
    std::int64_t before = 0;
    // Offset is the UTF-16 length of all runs before index. With runs "ab" and "cde", index 1
    // gives offset 2 and length 3, and index 5 gives offset 5 and length 0.
    const std::size_t stop = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), m_runs.size());
    for (std::size_t i = 0; i < stop; ++i)
        before += Utf16LengthOf(m_runs[i]->text.View());
    offset = SaturateToInt(before);
    length = (index >= 0 && static_cast<std::size_t>(index) < m_runs.size())
                 ? Utf16LengthOf(m_runs[static_cast<std::size_t>(index)]->text.View())
                 : 0;
}

std::vector<TextRun*> TextParagraph::GetRunsWithKey(int key) const
{
    std::vector<TextRun*> runs;
    for (const auto& run : m_runs) {
        if (run->key == key) runs.push_back(run.get());
    }
    return runs;
}

bool TextParagraph::HasTextRun() const
{
    // True when any run has ever had text set, even if that text is now empty.
    return std::any_of(m_runs.begin(), m_runs.end(), [](const auto& run) { return run->hasText != 0; });
}

void TextParagraph::CopyAttributes(const TextParagraph* other)
{
    if (!other) return;
    alignment = other->alignment;
    lineSpacing = other->lineSpacing;
}

void TextParagraph::RemoveEmptyRuns()
{
    // A lone run is kept even when empty. With two or more runs, every empty one is erased, which
    // can leave the paragraph with none.
    if (m_runs.size() < 2) return;
    std::erase_if(m_runs, [](const auto& run) { return run->text.IsEmpty(); });
}

void TextParagraph::ApplyFontCase(int caseMode)
{
    // One state across all runs, so a word split between two runs is cased as one word.
    FontCaseState state;
    for (auto& run : m_runs)
        run->text = QvLib::ApplyFontCase(run->text, caseMode, state);
}

// ---- ListInfo, LinkArea, DrawInfo ------------------------------------------

void ListInfo::AddParagraph(std::shared_ptr<TextParagraph> paragraph)
{
    AppendBounded(m_paragraphs, std::move(paragraph));
}

void LinkArea::GetRect(float& outLeft, float& outTop, float& outRight, float& outBottom) const
{
    outLeft = left;
    outTop = top;
    outRight = right;
    outBottom = bottom;
}

int DrawInfo::GetEnd() const
{
    // A length of -1 means the piece runs to the paragraph's end, and the result is -1 too.
    // Otherwise start 5 and length 10 give 15; a negative start counts as 0.
    if (length == -1) return -1;
    return SaturateToInt(static_cast<std::int64_t>(std::max(start, 0)) + length);
}

bool DrawInfo::ClipRange(int& rangeStart, int& rangeLength) const
{
    // Turns a paragraph range into one relative to this piece, clipped to it. It returns false,
    // leaving the arguments untouched, when the two do not overlap.
    const std::int64_t ps = std::max(start, 0);
    const std::int64_t s = rangeStart;
    const std::int64_t end = s + rangeLength;
    // Open-ended piece: only the start side is clipped. For piece start 10, the range (8, 4)
    // becomes (0, 2).
    if (length == -1) {
        if (end <= ps) return false;
        if (s < ps) {
            rangeLength = SaturateToInt(rangeLength - (ps - s));
            rangeStart = 0;
        } else {
            rangeStart = SaturateToInt(s - ps);
        }
        return true;
    }
    const std::int64_t pe = ps + length;
    // For a piece covering 10..15, the range (8, 4) becomes (0, 2), (12, 10) becomes (2, 3), and
    // (15, 2) does not overlap.
    if (end <= ps || s >= pe) return false;
    if (s < ps) {
        rangeLength = SaturateToInt(std::min(pe, end) - ps);
        rangeStart = 0;
    } else {
        if (end > pe) rangeLength = SaturateToInt(pe - s);
        rangeStart = SaturateToInt(s - ps);
    }
    return true;
}

// ---- TextDocument ------------------------------------------------------------

void TextDocument::AddParagraph(std::shared_ptr<TextParagraph> paragraph)
{
    // Null paragraphs, lists and pieces are ignored by these adders.
    if (paragraph) AppendBounded(m_paragraphs, std::move(paragraph));
}

std::shared_ptr<TextParagraph> TextDocument::GetLastParagraph() const
{
    return m_paragraphs.empty() ? nullptr : m_paragraphs.back();
}

void TextDocument::AddListBlock(std::shared_ptr<ListInfo> list)
{
    if (list) AppendBounded(m_listBlocks, std::move(list));
}

void TextDocument::AddPiece(std::shared_ptr<DrawInfo> piece)
{
    if (piece) AppendBounded(m_pieces, std::move(piece));
}

void TextDocument::RemoveLastPiece()
{
    if (!m_pieces.empty()) m_pieces.pop_back();
}

void TextDocument::ClearPieces() { m_pieces.clear(); }

std::vector<std::shared_ptr<DrawInfo>> TextDocument::GetParagraphPieces(const TextParagraph* paragraph) const
{
    std::vector<std::shared_ptr<DrawInfo>> pieces;
    for (const auto& piece : m_pieces) {
        // Pieces are matched to the paragraph by pointer identity.
        if (piece->paragraph.get() == paragraph) pieces.push_back(piece);
    }
    return pieces;
}

CStringW TextDocument::GetPlainText() const
{
    std::wstring text;
    for (const auto& paragraph : m_paragraphs) {
        for (const auto& run : paragraph->GetRuns())
            text += run->text.Str();
    }
    return CStringW(std::move(text));
}

void TextDocument::SetLastRunText(const CStringW& text)
{
    if (m_paragraphs.empty()) return;
    TextRun* run = m_paragraphs.back()->GetLastRun();
    if (!run) return;
    run->SetText(text);
    // laidOut is cleared because the text changed; RemoveEmptyRuns and ApplyFontCase leave it as
    // it is.
    laidOut = 0;
}

void TextDocument::RemoveEmptyRuns()
{
    for (auto& paragraph : m_paragraphs)
        paragraph->RemoveEmptyRuns();
}

void TextDocument::ApplyFontCase(int caseMode)
{
    for (auto& paragraph : m_paragraphs)
        paragraph->ApplyFontCase(caseMode);
}

bool TextDocument::IsParagraphDone(const TextParagraph* paragraph) const
{
    // Only the last piece added is checked.
    if (m_pieces.empty()) return false;
    const DrawInfo& last = *m_pieces.back();
    // An open-ended piece placed the rest of the paragraph.
    if (last.length == -1) return true;
    const std::int64_t end = static_cast<std::int64_t>(std::max(last.start, 0)) + last.length;
    // A null paragraph counts as length 0, so any piece ends it. For 20 units and a last piece at
    // 12 with length 8, the end is 20 and the paragraph is done.
    const std::int64_t textLength = paragraph ? Utf16LengthOf(paragraph->GetText().View()) : 0;
    return end >= textLength;
}

void TextDocument::AlignLinePieces()
{
    for (const auto& list : m_listBlocks) {
        // Left-aligned blocks stay; paragraphs outside lists are aligned by
        // the renderer itself.
        if (list->alignment != 0 && list->alignment != 2) continue;
        std::vector<std::shared_ptr<DrawInfo>> pieces;
        for (const auto& paragraph : list->GetParagraphs()) {
            auto own = GetParagraphPieces(paragraph.get());
            pieces.insert(pieces.end(), own.begin(), own.end());
        }
        if (pieces.empty()) continue;
        // The rightmost text edge and the rightmost available edge are taken over all pieces of
        // the list, so the whole block moves by one shift.
        float widest = -std::numeric_limits<float>::infinity();
        float room = -std::numeric_limits<float>::infinity();
        for (const auto& piece : pieces) {
            widest = std::max(widest, piece->left + piece->width);
            room = std::max(room, piece->left + piece->availableWidth);
        }
        // With right edges 80 and 100 and a room of 160, alignment 2 shifts every piece by 60, and
        // alignment 0 by half that, 30.
        float shift = room - widest;
        if (list->alignment == 0) shift /= 2;
        for (const auto& piece : pieces)
            piece->left += shift;
    }
}

int TextDocument::GetLayoutWidth() const
{
    if (m_pieces.empty()) return 0;
    int widest = std::numeric_limits<int>::min();
    for (const auto& piece : m_pieces) {
        // The rightmost edge over all pieces, rounded up.
        widest = std::max(widest, SaturateToInt(std::ceil(static_cast<double>(piece->left) + piece->width)));
    }
    return widest;
}

int TextDocument::GetLayoutHeight() const
{
    if (m_pieces.empty()) return 0;
    const DrawInfo& last = *m_pieces.back();
    // The height is taken from the last piece's bottom, rounded up.
    return SaturateToInt(std::ceil(static_cast<double>(last.top) + last.height));
}

const TextRun* TextDocument::FindLinkRun(int x, int y, int originX, int originY) const
{
    // The line layout is tested first in its own coordinates, lineLayout->originY and textOriginX;
    // originX and originY play no part here.
    if (lineLayout) {
        for (const auto& line : lineLayout->lines) {
            const double top = static_cast<double>(lineLayout->originY) + line.top;
            const double bottom = top + line.height;
            for (const auto& item : line.items) {
                for (const auto& box : item.boxes) {
                    if (!box.run || !box.run->hasLink) continue;
                    const double left = static_cast<double>(textOriginX) + item.xOffset + box.x;
                    const double right = left + box.width;
                    // Boxes are half-open: left and top edges hit, right and bottom edges miss.
                    if (x >= left && x < right && y >= top && y < bottom) return box.run;
                }
            }
        }
    }
    // Fallback to the pieces: the point is made relative to the caller's origin, and
    // verticalOffset shifts every area down.
    const std::int64_t px = static_cast<std::int64_t>(x) - originX;
    const std::int64_t py = static_cast<std::int64_t>(y) - originY;
    for (const auto& piece : m_pieces) {
        for (const auto& area : piece->linkAreas) {
            if (!area.run || !area.run->hasLink) continue;
            const int left = SaturateToInt(static_cast<double>(piece->left) + area.left);
            const int top = SaturateToInt(static_cast<double>(piece->top) + area.top + verticalOffset);
            const int right = SaturateToInt(static_cast<double>(piece->left) + area.right);
            const int bottom = SaturateToInt(static_cast<double>(piece->top) + area.bottom + verticalOffset);
            // With piece (10, 20), area 0..30 by 0..12, offset 0 and origin (100, 100), the point
            // (115, 125) maps to (15, 25) and hits.
            if (px >= left && px < right && py >= top && py < bottom) return area.run;
        }
    }
    return nullptr;
}

CStringW TextDocument::GetLinkAt(int x, int y, int originX, int originY) const
{
    const TextRun* run = FindLinkRun(x, y, originX, originY);
    // No link at the point gives an empty target.
    return run ? run->linkTarget : CStringW();
}

bool TextDocument::HasLinkAt(int x, int y, int originX, int originY) const
{
    return FindLinkRun(x, y, originX, originY) != nullptr;
}

} // namespace QvLib
