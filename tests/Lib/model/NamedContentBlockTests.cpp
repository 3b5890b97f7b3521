/*
 * Checks ContentObject, a named block holding optional image, media, text and browser contents.
 * The tests cover how it writes itself between CONTENT_BEGIN and CONTENT_END, when it counts as
 * having no empty part, and how it matches keyword and name. They also cover which paths it hands
 * to a visitor and how a copy duplicates each content. The helpers set a source only when one is
 * given, so nullptr and an empty string test different cases.
 */
#include "Lib/model/NamedContentBlock.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using QvLib::ContentObject;
using QvLib::ContentObjectBrowser;
using QvLib::ContentObjectImage;
using QvLib::ContentObjectMedia;
using QvLib::ContentObjectText;
using QvTest::Txt;
using QvTest::Written;

// Written collects what the callback streams into one string; each level indents by two spaces,
// and the lines inside the block sit one level deeper.
std::wstring WriteBlock(const ContentObject& block, int level = 1)
{
    return Written([&](std::wostream& out) { block.Write(out, level); });
}

std::shared_ptr<ContentObjectImage> Image(const wchar_t* source)
{
    auto image = std::make_shared<ContentObjectImage>();
    if (source) image->SetSource(Txt(source));
    return image;
}

std::shared_ptr<ContentObjectMedia> Media(const wchar_t* source)
{
    auto media = std::make_shared<ContentObjectMedia>();
    if (source) media->SetSource(Txt(source));
    return media;
}

std::shared_ptr<ContentObjectBrowser> Browser(const wchar_t* source)
{
    auto browser = std::make_shared<ContentObjectBrowser>();
    if (source) browser->SetSource(Txt(source));
    return browser;
}

std::shared_ptr<ContentObjectText> TextContent(const wchar_t* path, const wchar_t* item)
{
    auto text = std::make_shared<ContentObjectText>();
    if (path) text->SetSource(Txt(path));
    if (item) text->AddText(item, false);
    return text;
}

// With no name nothing appears between the markers; a name is quoted and each quote inside it is
// written as ^".
TEST(ContentObject, BlockWithOnlyANameWritesNoFlags)
{
    ContentObject block;
    EXPECT_EQ(WriteBlock(block), L"  CONTENT_BEGIN \n  CONTENT_END \n");
    block.SetName(CStringW(L"Weather \"today\""));
    EXPECT_EQ(WriteBlock(block), L"  CONTENT_BEGIN \n    NAME \"Weather ^\"today^\"\"\n  CONTENT_END \n");
}

// After NAME and KEYWORD, each content writes a FLAGS line before its own lines, in the order
// image, media, text, browser; the browser writes none.
TEST(ContentObject, WritesEveryContentWithTheRunningFlagsWord)
{
    ContentObject block;
    block.SetName(CStringW(L"news"));
    block.SetKeyword(CStringW(L"top"));
    block.SetImageContent(Image(L"a.png"));
    auto media = Media(L"v.mp4");
    media->SetEventKind(7);
    media->SetPathMarker(false);
    block.SetMediaContent(media);
    auto text = TextContent(L"t.txt", L"Hi");
    text->SetSeparator(L"|");
    block.SetTextContent(text);
    block.SetBrowserContent(Browser(L"http://x/"));

    EXPECT_EQ(WriteBlock(block, 0), L"CONTENT_BEGIN \n"
                                    L"  NAME \"news\"\n"
                                    L"  KEYWORD \"top\"\n"
                                    L"  FLAGS 64\n"
                                    L"  BIMAGE \"a.png\"\n"
                                    L"  FLAGS 64\n"
                                    L"  MCIFILE \"v.mp4\"\n"
                                    L"  FLAGS 12384\n" // 0x40 | 0x20 | 0x1000 | 0x2000
                                    L"  SEPARATOR \"|\" \n"
                                    L"  TEXTPATH \"t.txt\"\n"
                                    L"  TEXT \"Hi\"\n"
                                    L"  BROWSER_URL \"http://x/\"\n"
                                    L"CONTENT_END \n");
}

// The image's word is zero here, so BIMAGE follows CONTENT_BEGIN directly, while the text's
// settings give a non-zero word that is written.
TEST(ContentObject, FlagsLineAppearsOnlyOnceTheWordIsNotZero)
{
    ContentObject block;
    auto image = Image(L"a.png");
    image->SetPathMarker(false); // adds nothing
    block.SetImageContent(image);
    auto text = TextContent(nullptr, L"x");
    text->SetPathMarker(false);
    text->SetBeginMatchCase(true);
    text->SetEndMatchCase(true);
    text->SetKeepEnd(true);
    block.SetTextContent(text);
    EXPECT_EQ(WriteBlock(block, 0), L"CONTENT_BEGIN \n"
                                    L"  BIMAGE \"a.png\"\n"
                                    L"  FLAGS 32768\n"
                                    L"  TEXT \"x\"\n"
                                    L"CONTENT_END \n");
}

// True with no content or with contents that carry a source. An image, media or browser with an
// absent or empty source makes it false, as does a text with no path, an empty path or any item.
// One empty part among full ones is enough to make it false.
TEST(ContentObject, HasNoEmptyPartTable)
{
    const struct {
        const char* what;
        std::function<void(ContentObject&)> fill;
        bool expected;
    } rows[] = {
        {"no content", [](ContentObject&) {}, true},
        {"image with a source", [](ContentObject& b) { b.SetImageContent(Image(L"a.png")); }, true},
        {"image with an empty BIMAGE", [](ContentObject& b) { b.SetImageContent(Image(L"")); }, false},
        {"image without BIMAGE", [](ContentObject& b) { b.SetImageContent(Image(nullptr)); }, false},
        {"empty media", [](ContentObject& b) { b.SetMediaContent(Media(nullptr)); }, false},
        {"media", [](ContentObject& b) { b.SetMediaContent(Media(L"v.mp4")); }, true},
        {"empty browser", [](ContentObject& b) { b.SetBrowserContent(Browser(L"")); }, false},
        {"browser", [](ContentObject& b) { b.SetBrowserContent(Browser(L"http://x/")); }, true},
        {"text file path, no items", [](ContentObject& b) { b.SetTextContent(TextContent(L"t.txt", nullptr)); }, true},
        {"text without path", [](ContentObject& b) { b.SetTextContent(TextContent(nullptr, nullptr)); }, false},
        {"text with an empty path", [](ContentObject& b) { b.SetTextContent(TextContent(L"", nullptr)); }, false},
        {"text with an item", [](ContentObject& b) { b.SetTextContent(TextContent(L"t.txt", L"Hi")); }, false},
        {"media and empty browser",
         [](ContentObject& b) {
             b.SetMediaContent(Media(L"v.mp4"));
             b.SetBrowserContent(Browser(nullptr));
         },
         false},
    };
    for (const auto& row : rows) {
        ContentObject block;
        row.fill(block);
        EXPECT_EQ(block.HasNoEmptyPart(), row.expected) << row.what;
    }
}

// Keywords match exactly and by case, names match without case, also for ß, and an unset keyword
// or name matches nothing, not even an empty query.
TEST(ContentObject, LooksUpByExactKeywordAndByNameWithoutCase)
{
    ContentObject block;
    EXPECT_FALSE(block.KeywordEquals(L""));
    EXPECT_FALSE(block.NameEqualsNoCase(L""));
    block.SetKeyword(CStringW(L"Sports"));
    block.SetName(CStringW(L"Straße"));
    EXPECT_TRUE(block.KeywordEquals(L"Sports"));
    EXPECT_FALSE(block.KeywordEquals(L"sports"));
    EXPECT_TRUE(block.NameEqualsNoCase(L"STRAßE"));
    EXPECT_TRUE(block.NameEqualsNoCase(L"straße"));
    EXPECT_FALSE(block.NameEqualsNoCase(L"Strasse "));
}

// The visitor sees the image, media and text sources in that order whatever order they were set
// in, never the browser's, and a rewrite it returns replaces the text's source.
TEST(ContentObject, PathWalkVisitsImageMediaAndTextButNotTheBrowser)
{
    ContentObject block;
    block.SetBrowserContent(Browser(L"http://x/"));
    block.SetTextContent(TextContent(L"t.txt", nullptr));
    block.SetMediaContent(Media(L"v.mp4"));
    block.SetImageContent(Image(L"a.png"));
    QvTest::RecordingVisitor visitor;
    visitor.rewrites[L"t.txt"] = L"/cache/t.txt";
    block.ApplyToPaths(&visitor, false, true);
    EXPECT_EQ(visitor.seen, (std::vector<std::wstring>{L"a.png", L"v.mp4", L"t.txt"}));
    EXPECT_EQ(block.GetTextContent()->GetSourceText(), L"/cache/t.txt");
}

// Without an image the code is 0; otherwise it is the value SetFromBpos stored in the image's
// position.
TEST(ContentObject, BackgroundPositionCodeComesFromTheImage)
{
    ContentObject block;
    EXPECT_EQ(block.GetBackgroundPositionCode(), 0);
    auto image = Image(L"a.png");
    image->GetImageLayout().GetPosition().SetFromBpos(6);
    block.SetImageContent(image);
    EXPECT_EQ(block.GetBackgroundPositionCode(), 6);
}

// The copy writes the same text but owns new contents, so edits to its image source or text items
// leave "a.png" and "Hi" in the source.
TEST(ContentObject, CopyMakesNewContentsAndKeepsNameAndKeyword)
{
    ContentObject source;
    source.SetName(CStringW(L"n"));
    source.SetKeyword(CStringW(L"k"));
    source.SetImageContent(Image(L"a.png"));
    source.SetMediaContent(Media(L"v.mp4"));
    source.SetTextContent(TextContent(L"t.txt", L"Hi"));
    source.SetBrowserContent(Browser(L"http://x/"));

    const ContentObject copy(source);
    EXPECT_EQ(WriteBlock(copy), WriteBlock(source));
    EXPECT_NE(copy.GetImageContent(), source.GetImageContent());
    EXPECT_NE(copy.GetMediaContent(), source.GetMediaContent());
    EXPECT_NE(copy.GetTextContent(), source.GetTextContent());
    EXPECT_NE(copy.GetBrowserContent(), source.GetBrowserContent());
    copy.GetImageContent()->GetSource()->SetText(L"b.png");
    copy.GetTextContent()->AddText(L"changed", true);
    EXPECT_EQ(source.GetImageContent()->GetSourceText(), L"a.png");
    EXPECT_EQ(source.GetTextContent()->GetConcatenatedItems(), L"Hi");

    // The extra parentheses make this a variable built from a temporary, not a function
    // declaration; a copy of an empty block keeps name and text content empty.
    const ContentObject empty((ContentObject()));
    EXPECT_FALSE(empty.GetName());
    EXPECT_FALSE(empty.GetTextContent());
}

} // namespace
