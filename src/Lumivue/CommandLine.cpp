/*
 * Turns the program's path and arguments into a CommandLine. IsStartedAsScreenSaver picks the
 * build from a ".scr" file name, JoinArguments rebuilds one text from argv, and ParseCommandLine
 * walks that text token by token. Tokens split only at spaces and tabs. Each option is read by its
 * second character; some carry a value after ":" in the same token, while /p reads its window
 * number from the text that follows it.
 */
#include "Lumivue/CommandLine.h"

#include "Utils/PlayerState.h"

#include <cctype>
#include <charconv>

namespace QvLumivue {

namespace {

// Only space and tab separate tokens; any other whitespace stays inside a token.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Called at a non-blank position, as the parse loop does, the token has at least one character.
std::string_view FirstToken(std::string_view text)
{
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    return text.substr(0, end);
}

// The value after the token's first ":", if it has one.
std::optional<std::string> ValueAfterColon(std::string_view token)
{
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // "/n:" gives an empty string, not nullopt, and "/n:a:b" gives "a:b".
    return std::string(token.substr(colon + 1));
}

// The window number that begins at the text: decimal, or hexadecimal after
// "0x"; 0 when there is none.
std::uintptr_t WindowNumberAt(std::string_view text)
{
    int base = 10;
    // "0x" needs at least one digit after it. "0x1A" gives 26 and "123 rest" gives 123, because
    // from_chars stops at the first non-digit; no digits, or overflow, give 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uintptr_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number, base);
    return result.ec == std::errc() ? number : 0;
}

} // namespace

bool IsStartedAsScreenSaver(std::string_view programPath)
{
    // Only '/' separates folders: "/opt/q/Quorvanta.SCR" leaves "Quorvanta.SCR", which matches
    // once each tail character is lowered.
    const std::size_t slash = programPath.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    constexpr std::string_view extension = ".scr";
    if (name.size() < extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i]) return false;
    }
    return true;
}

std::string JoinArguments(int argc, const char* const* argv)
{
    std::string text;
    // argv[0] is skipped, so {"prog", "/p", "42"} gives "/p 42"; an argument holding blanks is not
    // quoted and splits again when parsed.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

CommandLine ParseCommandLine(std::string_view text, bool screenSaverBuild, RunRole initialRole)
{
    CommandLine result;
    result.role = initialRole;
    // "My Channel" becomes the channel unchanged, blanks included.
    if (!IsCommandLineOption(text)) {
        result.channel = std::string(text);
        return result;
    }
    // With options present, the player build drops initialRole.
    if (!screenSaverBuild) result.role = RUNROLE_PLAYER;

    std::size_t position = 0;
    while (position < text.size()) {
        if (IsBlank(text[position])) {
            ++position;
            continue;
        }
        const std::string_view token = FirstToken(text.substr(position));
        // The token's start is kept for /p, whose number is read from the text after it.
        const std::size_t marker = position;
        position += token.size();
        // A plain token such as the "42" after "/p" is skipped here; /p has already read it.
        if (!IsCommandLineOption(token)) continue;

        // The letter is the token's second character, lowered, so "/S" and "/s" match.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(token[1])));
        switch (letter) {
        case '?':
        case 'h': result.showHelp = true; continue;
        case 'm': result.startMinimised = true; continue;
        case 'c': result.role = RUNROLE_CONFIGURE; continue;
        default: break;
        }
        // Only h, ?, m and c work in both builds.
        if (!screenSaverBuild) continue;
        switch (letter) {
        case 'a': result.role = RUNROLE_CHANGE_PASSWORD; break;
        // "/p:1234" reads from marker + 3, which gives 1234; "/p 0x1f" gives 31.
        case 'p':
            result.role = RUNROLE_PREVIEW;
            // The number follows the letter after one separator, a ":" or a
            // blank; a "/p" at the end of the text has none.
            result.previewParent = marker + 3 < text.size() ? WindowNumberAt(text.substr(marker + 3)) : 0;
            break;
        case 's': result.role = RUNROLE_SCREENSAVER; break;
        case 'r':
        case 'n':
        case 'u':
        case 'd':
            result.role = RUNROLE_SCREENSAVER;
            result.softScreenSaver = true;
            if (letter == 'n') {
                // Only a ":" value sets the name, so a bare /n keeps the one an earlier token
                // gave.
                if (auto value = ValueAfterColon(token)) result.userPrincipalName = std::move(value);
            } else if (letter == 'u' || letter == 'd') {
                result.useRemoteDesktopPath = true;
                auto value = ValueAfterColon(token);
                if (value) (letter == 'u' ? result.userName : result.domainName) = std::move(value);
            }
            break;
        // An unknown letter such as "/x" gives configure, but a later option still overrides it.
        default: result.role = RUNROLE_CONFIGURE; break;
        }
    }
    return result;
}

} // namespace QvLumivue
