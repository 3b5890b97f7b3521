/*
 * Table tests of the branch-target helpers. They cover reading a predefined channel number,
 * recognising .chn files, and splitting a command from its angle-bracket arguments within length
 * limits. They also check that only web addresses are classed for the default handler, and that
 * channel parameters are merged into a URL's query ahead of any fragment. Each case pairs a text
 * with its expected result and reports the text on failure.
 */
#include "Common/branch/BranchTargets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using QvCommon::BranchTargetKind;

// nullopt means the text does not start with "Channel ID", compared without case. 0 means the
// prefix matches but no number in range stands at index 11. For example, "Channel ID3" is eleven
// characters long, and "Channel ID x" has a letter there.
TEST(BranchTargets, PredefinedChannelNumberIsReadFromTheTwelfthCharacter)
{
    struct Case {
        const char* text;
        std::optional<int> channel;
    } const cases[] = {
        {"Channel ID 3", 3},
        {"channel id 12", 12},
        {"CHANNEL ID 7 <x>", 7},
        {"Channel ID3", 0},   // eleven characters: nothing at the twelfth
        {"Channel ID 34", 34},
        {"Channel ID x", 0},
        {"Channel ID", 0},
        {"Channel I", std::nullopt},
        {"MyChannel ID 3", std::nullopt},
        {"Channel ID 99999999999", 0}, // out of range reads as no number
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvCommon::PredefinedChannelOfBranch(c.text), c.channel) << c.text;
}

// Only the suffix counts, compared without case. ".chn" alone matches, while a trailing blank or a
// further extension does not.
TEST(BranchTargets, ChannelFilesEndInChnWithoutCase)
{
    struct Case {
        const char* text;
        bool channel;
    } const cases[] = {
        {"news.chn", true},   {"NEWS.CHN", true},        {"http://host/a/Shop.Chn", true}, {".chn", true},
        {"chn", false},       {"x.chn.exe", false},      {"x.chn ", false},               {"", false},
        {"a.chnx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvCommon::IsChannelFileBranch(c.text), c.channel) << c.text;
}

// Leading blanks before the command are dropped. An unclosed '<' still takes the rest as
// arguments, a quoted command keeps any '<' inside the quotes, and "<>" gives empty arguments.
TEST(BranchTargets, CommandAndArgumentsSplitAtAngleBrackets)
{
    struct Case {
        const char* text;
        const char* command;
        const char* arguments;
    } const cases[] = {
        {"prog <a b>", "prog", "a b"},
        {"  prog<a b>", "prog", "a b"},
        {"prog <a b", "prog", "a b"},
        {"prog", "prog", ""},
        {"", "", ""},
        {"<only args>", "", "only args"},
        {"\"/opt/my tools/run <x>\" <-v>", "/opt/my tools/run <x>", "-v"},
        {"\"/opt/unclosed <x>", "/opt/unclosed <x>", ""},
        {"http://host/page?a=1 <>", "http://host/page?a=1", ""},
    };
    for (const Case& c : cases) {
        const auto split = QvCommon::SplitBranchCommand(c.text);
        ASSERT_TRUE(split) << c.text;
        EXPECT_EQ(split->command, c.command) << c.text;
        EXPECT_EQ(split->arguments, c.arguments) << c.text;
    }
}

// These cases pin the limits. A command of 1022 characters passes and one of 1023 fails, quoted or
// not. Arguments of 254 characters pass and 255 fail. A too-long unclosed argument is refused
// rather than truncated.
TEST(BranchTargets, OverLongCommandsAndArgumentsAreRefusedNotCut)
{
    EXPECT_TRUE(QvCommon::SplitBranchCommand(std::string(1022, 'c')));
    EXPECT_FALSE(QvCommon::SplitBranchCommand(std::string(1023, 'c')));
    EXPECT_FALSE(QvCommon::SplitBranchCommand("\"" + std::string(1023, 'c') + "\""));
    EXPECT_TRUE(QvCommon::SplitBranchCommand("p <" + std::string(254, 'a') + ">"));
    EXPECT_FALSE(QvCommon::SplitBranchCommand("p <" + std::string(255, 'a') + ">"));
    EXPECT_FALSE(QvCommon::SplitBranchCommand("p <" + std::string(300, 'a')));
}

TEST(BranchTargets, OnlyWebAddressesGoToTheDefaultHandler)
{
    struct Case {
        const char* command;
        BranchTargetKind kind;
    } const cases[] = {
        {"http://host/x", BranchTargetKind::WebAddress},
        {"HTTPS://host/setup.exe", BranchTargetKind::WebAddress},
        {"mailto:desk@example.org", BranchTargetKind::WebAddress},
        {"www.example.org", BranchTargetKind::WebAddress},
        {"  http://host/", BranchTargetKind::WebAddress},
        {"file:///etc/passwd", BranchTargetKind::OtherScheme},
        {"javascript:alert(1)", BranchTargetKind::OtherScheme},
        {"smb://server/share", BranchTargetKind::OtherScheme},
        {"c:\\tools\\run.exe", BranchTargetKind::LocalFile},
        {"docs/menu.pdf", BranchTargetKind::LocalFile},
        {"x.chn.exe", BranchTargetKind::LocalFile},
        {"/usr/bin/xterm", BranchTargetKind::LocalFile},
        {"desk@example.org", BranchTargetKind::LocalFile},
        {"", BranchTargetKind::Empty},
        {"   ", BranchTargetKind::Empty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvCommon::ClassifyBranchTarget(c.command), c.kind) << c.command;
}

// The parameters' leading '?' becomes '&' when the URL already has a query, even an empty one:
// "p?" gives "p?&a=1". The insertion goes before the first '#', so a '?' inside the fragment is
// not taken for the query.
TEST(BranchTargets, ChannelParametersJoinTheQueryWithAmpersandOrStartIt)
{
    struct Case {
        const char* url;
        const char* parameters;
        const char* expected;
    } const cases[] = {
        {"http://h/p", "?a=1&b=2", "http://h/p?a=1&b=2"},
        {"http://h/p?x=0", "?a=1", "http://h/p?x=0&a=1"},
        {"http://h/p?", "?a=1", "http://h/p?&a=1"},
        {"http://h/p#top", "?a=1", "http://h/p?a=1#top"},
        {"http://h/p?x=0#t?q", "?a=1", "http://h/p?x=0&a=1#t?q"},
        {"http://h/p?x=0", "", "http://h/p?x=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvCommon::AppendChannelParameters(c.url, c.parameters), c.expected) << c.url;
}

} // namespace
