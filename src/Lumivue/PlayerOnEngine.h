// The player's part on top of an update engine, shared by both editions'
// player builds (CPlayer over the classic engine, PlayerOrvex over the cloud
// engine): it mirrors the engine's state into the tray icon and drives a
// screensaver that runs beside the player. When the player finishes an
// update the screensaver is paused, told to re-read its slides and resumed;
// status codes are passed on to it.
#pragma once

#include "Lumivue/Player.h"
#include "Lumivue/PlayerState.h"
#include "Lumivue/ProcessNotifications.h"
#include "Utils/Log.h"
#include "Utils/PlayerState.h"

#include <utility>

namespace QvPlay {

template <class Engine> class PlayerOnEngine : public Engine, public IPlayer {
public:
    // The class name heads the log lines ("CPlayer::FinishUpdate: ...").
    template <class... EngineArguments>
    PlayerOnEngine(const char* className, TaskbarFactory makeTaskbar, EngineArguments&&... arguments)
        : Engine(std::forward<EngineArguments>(arguments)...), m_className(className), m_state(std::move(makeTaskbar))
    {
    }
    // Stops the monitor thread first: it reaches the tray state and the
    // screensaver link, which go before the engine base.
    ~PlayerOnEngine() override { this->StopMonitorThread(); }
    PlayerOnEngine(const PlayerOnEngine&) = delete;
    PlayerOnEngine& operator=(const PlayerOnEngine&) = delete;

    void AddTaskbarIcons() override
    {
        if (g_pLog) g_pLog->Printf("AddTaskbarIcons");
        m_state.AddTaskbarIcons();
    }
    void UpdateTrayIcon() override { m_state.UpdateTrayIcon(); }
    void SetTrayStateListener(std::function<void()> changed) override { m_state.SetChangeListener(std::move(changed)); }
    void Initialize(HINSTANCE instance, HWND window, UINT message, UINT) override
    {
        this->SetNotifyWindow(window, message);
        m_state.Initialize(instance, window);
    }
    void InitializeIpcPlayerToScreensaver(HWND screensaverWindow) override
    {
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER, "%s::InitializeIpcPlayerToScreensaver: hWndScreensaver = %p",
                           m_className, static_cast<const void*>(screensaverWindow));
        m_screensaver.Drive(screensaverWindow);
    }

    // The engine's handling, then the tray state's. Any thread.
    void SetStateFlag(int flag) override
    {
        Engine::SetStateFlag(flag);
        m_state.SetStateFlag(flag);
    }
    void ResetStateFlag(int flag) override
    {
        Engine::ResetStateFlag(flag);
        m_state.ResetStateFlag(flag);
    }
    // The engine's report to the player window, then the screensaver's
    // (never code 3, nothing to show). Any thread.
    void ChangeInfoSlideRequest(int statusCode) override
    {
        Engine::ChangeInfoSlideRequest(statusCode);
        m_screensaver.ChangeInfoCode(statusCode);
    }
    void SetSettingsManager(QvUtils::PlayerSettingsManager* settings) override
    {
        Engine::SetSettingsManager(settings);
        m_state.SetSettingsManager(settings);
    }
    // A driven screensaver pauses while the engine finishes the update, then
    // re-reads its slides and plays on.
    void FinishUpdate() override
    {
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER, "%s::FinishUpdate: m_hWndScreensaver = %p",
                           m_className, static_cast<const void*>(m_screensaver.Window()));
        m_screensaver.Post(QvUtils::QV_PAUSE, 0);
        Engine::FinishUpdate();
        m_screensaver.Post(QvUtils::QV_READSLIDES, 0);
        m_screensaver.Post(QvUtils::QV_PLAY, 0);
    }

    const CPlayerState& GetPlayerState() const { return m_state; }
    HWND GetScreensaverWindow() const { return m_screensaver.Window(); }
    int GetInfoCode() const { return m_screensaver.InfoCode(); }

protected:
    const char* m_className;
    CPlayerState m_state;
    QvLumivue::ScreenSaverLink m_screensaver;
};

} // namespace QvPlay
