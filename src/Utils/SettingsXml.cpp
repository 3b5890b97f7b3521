/*
 * Reads settings.xml into an XmlOverrides record. Parse turns the configured path into a native
 * one, reads the bytes under a shared lock, parses them with pugixml and hands each direct child
 * of the root element, by name, to one section reader. Most readers go through ReadBlock with a
 * table that maps element names to store functions. General also collects its restart times,
 * Logging gives a mask, and AlertLevels builds a map by level name. Sections and elements with
 * unknown names are skipped, and ReadSettingsXmlFile returns what was gathered even when Parse
 * fails.
 */
#include "Utils/SettingsXml.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Utils/IniSettings.h"
#include "Utils/Log.h"
#include "Utils/SettingsFiles.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <utility>

namespace QvUtils {

namespace {

// One value element's text in the forms the file uses. The text is the
// element's first text or CDATA child; without one every form gives its
// default (false, 0, empty).
class ElementValue {
public:
    // pugixml's text view of the element is its first text or CDATA child; with none, the as_
    // conversions give their defaults.
    explicit ElementValue(const pugi::xml_node& element) : m_text(element.text()) {}

    bool Bool() const { return m_text.as_bool(); }
    int Int() const { return m_text.as_int(); }
    // Values above INT_MAX wrap when cast: "4294967295" gives -1.
    int UInt() const { return static_cast<int>(m_text.as_uint()); }
    // Keeps only the low 32 bits of the 64-bit parse: "4294967297" gives 1, and "-1" stays -1.
    int Int64() const { return static_cast<int>(static_cast<std::uint32_t>(m_text.as_llong())); }
    // Converts the UTF-8 text to wide; with no text child the source is an empty string.
    std::wstring Text() const { return QvPlatform::Utf8ToWide(m_text.get()); }

private:
    pugi::xml_text m_text;
};

// A value element of a section: its name and where its value goes.
template <class Record> struct ValueElement {
    const char* name;
    // A plain function pointer, so each table entry must be a lambda without captures, which lets
    // the tables be constexpr.
    void (*store)(const ElementValue& value, Record& record);
};

// A fresh block for the section, so that a second element of the same
// section discards what the first one gave; every child whose name is in the
// table stores its value, in document order, so a later element of the same
// name wins.
template <class Record, std::size_t N>
bool ReadBlock(const pugi::xml_node& section, std::unique_ptr<Record>& slot, const ValueElement<Record> (&table)[N])
{
    // Replaces any block an earlier section of the same name left.
    slot = std::make_unique<Record>();
    for (const pugi::xml_node& child : section.children()) {
        for (const ValueElement<Record>& element : table) {
            // Names are compared exactly and case-sensitively; the first table entry that matches
            // takes the value.
            if (std::strcmp(child.name(), element.name) == 0) {
                element.store(ElementValue(child), *slot);
                break;
            }
        }
    }
    // Always succeeds; no element can fail the block.
    return true;
}

using V = ElementValue;

// ScreenSaveTimeOut goes through Int64, so only the low 32 bits of larger values survive.
constexpr ValueElement<InstallerRecord> kInstallerElements[] = {
    {"ChangeScreenSaverIsSecure", [](const V& v, InstallerRecord& r) { r.ChangeScreenSaverIsSecure = v.Bool(); }},
    {"ChangeScreenSaverTimeOut", [](const V& v, InstallerRecord& r) { r.ChangeScreenSaverTimeOut = v.Bool(); }},
    {"ScreenSaverIsSecure", [](const V& v, InstallerRecord& r) { r.ScreenSaverIsSecure = v.Bool(); }},
    {"ScreenSaveTimeOut", [](const V& v, InstallerRecord& r) { r.ScreenSaveTimeOut = v.Int64(); }},
};

// "RestartTimes" has children of its own and is read apart.
constexpr ValueElement<GeneralSettings> kGeneralElements[] = {
    {"EnableWinHttp", [](const V& v, GeneralSettings& r) { r.EnableWinHttp = v.Bool(); }},
    {"TriggerSelfHealing", [](const V& v, GeneralSettings& r) { r.TriggerSelfHealing = v.Bool(); }},
    {"UseEdgeChromium", [](const V& v, GeneralSettings& r) { r.UseEdgeChromium = v.Bool(); }},
    // An empty text allows every page.
    {"AdPropTabs", [](const V& v, GeneralSettings& r) { r.AdPropTabs = ParsePropertyPageNames(v.Text(), 0xFFFF); }},
    // Unlike the ini value: neither upper-cased nor a source of the player kind.
    {"InstallationId", [](const V& v, GeneralSettings& r) { r.InstallationId = v.Text(); }},
    {"VideoImplementation", [](const V& v, GeneralSettings& r) { r.VideoImplementation = v.Int(); }},
    {"ReplicationCachingPeriod", [](const V& v, GeneralSettings& r) { r.SetReplicationCachingPeriod(v.Int()); }},
    {"Channel", [](const V& v, GeneralSettings& r) { r.Channel = v.Text(); }},
    {"AlertTemplateUrl", [](const V& v, GeneralSettings& r) { r.AlertTemplateUrl = v.Text(); }},
    {"ConfigQuorvanIniLocation", [](const V& v, GeneralSettings& r) { r.ConfigQuorvanIniLocation = v.Text(); }},
    {"WebSocketUrl", [](const V& v, GeneralSettings& r) { r.WebSocketUrl = v.Text(); }},
    {"DomainGuid", [](const V& v, GeneralSettings& r) { r.DomainGuid = v.Text(); }},
    {"ServerUrl", [](const V& v, GeneralSettings& r) { r.ServerUrl = WithTrailingSlash(v.Text()); }},
};

// LocalPath is stored as written, with no expansion.
constexpr ValueElement<ScreenSaverRecord> kScreenSaverElements[] = {
    {"SecsUpdateInterval", [](const V& v, ScreenSaverRecord& r) { r.SecsUpdateInterval = v.Int(); }},
    {"LocalPath", [](const V& v, ScreenSaverRecord& r) { r.LocalPath = v.Text(); }},
    {"ScreensaverDisplayMode", [](const V& v, ScreenSaverRecord& r) { r.ScreensaverDisplayMode = v.Bool(); }},
    {"SetMouseCursorOffscreen", [](const V& v, ScreenSaverRecord& r) { r.SetMouseCursorOffscreen = v.Bool(); }},
    {"InteractiveScreensaver", [](const V& v, ScreenSaverRecord& r) { r.InteractiveScreensaver = v.Bool(); }},
    {"EnableScreensaverAlerting", [](const V& v, ScreenSaverRecord& r) { r.EnableScreensaverAlerting = v.Bool(); }},
    {"EnableScreensaverMessaging", [](const V& v, ScreenSaverRecord& r) { r.EnableScreensaverMessaging = v.Bool(); }},
};

using P = PlayerSectionRecord;
// Style and Popup are cast from the parsed number with no range test, so out-of-range values pass
// through unchanged.
constexpr ValueElement<PlayerSectionRecord> kPlayerElements[] = {
    {"X", [](const V& v, P& r) { r.X = v.Int(); }},
    {"Y", [](const V& v, P& r) { r.Y = v.Int(); }},
    {"W", [](const V& v, P& r) { r.W = v.Int(); }},
    {"H", [](const V& v, P& r) { r.H = v.Int(); }},
    {"Style", [](const V& v, P& r) { r.Style = static_cast<PlayerWindowStyle>(v.Int()); }},
    {"Popup", [](const V& v, P& r) { r.Popup = static_cast<PopupMode>(v.Int64()); }},
    {"OnSelectivePopupOnlyShowHighPrioritySlides",
     [](const V& v, P& r) { r.OnSelectivePopupOnlyShowHighPrioritySlides = v.Bool(); }},
    {"ShowToolbar", [](const V& v, P& r) { r.ShowToolbar = v.Bool(); }},
    {"DisableTransitions", [](const V& v, P& r) { r.DisableTransitions = v.Bool(); }},
    {"PopupShouldBeFullScreen", [](const V& v, P& r) { r.PopupShouldBeFullScreen = v.Bool(); }},
    {"RetractPopupWhenAlertHasGone", [](const V& v, P& r) { r.RetractPopupWhenAlertHasGone = v.Bool(); }},
    {"PlayerMayExit", [](const V& v, P& r) { r.PlayerMayExit = v.Bool(); }},
    {"EnableDesktopBackgroundImages", [](const V& v, P& r) { r.EnableDesktopBackgroundImages = v.Bool(); }},
    {"EnableLockedScreenImages", [](const V& v, P& r) { r.EnableLockedScreenImages = v.Bool(); }},
    {"EnablePlayerAlerting", [](const V& v, P& r) { r.EnablePlayerAlerting = v.Bool(); }},
    {"EnablePlayerMessaging", [](const V& v, P& r) { r.EnablePlayerMessaging = v.Bool(); }},
    {"ShowTrayIcon", [](const V& v, P& r) { r.ShowTrayIcon = v.Bool(); }},
    {"DesktopBackgroundImagesLocation", [](const V& v, P& r) { r.DesktopBackgroundImagesLocation = v.Text(); }},
    {"LockedScreenImagesLocation", [](const V& v, P& r) { r.LockedScreenImagesLocation = v.Text(); }},
};

// The two times go through UInt, so values above INT_MAX wrap negative.
constexpr ValueElement<PowerRecord> kPowerElements[] = {
    {"DenyHibernateRequest", [](const V& v, PowerRecord& r) { r.DenyHibernateRequest = v.Bool(); }},
    {"DenyMonitorPowerdownRequest", [](const V& v, PowerRecord& r) { r.DenyMonitorPowerdownRequest = v.Bool(); }},
    {"DenySuspendRequest", [](const V& v, PowerRecord& r) { r.DenySuspendRequest = v.Bool(); }},
    {"ControlPowerManagement", [](const V& v, PowerRecord& r) { r.ControlPowerManagement = v.Bool(); }},
    {"PowerManagementMethod", [](const V& v, PowerRecord& r) { r.PowerManagementMethod = v.Int(); }},
    {"SecsPowerdownNotAllowedStartTime",
     [](const V& v, PowerRecord& r) { r.SecsPowerdownNotAllowedStartTime = v.UInt(); }},
    {"SecsPowerdownNotAllowedStopTime",
     [](const V& v, PowerRecord& r) { r.SecsPowerdownNotAllowedStopTime = v.UInt(); }},
};

// An exact, case-sensitive comparison of the element name.
bool IsNamed(const pugi::xml_node& node, const char* name) { return std::strcmp(node.name(), name) == 0; }

} // namespace

XmlSettingsParser::XmlSettingsParser(std::wstring path) : m_path(std::move(path)) {}

bool XmlSettingsParser::Parse()
{
    // The configured path mixes '\' and '/'.
    const std::optional<std::string> nativePath = QvPlatform::NativePath(m_path);
    // A path that cannot be made native fails the parse before any read.
    if (!nativePath) return false;
    const std::optional<std::string> bytes = ReadSettingsFileBytes(*nativePath);
    // A missing or unreadable file fails here, with the last error set by the read.
    if (!bytes) return false;
    // The default options: escapes, CDATA and end-of-line normalisation;
    // comments, processing instructions and the DOCTYPE are dropped, and no
    // entity beyond the predefined ones is ever expanded or fetched.
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_auto);
    // A malformed document fails the parse; no section is read.
    if (!result) return false;

    using Reader = bool (XmlSettingsParser::*)(const pugi::xml_node&);
    static constexpr std::pair<const char*, Reader> kSections[] = {
        {"Installer", &XmlSettingsParser::ReadInstaller},
        {"General", &XmlSettingsParser::ReadGeneral},
        {"ScreenSaver", &XmlSettingsParser::ReadScreenSaver},
        {"Player", &XmlSettingsParser::ReadPlayer},
        {"OptimizeScreenSaverEffectiveness", &XmlSettingsParser::ReadPower},
        {"Logging", &XmlSettingsParser::ReadLogging},
        {"AlertLevels", &XmlSettingsParser::ReadAlertLevels},
    };
    // Only direct children of the root are examined, and the root's own name is never checked.
    for (const pugi::xml_node& section : document.document_element().children()) {
        for (const auto& [name, reader] : kSections) {
            if (IsNamed(section, name)) {
                (this->*reader)(section);
                break;
            }
        }
    }
    return true;
}

bool XmlSettingsParser::ReadInstaller(const pugi::xml_node& section)
{
    return ReadBlock(section, m_overrides.Installer, kInstallerElements);
}

bool XmlSettingsParser::ReadGeneral(const pugi::xml_node& section)
{
    // Must come first: it creates the General block that ReadRestartTimes appends to, and
    // "RestartTimes" is not in the table, so ReadBlock skips it.
    ReadBlock(section, m_overrides.General, kGeneralElements);
    // Every RestartTimes element in the section adds to the same list; a later General section
    // starts a fresh block and drops them.
    for (const pugi::xml_node& child : section.children("RestartTimes"))
        ReadRestartTimes(child);
    return true;
}

bool XmlSettingsParser::ReadRestartTimes(const pugi::xml_node& element)
{
    for (const pugi::xml_node& child : element.children("RestartTime")) {
        // Tokens that do not parse are dropped without a log entry.
        if (const std::optional<RestartTime> time = ParseRestartTimeToken(ElementValue(child).Text()))
            m_overrides.General->RestartTimes.push_back(*time);
    }
    return true;
}

bool XmlSettingsParser::ReadScreenSaver(const pugi::xml_node& section)
{
    return ReadBlock(section, m_overrides.ScreenSaver, kScreenSaverElements);
}

bool XmlSettingsParser::ReadPlayer(const pugi::xml_node& section)
{
    return ReadBlock(section, m_overrides.Player, kPlayerElements);
}

bool XmlSettingsParser::ReadPower(const pugi::xml_node& section)
{
    return ReadBlock(section, m_overrides.Power, kPowerElements);
}

bool XmlSettingsParser::ReadLogging(const pugi::xml_node& section)
{
    // Only the keep flag can be switched on from the server; a block that
    // switches nothing on leaves the ini mask in force.
    DWORD mask = 0;
    // Only a numeric text of exactly 1 counts; "true" converts to 0 and switches nothing on.
    for (const pugi::xml_node& child : section.children("LOGFLAG_KEEP"))
        if (child.text().as_uint() == 1) mask |= LOGFLAG_KEEP;
    // A zero mask leaves LogFlags as it was, unset or from an earlier Logging section.
    if (mask != 0) m_overrides.LogFlags = mask;
    return true;
}

bool XmlSettingsParser::ReadAlertLevels(const pugi::xml_node& section)
{
    // A fresh map, so a second AlertLevels section discards the levels of the first.
    m_overrides.AlertLevels = std::make_unique<AlertLevelMap>();
    for (const pugi::xml_node& child : section.children("AlertLevel"))
        ReadAlertLevel(child);
    return true;
}

bool XmlSettingsParser::ReadAlertLevel(const pugi::xml_node& element)
{
    // Edges absent from the element stay 0.
    std::shared_ptr<QvCommon::AlertLevel> level = MakeAlertLevel();
    std::wstring name;
    for (const pugi::xml_node& child : element.children()) {
        const ElementValue value(child);
        if (IsNamed(child, "Left")) {
            level->Left = value.Int();
        } else if (IsNamed(child, "Top")) {
            level->Top = value.Int();
        } else if (IsNamed(child, "Right")) {
            level->Right = value.Int();
        } else if (IsNamed(child, "Bottom")) {
            level->Bottom = value.Int();
        } else if (IsNamed(child, "Index")) {
            // For example, "Default" becomes "default", and "03" parses to 3 and is stored under
            // "3"; "0", "11" or "high" clear any earlier name and are logged.
            std::wstring index = value.Text();
            QvPlatform::MakeLowerInPlace(index);
            if (index == L"default") {
                name = index;
            } else if (const int number = value.Int(); number >= 1 && number <= 10) {
                name = std::to_wstring(number);
            } else {
                name.clear();
                if (g_pLog) g_pLog->Printf("XmlSettingsParser::ReadAlertLevel:Invalid level: %ls", index);
            }
        }
    }
    // A level whose last Index was invalid, or that had no Index at all, is dropped; a repeated
    // name keeps the later level.
    if (!name.empty()) (*m_overrides.AlertLevels)[name] = std::move(level);
    return true;
}

// Parse's result is ignored, so a missing or malformed file gives overrides with no blocks set.
XmlOverrides ReadSettingsXmlFile(const std::wstring& path)
{
    XmlSettingsParser parser(path);
    parser.Parse();
    return parser.TakeOverrides();
}

} // namespace QvUtils
