// [Logging], [AlertLevels] and the predefined-channel sections "Ch_<n>".
#include "Utils/IniSettings.h"

#include "Utils/IniSettingsAccess.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cwchar>

namespace QvUtils {

namespace {

constexpr const wchar_t* kAlertLevels = L"AlertLevels";
// ALERTLEVEL_1 through ALERTLEVEL_10 are read, in addition to ALERTLEVEL_Default.
constexpr int kNumberedAlertLevels = 10;

// Each entry pairs a category bit with its key under [Logging]. ReadLogFlagsFromIni walks this
// table in order, and LogCategoryNames exposes the same table to callers.
constexpr LogCategoryName kLogCategoryNames[] = {
    {LOGFLAG_KEEP, "LOGFLAG_KEEP"},
    {LOGFLAG_REPLICATOR, "LOGFLAG_REPLICATOR"},
    {LOGFLAG_MCI, "LOGFLAG_MCI"},
    {LOGFLAG_SHOW_HIDE, "LOGFLAG_SHOW_HIDE"},
    {LOGFLAG_POWERMANAGEMENT, "LOGFLAG_POWERMANAGEMENT"},
    {LOGFLAG_SCALING, "LOGFLAG_SCALING"},
    {LOGFLAG_DISPLAYSLIDE_PROGFLOW, "LOGFLAG_DISPLAYSLIDE_PROGFLOW"},
    {LOGFLAG_AFTERSCALING, "LOGFLAG_AFTERSCALING"},
    {LOGFLAG_REENTRANCE, "LOGFLAG_REENTRANCE"},
    {LOGFLAG_INTERACTION_PLAYER_SAVER, "LOGFLAG_INTERACTION_PLAYER_SAVER"},
    {LOGFLAG_TIMING, "LOGFLAG_TIMING"},
    {LOGFLAG_STATE_TRANSITIONS, "LOGFLAG_STATE_TRANSITIONS"},
    {LOGFLAG_QV_MESSAGES, "LOGFLAG_QV_MESSAGES"},
    {LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, "LOGFLAG_FUNCTIONS_ADDED_AFTER_W95"},
    {LOGFLAG_RENDERING, "LOGFLAG_RENDERING"},
    {LOGFLAG_VEYRAND, "LOGFLAG_VEYRAND"},
    {LOGFLAG_TOASTNOTIFICATION, "LOGFLAG_TOASTNOTIFICATION"},
    {LOGFLAG_WALLPAPER_LOCK_SCREEN, "LOGFLAG_WALLPAPER_LOCK_SCREEN"},
};

// "[l t r b]": brackets stripped from both ends, exactly four numbers
// separated by blanks.
std::shared_ptr<QvCommon::AlertLevel> ParseAlertLevel(std::wstring_view text)
{
    // Leading brackets are skipped. Empty text, or text made only of brackets, gives no level.
    const std::size_t first = text.find_first_not_of(L"[]");
    if (first == std::wstring_view::npos) return nullptr;
    // The length runs to the last non-bracket character, so "[[1 2 3 4]]" keeps "1 2 3 4". The
    // last-not-of search cannot fail here because a non-bracket was already found.
    text = text.substr(first, text.find_last_not_of(L"[]") - first + 1);

    std::vector<std::wstring> tokens;
    std::size_t start = 0;
    while (start < text.size()) {
        // When no further blank exists, npos is clamped to the size, so the last token ends at the
        // text's end.
        const std::size_t end = std::min(text.find(L' ', start), text.size());
        // Runs of blanks give empty pieces, which are dropped: "1  2 3 4" still gives four tokens.
        // Only the space character separates, not tabs.
        if (end > start) tokens.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Any other count rejects the whole value, e.g. "1 2 3" or "1 2 3 4 5".
    if (tokens.size() != 4) return nullptr;
    const auto number = [](const std::wstring& token) {
        // A token that is not numeric reads as 0, and trailing characters are ignored: "12px"
        // gives 12.
        return static_cast<int>(std::wcstol(token.c_str(), nullptr, 10));
    };
    std::shared_ptr<QvCommon::AlertLevel> level = MakeAlertLevel();
    level->Left = number(tokens[0]);
    level->Top = number(tokens[1]);
    level->Right = number(tokens[2]);
    level->Bottom = number(tokens[3]);
    return level;
}

void ReadAlertLevelKey(LPCWSTR iniPath, const std::wstring& key, const std::wstring& name, AlertLevelMap& levels)
{
    // An absent key gives the empty default, and the map is then left untouched.
    const std::wstring text = IniAccess::Text(kAlertLevels, key.c_str(), L"", 100, iniPath);
    if (text.empty()) return;
    // A malformed value also leaves any existing entry for the name as it was; a valid one
    // replaces it.
    if (std::shared_ptr<QvCommon::AlertLevel> level = ParseAlertLevel(text)) levels[name] = std::move(level);
}

} // namespace

std::span<const LogCategoryName> LogCategoryNames() { return kLogCategoryNames; }

DWORD ReadLogFlagsFromIni(LPCWSTR iniPath)
{
    DWORD mask = 0;
    for (const LogCategoryName& category : kLogCategoryNames) {
        const std::wstring key = QvPlatform::Utf8ToWide(category.Name);
        // Any non-zero integer switches the category on; a missing key counts as 0.
        if (IniAccess::Int(L"Logging", key.c_str(), 0, iniPath) != 0) mask |= category.Bit;
    }
    return mask;
}

bool ReadAlertLevelsFromIni(LPCWSTR iniPath, AlertLevelMap& levels)
{
    const std::wstring base = L"ALERTLEVEL";
    ReadAlertLevelKey(iniPath, base + L"_Default", L"default", levels);
    // ALERTLEVEL_3, for instance, is stored under the name "3".
    for (int n = 1; n <= kNumberedAlertLevels; ++n)
        ReadAlertLevelKey(iniPath, QvPlatform::fmt::Wide(L"%ls_%d", base, n), std::to_wstring(n), levels);
    // This always returns true, because missing or malformed keys are skipped rather than treated
    // as failures.
    return true;
}

PredefinedChannelMap ReadPredefinedChannels(LPCWSTR iniPath)
{
    PredefinedChannelMap channels;
    wchar_t names[1024] = {};
    // The buffer receives null-terminated names followed by an extra null. The returned length
    // bounds the walk, so names that do not fit in 1024 characters are not seen.
    const DWORD length = GetPrivateProfileSectionNamesW(names, 1024, iniPath);
    // The walk stops at the reported length or at an empty name, whichever comes first.
    for (const wchar_t* name = names; name < names + length && *name; name += std::wcslen(name) + 1) {
        if (std::wcsncmp(name, L"Ch_", 3) != 0) continue;
        // The prefix match is case-sensitive. "Ch_12" gives 12, while "Ch_x" parses as 0 and is
        // kept as channel 0.
        const int number = static_cast<int>(std::wcstol(name + 3, nullptr, 10));
        if (number < 0) continue;
        const std::wstring display = IniAccess::Text(name, L"Display", L"", 2084, iniPath);
        const std::wstring path = IniAccess::Text(name, L"Path", L"", 2084, iniPath);
        // A channel needs both Display and Path. A later section with the same number replaces an
        // earlier one.
        if (!display.empty() && !path.empty()) channels[number] = MakePredefinedChannel(display, path);
    }
    return channels;
}

} // namespace QvUtils
