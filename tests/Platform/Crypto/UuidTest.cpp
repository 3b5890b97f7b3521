/*
 * Draws 200 UUID texts and checks that each is lowercase version-4 form, with a variant digit from
 * 8 to b, and that none repeats.
 */
#include "Platform/Crypto/Uuid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

TEST(Uuid, VersionFourTextsThatDoNotRepeat)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto text = QvPlatform::NewUuidText();
        ASSERT_TRUE(text);
        EXPECT_THAT(*text, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
        EXPECT_TRUE(seen.insert(*text).second) << *text;
    }
}
