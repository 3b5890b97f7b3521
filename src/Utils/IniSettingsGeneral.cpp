// [General] of Quorvan.ini and the configured channel of [Screen Saver].
#include "Utils/IniSettings.h"

#include "Platform/Win/CString.h"
#include "Utils/IniSettingsAccess.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <type_traits>

namespace QvUtils {

namespace {

// Wide section name for the wide readers. The narrow form below serves locale, RATIO and
// UserAgentString, which are read through TextA.
constexpr const wchar_t* kGeneral = L"General";
constexpr const char* kGeneralA = "General";

// The standard decimal conversion: leading white space, a sign, digits; 0
// without digits, the int range at most.
template <class Ch> int DecimalPrefix(const Ch* text)
{
    // strtol and wcstol answer long, which can be wider than int, so the result is clamped: " -7x"
    // gives -7, "x" gives 0, and 99999999999 gives INT_MAX where long is 64 bits.
    long value = 0;
    if constexpr (std::is_same_v<Ch, char>)
        value = std::strtol(text, nullptr, 10);
    else
        value = std::wcstol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Splits at any of the separators; runs of separators give no empty parts.
std::vector<std::wstring_view> SplitSkippingEmpty(std::wstring_view text, wchar_t separator)
{
    // Example: "6:00||18:30|" split at '|' gives "6:00" and "18:30". When no separator is left,
    // find answers npos, which is taken as the text's end.
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        // May step one past the end; the loop test then ends the walk.
        start = end + 1;
    }
    return parts;
}

// "w:h": the width from the text's start, the height after the last ':'
// only when there is one.
void ParseAspectRatio(const std::string& text, GeneralSettings& settings)
{
    // Examples: "16:9" gives 16 and 9; "16" gives 16 and keeps the held height; "1:2:3" gives 1
    // and 3; an empty text gives width 0.
    settings.AspectRatioWidth = DecimalPrefix(text.c_str());
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) settings.AspectRatioHeight = DecimalPrefix(text.c_str() + colon + 1);
}

// Stored upper-cased; the player kind follows from it.
void SetInstallationId(std::wstring text, GeneralSettings& settings)
{
    // Upper-cased first because PlayerKindFromText matches upper-case names only.
    QvPlatform::MakeUpperInPlace(text);
    settings.PlayerKind = PlayerKindFromText(text, settings.PlayerKind);
    settings.InstallationId = std::move(text);
}

// Tests ASCII ranges only, so the result does not depend on the locale set at start-up.
bool IsAsciiLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// Most keys default to the record's held value. EnableWinHttp, TriggerSelfHealing,
// VideoImplementation, the id and address texts, UseEdgeChromium, BrowserIsInteractive, UseRD_Path
// and the last two numbers have fixed defaults instead, so an absent key resets them. Always
// answers true.
bool ReadGeneralSection(LPCWSTR iniPath, GeneralSettings& s)
{
    using namespace IniAccess;
    s.locale = TextA(kGeneralA, "locale", s.locale, 256, iniPath);
    s.WebServerScriptExpansion = NonZero(kGeneral, L"WebServerScriptExpansion", s.WebServerScriptExpansion, iniPath);
    s.PassiveFtp = NonZero(kGeneral, L"PassiveFtp", s.PassiveFtp, iniPath);
    s.TransferConnectTimeout = Int(kGeneral, L"TransferConnectTimeout", s.TransferConnectTimeout, iniPath);
    s.TransferStallTimeout = Int(kGeneral, L"TransferStallTimeout", s.TransferStallTimeout, iniPath);
    s.TransferTimeoutPerMB = Int(kGeneral, L"TransferTimeoutPerMB", s.TransferTimeoutPerMB, iniPath);
    s.TransferMaxMB = Int(kGeneral, L"TransferMaxMB", s.TransferMaxMB, iniPath);
    s.TransferCaFile = Text(kGeneral, L"TransferCaFile", s.TransferCaFile, MAX_PATH, iniPath);
    s.MaxFeedMB = Int(kGeneral, L"MaxFeedMB", s.MaxFeedMB, iniPath);
    s.MaxChannelFileMB = Int(kGeneral, L"MaxChannelFileMB", s.MaxChannelFileMB, iniPath);
    // Exactly-one rule with default true: an absent key gives true, but a value of 2 gives false.
    s.EnableWinHttp = ExactlyOne(kGeneral, L"EnableWinHttp", true, iniPath);
    s.EnableWinHttpSwitching = NonZero(kGeneral, L"EnableWinHttpSwitching", s.EnableWinHttpSwitching, iniPath);
    s.Priority = Int(kGeneral, L"Priority", s.Priority, iniPath);
    s.InhibitScreensaver =
        static_cast<DWORD>(Int(kGeneral, L"InhibitScreensaver", static_cast<int>(s.InhibitScreensaver), iniPath));
    s.AdRun = Int(kGeneral, L"AdRun", s.AdRun, iniPath);
    s.UseCentralConfigLocation = NonZero(kGeneral, L"UseCentralConfigLocation", s.UseCentralConfigLocation, iniPath);
    s.FallBackOnOriginalFileNames =
        NonZero(kGeneral, L"FallBackOnOriginalFileNames", s.FallBackOnOriginalFileNames, iniPath);
    // Always given a value here, false when the key is absent.
    s.TriggerSelfHealing = ExactlyOne(kGeneral, L"TriggerSelfHealing", false, iniPath);
    s.BitfieldParametersToAddToChannel = static_cast<DWORD>(Int(
        kGeneral, L"BitfieldParametersToAddToChannel", static_cast<int>(s.BitfieldParametersToAddToChannel), iniPath));
    s.VideoImplementation = Int(kGeneral, L"VideoImplementation", 2, iniPath);
    s.GlobalObjectTimeToLive = Int(kGeneral, L"GlobalObjectTimeToLive", s.GlobalObjectTimeToLive, iniPath);
    s.EncryptUserXml = ExactlyOne(kGeneral, L"EncryptUserXml", s.EncryptUserXml, iniPath);
    s.DurationUserXml = Int(kGeneral, L"DurationUserXml", s.DurationUserXml, iniPath);
    ReadHourlySchedule(kGeneral, L"Schedule", s.Schedule.data(), static_cast<int>(s.Schedule.size()), iniPath);
    // Holds at most 79 characters; PlayerKind is also updated from the text.
    SetInstallationId(Text(kGeneral, L"InstallationId", L"", 80, iniPath), s);
    s.UniquePlayerId = Text(kGeneral, L"UniquePlayerId", L"", 80, iniPath);
    // An absent or empty key gives 0xFFFF, meaning every page. A text naming no page gives 0,
    // which ApplyConfiguration treats as a player that never writes its ini file.
    s.AdPropTabs = ReadAdPropTabs(kGeneral, L"AdPropTabs", 0xFFFF, iniPath);
    s.Path = Text(kGeneral, L"Path", s.Path, MAX_PATH, iniPath);
    s.ConfigQuorvanIniLocation = Text(kGeneral, L"ConfigQuorvanIniLocation", L"", MAX_PATH, iniPath);
    s.AlertTemplateUrl = Text(kGeneral, L"AlertTemplateUrl", L"", MAX_PATH, iniPath);
    s.WebSocketUrl = Text(kGeneral, L"WebSocketUrl", L"", MAX_PATH, iniPath);
    s.ServerUrl = WithTrailingSlash(Text(kGeneral, L"ServerUrl", L"", MAX_PATH, iniPath));
    s.DomainGuid = Text(kGeneral, L"DomainGuid", L"", MAX_PATH, iniPath);
    // Read narrow into 40 bytes. An absent key gives width 0 and keeps the held height.
    ParseAspectRatio(TextA(kGeneralA, "RATIO", "", 40, iniPath), s);
    s.SchedulingPriority = Int(kGeneral, L"SchedulingPriority", s.SchedulingPriority, iniPath);
    s.UseEdgeChromium = ExactlyOne(kGeneral, L"UseEdgeChromium", false, iniPath);
    s.BrowserIsInteractive = ExactlyOne(kGeneral, L"BrowserIsInteractive", false, iniPath);
    s.ChangeUserAgentString = NonZero(kGeneral, L"ChangeUserAgentString", s.ChangeUserAgentString, iniPath);
    // The configured agent string, with the held one as default, is read only when changing is
    // enabled; otherwise the default agent replaces it.
    if (s.ChangeUserAgentString)
        s.UserAgentString = QvPlatform::Utf8ToWide(
            TextA(kGeneralA, "UserAgentString", QvPlatform::WideToUtf8(s.UserAgentString), MAX_PATH, iniPath));
    else
        s.UserAgentString = GetDefaultUserAgent();
    // Times are appended after those the record already holds; this function does not clear the
    // list.
    AppendRestartTimes(Text(kGeneral, L"RestartTime", L"", MAX_PATH, iniPath), s.RestartTimes);
    ReadChannelFromIniFile(iniPath, s);
    s.UseRD_Path = ExactlyOne(kGeneral, L"UseRD_Path", false, iniPath);
    s.RD_Path = Text(kGeneral, L"RD_Path", s.RD_Path, MAX_PATH, iniPath);
    // The fixed defaults 30 and 20 go through the setters rather than direct assignment.
    s.SetReplicationCachingPeriod(Int(kGeneral, L"ReplicationCachingPeriod", 30, iniPath));
    s.SetProgressBarHeight(Int(kGeneral, L"ProgressBarHeight", 20, iniPath));
    return true;
}

void ReadChannelFromIniFile(LPCWSTR iniPath, GeneralSettings& settings)
{
    // Whole: a channel handed over by a second start may be longer than a web address.
    settings.Channel = IniAccess::WholeText(L"Screen Saver", L"Channel", L"", iniPath);
}

// Writes three keys. TriggerSelfHealing is written only when set, and its absence adds no failure.
bool WriteGeneralSection(LPCWSTR iniPath, const GeneralSettings& settings)
{
    WriteResults results;
    results.Add(WriteHourlySchedule(kGeneral, L"Schedule", settings.Schedule.data(),
                                    static_cast<int>(settings.Schedule.size()), iniPath));
    results.Add(IniAccess::WriteInt(kGeneral, L"Priority", settings.Priority, iniPath));
    IniAccess::WriteOptional(kGeneral, L"TriggerSelfHealing", settings.TriggerSelfHealing, iniPath, results);
    return results.AllWritten();
}

bool WriteChannelToIniFile(LPCWSTR iniPath, const GeneralSettings& settings)
{
    return IniAccess::WriteText(L"Screen Saver", L"Channel", settings.Channel, iniPath);
}

WORD ParsePropertyPageNames(std::wstring_view text, WORD defaultMask)
{
    // An empty text keeps the default. Matching is by substring, so "Channel,About" gives 0x82,
    // and so does any text containing both names. Bits 0x1 and 0x20 are never set.
    if (text.empty()) return defaultMask;
    struct Page {
        const wchar_t* name;
        WORD bit;
    };
    static constexpr Page kPages[] = {{L"Channel", 0x2},      {L"Schedule", 0x4},  {L"Options", 0x8},
                                      {L"Players", 0x10},     {L"Advanced", 0x40}, {L"About", 0x80},
                                      {L"Screensaver", 0x100}};
    WORD mask = 0;
    for (const Page& page : kPages)
        if (text.find(page.name) != std::wstring_view::npos) mask |= page.bit;
    return mask;
}

WORD ReadAdPropTabs(LPCWSTR section, LPCWSTR key, WORD defaultMask, LPCWSTR iniPath)
{
    // A value of 1024 characters or more is cut before the names are searched.
    return ParsePropertyPageNames(IniAccess::Text(section, key, L"", 1024, iniPath), defaultMask);
}

void ReadHourlySchedule(LPCWSTR section, LPCWSTR key, SHORT* slots, int count, LPCWSTR iniPath)
{
    const std::string text = IniAccess::TextA(QvPlatform::WideToUtf8(section ? section : L"").c_str(),
                                              QvPlatform::WideToUtf8(key ? key : L"").c_str(), "", 2048, iniPath);
    // Slots start as -1, so an empty or short value leaves the remaining slots unset.
    for (int i = 0; i < count; ++i)
        slots[i] = -1;
    const char* position = text.c_str();
    for (int index = 0; *position && index < count; ++index) {
        // The & 0xFFFF keeps 16 bits, so 65535 reads back as -1 in a SHORT. Example: "5,6" with
        // three slots gives slot 0 the value 5; the walk then stops at ',', where strtol gives 0,
        // so slots 1 and 2 get 0.
        slots[index] = static_cast<SHORT>(static_cast<USHORT>(std::strtol(position, nullptr, 10) & 0xFFFF));
        // Letters count as part of a number, so "3x 4" gives 3 then 4. A '-' is neither a letter
        // nor a digit, so "-1 2" repeats -1 in every slot.
        while (IsAsciiLetterOrDigit(*position))
            ++position;
        while (*position == ' ')
            ++position;
    }
}

bool WriteHourlySchedule(LPCWSTR section, LPCWSTR key, const SHORT* slots, int count, LPCWSTR iniPath)
{
    std::wstring value;
    bool allUnset = true;
    // When every slot is -1 the value is written empty, which keeps the key in the file.
    for (int i = 0; i < count; ++i)
        if (slots[i] != -1) allUnset = false;
    if (!allUnset) {
        for (int i = 0; i < count; ++i) {
            if (i) value += L' ';
            // Each slot is written as unsigned 16 bits: {3, -1} gives "3 65535", which
            // ReadHourlySchedule turns back into 3 and -1.
            value += std::to_wstring(static_cast<USHORT>(slots[i]));
        }
    }
    return IniAccess::WriteText(section, key, value, iniPath);
}

std::optional<RestartTime> ParseRestartTimeToken(std::wstring_view token)
{
    // Empty parts are skipped, so ":30" gives hour 30 and no minute, and "::" gives nothing. The
    // numbers are not range-checked.
    const std::vector<std::wstring_view> parts = SplitSkippingEmpty(token, L':');
    if (parts.empty()) return std::nullopt;
    RestartTime time;
    time.Hour = DecimalPrefix(std::wstring(parts[0]).c_str());
    // Without a second part, Minute keeps RestartTime's initial value.
    if (parts.size() > 1) time.Minute = DecimalPrefix(std::wstring(parts[1]).c_str());
    return time;
}

void AppendRestartTimes(std::wstring_view text, std::vector<RestartTime>& list)
{
    // Tokens without any part are dropped; "6:00||18:30" appends two times.
    for (const std::wstring_view token : SplitSkippingEmpty(text, L'|'))
        if (const std::optional<RestartTime> time = ParseRestartTimeToken(token)) list.push_back(*time);
}

int PlayerKindFromText(std::wstring_view upperText, int currentKind)
{
    // PC is tested first, so "TVPC" keeps the current kind. TVP is tested before TV because TV is
    // contained in TVP.
    if (upperText.find(L"PC") != std::wstring_view::npos) return currentKind;
    if (upperText.find(L"TVP") != std::wstring_view::npos) return PLAYER_KIND_TVP;
    if (upperText.find(L"TV") != std::wstring_view::npos) return PLAYER_KIND_TV;
    return currentKind;
}

std::wstring WithTrailingSlash(std::wstring url)
{
    // Example: "host/app" gains '/', while a text ending in '/' or a backslash, and an empty text,
    // stay as they are.
    if (!url.empty() && url.back() != L'/' && url.back() != L'\\') url += L'/';
    return url;
}

} // namespace QvUtils
