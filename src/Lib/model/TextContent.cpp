/*
 * Reads a text object's file, cuts it by begin and end markers and item counts, and steps through
 * separator-delimited items in order or at random. ReloadExternalText compares the file's
 * last-write time with the stored one and drops the loaded text when it differs. Only then does it
 * read and decode the bytes and pass them to CutLoadedText, which stores the result and picks the
 * first item when a separator is set. SelectNextItem keeps a shared source text plus an offset, so
 * the current item always runs to that text's end. ForgetItemSource clears the cached separator
 * count whenever the items, the separator or the loaded text change. Random draws share a
 * mutex-guarded process-wide state.
 */
#include "Lib/model/TextContent.h"

#include "Lib/model/ModelWriting.h"
#include "Lib/model/TextNode.h"
#include "Platform/Files/FileApi.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

namespace QvLib {

namespace {

// ---- random item choice ----------------------------------------------------------

struct RandomState {
    // Guards both the installed source and the engine, which is not safe to draw from on two
    // threads at once.
    std::mutex mutex;
    // Empty unless SetTextItemRandomSource installed one; while empty, DrawRandom uses the engine.
    TextItemRandomSource source;
    // Seeded once, when GetRandomState first builds the state, by mixing a random_device value
    // with the clock.
    std::mt19937 engine{std::random_device{}() ^
                        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())};
};

RandomState& GetRandomState()
{
    // A function-local static: built on the first call, and that first construction is
    // thread-safe.
    static RandomState state;
    return state;
}

// A number in [0, bound), bound > 0.
std::uint32_t DrawRandom(std::uint32_t bound)
{
    RandomState& state = GetRandomState();
    // The installed source is copied under the lock and called after it is released. A concurrent
    // swap therefore cannot destroy it mid-call, and a source that itself calls
    // SetTextItemRandomSource does not deadlock.
    TextItemRandomSource source;
    {
        std::lock_guard lock(state.mutex);
        // Default path: the uniform draw happens while the lock is still held.
        if (!state.source) return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(state.engine);
        source = state.source;
    }
    // The modulo keeps a custom source's result in [0, bound) even if it returns more.
    return source(bound) % bound;
}

// ---- cutting ---------------------------------------------------------------------------

bool IsPrintable(wchar_t c) { return c >= 32 && c != 127; }
// Unlike IsPrintable, the blank (32) is excluded, so words are split by blanks and control
// characters.
bool IsWordCharacter(wchar_t c) { return c > 32 && c != 127; }

// Where item n of the text starts, counted in the unit; the text's end when
// it has fewer items, 0 for n <= 0 or an unknown unit.
std::size_t ItemPosition(std::wstring_view text, std::int32_t unit, std::int32_t n)
{
    if (n <= 0) return 0;
    std::int32_t count = 0;
    switch (unit) {
    case TEXTITEMS_CHARACTERS:
        // Blanks count as characters here. For "a b" with n = 2 the result is 1, the blank.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (IsPrintable(text[i]) && ++count == n) return i;
        return text.size();
    case TEXTITEMS_WORDS: {
        bool inWord = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool word = IsWordCharacter(text[i]);
            // Counts only the transitions into a word. For " ab cd" with n = 2 the result is 4,
            // the 'c'.
            if (word && !inWord && ++count == n) return i;
            inWord = word;
        }
        return text.size();
    }
    case TEXTITEMS_LINES:
        // Line n starts just after the (n-1)-th '\n'. For "x\ny\nz" with n = 3 the result is 4,
        // the 'z'.
        if (n == 1) return 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == L'\n' && ++count == n - 1) return i + 1;
        return text.size();
    default:
        // TEXTITEMS_NONE and any unknown unit land here and give 0.
        return 0;
    }
}

std::wstring UpperCopy(std::wstring_view text)
{
    std::wstring upper(text);
    QvPlatform::MakeUpperInPlace(upper);
    return upper;
}

// The marker's position in the text: exact, or comparing upper-cased copies
// (the simple mapping keeps positions in step with the text).
std::size_t FindMarker(std::wstring_view text, const std::wstring& marker, bool matchCase)
{
    if (matchCase) return text.find(marker);
    return UpperCopy(text).find(UpperCopy(marker));
}

std::size_t CountOccurrences(const std::wstring& text, const std::wstring& separator)
{
    std::size_t count = 0;
    // The search resumes after each match, so matches never overlap: "aaa" holds one "aa". The
    // separator must not be empty, since the search advances by its size.
    for (std::size_t at = text.find(separator); at != std::wstring::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    return count;
}

// Where the nth occurrence (n >= 1) starts; npos when there are fewer.
std::size_t FindOccurrence(const std::wstring& text, const std::wstring& separator, std::size_t n)
{
    std::size_t at = text.find(separator);
    // Each pass consumes one of the n - 1 remaining finds. For "a|b|c" with "|" and n = 2 the
    // result is 3.
    while (at != std::wstring::npos && --n > 0)
        at = text.find(separator, at + separator.size());
    return at;
}

// ---- the text file -------------------------------------------------------------------------

class FileHandle {
public:
    // Owns the handle and closes it once on destruction; both null and INVALID_HANDLE_VALUE count
    // as not open.
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (IsOpen()) CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

bool ReadAllBytes(HANDLE file, std::string& bytes)
{
    LARGE_INTEGER size{};
    // Fails when the size cannot be read or is negative; the buffer is sized to the file's length
    // at this moment.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return false;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Reads at most 1 MiB per call so the count always fits ReadFile's DWORD.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + done, chunk, &read, nullptr)) return false;
        if (read == 0) break; // the file shrank while it was read
        done += read;
    }
    // Trims to what was actually read. A file that grew meanwhile is read only up to its earlier
    // size.
    bytes.resize(done);
    return true;
}

void LogOpening(const CStringW& path)
{
    // Logs only when a global log exists.
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Opening(\"%ls\")", path);
}

} // namespace

TextItemRandomSource SetTextItemRandomSource(TextItemRandomSource source)
{
    RandomState& state = GetRandomState();
    std::lock_guard lock(state.mutex);
    // The swap leaves the previous source in the parameter, which is then returned.
    std::swap(state.source, source);
    return source;
}

// ---- ContentObjectText -------------------------------------------------------------------------

ContentObjectText::ContentObjectText(const ContentObjectText& other)
    : BaseContentObject(other), m_external(other.m_external),
      m_hoverText(other.m_hoverText ? other.m_hoverText->Clone() : nullptr),
      m_clickedText(other.m_clickedText ? other.m_clickedText->Clone() : nullptr), m_separator(other.m_separator),
      m_beginMarker(other.m_beginMarker), m_endMarker(other.m_endMarker), m_separatorCount(other.m_separatorCount),
      m_hasItemRange(other.m_hasItemRange), m_startUnit(other.m_startUnit), m_endUnit(other.m_endUnit),
      m_startCount(other.m_startCount), m_endCount(other.m_endCount), m_random(other.m_random),
      m_stripMarkup(other.m_stripMarkup), m_beginMatchCase(other.m_beginMatchCase),
      m_endMatchCase(other.m_endMatchCase), m_keepBegin(other.m_keepBegin), m_keepEnd(other.m_keepEnd)
{
    // Items are cloned one by one, so the copy and the original never share item objects.
    m_items.reserve(other.m_items.size());
    for (const auto& item : other.m_items)
        m_items.push_back(item->Clone());
}

void ContentObjectText::AddTextItem(std::shared_ptr<IText> item, bool clear)
{
    if (clear) m_items.clear();
    // Any change to the list invalidates the cached separator count used by random selection.
    ForgetItemSource();
    if (item) AppendBounded(m_items, std::move(item));
}

void ContentObjectText::AddText(const CStringW& text, bool clear) { AddTextItem(std::make_shared<Text>(text), clear); }

CStringW ContentObjectText::GetConcatenatedItems() const
{
    // The item texts are joined with nothing between them; only separators inside the texts part
    // them into items.
    std::wstring joined;
    for (const auto& item : m_items)
        joined += item->GetText().Str();
    return CStringW(std::move(joined));
}

std::vector<CStringW> ContentObjectText::GetDisplayItems() const
{
    // m_itemText being set means GetCurrentItem has a value, so the dereference holds.
    if (m_itemText) return {*GetCurrentItem()};
    if (m_loadedText) return {*m_loadedText};
    std::vector<CStringW> texts;
    for (const auto& item : m_items) {
        CStringW text = item->GetText();
        if (!text.IsEmpty()) texts.push_back(std::move(text));
    }
    return texts;
}

bool ContentObjectText::IsEmpty() const
{
    for (const auto& item : m_items)
        if (!item->IsEmpty()) return false;
    if (!m_loadedText) return true;
    // For an external text, content made only of markup tags counts as empty.
    if (m_external) return QvUtils::StripMarkupTags(m_loadedText->Str()).empty();
    return m_loadedText->IsEmpty();
}

void ContentObjectText::SetSeparator(const CStringW& separator)
{
    m_separator = separator;
    ForgetItemSource();
}

void ContentObjectText::SetItemRange(std::int32_t startUnit, std::int32_t startCount, std::int32_t endUnit,
                                     std::int32_t endCount)
{
    // Only records the range; the text already loaded is cut again only on the next read.
    m_hasItemRange = true;
    m_startUnit = startUnit;
    m_startCount = startCount;
    m_endUnit = endUnit;
    m_endCount = endCount;
}

bool ContentObjectText::ReloadExternalText()
{
    // Without a path there is nothing to read.
    if (BaseContentObject::IsEmpty()) return false;
    const CStringW path = GetSourceText();
    LogOpening(path);

    // Opened with read and write sharing, so another program holding the file open for writing
    // does not block the read.
    const FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME written{};
    // If the file did not open or its time cannot be read, the loaded text is kept as it is.
    if (file.IsOpen() && ::GetFileTime(file.Get(), nullptr, nullptr, &written)) {
        const std::uint64_t time = QvPlatform::ToUInt64(written);
        // A changed time drops the loaded text and the cached count, forcing the read below.
        if (time != m_fileTime) {
            m_loadedText.reset();
            ForgetItemSource();
            m_fileTime = time;
        }
    }
    // Unchanged file with text already loaded: no read, false.
    if (m_loadedText) return false;

    // The current item is dropped even if the read below fails, so the display then falls back to
    // the inline items.
    m_itemText.reset();
    LogOpening(path);
    std::string bytes;
    // An unopened file or a failed read leaves nothing loaded and returns false.
    if (!file.IsOpen() || !ReadAllBytes(file.Get(), bytes)) return false;
    CutLoadedText(QvPlatform::DecodeTextFile(bytes));
    return true;
}

void ContentObjectText::CutLoadedText(std::wstring text)
{
    // fullEnd lets the code below tell whether any cut happened at all.
    const std::size_t fullEnd = text.size();
    std::size_t start = 0;
    bool sectionBegins = true;
    if (!m_beginMarker.IsEmpty()) {
        const std::size_t found = FindMarker(text, m_beginMarker.Str(), m_beginMatchCase);
        if (found != std::wstring::npos) {
            // For "xxBEGINabc" with marker "BEGIN" found at 2, start is 7, or 2 when the marker is
            // kept.
            start = found + (m_keepBegin ? 0 : m_beginMarker.Str().size());
        } else {
            // A section that never begins is shown whole: its end marker
            // does not cut it either.
            sectionBegins = false;
        }
    }
    // The end marker and both item counts are looked for only after start, and their positions are
    // measured from it.
    const std::wstring_view rest = std::wstring_view(text).substr(start);

    std::size_t end = fullEnd;
    if (sectionBegins && !m_endMarker.IsEmpty()) {
        const std::size_t found = FindMarker(rest, m_endMarker.Str(), m_endMatchCase);
        // For rest "abcENDz", found is 3, so end is start + 3, or start + 6 when the marker is
        // kept.
        if (found != std::wstring::npos) end = start + found + (m_keepEnd ? m_endMarker.Str().size() : 0);
    }
    // To keep endCount items, the range ends where item endCount + 1 begins. For lines, rest
    // "a\nb\nc" with endCount 2 keeps "a\nb\n", the final newline included. The result never
    // extends past the end marker.
    if (m_endUnit != TEXTITEMS_NONE && m_endCount > 0)
        end = std::min(end, start + ItemPosition(rest, m_endUnit, m_endCount + 1));
    std::size_t first = start;
    // The start item is also counted from start and is clamped to end, so first never passes end.
    // A count of 1 still skips leading blanks for characters and words.
    if (m_startUnit != TEXTITEMS_NONE && m_startCount >= 1)
        first = std::min(end, start + ItemPosition(rest, m_startUnit, m_startCount));

    // An empty or inverted range leaves an empty text; an uncut text is not copied.
    if (first != 0 || end != fullEnd) text = first < end ? text.substr(first, end - first) : std::wstring();
    // Tags are stripped after cutting, so markers and counts see the text with its tags.
    if (m_stripMarkup) text = QvUtils::StripMarkupTags(text);

    m_loadedText = std::make_shared<const CStringW>(std::move(text));
    ForgetItemSource();
    // ReloadExternalText cleared the current item, so this shows the whole cut text first.
    if (!m_separator.IsEmpty()) SelectNextItem();
}

std::shared_ptr<const CStringW> ContentObjectText::GetItemSourceText() const
{
    // When nothing is loaded, a new joined copy of the items is built on every call.
    return m_loadedText ? m_loadedText : std::make_shared<const CStringW>(GetConcatenatedItems());
}

std::optional<CStringW> ContentObjectText::GetCurrentItem() const
{
    if (!m_itemText) return std::nullopt;
    // The copy is not cut at the next separator; it runs to the end of the source text.
    return CStringW(m_itemText->View().substr(m_itemStart));
}

void ContentObjectText::SetCurrentItem(std::shared_ptr<const CStringW> text, std::size_t start)
{
    m_itemText = std::move(text);
    m_itemStart = start;
}

void ContentObjectText::SelectNextItem()
{
    // External texts are never walked.
    if (m_external) return;
    std::shared_ptr<const CStringW> whole = GetItemSourceText();
    // With no source text, the current item stays as it was.
    if (whole->IsEmpty()) return;
    // The first call shows the whole text from position 0.
    if (!m_itemText) {
        SetCurrentItem(std::move(whole), 0);
        return;
    }
    if (m_separator.IsEmpty()) return;
    const std::wstring& separator = m_separator.Str();

    // The item after the occurrence at 'at' in 'text'; the whole text again
    // when there is none.
    auto takeAfter = [&](std::shared_ptr<const CStringW> text, std::size_t at) {
        if (at == std::wstring::npos) {
            SetCurrentItem(std::move(whole), 0);
            return;
        }
        const std::wstring& chars = text->Str();
        // One CR or LF directly after the separator is skipped. With "a\n---\nb" and separator
        // "---" the next item starts at 'b'; for "\r\n", only the '\r' is skipped.
        std::size_t next = at + separator.size();
        if (next < chars.size() && (chars[next] == L'\r' || chars[next] == L'\n')) ++next;
        // A separator at the very end gives no item, so the walk starts over.
        if (next >= chars.size()) {
            SetCurrentItem(std::move(whole), 0);
            return;
        }
        SetCurrentItem(std::move(text), next);
    };

    if (!m_random) {
        // The search runs in the text as it was when the walk began. For "a|b|c" the items go
        // "a|b|c", "b|c", "c", then back to the whole text.
        takeAfter(m_itemText, m_itemText->Str().find(separator, m_itemStart));
        return;
    }
    // Zero means either not counted yet or no separators, so a text without separators is counted
    // again on each call. The count is capped at kMaxListEntries.
    if (m_separatorCount == 0)
        m_separatorCount = static_cast<std::int32_t>(
            std::min<std::size_t>(CountOccurrences(whole->Str(), separator), kMaxListEntries));
    if (m_separatorCount == 0) {
        SetCurrentItem(std::move(whole), 0);
        return;
    }
    // n separators part the text into n + 1 items: 0 is the first item (the
    // whole text), r the item after the r-th separator, up to the last.
    const std::uint32_t choice = DrawRandom(static_cast<std::uint32_t>(m_separatorCount) + 1);
    if (choice == 0) {
        SetCurrentItem(std::move(whole), 0);
        return;
    }
    // For "a|b|c", the count is 2 and the draw comes from [0, 3); a choice of 2 finds the second
    // '|' at 3, giving "c".
    takeAfter(whole, FindOccurrence(whole->Str(), separator, choice));
}

void ContentObjectText::WriteProperties(std::wostream& out, int level) const
{
    // The SEPARATOR line ends with a blank after the quoted value.
    if (!m_separator.IsEmpty()) {
        QvUtils::WriteIndent(out, level);
        out << L"SEPARATOR ";
        WriteQuoted(out, m_separator);
        out << L' ';
        EndLine(out);
    }
    if (m_hoverText) WriteValueLine(out, level, L"HOVER_EXTTEXT ", *m_hoverText);
    if (m_clickedText) WriteValueLine(out, level, L"CLICKED_EXTTEXT ", *m_clickedText);
}

void ContentObjectText::WriteText(std::wostream& out, bool btext, int level) const
{
    WriteTextFile(out, level);
    WriteTextItems(out, btext, level);
}

void ContentObjectText::WriteTextFile(std::wostream& out, int level) const
{
    if (const auto path = GetSource()) {
        if (!m_beginMarker.IsEmpty()) WriteQuotedLine(out, level, L"TEXTBEGIN ", m_beginMarker);
        if (!m_endMarker.IsEmpty()) WriteQuotedLine(out, level, L"TEXTEND ", m_endMarker);
        if (m_hasItemRange) {
            QvUtils::WriteIndent(out, level);
            out << L"TEXTITEMS " << m_startUnit << L' ' << m_startCount << L' ' << m_endUnit << L' ' << m_endCount;
            EndLine(out);
        }
        WriteEntityEncodedLine(out, level, m_external ? L"EXTTEXTPATH " : L"TEXTPATH ", *path);
    }
}

void ContentObjectText::WriteTextItems(std::wostream& out, bool btext, int level) const
{
    if (m_items.empty()) return;

    QvUtils::WriteIndent(out, level);
    out << (btext ? L"BTEXT " : m_external ? L"EXTTEXT " : L"TEXT ");
    // External items write themselves with their own Write and are joined by " + " on a single
    // line.
    if (m_external) {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i > 0) out << L" + ";
            m_items[i]->Write(out, 0);
        }
        EndLine(out);
        return;
    }
    // A line ends after every quoted item, so each following item's line begins with " + " and no
    // indent.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) out << L" + ";
        WriteQuotedEntityEncoded(out, m_items[i]->GetText());
        EndLine(out);
    }
}

std::uint32_t ContentObjectText::GetFlagsBits() const
{
    std::uint32_t bits = 0;
    if (GetPathMarker()) bits |= 0x20;
    // The walk flag and both match-case flags are stored inverted, so all three bits are clear at
    // their true state; SetFromFlagsBits inverts the same bits back.
    if (!GetWalkFlag()) bits |= 0x10000;
    if (m_stripMarkup) bits |= 0x800;
    if (!m_beginMatchCase) bits |= 0x1000;
    if (!m_endMatchCase) bits |= 0x2000;
    if (m_keepBegin) bits |= 0x4000;
    if (m_keepEnd) bits |= 0x8000;
    return bits;
}

void ContentObjectText::SetFromFlagsBits(std::uint32_t flags)
{
    SetPathMarker((flags & 0x20) != 0);
    SetWalkFlag((flags & 0x10000) == 0);
    m_stripMarkup = (flags & 0x800) != 0;
    m_beginMatchCase = (flags & 0x1000) == 0;
    m_endMatchCase = (flags & 0x2000) == 0;
    m_keepBegin = (flags & 0x4000) != 0;
    m_keepEnd = (flags & 0x8000) != 0;
}

} // namespace QvLib
