#include "Common/media/AudioPlayerManager.h"

#include "Common/media/MfPlayerManager.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/Runtime.h"
#include "Utils/Log.h"

// ---- player -------------------------------------------------------------------

CAudioPlayer::CAudioPlayer(HWND eventWindow)
{
    QvPlatform::Media::PlayerOptions options;
    options.audioOnly = true;
    options.wakeWindow = eventWindow;
    options.wakeMessage = WM_AUDIO_PLAYER_EVENT;
    m_core = std::make_unique<QvPlatform::Media::Player>(options);
}

std::unique_ptr<CAudioPlayer> CAudioPlayer::CreateInstance(HWND eventWindow)
{
    return std::unique_ptr<CAudioPlayer>(new CAudioPlayer(eventWindow));
}

CAudioPlayer::~CAudioPlayer() { Shutdown(); }

std::uint64_t CAudioPlayer::Id() const { return m_core->Id(); }

HRESULT CAudioPlayer::OpenURL(const std::wstring& file)
{
    m_state = kReady;
    const QvPlatform::Media::OpenResult opened = m_core->Open(file);
    if (!opened.ok) {
        if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, opened.error.c_str());
        m_state = kClosed;
        return E_FAIL;
    }
    m_state = kOpenPending;
    return S_OK;
}

HRESULT CAudioPlayer::Play()
{
    if (m_state != kPaused && m_state != kStopped) return QvCommon::MF_E_INVALIDREQUEST;
    if (!m_core->IsOpen()) return E_UNEXPECTED;
    return StartPlayback();
}

HRESULT CAudioPlayer::StartPlayback()
{
    if (!m_core->Play()) return E_FAIL;
    m_state = kStarted;
    return S_OK;
}

HRESULT CAudioPlayer::HandleEvents()
{
    using Kind = QvPlatform::Media::PlayerEvent::Kind;
    HRESULT result = S_OK;
    // Every message taken is released by the core, whatever happens here.
    for (const QvPlatform::Media::PlayerEvent& event : m_core->Drain()) {
        if (FAILED(result)) continue; // after a failure nothing more is dispatched
        switch (event.kind) {
        case Kind::Error:
            if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, event.detail.c_str());
            result = E_FAIL;
            break;
        case Kind::Opened:
            // The preroll is done: what the ready topology is to the session.
            if (m_state == kOpenPending) result = StartPlayback();
            break;
        case Kind::OpenFailed:
            if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, event.detail.c_str());
            m_state = kClosed;
            result = E_FAIL;
            break;
        case Kind::End: m_state = kStopped; break; // no loop: it plays once
        default: break;
        }
    }
    return result;
}

void CAudioPlayer::Shutdown()
{
    if (m_core->IsOpen()) {
        m_state = kClosing;
        m_core->Close();
    }
    m_state = kClosed;
}

// ---- manager ------------------------------------------------------------------

CAudioPlayerManager::~CAudioPlayerManager() { Close(); }

void CAudioPlayerManager::SetFile(const std::wstring& file)
{
    if (file == m_file) return;
    m_file = file;
    Close();
}

void CAudioPlayerManager::ClearFile()
{
    m_file.clear();
    Close();
}

void CAudioPlayerManager::Close()
{
    if (!m_player) return;
    m_player->Shutdown();
    m_player.reset();
}

HRESULT CAudioPlayerManager::Play()
{
    if (m_file.empty() || !m_available) return S_OK;
    if (!m_started) {
        if (!QvPlatform::Media::IsRuntimeAvailable()) {
            m_available = false;
            return S_OK;
        }
        m_started = true;
    }
    if (m_player) return S_OK;
    if (!m_window) return S_OK;
    m_player = CAudioPlayer::CreateInstance(m_window);
    const HRESULT opened = m_player->OpenURL(m_file);
    if (FAILED(opened)) {
        // Dropped, so that the next Play tries the file again rather than
        // keeping the sound off for the rest of the channel.
        m_player.reset();
        return opened;
    }
    return m_player->Play();
}

HRESULT CAudioPlayerManager::HandleEvent(WPARAM wParam)
{
    if (!m_player) return S_OK;
    if (wParam == 0) return E_POINTER;
    // A wake-up of a player closed since: its messages went with it.
    if (static_cast<std::uint64_t>(wParam) != m_player->Id()) return S_OK;
    const HRESULT handled = m_player->HandleEvents();
    // A sound that could not preroll goes, so that the next Play tries it again.
    if (FAILED(handled) && !m_player->Core().IsOpen()) m_player.reset();
    return handled;
}
