/*
 * Tests the image, media, browser and branch contents: the lines each writes, its FLAGS bit word,
 * when it counts as empty, how a path visitor walks and rewrites its texts, and how copies and the
 * MediaPart and BrowserPart wrappers duplicate or keep state. Text values come from the Txt and
 * Placeholder helpers. A RecordingVisitor records each path it sees and returns a replacement from
 * its rewrites map. Tables cover the writer rules and the flag words.
 */
#include "Lib/model/ContentObjects.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/TextContent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using QvLib::ContentObjectBranch;
using QvLib::ContentObjectBrowser;
using QvLib::ContentObjectImage;
using QvLib::ContentObjectMedia;
using QvTest::Num;
using QvTest::RecordingVisitor;
using QvTest::Txt;
using QvTest::Written;

// A TextPlaceholder writes as "$name" instead of a quoted string, as the expected "$picture" and
// "$target" lines show.
std::shared_ptr<QvLib::IText> Placeholder(const wchar_t* name)
{
    return std::make_shared<QvLib::TextPlaceholder>(CStringW(name));
}

// Level 1 is the default and gives the two-space indent seen in most expected lines.
template <class Content> std::wstring WriteContent(const Content& content, int level = 1)
{
    return Written([&](std::wostream& out) { content.Write(out, level); });
}

// ---- writers ----------------------------------------------------------------------

TEST(ContentObjectImage, WritesEachPresentValueInItsOrder)
{
    ContentObjectImage image;
    EXPECT_EQ(WriteContent(image), L"");

    image.SetQrCode(Txt(L"https://example.org/?a=\"b\""));
    image.SetHoverImage(Txt(L"hover.png"));
    image.SetSource(Placeholder(L"picture"));
    image.SetClickedImage(Txt(L"clicked.png"));
    EXPECT_EQ(WriteContent(image), L"  BIMAGE $picture\n"
                                   L"  CLICKED_BIMAGE \"clicked.png\"\n"
                                   L"  HOVER_BIMAGE \"hover.png\"\n"
                                   L"  QRCODE \"https://example.org/?a=^\"b^\"\"\n");
}

// The layout's own text is written first at the same level, so level 2 gives "    BIMAGE" after
// it.
TEST(ContentObjectImage, WritesItsLayoutFirstAtTheSameLevel)
{
    ContentObjectImage image;
    image.SetSource(Txt(L"a.png"));
    image.GetImageLayout().GetPosition().SetFromBpos(1);
    image.GetImageLayout().SetBlurDeviation(Num(4));
    const std::wstring layout = Written([&](std::wostream& out) { image.GetImageLayout().Write(out, 2); });
    ASSERT_FALSE(layout.empty());
    EXPECT_EQ(WriteContent(image, 2), layout + L"    BIMAGE \"a.png\"\n");

    // The layout leaves its SVG colour open on the line; BIMAGE follows on it.
    ContentObjectImage svg;
    svg.SetSource(Txt(L"b.svg"));
    svg.GetImageLayout().SetSvgFill(QvTest::Rgb(1, 2, 3));
    // The layout writes an SVG_FILL line with no line end, so BIMAGE, with its own two-space
    // indent, is appended to the same line.
    EXPECT_EQ(WriteContent(svg, 1), L"   SVG_FILL 1 2 3  BIMAGE \"b.svg\"\n");
}

// Without a source nothing is written, even with an event and times set. In these rows MCIEVENT
// appears for 0, 5 and 2 but not for 7 or -1. MCITIME appears only when neither time is zero, and
// it is written with six decimals.
TEST(ContentObjectMedia, WriterTable)
{
    const struct {
        bool source;
        std::int32_t event;
        double start, end;
        const wchar_t* expected;
    } rows[] = {
        {false, 1, 1.5, 2, L""},
        {true, 0, 0, 0, L"  MCIFILE \"v.mp4\"\n  MCIEVENT 0\n"},
        {true, 5, 0, 0, L"  MCIFILE \"v.mp4\"\n  MCIEVENT 5\n"},
        {true, 7, 0, 5, L"  MCIFILE \"v.mp4\"\n"},
        {true, -1, 5, 0, L"  MCIFILE \"v.mp4\"\n"},
        {true, 7, 1.5, 2, L"  MCIFILE \"v.mp4\"\n  MCITIME 1.500000 2.000000\n"},
        {true, 2, -0.25, 10, L"  MCIFILE \"v.mp4\"\n  MCIEVENT 2\n  MCITIME -0.250000 10.000000\n"},
    };
    for (const auto& row : rows) {
        ContentObjectMedia media;
        if (row.source) media.SetSource(Txt(L"v.mp4"));
        media.SetEventKind(row.event);
        media.SetTimes(row.start, row.end);
        EXPECT_EQ(WriteContent(media), row.expected) << row.event << ' ' << row.start << ' ' << row.end;
    }
}

// The browser writes its refresh time only when it is positive (30 and 10, not 0 or -5). IS_GLOBAL
// 1 follows when the browser is global. Unlike media, both lines are written without a source
// (last row).
TEST(ContentObjectBrowser, WriterTable)
{
    const struct {
        bool source;
        std::int32_t refresh;
        bool global;
        const wchar_t* expected;
    } rows[] = {
        {false, 0, false, L""},
        {true, 0, false, L"  BROWSER_URL \"http://example.org/\"\n"},
        {true, 30, false, L"  BROWSER_URL \"http://example.org/\"\n  BROWSER_REFRESH_TIME 30\n"},
        {true, -5, true, L"  BROWSER_URL \"http://example.org/\"\n  IS_GLOBAL 1\n"},
        {false, 10, true, L"  BROWSER_REFRESH_TIME 10\n  IS_GLOBAL 1\n"},
    };
    for (const auto& row : rows) {
        ContentObjectBrowser browser;
        if (row.source) browser.SetSource(Txt(L"http://example.org/"));
        browser.SetRefreshTime(row.refresh);
        browser.SetGlobal(row.global);
        EXPECT_EQ(WriteContent(browser), row.expected);
    }
}

// A branch made by CreateRunTime writes nothing even though it has a source, and contributes no
// FLAGS bits.
TEST(ContentObjectBranch, WritesOnlyAChannelBranchWithASource)
{
    ContentObjectBranch branch;
    EXPECT_EQ(WriteContent(branch), L"");
    branch.SetSource(Placeholder(L"target"));
    EXPECT_EQ(WriteContent(branch), L"  BRANCH $target\n");

    const auto runTime = ContentObjectBranch::CreateRunTime(Txt(L"http://example.org/"));
    EXPECT_TRUE(runTime->IsRunTime());
    EXPECT_EQ(WriteContent(*runTime), L"");
    EXPECT_EQ(runTime->GetFlagsBits(), 0u);
}

// ---- FLAGS bits ---------------------------------------------------------------------

TEST(ContentObjects, FlagsBitsTable)
{
    // Each row builds its content inside a lambda, so each word comes from a fresh object.
    // Clearing the image's path marker and walk flag turns 0x40 into 0x20000, so clearing a
    // setting can set a bit. For the branch, 0x200 drops out of the default 0x300 once its walk
    // flag is cleared. Media play value 2 adds no bit, and the browser always gives 0.
    const struct {
        const char* what;
        std::function<std::uint32_t()> bits;
        std::uint32_t expected;
    } rows[] = {
        {"default image", [] { return ContentObjectImage().GetFlagsBits(); }, 0x40},
        {"image without marker, walk clear",
         [] {
             ContentObjectImage c;
             c.SetPathMarker(false);
             c.SetWalkFlag(false);
             return c.GetFlagsBits();
         },
         0x20000},
        {"default media", [] { return ContentObjectMedia().GetFlagsBits(); }, 0x80},
        {"media, every bit",
         [] {
             ContentObjectMedia c;
             c.SetWalkFlag(false);
             c.SetKeepQuery(true);
             c.SetPlayValue(1);
             c.SetMediaFlag1(true);
             c.SetMediaFlag2(true);
             return c.GetFlagsBits();
         },
         0x80 | 0x40000 | 0x80000 | 0x1 | 0x400000 | 0x800000},
        {"media play value 2 is not clickable",
         [] {
             ContentObjectMedia c;
             c.SetPathMarker(false);
             c.SetPlayValue(2);
             return c.GetFlagsBits();
         },
         0},
        {"default branch", [] { return ContentObjectBranch().GetFlagsBits(); }, 0x300},
        {"branch with its two flags, walk clear",
         [] {
             ContentObjectBranch c;
             c.SetWalkFlag(false);
             c.SetBranchFlag10(true);
             c.SetBranchFlag400(true);
             return c.GetFlagsBits();
         },
         0x100 | 0x10 | 0x400},
        {"browser", [] { return ContentObjectBrowser().GetFlagsBits(); }, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.bits(), row.expected) << row.what;
}

// What a reader sets from a FLAGS word the writer gives back: each content
// keeps exactly its own bits of any word.
TEST(ContentObjects, FlagsBitsReadBackFromAnyWord)
{
    // Each mask is every bit the content owns. The text content owns seven bits, and the browser
    // owns none.
    const struct {
        const char* what;
        std::function<std::unique_ptr<QvLib::BaseContentObject>()> make;
        std::uint32_t mask;
    } contents[] = {
        {"text", [] { return std::make_unique<QvLib::ContentObjectText>(); },
         0x20 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000},
        {"image", [] { return std::make_unique<ContentObjectImage>(); }, 0x40 | 0x20000},
        {"media", [] { return std::make_unique<ContentObjectMedia>(); },
         0x1 | 0x80 | 0x40000 | 0x80000 | 0x400000 | 0x800000},
        {"branch", [] { return std::make_unique<ContentObjectBranch>(); }, 0x10 | 0x100 | 0x200 | 0x400},
        {"browser", [] { return std::make_unique<ContentObjectBrowser>(); }, 0},
    };
    // 0x4000000 lies outside every mask, so it must always read back as 0. 0x1 belongs only to
    // media and 0x10000 only to text.
    const std::uint32_t words[] = {0, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA, 0x3F000F, 0x1, 0x10000, 0x4000000};
    for (const auto& content : contents) {
        for (const std::uint32_t word : words) {
            const auto read = content.make();
            read->SetFromFlagsBits(word);
            // For example, the branch mask is 0x710, and 0x55555555 & 0x710 gives 0x510, so 0x510
            // is what the branch must give back.
            EXPECT_EQ(read->GetFlagsBits(), word & content.mask) << content.what << " from 0x" << std::hex << word;
        }
    }
}

// ---- emptiness ---------------------------------------------------------------------------

TEST(ContentObjects, EmptinessFollowsTheSourceOrTheQrCode)
{
    // An empty source text counts the same as no source.
    ContentObjectMedia media;
    EXPECT_TRUE(media.IsEmpty());
    media.SetSource(Txt(L""));
    EXPECT_TRUE(media.IsEmpty());
    media.SetSource(Txt(L"a.mp4"));
    EXPECT_FALSE(media.IsEmpty());

    // For an image, a non-empty QR code alone is enough to make it non-empty while no source is
    // set.
    ContentObjectImage image;
    EXPECT_TRUE(image.IsEmpty());
    image.SetQrCode(Txt(L""));
    EXPECT_TRUE(image.IsEmpty());
    image.SetQrCode(Txt(L"code"));
    EXPECT_FALSE(image.IsEmpty());
    // A present BIMAGE answers, even when empty and a QR code is there.
    image.SetSource(Txt(L""));
    EXPECT_TRUE(image.IsEmpty());
}

// ---- paths ---------------------------------------------------------------------------------

TEST(ContentObjects, PathWalkSplitsTheQueryAndPutsItBackAfterTheReplacement)
{
    // The query is split off at the first '?', so "x=?" stays in the query and the visitor sees
    // only the path. The third argument decides whether a replacement is written back. With false
    // the text is unchanged. With true the replacement gets the query appended again.
    ContentObjectMedia media;
    media.SetSource(Txt(L"video\\clip.mp4?start=5&x=?"));
    media.SetPathMarker(false);
    RecordingVisitor visitor;
    visitor.rewrites[L"video\\clip.mp4"] = L"/cache/clip.mp4";

    media.ApplyToPaths(&visitor, false, false);
    EXPECT_EQ(visitor.seen, std::vector<std::wstring>{L"video\\clip.mp4"});
    // The marker passed to the visitor follows the content's path marker, which was cleared above.
    EXPECT_EQ(visitor.markers, std::vector<bool>{false});
    EXPECT_EQ(media.GetSourceText(), L"video\\clip.mp4?start=5&x=?") << "no rewrite asked";

    media.ApplyToPaths(&visitor, false, true);
    EXPECT_EQ(media.GetSourceText(), L"/cache/clip.mp4?start=5&x=?");
}

TEST(ContentObjects, PathWalkSkipsPlaceholdersEmptyValuesAndUnmarkedContents)
{
    RecordingVisitor visitor;
    // This rewrite must never be used: bracketed text is not visited at all.
    visitor.rewrites[L"[var]"] = L"never";

    ContentObjectBranch placeholder;
    placeholder.SetSource(Txt(L"[var]"));
    placeholder.ApplyToPaths(&visitor, false, true);
    ContentObjectBranch empty;
    empty.SetSource(Txt(L""));
    empty.ApplyToPaths(&visitor, false, true);
    ContentObjectBranch none;
    none.ApplyToPaths(&visitor, false, true);
    // A null visitor must be accepted without visiting anything.
    none.ApplyToPaths(nullptr, false, true);
    EXPECT_TRUE(visitor.seen.empty());
    EXPECT_EQ(placeholder.GetSourceText(), L"[var]");

    ContentObjectBranch unmarked;
    unmarked.SetSource(Txt(L"a.exe"));
    unmarked.SetWalkFlag(false);
    // The second argument limits the walk to contents whose walk flag is set, so this cleared
    // content is skipped with true and visited with false.
    unmarked.ApplyToPaths(&visitor, true, false);
    EXPECT_TRUE(visitor.seen.empty()) << "a walk of marked contents skips it";
    unmarked.ApplyToPaths(&visitor, false, false);
    EXPECT_EQ(visitor.seen, std::vector<std::wstring>{L"a.exe"});
}

TEST(ContentObjectImage, PathWalkVisitsSourceClickedHoverButNeverTheQrCode)
{
    ContentObjectImage image;
    image.SetSource(Txt(L"main.png"));
    image.SetHoverImage(Txt(L"hover.png"));
    image.SetClickedImage(Txt(L"clicked.png"));
    image.SetQrCode(Txt(L"qr.png"));
    RecordingVisitor visitor;
    visitor.rewrites[L"hover.png"] = L"/cache/hover.png";
    // The visits go source, clicked, hover, and the QR code is neither visited nor rewritten. Only
    // hover has a rewrite, so the other texts keep their values.
    image.ApplyToPaths(&visitor, true, true);
    EXPECT_EQ(visitor.seen, (std::vector<std::wstring>{L"main.png", L"clicked.png", L"hover.png"}));
    EXPECT_EQ(visitor.markers, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(image.GetHoverImage()->GetText(), L"/cache/hover.png");
    EXPECT_EQ(image.GetQrCode()->GetText(), L"qr.png");
}

// Each row first stores the query "stale" from an old source, so an empty result proves
// StoreUrlQuery cleared it. The query is the text after the first '?'. It is empty when there is
// nothing after the '?', no '?' at all, keep-query is set, or the source is empty or missing. The
// source text itself is never trimmed.
TEST(ContentObjectMedia, StoreUrlQueryTable)
{
    const struct {
        const wchar_t* source; // null: no source
        bool keepQuery;
        const wchar_t* query;
    } rows[] = {
        {L"clip.mp4?t=5&u=?", false, L"t=5&u=?"},
        {L"clip.mp4?", false, L""},
        {L"clip.mp4", false, L""},
        {L"clip.mp4?t=5", true, L""},
        {L"", false, L""},
        {nullptr, false, L""},
    };
    for (const auto& row : rows) {
        ContentObjectMedia media;
        media.SetSource(Txt(L"old.mp4?stale"));
        media.StoreUrlQuery();
        ASSERT_EQ(media.GetQuery(), L"stale");
        media.SetSource(row.source ? Txt(row.source) : nullptr);
        media.SetKeepQuery(row.keepQuery);
        media.StoreUrlQuery();
        EXPECT_EQ(media.GetQuery(), row.query) << (row.source ? row.source : L"(none)");
        if (row.source) {
            EXPECT_EQ(media.GetSourceText(), row.source) << "the source stays as it is";
        }
    }
}

// ---- copies ----------------------------------------------------------------------------------

TEST(ContentObjectImage, CopyClonesTheValuesAndSharesTheLayoutValues)
{
    ContentObjectImage source;
    source.SetSource(Txt(L"a.png"));
    source.SetHoverImage(Txt(L"h.png"));
    source.SetClickedImage(Txt(L"c.png"));
    source.SetQrCode(Txt(L"q"));
    source.SetPathMarker(false);
    source.SetWalkFlag(false);
    source.SetGlobal(true);
    source.SetChannelMapFlag(true);
    source.GetImageLayout().GetPosition().SetSizeMode(IMAGE_CROP, true);
    const auto blur = Num(3);
    source.GetImageLayout().SetBlurDeviation(blur);

    ContentObjectImage copy(source);
    EXPECT_FALSE(copy.GetPathMarker());
    EXPECT_FALSE(copy.GetWalkFlag());
    EXPECT_TRUE(copy.IsGlobal());
    EXPECT_TRUE(copy.GetChannelMapFlag());
    EXPECT_EQ(copy.GetImageLayout().GetBlurDeviation(), blur) << "the layout's values are shared";
    EXPECT_TRUE(copy.GetImageLayout().GetPosition().IsCrop());

    const std::function<std::shared_ptr<QvLib::IText>(const ContentObjectImage&)> values[] = {
        [](const ContentObjectImage& c) { return c.GetSource(); },
        [](const ContentObjectImage& c) { return c.GetHoverImage(); },
        [](const ContentObjectImage& c) { return c.GetClickedImage(); },
        [](const ContentObjectImage& c) { return c.GetQrCode(); },
    };
    // For each text, a change made through the copy must leave the source's text as it was.
    for (const auto& value : values) {
        ASSERT_NE(value(copy), value(source));
        const CStringW before = value(source)->GetText();
        value(copy)->SetText(L"changed");
        EXPECT_EQ(value(source)->GetText(), before);
    }
}

// The copy keeps the event, play value, times and flag word, but starts with an empty query even
// though the source stored "x=1". Its source text is a separate object.
TEST(ContentObjectMedia, CopyKeepsEverythingButTheQuery)
{
    ContentObjectMedia source;
    source.SetSource(Txt(L"a.mp4?x=1"));
    source.StoreUrlQuery();
    source.SetEventKind(3);
    source.SetPlayValue(1);
    source.SetTimes(1.5, 2.5);
    source.SetMediaFlag1(true);
    source.SetMediaFlag2(true);
    source.SetKeepQuery(true);

    const ContentObjectMedia copy(source);
    EXPECT_EQ(copy.GetQuery(), L"");
    EXPECT_EQ(copy.GetEventKind(), 3);
    EXPECT_EQ(copy.GetPlayValue(), 1);
    EXPECT_EQ(copy.GetStartTime(), 1.5);
    EXPECT_EQ(copy.GetEndTime(), 2.5);
    EXPECT_EQ(copy.GetFlagsBits(), source.GetFlagsBits());
    copy.GetSource()->SetText(L"b.mp4");
    EXPECT_EQ(source.GetSourceText(), L"a.mp4?x=1");
}

// Copying a MediaPart clones its content and resets the duration from 42 to 0. GetFileName reads
// the content's source text and gives "" when there is no content, no source or an empty source.
// The original part holds the pointer it was given, so the change at the end reaches it.
TEST(MediaPart, CopyMakesANewContentAndForgetsTheDuration)
{
    auto content = std::make_shared<ContentObjectMedia>();
    content->SetSource(Txt(L"a.mp4"));
    MediaPart part(content);
    part.SetDuration(42);
    EXPECT_EQ(part.GetFileName(), L"a.mp4");

    const MediaPart copy(part);
    EXPECT_NE(copy.GetContent(), content);
    EXPECT_EQ(copy.GetDuration(), 0u);
    copy.GetContent()->GetSource()->SetText(L"b.mp4");
    EXPECT_EQ(part.GetFileName(), L"a.mp4");
    EXPECT_EQ(copy.GetFileName(), L"b.mp4");

    EXPECT_EQ(MediaPart().GetFileName(), L"");
    EXPECT_EQ(MediaPart(std::make_shared<ContentObjectMedia>()).GetFileName(), L"");
    content->SetSource(Txt(L""));
    EXPECT_EQ(part.GetFileName(), L"");
}

// The copy clones the content, keeping the refresh time 9. Copying a part without content stays
// without content.
TEST(BrowserPart, CopyMakesANewContent)
{
    auto content = std::make_shared<ContentObjectBrowser>();
    content->SetSource(Txt(L"http://a/"));
    content->SetRefreshTime(9);
    const BrowserPart part(content);
    const BrowserPart copy(part);
    ASSERT_NE(copy.GetContent(), content);
    EXPECT_EQ(copy.GetContent()->GetRefreshTime(), 9);
    copy.GetContent()->GetSource()->SetText(L"http://b/");
    EXPECT_EQ(content->GetSourceText(), L"http://a/");
    EXPECT_FALSE(BrowserPart(BrowserPart()).GetContent());
}

// A copy keeps both the run-time kind and a channel branch's own flag.
TEST(ContentObjectBranch, CopyKeepsTheRunTimeFlag)
{
    const auto runTime = ContentObjectBranch::CreateRunTime(Txt(L"x"));
    EXPECT_TRUE(ContentObjectBranch(*runTime).IsRunTime());
    ContentObjectBranch channel;
    channel.SetBranchFlag10(true);
    const ContentObjectBranch copy(channel);
    EXPECT_FALSE(copy.IsRunTime());
    EXPECT_TRUE(copy.GetBranchFlag10());
}

} // namespace
