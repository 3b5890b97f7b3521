// The function processor: the conditions' questions answered from a loaded
// channel, asked through parsed condition texts as the slides ask them.
#include "Lib/logic/FunctionProcessor.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/XmlWidget.h"

#include "../model/SlideTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace QvLib;
using QvCommon::Slide;

namespace {

// T wraps a literal in the shared Text that sources and variables hold.
std::shared_ptr<Text> T(const wchar_t* text) { return std::make_shared<Text>(CStringW(text)); }

// A null member leaves that part out of the block. The tests fill the members by designated
// initialisers.
struct Parts {
    const wchar_t* text = nullptr;
    const wchar_t* image = nullptr;
    const wchar_t* qrCode = nullptr;
    const wchar_t* media = nullptr;
    const wchar_t* browser = nullptr;
};

// A content block with the given parts; a part given as L"" is present with
// an empty source.
std::shared_ptr<ContentObject> Block(const wchar_t* name, const Parts& parts)
{
    auto block = std::make_shared<ContentObject>();
    block->SetName(CStringW(name));
    // The text part is created even for L"", but text is added only when the string is non-empty.
    // L"" therefore gives a present text part with no text.
    if (parts.text) {
        auto text = std::make_shared<ContentObjectText>();
        if (*parts.text) text->AddText(CStringW(parts.text), false);
        block->SetTextContent(text);
    }
    // One image part serves both the picture and the QR code, and each source is set only when
    // given. QrOnly therefore has an image part with no picture source.
    if (parts.image || parts.qrCode) {
        auto image = std::make_shared<ContentObjectImage>();
        if (parts.image) image->SetSource(T(parts.image));
        if (parts.qrCode) image->SetQrCode(T(parts.qrCode));
        block->SetImageContent(image);
    }
    if (parts.media) {
        block->SetMediaContent(std::make_shared<ContentObjectMedia>());
        block->GetMediaContent()->SetSource(T(parts.media));
    }
    if (parts.browser) {
        block->SetBrowserContent(std::make_shared<ContentObjectBrowser>());
        block->GetBrowserContent()->SetSource(T(parts.browser));
    }
    return block;
}

// Four played slides A, B, C, D; A is current, indexed 0 .. 3, and its
// relative map reaches B one step ahead and D one step behind.
class FunctionProcessorTest : public ::testing::Test {
protected:
    FunctionProcessorTest()
    {
        // Each slide is added to the channel and kept in slides so that tests can reach it by
        // position.
        for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) {
            slides.push_back(std::make_shared<Slide>());
            slides.back()->SetName(CStringW(name));
            channel.AddSlide(slides.back());
        }
        // The index map numbers the slides 0 to 3, and Slide.Index and CheckSlideIndex count from
        // it.
        for (int i = 0; i < 4; ++i)
            Maps().GetIndexMap()[i] = slides[i].get();
        // Only A has a step map: offset 0 is A, 1 is B and -1 is D. From any other current slide,
        // only offset 0 reaches a slide.
        Maps().GetStepMaps()[slides[0].get()] = {{0, slides[0].get()}, {1, slides[1].get()}, {-1, slides[3].get()}};
        // The selected slide is the current one that Current(n), Index and the widget questions
        // start from.
        channel.SelectVariableScope(slides[0].get());
        processor.SetChannel(&channel);
    }

    SlideMapManager& Maps() { return channel.GetSlideMapManager(); }
    Slide& A() { return *slides[0]; }

    // The value is a shared INumber, so passing nullptr gives a variable that exists but has no
    // value.
    void AddNumber(Slide& slide, const wchar_t* name, std::shared_ptr<INumber> value)
    {
        slide.GetVariables().AddNumber(std::make_shared<NumberVariable>(CStringW(name), std::move(value)));
    }
    void AddText(Slide& slide, const wchar_t* name, const wchar_t* value)
    {
        slide.GetVariables().AddText(std::make_shared<TextVariable>(CStringW(name), T(value)));
    }

    // The condition as an IF statement evaluates it.
    bool Holds(const std::wstring& condition)
    {
        // A text that fails to parse is recorded as a test failure and counts as false.
        const auto operation = ConditionObject::ParseCondition(condition);
        EXPECT_TRUE(operation) << QvPlatform::WideToUtf8(condition);
        return operation && operation->Evaluate(processor);
    }

    void ExpectTable(const std::vector<std::pair<std::wstring, bool>>& table)
    {
        for (const auto& [condition, expected] : table)
            EXPECT_EQ(Holds(condition), expected) << QvPlatform::WideToUtf8(condition);
    }

    ChannelModel channel;
    std::vector<std::shared_ptr<Slide>> slides;
    FunctionProcessor processor;
};

TEST_F(FunctionProcessorTest, ObjectTextAndMedia)
{
    A().AddObjectToBuildTree(QvSlideTest::MakeTextObject(L"Title", {L"Hello World"}));
    A().AddObjectToBuildTree(QvSlideTest::MakeTextObject(L"Summer", {L"été"}));
    A().AddObjectToBuildTree(QvSlideTest::MakeObject(L"Blank"));
    auto clip = QvSlideTest::MakeObject(L"Clip");
    auto media = std::make_shared<ContentObjectMedia>();
    media->SetSource(T(L"clip.mp4"));
    clip->SetMediaPart(std::make_unique<MediaPart>(media));
    A().AddObjectToBuildTree(clip);

    // Object names and text comparisons ignore case, accented letters included. An empty Contains
    // holds for an existing object. A missing object's text is empty, yet Equals() and Contains()
    // on it fail, unlike on a blank object.
    ExpectTable({
        {L"Slide.Current(0).Object(Title).Text.IsEmpty", false},
        {L"Slide.Current(0).Object(title).Text.IsNotEmpty", true},
        {L"Slide.Current(0).Object(Title).Text.Equals(hello WORLD)", true},
        {L"Slide.Current(0).Object(Title).Text.Equals(Hello)", false},
        {L"Slide.Current(0).Object(Summer).Text.Equals(ÉTÉ)", true},
        {L"Slide.Current(0).Object(Title).Text.Contains(WORLD)", true},
        {L"Slide.Current(0).Object(Title).Text.Contains(Worlds)", false},
        {L"Slide.Current(0).Object(Title).Text.Contains()", true},
        {L"Slide.Current(0).Object(Title).Media.IsEmpty", true},
        {L"Slide.Current(0).Object(Blank).Text.IsEmpty", true},
        {L"Slide.Current(0).Object(Clip).Media.IsNotEmpty", true},
        {L"Slide.Current(0).Object(Clip).Text.IsEmpty", true},
        // a missing object, and a scope that reaches no slide
        {L"Slide.Current(0).Object(Nope).Text.IsEmpty", true},
        {L"Slide.Current(0).Object(Nope).Text.Equals()", false},
        {L"Slide.Current(0).Object(Nope).Text.Contains()", false},
        {L"Slide.Current(0).Object(Nope).Media.IsEmpty", true},
        {L"Slide.Current(7).Object(Title).Text.IsEmpty", true},
        {L"Slide.Current(7).Object(Title).Text.Contains()", false},
        // the object of the slide one step ahead, not the current one
        {L"Slide.Current(1).Object(Title).Text.IsEmpty", true},
    });
}

TEST_F(FunctionProcessorTest, ContentBlockIsEmptyUnlessSomePresentPartHasContent)
{
    A().AddContentObject(Block(L"Text", {.text = L"hi"}));
    A().AddContentObject(Block(L"BlankText", {.text = L""}));
    A().AddContentObject(Block(L"Image", {.image = L"a.png"}));
    A().AddContentObject(Block(L"BlankImage", {.image = L""}));
    A().AddContentObject(Block(L"QrOnly", {.qrCode = L"code"}));
    A().AddContentObject(Block(L"Video", {.media = L"clip.mp4"}));
    A().AddContentObject(Block(L"Web", {.browser = L"http://example.test/"}));
    // Every part is present with an empty source, so the block counts as empty.
    A().AddContentObject(Block(L"BlankAll", {.text = L"", .image = L"", .media = L"", .browser = L""}));
    // The blank text part does not make the block empty, because its image part has a source.
    A().AddContentObject(Block(L"BlankTextAndImage", {.text = L"", .image = L"a.png"}));
    A().AddContentObject(Block(L"None", {}));

    const struct {
        const wchar_t* name;
        bool empty, text, image, video, browser;
    } cases[] = {
        {L"Text", false, true, false, false, false},
        {L"BlankText", true, false, false, false, false},
        {L"Image", false, false, true, false, false},
        {L"BlankImage", true, false, false, false, false},
        // the image question looks at the picture's own source only
        {L"QrOnly", true, false, false, false, false},
        {L"Video", false, false, false, true, false},
        {L"Web", false, false, false, false, true},
        {L"BlankAll", true, false, false, false, false},
        {L"BlankTextAndImage", false, false, true, false, false},
        {L"None", true, false, false, false, false},
        {L"Missing", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        const CStringW name(c.name);
        SCOPED_TRACE(QvPlatform::WideToUtf8(name.View()));
        // The processor methods are called directly here with the slide as scope, without going
        // through parsed condition text.
        EXPECT_EQ(processor.IsContentObjectEmpty(&A(), name), c.empty);
        EXPECT_EQ(processor.HasContentObjectText(&A(), name), c.text);
        EXPECT_EQ(processor.HasContentObjectImage(&A(), name), c.image);
        EXPECT_EQ(processor.HasContentObjectVideo(&A(), name), c.video);
        EXPECT_EQ(processor.HasContentObjectBrowser(&A(), name), c.browser);
        // no scope: nothing there
        EXPECT_TRUE(processor.IsContentObjectEmpty(nullptr, name));
        EXPECT_FALSE(processor.HasContentObjectText(nullptr, name));
    }
    // The Web block has only a browser part, yet its Media question holds. Media therefore covers
    // the browser part, while Video asks about the media part alone.
    ExpectTable({
        {L"Slide.Current(0).ContentObject(Image).IsNotEmpty", true},
        {L"Slide.Current(0).ContentObject(BlankImage).IsEmpty", true},
        {L"Slide.Current(0).ContentObject(Web).Media.IsNotEmpty", true},
        {L"Slide.Current(0).ContentObject(Text).Media.IsEmpty", true},
        {L"Slide.Current(0).ContentObject(Video).Video.IsNotEmpty", true},
        {L"Slide.Current(0).ContentObject(Video).Text.IsEmpty", true},
    });
}

TEST_F(FunctionProcessorTest, Variables)
{
    // The unset variable exists with no value. It equals 0, is less than 1 and counts as empty.
    AddNumber(A(), L"n", std::make_shared<Number>(12));
    AddNumber(A(), L"unset", nullptr);
    AddText(A(), L"answer", L"Yes");
    AddText(A(), L"greeting", L"Hello World");
    AddText(A(), L"twelve", L"12");

    // Variable names ignore a leading $ and letter case. A number compared with "12abc" reads its
    // leading digits as 12. Text Equals is case sensitive here, unlike object text. Text variables
    // never satisfy LessThan or GreaterThan, and numbers never satisfy Contains. A missing
    // variable fails Equals(0) even though an unset one passes it.
    ExpectTable({
        {L"Slide.Current(0).Variable(n).Equals(12)", true},
        {L"Slide.Current(0).Variable($N).Equals(12abc)", true},
        {L"Slide.Current(0).Variable(n).Equals(13)", false},
        {L"Slide.Current(0).Variable(n).NotEquals(13)", true},
        {L"Slide.Current(0).Variable(unset).Equals(0)", true},
        {L"Slide.Current(0).Variable(answer).Equals(Yes)", true},
        {L"Slide.Current(0).Variable(answer).Equals(yes)", false},
        {L"Slide.Current(0).Variable(twelve).Equals(12abc)", false},
        {L"Slide.Current(0).Variable(missing).Equals(0)", false},
        {L"Slide.Current(0).Variable(greeting).Contains(WORLD)", true},
        {L"Slide.Current(0).Variable(greeting).Contains()", true},
        {L"Slide.Current(0).Variable(greeting).Contains(Worlds)", false},
        {L"Slide.Current(0).Variable(n).Contains(1)", false},
        {L"Slide.Current(0).Variable(n).LessThan(13)", true},
        {L"Slide.Current(0).Variable(n).LessThan(12)", false},
        {L"Slide.Current(0).Variable(n).GreaterThan(11)", true},
        {L"Slide.Current(0).Variable(n).GreaterThan(12)", false},
        {L"Slide.Current(0).Variable(unset).LessThan(1)", true},
        {L"Slide.Current(0).Variable(twelve).GreaterThan(-5)", false},
        {L"Slide.Current(0).Variable(twelve).LessThan(100)", false},
        {L"Slide.Current(0).Variable(n).IsEmpty", false},
        {L"Slide.Current(0).Variable(unset).IsEmpty", true},
        {L"Slide.Current(0).Variable(missing).IsEmpty", true},
        // no scope
        {L"Slide.Current(9).Variable(n).IsEmpty", true},
        {L"Slide.Current(9).Variable(n).Equals(12)", false},
        {L"Slide.Current(9).Variable(greeting).Contains()", false},
        {L"Slide.Current(9).Variable(n).LessThan(100)", false},
    });
}

TEST_F(FunctionProcessorTest, ScopesReachSteppedAndIndexedSlides)
{
    for (int i = 0; i < 4; ++i)
        AddNumber(*slides[i], L"n", std::make_shared<Number>(i));

    // GetSlideScope follows A's step map. Offset 2 has no entry, so it reaches no slide.
    EXPECT_EQ(processor.GetSlideScope(0), slides[0].get());
    EXPECT_EQ(processor.GetSlideScope(1), slides[1].get());
    EXPECT_EQ(processor.GetSlideScope(-1), slides[3].get());
    EXPECT_EQ(processor.GetSlideScope(2), nullptr);
    // From A at index 0, Index(2,2) is the second slide of the group of two starting at index 0,
    // which is B with n = 1. Index(1,0) and Index(5,2) reach no slide, so the variable reads as
    // empty.
    ExpectTable({
        {L"Slide.Current(1).Variable(n).Equals(1)", true},
        {L"Slide.Current(-1).Variable(n).Equals(3)", true},
        {L"Slide.Index(2,2).Variable(n).Equals(1)", true},
        {L"Slide.Index(1,0).Variable(n).IsEmpty", true},
        {L"Slide.Index(5,2).Variable(n).IsEmpty", true},
    });

    // From C at index 2, slide 2 of the group of two is D.
    channel.SelectVariableScope(slides[2].get());
    EXPECT_EQ(processor.GetIndexedSlideScope(2, 2), slides[3].get());
    EXPECT_EQ(processor.GetIndexedSlideScope(1, 2), slides[2].get());
    // A negative group size reaches no slide.
    EXPECT_EQ(processor.GetIndexedSlideScope(1, -2), nullptr);
    // C has no relative map, but offset 0 is C itself.
    EXPECT_EQ(processor.GetSlideScope(0), slides[2].get());
    EXPECT_EQ(processor.GetSlideScope(1), nullptr);

    // A current slide without an index reaches no indexed slide.
    Slide stray;
    channel.SelectVariableScope(&stray);
    EXPECT_EQ(processor.GetIndexedSlideScope(1, 1), nullptr);
}

TEST_F(FunctionProcessorTest, CheckSlideIndexCountsWithinGroups)
{
    // This rebuilds the index map with nine slides 0 to 8 and no step maps.
    slides.clear();
    Maps().GetIndexMap().clear();
    for (int i = 0; i < 9; ++i) {
        slides.push_back(std::make_shared<Slide>());
        Maps().GetIndexMap()[i] = slides.back().get();
    }
    for (int current = 0; current < 9; ++current) {
        channel.SelectVariableScope(slides[current].get());
        for (int a = 0; a <= 4; ++a) {
            // Position within the group is current % 3 + 1. For example, at index 4 that is 4 % 3
            // + 1 = 2, so only a = 2 holds. a = 0 and a = 4 never match a numbered slide.
            EXPECT_EQ(processor.CheckSlideIndex(a, 3), a == current % 3 + 1) << a << " at " << current;
            EXPECT_EQ(Holds(L"CheckSlideIndex(" + std::to_wstring(a) + L",3)"), a == current % 3 + 1);
        }
        // A group size of zero or less never matches.
        EXPECT_FALSE(processor.CheckSlideIndex(1, 0));
        EXPECT_FALSE(processor.CheckSlideIndex(0, -3));
    }
    // A slide without a number counts as -1: only 0 matches.
    Slide stray;
    channel.SelectVariableScope(&stray);
    EXPECT_TRUE(processor.CheckSlideIndex(0, 3));
    EXPECT_FALSE(processor.CheckSlideIndex(1, 3));
    EXPECT_FALSE(processor.CheckSlideIndex(3, 3));
}

TEST_F(FunctionProcessorTest, XmlWidgetsOfTheCurrentSlide)
{
    QvTest::TempDir dir;
    // The feed is an array of two objects, and the second has no title.
    QvTest::WriteFile(dir / "news.json", R"([{"title":"first"},{"other":"x"}])");
    auto widget = std::make_shared<XmlWidget>();
    widget->SetName(CStringW(L"news"));
    widget->SetFeedIsJson(true);
    // The root path takes each array element as one widget element, and the mappings pick their
    // title and other fields.
    widget->SetRootPath(CStringW(L"$[*]"));
    widget->SetMapping(CStringW(L"title"), CStringW(L"title"));
    widget->SetMapping(CStringW(L"other"), CStringW(L"other"));
    widget->LoadJson(CStringW((dir / "news.json").wstring()));
    ASSERT_EQ(widget->GetElements().size(), 2u);
    A().AddXmlWidget(widget);
    auto unloaded = std::make_shared<XmlWidget>();
    unloaded->SetName(CStringW(L"later"));
    // The second widget is registered but never loaded, so it has no elements.
    A().AddXmlWidget(unloaded);

    // Offset(n).IsEmpty asks whether element n exists. With two elements, offset 1 exists and
    // offset 2 does not. Element(title) at offset 1 is empty because the second object has no
    // title.
    const std::vector<std::pair<std::wstring, bool>> table = {
        {L"XmlWidget(news).IsNotEmpty", true},
        {L"XmlWidget(later).IsEmpty", true},
        {L"XmlWidget(missing).IsEmpty", true},
        {L"XmlWidget(news).Offset(1).IsEmpty", false},
        {L"XmlWidget(news).Offset(2).IsEmpty", true},
        {L"XmlWidget(news).Offset(0).Element(title).IsNotEmpty", true},
        {L"XmlWidget(news).Offset(1).Element(title).IsEmpty", true},
        {L"XmlWidget(missing).Offset(0).Element(title).IsEmpty", true},
    };
    ExpectTable(table);

    // Another slide current: its widgets are asked, whatever a chain names.
    channel.SelectVariableScope(slides[1].get());
    EXPECT_TRUE(Holds(L"XmlWidget(news).IsEmpty"));
    EXPECT_TRUE(Holds(L"XmlWidget(news).Offset(0).IsEmpty"));
}

TEST(FunctionProcessor, WithoutChannelAnswersNothingThere)
{
    // With no channel there is no current slide: index checks fail, widget questions read as empty
    // and scopes are null.
    FunctionProcessor processor;
    EXPECT_FALSE(processor.CheckSlideIndex(0, 3));
    EXPECT_TRUE(processor.IsXmlWidgetEmpty(L"news"));
    EXPECT_TRUE(processor.IsXmlWidgetOffsetEmpty(L"news", 0));
    EXPECT_TRUE(processor.IsXmlWidgetElementEmpty(L"news", 0, L"title"));
    EXPECT_EQ(processor.GetSlideScope(0), nullptr);
    EXPECT_EQ(processor.GetIndexedSlideScope(1, 1), nullptr);

    // A channel with no current slide is no different.
    ChannelModel channel;
    processor.SetChannel(&channel);
    EXPECT_TRUE(processor.IsXmlWidgetEmpty(L"news"));
    EXPECT_EQ(processor.GetSlideScope(0), nullptr);
    EXPECT_EQ(processor.GetSlideScope(1), nullptr);
}

TEST(FunctionProcessor, DeviceKind)
{
    FunctionProcessor processor;
    // A new processor reports the PC kind until it is set otherwise.
    EXPECT_TRUE(processor.IsDeviceKind(kDevicePc));
    EXPECT_FALSE(processor.IsDeviceKind(kDeviceTv));
    processor.SetDeviceKind(kDeviceTv);
    const auto holds = [&](const wchar_t* condition) {
        return ConditionObject::ParseCondition(condition)->Evaluate(processor);
    };
    // Kind names compare ignoring case ("tv" matches), but they must match the whole name, so
    // "TVP" fails.
    EXPECT_TRUE(holds(L"Device.Kind.Equals(tv)"));
    EXPECT_FALSE(holds(L"Device.Kind.Equals(PC)"));
    EXPECT_FALSE(holds(L"Device.Kind.Equals(TVP)"));
    processor.SetDeviceKind(kDeviceDesktopBackground);
    EXPECT_TRUE(holds(L"Device.Kind.Equals(DesktopBackground)"));
}

} // namespace
