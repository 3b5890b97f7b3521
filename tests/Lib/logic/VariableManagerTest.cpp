// The variable manager: its lists, finding by name, replacing declarations,
// the copy of a copied slide, the resolution order and the VAR block.
#include "Lib/logic/VariableManager.h"

#include "LogicTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QvLib;
using QvLogicTest::FakeSelector;
using QvLogicTest::Written;

namespace {

// Wraps a literal in a new shared Text value, so each call gives a value that no other variable
// holds; N does the same for Number.
std::shared_ptr<Text> T(const wchar_t* text) { return std::make_shared<Text>(text); }
std::shared_ptr<Number> N(int value) { return std::make_shared<Number>(value); }

// Captures what WriteVarBlock writes at the given level as one string, so tests can compare whole
// blocks. At level 1 the block lines get two spaces and each entry four, as the expected text in
// the VAR block test shows.
std::wstring VarBlock(const VariableManager& manager, int level)
{
    std::wostringstream stream;
    manager.WriteVarBlock(stream, level);
    return stream.str();
}

// Gives the names in list order, so a test checks both which declarations survived and the order
// in which they were kept.
template <class T> std::vector<std::wstring> Names(const std::vector<std::shared_ptr<T>>& list)
{
    std::vector<std::wstring> names;
    for (const auto& variable : list)
        names.emplace_back(variable->GetName().GetString());
    return names;
}

} // namespace

// Each Find compares names without regard to case, but only within the list of its own kind.
TEST(VariableManager, FindsDeclaredVariablesWithoutRegardToCase)
{
    VariableManager manager;
    const auto text = std::make_shared<TextVariable>(L"Headline", T(L"x"));
    const auto number = std::make_shared<NumberVariable>(L"Größe", N(3));
    const auto color = std::make_shared<ColorVariable>(L"Back");
    const auto font = std::make_shared<FontVariable>(L"Body", L"Arial", L"");
    const auto counter = std::make_shared<CounterVariable>(L"Sale", L"10:00:00", L"HH", 1);
    // One variable of each declared kind, each added through its own Add call, so each lands in a
    // separate list.
    manager.AddText(text);
    manager.AddNumber(number);
    manager.AddColor(color);
    manager.AddFont(font);
    manager.AddCounter(counter);

    // An all-capitals lookup finds the mixed-case declaration, and the pointer returned is the
    // very object that was added.
    EXPECT_EQ(manager.FindText(L"HEADLINE"), text);
    EXPECT_EQ(manager.FindNumber(L"GRÖSSE"), nullptr); // simple case mapping: ß has no one-letter capital
    EXPECT_EQ(manager.FindNumber(L"GRÖßE"), number);
    EXPECT_EQ(manager.FindColor(L"back"), color);
    EXPECT_EQ(manager.FindFont(L"bOdY"), font);
    EXPECT_EQ(manager.FindCounter(L"sale"), counter);
    // Each kind is searched in its own list only.
    EXPECT_EQ(manager.FindText(L"Back"), nullptr);
    EXPECT_EQ(manager.FindNumber(L"Sale"), nullptr);
    EXPECT_EQ(manager.FindText(L"missing"), nullptr);
}

// Placeholders are uses of a name, not declarations: adding one per kind under the same name gives
// no Find a hit.
TEST(VariableManager, PlaceholdersAreNeverFound)
{
    VariableManager manager;
    manager.AddTextPlaceholder(std::make_shared<TextPlaceholder>(L"p"));
    manager.AddNumberPlaceholder(std::make_shared<NumberPlaceholder>(L"p"));
    manager.AddColorPlaceholder(std::make_shared<ColorPlaceholder>(L"p"));
    manager.AddFontPlaceholder(std::make_shared<FontPlaceholder>(L"p"));
    EXPECT_EQ(manager.FindText(L"p"), nullptr);
    EXPECT_EQ(manager.FindNumber(L"p"), nullptr);
    EXPECT_EQ(manager.FindColor(L"p"), nullptr);
    EXPECT_EQ(manager.FindFont(L"p"), nullptr);
    // A name borne only by placeholders counts as empty, the same answer IsEmpty gives for a name
    // nobody bears.
    EXPECT_TRUE(manager.IsEmpty(L"p"));
}

TEST(VariableManager, ALaterDeclarationReplacesAndMovesToTheEnd)
{
    VariableManager manager;
    manager.AddNumber(std::make_shared<NumberVariable>(L"a", N(1)));
    manager.AddNumber(std::make_shared<NumberVariable>(L"b", N(2)));
    manager.AddNumber(std::make_shared<NumberVariable>(L"A", N(3)));
    // The null pointer is ignored: the list still holds two entries after it.
    manager.AddNumber(nullptr);
    // "A" matches "a" without regard to case, so "a" is dropped and "A" is appended; the order is
    // b, A and not A, b.
    EXPECT_EQ(Names(manager.GetNumbers()), (std::vector<std::wstring>{L"b", L"A"}));
    // The old spelling still finds the surviving, later declaration, whose value is 3.
    EXPECT_EQ(manager.FindNumber(L"a")->GetValue(), 3);

    // Same for every declared list, and for the path and QR-code lists.
    manager.AddText(std::make_shared<TextVariable>(L"t"));
    manager.AddText(std::make_shared<TextVariable>(L"T"));
    manager.AddColor(std::make_shared<ColorVariable>(L"c"));
    manager.AddColor(std::make_shared<ColorVariable>(L"C"));
    manager.AddFont(std::make_shared<FontVariable>(L"f", L"", L""));
    manager.AddFont(std::make_shared<FontVariable>(L"F", L"", L""));
    manager.AddCounter(std::make_shared<CounterVariable>(L"k", L"", L"", 0));
    manager.AddCounter(std::make_shared<CounterVariable>(L"K", L"", L"", 0));
    // The path list follows the same rule: p, q, P becomes q, P, because P replaces p and moves
    // behind q.
    manager.AddPathTextVariable(std::make_shared<TextVariable>(L"p"));
    manager.AddPathTextVariable(std::make_shared<TextVariable>(L"q"));
    manager.AddPathTextVariable(std::make_shared<TextVariable>(L"P"));
    manager.AddQrCodeTextVariable(std::make_shared<TextVariable>(L"r"));
    manager.AddQrCodeTextVariable(std::make_shared<TextVariable>(L"R"));
    // A null pointer is ignored in the QR-code list too, leaving only R.
    manager.AddQrCodeTextVariable(nullptr);
    EXPECT_EQ(Names(manager.GetTexts()), std::vector<std::wstring>{L"T"});
    EXPECT_EQ(Names(manager.GetColors()), std::vector<std::wstring>{L"C"});
    EXPECT_EQ(Names(manager.GetFonts()), std::vector<std::wstring>{L"F"});
    EXPECT_EQ(manager.GetCounters().size(), 1U);
    EXPECT_EQ(manager.GetCounters()[0]->GetName(), L"K");
    EXPECT_EQ(Names(manager.GetPathTextVariables()), (std::vector<std::wstring>{L"q", L"P"}));
    EXPECT_EQ(Names(manager.GetQrCodeTextVariables()), std::vector<std::wstring>{L"R"});
}

TEST(VariableManager, PlaceholdersOfOneNameAreAllKeptAndAllResolved)
{
    VariableManager manager;
    manager.AddNumber(std::make_shared<NumberVariable>(L"x", N(12)));
    const auto first = std::make_shared<NumberPlaceholder>(L"x");
    const auto second = std::make_shared<NumberPlaceholder>(L"X");
    manager.AddNumberPlaceholder(first);
    manager.AddNumberPlaceholder(second);
    manager.AddNumberPlaceholder(nullptr);
    // Unlike declarations, a second placeholder whose name differs only in case stays next to the
    // first; only the null one is dropped, leaving 2.
    ASSERT_EQ(manager.GetNumberPlaceholders().size(), 2U);
    // The selector hands out this manager, so both placeholders find the declared x and read 12.
    FakeSelector selector(&manager);
    manager.ResolvePlaceholders(selector);
    EXPECT_EQ(first->GetValue(), 12);
    EXPECT_EQ(second->GetValue(), 12);
}

TEST(VariableManager, IsEmptyAsksTheFirstKindThatBearsTheName)
{
    VariableManager manager;
    // Text before number: the empty text answers although the number has a value.
    manager.AddText(std::make_shared<TextVariable>(L"both", T(L"")));
    manager.AddNumber(std::make_shared<NumberVariable>(L"both", N(1)));
    manager.AddNumber(std::make_shared<NumberVariable>(L"num", N(1)));
    manager.AddColor(std::make_shared<ColorVariable>(L"col"));
    manager.AddFont(std::make_shared<FontVariable>(L"font", L"Arial", L""));
    manager.AddCounter(std::make_shared<CounterVariable>(L"running", L"10:00:00", L"", 1));
    // idle has no start text and counts as empty; running, with a start text, does not.
    manager.AddCounter(std::make_shared<CounterVariable>(L"idle", L"", L"", 1));

    struct Case {
        const wchar_t* name;
        bool empty;
    };
    // BOTH in capitals still reaches the empty text first; col has no colour value and counts as
    // empty; nobody bears no name at all and also counts as empty.
    for (const Case& c : {Case{L"BOTH", true}, Case{L"num", false}, Case{L"col", true}, Case{L"font", false},
                          Case{L"running", false}, Case{L"idle", true}, Case{L"nobody", true}})
        EXPECT_EQ(manager.IsEmpty(c.name), c.empty) << c.name;
}

TEST(VariableManager, CopyHoldsIndependentClonesOfTheDeclarationsButNoUses)
{
    VariableManager source;
    source.AddColor(std::make_shared<ColorVariable>(L"c", std::make_shared<Color>(1, 2, 3)));
    source.AddColor(std::make_shared<ColorRefSlideVariable>(L"c2", SlideReference(1), L"c"));
    source.AddFont(std::make_shared<FontVariable>(L"f", L"Arial", L"a.ttf"));
    source.AddNumber(std::make_shared<NumberVariable>(L"n", N(5)));
    source.AddNumber(std::make_shared<NumberRefVariable>(L"m", L"n"));
    const auto text = std::make_shared<TextVariable>(L"t", T(L"text"), TextKind::Uri);
    source.AddText(text);
    source.AddCounter(std::make_shared<CounterVariable>(L"k", L"10:00:00", L"", 1));
    source.AddTextPlaceholder(std::make_shared<TextPlaceholder>(L"t"));
    source.AddNumberPlaceholder(std::make_shared<NumberPlaceholder>(L"n"));
    source.AddColorPlaceholder(std::make_shared<ColorPlaceholder>(L"c"));
    source.AddFontPlaceholder(std::make_shared<FontPlaceholder>(L"f"));
    source.AddPathTextVariable(text);
    source.AddQrCodeTextVariable(text);

    // The copy clones each declaration and keeps the list order. The placeholder, path and QR-code
    // lists hold uses rather than declarations and come out empty.
    const VariableManager copy(source);
    EXPECT_EQ(Names(copy.GetColors()), (std::vector<std::wstring>{L"c", L"c2"}));
    EXPECT_EQ(Names(copy.GetFonts()), std::vector<std::wstring>{L"f"});
    EXPECT_EQ(Names(copy.GetNumbers()), (std::vector<std::wstring>{L"n", L"m"}));
    EXPECT_EQ(Names(copy.GetTexts()), std::vector<std::wstring>{L"t"});
    ASSERT_EQ(copy.GetCounters().size(), 1U);
    // Different counter objects show that the counter was cloned, not shared.
    EXPECT_NE(copy.GetCounters()[0], source.GetCounters()[0]);
    EXPECT_TRUE(copy.GetTextPlaceholders().empty());
    EXPECT_TRUE(copy.GetNumberPlaceholders().empty());
    EXPECT_TRUE(copy.GetColorPlaceholders().empty());
    EXPECT_TRUE(copy.GetFontPlaceholders().empty());
    EXPECT_TRUE(copy.GetPathTextVariables().empty());
    EXPECT_TRUE(copy.GetQrCodeTextVariables().empty());

    // Same classes and text, different objects: a change to the copy never
    // reaches the source.
    EXPECT_NE(dynamic_cast<ColorRefSlideVariable*>(copy.GetColors()[1].get()), nullptr);
    // Same name as the source's text, but a different object.
    EXPECT_NE(copy.FindText(L"t"), text);
    // The copy is const, yet the variables it hands out can be changed; each line below changes
    // one kind, and the checks that follow show that the source kept its values.
    copy.FindText(L"t")->SetText(L"changed");
    copy.FindNumber(L"n")->SetValue(N(6));
    copy.FindColor(L"c")->SetValue(std::make_shared<Color>(0, 0, 0));
    copy.GetFonts()[0]->SetFace(L"Courier");
    copy.GetCounters()[0]->Set(L"", L"", 0);
    EXPECT_EQ(text->GetText(), L"text");
    EXPECT_EQ(source.FindNumber(L"n")->GetValue(), 5);
    EXPECT_EQ(source.FindColor(L"c")->GetRed(), 1);
    EXPECT_EQ(source.FindFont(L"f")->GetFace(), L"Arial");
    EXPECT_FALSE(source.FindCounter(L"k")->IsEmpty());

    // A fresh copy writes the source's VAR block.
    EXPECT_EQ(VarBlock(VariableManager(source), 1), VarBlock(source, 1));

    // Assignment makes the same kind of copy.
    VariableManager assigned;
    assigned.AddText(std::make_shared<TextVariable>(L"old"));
    // Assignment replaces the old lists rather than merging into them: "old" is gone and only t
    // remains.
    assigned = source;
    EXPECT_EQ(Names(assigned.GetTexts()), std::vector<std::wstring>{L"t"});
    // As with the copy constructor, the text is a clone and not the source's object.
    EXPECT_NE(assigned.FindText(L"t"), text);
}

TEST(VariableManager, ReferencesResolveBeforePlaceholdersSeeThem)
{
    VariableManager manager;
    manager.AddText(std::make_shared<TextVariable>(L"name", T(L"Ada")));
    manager.AddText(std::make_shared<TextRefVariable>(L"alias", L"NAME"));
    manager.AddNumber(std::make_shared<NumberVariable>(L"n", N(4)));
    // Step 1 is entered in the selector as the manager next. Its "N" matches "n" without regard to
    // case, so remote takes 40.
    manager.AddNumber(std::make_shared<NumberRefSlideVariable>(L"remote", SlideReference(1), L"n"));
    // fg names base, which is declared after it, so a lookup does not depend on declaration order.
    manager.AddColor(std::make_shared<ColorRefVariable>(L"fg", L"base"));
    manager.AddColor(std::make_shared<ColorVariable>(L"base", std::make_shared<Color>(9, 9, 9)));
    manager.AddFont(std::make_shared<FontVariable>(L"body", L"Arial", L"a.ttf"));
    manager.AddFont(std::make_shared<FontRefVariable>(L"title", L"body"));
    const auto aliasUse = std::make_shared<TextPlaceholder>(L"alias");
    const auto remoteUse = std::make_shared<NumberPlaceholder>(L"remote");
    const auto colorUse = std::make_shared<ColorPlaceholder>(L"fg");
    const auto fontUse = std::make_shared<FontPlaceholder>(L"title");
    manager.AddTextPlaceholder(aliasUse);
    manager.AddNumberPlaceholder(remoteUse);
    manager.AddColorPlaceholder(colorUse);
    manager.AddFontPlaceholder(fontUse);

    VariableManager next;
    next.AddNumber(std::make_shared<NumberVariable>(L"N", N(40)));
    FakeSelector selector(&manager);
    selector.Enter(1, &next);

    // Placeholders first see nothing: the references have no value yet.
    manager.ResolvePlaceholders(selector);
    // At this point alias and remote have no value to copy, so their placeholders stay empty.
    EXPECT_TRUE(aliasUse->IsEmpty());
    EXPECT_TRUE(remoteUse->IsEmpty());

    // This call fills alias, remote, fg and title. The second placeholder pass then copies their
    // values, which is why references must be resolved first.
    manager.ResolveReferences(selector);
    manager.ResolvePlaceholders(selector);
    EXPECT_EQ(aliasUse->GetText(), L"Ada");
    EXPECT_EQ(remoteUse->GetValue(), 40);
    EXPECT_EQ(colorUse->GetGreen(), 9);
    EXPECT_EQ(fontUse->GetFace(), L"Arial");
    EXPECT_EQ(fontUse->GetFontPath(), L"a.ttf");

    // Resolving adds and removes nothing.
    EXPECT_EQ(manager.GetTexts().size(), 2U);
    EXPECT_EQ(manager.GetTextPlaceholders().size(), 1U);
}

// ResolveVariable handles one variable, which need not be in the manager, and returns early for an
// empty pointer.
TEST(VariableManager, ResolveVariableResolvesOneAndIgnoresEmptyPointers)
{
    VariableManager manager;
    manager.AddText(std::make_shared<TextVariable>(L"src", T(L"value")));
    manager.AddColor(std::make_shared<ColorVariable>(L"src", std::make_shared<Color>(4, 5, 6)));
    FakeSelector selector(&manager);
    const auto text = std::make_shared<TextRefVariable>(L"t", L"src");
    const auto color = std::make_shared<ColorPlaceholder>(L"SRC");
    // The casts pick the text or colour overload; the reference and the placeholder find "src" in
    // their own kind only.
    manager.ResolveVariable(selector, std::static_pointer_cast<ITextVariable>(text));
    manager.ResolveVariable(selector, std::static_pointer_cast<IColorVariable>(color));
    manager.ResolveVariable(selector, std::shared_ptr<ITextVariable>());
    manager.ResolveVariable(selector, std::shared_ptr<IColorVariable>());
    EXPECT_EQ(text->GetText(), L"value");
    EXPECT_EQ(color->GetBlue(), 6);
    // The selector records each lookup. Two entries mean that neither empty pointer reached the
    // selector.
    EXPECT_EQ(selector.asked.size(), 2U);
}

TEST(VariableManager, FontListIsHandedOutForChangesInPlace)
{
    VariableManager manager;
    manager.AddFont(std::make_shared<FontVariable>(L"f", L"Arial", L"fonts\\a.ttf"));
    // GetFontVariables gives the held font objects themselves, so a path set here is what FindFont
    // sees afterwards.
    for (const auto& font : manager.GetFontVariables())
        font->SetFontPath(L"/cache/a.ttf");
    EXPECT_EQ(manager.FindFont(L"f")->GetFontPath(), L"/cache/a.ttf");

    // The path list is a copy: changing the copy leaves the manager's list.
    manager.AddPathTextVariable(std::make_shared<TextVariable>(L"img", T(L"a.png")));
    // auto takes the returned list by value, so clearing it leaves the manager's entry in place.
    auto paths = manager.GetPathTextVariables();
    paths.clear();
    EXPECT_EQ(manager.GetPathTextVariables().size(), 1U);
}

TEST(VariableManager, VarBlockWritesEveryDeclarationInKindOrder)
{
    VariableManager manager;
    // Added first but written last: the block goes by kind (colour, text, number, font, counter),
    // and within a kind by the order of adding.
    manager.AddCounter(std::make_shared<CounterVariable>(L"sale", L"31/12/2024 23:59:59", L"DD HH:MM:SS", 1));
    manager.AddFont(std::make_shared<FontVariable>(L"body", L"Arial", L"fonts\\arial.ttf"));
    manager.AddNumber(std::make_shared<NumberVariable>(L"size", N(240)));
    manager.AddNumber(std::make_shared<NumberRefSlideVariable>(L"next", SlideReference(1, 2), L"size"));
    // The inner quotes are written with a caret before each, as the expected TEXT line shows.
    manager.AddText(std::make_shared<TextVariable>(L"title", T(L"Say \"cheese\"")));
    manager.AddText(std::make_shared<TextVariable>(L"lang", T(L"fr-FR"), TextKind::Locale));
    // A text of kind Uri is written under URI and one of kind Locale under LOCALE; a slide
    // reference writes SLIDE and its step, then the referenced name after two spaces.
    manager.AddText(std::make_shared<TextRefSlideVariable>(L"prev", SlideReference(-1), L"title", TextKind::Uri));
    manager.AddColor(std::make_shared<ColorVariable>(L"fg", std::make_shared<Color>(255, 255, 0)));
    // A colour without a value writes only its name and no braces.
    manager.AddColor(std::make_shared<ColorVariable>(L"unset"));
    // Placeholders and path texts are not declarations.
    manager.AddTextPlaceholder(std::make_shared<TextPlaceholder>(L"title"));
    manager.AddPathTextVariable(std::make_shared<TextVariable>(L"pathonly", T(L"x.png")));

    // A trailing 1 in the counter's constructor is written as down. The block ends with an empty
    // line after VAR_END.
    EXPECT_EQ(VarBlock(manager, 1), L"  VAR_BEGIN\n"
                                    L"    COLOR $fg {255 255 0}\n"
                                    L"    COLOR $unset\n"
                                    L"    TEXT $title {\"Say ^\"cheese^\"\"}\n"
                                    L"    LOCALE $lang {fr-FR}\n"
                                    L"    URI $prev SLIDE -1  $title\n"
                                    L"    NUMBER $size {240}\n"
                                    L"    NUMBER $next SLIDE [1/2]  $size\n"
                                    L"    FONT $body {Arial;fonts\\arial.ttf}\n"
                                    L"    COUNTER $sale {31/12/2024 23:59:59;DD HH:MM:SS;down}\n"
                                    L"  VAR_END\n"
                                    L"\n");
}

TEST(VariableManager, VarBlockNeedsADeclaration)
{
    VariableManager manager;
    // An empty manager writes nothing at all, not even the begin and end lines.
    EXPECT_EQ(VarBlock(manager, 0), L"");
    manager.AddTextPlaceholder(std::make_shared<TextPlaceholder>(L"a"));
    manager.AddNumberPlaceholder(std::make_shared<NumberPlaceholder>(L"b"));
    manager.AddColorPlaceholder(std::make_shared<ColorPlaceholder>(L"c"));
    manager.AddFontPlaceholder(std::make_shared<FontPlaceholder>(L"d"));
    manager.AddPathTextVariable(std::make_shared<TextVariable>(L"e"));
    manager.AddQrCodeTextVariable(std::make_shared<TextVariable>(L"f"));
    // Placeholders and the path and QR-code lists still give an empty result, because none of them
    // is a declaration.
    EXPECT_EQ(VarBlock(manager, 0), L"");

    // A counter alone is enough.
    manager.AddCounter(std::make_shared<CounterVariable>(L"k", L"", L"", 0));
    // Level 0: VAR_BEGIN has no indent and the entry has two spaces. The empty start and format
    // leave ";;", and a trailing 0 is written as up.
    EXPECT_EQ(VarBlock(manager, 0), L"VAR_BEGIN\n  COUNTER $k {;;up}\nVAR_END\n\n");
}

// The play steps the slide-reference variables copy from, so that the slide
// maps enter each of them; the two-part form, the plain reference and the
// placeholders name no step.
TEST(VariableManager, WidensToThePlayStepsOfItsSlideReferences)
{
    // Each case starts from a given range, declares its variables into a fresh manager, and gives
    // the range expected after widening.
    const struct {
        const char* what;
        std::int32_t minimum, maximum;
        std::function<void(VariableManager&)> declare;
        std::int32_t widenedMinimum, widenedMaximum;
    } cases[] = {
        {"nothing declared", 0, 0, [](VariableManager&) {}, 0, 0},
        {"a text one ahead", 0, 0,
         [](VariableManager& m) { m.AddText(std::make_shared<TextRefSlideVariable>(L"a", SlideReference(1), L"b")); },
         0, 1},
        {"a number behind", 0, 0,
         [](VariableManager& m) {
             // A step behind the current one lowers the minimum, here from 0 to -3.
             m.AddNumber(std::make_shared<NumberRefSlideVariable>(L"a", SlideReference(-3), L"b"));
         },
         -3, 0},
        {"a colour beyond the range given", -1, 2,
         [](VariableManager& m) { m.AddColor(std::make_shared<ColorRefSlideVariable>(L"a", SlideReference(5), L"b")); },
         -1, 5},
        {"inside the range given", -4, 4,
         [](VariableManager& m) { m.AddText(std::make_shared<TextRefSlideVariable>(L"a", SlideReference(-2), L"b")); },
         -4, 4},
        {"two-part form, plain reference and placeholder", 0, 0,
         [](VariableManager& m) {
             m.AddText(std::make_shared<TextRefSlideVariable>(L"a", SlideReference(7, 9), L"b"));
             m.AddNumber(std::make_shared<NumberRefVariable>(L"c", L"d"));
             m.AddTextPlaceholder(std::make_shared<TextPlaceholder>(L"e"));
         },
         0, 0},
        {"every kind", 0, 0,
         [](VariableManager& m) {
             // With every kind at once, the lowest step, -6, and the highest, 9, become the
             // bounds; text's 2 lies between them and changes nothing.
             m.AddText(std::make_shared<TextRefSlideVariable>(L"a", SlideReference(2), L"b"));
             m.AddNumber(std::make_shared<NumberRefSlideVariable>(L"c", SlideReference(-6), L"d"));
             m.AddColor(std::make_shared<ColorRefSlideVariable>(L"e", SlideReference(9), L"f"));
         },
         -6, 9},
    };
    for (const auto& c : cases) {
        VariableManager manager;
        c.declare(manager);
        std::int32_t minimum = c.minimum;
        std::int32_t maximum = c.maximum;
        // The range is only widened, never narrowed: -2 within -4..4 leaves both bounds, while 5
        // beyond -1..2 raises only the maximum, to 5.
        manager.WidenToReferencedSteps(minimum, maximum);
        EXPECT_EQ(minimum, c.widenedMinimum) << c.what;
        EXPECT_EQ(maximum, c.widenedMaximum) << c.what;
    }
}
