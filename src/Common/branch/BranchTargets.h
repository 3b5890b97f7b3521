// What a branch text of a slide object asks for, read without touching the
// disk: a predefined channel ("Channel ID 3"), a channel file, or a command
// with its arguments in angle brackets ("prog <a b>") that names a web
// address, a local file or something this player never opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QvCommon {

// The predefined channel a text beginning with "Channel ID" (without case)
// selects: the number read from its twelfth character on, 0 when the text is
// shorter or holds no number there ("Channel ID3" is channel 0).
std::optional<int> PredefinedChannelOfBranch(std::string_view text);

// A text of at least four characters ending in ".chn" (without case).
bool IsChannelFileBranch(std::string_view text);

struct BranchCommand {
    std::string command;
    std::string arguments;
};

// The command up to the first "<" outside double quotes and the arguments
// after it up to ">" or the end. Leading white space goes; a command that
// starts with a double quote is the text up to the closing quote. Null when
// the command reaches 1023 characters or the arguments 255: a cut command
// would run something else.
std::optional<BranchCommand> SplitBranchCommand(std::string_view text);

enum class BranchTargetKind {
    WebAddress,  // http:, https:, mailto: or a "www." name: the desktop's default handler
    LocalFile,   // a document or program; what it is decides the file itself
    OtherScheme, // any other "scheme:" text (file:, smb:, javascript: ...)
    Empty,
};

BranchTargetKind ClassifyBranchTarget(std::string_view command);

// The URL with the channel parameters (a text that begins with '?') added to
// its query: after '&' when it has one, else as the query; a fragment stays
// at the end.
std::string AppendChannelParameters(std::string_view url, std::string_view parameters);

// Where a branch may lead on this player.
struct BranchPolicy {
    // AdRun = 1: programs and any other scheme may be started.
    bool allowPrograms = false;
    // For a channel that came from a server: its cache folder, the only place
    // its documents may be opened from. Empty for a channel from the local
    // disk, whose documents open wherever they are.
    std::string documentFolder;
};

// The target to hand to the desktop for a command, or null when the policy
// refuses it: a web address ("www." names get "http://"); a local file that
// exists, as its resolved path, when it is a document (not executable by
// this user) inside the policy's document folder, or when programs are
// allowed; another scheme only when programs are allowed. The reason of a
// refusal is in *why.
std::optional<std::string> AdmitBranchTarget(std::string_view command, const BranchPolicy& policy,
                                             std::string* why = nullptr);

} // namespace QvCommon
