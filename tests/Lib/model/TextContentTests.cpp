/*
 * Checks ContentObjectText: how its items and file settings are written as TEXT, EXTTEXT and BTEXT
 * lines and its properties as SEPARATOR, HOVER and CLICKED lines, how items decide emptiness, and
 * how a copy keeps settings but drops loaded state. It also checks how a source file is decoded,
 * cut by begin and end markers and item ranges, and reloaded only when its write time moves.
 * SelectNextItem is walked over inline and loaded text. ScriptedRandom replaces the shared random
 * source for the lifetime of a test, so random item choices are scripted and the bounds they were
 * asked for can be compared. Each loaded-text assertion follows a ReloadExternalText that returned
 * true, using a file written into a per-test TempDir.
 */
#include "Lib/model/TextContent.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using QvLib::ContentObjectText;
using QvTest::Txt;
using QvTest::Written;

// Wraps a variable name as a TextPlaceholder. The writer tests expect it as $name in external text
// and as an empty quoted string among plain items.
std::shared_ptr<QvLib::IText> Placeholder(const wchar_t* name)
{
    return std::make_shared<QvLib::TextPlaceholder>(CStringW(name));
}

// Captures what WriteText emits into a string. Level 1 gives a two-space indent and level 2 gives
// four, as the expected strings show.
std::wstring WriteText(const ContentObjectText& text, bool btext = false, int level = 1)
{
    return Written([&](std::wostream& out) { text.WriteText(out, btext, level); });
}

// Same capture for the property lines, at the given indent level.
std::wstring WriteProperties(const ContentObjectText& text, int level = 1)
{
    return Written([&](std::wostream& out) { text.WriteProperties(out, level); });
}

// Returns "(none)" when no item is selected, so a failed comparison shows that case instead of an
// empty string.
std::wstring CurrentItem(const ContentObjectText& text)
{
    return text.GetCurrentItem() ? text.GetCurrentItem()->Str() : L"(none)";
}

// Makes the random item choice answer from a list, and records the bounds
// it was asked for.
class ScriptedRandom {
public:
    // Installs the scripted source and keeps the one it replaced, so the destructor can put it
    // back. The lambda captures this, which is why copying is deleted.
    explicit ScriptedRandom(std::vector<std::uint32_t> answers) : m_answers(std::move(answers))
    {
        m_previous = QvLib::SetTextItemRandomSource([this](std::uint32_t bound) {
            bounds.push_back(bound);
            // Answers cycle by modulo, so a one-entry list gives the same answer to every call.
            return m_answers.at(m_next++ % m_answers.size());
        });
    }
    ~ScriptedRandom() { QvLib::SetTextItemRandomSource(std::move(m_previous)); }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    // Every bound the source was asked for, in call order. Tests compare it to show how many items
    // each random choice counted.
    std::vector<std::uint32_t> bounds;

private:
    std::vector<std::uint32_t> m_answers;
    std::size_t m_next = 0;
    // Restored by the destructor so later tests get the previous source back.
    QvLib::TextItemRandomSource m_previous;
};

// ---- writers ------------------------------------------------------------------------

TEST(ContentObjectText, ItemWriterTable)
{
    // The rows pin the quoting: a double quote inside an item is written caret-quote, and a caret
    // is doubled. In plain text each item after the first goes on its own line beginning with a
    // plus. External and BTEXT output keep all items on one line joined by plus, with placeholders
    // as $name.
    const struct {
        std::vector<std::shared_ptr<QvLib::IText>> items;
        bool external;
        bool btext;
        const wchar_t* expected;
    } rows[] = {
        {{}, false, false, L""},
        {{Txt(L"A"), Txt(L"B")}, false, false, L"  TEXT \"A\"\n + \"B\"\n"},
        {{Txt(L"A")}, false, true, L"  BTEXT \"A\"\n"},
        {{Txt(L"say \"hi\" ^")}, false, false, L"  TEXT \"say ^\"hi^\" ^^\"\n"},
        // Plain items are written as their texts, even a variable's.
        {{Txt(L"A"), Placeholder(L"v")}, false, false, L"  TEXT \"A\"\n + \"\"\n"},
        {{Txt(L"A"), Placeholder(L"v")}, true, false, L"  EXTTEXT \"A\" + $v\n"},
        {{Txt(L"A"), Placeholder(L"v")}, true, true, L"  BTEXT \"A\" + $v\n"},
    };
    // Each row builds a fresh object, so the external switch and the items never carry over
    // between rows.
    for (const auto& row : rows) {
        ContentObjectText text;
        text.SetExternalText(row.external);
        for (const auto& item : row.items)
            text.AddTextItem(item, false);
        EXPECT_EQ(WriteText(text, row.btext), row.expected);
    }
}

TEST(ContentObjectText, FileSettingsAreWrittenOnlyWithAPath)
{
    ContentObjectText text;
    text.SetBeginMarker(L"<begin \"here\">");
    text.SetEndMarker(L"^end");
    text.SetItemRange(3, 2, 0, 0);
    // Markers and an item range with no source path produce no output at all.
    EXPECT_EQ(WriteText(text), L"");

    // Once a path exists, the file settings come out in the order begin, end, items, path, escaped
    // the same way as items.
    text.SetSource(Txt(L"news\\today.txt"));
    EXPECT_EQ(WriteText(text), L"  TEXTBEGIN \"<begin ^\"here^\">\"\n"
                               L"  TEXTEND \"^^end\"\n"
                               L"  TEXTITEMS 3 2 0 0\n"
                               L"  TEXTPATH \"news\\today.txt\"\n");

    ContentObjectText external;
    external.SetExternalText(true);
    external.SetSource(Placeholder(L"file"));
    external.AddText(L"x", false);
    // External text writes EXTTEXTPATH before its items, with a placeholder path as $file. Level 2
    // doubles the indent to four spaces.
    EXPECT_EQ(WriteText(external, false, 2), L"    EXTTEXTPATH $file\n    EXTTEXT \"x\"\n");
}

TEST(ContentObjectText, PropertyWriterTable)
{
    ContentObjectText text;
    EXPECT_EQ(WriteProperties(text), L"");
    text.SetSeparator(L"|\"");
    // The separator line ends with a space after the closing quote, and its quote is escaped like
    // any item text.
    EXPECT_EQ(WriteProperties(text), L"  SEPARATOR \"|^\"\" \n");
    text.SetClickedText(Placeholder(L"clicked"));
    text.SetHoverText(Txt(L"<b>over</b>"));
    // Hover is written before clicked, both after the separator. A literal text is quoted and a
    // placeholder appears as $clicked.
    EXPECT_EQ(WriteProperties(text),
              L"  SEPARATOR \"|^\"\" \n  HOVER_EXTTEXT \"<b>over</b>\"\n  CLICKED_EXTTEXT $clicked\n");
    // Write at this level emits the same text as the property writer, for an object that has
    // neither items nor a source.
    EXPECT_EQ(Written([&](std::wostream& out) { text.Write(out, 1); }), WriteProperties(text));
}

TEST(ContentObjectText, FlagsBitsTable)
{
    const struct {
        bool marker, walk, strip, beginCase, endCase, keepBegin, keepEnd;
        std::uint32_t expected;
    } rows[] = {
        {true, true, false, false, false, false, false, 0x20 | 0x1000 | 0x2000},
        {false, true, false, true, true, false, false, 0},
        {false, false, true, true, true, true, true, 0x10000 | 0x800 | 0x4000 | 0x8000},
        {true, true, false, true, false, false, true, 0x20 | 0x2000 | 0x8000},
    };
    // Each row starts from a default object and sets all seven switches, so the mask depends on
    // the row alone. The expected masks are taken as given rather than read bit by bit.
    for (const auto& row : rows) {
        ContentObjectText text;
        text.SetPathMarker(row.marker);
        text.SetWalkFlag(row.walk);
        text.SetStripMarkup(row.strip);
        text.SetBeginMatchCase(row.beginCase);
        text.SetEndMatchCase(row.endCase);
        text.SetKeepBegin(row.keepBegin);
        text.SetKeepEnd(row.keepEnd);
        text.SetRandom(true); // no bit of its own
        EXPECT_EQ(text.GetFlagsBits(), row.expected);
    }
}

// ---- items ------------------------------------------------------------------------------

TEST(ContentObjectText, ItemsConcatenateDisplayAndDecideEmptiness)
{
    ContentObjectText text;
    EXPECT_TRUE(text.IsEmpty());
    // The expected message states this: an object holding only an empty item and no loaded text
    // counts as empty.
    text.AddText(L"", false);
    EXPECT_TRUE(text.IsEmpty()) << "one empty item and no loaded text";
    text.AddText(L"Hello", false);
    // Four additions leave three stored items. Only the two non-empty texts reach the
    // concatenation and the display list.
    text.AddTextItem(nullptr, false);
    text.AddText(L" world", false);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(text.GetItems().size(), 3u);
    EXPECT_EQ(text.GetConcatenatedItems(), L"Hello world");
    EXPECT_EQ(text.GetDisplayItems(), (std::vector<CStringW>{L"Hello", L" world"}));

    // Passing true replaces every existing item with the one added.
    text.AddText(L"Only", true);
    EXPECT_EQ(text.GetItems().size(), 1u);
    EXPECT_EQ(text.GetConcatenatedItems(), L"Only");
}

TEST(ContentObjectText, CopyClonesValuesAndItemsAndStartsWithoutRunTimeState)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "a.txt", "one|two");
    ContentObjectText source;
    source.SetSource(Txt(CStringW((dir / "a.txt").c_str())));
    source.SetExternalText(false);
    source.SetSeparator(L"|");
    source.SetBeginMarker(L"b");
    source.SetEndMarker(L"e");
    source.SetItemRange(1, 2, 3, 4);
    source.SetRandom(true);
    source.SetStripMarkup(true);
    source.SetBeginMatchCase(true);
    source.SetKeepEnd(true);
    source.SetHoverText(Txt(L"hover"));
    source.SetClickedText(Txt(L"clicked"));
    source.AddText(L"item", false);
    // Loading first gives the source run-time state (loaded text, current item, file time) that
    // the copy is then checked not to have.
    ASSERT_TRUE(source.ReloadExternalText());
    ASSERT_TRUE(source.GetLoadedText());

    // The copy has no loaded text, no current item and a zero file time, yet its flags, writers
    // and random setting match the source.
    ContentObjectText copy(source);
    EXPECT_FALSE(copy.GetLoadedText());
    EXPECT_FALSE(copy.GetCurrentItem());
    EXPECT_EQ(copy.GetFileTime(), 0u);
    EXPECT_EQ(copy.GetFlagsBits(), source.GetFlagsBits());
    EXPECT_EQ(WriteText(copy), WriteText(source));
    EXPECT_EQ(WriteProperties(copy), WriteProperties(source));
    EXPECT_TRUE(copy.IsRandom());
    // GetStartCount reports 2, the second value passed to SetItemRange.
    EXPECT_EQ(copy.GetStartCount(), 2);

    // Changing the copy's item, hover, clicked and source texts must leave the source's texts as
    // they were. This shows that each of them was cloned rather than shared.
    copy.GetItems()[0]->SetText(L"changed");
    copy.GetHoverText()->SetText(L"changed");
    copy.GetClickedText()->SetText(L"changed");
    copy.GetSource()->SetText(L"changed");
    EXPECT_EQ(source.GetConcatenatedItems(), L"item");
    EXPECT_EQ(source.GetHoverText()->GetText(), L"hover");
    EXPECT_EQ(source.GetClickedText()->GetText(), L"clicked");
    EXPECT_NE(source.GetSourceText(), L"changed");
}

// ---- reading and cutting a text file ----------------------------------------------------------

struct CutRow {
    const char* file;
    const wchar_t* begin;
    const wchar_t* end;
    bool beginCase, endCase, keepBegin, keepEnd;
    std::optional<std::array<std::int32_t, 4>> items;
    bool strip;
    const wchar_t* expected;
};

TEST(ContentObjectText, CuttingTable)
{
    using Items = std::array<std::int32_t, 4>;
    const char* marked = "intro [START]body[END] outro";
    // Empty markers keep the whole file, and markers match without regard to case unless their
    // case switch is on. A begin marker that is not found leaves the file uncut. An end marker
    // that is not found keeps everything after the begin marker. The keep switches retain the
    // matched markers. The range rows pin their results as given. The last row, {7,1,0,0}, leaves
    // "abc" uncut.
    const CutRow rows[] = {
        {marked, L"", L"", false, false, false, false, std::nullopt, false, L"intro [START]body[END] outro"},
        {marked, L"[START]", L"[END]", false, false, false, false, std::nullopt, false, L"body"},
        {marked, L"[START]", L"[END]", false, false, true, true, std::nullopt, false, L"[START]body[END]"},
        {marked, L"[start]", L"[end]", false, false, false, false, std::nullopt, false, L"body"},
        {marked, L"[start]", L"[END]", true, false, false, false, std::nullopt, false, L"intro [START]body[END] outro"},
        {marked, L"[START]", L"[end]", false, true, false, false, std::nullopt, false, L"body[END] outro"},
        {marked, L"<missing>", L"[END]", false, false, false, false, std::nullopt, false,
         L"intro [START]body[END] outro"},
        {marked, L"", L"[END]", false, false, false, false, std::nullopt, false, L"intro [START]body"},
        {marked, L"", L"[END]", false, false, false, true, std::nullopt, false, L"intro [START]body[END]"},
        // The end marker is searched after the begin marker only.
        {"[END] a [START] b [END] c", L"[START]", L"[END]", false, false, false, false, std::nullopt, false, L" b "},
        {"l1\nl2\nl3\nl4", L"", L"", false, false, false, false, Items{3, 2, 0, 0}, false, L"l2\nl3\nl4"},
        {"l1\nl2\nl3\nl4", L"", L"", false, false, false, false, Items{0, 0, 3, 2}, false, L"l1\nl2\n"},
        {"l1\nl2\nl3\nl4", L"", L"", false, false, false, false, Items{3, 2, 3, 2}, false, L"l2\n"},
        {"l1\nl2", L"", L"", false, false, false, false, Items{3, 10, 0, 0}, false, L""},
        {"l1\nl2", L"", L"", false, false, false, false, Items{0, 0, 3, 10}, false, L"l1\nl2"},
        {"  alpha beta  gamma delta", L"", L"", false, false, false, false, Items{2, 2, 2, 3}, false, L"beta  gamma "},
        {"a\tb\x7f"
         "cdef",
         L"", L"", false, false, false, false, Items{1, 2, 1, 3}, false,
         L"b\x7f"
         "c"},
        {"head: one two three", L"head:", L"", false, false, false, false, Items{2, 2, 2, 2}, false, L"two "},
        {"x <b>bold</b> text", L"x ", L"", false, false, false, false, std::nullopt, true, L"bold text"},
        {"abc", L"", L"", false, false, false, false, Items{7, 1, 0, 0}, false, L"abc"},
    };
    QvTest::TempDir dir;
    int index = 0;
    for (const CutRow& row : rows) {
        // Each row writes its own file and a fresh object reads it, so no loaded text or file time
        // carries over.
        const auto path = dir / ("cut" + std::to_string(index++) + ".txt");
        QvTest::WriteFile(path, row.file);
        ContentObjectText text;
        text.SetSource(Txt(CStringW(path.c_str())));
        text.SetBeginMarker(row.begin);
        text.SetEndMarker(row.end);
        text.SetBeginMatchCase(row.beginCase);
        text.SetEndMatchCase(row.endCase);
        text.SetKeepBegin(row.keepBegin);
        text.SetKeepEnd(row.keepEnd);
        text.SetStripMarkup(row.strip);
        // Rows without a range keep the object's default. Under that default, the expected texts
        // show no item cut.
        if (row.items) text.SetItemRange((*row.items)[0], (*row.items)[1], (*row.items)[2], (*row.items)[3]);
        ASSERT_TRUE(text.ReloadExternalText()) << row.file;
        ASSERT_TRUE(text.GetLoadedText());
        EXPECT_EQ(text.GetLoadedText()->Str(), row.expected) << "row " << index - 1;
        // With no separator set, the display list is the single cut text, even when the cut left
        // it empty, as in the row whose range runs past a two-line file.
        EXPECT_EQ(text.GetDisplayItems(), std::vector<CStringW>{row.expected}) << "row " << index - 1;
    }
}

TEST(ContentObjectText, FilesAreDecodedByTheirByteOrderMarkOrAsUtf8OrLegacyText)
{
    // Rows cover a UTF-16LE byte order mark, a UTF-8 one, bare valid UTF-8, and bytes that are not
    // valid UTF-8, which fall back to the legacy code page. The first string is given its length
    // of 8 because it contains NUL bytes.
    const struct {
        std::string bytes;
        const wchar_t* expected;
    } rows[] = {
        {std::string("\xFF\xFE"
                     "h\0i\0\xE9\0",
                     8),
         L"hi\u00e9"},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         L"caf\u00e9"},
        {"caf\xC3\xA9", L"caf\u00e9"},
        {"caf\xE9 \x80", L"caf\u00e9 \u20ac"}, // Windows-1252
    };
    QvTest::TempDir dir;
    // The variable is unset for the whole loop, so the legacy row decodes with the default code
    // page that its expected text assumes.
    const QvTest::ScopedEnv codePage("QV_LEGACY_CODEPAGE", std::nullopt);
    for (const auto& row : rows) {
        // The same file name is rewritten per row, but each row reads it with a new object, which
        // has no earlier file time to compare against.
        QvTest::WriteFile(dir / "enc.txt", row.bytes);
        ContentObjectText text;
        text.SetSource(Txt(CStringW((dir / "enc.txt").c_str())));
        ASSERT_TRUE(text.ReloadExternalText());
        EXPECT_EQ(text.GetLoadedText()->Str(), row.expected);
    }
}

TEST(ContentObjectText, ReloadReadsAgainOnlyWhenTheFileChanged)
{
    QvTest::TempDir dir;
    const auto path = dir / "news.txt";
    ContentObjectText text;
    EXPECT_FALSE(text.ReloadExternalText()) << "no path";
    text.SetSource(Txt(L""));
    EXPECT_FALSE(text.ReloadExternalText()) << "empty path";
    text.SetSource(Txt(CStringW(path.c_str())));
    EXPECT_FALSE(text.ReloadExternalText()) << "missing file";
    // A failed load leaves the object empty.
    EXPECT_TRUE(text.IsEmpty());

    QvTest::WriteFile(path, "first");
    ASSERT_TRUE(text.ReloadExternalText());
    EXPECT_EQ(text.GetLoadedText()->Str(), L"first");
    EXPECT_FALSE(text.IsEmpty());
    // A successful read records a non-zero file time. The next call compares against it.
    EXPECT_NE(text.GetFileTime(), 0u);
    EXPECT_FALSE(text.ReloadExternalText()) << "unchanged";

    QvTest::WriteFile(path, "second");
    // The write time is pushed 10 seconds ahead so that the rewrite differs from the first write
    // even on file systems with coarse timestamps.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    ASSERT_TRUE(text.ReloadExternalText());
    EXPECT_EQ(text.GetLoadedText()->Str(), L"second");

    // A file that disappears keeps what was read.
    std::filesystem::remove(path);
    EXPECT_FALSE(text.ReloadExternalText());
    EXPECT_EQ(text.GetLoadedText()->Str(), L"second");
}

TEST(ContentObjectText, LoadedTextEmptinessStripsMarkupOfExternalText)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "tags.txt", "<p></p>");
    for (const bool external : {false, true}) {
        ContentObjectText text;
        text.SetExternalText(external);
        text.SetSource(Txt(CStringW((dir / "tags.txt").c_str())));
        ASSERT_TRUE(text.ReloadExternalText());
        // Markup counts against emptiness only for external text: "<p></p>" makes an external
        // object empty and a plain one non-empty.
        EXPECT_EQ(text.IsEmpty(), external);
    }
}

// ---- items of a separated text --------------------------------------------------------------------

TEST(ContentObjectText, NextItemWalksTheSeparatedTextAndStartsOver)
{
    const struct {
        const wchar_t* text;
        const wchar_t* separator;
        std::vector<const wchar_t*> expected;
    } rows[] = {
        {L"a|b|c", L"|", {L"a|b|c", L"b|c", L"c", L"a|b|c", L"b|c"}},
        {L"a|b|", L"|", {L"a|b|", L"b|", L"a|b|"}},
        {L"a||b", L"||", {L"a||b", L"b", L"a||b"}},
        {L"a|\r\nb", L"|", {L"a|\r\nb", L"\nb", L"a|\r\nb"}},
        {L"a|\nb", L"|", {L"a|\nb", L"b", L"a|\nb"}},
        {L"abc", L"|", {L"abc", L"abc"}},
        {L"a|b", L"", {L"a|b", L"a|b"}},
    };
    // Each step moves past the next separator, and the current item is the whole rest of the text,
    // not one piece. After the last piece the walk starts over at the whole text. A trailing
    // separator yields no empty final item. A newline directly after a separator is skipped, but
    // after "\r\n" only the carriage return goes. Text without the separator, or an empty
    // separator, stays whole.
    for (const auto& row : rows) {
        ContentObjectText text;
        text.AddText(row.text, false);
        text.SetSeparator(row.separator);
        for (const wchar_t* expected : row.expected) {
            text.SelectNextItem();
            EXPECT_EQ(CurrentItem(text), expected) << row.text;
        }
        // After the walk, the display list holds just the current item.
        EXPECT_EQ(text.GetDisplayItems(), std::vector<CStringW>{CStringW(row.expected.back())});
    }
}

TEST(ContentObjectText, NextItemWalksALoadedTextAndTheTextItBegan)
{
    // Same walk over loaded text. Empty pieces between adjacent separators are still stepped
    // through (";;x" goes to ";x" then "x"), while a trailing separator wraps straight back to the
    // start.
    const struct {
        const char* file;
        const wchar_t* separator;
        std::vector<const wchar_t*> expected;
    } rows[] = {
        {"one;two;three", L";", {L"one;two;three", L"two;three", L"three", L"one;two;three"}},
        {"a<>\r\nb<>c<>", L"<>", {L"a<>\r\nb<>c<>", L"\nb<>c<>", L"c<>", L"a<>\r\nb<>c<>"}},
        {";;x", L";", {L";;x", L";x", L"x", L";;x"}},
    };
    QvTest::TempDir dir;
    for (const auto& row : rows) {
        QvTest::WriteFile(dir / "items.txt", row.file);
        ContentObjectText text;
        text.SetSource(Txt(CStringW((dir / "items.txt").c_str())));
        text.SetSeparator(row.separator);
        ASSERT_TRUE(text.ReloadExternalText()) << row.file;
        // Right after a reload, the current item is already the whole loaded text, before any
        // SelectNextItem.
        EXPECT_EQ(CurrentItem(text), row.expected.front()) << row.file;
        for (std::size_t step = 1; step < row.expected.size(); ++step) {
            text.SelectNextItem();
            EXPECT_EQ(CurrentItem(text), row.expected[step]) << row.file << " step " << step;
        }
    }

    // The walk goes on through the items as they were when it began; a
    // changed item shows when it starts over.
    const auto item = Txt(L"a|b|c");
    ContentObjectText text;
    text.AddTextItem(item, false);
    text.SetSeparator(L"|");
    std::vector<std::wstring> seen;
    for (int step = 0; step < 5; ++step) {
        text.SelectNextItem();
        seen.push_back(CurrentItem(text));
        if (step == 0) item->SetText(L"x|y");
    }
    // Three steps go over the old text; the wrap then picks up "x|y" and steps on to "y".
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"a|b|c", L"b|c", L"c", L"x|y", L"y"}));
}

TEST(ContentObjectText, NextItemOverAHugeTextCopiesNothing)
{
    // About 20 MB of items "item0000000|" ... "item1747625|".
    constexpr std::size_t kItemLength = 12;
    // 20 MB divided by 12 bytes gives 1747626 items, the last numbered 1747625.
    constexpr std::size_t kItems = 20 * 1024 * 1024 / kItemLength;
    std::string file;
    file.reserve(kItems * kItemLength);
    char item[16];
    for (std::size_t i = 0; i < kItems; ++i) {
        std::snprintf(item, sizeof item, "item%07zu|", i);
        file += item;
    }
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "huge.txt", file);
    ContentObjectText text;
    text.SetSource(Txt(CStringW((dir / "huge.txt").c_str())));
    text.SetSeparator(L"|");
    ASSERT_TRUE(text.ReloadExternalText());

    // After 200 steps the current item is the remaining kItems - 200 items, each still 12
    // characters with its separator. The test checks that length and the first two items.
    for (int step = 0; step < 200; ++step)
        text.SelectNextItem();
    const std::optional<CStringW> current = text.GetCurrentItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetLength(), static_cast<int>((kItems - 200) * kItemLength));
    EXPECT_EQ(current->Left(24), L"item0000200|item0000201|");
}

TEST(ContentObjectText, NextItemDoesNothingForExternalOrEmptyText)
{
    ContentObjectText external;
    external.SetExternalText(true);
    external.AddText(L"a|b", false);
    external.SetSeparator(L"|");
    // External text has no item walk, so no current item exists after the call.
    external.SelectNextItem();
    EXPECT_FALSE(external.GetCurrentItem());

    ContentObjectText empty;
    empty.SetSeparator(L"|");
    // With no items and no loaded text there is nothing to select.
    empty.SelectNextItem();
    EXPECT_FALSE(empty.GetCurrentItem());
}

TEST(ContentObjectText, RandomItemCanBeAnyItemIncludingTheLast)
{
    // Each answer is an index out of a bound of three: 2 picks "c", 0 the whole text, and 1 "b|c".
    // Five selects use four answers, because the first select takes no random draw.
    ScriptedRandom random({2, 0, 1, 2});
    ContentObjectText text;
    text.AddText(L"a|b|c", false);
    text.SetSeparator(L"|");
    text.SetRandom(true);
    text.SelectNextItem();
    EXPECT_EQ(CurrentItem(text), L"a|b|c") << "the first choice is always the whole text";
    for (const wchar_t* expected : {L"c", L"a|b|c", L"b|c", L"c"}) {
        text.SelectNextItem();
        EXPECT_EQ(CurrentItem(text), expected);
    }
    // Two separators part the text into three items.
    EXPECT_EQ(random.bounds, (std::vector<std::uint32_t>{3, 3, 3, 3}));
}

TEST(ContentObjectText, RandomChoiceCountsTheSeparatorsOfTheCurrentText)
{
    // The single answer 1 is returned on every call.
    ScriptedRandom random({1});
    QvTest::TempDir dir;
    const auto path = dir / "items.txt";
    QvTest::WriteFile(path, "x;y");
    ContentObjectText text;
    text.SetSource(Txt(CStringW(path.c_str())));
    text.SetSeparator(L";");
    text.SetRandom(true);
    ASSERT_TRUE(text.ReloadExternalText());
    EXPECT_EQ(CurrentItem(text), L"x;y");
    text.SelectNextItem();
    // Answer 1 out of a bound of 2 picks the second piece, "y".
    EXPECT_EQ(CurrentItem(text), L"y");

    QvTest::WriteFile(path, "p;q;r;s");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    // The rewrite is pushed 10 seconds ahead, so the reload reads the file again.
    ASSERT_TRUE(text.ReloadExternalText());
    EXPECT_EQ(CurrentItem(text), L"p;q;r;s") << "a new text starts with its first item";
    text.SelectNextItem();
    // The bounds follow the text loaded at each draw: two pieces, then four.
    EXPECT_EQ(random.bounds, (std::vector<std::uint32_t>{2, 4}));

    // Without any separator in the text the whole text stays.
    ContentObjectText single;
    single.AddText(L"alone", false);
    single.SetSeparator(L";");
    single.SetRandom(true);
    single.SelectNextItem();
    single.SelectNextItem();
    EXPECT_EQ(CurrentItem(single), L"alone");
    // Neither select on the separator-free text asks the source, so the list keeps its two earlier
    // entries.
    EXPECT_EQ(random.bounds.size(), 2u);
}

TEST(ContentObjectText, DefaultRandomSourceStaysInRange)
{
    // No ScriptedRandom is installed, so the built-in source runs. Any answer outside the three
    // pieces would add a fourth entry to the set.
    ContentObjectText text;
    text.AddText(L"a|b|c", false);
    text.SetSeparator(L"|");
    text.SetRandom(true);
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i) {
        text.SelectNextItem();
        seen.insert(CurrentItem(text));
    }
    EXPECT_EQ(seen, (std::set<std::wstring>{L"a|b|c", L"b|c", L"c"}));
}

} // namespace
