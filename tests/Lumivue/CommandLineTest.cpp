/*
 * Tests the command-line helpers of both builds. One helper tells the screensaver build from the
 * executable's base name. Another joins the arguments after the program name, and a third decides
 * which tokens are options. ParseCommandLine turns the joined text into a CommandLine. The parse
 * table compares whole CommandLine values, so any field set beyond the expected ones makes a case
 * fail. The last test shows how the role passed in as the start survives options and channel text
 * in each build.
 */
#include "Lumivue/CommandLine.h"

#include <gtest/gtest.h>

namespace QvLumivue {
namespace {

TEST(IsStartedAsScreenSaver, TakesTheBuildFromTheBaseNameOnly)
{
    EXPECT_TRUE(IsStartedAsScreenSaver("/usr/lib/quorvanta/Quorvanta.scr"));
    EXPECT_TRUE(IsStartedAsScreenSaver("QUORVANTA.SCR"));
    EXPECT_TRUE(IsStartedAsScreenSaver("./x.Scr"));
    EXPECT_FALSE(IsStartedAsScreenSaver("/usr/bin/Lumivue"));
    // A directory named like a screensaver does not count: only the last path component is
    // checked.
    EXPECT_FALSE(IsStartedAsScreenSaver("/opt/saver.scr/Lumivue"));
    // The ".scr" ending must end the name, so a further suffix makes it a player start.
    EXPECT_FALSE(IsStartedAsScreenSaver("Quorvanta.scr.bak"));
    EXPECT_FALSE(IsStartedAsScreenSaver("scr"));
    EXPECT_FALSE(IsStartedAsScreenSaver(""));
}

TEST(JoinArguments, JoinsEveryArgumentButTheProgramWithOneBlank)
{
    // The blank inside "x y.chn" is kept, so the joined text cannot tell it from the blanks
    // between arguments.
    const char* argv[] = {"Lumivue", "/p", "123", "x y.chn"};
    EXPECT_EQ(JoinArguments(4, argv), "/p 123 x y.chn");
    // With argc 1 only the program name is present, so the result is empty.
    EXPECT_EQ(JoinArguments(1, argv), "");
}

TEST(IsCommandLineOption, NeedsAMarkerAndALetterAloneOrBeforeAColon)
{
    struct Case {
        const char* text;
        bool option;
    };
    // An option is a "/" or "-" marker and one more character, then the end, a blank or a colon.
    // "/srv/x.chn" fails because a second letter follows the first, "//server/x" because the
    // marker repeats, and "-sx" because it runs on.
    const Case cases[] = {
        {"/s", true},          {"-s", true},          {"/p:123", true},   {"/P 123", true},
        {"/srv/x.chn", false}, {"//server/x", false}, {"/", false},       {"-", false},
        {"channel.chn", false}, {"", false},          {"-sx", false},     {"/n:me@example.org", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCommandLineOption(c.text), c.option) << c.text;
}

// One parse case: the joined text, whether it is parsed as the screensaver build, and the full
// CommandLine expected.
struct ParseCase {
    const char* text;
    bool screenSaverBuild;
    CommandLine expected;
};

// Gives a default CommandLine with only its role changed, so every other field keeps its default.
CommandLine Role(RunRole role)
{
    CommandLine line;
    line.role = role;
    return line;
}

// Takes the line by value so each case changes its own copy; the captureless lambdas in the table
// convert to this function pointer.
CommandLine With(CommandLine line, void (*change)(CommandLine&))
{
    change(line);
    return line;
}

TEST(ParseCommandLine, TableOfBothBuilds)
{
    const ParseCase cases[] = {
        // No option first: the whole text is the channel, unchanged.
        {"", false, Role(RUNROLE_PLAYER)},
        {"C:\\x y.chn", false, With(Role(RUNROLE_PLAYER), [](CommandLine& l) { l.channel = "C:\\x y.chn"; })},
        {"//server/share/x.chn /s", true,
         With(Role(RUNROLE_PLAYER), [](CommandLine& l) { l.channel = "//server/share/x.chn /s"; })},
        {"/srv/channels/x.chn", true,
         With(Role(RUNROLE_PLAYER), [](CommandLine& l) { l.channel = "/srv/channels/x.chn"; })},
        // After an option no channel is taken.
        {"/m x.chn", false, With(Role(RUNROLE_PLAYER), [](CommandLine& l) { l.startMinimised = true; })},
        {"-h", false, With(Role(RUNROLE_PLAYER), [](CommandLine& l) { l.showHelp = true; })},
        {"/?", true, With(Role(RUNROLE_PLAYER), [](CommandLine& l) { l.showHelp = true; })},
        // Screensaver letters do nothing in the player build; c configures in both.
        {"/s", false, Role(RUNROLE_PLAYER)},
        {"/p 123", false, Role(RUNROLE_PLAYER)},
        {"/x", false, Role(RUNROLE_PLAYER)},
        {"/c", false, Role(RUNROLE_CONFIGURE)},
        {"/C", true, Role(RUNROLE_CONFIGURE)},
        // Screensaver build roles.
        {"/s", true, Role(RUNROLE_SCREENSAVER)},
        {"/a", true, Role(RUNROLE_CHANGE_PASSWORD)},
        {"/x", true, Role(RUNROLE_CONFIGURE)},
        {"/P 123", true, With(Role(RUNROLE_PREVIEW), [](CommandLine& l) { l.previewParent = 123; })},
        {"/p:123", true, With(Role(RUNROLE_PREVIEW), [](CommandLine& l) { l.previewParent = 123; })},
        {"/p 0x2a00007", true, With(Role(RUNROLE_PREVIEW), [](CommandLine& l) { l.previewParent = 0x2a00007; })},
        // A trailing /p has no number and nothing past the text is read.
        {"/p", true, Role(RUNROLE_PREVIEW)},
        {"/p ", true, Role(RUNROLE_PREVIEW)},
        {"/s /p", true, Role(RUNROLE_PREVIEW)},
        {"/p abc", true, Role(RUNROLE_PREVIEW)},
        // A later option wins.
        {"/p 5 /s", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) { l.previewParent = 5; })},
        {"/s /c", true, Role(RUNROLE_CONFIGURE)},
        {"/c /s", true, Role(RUNROLE_SCREENSAVER)},
        // Soft screensaver options and their presets.
        {"/r", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) { l.softScreenSaver = true; })},
        {"/n", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) { l.softScreenSaver = true; })},
        {"/n:ann@example.org", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) {
             // The value after the colon of /n becomes the user principal name.
             l.softScreenSaver = true;
             l.userPrincipalName = "ann@example.org";
         })},
        {"/u:ann /d:corp", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) {
             // /u and /d each take the value after their colon and switch to the remote desktop
             // path.
             l.softScreenSaver = true;
             l.useRemoteDesktopPath = true;
             l.userName = "ann";
             l.domainName = "corp";
         })},
        {"/d", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) {
             // /d without a value still selects the remote desktop path and leaves both names
             // empty.
             l.softScreenSaver = true;
             l.useRemoteDesktopPath = true;
         })},
        {"/r /s", true, With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) { l.softScreenSaver = true; })},
        // Tokens that are not options are skipped, blanks in runs.
        {"/s   /srv/x.chn   -m", true,
         With(Role(RUNROLE_SCREENSAVER), [](CommandLine& l) { l.startMinimised = true; })},
    };
    for (const ParseCase& c : cases) {
        // The failure message names the text and the build, because the same text is expected to
        // parse differently per build.
        EXPECT_EQ(ParseCommandLine(c.text, c.screenSaverBuild), c.expected)
            << '"' << c.text << "\" screensaver build " << c.screenSaverBuild;
    }
}

TEST(ParseCommandLine, ThePlayerBuildStartsOptionsFromThePlayerRoleTheScreenSaverBuildKeepsItsRole)
{
    // In the player build an option resets the role passed in to the player role.
    EXPECT_EQ(ParseCommandLine("/m", false, RUNROLE_SCREENSAVER).role, RUNROLE_PLAYER);
    EXPECT_EQ(ParseCommandLine("/m", true, RUNROLE_SCREENSAVER).role, RUNROLE_SCREENSAVER);
    // Text that starts with no option is only a channel, so even the player build leaves the given
    // role.
    EXPECT_EQ(ParseCommandLine("x.chn", false, RUNROLE_SCREENSAVER).role, RUNROLE_SCREENSAVER);
}

} // namespace
} // namespace QvLumivue
