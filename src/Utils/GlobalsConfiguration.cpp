// Reading and applying the configuration, its block in the log, this
// object's own keys of Quorvan.ini and the save operations of the player.
#include "Utils/PathUtils.h"
#include "Utils/Globals.h"

#include "Utils/PlayerEngine.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Query/DataFile.h"
#include "Platform/System/MessageBox.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Resources.h"
#include "Utils/ChannelFileCap.h"
#include "Utils/DialogUtils.h"
#include "Utils/IniUtils.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"
#include "Utils/TextUtils.h"

#include <clocale>
#include <string_view>
#include <strings.h>
#include <vector>

namespace QvUtils {

namespace {

// Section of the keys read and written through the narrow functions with m_iniPath; the [Player]
// and [Source] keys go through the wide functions with the converted path.
constexpr const char* kScreenSaver = "Screen Saver";
constexpr const wchar_t* kPlayer = L"Player";
constexpr const wchar_t* kSource = L"Source";
// Buffer length in wide characters for [Source] Proxy; GetPrivateProfileStringW cuts a longer
// value to 2083 characters.
constexpr DWORD kProxySize = 2084;

// Where Windows knew a language name such as "English" or
// "English_United States.1252", the C library knows none; for English the
// C.UTF-8 locale gives what the name meant there (English names, '.' as the
// decimal point) together with this program's UTF-8 text. Any other name the
// C library does not know leaves the locale as it was, as on Windows.
void SetRuntimeLocale(const std::string& name)
{
    if (std::setlocale(LC_ALL, name.c_str())) return;
    // Reached only when the C library refused the name. The test compares the first seven
    // characters without case, so "english" and "English_United States.1252" both select C.UTF-8,
    // while "German" leaves the locale unchanged.
    if (strncasecmp(name.c_str(), "English", 7) == 0) std::setlocale(LC_ALL, "C.UTF-8");
}

// A [Screen Saver] flag by the non-zero rule. The caller passes the member's current value as the
// default, so an absent key keeps it.
bool ReadBoolA(const char* key, bool held, const char* iniPath)
{
    return GetProfileBoolA(kScreenSaver, key, held, iniPath);
}

// A [Screen Saver] integer with the held value as default; the UINT the profile function answers
// is cast back to int.
int ReadIntA(const char* key, int held, const char* iniPath)
{
    return static_cast<int>(GetPrivateProfileIntA(kScreenSaver, key, held, iniPath));
}

// Pairs each bit of the inhibit flags with the indented line LogConfiguration prints under the hex
// value when that bit is set. Bits outside this table appear only in the hex value.
constexpr struct {
    DWORD bit;
    const char* name;
} kInhibitMethods[] = {
    {0x1, "   OPTION_INHIBITSCREENSAVER_METHOD_SIMULATEMOUSEMOVES"},
    {0x2, "   OPTION_INHIBITSCREENSAVER_METHOD_RESETTIMER"},
    {0x4, "   OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE"},
    {0x8, "   OPTION_INHIBITSCREENSAVER_METHOD_THREADEXECUTIONSTATE"},
    {0x10, "   OPTION_INHIBITSCREENSAVER_METHOD_KILLSCREENSAVER"},
    {0x20, "   OPTION_INHIBITSCREENSAVER_METHOD_LETSCREENSAVER_RETURN"},
    {0x40, "   OPTION_INHIBITSCREENSAVER_METHOD_CALL_THREADEXECUTIONSTATE_EVERY_SEC"},
};

} // namespace

// ---- reading and applying -------------------------------------------------------------------------

void CGlobals::ReadConfiguration(const char* commandLineChannel)
{
    // A command line of options names no channel. A channel given in quotes is stored without
    // them; nothing but quotes and blanks counts as no channel, so that it never
    // replaces the configured one with an empty text.
    std::string channel;
    // Example: an argument of quotes around blanks passes this test. After the quotes are stripped
    // only blanks remain, so the check below leaves channel empty.
    if (HasNonSpaceTextA(commandLineChannel) && !IsCommandLineOption(commandLineChannel)) {
        std::string_view text(commandLineChannel);
        // Every leading and trailing quote is removed, not just one pair: ""ch"" becomes ch.
        // Quotes inside the text stay.
        while (!text.empty() && text.front() == '"')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        if (HasNonSpaceTextA(std::string(text).c_str())) channel = text;
    }
    // True when the command line gave no channel. Only then does ApplyConfiguration apply the
    // preferred channel, so a channel from the command line is not replaced.
    const bool applyPreferred = channel.empty();
    // A given channel is stored and the channel set from a branch is cleared; otherwise the recent
    // channel list is read. Both are skipped without settings.
    if (m_settings && !applyPreferred) {
        m_settings->GetGeneralSettingsManager().SetChannel(QvPlatform::Utf8ToWide(channel));
        ClearChannelSetFromBranch();
    } else if (m_settings) {
        m_settings->ReadRecentChannels();
    }

    // The read's boolean result is not used here.
    ReadIniFile(m_iniPath.c_str(), false);

    // Enabling switching forces the central configuration location on; this code never turns it
    // off.
    if (m_settings && m_settings->GetGeneralSettingsManager().GetEnableWinHttpSwitching())
        m_settings->GetGeneralSettingsManager().SetUseCentralConfigLocation(true);
    ApplyConfiguration(applyPreferred);
}

void CGlobals::ApplyConfiguration(bool applyPreferred)
{
    // Without settings nothing is applied, not even the engine update at the end.
    if (!m_settings) return;
    SetRuntimeLocale(m_settings->GetGeneralSettingsManager().GetLocale());
    QvPlatform::SetMaxDataFileSize(m_settings->GetGeneralSettingsManager().GetMaxFeedBytes());
    SetMaxChannelFileSize(m_settings->GetGeneralSettingsManager().GetMaxChannelFileBytes());
    // A player whose property pages are all hidden never writes its ini file.
    if (m_settings->GetGeneralSettingsManager().GetAdPropTabs() == 0) IniWritable = false;
    // A zero interval is replaced by 60 seconds before the engine receives it below.
    if (m_settings->GetSecsUpdateInterval() == 0) m_settings->SetSecsUpdateInterval(60);
    if (applyPreferred) ApplyPreferredChannel();
    // Called last, so the engine receives the channel after any preferred channel has been
    // applied, together with the corrected interval.
    UpdatePlayerEngineFromLegacyStructure();
}

// Hands the engine the proxy, the unexpanded channel and the local store folder as UTF-8, then the
// update flags and interval. It logs its name first and returns early without an engine or
// settings.
void CGlobals::UpdatePlayerEngineFromLegacyStructure()
{
    if (g_pLog) g_pLog->Printf("UpdatePlayerEngineFromLegacyStructure");
    QvCommon::IPlayerEngine* engine = QvCommon::GetPlayerEngine();
    if (!engine || !m_settings) return;
    const std::string channel = QvPlatform::WideToUtf8(m_settings->GetGeneralSettingsManager().GetChannelUnexpanded());
    const std::string store = QvPlatform::WideToUtf8(GetLocalStoreFolder());
    engine->Set(Proxy.c_str(), channel.c_str(), store.c_str());
    // Bits 0x1 and 0x2 of Updates each become 0 or 1: Updates 3 gives 1 and 1, Updates 2 gives 0
    // and 1. Higher bits are ignored.
    engine->SetUpdateSettings(static_cast<BYTE>((Updates & 0x1) != 0), static_cast<BYTE>((Updates & 0x2) != 0),
                              static_cast<double>(m_settings->GetSecsUpdateInterval()));
}

void CGlobals::LogConfiguration()
{
    // Nothing is logged without a log or settings. Otherwise it writes a Configuration block
    // followed by a WindowsConfiguration block.
    if (!g_pLog || !m_settings) return;
    ILog& log = *g_pLog;
    const GeneralSettingsManager& general = m_settings->GetGeneralSettingsManager();
    const PlayerSectionSettings& player = m_settings->GetPlayerSectionSettings();

    log.Printf("<Configuration>");
    const DWORD inhibit = general.GetInhibitScreensaver();
    log.Printf("  dwInhibitScreenSaverFlags                       = %08lx", inhibit);
    for (const auto& method : kInhibitMethods)
        if (inhibit & method.bit) log.Printf("%s", method.name);
    log.Printf("  bScreenSaverShouldCloseAllRunningApplications   = %d",
               static_cast<int>(ScreenSaverShouldCloseAllRunningApplications));
    log.Printf("  bPlayerMayExit                                  = %d", static_cast<int>(player.GetPlayerMayExit()));
    log.Printf("  bEnableMinimumSize                              = %d", static_cast<int>(EnableMinimumSize));
    log.Printf("  enPopup                                         = '%s'", PopupModeName(player.GetPopup()));
    log.Printf("  bOnSelectivePopupOnlyShowHighPrioritySlides     = %d",
               static_cast<int>(player.GetOnSelectivePopupOnlyShowHighPrioritySlides()));
    log.Printf("  bAcknowledgePopupAllowed                        = %u",
               static_cast<unsigned>(AcknowledgePopupAllowed));
    log.Printf("  bTriggerSelfHealing                             = %d",
               static_cast<int>(general.GetTriggerSelfHealing()));
    log.Printf("  bEnableWinHttp                                  = %d", static_cast<int>(general.GetEnableWinHttp()));
    log.Printf("  bEnableWinHttpSwitching                         = %d",
               static_cast<int>(general.GetEnableWinHttpSwitching()));
    log.Printf("  nPlayerWindowStyle                              = '%s'", WindowStyleName(player.GetStyle()));
    log.Printf("  uiSecsUpdateInterval                            = %u",
               static_cast<UINT>(m_settings->GetSecsUpdateInterval()));
    log.Printf("  uiSecsMinTimeToDisplayPopup                     = %u", SecsMinTimeToDisplayPopup);
    log.Printf("  VideoImplementation                             = %d", general.GetVideoImplementation());
    const std::string parameters = GetChannelParameterString();
    if (!parameters.empty()) log.Printf("  ChannelParameterString                          = '%s'", parameters);
    // The power settings write their own lines inside the Configuration block.
    m_powerSettings.Dump();
    log.Printf("</Configuration>");
    log.Printf("<WindowsConfiguration>");
    // A null name queries the current locale without changing it; a null answer is logged as empty
    // text.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    log.Printf("  Current locale       = '%s'", locale ? locale : "");
    log.Printf("</WindowsConfiguration>");
}

// Reads this object's [Screen Saver], [Player] and [Source] keys, then collects player information
// and hands the settings manager on. The answer comes only from the power settings' read.
bool CGlobals::ReadIniFile(const char* iniPath, bool corporate)
{
    if (g_pLog) g_pLog->Printf("ReadIniFile(\"%s\", bCorporate=%d)", iniPath, static_cast<int>(corporate));
    // A null path becomes an empty one; the wide path serves the [Player] and [Source] reads.
    const std::wstring wideIniPath = QvPlatform::Utf8ToWide(iniPath ? iniPath : "");
    const wchar_t* widePath = wideIniPath.c_str();

    // Every default is the value held now, so a key removed from the file
    // meanwhile keeps what was read before.
    LastDownload = GetPrivateProfileIntA(kScreenSaver, "LastDownload", static_cast<INT>(LastDownload), iniPath);
    Updates = ReadIntA("Updates", Updates, iniPath);
    ScreenSaverShouldCloseAllRunningApplications = ReadBoolA("ScreenSaverShouldCloseAllRunningApplications",
                                                             ScreenSaverShouldCloseAllRunningApplications, iniPath);
    NrOfSecsToShowMouse = ReadIntA("NrOfSecsToShowMouse", NrOfSecsToShowMouse, iniPath);
    ActionAfterClosing = ReadIntA("ActionAfterClosing", ActionAfterClosing, iniPath);
    ForceFocus = ReadBoolA("ForceFocus", ForceFocus, iniPath);
    QuitOnWM_CLOSE = ReadBoolA("QuitOnWM_CLOSE", QuitOnWM_CLOSE, iniPath);

    SecsMinTimeToDisplayPopup = GetPrivateProfileIntW(kPlayer, L"SecsMinTimeToDisplayPopup",
                                                      static_cast<INT>(SecsMinTimeToDisplayPopup), widePath);
    AcknowledgePopupAllowed = GetProfileBoolW(kPlayer, L"AcknowledgePopupAllowed", AcknowledgePopupAllowed, widePath);
    EnableMinimumSize = GetProfileBoolW(kPlayer, L"EnableMinimumSize", EnableMinimumSize, widePath);
    DoNotBranchWhenNotLoggedIn =
        GetProfileBoolW(kPlayer, L"DoNotBranchWhenNotLoggedIn", DoNotBranchWhenNotLoggedIn, widePath);
    ConfigureChannelSwitcher =
        GetProfileBoolW(kPlayer, L"ConfigureChannelSwitcher", ConfigureChannelSwitcher, widePath);
    ConfigureChannelSwitcherPredefinedChannels = GetProfileBoolW(kPlayer, L"ConfigureChannelSwitcherPredefinedChannels",
                                                                 ConfigureChannelSwitcherPredefinedChannels, widePath);

    // Zero-filled buffer with the current Proxy as the default; a value of 2084 characters or more
    // is cut to 2083.
    std::vector<wchar_t> proxy(kProxySize, L'\0');
    GetPrivateProfileStringW(kSource, L"Proxy", Proxy.c_str(), proxy.data(), kProxySize, widePath);
    // Copies the buffer up to its first null character.
    Proxy = proxy.data();

    // The settings manager is handed over before the information is collected. The collected
    // machine id then replaces the UniquePlayerId held in the general settings.
    m_playerInfo.SetSettingsManager(m_settings.get());
    m_playerInfo.CollectPlayerInfo();
    if (m_settings) m_settings->GetGeneralSettingsManager().SetUniquePlayerId(m_playerInfo.GetMachineId());
    UpdateChannelParameters();
    // The engine and the power settings receive the same manager. Serialize is called with false
    // here and with true in WriteIniFile's full write.
    if (QvCommon::IPlayerEngine* engine = QvCommon::GetPlayerEngine()) engine->SetSettingsManager(m_settings.get());
    m_powerSettings.SetSettingsManager(m_settings.get());
    return m_powerSettings.Serialize(iniPath, false);
}

// ---- save operations --------------------------------------------------------------------------------

bool CGlobals::WriteIniFile(bool full, bool force)
{
    // The cloud edition writes nothing and reports success. force only overrides IniWritable,
    // never missing settings.
    if (IsCloudEdition()) return true;
    if (!force && !IniWritable) return false;
    if (!m_settings) return false;
    const std::wstring wideIniPath = WideIniPath();
    const wchar_t* widePath = wideIniPath.c_str();
    const char* iniPath = m_iniPath.c_str();

    // Each write's result is added, and every write is tried even after one has failed. The
    // channel, screen saver settings and recent channels are written on every call.
    WriteResults results;
    results.Add(m_settings->GetGeneralSettingsManager().WriteChannelToIni(widePath));
    results.Add(m_settings->WriteScreenSaverSettings(full));
    results.Add(m_settings->WriteRecentChannels());
    // Only a full write stores the options, style, proxy, [Player] flags, power and general
    // sections and popup settings.
    if (full) {
        results.Add(WriteProfileIntA(kScreenSaver, "NrOfSecsToShowMouse", NrOfSecsToShowMouse, iniPath));
        results.Add(WriteProfileIntA(kScreenSaver, "Updates", Updates, iniPath));
        results.Add(WritePlayOptions());
        results.Add(WritePlayerStyle());
        results.Add(WritePrivateProfileStringW(kSource, L"Proxy", Proxy.c_str(), widePath) != FALSE);
        results.Add(WriteProfileIntA(kScreenSaver, "ScreenSaverShouldCloseAllRunningApplications",
                                     ScreenSaverShouldCloseAllRunningApplications ? 1 : 0, iniPath));
        results.Add(WriteProfileIntW(kPlayer, L"ConfigureChannelSwitcher", ConfigureChannelSwitcher ? 1 : 0, widePath));
        results.Add(WriteProfileIntW(kPlayer, L"ConfigureChannelSwitcherPredefinedChannels",
                                     ConfigureChannelSwitcherPredefinedChannels ? 1 : 0, widePath));
        results.Add(
            WriteProfileIntW(kPlayer, L"DoNotBranchWhenNotLoggedIn", DoNotBranchWhenNotLoggedIn ? 1 : 0, widePath));
        results.Add(WriteProfileIntW(kPlayer, L"AcknowledgePopupAllowed", AcknowledgePopupAllowed ? 1 : 0, widePath));
        // Handed over again before the power write, as ReadIniFile does before its read.
        m_powerSettings.SetSettingsManager(m_settings.get());
        results.Add(m_powerSettings.Serialize(iniPath, true));
        results.Add(m_settings->GetGeneralSettingsManager().WriteGeneralToIni(widePath));
        results.Add(m_settings->WritePopupSettings());
    }
    // Logged here, once for every caller, with the file's path.
    if (!results.AllWritten() && g_pLog)
        g_pLog->Printf("WriteIniFile(full=%d): not every value could be written to \"%s\"", static_cast<int>(full),
                       iniPath);
    return results.AllWritten();
}

bool CGlobals::SaveChannel2IniFile(const char* channel)
{
    // Logs the channel after StripUrlUserInfo, with a null channel as empty text. The log line is
    // written even when nothing is saved.
    if (g_pLog) g_pLog->Printf("SaveChannel2IniFile(\"%s\")", StripUrlUserInfo(channel ? channel : ""));
    // Without a writable file the channel is not stored in the settings either. Unlike
    // WriteIniFile, there is no cloud test and no force.
    if (!IniWritable || !m_settings) return false;
    GeneralSettingsManager& general = m_settings->GetGeneralSettingsManager();
    general.SetChannel(QvPlatform::Utf8ToWide(channel ? channel : ""));
    return general.WriteChannelToIni(WideIniPath().c_str());
}

// Writes the channel already held in the settings; the write's result is dropped.
void CGlobals::SaveChannelToIniFile()
{
    if (!IniWritable || !m_settings) return;
    m_settings->GetGeneralSettingsManager().WriteChannelToIni(WideIniPath().c_str());
}

// Skipped for the cloud edition, a read-only file or missing settings. LastDownload is written
// through the 64-bit writer.
void CGlobals::SaveLastDownload()
{
    if (!m_settings || IsCloudEdition() || !IniWritable) return;
    WriteProfileInt64A(kScreenSaver, "LastDownload", LastDownload, m_iniPath.c_str());
}

// Missing settings give false even for the cloud edition. Otherwise the cloud edition answers true
// without writing.
bool CGlobals::WritePlayOptions()
{
    if (!m_settings) return false;
    return IsCloudEdition() || m_settings->WritePlayOptions();
}

// Same rule as WritePlayOptions, applied to the player style.
bool CGlobals::WritePlayerStyle()
{
    if (!m_settings) return false;
    return IsCloudEdition() || m_settings->WritePlayerStyle();
}

// The cloud edition keeps the rectangle in the settings record; otherwise four [Player] keys are
// written and their results dropped. Example: left 10, top 20, right 810, bottom 620 give X 10, Y
// 20, W 800, H 600.
void CGlobals::SavePlayerWindowRect(const RECT& rect)
{
    if (!m_settings) return;
    if (IsCloudEdition()) {
        // Kept for the write of config.json at shut-down.
        PlayerSectionSettings& player = m_settings->GetPlayerSectionSettings();
        PlayerSectionRecord record = player.GetBase();
        record.X = static_cast<int>(rect.left);
        record.Y = static_cast<int>(rect.top);
        record.W = static_cast<int>(rect.right - rect.left);
        record.H = static_cast<int>(rect.bottom - rect.top);
        player.SetBase(record);
        return;
    }
    if (!IniWritable) return;
    const std::wstring wideIniPath = WideIniPath();
    WriteProfileIntW(kPlayer, L"X", static_cast<int>(rect.left), wideIniPath.c_str());
    WriteProfileIntW(kPlayer, L"Y", static_cast<int>(rect.top), wideIniPath.c_str());
    WriteProfileIntW(kPlayer, L"W", static_cast<int>(rect.right - rect.left), wideIniPath.c_str());
    WriteProfileIntW(kPlayer, L"H", static_cast<int>(rect.bottom - rect.top), wideIniPath.c_str());
}

// Clears the branch channel, saves the configured channel when the file is writable, then points
// the engine at the unexpanded channel. The engine is updated even when the save was skipped.
void CGlobals::RestoreConfiguredChannel()
{
    ClearChannelSetFromBranch();
    SaveChannelToIniFile();
    QvCommon::IPlayerEngine* engine = QvCommon::GetPlayerEngine();
    if (!engine || !m_settings) return;
    const std::string channel = QvPlatform::WideToUtf8(m_settings->GetGeneralSettingsManager().GetChannelUnexpanded());
    engine->SetChannel(channel.c_str());
}

void CGlobals::OpenPropertiesIfAllowed(HWND parent, bool* result, void* context)
{
    // The context is stored before any check, so it is set even when the sheet is not shown.
    m_propertySheetContext = context;
    bool confirmed = false;
    if (!m_settings || m_settings->GetGeneralSettingsManager().GetAdPropTabs() == 0) {
        char text[256] = {};
        // The zero-filled 256-byte buffer gives an empty text if the string cannot be loaded.
        // Without Instance, the main module's resources are used.
        LoadStringA(Instance ? Instance : GetModuleHandleW(nullptr), IDS_PROPERTIES_NOT_AVAILABLE, text, sizeof text);
        // Without an owner the box belongs to no window, as the desktop's does on Windows.
        MessageBoxLogged(parent, text, Caption.c_str(), MB_ICONSTOP);
    } else {
        // The sheet is brought to the foreground after Show returns, whatever Show answered.
        confirmed = ShowPropertySheet(Instance, parent) != 0;
        if (m_propertySheet) m_propertySheet->BringToForeground(parent);
    }
    // The result pointer may be null. It receives true only when the sheet was shown and answered
    // true.
    if (result) *result = confirmed;
}

// Answers 1 only when a sheet exists and its Show answers true, else 0.
BYTE CGlobals::ShowPropertySheet(HINSTANCE instance, HWND parent)
{
    return m_propertySheet && m_propertySheet->Show(instance, parent) ? 1 : 0;
}

} // namespace QvUtils
