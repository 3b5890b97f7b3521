// The player build's engine in the cloud edition: the cloud update engine
// with the player's part on top, as CPlayer is for the classic edition. It
// mirrors the engine's state into the tray icon and drives a screensaver
// that runs beside the player: when the player finishes an update the
// screensaver is paused, told to re-read its slides and resumed, and status
// codes are passed on to it.
#pragma once

#include "Common/cloud/OrvexPlayerEngine.h"
#include "Lumivue/Player.h"
#include "Lumivue/PlayerState.h"
#include "Lumivue/ProcessNotifications.h"

namespace QvPlay {

class PlayerOrvex final : public Orvex::OrvexPlayerEngine, public IPlayer {
public:
    explicit PlayerOrvex(TaskbarFactory makeTaskbar = DesktopTaskbar());
    // Stops the monitor thread first: it reaches the tray state and the
    // screensaver link, which go before the engine base.
    ~PlayerOrvex() override;
    PlayerOrvex(const PlayerOrvex&) = delete;
    PlayerOrvex& operator=(const PlayerOrvex&) = delete;

    void AddTaskbarIcons() override;
    void UpdateTrayIcon() override;
    void Initialize(HINSTANCE instance, HWND window, UINT message, UINT trayMessage) override;
    void InitializeIpcPlayerToScreensaver(HWND screensaverWindow) override;

    // The engine's handling, then the tray state's. Any thread.
    void SetStateFlag(int flag) override;
    void ResetStateFlag(int flag) override;
    // The engine's report to the player window, then the screensaver's
    // (never code 3, nothing to show). Any thread.
    void ChangeInfoSlideRequest(int statusCode) override;
    void SetSettingsManager(QvUtils::PlayerSettingsManager* settings) override;
    // A driven screensaver pauses while the engine finishes the update, then
    // re-reads its slides and plays on.
    void FinishUpdate() override;

    const CPlayerState& GetPlayerState() const { return m_state; }
    HWND GetScreensaverWindow() const { return m_screensaver.Window(); }
    int GetInfoCode() const { return m_screensaver.InfoCode(); }

private:
    CPlayerState m_state;
    QvLumivue::ScreenSaverLink m_screensaver;
};

} // namespace QvPlay
