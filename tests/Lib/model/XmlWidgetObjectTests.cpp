/*
 * Tests a widget object that shows the field values of one element of an XmlWidget, chosen by its
 * offset. RefreshValues updates at most one changed value per call and reports whether it changed
 * one. Branch targets taken from feed data are filtered and the drops logged. Rich text goes
 * through an HTML converter with the design's style applied. Write emits the definition lines, and
 * a copy takes only the definition. The fixture writes a JSON array to a temp file and binds a
 * refreshed widget that maps five fields under their own names.
 */
#include "Lib/model/XmlWidgetObject.h"

#include "Lib/model/DesignManager.h"
#include "Lib/model/XmlWidget.h"

#include "DesignTestSupport.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <string>

using namespace QvLib;
using QvTest::Written;

namespace {

// A widget over a JSON file whose items carry the fields of the test.
class WidgetObject : public testing::Test {
protected:
    std::shared_ptr<XmlWidget> Widget(const std::string& items)
    {
        // Every call overwrites the same items.json. The widget is refreshed before it is
        // returned, so its elements already exist when a test binds it with SetWidget.
        const auto path = m_dir / "items.json";
        QvTest::WriteFile(path, items);
        auto widget = std::make_shared<XmlWidget>();
        widget->SetFeedIsJson(true);
        widget->SetRootPath(CStringW(L"$[*]"));
        for (const wchar_t* field : {L"text", L"image", L"link", L"time", L"qr"})
            widget->SetMapping(CStringW(field), CStringW(field));
        widget->SetFeed(std::make_shared<Text>(CStringW(path.wstring())));
        widget->Refresh();
        return widget;
    }

    // Brackets each run's text so run boundaries show: "[]" is one empty run, and "(none)" means
    // no document at all.
    static std::wstring Runs(const TextDocument* document)
    {
        if (!document) return L"(none)";
        std::wstring out;
        for (const auto& paragraph : document->GetParagraphs())
            for (const auto& run : paragraph->GetRuns())
                out += L"[" + run->text.Str() + L"]";
        return out;
    }

    QvTest::TempDir m_dir;
};

TEST_F(WidgetObject, RefreshTakesOneChangedValueAtATime)
{
    XmlWidgetObject object;
    object.SetTextElement(CStringW(L"text"));
    object.SetImageElement(CStringW(L"image"));
    object.SetBranchElement(CStringW(L"link"));
    object.SetTimeElement(CStringW(L"time"));
    // With no widget bound there is nothing to read, so no value changes.
    EXPECT_FALSE(object.RefreshValues()); // no widget

    object.SetWidget(Widget(R"([{"text":"A &amp; <b>B</b>","image":"a.jpg","link":"Next slide","time":"12:00"},
                                {"text":"C","image":"c.jpg"}])"));
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetTextValue(), L"A & B"); // mode 1: entities decoded, tags stripped
    // The image is still empty after the first true result: only the text changed on that call.
    // The next three calls take the image, the branch and the time, in that order.
    EXPECT_EQ(object.GetImageValue(), L"");
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetImageValue(), L"a.jpg");
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetBranchValue(), L"Next slide");
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetTimeValue(), L"12:00");
    // All four values now match the element, so nothing is left to change.
    EXPECT_FALSE(object.RefreshValues());

    // The offset reaches the next element; the values follow it.
    object.SetOffset(1);
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetTextValue(), L"C");
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetImageValue(), L"c.jpg");
    EXPECT_TRUE(object.RefreshValues());
    // Clearing a value counts as a change: the branch goes from "Next slide" to empty because the
    // second element has no link.
    EXPECT_EQ(object.GetBranchValue(), L"");
    EXPECT_TRUE(object.RefreshValues());
    // The fourth true result above cleared the time, which the second element also lacks.
    EXPECT_FALSE(object.RefreshValues());
}

TEST_F(WidgetObject, QrCodeFieldFillsTheImageValue)
{
    XmlWidgetObject object;
    object.SetQrCodeElement(CStringW(L"qr"));
    object.SetWidget(Widget(R"([{"qr":"http://example.org/q"}])"));
    EXPECT_TRUE(object.RefreshValues());
    // The QR code field is reported through the image value, while the element name stays readable
    // through its own getter.
    EXPECT_EQ(object.GetImageValue(), L"http://example.org/q");
    EXPECT_EQ(object.GetQrCodeElement(), L"qr");
}

TEST_F(WidgetObject, BranchTargetsFromFeedDataAreFiltered)
{
    QvTest::CapturingLog log;
    XmlWidgetObject object;
    object.SetBranchElement(CStringW(L"link"));
    object.SetWidget(Widget(R"([{"link":"file:///etc/passwd"},{"link":"https://example.org/a"},{"link":"..\\x.chn"}])"));
    EXPECT_TRUE(object.RefreshValues());
    // The file URL is dropped instead of shown, and the drop is logged once.
    EXPECT_EQ(object.GetBranchValue(), L"");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "XmlWidgetObject: target from feed data dropped: file:///etc/passwd");
    // Logged once, not on every refresh or every question.
    EXPECT_FALSE(object.RefreshValues());
    EXPECT_EQ(object.GetBranchValue(), L"");
    EXPECT_EQ(log.lines.size(), 1u);

    object.SetOffset(1);
    EXPECT_TRUE(object.RefreshValues());
    // An https URL passes the filter unchanged.
    EXPECT_EQ(object.GetBranchValue(), L"https://example.org/a");
    object.SetOffset(2);
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetBranchValue(), L"");
    // The relative path with a parent step is also dropped, which adds the second log line.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(WidgetObject, RichTextGoesThroughTheHtmlConverterWithFilteredLinks)
{
    QvTest::CapturingLog log;
    auto design = std::make_shared<DesignManager>();
    design->EnsureOwnDesign().GetStyle().letterCase = 1; // upper
    design->EnsureOwnDesign().GetStyle().verticalJustify = 2;
    XmlWidgetObject object;
    object.SetDesign(design);
    // Mode 2 keeps the markup in the text value, as the next check shows, and leaves the
    // conversion to UpdateText.
    object.SetTextMode(2);
    object.SetTextElement(CStringW(L"text"));
    object.SetWidget(Widget(
        R"([{"text":"<p>one <a href=\"Sports\">two</a> <a href=\"file:///etc/passwd\">three</a></p>"}])"));
    ASSERT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetTextValue(), L"<p>one <a href=\"Sports\">two</a> <a href=\"file:///etc/passwd\">three</a></p>");
    EXPECT_FALSE(object.IsEmpty());

    object.UpdateText();
    const TextDocument* document = object.GetDocument(0, false);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->verticalJustification, 2);
    // The design's upper letter case is applied to the converted runs, and its vertical
    // justification reaches the document.
    EXPECT_EQ(document->GetPlainText(), L"ONE TWO THREE");
    std::vector<std::wstring> links;
    for (const auto& paragraph : document->GetParagraphs())
        for (const auto& run : paragraph->GetRuns())
            if (run->hasLink) links.push_back(run->linkTarget.Str());
    // Of the two links, only the plain target survives; the file URL loses its link but keeps its
    // text "THREE".
    EXPECT_EQ(links, std::vector<std::wstring>{L"Sports"});
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"XmlWidgetObject: target from feed data dropped: file:///etc/passwd"});

    // Rich text is converted anew each time.
    object.UpdateText();
    EXPECT_NE(object.GetDocument(0, false), nullptr);
    EXPECT_EQ(object.GetDocument(0, false)->GetPlainText(), L"ONE TWO THREE");
}

TEST_F(WidgetObject, PlainTextKeepsOneRunAndEmptinessFollowsTheMode)
{
    XmlWidgetObject object;
    object.SetTextElement(CStringW(L"text"));
    object.SetWidget(Widget(R"([{"text":"first"},{"text":"<br/>"}])"));
    object.RefreshValues();
    object.UpdateText();
    EXPECT_EQ(Runs(object.GetDocument(0, false)), L"[first]");
    object.SetOffset(1);
    object.RefreshValues(); // mode 1 strips the tag: nothing is left
    EXPECT_TRUE(object.IsEmpty());
    object.UpdateText();
    // An empty value still gives a document with one empty run, not no document.
    EXPECT_EQ(Runs(object.GetDocument(0, false)), L"[]");

    object.SetTextMode(2);
    // Switching the mode makes the raw value differ from the stripped one, so the refresh counts
    // it as a change.
    EXPECT_TRUE(object.RefreshValues());
    EXPECT_EQ(object.GetTextValue(), L"<br/>");
    EXPECT_TRUE(object.IsEmpty()); // only markup
    EXPECT_TRUE(object.HasExternalText());
    EXPECT_FALSE(object.AreTextItemsValid());
}

TEST(XmlWidgetObject, WritesItsLines)
{
    XmlWidgetObject bare;
    bare.SetWidgetName(CStringW(L"news"));
    // Each indent level is two spaces. Only the widget name and the offset are written when no
    // elements are set.
    EXPECT_EQ(Written([&](std::wostream& out) { bare.Write(out, 2); }),
              L"    USE_WIDGET \"news\"\n"
              L"    XML_OFFSET 0\n");

    XmlWidgetObject object;
    object.SetWidgetName(CStringW(L"the \"news\""));
    object.SetOffset(3);
    object.SetTextElement(CStringW(L"title"));
    object.SetImageElement(CStringW(L"image"));
    object.SetBranchElement(CStringW(L"link"));
    object.SetTimeElement(CStringW(L"time"));
    object.SetQrCodeElement(CStringW(L"qr ^code"));
    // Quotes inside names are written as ^" and a caret is doubled, so ^ is the escape character.
    // Each element line appears only when its element is set.
    EXPECT_EQ(Written([&](std::wostream& out) { object.Write(out, 1); }),
              L"  USE_WIDGET \"the ^\"news^\"\"\n"
              L"  XML_OFFSET 3\n"
              L"  XML_ELEMENT_EXTTEXT \"title\"\n"
              L"  XML_ELEMENT_BIMAGE \"image\"\n"
              L"  XML_ELEMENT_BRANCH \"link\"\n"
              L"  XML_ELEMENT_TIME_INPUT \"time\"\n"
              L"  XML_ELEMENT_QRCODE \"qr ^^code\"\n");
    object.SetTextMode(2);
    // Mode 2 is written as a number before the text element's name. The earlier output shows that
    // mode 1 writes no number.
    EXPECT_NE(Written([&](std::wostream& out) { object.Write(out, 0); }).find(L"XML_ELEMENT_EXTTEXT 2 \"title\"\n"),
              std::wstring::npos);
}

TEST_F(WidgetObject, CopyTakesTheDefinitionNotTheRunTimeValues)
{
    XmlWidgetObject source;
    source.SetWidgetName(CStringW(L"news"));
    source.SetTextElement(CStringW(L"text"));
    source.SetImageElement(CStringW(L"image"));
    source.SetQrCodeElement(CStringW(L"qr"));
    source.SetOffset(1);
    source.SetTextMode(2);
    source.SetWidget(Widget(R"([{"text":"a"},{"text":"b","image":"b.jpg"}])"));
    source.RefreshValues();
    source.RefreshValues();

    const XmlWidgetObject copy(source);
    // Identical output shows that the name, the elements, the offset and the mode were all copied.
    EXPECT_EQ(Written([&](std::wostream& out) { copy.Write(out, 0); }),
              Written([&](std::wostream& out) { source.Write(out, 0); }));
    // The bound widget and the values read through it are run-time state, so the copy starts
    // without them.
    EXPECT_EQ(copy.GetWidget(), nullptr);
    EXPECT_EQ(copy.GetTextValue(), L"");
    EXPECT_EQ(copy.GetImageValue(), L"");
}

} // namespace
