/*
 * The player's part on top of the cloud update engine. Each state flag, info slide request and
 * settings manager goes first to the engine base, then to the player state (m_state) or to the
 * driven screensaver (m_screensaver). Initialize gives the notify window to the engine and the
 * instance and window to the state. InitializeIpcPlayerToScreensaver names the window that later
 * screensaver posts go to. FinishUpdate wraps the engine's own finish in a pause of the
 * screensaver, then has it read and play the slides.
 */
#include "Lumivue/CloudPlayer.h"

#include "Utils/Log.h"
#include "Utils/PlayerState.h"

#include <utility>

using QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER;

namespace QvPlay {

PlayerOrvex::PlayerOrvex(TaskbarFactory makeTaskbar) : m_state(std::move(makeTaskbar)) {}

// The monitor thread is stopped in the destructor's body, so it ends before any member is
// destroyed.
PlayerOrvex::~PlayerOrvex() { StopMonitorThread(); }

void PlayerOrvex::AddTaskbarIcons()
{
    if (g_pLog) g_pLog->Printf("AddTaskbarIcons");
    m_state.AddTaskbarIcons();
}

void PlayerOrvex::UpdateTrayIcon() { m_state.UpdateTrayIcon(); }

// The last parameter is not used; the engine gets the window and message as its notify target
// before the state sees the window.
void PlayerOrvex::Initialize(HINSTANCE instance, HWND window, UINT message, UINT)
{
    SetNotifyWindow(window, message);
    m_state.Initialize(instance, window);
}

void PlayerOrvex::InitializeIpcPlayerToScreensaver(HWND screensaverWindow)
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER,
                       "PlayerOrvex::InitializeIpcPlayerToScreensaver: hWndScreensaver = %p",
                       static_cast<const void*>(screensaverWindow));
    // Every later Post to the screensaver goes to this window.
    m_screensaver.Drive(screensaverWindow);
}

void PlayerOrvex::SetStateFlag(int flag)
{
    OrvexPlayerEngine::SetStateFlag(flag);
    m_state.SetStateFlag(flag);
}

void PlayerOrvex::ResetStateFlag(int flag)
{
    OrvexPlayerEngine::ResetStateFlag(flag);
    m_state.ResetStateFlag(flag);
}

void PlayerOrvex::ChangeInfoSlideRequest(int statusCode)
{
    OrvexPlayerEngine::ChangeInfoSlideRequest(statusCode);
    m_screensaver.ChangeInfoCode(statusCode);
}

void PlayerOrvex::SetSettingsManager(QvUtils::PlayerSettingsManager* settings)
{
    OrvexPlayerEngine::SetSettingsManager(settings);
    m_state.SetSettingsManager(settings);
}

void PlayerOrvex::FinishUpdate()
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER, "PlayerOrvex::FinishUpdate: m_hWndScreensaver = %p",
                       static_cast<const void*>(m_screensaver.Window()));
    // The screensaver is paused before the engine finishes and is told to read the slides only
    // after that finish, then to play.
    m_screensaver.Post(QvUtils::QV_PAUSE, 0);
    OrvexPlayerEngine::FinishUpdate();
    m_screensaver.Post(QvUtils::QV_READSLIDES, 0);
    m_screensaver.Post(QvUtils::QV_PLAY, 0);
}

} // namespace QvPlay
