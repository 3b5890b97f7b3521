// The slide block of channel text: the slide's own lines exactly, with the
// blocks its parts write in their places, and the schedule listing line.
#include "Lib/model/Slide.h"

#include "Lib/logic/Schedule.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/reader/ChannelEscape.h"

#include "SlideTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace QvLib;
using namespace QvSlideTest;
using QvTest::Num;
using QvTest::Txt;
using QvTest::Written;

namespace {

// Lets an expected block mix literal lines with the text the slide's parts write for themselves.
std::wstring Join(std::initializer_list<std::wstring> pieces)
{
    std::wstring text;
    for (const std::wstring& piece : pieces)
        text += piece;
    return text;
}

// Writes a build tree node at level 1, the level the slide's members are written at in FullSlide.
std::wstring NodeText(const TextNode& node)
{
    return Written([&node](std::wostream& out) { node.Write(out, 1, nullptr); });
}

TEST(SlideWriter, NewSlide)
{
    // A default slide is named "unnamed", has ID 0 and 20 seconds, and writes no RATIO line.
    CSlide slide;
    const std::wstring text = WrittenSlide(slide, 1);

    // A new slide's alert info writes nothing, so the expected block needs no piece for it.
    const std::wstring alert = Written([&slide](std::wostream& out) { slide.GetAlertInfo().Write(out, 1); });
    EXPECT_EQ(alert, L""); // no alert settings: nothing between the slide object and SECONDS
    EXPECT_EQ(text, Join({L"%-- Slide No 1 ----------\n"
                          L"SLIDE \"unnamed\"\n"
                          L"BEGIN\n"
                          L"  ID 0\n"
                          L"\n",
                          ObjectBlock(*slide.GetSlideObject(), true),
                          L"  SECONDS 20\n"
                          L"END\n"}));
}

// Every kind of member, objects inside IF/ELSE/ENDIF and one at the root.
TEST(SlideWriter, FullSlide)
{
    CSlide slide;
    slide.SetName(L"Welcome");
    slide.SetId(12);
    slide.SetRatio(16, 9);
    slide.SetSkipped(true);
    slide.SetIndexed(false);
    // The width is a plain number written as 1920; the height is a placeholder for the variable h
    // and is written as $h.
    slide.GetViewSize() = {std::make_shared<Number>(1920), std::make_shared<NumberPlaceholder>(L"h")};
    // A by-name target writes its quoted name, and the by-id target below writes its number, 4.
    slide.SetPreviousSlide(Target(0, L"Intro", SlideIdentifier::kSlideByName));
    slide.SetNextSlide(Target(4, L"", SlideIdentifier::kSlideById));
    slide.SetLoopSlide(true);
    slide.SetToastNotification(true);
    slide.SetDesktopBackgroundImage(true);
    slide.SetLockedScreenImage(true);
    slide.SetAlerting(true);
    slide.GetVariables().AddNumber(std::make_shared<NumberVariable>(L"h", Num(1080)));
    auto widget = std::make_shared<XmlWidget>();
    widget->SetName(L"news");
    widget->SetFeed(Txt(L"news.xml"));
    slide.AddXmlWidget(widget);
    auto content = std::make_shared<ContentObject>();
    content->SetName(CStringW(L"promo"));
    slide.AddContentObject(content);
    auto design = std::make_shared<DesignObject>();
    design->SetName(L"Title");
    slide.AddDesign(design);
    slide.SetSound(std::make_unique<SlideSound>(std::make_unique<SlideSoundEntry>(L"music.mp3", true)));
    // The objects under IF and ELSE, tv and pc, sit inside the branch; logo is the single object
    // at the root after ENDIF.
    const auto ifNode = Branch(kConditionIf, L"(Device.Kind.Equals(TV))", {MakePlacedObject(L"tv", 0, 0, 100, 100)});
    const auto elseNode = Branch(kConditionElse, L"", {MakeTextObject(L"pc", {L"Hello"})});
    const auto endIf = EndIf();
    const auto last = MakePlacedObject(L"logo", 10, 10, 20, 20);
    AddStatements(slide, {ifNode, elseNode, endIf, last});
    // Together with the skipped flag, the alert frame makes OPTIONS 3, since skipped adds 1 and
    // the alert frame adds 2.
    slide.GetAlertInfo().SetAlertFrame(true);
    slide.GetAlertInfo().SetPriority(Num(10));
    slide.SetTransition(std::make_unique<Transition>(TRANSITION_FADE));

    const std::wstring text = WrittenSlide(slide, 3);

    // Write numbers the objects, so this id is read after writing; logo, collected after tv and
    // pc, is expected to get 3.
    EXPECT_EQ(dynamic_cast<const CObj&>(*last).GetId(), 3); // numbered before writing
    // Members come in a fixed order: header settings, variables, widgets, content objects,
    // designs, sound, then the build tree with an empty line after ENDIF and after the root
    // object, then the slide object, SLIDEINDEXED, alert info, OPTIONS, SECONDS, the transition
    // and END.
    EXPECT_EQ(text, Join({L"%-- Slide No 3 ----------\n"
                          L"SLIDE \"Welcome\"\n"
                          L"RATIO 16:9\n"
                          L"BEGIN\n"
                          L"  ID 12\n"
                          L"\n"
                          L"  VIEW_WIDTH 1920\n"
                          L"  VIEW_HEIGHT $h\n"
                          L"  PREVIOUS_SLIDE \"Intro\"\n"
                          L"  NEXT_SLIDE 4\n"
                          L"  LOOP_SLIDE\n"
                          L"  TOASTNOTIFICATION 1\n"
                          L"  DESKTOPBACKGROUNDIMAGE 1\n"
                          L"  LOCKEDSCREENIMAGE 1\n"
                          L"  ALERTING 1\n"
                          L"\n",
                          Written([&slide](std::wostream& out) { slide.GetVariables().WriteVarBlock(out, 1); }),
                          Written([&widget](std::wostream& out) { widget->Write(out, 1); }),
                          L"\n",
                          Written([&content](std::wostream& out) { content->Write(out, 1); }),
                          L"\n",
                          Written([&design](std::wostream& out) { design->Write(out, nullptr, true, true, 1); }),
                          Written([&slide](std::wostream& out) { slide.GetSound()->Write(out); }),
                          NodeText(*ifNode),
                          NodeText(*elseNode),
                          NodeText(*endIf),
                          L"\n",
                          NodeText(*last),
                          L"\n",
                          ObjectBlock(*slide.GetSlideObject(), true),
                          L"  SLIDEINDEXED 0\n",
                          Written([&slide](std::wostream& out) { slide.GetAlertInfo().Write(out, 1); }),
                          L"  OPTIONS 3\n"
                          L"  SECONDS 20\n",
                          Written([&slide](std::wostream& out) { slide.GetTransition()->Write(out, 1); }),
                          L"END\n"}));
}

// The lines of the header between ID and the slide object, for one setting.
struct HeaderCase {
    // The label also names the test instance, through the name generator at the end of the
    // instantiation.
    const char* label;
    // Applies one setting to a fresh slide.
    std::function<void(CSlide&)> set;
    // Lines start with the ID line, which every case has.
    std::vector<std::wstring> lines; // after BEGIN, up to the slide object's block
};

class SlideWriterHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(SlideWriterHeader, WritesTheSettingsLines)
{
    CSlide slide;
    GetParam().set(slide);
    const std::vector<std::wstring> lines = Lines(WrittenSlide(slide));
    // The expected lines run from the line after BEGIN up to the first line of the slide object's
    // block.
    const auto begin = std::find(lines.begin(), lines.end(), L"BEGIN");
    // Only the block's first line is needed as the end marker.
    const std::wstring objectStart = Lines(ObjectBlock(*slide.GetSlideObject(), true)).front();
    const auto object = std::find(begin, lines.end(), objectStart);
    ASSERT_NE(begin, lines.end());
    EXPECT_EQ(std::vector<std::wstring>(begin + 1, object), GetParam().lines);
}

// Target kind 0 writes the number, even when a name is present; kind 1 and unlisted kinds such as
// 5 write the quoted name; kind 2 writes the SUBCHANNEL word with the name. A ratio with a zero
// part writes no RATIO line, and a negative ID is written as it is.
INSTANTIATE_TEST_SUITE_P(Settings, SlideWriterHeader,
                         testing::Values(HeaderCase{"alerting_alone_then_one_empty_line",
                                                    [](CSlide& s) { s.SetAlerting(true); },
                                                    {L"  ID 0", L"", L"  ALERTING 1", L""}},
                                         HeaderCase{"previous_by_id",
                                                    [](CSlide& s) { s.SetPreviousSlide(Target(0, L"Intro", 0)); },
                                                    {L"  ID 0", L"", L"  PREVIOUS_SLIDE 0", L""}},
                                         HeaderCase{"previous_by_name",
                                                    [](CSlide& s) { s.SetPreviousSlide(Target(7, L"Intro", 1)); },
                                                    {L"  ID 0", L"", L"  PREVIOUS_SLIDE \"Intro\"", L""}},
                                         HeaderCase{"previous_other_kind_by_name",
                                                    [](CSlide& s) { s.SetPreviousSlide(Target(7, L"Intro", 5)); },
                                                    {L"  ID 0", L"", L"  PREVIOUS_SLIDE \"Intro\"", L""}},
                                         HeaderCase{"previous_subchannel",
                                                    [](CSlide& s) { s.SetPreviousSlide(Target(7, L"News", 2)); },
                                                    {L"  ID 0", L"", L"  PREVIOUS_SUBCHANNEL \"News\"", L""}},
                                         HeaderCase{"next_subchannel",
                                                    [](CSlide& s) { s.SetNextSlide(Target(0, L"News", 2)); },
                                                    {L"  ID 0", L"", L"  NEXT_SUBCHANNEL \"News\"", L""}},
                                         HeaderCase{"one_ratio_value_is_not_written",
                                                    [](CSlide& s) { s.SetRatio(16, 0); },
                                                    {L"  ID 0", L""}},
                                         HeaderCase{"id", [](CSlide& s) { s.SetId(-3); }, {L"  ID -3", L""}}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.label); });

TEST(SlideWriter, NameAndRatioLines)
{
    CSlide slide;
    // An empty name writes SLIDE with no quoted string.
    slide.SetName(CStringW());
    slide.SetRatio(4, 3);
    auto lines = Lines(WrittenSlide(slide));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], L"SLIDE");
    EXPECT_EQ(lines[2], L"RATIO 4:3");

    slide.SetRatio(0, 3);
    lines = Lines(WrittenSlide(slide, 2, true));
    EXPECT_EQ(lines[0], L"%-- Master Slide No 2 ----------");
    EXPECT_EQ(lines[2], L"BEGIN");
    EXPECT_EQ(lines[3], L"  MASTER ");
    EXPECT_EQ(lines[4], L"  ID 0");
}

// The lines between the slide object's block and END.
std::vector<std::wstring> TrailerLines(CSlide& slide)
{
    const std::vector<std::wstring> lines = Lines(WrittenSlide(slide));
    const std::vector<std::wstring> object = Lines(ObjectBlock(*slide.GetSlideObject(), true));
    // The whole object block is searched for, not just its first line, so the trailer starts after
    // its last line.
    const auto start = std::search(lines.begin(), lines.end(), object.begin(), object.end());
    EXPECT_NE(start, lines.end());
    // The final line, END, is left out.
    return {start + static_cast<std::ptrdiff_t>(object.size()), lines.end() - 1};
}

TEST(SlideWriter, OptionsAddTheAlertFrameAndTheSkippedFlag)
{
    struct Case {
        bool alertFrame;
        bool skipped;
        std::vector<std::wstring> lines;
    };
    // OPTIONS appears only when one of the flags is set, with 1 for skipped plus 2 for the alert
    // frame.
    const Case cases[] = {
        {false, false, {L"  SECONDS 20"}},
        {false, true, {L"  OPTIONS 1", L"  SECONDS 20"}},
        {true, false, {L"  OPTIONS 2", L"  SECONDS 20"}},
        {true, true, {L"  OPTIONS 3", L"  SECONDS 20"}},
    };
    for (const Case& test : cases) {
        CSlide slide;
        slide.GetAlertInfo().SetAlertFrame(test.alertFrame);
        slide.SetSkipped(test.skipped);
        EXPECT_EQ(TrailerLines(slide), test.lines) << test.alertFrame << test.skipped;
    }
}

TEST(SlideWriter, SlideWithoutSecondsWritesNoSecondsLine)
{
    CSlide slide;
    // Without seconds, nothing at all is written between the object block and END.
    slide.SetSeconds(nullptr);
    EXPECT_TRUE(TrailerLines(slide).empty());
}

// The quoted string of a line read as the channel reader reads it: it ends
// at the first double quote that no caret stands before, and a caret takes
// the character after it with it.
std::wstring QuotedText(const std::wstring& line)
{
    // The first double quote on the line opens the string.
    const std::size_t open = line.find(L'"');
    std::size_t end = open + 1;
    while (end < line.size() && line[end] != L'"')
        end += line[end] == L'^' ? 2 : 1;
    // The closing quote must be the last character of the line.
    EXPECT_EQ(end, line.size() - 1) << "the string must end the line: " << QvPlatform::WideToUtf8(line);
    // The text between the quotes is passed through UnescapeChannelString to compare with the
    // original name.
    return UnescapeChannelString(CStringW(line.substr(open + 1, end - open - 1))).Str();
}

TEST(SlideWriter, QuotedNamesAreEscapedAndReadBack)
{
    // The name holds both quotes and a caret, and each of them is written with a caret before it.
    const wchar_t* name = L"Say \"Hi\" ^1";
    CSlide slide;
    slide.SetName(name);
    slide.SetPreviousSlide(Target(0, name, SlideIdentifier::kSlideByName));
    slide.SetNextSlide(Target(0, L"\"^", SlideIdentifier::kSubchannelByName));

    const auto lines = Lines(WrittenSlide(slide));

    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], L"SLIDE \"Say ^\"Hi^\" ^^1\"");
    EXPECT_EQ(QuotedText(lines[1]), name);
    EXPECT_EQ(lines[5], L"  PREVIOUS_SLIDE \"Say ^\"Hi^\" ^^1\"");
    EXPECT_EQ(QuotedText(lines[5]), name);
    EXPECT_EQ(lines[6], L"  NEXT_SUBCHANNEL \"^\"^^\"");
    EXPECT_EQ(QuotedText(lines[6]), L"\"^");
}

TEST(SlideWriter, ListingLines)
{
    CSlide slide;
    slide.SetId(7);
    slide.SetName(L"Welcome");
    // The ID is padded with zeros to three digits, and the name fills a 20-character field
    // followed by one space.
    EXPECT_EQ(Written([&slide](std::wostream& out) { slide.WriteListingLine(out, L"text"); }),
              L"007 Welcome              text\n");

    // A four-digit ID is written in full, and a longer name is cut to 20 characters.
    slide.SetId(1234);
    slide.SetName(L"A name longer than twenty");
    // Without a schedule, the line ends in a run of 336 X characters.
    EXPECT_EQ(Written([&slide](std::wostream& out) { slide.WriteScheduleLine(out, nullptr, nullptr); }),
              L"1234 A name longer than t " + std::wstring(336, L'X') + L"\n");

    // Only the grid's first cell is set; the line then ends with the schedule's own ToText text.
    CSchedule::WeekGrid grid{};
    grid[0] = 1;
    const CSchedule schedule(grid);
    EXPECT_EQ(Written([&](std::wostream& out) { slide.WriteScheduleLine(out, nullptr, &schedule); }),
              L"1234 A name longer than t " + schedule.ToText(nullptr) + L"\n");
}

} // namespace
