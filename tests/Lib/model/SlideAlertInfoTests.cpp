/*
 * Checks SlideAlertInfo, a slide's alert record, in five ways: its defaults, the lines its writer
 * emits for each mix of frame, colour, level and priority, how the level text falls back from the
 * number to the text, that DeepCopy leaves the copy sharing no object with the source, and that
 * only placeholders reach a VariableManager. WriteInfo captures one Write call as a string, and
 * Owned wraps a colour and an alpha in the owning pointer that SetAlertColor takes.
 */
#include "Lib/model/SlideAlertInfo.h"

#include "DesignTestSupport.h"
#include "Lib/logic/VariableManager.h"

#include <gtest/gtest.h>

namespace {

using QvTest::Num;
using QvTest::Txt;
using QvTest::Written;

std::wstring WriteInfo(const SlideAlertInfo& info, int level = 1)
{
    // Level 1 indents each line by two spaces, as the expected rows show.
    return Written([&](std::wostream& out) { info.Write(out, level); });
}

std::unique_ptr<QvLib::ColorWithAlpha> Owned(std::shared_ptr<QvLib::IColor> color, BYTE alpha)
{
    return std::make_unique<QvLib::ColorWithAlpha>(QvLib::ColorWithAlpha::FromColor(std::move(color), alpha));
}

TEST(SlideAlertInfo, NewRecordHasDefaultsAndWritesNothing)
{
    const SlideAlertInfo info;
    EXPECT_FALSE(info.HasAlertFrame());
    // A record with nothing set reports priority 5, and the writer treats that value as nothing to
    // write.
    EXPECT_EQ(info.GetPriority(), 5);
    EXPECT_EQ(info.GetAlertLevelText(), L"");
    EXPECT_EQ(info.GetAlertColor(), nullptr);
    EXPECT_EQ(WriteInfo(info), L"");
}

TEST(SlideAlertInfo, WriterTable)
{
    struct Row {
        bool frame;
        bool color;
        std::shared_ptr<QvLib::INumber> levelNumber;
        std::shared_ptr<QvLib::IText> levelText;
        std::shared_ptr<QvLib::INumber> priority;
        const wchar_t* expected;
    };
    // Each row sets all five inputs on a fresh record. The colour is written only when the frame
    // is on. A level number wins over a level text. Quotes in a text are escaped with a caret.
    // Placeholders are written as $name. A constant priority of 5 is left out as the default,
    // while 0 is written.
    const Row rows[] = {
        {false, true, nullptr, nullptr, nullptr, L""},
        {true, false, nullptr, nullptr, nullptr, L""},
        {true, true, nullptr, nullptr, nullptr, L"  ALERTCOLOR 255 0 0 128\n"},
        {false, false, Num(3), Txt(L"red"), nullptr, L"  ALERTLEVEL 3\n"},
        {false, false, nullptr, Txt(L"red \"alert\""), nullptr, L"  ALERTLEVEL \"red ^\"alert^\"\"\n"},
        {false, false, nullptr, std::make_shared<QvLib::TextPlaceholder>(CStringW(L"level")), nullptr,
         L"  ALERTLEVEL $level\n"},
        {false, false, nullptr, nullptr, Num(10), L"  PRIORITY 10\n"},
        {false, false, nullptr, nullptr, Num(5), L""},
        {false, false, nullptr, nullptr, std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"prio")),
         L"  PRIORITY $prio\n"},
        {true, true, Num(2), nullptr, Num(0), L"  ALERTCOLOR 255 0 0 128\n  ALERTLEVEL 2\n  PRIORITY 0\n"},
    };
    for (const Row& row : rows) {
        SlideAlertInfo info;
        info.SetAlertFrame(row.frame);
        // A fixed colour is used, so every row that writes it expects the same "255 0 0 128" line.
        if (row.color) info.SetAlertColor(std::make_unique<QvLib::ColorWithAlpha>(255, 0, 0, 128));
        info.SetAlertLevelNumber(row.levelNumber);
        info.SetAlertLevelText(row.levelText);
        info.SetPriority(row.priority);
        EXPECT_EQ(WriteInfo(info), row.expected);
    }
}

TEST(SlideAlertInfo, LevelTextPrefersTheNumber)
{
    SlideAlertInfo info;
    info.SetAlertLevelText(Txt(L"severe"));
    EXPECT_EQ(info.GetAlertLevelText(), L"severe");
    // Once a number is set, it answers for the level text even though the text is still there: -3
    // reads as "-3".
    info.SetAlertLevelNumber(Num(-3));
    EXPECT_EQ(info.GetAlertLevelText(), L"-3");
    info.SetAlertLevelNumber(nullptr);
    info.SetAlertLevelText(nullptr);
    EXPECT_EQ(info.GetAlertLevelText(), L"");
    info.SetPriority(Num(10));
    EXPECT_EQ(info.GetPriority(), 10);
    info.SetPriority(nullptr);
    // Clearing the priority brings back the default of 5, not the last value.
    EXPECT_EQ(info.GetPriority(), 5);
}

TEST(SlideAlertInfo, CopySharesNothingWithTheSource)
{
    const auto color = QvTest::Rgb(10, 20, 30);
    const auto level = Num(4);
    const auto priority = Num(10);
    const auto levelText = Txt(L"amber");
    SlideAlertInfo source;
    source.SetAlertFrame(true);
    source.SetAlertColor(Owned(color, 200));
    source.SetAlertLevelNumber(level);
    source.SetAlertLevelText(levelText);
    source.SetPriority(priority);

    // The test keeps pointers to every object it gave the source and changes them after the copy.
    // The copy must keep the old values, while the source shows the new ones.
    const SlideAlertInfo copy = SlideAlertInfo::DeepCopy(source);
    EXPECT_EQ(WriteInfo(copy), WriteInfo(source));
    EXPECT_TRUE(copy.HasAlertFrame());
    color->red = 99;
    level->value = 7;
    priority->value = 1;
    levelText->SetText(L"green");
    EXPECT_EQ(copy.GetAlertColor()->GetColor()->GetRed(), 10);
    EXPECT_EQ(copy.GetAlertColor()->GetAlpha(), 200);
    EXPECT_EQ(copy.GetAlertLevelNumber()->GetValue(), 4);
    EXPECT_EQ(copy.GetAlertLevelTextValue()->GetText(), L"amber");
    EXPECT_EQ(copy.GetPriority(), 10);
    // The source still shares the priority number the test holds, so it reads the changed 1 while
    // the copy reads 10.
    EXPECT_EQ(source.GetPriority(), 1);

    // The extra parentheses stop this line being parsed as a function declaration, so a temporary
    // empty record really is copied.
    const SlideAlertInfo emptyCopy((SlideAlertInfo()));
    EXPECT_EQ(emptyCopy.GetAlertColor(), nullptr);
    EXPECT_EQ(WriteInfo(emptyCopy), L"");
}

TEST(SlideAlertInfo, RegistersOnlyVariablesWithTheManager)
{
    QvLib::VariableManager manager;
    SlideAlertInfo constants;
    constants.SetAlertColor(Owned(QvTest::Rgb(1, 2, 3), 255));
    constants.SetAlertLevelNumber(Num(1));
    constants.SetAlertLevelText(Txt(L"x"));
    constants.SetPriority(Num(10));
    constants.RegisterVariableUses(manager);
    // Constants and an empty record must leave all three placeholder lists of the manager empty.
    SlideAlertInfo().RegisterVariableUses(manager);
    EXPECT_TRUE(manager.GetColorPlaceholders().empty());
    EXPECT_TRUE(manager.GetNumberPlaceholders().empty());
    EXPECT_TRUE(manager.GetTextPlaceholders().empty());

    const auto color = std::make_shared<QvLib::ColorPlaceholder>(CStringW(L"c"));
    const auto level = std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"n"));
    const auto text = std::make_shared<QvLib::TextPlaceholder>(CStringW(L"t"));
    const auto priority = std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"p"));
    SlideAlertInfo variables;
    variables.SetAlertColor(Owned(color, 255));
    variables.SetAlertLevelNumber(level);
    variables.SetAlertLevelText(text);
    variables.SetPriority(priority);
    variables.RegisterVariableUses(manager);
    ASSERT_EQ(manager.GetColorPlaceholders().size(), 1u);
    EXPECT_EQ(manager.GetColorPlaceholders()[0], color);
    ASSERT_EQ(manager.GetNumberPlaceholders().size(), 2u);
    EXPECT_EQ(manager.GetNumberPlaceholders()[0], level);
    // Number placeholders are registered in order: the level number first, then the priority.
    EXPECT_EQ(manager.GetNumberPlaceholders()[1], priority);
    ASSERT_EQ(manager.GetTextPlaceholders().size(), 1u);
    EXPECT_EQ(manager.GetTextPlaceholders()[0], text);
}

TEST(SlidePosition, KeepsNameAndOccurrence)
{
    const SlidePosition position(L"News", 2);
    EXPECT_EQ(position.slideName, L"News");
    EXPECT_EQ(position.occurrence, 2);
    // A default SlidePosition has occurrence 0.
    EXPECT_EQ(SlidePosition().occurrence, 0);
}

} // namespace
