// The channel and slide levels of CParser: header texts, slide numbering,
// the slide settings, transitions, schedules, the alert level, conditions and
// function blocks, the parser's messages for bad input, and slides written by
// the model's writer reading back to the same text.
#include "ParserTestSupport.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/Schedule.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/Assignment.h"
#include "Lib/model/ShapedObject.h"

#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace QvLib;
using QvCommon::Slide;
using QvParserTest::OnlySlide;
using QvParserTest::Read;
using QvParserTest::Written;
using QvTest::CapturingLog;

// Builds an expected log line whose first field is std::nullopt, so a test can compare the whole
// captured log with a vector of plain texts.
CapturingLog::Line Unmasked(std::string text) { return {std::nullopt, std::move(text)}; }

// A slide body holding the text, closed with END.
std::wstring SlideWith(const std::wstring& body) { return L"SLIDE \"s\"\nBEGIN\n" + body + L"\nEND\n"; }

// Header keywords may come in any order, and unknown tokens between them are skipped. The header
// goes on past "stray 12", because DESCRIPTION after them is still read.
TEST(ParserChannel, HeaderTextsAndAnyOtherTokenAtChannelLevel)
{
    auto channel = Read(L"CHNL 1003\nTITLE \"Lobby\" AUTHOR \"Ann\" stray 12 DESCRIPTION \"Screens\"\n"
                        L"KEYWORDS \"news\"\nSLIDE\nEND\n");
    EXPECT_EQ(channel.model->GetTitle(), L"Lobby");
    EXPECT_EQ(channel.model->GetAuthor(), L"Ann");
    EXPECT_EQ(channel.model->GetDescription(), L"Screens");
    EXPECT_EQ(channel.model->GetKeywords(), L"news");
    ASSERT_EQ(channel.slides.size(), 1u);
    // A SLIDE with no quoted name still makes a slide, with the empty name, and END closes it.
    EXPECT_EQ(channel.slides[0]->GetName(), L"");

    // A header keyword without a string empties the text and takes the token.
    channel = Read(L"TITLE 12 SLIDE \"a\" END");
    EXPECT_EQ(channel.model->GetTitle(), L"");
    ASSERT_EQ(channel.slides.size(), 1u);
    // The quoted "a" after SLIDE is read as the slide's name, so the header keyword took only the
    // number.
    EXPECT_EQ(channel.slides[0]->GetName(), L"a");
}

// With a null model the parse returns 0 and adds no slides. That is the same value
// ParseChannelFile returns for a file it did read, so 0 alone does not show that slides were
// added.
TEST(ParserChannel, NoModelReadsNothing)
{
    SlideList slides;
    CParser parser;
    EXPECT_EQ(parser.ParseChannelText(nullptr, slides, L"SLIDE \"a\" END"), 0);
    EXPECT_TRUE(slides.empty());
}

// A slide without ID gets one above the highest ID in the list, counting slides that were there
// before the parse. Trace: the list holds 20, "a" gets 21, "b" keeps its 7, and "c" gets 22
// because 21 is still the highest.
TEST(ParserChannel, SlidesWithoutIdTakeTheNextAboveTheHighestOfTheList)
{
    ChannelModel model;
    SlideList slides{std::make_shared<Slide>()};
    slides[0]->SetId(20);
    CParser parser;
    parser.ParseChannelText(&model, slides, L"SLIDE \"a\" END SLIDE \"b\" ID 7 END SLIDE \"c\" END");
    ASSERT_EQ(slides.size(), 4u);
    EXPECT_EQ(slides[1]->GetId(), 21);
    EXPECT_EQ(slides[2]->GetId(), 7);
    EXPECT_EQ(slides[3]->GetId(), 22);

    // With no earlier slides the explicit 7 is the highest, so the slides that follow get 8 and
    // then 9.
    auto channel = Read(L"SLIDE \"a\" ID 7 END SLIDE \"b\" END SLIDE \"c\" END");
    ASSERT_EQ(channel.slides.size(), 3u);
    EXPECT_EQ(channel.slides[1]->GetId(), 8);
    EXPECT_EQ(channel.slides[2]->GetId(), 9);

    // One above the int32 maximum comes out as the int32 minimum; this check pins that result.
    channel = Read(L"SLIDE \"a\" ID 2147483647 END SLIDE \"b\" END");
    ASSERT_EQ(channel.slides.size(), 2u);
    EXPECT_EQ(channel.slides[1]->GetId(), std::numeric_limits<std::int32_t>::min());
}

// A value that cannot be read (a string after SECONDS) ends the whole channel parse. Slide "a",
// finished before the error, is kept and given ID 1; "b" and "c" are dropped, and exactly one log
// line is written.
TEST(ParserChannel, AReadingErrorEndsTheParseKeepingAndNumberingTheSlidesBefore)
{
    CapturingLog log;
    auto channel = Read(L"SLIDE \"a\" END\nSLIDE \"b\" SECONDS \"ten\" END\nSLIDE \"c\" END\n");
    ASSERT_EQ(channel.slides.size(), 1u);
    EXPECT_EQ(channel.slides[0]->GetName(), L"a");
    EXPECT_EQ(channel.slides[0]->GetId(), 1);
    EXPECT_EQ(log.lines, std::vector{Unmasked("Parser::Exception ParseNumberOrVariable::Unexpected token found 10")});
}

// Each level counts the tokens it skips and gives up once it passes kLoopLimit, logging one line
// that names the level.
TEST(ParserChannel, RunawayChannelAndSlideLevelsAreCut)
{
    std::wstring words;
    // Each "w " is one token of two characters, so words holds kLoopLimit + 5 unknown tokens.
    for (int i = 0; i < CParser::kLoopLimit + 5; ++i)
        words += L"w ";
    {
        CapturingLog log;
        auto channel = Read(words + L"SLIDE \"late\" END");
        // The channel level stops at its limit, so the SLIDE after the words is never reached.
        EXPECT_TRUE(channel.slides.empty());
        EXPECT_EQ(log.lines, std::vector{Unmasked("CParser::ParseChannel: Error in Channel: Infinite loop")});
    }
    {
        // The slide stops without its END steps; the channel level goes on.
        CapturingLog log;
        // The slide level gives up inside "long". The channel level then carries on through the
        // rest of the words and reads "next" with its ID, which is not renumbered.
        auto channel = Read(L"SLIDE \"long\" " + words + L"SLIDE \"next\" ID 3 END");
        ASSERT_EQ(channel.slides.size(), 2u);
        EXPECT_EQ(channel.slides[1]->GetName(), L"next");
        EXPECT_EQ(channel.slides[1]->GetId(), 3);
        EXPECT_EQ(log.lines, std::vector{Unmasked("CParser::ParseSlide: Error in Slide: Infinite loop")});
    }
    {
        // OBJECT_END starts the slide's count again.
        CapturingLog log;
        std::wstring body;
        for (int i = 0; i < 3; ++i)
            body += words.substr(0, 2 * (CParser::kLoopLimit - 10)) + L"OBJECT_END ";
        auto channel = Read(L"SLIDE \"long\" " + body + L"END");
        EXPECT_EQ(channel.slides.size(), 1u);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(ParserChannel, EmptyTextReadsNoSlidesAndLogsNothing)
{
    CapturingLog log;
    // Empty text is not an error: no slides and no log line.
    EXPECT_TRUE(Read(L"").slides.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST(ParserChannel, ChannelFile)
{
    QvTest::TempDir folder;
    const auto path = folder.path() / "lobby.chn";
    // The file is written as UTF-8 bytes with CRLF line ends. The check on the title shows the
    // bytes are decoded into the single wide character é.
    QvTest::WriteFile(path, "CHNL 1003\r\nTITLE \"Caf\xC3\xA9\"\r\nSLIDE \"a\"\r\nEND\r\n");
    ChannelModel model;
    SlideList slides;
    EXPECT_EQ(CParser().ParseChannelFile(&model, slides, CStringW(path.wstring())), 0);
    EXPECT_EQ(model.GetTitle(), L"Caf\u00E9");
    EXPECT_EQ(slides.size(), 1u);

    // A path to a file that does not exist returns 1. The model and list from the read above are
    // passed again.
    EXPECT_EQ(CParser().ParseChannelFile(&model, slides, CStringW((folder.path() / "none.chn").wstring())), 1);
}

// One row of the Settings table: body is put inside a slide, and check runs on the one slide read
// from it.
struct SlideSetting {
    const wchar_t* body;
    std::function<void(Slide&)> check;
};

TEST(ParserSlide, Settings)
{
    const SlideSetting cases[] = {
        {L"SECONDS 30", [](Slide& s) { EXPECT_EQ(s.GetSeconds(), 30); }},
        {L"SECONDS $wait",
         [](Slide& s) {
             // The $wait name becomes a number placeholder in the slide's variables. The seconds
             // value is that same placeholder object, as the pointer comparison shows.
             ASSERT_EQ(s.GetVariables().GetNumberPlaceholders().size(), 1u);
             EXPECT_EQ(s.GetSecondsValue(), s.GetVariables().GetNumberPlaceholders()[0]);
         }},
        {L"OPTIONS 3",
         [](Slide& s) {
             // Value 3 sets both the skip flag and the alert frame. Value 0x10000, read as hex,
             // sets neither.
             EXPECT_TRUE(s.IsSkipped());
             EXPECT_TRUE(s.GetAlertInfo().HasAlertFrame());
         }},
        {L"OPTIONS 0x10000",
         [](Slide& s) {
             EXPECT_FALSE(s.IsSkipped());
             EXPECT_FALSE(s.GetAlertInfo().HasAlertFrame());
         }},
        {L"MASTER", [](Slide& s) { EXPECT_EQ(s.GetKind(), QvCommon::kMasterSlide); }},
        {L"SUBCHANNEL \"News &amp; Weather\"",
         [](Slide& s) {
             EXPECT_EQ(s.GetKind(), QvCommon::kSubchannelSlide);
             // The &amp; entity in the quoted name is decoded to a plain &.
             EXPECT_EQ(s.GetSubchannelName(), L"News & Weather");
         }},
        {L"MASTERID 4", [](Slide& s) { EXPECT_EQ(s.GetMasterId(), 4); }},
        {L"ID 0x10", [](Slide& s) { EXPECT_EQ(s.GetId(), 16); }},
        {L"PRIORITY 10", [](Slide& s) { EXPECT_EQ(s.GetAlertInfo().GetPriority(), 10); }},
        {L"RATIO 16:9",
         [](Slide& s) {
             EXPECT_EQ(s.GetRatioWidth(), 16);
             EXPECT_EQ(s.GetRatioHeight(), 9);
         }},
        {L"SLIDEINDEXED 0",
         [](Slide& s) {
             // With 0, both IsIndexed and IsSlideIndexed are false. With 2, IsSlideIndexed is
             // still false, so only some nonzero values turn it on.
             EXPECT_FALSE(s.IsIndexed());
             EXPECT_FALSE(s.IsSlideIndexed());
         }},
        {L"SLIDEINDEXED 2", [](Slide& s) { EXPECT_FALSE(s.IsSlideIndexed()); }},
        {L"LOOP_SLIDE", [](Slide& s) { EXPECT_TRUE(s.IsLoopSlide()); }},
        {L"TOASTNOTIFICATION 1", [](Slide& s) { EXPECT_TRUE(s.IsToastNotification()); }},
        {L"LOCKEDSCREENIMAGE 1", [](Slide& s) { EXPECT_TRUE(s.IsLockedScreenImage()); }},
        {L"DESKTOPBACKGROUNDIMAGE 1", [](Slide& s) { EXPECT_TRUE(s.IsDesktopBackgroundImage()); }},
        {L"ALERTING 1 LINK", [](Slide& s) { EXPECT_TRUE(s.IsAlerting()); }},
        {L"VIEW_WIDTH 1920 VIEW_HEIGHT $tall",
         [](Slide& s) {
             // A literal size is held as an object with GetValue, while a $ name shares the
             // placeholder from the variables, as with SECONDS.
             ASSERT_TRUE(s.GetViewSize().width);
             EXPECT_EQ(s.GetViewSize().width->GetValue(), 1920);
             ASSERT_EQ(s.GetVariables().GetNumberPlaceholders().size(), 1u);
             EXPECT_EQ(s.GetViewSize().height, s.GetVariables().GetNumberPlaceholders()[0]);
         }},
        {L"PREVIOUS_SLIDE \"Menu\" NEXT_SLIDE 4",
         [](Slide& s) {
             ASSERT_TRUE(s.GetPreviousSlide() && s.GetNextSlide());
             // A quoted argument picks a slide by name and a bare number picks it by ID; the kind
             // field records which one.
             EXPECT_EQ(s.GetPreviousSlide()->kind, SlideIdentifier::kSlideByName);
             EXPECT_EQ(s.GetPreviousSlide()->text, L"Menu");
             EXPECT_EQ(s.GetNextSlide()->kind, SlideIdentifier::kSlideById);
             EXPECT_EQ(s.GetNextSlide()->number, 4);
         }},
        {L"PREVIOUS_SUBCHANNEL \"Sports\"",
         [](Slide& s) {
             ASSERT_TRUE(s.GetPreviousSlide());
             EXPECT_EQ(s.GetPreviousSlide()->kind, SlideIdentifier::kSubchannelByName);
             EXPECT_EQ(s.GetPreviousSlide()->text, L"Sports");
         }},
        // Without a string nothing is set and the number is taken.
        {L"NEXT_SUBCHANNEL 5 ID 3",
         [](Slide& s) {
             EXPECT_FALSE(s.GetNextSlide());
             // The ID after the bare 5 is still read, so the parse goes on at the right place.
             EXPECT_EQ(s.GetId(), 3);
         }},
        {L"SOUND_MUTE_BY_MCIFILE 1 SOUND_STREAM \"rain &amp; wind.mp3\"",
         [](Slide& s) {
             ASSERT_TRUE(s.GetSound() && s.GetSound()->GetEntry());
             EXPECT_EQ(s.GetSound()->GetEntry()->streamName, L"rain & wind.mp3");
             // The mute flag comes before SOUND_STREAM, yet it ends up on the entry that the
             // stream creates; the entity in the stream name is decoded.
             EXPECT_TRUE(s.GetSound()->GetEntry()->muteByMedia);
         }},
        {L"TIME FFFF 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1", [](Slide& s) { EXPECT_TRUE(s.HasSchedules()); }},
    };
    for (const SlideSetting& setting : cases) {
        SCOPED_TRACE(::testing::Message() << setting.body);
        // Each row is read as its own channel, and SCOPED_TRACE labels any failure with the body
        // text.
        auto channel = Read(SlideWith(setting.body));
        setting.check(OnlySlide(channel));
    }
}

TEST(ParserSlide, ASlideWithoutEndKeepsItsSoundForTheNext)
{
    auto channel = Read(L"SLIDE \"a\" SOUND_STREAM \"x.mp3\" SLIDE");
    ASSERT_EQ(channel.slides.size(), 1u);
    // A slide cut off by the next SLIDE keeps its name but not the sound read in its body. Only
    // one slide results, because the second SLIDE does not start a new one.
    EXPECT_FALSE(channel.slides[0]->GetSound());

    // The SLIDE inside the open body was taken by it; the next END ends it.
    channel = Read(L"SLIDE \"a\" SOUND_STREAM \"x.mp3\"");
    ASSERT_EQ(channel.slides.size(), 1u);
    EXPECT_FALSE(channel.slides[0]->GetSound());
}

// The expected values, in the order GetTransitionValues fills its seven outputs.
struct TransitionCase {
    const wchar_t* line;
    std::int32_t type, duration, acceleration, deceleration, width, zoom, direction;
};

TEST(ParserSlide, Transition)
{
    // Defaults depend on the type: fade, none and wipe use 2000, shape uses 1250 with
    // DIRECTION_OUT, and push and reveal use 3000. Type names ignore case, and an unknown name or
    // a number gives fade.
    const TransitionCase cases[] = {
        {L"TRANSITION \"fade\"", TRANSITION_FADE, 2000, 50, 40, 50, 110, DIRECTION_FROM_LEFT},
        {L"TRANSITION \"No Transition\" DURATION 2000", TRANSITION_NONE, 2000, 50, 40, 50, 110, DIRECTION_FROM_LEFT},
        {L"TRANSITION \"no transition\"", TRANSITION_NONE, 2000, 50, 40, 50, 110, DIRECTION_FROM_LEFT},
        {L"TRANSITION \"Dissolve\"", TRANSITION_FADE, 2000, 50, 40, 50, 110, DIRECTION_FROM_LEFT},
        {L"TRANSITION 12", TRANSITION_FADE, 2000, 50, 40, 50, 110, DIRECTION_FROM_LEFT},
        {L"TRANSITION \"WIPE\" DURATION 500 ZOOM 130", TRANSITION_WIPE, 500, 50, 40, 50, 130, DIRECTION_FROM_LEFT},
        {L"TRANSITION \"shape\"", TRANSITION_SHAPE, 1250, 50, 40, 50, 110, DIRECTION_OUT},
        {L"TRANSITION \"Push\" ACCELERATION 10 DECELARATION 20 DIRECTION \"From_Top\" WIDTH 5", TRANSITION_PUSH, 3000,
         10, 20, 5, 110, DIRECTION_FROM_TOP},
        // A negative number and an unknown direction keep the defaults.
        {L"TRANSITION \"reveal\" DURATION -5 DIRECTION \"Default\"", TRANSITION_REVEAL, 3000, 50, 40, 50, 110,
         DIRECTION_FROM_LEFT},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line);
        // The parameters end at the first other token, which is not lost.
        auto channel = Read(SlideWith(std::wstring(c.line) + L" ID 5"));
        Slide& slide = OnlySlide(channel);
        EXPECT_EQ(slide.GetId(), 5);
        ASSERT_TRUE(slide.GetTransition());
        std::int32_t values[7];
        slide.GetTransition()->GetTransitionValues(&values[0], &values[1], &values[2], &values[3], &values[4],
                                                   &values[5], &values[6]);
        EXPECT_EQ(std::vector(std::begin(values), std::end(values)),
                  (std::vector{c.type, c.duration, c.acceleration, c.deceleration, c.width, c.zoom, c.direction}));
    }
}

TEST(ParserSlide, EveryWrittenTransitionReadsBackTheSame)
{
    // Steps through every integer from TRANSITION_NONE to TRANSITION_SHAPE as a type. Each one
    // must read back as that same type.
    for (std::int32_t type = TRANSITION_NONE; type <= TRANSITION_SHAPE; ++type) {
        SCOPED_TRACE(type);
        Slide slide;
        slide.SetId(3);
        auto transition = std::make_unique<Transition>(type);
        transition->SetTransitionValues(700, 11, 22, 33, 144, DIRECTION_FROM_BOTTOM);
        slide.SetTransition(std::move(transition));
        // Takes the text from the first "  TRANSITION" to the end, so the comparison covers the
        // transition line and every line written after it.
        const auto transitionLine = [](const std::wstring& text) { return text.substr(text.find(L"  TRANSITION")); };
        const std::wstring written = Written(slide);

        auto channel = Read(written);
        Transition* read = OnlySlide(channel).GetTransition();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetType(), type);
        // The slide read back is written again, and its transition part must match the first
        // writing character for character.
        EXPECT_EQ(transitionLine(Written(OnlySlide(channel))), transitionLine(written));
    }
}

TEST(ParserSlide, ScheduleBlock)
{
    // The schedule fields are quoted strings, and the day list sits between SCH_DAYS_START and
    // SCH_DAYS_END. The ID after SCHEDULE_END shows that the block hands the next token back to
    // the slide.
    auto channel = Read(SlideWith(L"SCHEDULE_START\n SCH_TIMEFORMAT \"UTC\"\n"
                                  L" SCH_PERIODSTART \"2026-01-01 00:00:00\" SCH_PERIODSTOP \"2026-12-31 23:59:59\"\n"
                                  L" SCH_DAILYSTART \"08:00:00\" SCH_DAILYSTOP \"18:00:00\"\n"
                                  L" SCH_DAYS_START \"Monday\" \"Friday\" SCH_DAYS_END\nSCHEDULE_END ID 4"));
    Slide& slide = OnlySlide(channel);
    EXPECT_TRUE(slide.HasSchedules());
    EXPECT_EQ(slide.GetId(), 4);

    // A local schedule logs the values it was made with.
    CapturingLog log;
    // The fields are given out of order here (DAILYSTOP first), yet the log lists them in a fixed
    // order: period start, period stop, daily start, daily stop.
    channel = Read(SlideWith(L"SCHEDULE_START SCH_TIMEFORMAT \"Local\" SCH_DAILYSTOP \"18:30:00\"\n"
                             L" SCH_PERIODSTOP \"2026-12-31 23:59:59\" SCH_PERIODSTART \"2026-01-01 00:00:00\""
                             L" SCH_DAILYSTART \"08:00:00\" SCHEDULE_END"));
    EXPECT_TRUE(OnlySlide(channel).HasSchedules());
    const std::vector<std::string> texts = log.Texts();
    // Five lines are logged. Only the last four, with the values, are compared; the first is left
    // unchecked.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(std::vector(texts.begin() + 1, texts.end()),
              (std::vector<std::string>{"  StartPeriod    = '2026-01-01 00:00:00'",
                                        "  StopPeriod     = '2026-12-31 23:59:59'", "  DailyStartTime = '08:00:00'",
                                        "  DailyStopTime  = '18:30:00'"}));

    // A schedule block that the text ends inside adds nothing.
    channel = Read(L"SLIDE SCHEDULE_START SCH_DAYS_START \"Monday\"");
    EXPECT_FALSE(OnlySlide(channel).HasSchedules());
    channel = Read(L"SLIDE SCHEDULE_START SCH_DAILYSTART \"08:00:00\"");
    EXPECT_FALSE(OnlySlide(channel).HasSchedules());
}

TEST(ParserSlide, AlertLevel)
{
    const std::wstring vars = L"VAR_BEGIN NUMBER $level {3} TEXT $mood {\"calm\"} VAR_END\n";
    // $LEVEL finds the declared $level, so variable names are matched without regard to case. A
    // NUMBER variable sets only the number.
    auto channel = Read(SlideWith(vars + L"ALERTLEVEL $LEVEL"));
    const SlideAlertInfo& byNumber = OnlySlide(channel).GetAlertInfo();
    ASSERT_TRUE(byNumber.GetAlertLevelNumber());
    EXPECT_FALSE(byNumber.GetAlertLevelTextValue());

    // A TEXT variable sets only the text value.
    channel = Read(SlideWith(vars + L"ALERTLEVEL $mood"));
    EXPECT_FALSE(OnlySlide(channel).GetAlertInfo().GetAlertLevelNumber());
    EXPECT_TRUE(OnlySlide(channel).GetAlertInfo().GetAlertLevelTextValue());

    // An undeclared name sets neither, and the parse goes on.
    channel = Read(SlideWith(vars + L"ALERTLEVEL $nobody"));
    EXPECT_FALSE(OnlySlide(channel).GetAlertInfo().GetAlertLevelNumber());
    EXPECT_FALSE(OnlySlide(channel).GetAlertInfo().GetAlertLevelTextValue());

    channel = Read(SlideWith(L"ALERTLEVEL \"high\""));
    EXPECT_EQ(OnlySlide(channel).GetAlertInfo().GetAlertLevelText(), L"high");

    // A number is kept as text: 0x7 is read as hex and stored as "7".
    channel = Read(SlideWith(L"ALERTLEVEL 0x7"));
    EXPECT_EQ(OnlySlide(channel).GetAlertInfo().GetAlertLevelText(), L"7");
}

// The statement tree as one line per node: its kind letter and, for
// conditions, the text; children one level deeper.
std::wstring Tree(const TextNode& root)
{
    std::wstring text;
    // Writes each child at 2 * level spaces and then walks its children, so the children of
    // objects show up as well.
    std::function<void(const TextNode&, int)> walk = [&](const TextNode& node, int level) {
        for (const auto& child : node.GetChildren()) {
            text += std::wstring(2 * level, L' ');
            if (const auto* condition = dynamic_cast<const ConditionObject*>(child.get())) {
                // Indexed by GetType, so the order of this array must match the numeric values of
                // the condition types.
                static constexpr const wchar_t* kNames[] = {L"IF", L"ENDIF", L"ELSE", L"ELSEIF"};
                text += kNames[condition->GetType()];
                // ELSE and ENDIF have empty text and are printed bare. IF and ELSEIF show their
                // condition without the parentheses.
                if (!condition->GetText().IsEmpty()) text += L" " + condition->GetText().Str();
            } else if (const auto* assignment = dynamic_cast<const Assignment*>(child.get())) {
                text += assignment->GetTarget().Str() + L" := " + assignment->GetValue().Str();
            } else if (const auto* object = dynamic_cast<const QvCommon::Object*>(child.get())) {
                // A node of any other kind still gets its indent and a newline, but no text.
                text += L"object " + object->GetName().Str();
            }
            text += L'\n';
            walk(*child, level + 1);
        }
    };
    walk(root, 0);
    return text;
}

TEST(ParserSlide, ConditionsStructureTheStatementTree)
{
    // An IF, ELSEIF or ELSE holds the statements of its branch as children, and each new branch
    // word closes the branch before it. ENDIF is a sibling leaf at the level of its IF.
    auto channel = Read(SlideWith(L"RECTANGLE \"first\" 0 0 1 1\n"
                                  L"IF (a)\n RECTANGLE \"yes\" 0 0 1 1\n"
                                  L"ELSEIF (b)\n IF (c)\n  RECTANGLE \"deep\" 0 0 1 1\n ENDIF\n"
                                  L"ELSE\n RECTANGLE \"no\" 0 0 1 1\nENDIF\n"
                                  L"ELSE ENDIF\n" // nothing open: no effect
                                  L"RECTANGLE \"last\" 0 0 1 1"));
    EXPECT_EQ(Tree(*OnlySlide(channel).GetBuildTree()), L"object first\n"
                                                        L"IF a\n"
                                                        L"  object yes\n"
                                                        L"ELSEIF b\n"
                                                        L"  IF c\n"
                                                        L"    object deep\n"
                                                        L"  ENDIF\n"
                                                        L"ELSE\n"
                                                        L"  object no\n"
                                                        L"ENDIF\n"
                                                        L"object last\n");
}

TEST(ParserSlide, AnIfLeftOpenNeverReachesTheNextSlide)
{
    CapturingLog log;
    // Slide "a" ends with its IF still open. Slide "b" starts with nothing open, so its ELSE and
    // ENDIF are dropped and "after" becomes a sibling of "before".
    auto channel = Read(L"SLIDE \"a\" IF (x) RECTANGLE \"in\" 0 0 1 1 END\n"
                        L"SLIDE \"b\" RECTANGLE \"before\" 0 0 1 1 ELSE RECTANGLE \"after\" 0 0 1 1 ENDIF END\n");
    ASSERT_EQ(channel.slides.size(), 2u);
    EXPECT_EQ(Tree(*channel.slides[0]->GetBuildTree()), L"IF x\n  object in\n");
    EXPECT_EQ(Tree(*channel.slides[1]->GetBuildTree()), L"object before\nobject after\n");
    // The open IF is logged once, when slide "a" ends.
    EXPECT_EQ(log.lines, std::vector{Unmasked("CParser::ParseSlide: IF without ENDIF")});
}

TEST(ParserSlide, IfNestingIsCapped)
{
    CapturingLog log;
    // Six IFs more than the cap, each followed by an ELSE, around one rectangle.
    const int depth = kMaxChannelNesting + 6;
    std::wstring body;
    for (int i = 0; i < depth; ++i)
        body += L"IF (c) ELSE ";
    body += L"RECTANGLE \"inner\" 0 0 1 1 ";
    for (int i = 0; i < depth; ++i)
        body += L"ENDIF ";
    body += L"RECTANGLE \"outer\" 0 0 1 1";
    auto channel = Read(SlideWith(body));

    // The refused IFs, their ELSEs and ENDIFs change nothing; the ENDIFs of
    // the kept ones close them all.
    const TextNode* node = OnlySlide(channel).GetBuildTree().get();
    int levels = 0;
    // At each kept level the children are IF, ELSE, ENDIF. The IF is empty, and the ELSE, at index
    // 1, holds the next level, so the loop goes down through the ELSEs.
    while (node->GetChildren().size() >= 2 && dynamic_cast<const ConditionObject*>(node->GetChildren()[1].get())) {
        node = node->GetChildren()[1].get(); // the ELSE
        ++levels;
    }
    EXPECT_EQ(levels, kMaxChannelNesting);
    // The innermost kept ELSE holds only the rectangle, because the refused IF/ELSE pairs added no
    // nodes.
    ASSERT_EQ(node->GetChildren().size(), 1u);
    EXPECT_EQ(Tree(*node), L"object inner\n");
    const auto& root = OnlySlide(channel).GetBuildTree()->GetChildren();
    // The first kept IF, its ELSE and its ENDIF, then "outer", which sits at the root because the
    // kept ENDIFs closed every open level.
    ASSERT_EQ(root.size(), 4u); // IF ELSE ENDIF outer
    EXPECT_EQ(Tree(*root.back()), L"");
    EXPECT_EQ(dynamic_cast<const QvCommon::Object&>(*root.back()).GetName(), L"outer");
    // Only one line is logged, even though six IFs are refused.
    EXPECT_EQ(log.lines,
              std::vector{Unmasked("CParser::ParseConditional: IF nested deeper than 64 levels is ignored")});
}

TEST(ParserSlide, FunctionBlock)
{
    CapturingLog log;
    // Each line of the form "target = value" becomes an assignment. Spaces and tabs around the
    // parts are trimmed.
    auto channel = Read(SlideWith(L"FUNCTION_BEGIN\n"
                                  L"score = bonus\n"
                                  L"  $total\t= $score + $bonus $\n"
                                  L"IF (a)\n"
                                  L"ENDIF\n"
                                  L"level = 2\n"
                                  L"no assignment here\n"
                                  L"= 5\n"
                                  L"FUNCTION_END"));
    // The leading $ is removed from the target and from the start of the value, and the lone
    // trailing $ is dropped, while the inner $bonus stays. Lines without "=" or with an empty
    // target are skipped without a log line. IF and ENDIF become condition nodes in the function
    // tree.
    EXPECT_EQ(Tree(*OnlySlide(channel).GetFunctionManager().GetRoot()), L"score := bonus\n"
                                                                        L"total := score + $bonus\n"
                                                                        L"IF a\n"
                                                                        L"ENDIF\n"
                                                                        L"level := 2\n");
    EXPECT_TRUE(log.lines.empty());
}

TEST(ParserSlide, FunctionBlockConditionsStayInTheBlock)
{
    CapturingLog log;
    // The function block keeps its own condition nesting. Its ENDIF does not close the outer IF,
    // and the IF it leaves open at FUNCTION_END is logged and does not leak out of the block.
    auto channel = Read(SlideWith(L"IF (outer)\n"
                                  L"FUNCTION_BEGIN\nENDIF\nIF (open)\nx = 1\nFUNCTION_END\n"
                                  L"RECTANGLE \"kept\" 0 0 1 1\n"
                                  L"ENDIF"));
    Slide& slide = OnlySlide(channel);
    EXPECT_EQ(Tree(*slide.GetFunctionManager().GetRoot()), L"IF open\n  x := 1\n");
    // After the block the outer IF is still open, so "kept" goes into it and the final ENDIF
    // closes it.
    EXPECT_EQ(Tree(*slide.GetBuildTree()), L"IF outer\n  object kept\nENDIF\n");
    EXPECT_EQ(log.lines, std::vector{Unmasked("CParser::ParseFunctionBlock: IF without ENDIF")});
}

TEST(ParserSlide, WrittenSlideReadsBackTheSame)
{
    // The slide name uses the writer's escapes: ^" for a quote and ^^ for a caret. The text is
    // laid out exactly as the writer writes it, including the blank lines and one-space sound
    // lines.
    const std::wstring text = L"SLIDE \"Lobby ^\"east^\" ^^2\"\n"
                              L"RATIO 16:9\n"
                              L"BEGIN\n"
                              L"  ID 12\n"
                              L"\n"
                              L"  VIEW_WIDTH 1920\n"
                              L"  VIEW_HEIGHT 1080\n"
                              L"  PREVIOUS_SUBCHANNEL \"Sports\"\n"
                              L"  NEXT_SLIDE \"Menu\"\n"
                              L"  LOOP_SLIDE\n"
                              L"  TOASTNOTIFICATION 1\n"
                              L"  DESKTOPBACKGROUNDIMAGE 1\n"
                              L"  LOCKEDSCREENIMAGE 1\n"
                              L"  ALERTING 1\n"
                              L"\n"
                              L" SOUND_MUTE_BY_MCIFILE 1\n"
                              L" SOUND_STREAM \"rain.mp3\"\n"
                              L"\n";
    // These settings come after the body in the input, but the writer puts them in an order of its
    // own.
    auto channel = Read(text + L"SECONDS 30 OPTIONS 3 ALERTCOLOR 255 0 0 PRIORITY 8 SLIDEINDEXED 0 END");
    Slide& slide = OnlySlide(channel);
    // The escapes are decoded when the name is read: ^" gives " and ^^ gives ^.
    EXPECT_EQ(slide.GetName(), L"Lobby \"east\" ^2");
    const std::wstring written = Written(slide);
    // Skips whatever the writer puts on its first line, then requires the next text.size()
    // characters to equal the input text exactly.
    EXPECT_EQ(written.substr(written.find(L'\n') + 1, text.size()), text);
    // The settings given in one line appear one per line just before END, in the writer's order,
    // which is not the input order.
    EXPECT_NE(written.find(L"  SLIDEINDEXED 0\n  ALERTCOLOR 255 0 0\n  PRIORITY 8\n  OPTIONS 3\n  SECONDS 30\nEND\n"),
              std::wstring::npos)
        << written;

    auto again = Read(written);
    // Reading the written text and writing it again gives the same text, so a second round trip
    // changes nothing.
    EXPECT_EQ(Written(OnlySlide(again)), written);
}

} // namespace
