// The engine for the media whose WMP flag is set: one host window per
// medium, holding one media core player that behaves as the media player
// control the engine was written for. Its rules:
// - Sources are compared without case; times are real seconds; the video
//   keeps its aspect ratio; the host draws its own status text on black and
//   shows no controls.
// - The control's states come from the player's bus, drained on the UI
//   thread when the player wakes the host window: ended is an end of
//   stream; stopped (at the end time, or a pause that failed) closes the
//   pipeline, and playing again opens the URL anew; buffering is a buffering percent under
//   100 (the player waits paused meanwhile); the media is open once the
//   player has prerolled (opening never waits), with duration 0 when live or
//   unknown; what the control cannot open is its error.
// - A monitor watches each playing host from a timer of the UI thread (every
//   500 ms of the current clock, no thread of its own): a network stream
//   whose position stops moving, a live stream with a low frame rate or
//   past its reset time, and a host with errors, ask for a reset. The host
//   then tells the main window that it has finished, once until IsFinished
//   sees it playing again, and IsFinished builds the host a new player.
// - Notices are QV_DIRECTSHOW_NOTIFICATION with wParam 0 and lParam the
//   host's id, never reused in the process, so that a late notice of a
//   closed host names no other one; it changes nothing and answers false.
// - Closing and stopping never wait: the core hands each pipeline to a
//   tear-down thread.
#pragma once

#include "Common/media/PlayMultiMedia.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace QvPlatform::Media {
class Player;
class StatusView;
}

namespace QvCommon {

// The play states of the control.
enum WmpPlayState : int {
    kWmpUndefined = 0,
    kWmpStopped = 1,
    kWmpPaused = 2,
    kWmpPlaying = 3,
    kWmpBuffering = 6,
    kWmpMediaEnded = 8,
    kWmpReady = 10,
};

class CWMPHost : public BaseMediaObject {
public:
    // The monitor's limits, in checks of 500 ms or frames per 100 seconds.
    static constexpr int kStalledLimit = 10;
    static constexpr int kFrameRateLimit = 500;
    static constexpr int kLowFrameRateLimit = 120;
    static constexpr int kErrorLimit = 10;
    static constexpr UINT kCheckMilliseconds = 500;

    CWMPHost(const ObjectBase& object, MediaSettings settings);
    ~CWMPHost();
    CWMPHost(const CWMPHost&) = delete;
    CWMPHost& operator=(const CWMPHost&) = delete;

    std::uint64_t Id() const { return m_id; }
    const MediaSettings& Settings() const { return m_settings; }

    // Creates the host window and its player in the parent.
    void Prepare(HWND parent);
    void Play();
    void Pause();
    void Resume();
    void SetMuted(bool muted);
    void UpdatePosition();
    // Handles a notice naming the host: re-initialises it after a reset
    // request; true when it has finished (it does not loop).
    bool IsFinished();
    // Closes the player (never waits).
    void ClosePlayer();

    int GetWMPCorePlayState() const;
    const QvPlatform::Media::Player* GetPlayer() const { return m_player.get(); }
    HWND Window() const { return m_window; }
    // The text the host shows under the picture.
    std::wstring StatusText() const;
    bool ResetRequested() const { return m_resetRequested; }
    // Rewinds for a loop so far.
    std::uint64_t Loops() const { return m_loops; }
    int ResetTime() const { return m_resetTime; }
    double Duration() const { return m_duration; }
    double End() const { return m_end; }

    // One check of the monitor (the timer's work).
    void Check();

private:
    static LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool InitializePlayer();
    void StartPlayer(bool stopFirst);
    // Back to the start for a loop.
    void Rewind();
    void CheckPlaybackTime();
    void NotifyFinished();
    void RequestReset();
    void DrainPlayer();
    void OpenStateChange(int state);
    void PlayStateChange(int state);
    void StatusChange();
    void HandleError(const std::string& text);
    void StopControls();
    void GenerateResetTime();
    // "<step> Error: 80004005 File: <file>", with what the media core said
    // when it gave a reason.
    void LogFailure(const char* step, const std::string& reason = {}) const;

    const std::uint64_t m_id;
    MediaSettings m_settings;
    HWND m_window = nullptr;
    HWND m_parent = nullptr;
    std::unique_ptr<QvPlatform::Media::Player> m_player;
    // Black with the status text, the video over it (windows that hold
    // widgets only).
    std::unique_ptr<QvPlatform::Media::StatusView> m_view;
    double m_start = 0;
    double m_end = 0;
    bool m_loop = false;
    bool m_destroyed = false;
    bool m_stoppedInsteadOfPaused = false;
    bool m_resetRequested = false;
    bool m_error = false;
    bool m_notified = false;
    bool m_opened = false;        // the open state was reported for this player
    bool m_wantPlaying = false;   // Play or Resume asked for playback
    int m_playState = kWmpUndefined;
    int m_bufferingPercent = 100;
    std::int64_t m_lastReceivedPackets = 0;
    std::uint64_t m_lastRenderedFrames = 0;
    std::uint64_t m_lastCheckNanoseconds = 0;
    int m_lowFrameRateCount = 0;
    int m_stalledCount = 0;
    int m_errorCount = 0;
    int m_resetTime = 0;
    int m_resetCount = 0;
    double m_duration = 0;
    std::uint64_t m_loops = 0;
};

class CWmpManager : public QvCommonProjectScope::IPlayMultiMedia {
public:
    CWmpManager() = default;
    ~CWmpManager() override;

    void CloseAll() override;
    void CloseVideo() override { CloseAll(); }
    bool AllFinished() override;
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override;
    bool IsVideoIdle() override { return m_hosts.empty(); }
    void Play(HWND window, ObjectBase* object) override;
    void UpdatePositions() override;
    void StopAll() override;
    void PauseAll() override;
    void ResumeAll() override;
    void HideVideo() override {}
    void ToggleSound(bool mute) override;
    void RepaintVideo() override {}
    void MuteFlaggedObjects() override;

    const std::list<std::unique_ptr<CWMPHost>>& Hosts() const { return m_hosts; }

private:
    bool IsAlreadyPlaying(const std::wstring& source) const;

    std::list<std::unique_ptr<CWMPHost>> m_hosts;
};

} // namespace QvCommon
