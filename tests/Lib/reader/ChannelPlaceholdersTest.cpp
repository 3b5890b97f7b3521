// Placeholders of a template filled with hostile values and read back
// through the channel reader: in every place a placeholder can stand, the
// reader reads exactly the value there, or the value is refused and the
// placeholder stays as written; never does a value end its string or group
// and add a statement, an object, a variable or a slide.
#include "Lib/reader/ChannelPlaceholders.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "ParserTestSupport.h"
#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace QvParserTest;

// One placeholder in each place: a string (S, T), a quoted brace value (Q,
// U after a prefix), a brace value without quotes (B), a round group (R), a
// square group (X), a word on its own (W), a comment (C) and a statement of
// a function block (F).
constexpr const wchar_t* kTemplate = LR"(CHNL 1003
SLIDE "Name [S]"
BEGIN
  ID 7
  VAR_BEGIN
    TEXT $plain {[B]}
    TEXT $quoted {"[Q]"}
    URI $site {"https://x.test/[U]"}
  VAR_END
  FUNCTION_BEGIN
    $quoted = "[F]"
  FUNCTION_END
  % a comment: [C]
  IF ($plain == [R])
  ENDIF
  OBJECT_BEGIN
    TEXT "[T]"
    RECTANGLE "box" [[X] + 0] 0 [W] 1000
  OBJECT_END
  COLOR 0 255 0 TYPE 0
  SECONDS 10
END
)";

std::wstring Fill(const std::wstring& value, std::map<std::wstring, bool>& filled)
{
    std::wstring text = kTemplate;
    for (const wchar_t* key : {L"B", L"C", L"F", L"Q", L"R", L"S", L"T", L"U", L"W", L"X"}) {
        std::string problem;
        std::optional<std::wstring> result = QvLib::FillChannelPlaceholders(text, key, value, problem);
        filled[key] = result.has_value();
        if (result) text = std::move(*result);
        else EXPECT_FALSE(problem.empty()) << QvPlatform::WideToUtf8(key);
    }
    return text;
}

std::wstring Condition(const QvCommon::Slide& slide)
{
    for (const auto& node : slide.GetBuildTree()->GetChildren())
        if (const auto* condition = dynamic_cast<const QvLib::ConditionObject*>(node.get()))
            if (condition->GetType() == QvLib::kConditionIf) return condition->GetText().Str();
    return L"(none)";
}

TEST(ChannelPlaceholders, EachPlaceReadsTheValueWholeOrRefusesIt)
{
    const struct {
        const wchar_t* value;
        const wchar_t* refusedAt; // the keys whose places cannot hold it
    } cases[] = {
        {L"}", L"BQRUWX"},
        {L"{", L"RWX"},
        {L"\"", L"BRWX"},
        {L"^", L"RWX"},
        {L"\n", L"BFRWX"},
        {L"VAR_END", L"W"},
        {L"END SLIDE", L"RWX"},
        {L"0 255 0} VAR_END COLOR 255 255 0 TYPE 0 OBJECT_BEGIN TEXT \"x\" RECTANGLE \"evil\" 0 0 1 1 "
         L"OBJECT_END VAR_BEGIN TEXT $evil {0 0 0",
         L"BQRUWX"},
        {L"x\"\nEND\nSLIDE \"evil\"\nBEGIN\nOBJECT_BEGIN\nTEXT \"y", L"BFRWX"},
        {L"x^\" BRANCH \"evil.chn", L"BRWX"},
        {L"a) RECTANGLE \"evil\" 0 0 1 1 IF (b", L"BRWX"},
        {L"a] 0 RECTANGLE \"evil\" 0 0 1 1 [b", L"BRWX"},
        {L"<html>unclosed", L"BFQRSTUWX"},
        {L"ORANGE", L"R"},
        {L"42", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(c.value));
        std::map<std::wstring, bool> filled;
        auto channel = Read(Fill(c.value, filled));
        const std::wstring refused = c.refusedAt;
        for (const auto& [key, wasFilled] : filled)
            EXPECT_EQ(wasFilled, refused.find(key) == std::wstring::npos) << QvPlatform::WideToUtf8(key);
        const auto read = [&](const wchar_t* key, const std::wstring& prefix = L"") {
            return filled[key] ? prefix + c.value : prefix + L"[" + key + L"]";
        };

        // Nothing else: one slide with its one object, its own numbers and
        // variables, and one condition.
        ASSERT_EQ(channel.slides.size(), 1u);
        QvCommon::Slide& slide = OnlySlide(channel);
        ASSERT_EQ(slide.GetAllObjects().size(), 1u);
        EXPECT_EQ(slide.GetAllObjects()[0]->GetName(), L"box");
        EXPECT_EQ(slide.GetId(), 7);
        EXPECT_EQ(slide.GetSeconds(), 10);
        QvLib::VariableManager& variables = slide.GetVariables();
        EXPECT_EQ(variables.FindText(L"evil"), nullptr);
        EXPECT_EQ(variables.FindColor(L"evil"), nullptr);
        EXPECT_EQ(slide.GetBuildTree()->GetChildren().size(), 3u) << QvPlatform::WideToUtf8(Written(slide));

        // Exactly the value where it was filled in.
        EXPECT_EQ(slide.GetName().Str(), read(L"S", L"Name "));
        EXPECT_EQ(variables.FindText(L"plain")->GetText().Str(), read(L"B"));
        EXPECT_EQ(variables.FindText(L"quoted")->GetText().Str(), read(L"Q"));
        EXPECT_EQ(variables.FindText(L"site")->GetText().Str(), read(L"U", L"https://x.test/"));
        EXPECT_EQ(Condition(slide), read(L"R", L"$plain == "));
        EXPECT_NE(slide.FindObjectByText(CStringW(read(L"T"))), nullptr);
    }
}

// A value that holds another key's placeholder is filled in turn when that
// key comes later, as the keys are filled in their order.
TEST(ChannelPlaceholders, AValueTakesTheValuesOfLaterKeys)
{
    std::string problem;
    std::wstring text = L"SLIDE \"[A] [B]\"";
    text = *QvLib::FillChannelPlaceholders(text, L"A", L"x\"[B]", problem);
    EXPECT_EQ(text, L"SLIDE \"x^\"[B] [B]\"");
    text = *QvLib::FillChannelPlaceholders(text, L"B", L"^", problem);
    EXPECT_EQ(text, L"SLIDE \"x^\"^^ ^^\"");
    EXPECT_EQ(*QvLib::FillChannelPlaceholders(L"no placeholder", L"A", L"}", problem), L"no placeholder");
}

} // namespace
