/*
 * Reads branch texts by string scanning and decides whether a branch may be followed.
 * SplitBranchCommand cuts a command from its bracketed arguments, ClassifyBranchTarget sorts the
 * command by its leading text, and AdmitBranchTarget uses that kind with a BranchPolicy.
 * AdmitBranchTarget is the only step that resolves and inspects a local file on disk. The helpers
 * compare ASCII letters without case and trim blanks, and no state is kept between calls.
 */
#include "Common/branch/BranchTargets.h"

#include "Platform/Files/NativePath.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace QvCommon {
namespace {

constexpr std::size_t kCommandLimit = 1023;
constexpr std::size_t kArgumentsLimit = 255;

// Only A to Z fold; other bytes, UTF-8 included, compare as they are.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A URL scheme of two characters or more: a single letter before ':' is a
// Windows drive, which is a (missing) local path here.
bool HasScheme(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2 || !IsAlpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!IsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::optional<std::string> RealPath(const std::string& path)
{
    // With a null buffer, realpath allocates the result with malloc, hence the free; it fails for
    // a path that does not exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

bool IsInside(const std::string& path, const std::string& folder)
{
    // The byte after the folder must be '/', so "/cache2/a" is not inside "/cache"; a folder
    // ending in '/' needs no such byte.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

std::optional<std::string> Refuse(std::string* why, const char* reason)
{
    if (why) *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<int> PredefinedChannelOfBranch(std::string_view text)
{
    constexpr std::string_view kPrefix = "Channel ID";
    // This is the length of "Channel ID" plus the one character after it, so "Channel ID 42" reads
    // "42".
    constexpr std::size_t kNumberAt = 11;
    if (!StartsWithNoCase(text, kPrefix)) return std::nullopt;
    if (text.size() <= kNumberAt) return 0;
    std::string_view number = TrimLeft(text.substr(kNumberAt));
    // from_chars accepts neither leading blanks nor '+', so both are removed first; "12x" reads
    // 12.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() ? value : 0;
}

bool IsChannelFileBranch(std::string_view text)
{
    constexpr std::string_view kExtension = ".chn";
    return text.size() >= 4 && StartsWithNoCase(text.substr(text.size() - kExtension.size()), kExtension);
}

std::optional<BranchCommand> SplitBranchCommand(std::string_view text)
{
    text = TrimLeft(text);
    std::string_view command;
    std::string_view rest;
    if (!text.empty() && text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        // Without a closing quote, the command runs to the end and there are no arguments; text
        // between the closing quote and '<' is dropped, so "a b" x <y> gives command a b and
        // arguments y.
        command = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        rest = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
        const std::size_t open = rest.find('<');
        rest = open == std::string_view::npos ? std::string_view() : rest.substr(open);
    } else {
        const std::size_t open = text.find('<');
        command = TrimRight(text.substr(0, open));
        rest = open == std::string_view::npos ? std::string_view() : text.substr(open);
    }
    std::string_view arguments;
    if (!rest.empty()) {
        arguments = rest.substr(1);
        arguments = arguments.substr(0, arguments.find('>'));
    }
    if (command.size() >= kCommandLimit || arguments.size() >= kArgumentsLimit) return std::nullopt;
    return BranchCommand{std::string(command), std::string(arguments)};
}

BranchTargetKind ClassifyBranchTarget(std::string_view command)
{
    command = TrimLeft(command);
    if (command.empty()) return BranchTargetKind::Empty;
    // The web prefixes are tried before the scheme test, so "http:" is never OtherScheme.
    for (std::string_view web : {"http://", "https://", "mailto:", "www."})
        if (StartsWithNoCase(command, web)) return BranchTargetKind::WebAddress;
    return HasScheme(command) ? BranchTargetKind::OtherScheme : BranchTargetKind::LocalFile;
}

std::string AppendChannelParameters(std::string_view url, std::string_view parameters)
{
    if (parameters.empty()) return std::string(url);
    const std::size_t fragment = url.find('#');
    const std::string_view head = url.substr(0, fragment);
    std::string result(head);
    // The parameters begin with '?', which is dropped after '&': "p?a=1#f" with "?b=2" gives
    // "p?a=1&b=2#f", and "p#f" gives "p?b=2#f".
    if (head.find('?') != std::string_view::npos) {
        result += '&';
        result += parameters.substr(1);
    } else {
        result += parameters;
    }
    if (fragment != std::string_view::npos) result += url.substr(fragment);
    return result;
}

std::optional<std::string> AdmitBranchTarget(std::string_view command, const BranchPolicy& policy, std::string* why)
{
    command = TrimLeft(command);
    switch (ClassifyBranchTarget(command)) {
    case BranchTargetKind::Empty:
        return Refuse(why, "empty target");
    case BranchTargetKind::WebAddress:
        if (StartsWithNoCase(command, "www.")) return "http://" + std::string(command);
        return std::string(command);
    case BranchTargetKind::OtherScheme:
        if (policy.allowPrograms) return std::string(command);
        return Refuse(why, "not a web address and AdRun is off");
    case BranchTargetKind::LocalFile:
        break;
    }
    // The command is converted to a native path and then resolved through links and "..", so the
    // folder check compares real locations; a path that does not convert or does not exist is
    // refused.
    const std::optional<std::string> native = QvPlatform::NativePath(command);
    const std::optional<std::string> path = native ? RealPath(*native) : std::nullopt;
    if (!path) return Refuse(why, "no such file");
    // With programs allowed, an existing file is admitted without the program and folder checks.
    if (policy.allowPrograms) return path;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return Refuse(why, "no such file");
    // Only regular files executable by this user count as programs; a directory or a document that
    // cannot be executed passes.
    if (S_ISREG(st.st_mode) && ::access(path->c_str(), X_OK) == 0)
        return Refuse(why, "a program and AdRun is off");
    if (!policy.documentFolder.empty()) {
        const std::optional<std::string> folder = RealPath(policy.documentFolder);
        if (!folder || !IsInside(*path, *folder)) return Refuse(why, "outside the channel's cache folder");
    }
    return path;
}

} // namespace QvCommon
