// The [Player] settings: a base record (Quorvan.ini or config.json) and an
// override record (settings.xml). Getters answer the override's value when
// set, else the base value when set, else the default named beside them;
// texts count as set when not empty. The override is published under the
// object's lock as an immutable record, so getters on other threads never see
// a freed one (see GeneralSettingsManager.h).
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Utils/SettingsLock.h"
#include "Utils/SettingsRecords.h"

#include <memory>
#include <mutex>
#include <string>

namespace QvUtils {

class PlayerSectionSettings : private SettingsLock {
public:
    PlayerSectionSettings() = default;
    PlayerSectionSettings(const PlayerSectionSettings&) = delete;
    PlayerSectionSettings& operator=(const PlayerSectionSettings&) = delete;

    bool GetDisableTransitions() const;                         // false
    bool GetEnableDesktopBackgroundImages() const;              // false
    bool GetEnableLockedScreenImages() const;                   // false
    bool GetEnablePlayerAlerting() const;                       // true
    bool GetEnablePlayerMessaging() const;                      // true
    DWORD GetMenuOptions() const;                               // 0
    bool GetOnSelectivePopupOnlyShowHighPrioritySlides() const; // false
    bool GetPlayerMayExit() const;                              // true
    PlayerWindowStyle GetStyle() const;                         // NS_FLOATING
    PopupMode GetPopup() const;                                 // enNever
    bool GetPopupShouldBeFullScreen() const;                    // false
    bool GetRetractPopupWhenAlertHasGone() const;               // false
    bool GetShowOptionDisableScreensaver() const;               // false
    bool GetShowOptionStartScreensaver() const;                 // false
    bool GetShowToolbar() const;                                // false
    // True when neither record sets it; logs where the answer came from.
    bool GetShowTrayIcon() const;
    std::wstring GetDesktopBackgroundImagesLocation() const;
    std::wstring GetLockedScreenImagesLocation() const;
    // Each of the four only when a record sets it (override first); the
    // others are left as they are.
    void GetWindowRect(int& x, int& y, int& w, int& h) const;

    // Installs the settings.xml record, or clears it with null.
    void SetOverride(std::unique_ptr<PlayerSectionRecord> record);
    std::shared_ptr<const PlayerSectionRecord> GetOverride() const;

    // The base record, as a copy; changed by replacing it.
    PlayerSectionRecord GetBase() const;
    void SetBase(const PlayerSectionRecord& record);

private:
    template <class T> T Layered(Nullable<T> PlayerSectionRecord::*member, const T& fallback) const
    {
        std::lock_guard lock(m_lock);
        return LayeredValue(m_override.get(), m_base, member, fallback);
    }
    std::wstring LayeredLocation(std::wstring PlayerSectionRecord::*member) const;

    PlayerSectionRecord m_base;
    std::shared_ptr<const PlayerSectionRecord> m_override;
};

} // namespace QvUtils
