#include "Lumivue/ClassicPlayer.h"

#include "Utils/Log.h"
#include "Utils/PlayerState.h"

#include <utility>

using QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER;

namespace QvPlay {

namespace {

const void* Pointer(HWND window) { return static_cast<const void*>(window); }

} // namespace

CPlayer::CPlayer(ReplicatorFactory makeReplicator, TaskbarFactory makeTaskbar)
    : CPlayerEngine(std::move(makeReplicator)), m_state(std::move(makeTaskbar))
{
}

CPlayer::~CPlayer() { StopMonitorThread(); }

void CPlayer::AddTaskbarIcons()
{
    if (g_pLog) g_pLog->Printf("AddTaskbarIcons");
    m_state.AddTaskbarIcons();
}

void CPlayer::UpdateTrayIcon() { m_state.UpdateTrayIcon(); }

void CPlayer::Initialize(HINSTANCE instance, HWND window, UINT message, UINT)
{
    SetNotifyWindow(window, message);
    m_state.Initialize(instance, window);
}

void CPlayer::InitializeIpcPlayerToScreensaver(HWND screensaverWindow)
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER, "CPlayer::InitializeIpcPlayerToScreensaver: hWndScreensaver = %p",
                       Pointer(screensaverWindow));
    m_screensaver.Drive(screensaverWindow);
}

void CPlayer::SetStateFlag(int flag)
{
    CPlayerEngine::SetStateFlag(flag);
    m_state.SetStateFlag(flag);
}

void CPlayer::ResetStateFlag(int flag)
{
    CPlayerEngine::ResetStateFlag(flag);
    m_state.ResetStateFlag(flag);
}

void CPlayer::ChangeInfoSlideRequest(int statusCode)
{
    CPlayerEngine::ChangeInfoSlideRequest(statusCode);
    m_screensaver.ChangeInfoCode(statusCode);
}

void CPlayer::SetSettingsManager(QvUtils::PlayerSettingsManager* settings)
{
    CPlayerEngine::SetSettingsManager(settings);
    m_state.SetSettingsManager(settings);
}

void CPlayer::FinishUpdate()
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER, "CPlayer::FinishUpdate: m_hWndScreensaver = %p",
                       Pointer(m_screensaver.Window()));
    m_screensaver.Post(QvUtils::QV_PAUSE, 0);
    CPlayerEngine::FinishUpdate();
    m_screensaver.Post(QvUtils::QV_READSLIDES, 0);
    m_screensaver.Post(QvUtils::QV_PLAY, 0);
}

void CPlayer::ServerSettingsUpdated()
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER, "CPlayer::ServerSettingsUpdated");
    // The player reads the new file as well: nothing else of the player
    // build would, so its own settings stayed those of its start.
    CPlayerEngine::ServerSettingsUpdated();
    m_screensaver.Post(QvUtils::QV_PLAYER_NOTIFICATION, 0);
}

} // namespace QvPlay
