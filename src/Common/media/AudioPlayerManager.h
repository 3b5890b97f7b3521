// Background audio: the one sound file a slide names (SOUND_STREAM), played
// on its own media core, audio only (no video is drawn over the window),
// apart from the media engines. Rules:
// - The player's core wakes the notification window with WM_APP+1 and the
//   player's id (never reused) as wParam; the window hands it to
//   HandleEvent, which takes every queued message of that player (each one
//   is released as it is taken, and closing releases the rest). A wake-up
//   of a player that is gone finds nothing.
// - Play opens the file and answers MF_E_INVALIDREQUEST, as the sound only
//   starts once its preroll is handled (HandleEvent); opening never waits.
//   A sound that plays, or that has played to its end, is not restarted by
//   Play: it plays once.
// - A file that cannot be opened, at once or once its preroll failed, leaves
//   no player, so the next Play tries it again.
// - Closing never waits: the core hands the pipeline to a tear-down thread.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QvPlatform::Media {
class Player;
}

// The wake-up of the background sound (wParam: the player's id).
inline constexpr UINT WM_AUDIO_PLAYER_EVENT = WM_APP + 1;

class CAudioPlayer {
public:
    enum State : int { kClosed = 0, kReady = 1, kOpenPending = 2, kStarted = 3, kPaused = 4, kStopped = 5, kClosing = 6 };

    // A player whose wake-ups go to the event window.
    static std::unique_ptr<CAudioPlayer> CreateInstance(HWND eventWindow);
    ~CAudioPlayer();
    CAudioPlayer(const CAudioPlayer&) = delete;
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;

    HRESULT OpenURL(const std::wstring& file);
    // Only a paused or stopped player starts (else MF_E_INVALIDREQUEST).
    HRESULT Play();
    // Takes the player's queued messages; a failure reported by the
    // pipeline is the result.
    HRESULT HandleEvents();
    void Shutdown();

    std::uint64_t Id() const;
    int GetState() const { return m_state; }
    const QvPlatform::Media::Player& Core() const { return *m_core; }

private:
    explicit CAudioPlayer(HWND eventWindow);
    HRESULT StartPlayback();

    std::unique_ptr<QvPlatform::Media::Player> m_core;
    int m_state = kClosed;
};

class CAudioPlayerManager {
public:
    CAudioPlayerManager() = default;
    ~CAudioPlayerManager();
    CAudioPlayerManager(const CAudioPlayerManager&) = delete;
    CAudioPlayerManager& operator=(const CAudioPlayerManager&) = delete;

    // The window that receives WM_APP+1; Play does nothing until it is set.
    void SetWindow(HWND window) { m_window = window; }
    // Another file (compared exactly) closes the current sound; the same
    // file changes nothing.
    void SetFile(const std::wstring& file);
    void ClearFile();
    HRESULT Play();
    void Stop() { Close(); }
    void Close();
    // The WM_APP+1 of the window, with its wParam.
    HRESULT HandleEvent(WPARAM wParam);

    const std::wstring& File() const { return m_file; }
    const CAudioPlayer* Player() const { return m_player.get(); }

private:
    std::unique_ptr<CAudioPlayer> m_player;
    std::wstring m_file;
    HWND m_window = nullptr;
    bool m_started = false;
    bool m_available = true;
};
