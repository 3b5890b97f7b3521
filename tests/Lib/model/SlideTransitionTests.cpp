/*
 * Checks the transition and slide sound writers against tables of expected channel text, the
 * parsing of type and direction words, and how partial value updates, getters and clones behave.
 * Each test builds a Transition or a SlideSound, captures what its Write puts out through the
 * shared Written helper, and compares the result with the expected text or values.
 */
#include "Lib/model/SlideTransition.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

namespace {

using QvTest::Written;

// Level 1 indents the line by two spaces, as the tables show, and level 0, used in
// DirectionWordsTable, writes it flush left.
std::wstring WriteTransition(const Transition& transition, int level = 1)
{
    return Written([&](std::wostream& out) { transition.Write(out, level); });
}

TEST(Transition, NewTransitionWriterTable)
{
    const struct {
        std::int32_t type;
        const wchar_t* expected;
    } rows[] = {
        {0, L"  TRANSITION \"No Transition\" DURATION 2000\n"},
        {1, L"  TRANSITION \"Fade\" DURATION 2000\n"},
        {2, L"  TRANSITION \"Wipe\" DURATION 2000 WIDTH 50 DIRECTION \"From_Left\"\n"},
        {3, L"  TRANSITION \"Push\" DURATION 3000 DIRECTION \"From_Left\" ACCELERATION 50 DECELARATION 40\n"},
        {4, L"  TRANSITION \"Reveal\" DURATION 3000 DIRECTION \"From_Left\" ZOOM 110\n"},
        {5, L"  TRANSITION \"Shape\" DURATION 1250 WIDTH 50 DIRECTION \"Out\"\n"},
        {9, L"  TRANSITION \"??\" DURATION 2000\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WriteTransition(Transition(row.type)), row.expected) << row.type;
}

TEST(Transition, DirectionWordsTable)
{
    const wchar_t* words[] = {L"From_Left", L"From_Right", L"From_Top", L"From_Bottom", L"In", L"Out", L"Default"};
    // Direction 6 has the word Default, but a wipe given 6 still writes From_Left, so 6 leaves the
    // type's default direction in place.
    for (std::int32_t direction = 0; direction <= 6; ++direction) {
        Transition wipe(TRANSITION_WIPE);
        // Only the direction is given; -1 in the other places keeps the wipe's duration 2000 and
        // width 50.
        wipe.SetTransitionValues(-1, -1, -1, -1, -1, direction);
        EXPECT_EQ(WriteTransition(wipe, 0), std::wstring(L"TRANSITION \"Wipe\" DURATION 2000 WIDTH 50 DIRECTION \"") +
                                                (direction == 6 ? L"From_Left" : words[direction]) + L"\"\n");
        EXPECT_STREQ(TransitionDirectionWord(direction), words[direction]);
    }
    // Values outside 0 to 6, whether negative or too large, fall back to Default.
    EXPECT_STREQ(TransitionDirectionWord(-1), L"Default");
    EXPECT_STREQ(TransitionDirectionWord(17), L"Default");
}

TEST(Transition, ParseTables)
{
    // Type words match regardless of case but otherwise exactly, so "fade " with a trailing space,
    // an unknown word and the empty text all give 0.
    const struct {
        const wchar_t* text;
        std::int32_t type;
    } types[] = {
        {L"Fade", 1},  {L"WIPE", 2},     {L"push", 3}, {L"Reveal", 4},
        {L"sHaPe", 5}, {L"dissolve", 0}, {L"", 0},     {L"fade ", 0},
    };
    for (const auto& row : types)
        EXPECT_EQ(ParseTransitionType(row.text), row.type) << row.text;

    // Directions also ignore case; empty or unknown text gives 6, the default direction.
    const struct {
        const wchar_t* text;
        std::int32_t direction;
    } directions[] = {
        {L"from_left", 0}, {L"From_Right", 1}, {L"FROM_TOP", 2}, {L"from_bottom", 3},
        {L"In", 4},        {L"OUT", 5},        {L"", 6},         {L"left", 6},
    };
    for (const auto& row : directions)
        EXPECT_EQ(ParseTransitionDirection(row.text), row.direction) << row.text;
}

TEST(Transition, SetValuesReplacesOnlyGivenValues)
{
    Transition push(TRANSITION_PUSH);
    // Traced through the getter, the order is duration, acceleration, deceleration, width, zoom,
    // direction: -1 keeps 3000, 0 and 70 are set, -5 leaves width at 50, zoom becomes 200 and 6
    // leaves direction 0.
    push.SetTransitionValues(-1, 0, 70, -5, 200, 6);
    std::int32_t type = -1, duration = -1, acceleration = -1, deceleration = -1, width = -1, zoom = -1, direction = -1;
    push.GetTransitionValues(&type, &duration, &acceleration, &deceleration, &width, &zoom, &direction);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(duration, 3000);
    EXPECT_EQ(acceleration, 0);
    EXPECT_EQ(deceleration, 70);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(zoom, 200);
    EXPECT_EQ(direction, 0);

    // Only duration and direction change here; acceleration 0 and deceleration 70 from the first
    // call still show in the written line.
    push.SetTransitionValues(500, -1, -1, -1, -1, DIRECTION_FROM_BOTTOM);
    std::int32_t onlyDuration = 0;
    // Null out-pointers are skipped, so one value can be read alone.
    push.GetTransitionValues(nullptr, &onlyDuration, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(onlyDuration, 500);
    EXPECT_EQ(WriteTransition(push),
              L"  TRANSITION \"Push\" DURATION 500 DIRECTION \"From_Bottom\" ACCELERATION 0 DECELARATION 70\n");

    // The clone also carries zoom and width, which a Push line never writes.
    const auto clone = push.Clone();
    EXPECT_EQ(WriteTransition(*clone), WriteTransition(push));
    EXPECT_EQ(clone->GetZoom(), 200);
    EXPECT_EQ(clone->GetWidth(), 50);
}

TEST(SlideSound, WriterTable)
{
    // No entry writes nothing at all; an entry writes its lines and then one empty line, with the
    // mute line before the stream line, no stream line for an empty name, and quotes escaped by a
    // caret.
    const struct {
        bool entry;
        const wchar_t* name;
        bool mute;
        const wchar_t* expected;
    } rows[] = {
        {false, L"", false, L""},
        {true, L"", false, L"\n"},
        {true, L"", true, L" SOUND_MUTE_BY_MCIFILE 1\n\n"},
        {true, L"music\\loop.mp3", false, L" SOUND_STREAM \"music\\loop.mp3\"\n\n"},
        {true, L"a \"b\".mp3", true, L" SOUND_MUTE_BY_MCIFILE 1\n SOUND_STREAM \"a ^\"b^\".mp3\"\n\n"},
    };
    for (const auto& row : rows) {
        const SlideSound sound(row.entry ? std::make_unique<SlideSoundEntry>(row.name, row.mute) : nullptr);
        EXPECT_EQ(Written([&](std::wostream& out) { sound.Write(out); }), row.expected);
    }
}

TEST(SlideSound, CopiesKeepNameAndMuteFlagInAnEntryOfTheirOwn)
{
    const SlideSound source(std::make_unique<SlideSoundEntry>(L"loop.mp3", true));
    const auto clone = source.Clone();
    ASSERT_TRUE(clone->HasEntry());
    // The clone owns an entry of its own, at a different address, with the same name and mute
    // flag.
    EXPECT_NE(clone->GetEntry(), source.GetEntry());
    CStringW name;
    bool mute = false;
    clone->GetSlideSound(&name, &mute);
    EXPECT_EQ(name, L"loop.mp3");
    EXPECT_TRUE(mute);
    // Both outputs may be null.
    clone->GetSlideSound(nullptr, nullptr);

    const SlideSound none;
    EXPECT_FALSE(SlideSound(none).HasEntry());
    CStringW untouched(L"kept");
    // Without an entry, the output is left unchanged.
    none.GetSlideSound(&untouched, nullptr);
    EXPECT_EQ(untouched, L"kept");
    // Given only a name, an entry is not muted.
    EXPECT_FALSE(SlideSoundEntry(L"x").muteByMedia);
}

} // namespace
