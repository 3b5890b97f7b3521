// What an object instance asks of the player around it without owning it:
// who starts its media and web content, which branches the current user has
// already run, and how long a media file plays.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>

namespace QvCommon {
class ObjectBase;
}

namespace QvLib {

// The media and web content of slide objects as the slide model starts them.
// Objects keep it (given with the window information) and hand themselves to
// it when their slide is shown; a click plays click-to-play media through it.
// Implemented by the player's multimedia factory, which destroys it through
// its own class. Called on the UI thread only.
class IMultimediaFactory {
public:
    // Starts the object's media (unless its media event is 0 or it waits for
    // an explicit play request) and its web content. muteFlagged: a post
    // branch of the slide that asks to be told has run, so the media flagged
    // for it fall silent.
    virtual void StartMedia(HWND window, QvCommon::ObjectBase* object, bool muteFlagged) = 0;
    // Mutes the playing media that are flagged to fall silent once a post
    // branch of the slide was sent.
    virtual void MuteFlaggedMedia() = 0;
    // Plays the object's media without StartMedia's checks.
    virtual void PlayMedia(HWND window, QvCommon::ObjectBase* object) = 0;

protected:
    ~IMultimediaFactory() = default;
};

} // namespace QvLib

namespace QvCommon {

// The per-user record of the post and hidden branches run, by target text;
// both answer false while no user is selected.
class IQvInfoManager {
public:
    virtual bool HasPostBranch(const CStringW& target) = 0;
    virtual bool HasHiddenBranch(const CStringW& target) = 0;

protected:
    ~IQvInfoManager() = default;
};

// Reads the playing time of a media file.
class IMediaDurationSource {
public:
    // Whole seconds; 0 when the file cannot be read.
    virtual std::uint32_t GetMediaDurationSeconds(const CStringW& path) = 0;

protected:
    ~IMediaDurationSource() = default;
};

// Installs the process's source (null removes it); it must outlive its use.
void SetMediaDurationSource(IMediaDurationSource* source);

// The installed source's answer; 0 without one.
std::uint32_t GetMediaDurationSeconds(const CStringW& path);

} // namespace QvCommon
