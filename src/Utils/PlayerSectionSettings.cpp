/*
 * Each getter resolves one [Player] field under m_lock, looking first in the settings.xml override
 * record, then in the base record, and then using a fixed default. Most getters go through the
 * Layered template or LayeredLocation. GetShowTrayIcon and GetWindowRect do the same lookup
 * inline. SetOverride turns the incoming record into a shared pointer to const before locking,
 * then swaps it into m_override, so the replaced record is released only after the lock is let go.
 * The base record is always read and replaced whole.
 */
#include "Utils/PlayerSectionSettings.h"

#include "Utils/Log.h"

namespace QvUtils {

using R = PlayerSectionRecord;

bool PlayerSectionSettings::GetDisableTransitions() const { return Layered(&R::DisableTransitions, false); }
bool PlayerSectionSettings::GetEnableDesktopBackgroundImages() const
{
    return Layered(&R::EnableDesktopBackgroundImages, false);
}
bool PlayerSectionSettings::GetEnableLockedScreenImages() const { return Layered(&R::EnableLockedScreenImages, false); }
bool PlayerSectionSettings::GetEnablePlayerAlerting() const { return Layered(&R::EnablePlayerAlerting, true); }
bool PlayerSectionSettings::GetEnablePlayerMessaging() const { return Layered(&R::EnablePlayerMessaging, true); }
DWORD PlayerSectionSettings::GetMenuOptions() const { return Layered(&R::MenuOptions, DWORD{0}); }
bool PlayerSectionSettings::GetOnSelectivePopupOnlyShowHighPrioritySlides() const
{
    return Layered(&R::OnSelectivePopupOnlyShowHighPrioritySlides, false);
}
bool PlayerSectionSettings::GetPlayerMayExit() const { return Layered(&R::PlayerMayExit, true); }
PlayerWindowStyle PlayerSectionSettings::GetStyle() const { return Layered(&R::Style, NS_FLOATING); }
PopupMode PlayerSectionSettings::GetPopup() const { return Layered(&R::Popup, enNever); }
bool PlayerSectionSettings::GetPopupShouldBeFullScreen() const { return Layered(&R::PopupShouldBeFullScreen, false); }
bool PlayerSectionSettings::GetRetractPopupWhenAlertHasGone() const
{
    return Layered(&R::RetractPopupWhenAlertHasGone, false);
}
bool PlayerSectionSettings::GetShowOptionDisableScreensaver() const
{
    return Layered(&R::ShowOptionDisableScreensaver, false);
}
bool PlayerSectionSettings::GetShowOptionStartScreensaver() const
{
    return Layered(&R::ShowOptionStartScreensaver, false);
}
bool PlayerSectionSettings::GetShowToolbar() const { return Layered(&R::ShowToolbar, false); }

// The source label stays empty when neither record sets the flag, so the log then reads
// "PlayerSettingsManager::GetShowTrayIcon:true" with no file named.
bool PlayerSectionSettings::GetShowTrayIcon() const
{
    bool value = true;
    const char* source = "";
    {
        std::lock_guard lock(m_lock);
        if (m_override && m_override->ShowTrayIcon.HasValue()) {
            value = m_override->ShowTrayIcon.GetValue();
            source = "Xml file:ShowTrayIcon is ";
        } else if (m_base.ShowTrayIcon.HasValue()) {
            value = m_base.ShowTrayIcon.GetValue();
            source = "Ini file:ShowTrayIcon is ";
        }
    }
    // The log line is written after the lock scope has closed, so logging never runs while m_lock
    // is held.
    if (g_pLog) g_pLog->Printf("PlayerSettingsManager::GetShowTrayIcon:%s%s", source, value ? "true" : "false");
    return value;
}

// Both location getters share this path, so an override location that is empty text falls through
// to the base location, and if that is empty too the answer is empty.
std::wstring PlayerSectionSettings::LayeredLocation(std::wstring PlayerSectionRecord::*member) const
{
    std::lock_guard lock(m_lock);
    return LayeredText(m_override.get(), m_base, member);
}

std::wstring PlayerSectionSettings::GetDesktopBackgroundImagesLocation() const
{
    return LayeredLocation(&R::DesktopBackgroundImagesLocation);
}

std::wstring PlayerSectionSettings::GetLockedScreenImagesLocation() const
{
    return LayeredLocation(&R::LockedScreenImagesLocation);
}

// One lock covers all four lookups, so every coordinate comes from the same pair of records. For
// example, if the override sets only X=10 and the base sets only W=800, then x becomes 10, w
// becomes 800, and y and h keep the caller's values.
void PlayerSectionSettings::GetWindowRect(int& x, int& y, int& w, int& h) const
{
    std::lock_guard lock(m_lock);
    const auto fill = [this](int& out, Nullable<int> R::*member) {
        if (m_override && (m_override.get()->*member).HasValue())
            out = (m_override.get()->*member).GetValue();
        else if ((m_base.*member).HasValue())
            out = (m_base.*member).GetValue();
    };
    fill(x, &R::X);
    fill(y, &R::Y);
    fill(w, &R::W);
    fill(h, &R::H);
}

// The conversion to shared_ptr happens before locking. After the swap, incoming holds the previous
// record, and because locals are destroyed in reverse order, that record is freed after the
// lock_guard releases m_lock.
void PlayerSectionSettings::SetOverride(std::unique_ptr<PlayerSectionRecord> record)
{
    std::shared_ptr<const PlayerSectionRecord> incoming(std::move(record));
    std::lock_guard lock(m_lock);
    m_override.swap(incoming);
}

// The caller shares ownership of the returned record, so it stays valid even if a later
// SetOverride installs another one.
std::shared_ptr<const PlayerSectionRecord> PlayerSectionSettings::GetOverride() const { return Copy(m_override); }

PlayerSectionRecord PlayerSectionSettings::GetBase() const { return Copy(m_base); }

// Replaces the whole base record, so a caller changing one field must start from GetBase.
void PlayerSectionSettings::SetBase(const PlayerSectionRecord& record) { Store(m_base, record); }

} // namespace QvUtils
