// The section writers of Quorvan.ini under a write that fails part-way
// through: the writer still makes its later writes, answers false, and the
// reader finds the old value of the failed key beside the new values of the
// others.
#include "Utils/IniSettings.h"

#include "Platform/Win/Encoding.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace QvUtils;

namespace {

// Renders a set Nullable as its integer through a long long cast, and an empty one as "unset", so
// bool fields read back as "1" or "0" and the Popup enum as its number; each case's expected
// string is built from this text.
template <class T> std::string Value(const Nullable<T>& value)
{
    return value.HasValue() ? std::to_string(static_cast<long long>(value.GetValue())) : "unset";
}

// One writer under test. The test writes before, calls write, and expects false; it then compares
// the string readBack builds with expected.
struct WriterCase {
    const char* writer;
    // The file before the write, in the ini engine's own form, so that a
    // rewrite that changes no value's length keeps its size.
    std::string before;
    // The file may not grow: the one write that lengthens a value fails. Or
    // else the failing write is one whose value holds a line break, which the
    // ini engine refuses.
    bool fullDisk;
    // Gets the ini path and returns the writer's own answer, which the test expects to be false.
    std::function<bool(LPCWSTR iniPath)> write;
    // What the section's reader gives afterwards.
    std::function<std::string(LPCWSTR iniPath)> readBack;
    // The read-back string that shows the failed key's old value beside the new values of the
    // other keys.
    std::string expected;
};

// Found by gtest through argument-dependent lookup, so a failing case prints its writer name
// instead of the raw bytes of the std::function members.
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.writer; }

const std::vector<WriterCase>& Cases()
{
    // Built once as a function-local static, so ValuesIn gets a vector that outlives test
    // instantiation.
    static const std::vector<WriterCase> cases = {
        {"General", // Schedule, the first key, needs more room
         "[General]\r\nSchedule=\r\nPriority=1\r\nTriggerSelfHealing=0\r\n", true,
         [](LPCWSTR iniPath) {
             // The file holds an empty Schedule. Filling every slot with -1 except slot 0 makes
             // the writer emit "5 65535 ...", which is longer, so that write fails under the size
             // limit. Priority 1 to 2 and TriggerSelfHealing 0 to 1 keep their lengths and
             // succeed. The empty old Schedule reads back as -1 in slot 0.
             GeneralSettings s;
             s.Schedule.fill(-1);
             s.Schedule[0] = 5;
             s.Priority = 2;
             s.TriggerSelfHealing = true;
             return WriteGeneralSection(iniPath, s);
         },
         [](LPCWSTR iniPath) {
             GeneralSettings s;
             ReadGeneralSection(iniPath, s);
             return "Schedule0=" + std::to_string(s.Schedule[0]) + " Priority=" + std::to_string(s.Priority) +
                    " TriggerSelfHealing=" + Value(s.TriggerSelfHealing);
         },
         "Schedule0=-1 Priority=2 TriggerSelfHealing=1"},
        {"Installer", // ScreenSaveTimeOut, the first key, needs more room
         "[Installer]\r\nScreenSaveTimeOut=60\r\nScreenSaverIsSecure=0\r\nChangeScreenSaverIsSecure=0\r\n"
         "ChangeScreenSaverTimeOut=0\r\n",
         true,
         [](LPCWSTR iniPath) {
             InstallerRecord r;
             // 900 takes three characters where 60 took two, so only this write grows the file and
             // fails. The three flags go from 0 to 1, which keeps their lengths.
             r.ScreenSaveTimeOut = 900;
             r.ScreenSaverIsSecure = true;
             r.ChangeScreenSaverIsSecure = true;
             r.ChangeScreenSaverTimeOut = true;
             return WriteInstallerSection(iniPath, r);
         },
         [](LPCWSTR iniPath) {
             InstallerRecord r;
             ReadInstallerSection(iniPath, r);
             return "ScreenSaveTimeOut=" + Value(r.ScreenSaveTimeOut) +
                    " ScreenSaverIsSecure=" + Value(r.ScreenSaverIsSecure) +
                    " ChangeScreenSaverIsSecure=" + Value(r.ChangeScreenSaverIsSecure) +
                    " ChangeScreenSaverTimeOut=" + Value(r.ChangeScreenSaverTimeOut);
         },
         "ScreenSaveTimeOut=60 ScreenSaverIsSecure=1 ChangeScreenSaverIsSecure=1 ChangeScreenSaverTimeOut=1"},
        {"ScreenSaver", // LocalPath, the first key, holds a line break
         "[Screen Saver]\r\nLocalPath=/srv/a\r\n", false,
         [](LPCWSTR iniPath) {
             ScreenSaverRecord r;
             // The line break makes the LocalPath write fail, so /srv/a survives. The file has no
             // other keys, but fullDisk is false, so the keys the writer adds may still grow it.
             r.LocalPath = L"/srv/b\nc";
             r.SecsUpdateInterval = 3600;
             r.ScreensaverDisplayMode = true;
             r.LaunchFullScreen = true;
             r.MinimizeOpenWindowsOnBranch = true;
             return WriteScreenSaverSection(iniPath, r, true);
         },
         [](LPCWSTR iniPath) {
             ScreenSaverRecord r;
             ReadScreenSaverSection(iniPath, r);
             return "LocalPath=" + QvPlatform::WideToUtf8(r.LocalPath) +
                    " SecsUpdateInterval=" + Value(r.SecsUpdateInterval) +
                    " LaunchFullScreen=" + std::to_string(r.LaunchFullScreen) +
                    " MinimizeOpenWindowsOnBranch=" + std::to_string(r.MinimizeOpenWindowsOnBranch);
         },
         "LocalPath=/srv/a SecsUpdateInterval=3600 LaunchFullScreen=1 MinimizeOpenWindowsOnBranch=1"},
        {"RecentChannels", // Channel_01 holds a line break; the later keys are written and deleted
         "[Screen Saver]\r\nChannel_00=old0\r\nChannel_01=old1\r\nChannel_02=old2\r\nChannel_03=old3\r\n"
         "Channel_04=old4\r\n",
         false,
         [](LPCWSTR iniPath) {
             // The empty current channel matches none of the three entries. Only "new\n1" fails,
             // so Channel_01 keeps old1, and Channel_03 and Channel_04 are absent from the
             // read-back.
             return WriteRecentChannels(iniPath, {L"new0", L"new\n1", L"new2"}, L"");
         },
         [](LPCWSTR iniPath) {
             std::string list;
             // Each channel is followed by a space, which is why expected ends in a blank.
             for (const std::wstring& channel : ReadRecentChannels(iniPath, L""))
                 list += QvPlatform::WideToUtf8(channel) + " ";
             return list;
         },
         "new0 old1 new2 "},
        {"Popup", // OnSelectivePopupOnlyShowHighPrioritySlides, the third key, is new to the file
         "[Player]\r\nMenuOptions=0\r\nPlayerMayExit=0\r\nRetractPopupWhenAlertHasGone=0\r\n"
         "PopupShouldBeFullScreen=0\r\nPopup=0\r\n",
         true,
         [](LPCWSTR iniPath) {
             // Starting from MenuOptions 0, the writer folds the two show-option flags in as bits
             // 0x2 and 0x4, giving 6, the same length as the old 0.
             // OnSelectivePopupOnlyShowHighPrioritySlides is not in the file, so adding it is the
             // one write that grows the file. It fails and reads back as its default 0.
             PlayerSectionRecord r;
             r.MenuOptions = 0;
             r.ShowOptionDisableScreensaver = true;
             r.ShowOptionStartScreensaver = true;
             r.PlayerMayExit = true;
             r.OnSelectivePopupOnlyShowHighPrioritySlides = true;
             r.RetractPopupWhenAlertHasGone = true;
             r.PopupShouldBeFullScreen = true;
             r.Popup = enEveryUpdate;
             return WritePopupKeys(iniPath, r);
         },
         [](LPCWSTR iniPath) {
             PlayerSectionRecord r;
             ReadPlayerSection(iniPath, r);
             return "MenuOptions=" + Value(r.MenuOptions) + " PlayerMayExit=" + Value(r.PlayerMayExit) +
                    " OnSelective=" + Value(r.OnSelectivePopupOnlyShowHighPrioritySlides) +
                    " Retract=" + Value(r.RetractPopupWhenAlertHasGone) +
                    " FullScreen=" + Value(r.PopupShouldBeFullScreen) + " Popup=" + Value(r.Popup);
         },
         "MenuOptions=6 PlayerMayExit=1 OnSelective=0 Retract=1 FullScreen=1 Popup=2"},
        {"Power", // SecsPowerdownNotAllowedStartTime, the third key, needs more room
         "[OptimizeScreenSaverEffectiveness]\r\nControlPowerManagement=0\r\nPowerManagementMethod=1\r\n"
         "SecsPowerdownNotAllowedStartTime=3600\r\nSecsPowerdownNotAllowedStopTime=64800\r\n"
         "DenyMonitorPowerdownRequest=0\r\nDenySuspendRequest=0\r\nDenyHibernateRequest=0\r\n",
         true,
         [](LPCWSTR iniPath) {
             // The start time goes from 3600 to 28800, four digits to five, so only that write
             // fails. The stop time goes from 64800 to 72000 and Method from 1 to 0, keeping their
             // lengths, and the three Deny flags go from 0 to 1.
             PowerRecord r;
             r.ControlPowerManagement = true;
             r.PowerManagementMethod = 0;
             r.SecsPowerdownNotAllowedStartTime = 28800;
             r.SecsPowerdownNotAllowedStopTime = 72000;
             r.DenyMonitorPowerdownRequest = true;
             r.DenySuspendRequest = true;
             r.DenyHibernateRequest = true;
             return WritePowerSection(iniPath, r);
         },
         [](LPCWSTR iniPath) {
             PowerRecord r;
             ReadPowerSection(iniPath, r);
             return "Control=" + Value(r.ControlPowerManagement) + " Method=" + Value(r.PowerManagementMethod) +
                    " Start=" + Value(r.SecsPowerdownNotAllowedStartTime) +
                    " Stop=" + Value(r.SecsPowerdownNotAllowedStopTime) +
                    " Monitor=" + Value(r.DenyMonitorPowerdownRequest) + " Suspend=" + Value(r.DenySuspendRequest) +
                    " Hibernate=" + Value(r.DenyHibernateRequest);
         },
         "Control=1 Method=0 Start=3600 Stop=72000 Monitor=1 Suspend=1 Hibernate=1"},
    };
    return cases;
}

// Each test gets a fresh temporary directory, so one case's Quorvan.ini never leaks into the next.
class IniSectionWriterFailure : public ::testing::TestWithParam<WriterCase> {
protected:
    QvTest::TempDir dir;
    std::filesystem::path file = dir / "Quorvan.ini";
};

TEST_P(IniSectionWriterFailure, LaterWritesAreMadeAndTheWriterAnswersFalse)
{
    const WriterCase& c = GetParam();
    QvTest::WriteFile(file, c.before);
    const std::wstring path = file.wstring();
    bool written = true;
    {
        // The limit lives only inside this block, so it is set to the file's current size for the
        // write and has ended before readBack reads the file.
        std::optional<QvTest::FileSizeLimit> limit;
        if (c.fullDisk) limit.emplace(std::filesystem::file_size(file));
        written = c.write(path.c_str());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(c.readBack(path.c_str()), c.expected);
}

// Each instantiation is named after its writer field, for example
// EveryWriter/IniSectionWriterFailure.LaterWritesAreMadeAndTheWriterAnswersFalse/Power. The names
// must stay plain identifiers.
INSTANTIATE_TEST_SUITE_P(EveryWriter, IniSectionWriterFailure, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return info.param.writer; });

} // namespace
