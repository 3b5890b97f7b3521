// Values, sharing and copying: a clone never shares its value with its
// source, SetValue does; and resolution of references, slide references and
// placeholders against a selector.
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"

#include "LogicTestSupport.h"

#include <gtest/gtest.h>

using namespace QvLib;
using QvLogicTest::FakeSelector;

namespace {

// Wraps a literal in a new shared Text, so no two variables share a value unless a test hands them
// the same one.
std::shared_ptr<Text> T(const wchar_t* text) { return std::make_shared<Text>(text); }

} // namespace

// ---- plain values ------------------------------------------------------------

TEST(Values, PlainValuesAnswerTheirContent)
{
    Text text(L"abc");
    EXPECT_EQ(text.GetText(), L"abc");
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_TRUE(text.IsValid());
    // An empty text is empty but still valid.
    text.SetText(L"");
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(text.IsValid());

    EXPECT_EQ(Number(-5).GetValue(), -5);
    const Color color(1, 2, 3);
    EXPECT_EQ(color.GetRed(), 1);
    EXPECT_EQ(color.GetGreen(), 2);
    EXPECT_EQ(color.GetBlue(), 3);
}

TEST(Values, ClonesAreIndependentCopies)
{
    const auto text = T(L"one");
    // Clone returns the base value type; the dynamic_cast checks that the concrete class survives
    // the copy.
    const auto textClone = text->Clone();
    ASSERT_NE(textClone.get(), text.get());
    ASSERT_NE(dynamic_cast<Text*>(textClone.get()), nullptr);
    // A change to the clone leaves the source at "one".
    textClone->SetText(L"two");
    EXPECT_EQ(text->GetText(), L"one");
    EXPECT_EQ(textClone->GetText(), L"two");

    const auto number = std::make_shared<Number>(7)->Clone();
    EXPECT_EQ(number->GetValue(), 7);
    ASSERT_NE(dynamic_cast<Number*>(number.get()), nullptr);

    const auto color = std::make_shared<Color>(9, 8, 7)->Clone();
    ASSERT_NE(dynamic_cast<Color*>(color.get()), nullptr);
    EXPECT_EQ(color->GetRed(), 9);
    EXPECT_EQ(color->GetGreen(), 8);
    EXPECT_EQ(color->GetBlue(), 7);
}

// ---- variables without and with values -----------------------------------------

TEST(Variables, WithoutValueAnswerDefaults)
{
    // Made with a name only, a variable holds no value object: getters answer an empty text or 0,
    // and the shared-value getters null.
    const TextVariable text(L"t");
    EXPECT_EQ(text.GetText(), L"");
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(text.IsValid());
    EXPECT_EQ(text.GetValue(), nullptr);

    const NumberVariable number(L"n");
    EXPECT_EQ(number.GetValue(), 0);
    EXPECT_TRUE(number.IsEmpty());
    EXPECT_EQ(number.GetSharedValue(), nullptr);

    const ColorVariable color(L"c");
    EXPECT_EQ(color.GetRed(), 0);
    EXPECT_EQ(color.GetGreen(), 0);
    EXPECT_EQ(color.GetBlue(), 0);
    EXPECT_TRUE(color.IsEmpty());
    EXPECT_EQ(color.GetValue(), nullptr);

    // The font path given at construction is kept, yet with an empty face the font counts as
    // empty.
    const FontVariable font(L"f", L"", L"path.ttf");
    EXPECT_TRUE(font.IsEmpty());
    EXPECT_EQ(font.GetFontPath(), L"path.ttf");
}

TEST(Variables, TextEmptinessFollowsTheValue)
{
    // A value holding an empty text still makes the variable empty, so emptiness follows the text
    // and not whether a value object is present.
    TextVariable text(L"t", T(L""));
    EXPECT_TRUE(text.IsEmpty());
    text.SetText(L"x");
    EXPECT_FALSE(text.IsEmpty());
    // The shared-value getter of text variables is always empty.
    EXPECT_EQ(text.GetValue(), nullptr);
}

TEST(Variables, SetValueSharesAndSetTextChangesEveryHolder)
{
    const auto shared = T(L"first");
    TextVariable a(L"a");
    TextVariable b(L"b");
    // a and b now hold one Text object, so a SetText through a reaches b and shared, and a change
    // made directly to shared reaches a.
    a.SetValue(shared);
    b.SetValue(shared);
    a.SetText(L"second");
    EXPECT_EQ(shared->GetText(), L"second");
    EXPECT_EQ(b.GetText(), L"second");
    shared->SetText(L"third");
    EXPECT_EQ(a.GetText(), L"third");

    // Without a value, SetText makes one of its own.
    TextVariable c(L"c");
    // c had no value, so its text goes into a new object and shared stays at "third".
    c.SetText(L"own");
    EXPECT_EQ(c.GetText(), L"own");
    EXPECT_EQ(shared->GetText(), L"third");

    const auto number = std::make_shared<Number>(4);
    NumberVariable n(L"n");
    n.SetValue(number);
    // SetValue keeps the very object it was given; the number and colour getters return that
    // pointer.
    EXPECT_EQ(n.GetSharedValue(), number);
    const auto color = std::make_shared<Color>(1, 1, 1);
    ColorVariable k(L"k");
    k.SetValue(color);
    EXPECT_EQ(k.GetValue(), color);
}

TEST(Variables, ClonesKeepClassAndFieldsButNeverShareTheValue)
{
    struct TextCase {
        const char* label;
        std::shared_ptr<TextVariable> source;
    };
    const std::vector<TextCase> texts = {
        {"declared", std::make_shared<TextVariable>(L"a", T(L"v"), TextKind::Time)},
        {"reference", std::make_shared<TextRefVariable>(L"a", L"ref", TextKind::Uri)},
        {"slide reference",
         std::make_shared<TextRefSlideVariable>(L"a", SlideReference(1, 3), L"ref", TextKind::Locale)},
        {"placeholder", std::make_shared<TextPlaceholder>(L"a", L"DD")},
    };
    for (const auto& c : texts) {
        // Setting a text first gives every source a value, including the reference forms, which
        // would have none until resolved.
        c.source->SetText(L"before");
        const auto clone = std::dynamic_pointer_cast<TextVariable>(c.source->Clone());
        ASSERT_NE(clone, nullptr) << c.label;
        // typeid of the dereferenced pointer compares the dynamic class, so a clone of a slide
        // reference or placeholder must keep that class.
        EXPECT_EQ(typeid(*clone), typeid(*c.source)) << c.label;
        EXPECT_EQ(clone->GetName(), L"a") << c.label;
        EXPECT_EQ(clone->GetKind(), c.source->GetKind()) << c.label;
        EXPECT_EQ(clone->GetText(), L"before") << c.label;
        // Equal written output shows that the clone kept the fields each class writes besides
        // name, kind and text.
        EXPECT_EQ(QvLogicTest::Written(*clone, 1), QvLogicTest::Written(*c.source, 1)) << c.label;
        clone->SetText(L"after");
        // The clone's own SetText leaves the source at "before", so the two hold separate Text
        // objects.
        EXPECT_EQ(c.source->GetText(), L"before") << c.label;
    }

    const std::vector<std::shared_ptr<NumberVariable>> numbers = {
        std::make_shared<NumberVariable>(L"n", std::make_shared<Number>(3)),
        std::make_shared<NumberRefVariable>(L"n", L"m"),
        std::make_shared<NumberRefSlideVariable>(L"n", SlideReference(2), L"m"),
        std::make_shared<NumberPlaceholder>(L"n"),
    };
    for (const auto& source : numbers) {
        source->SetValue(std::make_shared<Number>(3));
        const auto clone = std::dynamic_pointer_cast<NumberVariable>(source->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(*source));
        EXPECT_EQ(clone->GetValue(), 3);
        // Equal values behind different pointers: the clone copies the Number rather than sharing
        // it.
        EXPECT_NE(clone->GetSharedValue(), source->GetSharedValue());
        EXPECT_EQ(QvLogicTest::Written(*clone), QvLogicTest::Written(*source));
    }

    const std::vector<std::shared_ptr<ColorVariable>> colors = {
        std::make_shared<ColorVariable>(L"c"),
        std::make_shared<ColorRefVariable>(L"c", L"d"),
        std::make_shared<ColorRefSlideVariable>(L"c", SlideReference(4, 5), L"d"),
        std::make_shared<ColorPlaceholder>(L"c"),
    };
    for (const auto& source : colors) {
        source->SetValue(std::make_shared<Color>(10, 20, 30));
        const auto clone = std::dynamic_pointer_cast<ColorVariable>(source->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(*source));
        EXPECT_EQ(clone->GetGreen(), 20);
        // The same holds for colours: green 20 in both, behind different Color objects.
        EXPECT_NE(clone->GetValue(), source->GetValue());
        EXPECT_EQ(QvLogicTest::Written(*clone), QvLogicTest::Written(*source));
    }

    const std::vector<std::shared_ptr<FontVariable>> fonts = {
        std::make_shared<FontVariable>(L"f", L"Arial", L"a.ttf"),
        std::make_shared<FontRefVariable>(L"f", L"g"),
        std::make_shared<FontPlaceholder>(L"f"),
    };
    for (const auto& source : fonts) {
        source->SetFace(L"Arial");
        const auto clone = source->Clone();
        EXPECT_EQ(typeid(*clone), typeid(*source));
        EXPECT_EQ(QvLogicTest::Written(*clone), QvLogicTest::Written(*source));
        // A changed face and path on the clone leave the source's face at its earlier value.
        clone->SetFace(L"Courier");
        clone->SetFontPath(L"c.ttf");
        EXPECT_EQ(source->GetFace(), L"Arial");
    }
}

TEST(Variables, CloneOfAVariableWithoutValueHasNone)
{
    // Cloning a variable without a value does not create one: text stays empty and the shared
    // getters stay null.
    EXPECT_TRUE(TextVariable(L"t").Clone()->IsEmpty());
    EXPECT_EQ(std::dynamic_pointer_cast<INumberVariable>(NumberVariable(L"n").Clone())->GetSharedValue(), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<IColorVariable>(ColorVariable(L"c").Clone())->GetValue(), nullptr);
}

// ---- resolution ------------------------------------------------------------------

class Resolution : public ::testing::Test {
protected:
    void SetUp() override
    {
        // own declares capitalised names and other declares the same names in lower case with
        // different values, so the value found shows which manager answered.
        own.AddText(std::make_shared<TextVariable>(L"Greeting", T(L"hello")));
        own.AddText(std::make_shared<TextVariable>(L"Blank", T(L"")));
        own.AddNumber(std::make_shared<NumberVariable>(L"Count", std::make_shared<Number>(7)));
        own.AddNumber(std::make_shared<NumberVariable>(L"NoValue"));
        own.AddColor(std::make_shared<ColorVariable>(L"Red", std::make_shared<Color>(255, 0, 0)));
        own.AddFont(std::make_shared<FontVariable>(L"Body", L"Liberation Sans", L"fonts/ls.ttf"));
        other.AddText(std::make_shared<TextVariable>(L"greeting", T(L"from slide 2")));
        other.AddNumber(std::make_shared<NumberVariable>(L"count", std::make_shared<Number>(99)));
        other.AddColor(std::make_shared<ColorVariable>(L"red", std::make_shared<Color>(1, 2, 3)));
        // Only the entered keys reach other; any other step makes the selector give no manager.
        selector.Enter(2, &other);
        selector.Enter(103, &other);
    }

    VariableManager own;
    VariableManager other;
    // The selector starts with own as the manager that plain references and placeholders search.
    FakeSelector selector{&own};
};

TEST_F(Resolution, ReferencesCopyTheValueFoundWithoutRegardToCase)
{
    // The names differ in case from own's declarations. The reference keeps its own kind, Uri,
    // after it copies the text.
    TextRefVariable text(L"t", L"GREETING", TextKind::Uri);
    NumberRefVariable number(L"n", L"count");
    ColorRefVariable color(L"c", L"rED");
    FontRefVariable font(L"f", L"body");
    text.Resolve(selector);
    number.Resolve(selector);
    color.Resolve(selector);
    font.Resolve(selector);
    EXPECT_EQ(text.GetText(), L"hello");
    EXPECT_EQ(text.GetKind(), TextKind::Uri);
    EXPECT_EQ(number.GetValue(), 7);
    EXPECT_EQ(color.GetRed(), 255);
    EXPECT_EQ(font.GetFace(), L"Liberation Sans");
    EXPECT_EQ(font.GetFontPath(), L"fonts/ls.ttf");
    // Plain references ask the selector without a slide reference, so each recorded request is
    // empty.
    for (const auto& asked : selector.asked)
        EXPECT_FALSE(asked.has_value());

    // A copy, not a share: changing the referenced variable later does not
    // reach the reference until it is resolved again.
    own.FindNumber(L"Count")->SetValue(std::make_shared<Number>(8));
    own.FindText(L"Greeting")->SetText(L"changed");
    EXPECT_EQ(number.GetValue(), 7);
    EXPECT_EQ(text.GetText(), L"hello");
    // Resolving again takes the new values, 8 and "changed".
    number.Resolve(selector);
    text.Resolve(selector);
    EXPECT_EQ(number.GetValue(), 8);
    EXPECT_EQ(text.GetText(), L"changed");
}

TEST_F(Resolution, NothingFoundOrEmptyKeepsWhatTheVariableHad)
{
    struct Case {
        const char* label;
        const wchar_t* reference;
    };
    // The three cases are no such name, a text whose value is empty, and a name declared only as a
    // number. Each one leaves the reference at "kept".
    for (const Case& c : {Case{"missing", L"nobody"}, Case{"empty", L"Blank"}, Case{"other kind", L"Count"}}) {
        TextRefVariable text(L"t", c.reference);
        text.SetText(L"kept");
        text.Resolve(selector);
        EXPECT_EQ(text.GetText(), L"kept") << c.label;
    }
    NumberRefVariable number(L"n", L"NoValue");
    number.SetValue(std::make_shared<Number>(5));
    number.Resolve(selector);
    // A number variable that has no value is not copied, so the earlier 5 stays.
    EXPECT_EQ(number.GetValue(), 5);

    NumberRefVariable unresolved(L"n", L"NoValue");
    unresolved.Resolve(selector);
    // Without an earlier value, a failed resolve leaves the reference empty.
    EXPECT_TRUE(unresolved.IsEmpty());

    // No manager: nothing happens.
    FakeSelector none;
    TextRefVariable lonely(L"t", L"Greeting");
    // none was built without a manager, so the reference stays empty even though own declares
    // Greeting.
    lonely.Resolve(none);
    EXPECT_TRUE(lonely.IsEmpty());
}

TEST_F(Resolution, SlideReferencesSearchTheReferencedSlide)
{
    TextRefSlideVariable text(L"t", SlideReference(2), L"Greeting");
    NumberRefSlideVariable number(L"n", SlideReference(1, 3), L"Count");
    ColorRefSlideVariable color(L"c", SlideReference(2), L"red");
    // Step 9 was never entered, so the selector gives no manager and unknown stays empty.
    ColorRefSlideVariable unknown(L"u", SlideReference(9), L"red");
    text.Resolve(selector);
    number.Resolve(selector);
    color.Resolve(selector);
    unknown.Resolve(selector);
    EXPECT_EQ(text.GetText(), L"from slide 2");
    EXPECT_EQ(number.GetValue(), 99);
    EXPECT_EQ(color.GetBlue(), 3);
    EXPECT_TRUE(unknown.IsEmpty());
    // Each slide reference asks once and in call order, including the one that finds nothing.
    ASSERT_EQ(selector.asked.size(), 4U);
    EXPECT_EQ(selector.asked[0], SlideReference(2));
    EXPECT_EQ(selector.asked[1], SlideReference(1, 3));
}

TEST_F(Resolution, DeclaredVariablesHaveNothingToResolve)
{
    TextVariable text(L"Greeting", T(L"mine"));
    // A declared variable's Resolve neither asks the selector nor changes its text.
    text.Resolve(selector);
    EXPECT_EQ(text.GetText(), L"mine");
    EXPECT_TRUE(selector.asked.empty());
}

TEST_F(Resolution, PlaceholdersTakeTheDeclaredValueOfTheirName)
{
    // The placeholder names differ in case from the declarations, yet each takes the value that
    // own declares.
    TextPlaceholder text(L"greeting");
    NumberPlaceholder number(L"COUNT");
    ColorPlaceholder color(L"red");
    FontPlaceholder font(L"Body");
    text.Resolve(selector);
    number.Resolve(selector);
    color.Resolve(selector);
    font.Resolve(selector);
    EXPECT_EQ(text.GetText(), L"hello");
    EXPECT_TRUE(text.IsValid());
    EXPECT_EQ(number.GetValue(), 7);
    EXPECT_EQ(color.GetRed(), 255);
    EXPECT_EQ(font.GetFace(), L"Liberation Sans");

    // A name that no variable bears leaves the placeholder without a value.
    TextPlaceholder nobody(L"nobody");
    // A placeholder that finds nothing has no value to fall back on, so it reads as empty text.
    nobody.Resolve(selector);
    EXPECT_TRUE(nobody.IsEmpty());
    EXPECT_EQ(nobody.GetText(), L"");
}
