// The engine for the media whose WMP flag is clear, one media core player
// per medium (the dispatcher in MainMultimediaObject.h owns it). Its rules:
// - Sources are compared without case: a source already playing is not
//   started again, and a stop event removes every medium of that source.
// - Times are whole milliseconds: the start and end are cut to them; an end
//   not after the start plays to the end of the medium, and a start past the
//   medium's end starts at its end.
// - Video fills the object's rectangle (its aspect ratio is not kept).
// - Opening never waits: a medium prerolls while the slide goes on and
//   runs, its window shown, once its first frame is there.
// - A medium that cannot be opened, or that prerolls nothing, is dropped and
//   QV_DIRECTSHOW_NOTIFICATION (wParam 1, lParam an id of the failure) goes
//   to the window, so the slide does not wait for it. When that shows only
//   while prerolling, the notice that brought it answers false: the
//   failure's own decides.
// - Each player's bus keeps only the end of stream and errors; the wake-up
//   is QV_DIRECTSHOW_NOTIFICATION with the player's id (never reused in the
//   process) as wParam, and IsFinished drains the players in list order.
// - A notice of a medium that is no longer current (closed by a slide
//   change or a stop event, or a failure of a slide that has been left)
//   changes nothing and answers false, so that a notice still queued when
//   the slide changed cannot end the next slide.
// - The first audio-only medium started while none is kept survives
//   CloseVideo (background sound of a run of slides); a medium is known to
//   be audio only once it has prerolled.
#pragma once

#include "Common/media/PlayMultiMedia.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>

namespace QvPlatform::Media {
class Player;
}

// One medium: its player and its media window.
class CMmObject : public QvCommon::BaseMediaObject {
public:
    CMmObject(const QvCommon::ObjectBase& object, QvCommon::MediaSettings settings);
    ~CMmObject();
    CMmObject(const CMmObject&) = delete;
    CMmObject& operator=(const CMmObject&) = delete;

    // Sets the medium prerolling in a child window of parent; false when it
    // cannot be played.
    bool Prepare(HWND parent);
    // Plays and shows the window; before the preroll is done, once it is.
    void Run();
    enum class Drained {
        Nothing,
        Opened,   // prerolled now (and running, when asked to run)
        Finished, // an end of stream without looping, or an error
        Failed,   // it could not preroll
    };
    // Drains the player's bus.
    Drained DrainEvents();
    void Pause();
    void HideWindow(bool hide);
    void SetMuted(bool muted);
    void UpdatePosition();

    // The settings as Play found them.
    const QvCommon::MediaSettings& Settings() const { return m_settings; }
    const QvPlatform::Media::Player* GetPlayer() const { return m_player.get(); }
    HWND Window() const { return m_window; }
    // The positions the player plays between, in 100-nanosecond units.
    std::int64_t StartPosition() const { return m_start; }
    std::int64_t StopPosition() const { return m_stop; }

private:
    void CreateMediaWindow(HWND parent);
    void LogFailure(const char* step, const char* detail) const;
    // The preroll is done: the times, the loop and what the window shows.
    void Opened();

    QvCommon::MediaSettings m_settings;
    std::unique_ptr<QvPlatform::Media::Player> m_player;
    HWND m_window = nullptr;
    std::int64_t m_start = 0;
    std::int64_t m_stop = 0;
    bool m_loop = false;
    bool m_opened = false;
    bool m_runWhenOpened = false;
};

class CPlayMultiMediaDirectShow : public QvCommonProjectScope::IPlayMultiMedia {
public:
    explicit CPlayMultiMediaDirectShow(HINSTANCE instance);
    ~CPlayMultiMediaDirectShow() override;

    void CloseAll() override;
    void CloseVideo() override;
    bool AllFinished() override;
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override;
    bool IsVideoIdle() override;
    void Play(HWND window, QvCommon::ObjectBase* object) override;
    void UpdatePositions() override;
    void StopAll() override;
    void PauseAll() override;
    void ResumeAll() override;
    void HideVideo() override;
    void ToggleSound(bool mute) override;
    void RepaintVideo() override {}
    void MuteFlaggedObjects() override;

    // The media in the order they were started.
    const std::list<std::unique_ptr<CMmObject>>& Objects() const { return m_objects; }
    // The audio-only medium that survives CloseVideo, or null.
    const CMmObject* KeptObject() const { return m_kept; }

private:
    bool IsAlreadyPlaying(const std::wstring& source) const;
    void Remove(std::list<std::unique_ptr<CMmObject>>::iterator it);
    // The notice names a medium of the slide on screen.
    bool IsCurrent(WPARAM wParam, LPARAM lParam);
    // wParam 1 for a medium dropped now, named by the id.
    void NoticeFailure(HWND window, std::uint64_t id);
    // A slide change: what the slide's media noticed is stale from now on.
    void ForgetNotices();

    std::list<std::unique_ptr<CMmObject>> m_objects;
    CMmObject* m_kept = nullptr;
    // The media of the slide on screen that are gone, yet whose notices
    // count: players IsFinished dropped (it drains every player, not only
    // the one a notice names), and failures noticed.
    std::set<std::uint64_t> m_left;
};

// Makes the engine; throws std::runtime_error("DirectX not installed") when
// the media runtime is missing (QvPlatform::Media::IsRuntimeAvailable).
std::unique_ptr<CPlayMultiMediaDirectShow> Create_CPlayMultiMediaDirectShow(HINSTANCE instance);
