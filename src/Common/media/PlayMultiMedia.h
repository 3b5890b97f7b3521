// The media engines as the multimedia factory drives them. A slide object's
// media part names a file or stream address that plays in a child window over
// the slide at the object's rectangle; one engine plays every medium of a
// window. Engines report to the main window with QV_DIRECTSHOW_NOTIFICATION,
// which the main window hands back to the engine's IsFinished unchanged.
//
// Every operation runs on the UI thread. No operation reports a failure to
// its caller: engines log, and post the notification with the failure's
// wParam where the slide must not wait for the medium.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace QvCommon {

class ObjectBase;

// Posted by the engines to the main window (wParam and lParam per engine).
inline constexpr UINT QV_DIRECTSHOW_NOTIFICATION = WM_USER + 26;

// What a call of Play does for an object (MCIEVENT); any other value is as
// PlayOnce.
enum MediaEvent : std::int32_t {
    kMediaNone = 0,     // nothing plays
    kMediaPlayOnce = 1, // the engine tells the main window when it ends
    kMediaLoop = 2,     // starts again at its end; the object counts as looped
    kMediaStop = 3,     // closes the engine's media of the same source
    kMediaCloseAll = 4, // closes every medium of the engine
    kMediaLoopMutable = 5, // as kMediaLoop, and MuteFlaggedObjects mutes it
};

// The media settings of a slide object as every engine reads them. Read at
// the moment they are needed; an object without a media part has none.
struct MediaSettings {
    std::wstring source;  // MCIFILE; empty counts as no source
    std::wstring reference; // MCIFILE as the channel wrote it, when the source is its cache file
    std::int32_t event = kMediaNone;
    double start = 0;     // MCITIME start plus the object's start offset
    double end = 0;       // MCITIME end; 0 plays to the end of the medium
    bool noAutoStart = false; // only an explicit play request starts it
    bool wmp = false;         // belongs to the WMP engine (FLAGS bit 22)
    bool alwaysMuted = false; // starts muted and stays so (FLAGS bit 23)

    static std::optional<MediaSettings> Of(const ObjectBase& object);
    // The source for the log: the file played and, when it is a cache
    // file, the channel's name for it ("/cache/1f...e.mp4 (channel:
    // media\intro.mp4)").
    std::wstring LogName() const;
    // An event that loops (2 and 5).
    bool Loops() const noexcept { return event == kMediaLoop || event == kMediaLoopMutable; }
};

// An id for the notice of a medium that got no player (a file refused at
// once), so that the engine can tell the notice apart later: never a
// player's id, never reused in the process (UI thread).
std::uint64_t NewRefusalId();

// The bookkeeping every engine keeps per medium. The slide object is held by
// a weak reference: a medium may outlive a re-read of the channel, which
// destroys the objects.
class BaseMediaObject {
public:
    explicit BaseMediaObject(const ObjectBase& object);

    // The object while it exists; null once the channel dropped it.
    ObjectBase* Object() const;
    // The object's rectangle in window pixels now; the last one known once
    // the object is gone.
    RECT Rect();

    // The file the medium plays, as it is when it opens; nothing for a
    // source that is no local file.
    void RememberFile(const std::wstring& path);
    // At an end of the medium (played out, or looped): when its file is the
    // same file as at the opening and shorter now, it was cut short while it
    // played, which the media core ends as any end of stream. Logged under
    // LOGFLAG_MCI by origin, once per medium, since a looping medium meets
    // it at every turn.
    void NoteEnd(const char* origin, const MediaSettings& settings);

    bool audioOnly = false; // no usable video window
    bool looped = false;    // restarted at its end for a loop; never cleared

private:
    std::weak_ptr<ObjectBase> m_object;
    RECT m_lastRect{0, 0, 0, 0};
    struct FileIdentity {
        std::string path;
        std::uint64_t device = 0, inode = 0;
        std::int64_t bytes = 0;
    };
    std::optional<FileIdentity> m_file;
    bool m_cutShortNoted = false;
};

} // namespace QvCommon

namespace QvCommonProjectScope {

class IPlayMultiMedia {
public:
    // Closes and deletes every medium of the engine.
    virtual void CloseAll() = 0;
    // Closes the media that must not outlive the slide (rule per engine).
    virtual void CloseVideo() = 0;
    // True when every medium has finished or looped at least once (rule per
    // engine); true when there is none.
    virtual bool AllFinished() = 0;
    // Handles one notification: removes finished media, then answers as
    // AllFinished (rule per engine); true when there is no medium.
    virtual bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) = 0;
    // True when no (video) medium still plays (rule per engine).
    virtual bool IsVideoIdle() = 0;
    // Acts on the object's media event in a child window of the window.
    virtual void Play(HWND window, QvCommon::ObjectBase* object) = 0;
    // Moves every media window to its object's current rectangle.
    virtual void UpdatePositions() = 0;
    // Logs (the engine's own text) and closes all.
    virtual void StopAll() = 0;
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    virtual void HideVideo() = 0;
    // Mutes (true) or unmutes every medium, except the always-muted ones.
    virtual void ToggleSound(bool mute) = 0;
    virtual void RepaintVideo() = 0;
    // Mutes every medium whose event is kMediaLoopMutable.
    virtual void MuteFlaggedObjects() = 0;
    virtual ~IPlayMultiMedia() = default;
};

} // namespace QvCommonProjectScope
