// The player program's command line: which build runs (from the program's
// own file name) and which role it plays (from its options), with the
// channel, the preview parent and the identity presets the options carry.
#pragma once

#include "Utils/PlayerState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QvLumivue {

enum RunRole : int {
    RUNROLE_PLAYER = 0,          // also the screensaver build without options
    RUNROLE_CONFIGURE = 1,       // the settings, without a main window
    RUNROLE_CHANGE_PASSWORD = 2, // the screensaver window without the single-instance check
    RUNROLE_PREVIEW = 3,         // inside the window given on the command line
    RUNROLE_SCREENSAVER = 4,     // the screensaver run, also the soft screensaver
};

// True when the base name of the program path ends in ".scr", compared
// without case: the screensaver build is the same program started through
// the Quorvanta.scr link.
bool IsStartedAsScreenSaver(std::string_view programPath);

// The 8-bit command line without the program name: the arguments joined by
// one blank each.
std::string JoinArguments(int argc, const char* const* argv);

// Whether the text begins with an option (Utils/PlayerState.h).
using QvUtils::IsCommandLineOption;

struct CommandLine {
    RunRole role = RUNROLE_PLAYER;
    bool softScreenSaver = false;
    bool startMinimised = false;
    bool showHelp = false;
    bool useRemoteDesktopPath = false; // UseRD_Path forced on by /u and /d
    // The X window of the preview role (decimal or 0x hexadecimal); 0 when
    // the option gave none.
    std::uintptr_t previewParent = 0;
    std::string channel;
    std::optional<std::string> userPrincipalName;
    std::optional<std::string> userName;
    std::optional<std::string> domainName;
    bool operator==(const CommandLine&) const = default;
};

// Reads the command line of the build. A text that does not begin with an
// option is the channel name, whole and unchanged, and the role stays
// initialRole. Otherwise the player build starts from the player role and
// the screensaver build from initialRole; every blank-separated token that is
// an option applies its letter (compared without case) in order, so a later
// option wins, and every other token is ignored. Letters of the other build
// are ignored by the player build; an unknown letter gives the configure
// role in the screensaver build.
CommandLine ParseCommandLine(std::string_view text, bool screenSaverBuild, RunRole initialRole = RUNROLE_PLAYER);

} // namespace QvLumivue
