// The model's channel writers and the reader are each other's inverse. The
// fixture every-keyword.chn holds every keyword form the writers give (each
// slide setting, variable kind, widget, content block, design with every
// style keyword, condition, object kind, reference, branch, legacy shape,
// alert setting and transition type) exactly as they write it: read and
// written again it must come back unchanged, and what is written must read
// back to the same objects, with the same texts (entities such as "&amp;lt;"
// in the strings the reader decodes included).
#include "Lib/logic/Condition.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/ModelWriting.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/SlideTransition.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/reader/Parser.h"
#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using QvLib::SlideList;
namespace Tok = QvLib::ChannelToken;

struct ReadChannel {
    ChannelModel channel;
    SlideList slides;
};

// The header texts, then every slide as the slide writer gives it.
std::wstring WriteChannel(const ReadChannel& read)
{
    std::wostringstream out;
    out << L"CHNL 1003";
    QvLib::EndLine(out);
    QvLib::WriteQuotedLine(out, 0, L"TITLE ", read.channel.GetTitle());
    QvLib::WriteQuotedLine(out, 0, L"AUTHOR ", read.channel.GetAuthor());
    QvLib::WriteQuotedLine(out, 0, L"DESCRIPTION ", read.channel.GetDescription());
    QvLib::WriteQuotedLine(out, 0, L"KEYWORDS ", read.channel.GetKeywords());
    std::int32_t number = 0;
    for (const auto& slide : read.slides)
        slide->Write(out, ++number, slide->GetKind() == QvCommon::kMasterSlide, nullptr);
    return out.str();
}

std::string Narrow(const CStringW& text) { return QvPlatform::WideToUtf8(text.Str()); }

// The node kinds of a statement tree in walking order, a condition with its
// text, a nested level in brackets.
void DescribeTree(const TextNode& node, std::ostringstream& out)
{
    for (const TextNode::Ptr& child : node.GetChildren()) {
        if (!child) continue;
        out << ' ' << child->GetKind();
        if (const auto* condition = dynamic_cast<const QvLib::ConditionObject*>(child.get()))
            out << '(' << Narrow(condition->GetText()) << ')';
        if (!child->GetChildren().empty()) {
            out << " [";
            DescribeTree(*child, out);
            out << " ]";
        }
    }
}

// A held text value as it reads: quoted, or "-" without one.
std::string Quoted(const std::shared_ptr<QvLib::IText>& value)
{
    return value ? "\"" + Narrow(value->GetText()) + "\"" : "-";
}

// The font paths of a style.
std::string DescribeFontPaths(const QvLib::DesignObject* design)
{
    std::string out;
    if (design) {
        for (const auto& path : design->GetStyle().fontPaths)
            out += " font-path " + Quoted(path);
    }
    return out;
}

// The texts an object holds, themselves: its text items, the files it names
// and its branch targets.
std::string DescribeTexts(const QvCommon::Object& object)
{
    std::ostringstream out;
    if (const auto text = object.GetTextContent()) {
        for (const auto& item : text->GetItems())
            out << " item " << Quoted(item);
        out << " text-file " << Quoted(text->GetSource());
    }
    if (const ImagePart* image = object.GetImagePart(); image && image->GetImageContent()) {
        const auto& content = image->GetImageContent();
        out << " image " << Quoted(content->GetSource()) << " hover " << Quoted(content->GetHoverImage())
            << " clicked " << Quoted(content->GetClickedImage()) << " qr " << Quoted(content->GetQrCode());
    }
    if (const auto media = object.GetMediaContent()) out << " media-file " << Quoted(media->GetSource());
    if (const auto browser = object.GetBrowserContent()) out << " page " << Quoted(browser->GetSource());
    if (const auto branch = object.GetBranchContent()) out << " branch-to " << Quoted(branch->GetSource());
    if (const auto* hidden = object.GetHiddenBranch()) out << " hidden-to " << Quoted(hidden->GetTarget());
    if (const auto* post = object.GetPostBranch()) out << " post-to " << Quoted(post->GetTarget());
    if (const auto* ticker = object.GetTickerPart(); ticker && ticker->GetTicker())
        out << " feed " << Quoted(ticker->GetTicker()->GetSource());
    out << DescribeFontPaths(object.GetDesignManager()->GetOwnDesign());
    return out.str();
}

std::string DescribeObject(const QvCommon::Object& object)
{
    std::ostringstream out;
    out << "object \"" << Narrow(object.GetName()) << "\" shape " << object.GetShape() << " block "
        << object.IsBlockForm() << " flags " << object.GetFlagsValue() << " global " << object.IsGlobal()
        << " map " << object.GetChannelMapFlags() << " design \""
        << Narrow(object.GetDesignManager()->GetUsedDesignName()) << "\" own design "
        << (object.GetDesignManager()->GetOwnDesign() != nullptr);
    const auto present = [&out](const char* name, bool there) {
        if (there) out << ' ' << name;
    };
    if (const auto text = object.GetTextContent()) out << " text " << text->GetItems().size();
    present("image", object.GetImagePart() != nullptr);
    present("media", object.GetMediaContent() != nullptr);
    present("browser", object.GetBrowserContent() != nullptr);
    present("ticker", object.GetTickerPart() != nullptr);
    present("clock", object.GetClock() != nullptr);
    present("time", object.GetTimeDisplay() != nullptr);
    present("widget", object.GetXmlWidgetObject() != nullptr);
    present("branch", object.GetBranch() != nullptr);
    present("branch-content", object.GetBranchContent() != nullptr);
    present("branch-reference", object.GetBranchReference() != nullptr);
    present("text-reference", object.GetTextReference() != nullptr);
    present("image-reference", object.GetImageReference() != nullptr);
    present("content-reference", object.GetContentObjectReference() != nullptr);
    present("hidden-branch", object.GetHiddenBranch() != nullptr);
    present("post-branch", object.GetPostBranch() != nullptr);
    out << " points " << object.GetPoints().size() << " delay " << object.GetDelay() << " erase "
        << object.GetErase() << " unformat " << object.GetUnformatContent() << DescribeTexts(object);
    return out.str();
}

// What the model holds, read through its getters, one line per slide and
// object: two reads compare without the writers' help.
std::vector<std::string> Describe(const ReadChannel& read)
{
    std::vector<std::string> lines = {"channel \"" + Narrow(read.channel.GetTitle()) + "\" \"" +
                                      Narrow(read.channel.GetAuthor()) + "\" \"" +
                                      Narrow(read.channel.GetDescription()) + "\" \"" +
                                      Narrow(read.channel.GetKeywords()) + "\""};
    for (const auto& slide : read.slides) {
        std::ostringstream out;
        out << "slide \"" << Narrow(slide->GetName()) << "\" id " << slide->GetId() << " kind " << slide->GetKind()
            << " ratio " << slide->GetRatioWidth() << ':' << slide->GetRatioHeight() << " seconds "
            << slide->GetSeconds() << " indexed " << slide->IsIndexed() << " skipped " << slide->IsSkipped()
            << " loop " << slide->IsLoopSlide() << " toast " << slide->IsToastNotification() << " alerting "
            << slide->IsAlerting() << " desktop " << slide->IsDesktopBackgroundImage() << " locked "
            << slide->IsLockedScreenImage() << " designs " << slide->GetDesigns().size() << " contents "
            << slide->GetContentObjects().size() << " widgets " << slide->GetXmlWidgets().size() << " sound "
            << (slide->GetSound() != nullptr) << " transition "
            << (slide->GetTransition() ? slide->GetTransition()->GetType() : -1) << " next "
            << (slide->GetNextSlide() ? Narrow(slide->GetNextSlide()->text) : "-") << " previous "
            << (slide->GetPreviousSlide() ? Narrow(slide->GetPreviousSlide()->text) : "-") << " sound-stream \""
            << (slide->GetSound() && slide->GetSound()->GetEntry()
                    ? Narrow(slide->GetSound()->GetEntry()->streamName)
                    : "")
            << "\"";
        for (const auto& design : slide->GetDesigns())
            out << DescribeFontPaths(design.get());
        for (const auto& widget : slide->GetXmlWidgets())
            out << " widget-feed " << Quoted(widget->GetFeed());
        out << " tree";
        DescribeTree(*slide->GetBuildTree(), out);
        lines.push_back(out.str());
        for (const auto& object : slide->GetAllObjects())
            lines.push_back(DescribeObject(dynamic_cast<const QvCommon::Object&>(*object)));
        lines.push_back(DescribeObject(*slide->GetSlideObject()));
    }
    return lines;
}

std::wstring FixtureText()
{
    return QvPlatform::Utf8ToWide(QvTest::ReadFile(QvTest::DataPath("reader/every-keyword.chn")));
}

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Line by line, so that a failure names the first line that changed.
void ExpectSameLines(const std::wstring& written, const std::wstring& expected)
{
    const std::vector<std::wstring> got = Lines(written), want = Lines(expected);
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(QvPlatform::WideToUtf8(got[i]), QvPlatform::WideToUtf8(want[i])) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

TEST(ChannelRoundTripTest, ReadingAndWritingGivesEveryKeywordFormBack)
{
    QvTest::CapturingLog log;
    ReadChannel read;
    QvLib::CParser parser;
    const std::filesystem::path path = QvTest::DataPath("reader/every-keyword.chn");
    ASSERT_EQ(parser.ParseChannelFile(&read.channel, read.slides, CStringW(QvPlatform::Utf8ToWide(path.string()))),
              0);
    ASSERT_EQ(log.Texts(), std::vector<std::string>{"Opening(\"" + path.string() + "\")"}) << "no complaint";
    ExpectSameLines(WriteChannel(read), FixtureText());
}

TEST(ChannelRoundTripTest, WrittenChannelReadsBackToTheSameObjects)
{
    ReadChannel first;
    QvLib::CParser().ParseChannelText(&first.channel, first.slides, FixtureText());
    const std::wstring written = WriteChannel(first);

    ReadChannel second;
    QvLib::CParser().ParseChannelText(&second.channel, second.slides, written);
    EXPECT_EQ(Describe(second), Describe(first));
    ExpectSameLines(WriteChannel(second), written);
}

// Numbers with a fraction (MCITIME) are read and written with a full stop
// whatever the process locale.
TEST(ChannelRoundTripTest, DecimalCommaLocaleChangesNothing)
{
    QvTest::ScopedCommaLocale locale;
    if (!locale.IsActive()) GTEST_SKIP() << "no German locale on this system";
    ReadChannel read;
    QvLib::CParser().ParseChannelText(&read.channel, read.slides, FixtureText());
    ExpectSameLines(WriteChannel(read), FixtureText());
}

// Every upper-case word the writers put out is a keyword the reader knows,
// and the fixture exercises every keyword but the few no writer gives.
TEST(ChannelRoundTripTest, WritersUseOnlyKeywordsAndTheFixtureUsesThemAll)
{
    ReadChannel read;
    QvLib::CParser().ParseChannelText(&read.channel, read.slides, FixtureText());
    QvLib::ChannelScanner scanner;
    scanner.SetText(WriteChannel(read));
    std::set<std::wstring> used;
    for (int token = scanner.ScanToken(); token != Tok::kEnd; token = scanner.ScanToken()) {
        const std::wstring& word = scanner.GetTokenText().Str();
        if (token != Tok::kWord) {
            if (QvLib::LookUpChannelKeyword(word) == token) used.insert(word);
            continue;
        }
        const bool upper =
            word.size() > 1 && word.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::wstring::npos;
        EXPECT_FALSE(upper) << "not a keyword: " << QvPlatform::WideToUtf8(word);
    }

    // Read, never written by the slide block: keywords without a model field
    // (legacy and reserved words, CONTENTASPECT), the legacy BACKDROP that
    // reads as COLOR, the function block, the derived slides' MASTERID (the
    // reader makes none), SUBCHANNEL, and the schedule block, which the
    // schedules write outside the slide block.
    const std::set<std::wstring> neverWritten = {
        L"BACKDROP", L"CONTENTASPECT", L"FUNCTION_BEGIN", L"FUNCTION_END", L"HIDE_OBJECT_WHEN_NOT_PRESENT",
        L"HORIZONTAL", L"JUMP_SIZE", L"LINK", L"MASTERID", L"MAX", L"MIN", L"ROUND_BRACKET", L"SCHEDULE_END",
        L"SCHEDULE_START", L"SCH_DAILYSTART", L"SCH_DAILYSTOP", L"SCH_DAYS_END", L"SCH_DAYS_START",
        L"SCH_PERIODSTART", L"SCH_PERIODSTOP", L"SCH_TIMEFORMAT", L"SIZE", L"SOUNDEVENT", L"SQUARE_BRACKET",
        L"SUBCHANNEL", L"VERTICAL", L"WAVE", L"XML_ELEMENT",
    };
    for (const QvLib::ChannelKeyword& keyword : QvLib::ChannelKeywords()) {
        const std::wstring word(keyword.text);
        if (!neverWritten.count(word)) {
            EXPECT_TRUE(used.count(word)) << "the fixture never writes " << QvPlatform::WideToUtf8(word);
        }
    }
}

} // namespace
