/*
 * Reads config.json into the cloud base records and writes the player window back into it. Both
 * directions load through LoadConfigDocument, where a parse error leaves a null root that each
 * entry point treats as "not an object". On reading, each top-level member goes to a section
 * reader that walks its object once and acts on names of the expected kind. On writing,
 * UpdatePlayerObject changes values in place, and the file is serialized and replaced only when
 * one of them changed.
 */
#include "Utils/ConfigJson.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Query/JsonNesting.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Utils/IniSettings.h"
#include "Utils/Log.h"
#include "Utils/SettingsFiles.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string_view>

namespace QvUtils {

namespace {

using rapidjson::Document;
using rapidjson::SizeType;
using rapidjson::Value;

// Far beyond what the file needs; a deeper document is refused as a whole
// so that neither the parser nor the writer can run out of stack.
constexpr unsigned kMaxNesting = 256;

// The file parsed into a UTF-8 document; the encoding is detected as
// RapidJSON's automatic input does (byte-order mark, else the zero bytes of
// the first four bytes, else UTF-8). A parse error leaves a null root. False
// when the file cannot be read.
bool LoadConfigDocument(const std::string& nativePath, Document& document)
{
    // A file that cannot be read is the only false case; an unparsable one still returns true with
    // a null root.
    const std::optional<std::string> bytes = ReadSettingsFileBytes(nativePath);
    if (!bytes) return false;
    rapidjson::MemoryStream memory(bytes->data(), bytes->size());
    rapidjson::AutoUTFInputStream<unsigned, rapidjson::MemoryStream> input(memory);
    auto parse = [&input](Document& target) {
        QvPlatform::NestingLimitedHandler handler(target, kMaxNesting);
        rapidjson::GenericReader<rapidjson::AutoUTF<unsigned>, rapidjson::UTF8<>> reader;
        // The depth-limited handler refuses a too-deep document, so the parse reports an error and
        // Populate leaves the root null.
        return !reader.Parse<rapidjson::kParseDefaultFlags>(input, handler).IsError();
    };
    document.Populate(parse);
    return true;
}

std::string_view NameOf(const Value::Member& member)
{
    // The length is taken explicitly, so a name with an embedded NUL is compared whole.
    return {member.name.GetString(), member.name.GetStringLength()};
}

std::wstring WideOf(const Value& text)
{
    return QvPlatform::Utf8ToWide(std::string_view(text.GetString(), text.GetStringLength()));
}

// "floating" 0, "fullscreen" 2, any other text 1.
PlayerWindowStyle StyleFromText(const Value& text)
{
    const std::string_view style(text.GetString(), text.GetStringLength());
    if (style == "floating") return NS_FLOATING;
    if (style == "fullscreen") return NS_FULLSCREEN;
    return NS_INPLACE;
}

// The style as the file names it; every style but the two named ones is "in place".
const char* StyleText(PlayerWindowStyle style)
{
    if (style == NS_FLOATING) return "floating";
    if (style == NS_FULLSCREEN) return "fullscreen";
    return "in_place";
}

PlayerWindowStyle NormalizedStyle(PlayerWindowStyle style)
{
    // Maps every style but floating and fullscreen to in-place, matching what StyleFromText gives
    // for "in_place" or any unknown text. This keeps the comparison in UpdatePlayerObject from
    // seeing a change where the file would read back the same.
    return style == NS_FLOATING || style == NS_FULLSCREEN ? style : NS_INPLACE;
}

bool ReadOrvexObject(const Value& object, OrvexSettings& orvex)
{
    for (const auto& member : object.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "api_url" && value.IsString())
            orvex.SetApiUrl(WideOf(value));
        else if (name == "use_user_authentication" && value.IsBool())
            orvex.SetUseUserAuthentication(value.GetBool());
        else if (name == "is_user_mode" && value.IsBool())
            orvex.SetIsUserMode(value.GetBool());
        else if (name == "update_interval_info" && value.IsUint())
            orvex.SetUpdateIntervalInfo(value.GetUint());
        else if (name == "pusher_url" && value.IsString())
            orvex.SetPusherUrl(WideOf(value));
        else if (name == "credential_key" && value.IsString())
            orvex.SetCredentialKey(WideOf(value));
    }
    return true;
}

bool ReadGeneralObject(const Value& object, GeneralSettings& general, ScreenSaverRecord& screenSaver)
{
    for (const auto& member : object.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "global_object_time_to_live" && value.IsInt()) {
            general.GlobalObjectTimeToLive = value.GetInt();
        } else if (name == "installation_id" && value.IsString()) {
            general.InstallationId = WideOf(value);
        } else if (name == "kind" && value.IsString()) {
            // The text is uppercased first, so "cloud_pc" becomes "CLOUD_PC" and is taken as a PC.
            // Anything else goes to PlayerKindFromText together with the current kind.
            std::wstring kind = WideOf(value);
            QvPlatform::MakeUpperInPlace(kind);
            // Here "PC" names the kind outright, where the ini's id only keeps it.
            general.PlayerKind =
                kind.find(L"PC") != std::wstring::npos ? PLAYER_KIND_PC : PlayerKindFromText(kind, general.PlayerKind);
        } else if (name == "use_edge_chromium") {
            // IsTrue holds only for JSON true, so false, null, a string or a number all set the
            // flag false.
            general.UseEdgeChromium = value.IsTrue();
        } else if (name == "browser_is_interactive") {
            general.BrowserIsInteractive = value.IsTrue();
        } else if (name == "user_agent" && value.IsString()) {
            general.UserAgentString = WideOf(value);
        } else if (name == "restart_times" && value.IsArray()) {
            // Times are appended to those already present. A token that is not a string or does
            // not parse is dropped.
            for (const Value& token : value.GetArray())
                if (token.IsString())
                    if (const std::optional<RestartTime> time = ParseRestartTimeToken(WideOf(token)))
                        general.RestartTimes.push_back(*time);
        } else if (name == "update_interval" && value.IsInt()) {
            screenSaver.SecsUpdateInterval = value.GetInt();
        } else if (name == "aspect_ratio" && value.IsObject()) {
            for (const auto& part : value.GetObject()) {
                if (!part.value.IsInt()) continue;
                if (NameOf(part) == "width") general.AspectRatioWidth = part.value.GetInt();
                if (NameOf(part) == "height") general.AspectRatioHeight = part.value.GetInt();
            }
        } else if (name == "replication_caching_period" && value.IsInt()) {
            general.SetReplicationCachingPeriod(value.GetInt());
        } else if (name == "progress_bar_height" && value.IsInt()) {
            general.SetProgressBarHeight(value.GetInt());
        }
    }
    return true;
}

// "x", "y", "width" and "height" of a position object, with the member of
// the record each belongs to.
constexpr std::pair<std::string_view, Nullable<int> PlayerSectionRecord::*> kPositionMembers[] = {
    {"x", &PlayerSectionRecord::X},
    {"y", &PlayerSectionRecord::Y},
    {"width", &PlayerSectionRecord::W},
    {"height", &PlayerSectionRecord::H},
};

bool ReadPlayerObject(const Value& object, PlayerSectionRecord& player)
{
    // A cloud player asks before it quits and pops up for high-priority
    // alerts only, retracting them when they are gone.
    player.ConfirmExit = true;
    player.OnSelectivePopupOnlyShowHighPrioritySlides = true;
    player.RetractPopupWhenAlertHasGone = true;
    // The defaults above apply whenever a "player" object is present. None of the members below
    // reads them, so the file cannot turn them off.
    for (const auto& member : object.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "position" && value.IsObject()) {
            for (const auto& part : value.GetObject()) {
                // Each part is checked against all four names through kPositionMembers, the table
                // the writer also uses, so reading and writing stay in step.
                for (const auto& [partName, field] : kPositionMembers)
                    if (NameOf(part) == partName && part.value.IsInt()) player.*field = part.value.GetInt();
            }
        } else if (name == "enable_desktop_background_images") {
            player.EnableDesktopBackgroundImages = value.IsTrue();
        } else if (name == "enable_locked_screen_images") {
            player.EnableLockedScreenImages = value.IsTrue();
        } else if (name == "show_toolbar") {
            player.ShowToolbar = value.IsTrue();
        } else if (name == "window_style" && value.IsString()) {
            player.Style = StyleFromText(value);
        } else if (name == "show_option_disable_screensaver" && value.IsBool()) {
            player.ShowOptionDisableScreensaver = value.GetBool();
        } else if (name == "show_option_start_screensaver" && value.IsBool()) {
            player.ShowOptionStartScreensaver = value.GetBool();
        } else if (name == "player_may_exit" && value.IsBool()) {
            player.PlayerMayExit = value.GetBool();
        } else if (name == "show_tray_icon" && value.IsBool()) {
            player.ShowTrayIcon = value.GetBool();
        }
    }
    return true;
}

bool ReadScreensaverObject(const Value& object, ScreenSaverRecord& screenSaver)
{
    for (const auto& member : object.GetObject())
        if (NameOf(member) == "is_interactive") screenSaver.InteractiveScreensaver = member.value.IsTrue();
    return true;
}

// The categories named, without case; names of no category add nothing.
DWORD ReadLoggingArray(const Value& array)
{
    DWORD mask = 0;
    for (const Value& element : array.GetArray()) {
        if (!element.IsString()) continue;
        std::string name(element.GetString(), element.GetStringLength());
        // The comparison is by exact match after uppercasing, so "info" and "Info" select the same
        // category. A repeated name just sets the same bit again.
        QvPlatform::MakeUpperInPlace(name);
        for (const LogCategoryName& category : LogCategoryNames())
            if (name == category.Name) mask |= category.Bit;
    }
    return mask;
}

// "left", "top", "right", "bottom" in any order; a missing one or one that
// is not an integer is 0.
std::shared_ptr<QvCommon::AlertLevel> ReadAlertLevelPosition(const Value& position)
{
    std::shared_ptr<QvCommon::AlertLevel> level = MakeAlertLevel();
    for (const auto& member : position.GetObject()) {
        const std::string_view name = NameOf(member);
        // A member that is not an integer counts as 0, so "left": 1.5 gives Left = 0.
        const int value = member.value.IsInt() ? member.value.GetInt() : 0;
        if (name == "left") level->Left = value;
        if (name == "top") level->Top = value;
        if (name == "right") level->Right = value;
        if (name == "bottom") level->Bottom = value;
    }
    return level;
}

// An element needs both a non-empty name and a position object. A later element of the same name
// replaces an earlier one, while entries of other names already in the map stay.
bool ReadAlertLevelsArray(const Value& array, AlertLevelMap& levels)
{
    for (const Value& element : array.GetArray()) {
        if (!element.IsObject()) continue;
        std::wstring name;
        std::shared_ptr<QvCommon::AlertLevel> level;
        for (const auto& member : element.GetObject()) {
            if (NameOf(member) == "name" && member.value.IsString()) name = WideOf(member.value);
            if (NameOf(member) == "position" && member.value.IsObject()) level = ReadAlertLevelPosition(member.value);
        }
        if (!name.empty() && level) levels[name] = std::move(level);
    }
    return true;
}

// The player window's values into one "player" object; true when one changed.
// A value the record leaves unset is not written: the file keeps its own.
bool UpdatePlayerObject(Value& player, const PlayerSectionRecord& record)
{
    bool changed = false;
    for (auto& member : player.GetObject()) {
        const std::string_view name = NameOf(member);
        Value& value = member.value;
        if (name == "show_toolbar") {
            // The file's value counts as true only if it is JSON true. A record set to false
            // against a non-boolean leaves it alone; a record set to true replaces it with boolean
            // true.
            if (record.ShowToolbar.HasValue() && value.IsTrue() != record.ShowToolbar.GetValue()) {
                value.SetBool(record.ShowToolbar.GetValue());
                changed = true;
            }
        } else if (name == "window_style" && value.IsString()) {
            if (record.Style.HasValue() && StyleFromText(value) != NormalizedStyle(record.Style.GetValue())) {
                // StringRef does not copy. The document points straight at StyleText's string
                // literals, which live for the whole program.
                value.SetString(rapidjson::StringRef(StyleText(record.Style.GetValue())));
                changed = true;
            }
        } else if (name == "position" && value.IsObject()) {
            for (auto& part : value.GetObject()) {
                for (const auto& [partName, field] : kPositionMembers) {
                    const Nullable<int>& wanted = record.*field;
                    if (NameOf(part) != partName || !wanted.HasValue()) continue;
                    // A part holding a non-integer is overwritten with the record's integer and
                    // counts as a change.
                    if (part.value.IsInt() && part.value.GetInt() == wanted.GetValue()) continue;
                    part.value.SetInt(wanted.GetValue());
                    changed = true;
                }
            }
        }
    }
    return changed;
}

} // namespace

bool ReadConfigJson(const std::wstring& path, const CloudBaseRecords& records)
{
    const std::optional<std::string> nativePath = QvPlatform::NativePath(path);
    Document document;
    if (!nativePath || !LoadConfigDocument(*nativePath, document)) {
        if (g_pLog) g_pLog->Printf(L"Can't open config file %s", path);
        return false;
    }
    // A parse failure lands here too, as a null root, and returns without a log line.
    if (!document.IsObject()) return false;

    // Members are handled in document order. A repeated "logging" member replaces the mask; the
    // other sections update the same records again.
    for (const auto& member : document.GetObject()) {
        const std::string_view name = NameOf(member);
        const Value& value = member.value;
        if (name == "orvex" && value.IsObject())
            ReadOrvexObject(value, records.Orvex);
        else if (name == "general" && value.IsObject())
            ReadGeneralObject(value, records.General, records.ScreenSaver);
        else if (name == "player" && value.IsObject())
            ReadPlayerObject(value, records.Player);
        else if (name == "screensaver" && value.IsObject())
            ReadScreensaverObject(value, records.ScreenSaver);
        else if (name == "logging" && value.IsArray())
            records.LogFlags = ReadLoggingArray(value);
        else if (name == "alert_levels" && value.IsArray())
            ReadAlertLevelsArray(value, records.AlertLevels);
    }
    return false;
}

bool UpdatePlayerObjectInConfigJson(const std::wstring& path, const PlayerSectionRecord& record)
{
    const std::optional<std::string> nativePath = QvPlatform::NativePath(path);
    Document document;
    if (!nativePath || !LoadConfigDocument(*nativePath, document)) return false;
    // There is nothing to update, so the file is left untouched and the call counts as success.
    if (!document.IsObject()) return true;

    bool changed = false;
    for (auto& member : document.GetObject())
        if (NameOf(member) == "player" && member.value.IsObject()) changed |= UpdatePlayerObject(member.value, record);
    if (!changed) return true;

    rapidjson::StringBuffer buffer;
    // The plain Writer gives compact output, so the rewritten file loses its original spacing.
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    if (!QvPlatform::WriteFileAtomic(*nativePath, std::string_view(buffer.GetString(), buffer.GetSize()))) {
        // Only the path is logged, never any of the file's text.
        if (g_pLog) g_pLog->LogLastError((L"Can't write config file " + path).c_str(), nullptr);
        return false;
    }
    return true;
}

} // namespace QvUtils
