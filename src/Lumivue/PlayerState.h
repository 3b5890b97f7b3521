// The player's tray state: the state flags the engine and the player raise
// (downloading, unseen channel, error) and the tray icon whose picture
// follows them. The engine's monitor thread changes the flags; the GUI
// thread owns the tray icon and refreshes its picture from the flags on the
// tray timer, so a flag changes the picture only at the next refresh. A
// change of the flags is told to the change listener, which arms that
// timer: nothing polls flags that did not change.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Platform/Ui/Taskbar.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvCommon {

class IPlayerState {
public:
    // Shows the tray icon again (the notification area was restarted).
    virtual void AddTaskbarIcons() = 0;
    // Gives the tray icon the picture of the flags now set.
    virtual void UpdateTrayIcon() = 0;
    virtual void SetTooltip(const char* tip) = 0;
    // Any thread.
    virtual void SetStateFlag(int flag) = 0;
    virtual void ResetStateFlag(int flag) = 0;
    // The owner window of the tray icon; creates the icon when the settings want one.
    virtual void Initialize(HINSTANCE instance, HWND window) = 0;
    virtual ~IPlayerState() = default;
    // The source of the tray switches (not owned); adds or removes the icon by them.
    virtual void SetSettingsManager(QvUtils::PlayerSettingsManager* settings) = 0;
    // Told on the changing thread after each change of the flags.
    virtual void SetChangeListener(std::function<void()> changed) = 0;
};

} // namespace QvCommon

namespace QvPlay {

// Makes the tray icon of the window, reporting clicks with the message.
using TaskbarFactory = std::function<std::unique_ptr<QvUtils::ITaskbar>(HWND window, UINT callbackMessage)>;
// The window layer's tray icon.
TaskbarFactory DesktopTaskbar();

// "enPlayerStateIdle" for 0, the flag's name for one flag, else "??".
const char* PlayerStateFlagName(int flag);

// The tray icons by their resource numbers, loaded from the program's
// Resources folder.
constexpr int kIconIdle = 114;
constexpr int kIconDownloading = 115;
constexpr int kIconUnseenChannel = 117;
constexpr int kIconError = 119;

class CPlayerState final : public QvCommon::IPlayerState {
public:
    explicit CPlayerState(TaskbarFactory makeTaskbar = DesktopTaskbar());
    ~CPlayerState() override;
    CPlayerState(const CPlayerState&) = delete;
    CPlayerState& operator=(const CPlayerState&) = delete;

    void AddTaskbarIcons() override;
    // Error over unseen channel over downloading over idle.
    void UpdateTrayIcon() override;
    void SetTooltip(const char* tip) override;
    // Nothing (and no log line) when every bit of the flag is set already.
    void SetStateFlag(int flag) override;
    // Nothing (and no log line) when no bit of the flag is set.
    void ResetStateFlag(int flag) override;
    void Initialize(HINSTANCE instance, HWND window) override;
    void SetSettingsManager(QvUtils::PlayerSettingsManager* settings) override;
    void SetChangeListener(std::function<void()> changed) override;

    int GetFlags() const;

private:
    // No icon without settings, when they switch the icon off or when
    // neither alerting nor messaging is on; else one, once a window is known.
    void UpdateTrayIconPresence();
    void LoadIcons();
    HICON Icon(int number) const;

    TaskbarFactory m_makeTaskbar;
    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;
    std::unique_ptr<QvUtils::ITaskbar> m_trayIcon;
    mutable std::mutex m_lock; // guards m_flags and m_changed
    HICON m_currentIcon = nullptr;
    int m_flags = 0;
    std::function<void()> m_changed;
    QvUtils::PlayerSettingsManager* m_settings = nullptr;
    std::map<int, HICON> m_icons;
    bool m_iconsLoaded = false;
};

} // namespace QvPlay
