// What an object instance asks of the player around it without owning it:
// where to pass the slide's events, which branches the current user has
// already run, and how long a media file plays.
#pragma once

#include "Platform/Win/CString.h"

#include <cstdint>

namespace QvCommon {

class ObjectBase;

// Receives the events that a slide passes to its objects (given with the
// window information).
class IObjectEventSink {
public:
    // flag: a post branch of the slide that asks to be told has run.
    virtual void OnObjectEvent(int event, ObjectBase* object, bool flag) = 0;

protected:
    ~IObjectEventSink() = default;
};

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
