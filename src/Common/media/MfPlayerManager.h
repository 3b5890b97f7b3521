// The Media Foundation engine: one player per file, each in its own child
// window "MF Window" over the slide, over the media core (one playbin each).
// Rules:
// - Local files only: a source that is no existing file is refused (1050
//   with wParam 2). The source is taken as the channel reader resolved it
//   and is the player's key exactly (case counts): one file plays once.
// - Opening never waits: the player prerolls while the slide goes on, and
//   its window shows, and playback starts, once the first frame is there.
// - Times are whole seconds: the MCITIME start (plus the object's start
//   offset) and end lose their fraction; an end not after the start plays to
//   the end of the medium. A loop (events 2 and 5) starts again at the start
//   and posts 1050 with wParam 0 at every end, as a medium played once does.
// - Any failure of a medium, at opening or later on its bus, ends it (state
//   7) and posts 1050 with wParam 2; it never leaves the slide waiting.
// - Every notice names its medium in lParam: the player's id, or for a file
//   that never got a player an id of its own. A notice of a medium that is
//   no longer current (closed, or refused for a slide that has been left)
//   changes nothing and answers false, so that a notice still queued when
//   the slide changed cannot end the next slide.
// - Video keeps its aspect ratio with black bars.
// - The core wakes a player's window with WM_APP+2 and the player's id,
//   never reused, so a wake-up that outlives its player finds nothing.
// - The settings of the slide object are copied at Play; its rectangle is
//   read through a reference that expires with the object.
// - Closing never waits: the core hands each pipeline to a tear-down thread.
#pragma once

#include "Common/media/PlayMultiMedia.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace QvPlatform::Media {
class Player;
struct PlayerEvent;
} // namespace QvPlatform::Media

namespace QvCommon {

// A request the player's state does not allow (a pause while not playing, a
// resume while not paused or stopped).
inline constexpr HRESULT MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2);

// The wake-up a player's window receives (wParam: the player's id).
inline constexpr UINT WM_MF_PLAYER_EVENT = WM_APP + 2;

class MfPlayerObject {
public:
    enum State : int {
        kClosed = 0,
        kReady = 1,
        kOpenPending = 2,
        kStarted = 3,
        kPaused = 4,
        kStopped = 5,
        kClosing = 6,
        kFailed = 7,
    };

    // A player for the object in a new "MF Window" child of parent; null
    // when the window cannot be made.
    static std::shared_ptr<MfPlayerObject> CreateInstance(HWND parent, const ObjectBase& object,
                                                          const MediaSettings& settings);
    ~MfPlayerObject();
    MfPlayerObject(const MfPlayerObject&) = delete;
    MfPlayerObject& operator=(const MfPlayerObject&) = delete;

    // Sets the file prerolling (state 2); it starts once prerolled. A
    // failure that shows at once is logged and leaves state 7.
    HRESULT OpenURL(const std::wstring& path);
    HRESULT Pause();
    // Resumes a paused or stopped player.
    HRESULT Play();
    HRESULT StartPlayback();
    // Keeps the mute wish unless the medium is always muted.
    void ToggleSound(bool mute);
    void SetMute(bool mute);
    // Takes what the core's bus holds (the window's WM_APP+2).
    void HandleEvents();
    void HandleEvent(const QvPlatform::Media::PlayerEvent& event);
    // Closes the pipeline (never waits) and the window.
    void Shutdown();
    void UpdatePosition();
    void Repaint();

    std::uint64_t Id() const { return m_id; }
    int GetState() const { return m_state; }
    bool IsFinished() const { return m_state == kClosed || m_state == kStopped || m_state == kFailed; }
    // The medium shows video (what the display control stands for).
    bool HasVideo() const { return m_hasVideo; }
    bool IsLooped() const { return m_media.looped; }
    const MediaSettings& Settings() const { return m_settings; }
    // The "MF Window"; null once it was destroyed.
    HWND Window() const { return m_window; }
    void WindowGone() { m_window = nullptr; }
    // playbin's mute, read back.
    bool IsMuted() const;
    // The core (tests read its figures).
    const QvPlatform::Media::Player* Core() const { return m_core.get(); }

    // The player a wake-up names; null when it is gone.
    static MfPlayerObject* FromId(std::uint64_t id);

private:
    MfPlayerObject(HWND parent, const ObjectBase& object, const MediaSettings& settings);
    void LogFailure(const char* step, HRESULT hr) const;
    // Ends the medium: state 7 and 1050 with wParam 2 to the parent.
    void Fail(const char* step, const std::string& detail);
    // The preroll is done: the times, the loop and the window, then playback.
    void Opened();
    void Notify(WPARAM notice) const;
    double StartSeconds() const;
    double StopSeconds() const; // 0: to the end

    const HWND m_parent;
    HWND m_window = nullptr;
    BaseMediaObject m_media;
    const MediaSettings m_settings;
    std::uint64_t m_id = 0;
    std::wstring m_file;
    bool m_mute;
    bool m_hasVideo = false;
    int m_state = kClosed;
    std::unique_ptr<QvPlatform::Media::Player> m_core;
};

class MfPlayerManager : public QvCommonProjectScope::IPlayMultiMedia {
public:
    MfPlayerManager();
    ~MfPlayerManager() override;

    void CloseAll() override;
    void CloseVideo() override;
    bool AllFinished() override;
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override;
    bool IsVideoIdle() override;
    void Play(HWND window, ObjectBase* object) override;
    void UpdatePositions() override;
    void StopAll() override;
    void PauseAll() override;
    void ResumeAll() override;
    void HideVideo() override {}
    void ToggleSound(bool mute) override;
    void RepaintVideo() override;
    void MuteFlaggedObjects() override;

    std::size_t Count() const { return m_players.size(); }
    // The player of the file (the key exactly), or null.
    const MfPlayerObject* Find(const std::wstring& path) const;
    // Every player, in the order of their keys.
    std::vector<const MfPlayerObject*> Players() const;

private:
    using PlayerMap = std::map<std::wstring, std::shared_ptr<MfPlayerObject>>;
    static void Close(std::vector<std::shared_ptr<MfPlayerObject>> players);
    // 1050 with wParam 2 for a medium that has no player now, named by id.
    void NoticeFailure(HWND window, std::uint64_t id);

    PlayerMap m_players;
    // The media of the slide on screen that are no player of the map any
    // more, yet whose notices count: refused files, and players IsFinished
    // removed (it removes the first finished one, not the one named).
    std::set<std::uint64_t> m_left;
};

} // namespace QvCommon
