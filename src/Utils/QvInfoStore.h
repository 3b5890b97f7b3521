// The per-user popup store, the ini file QvInfo.ini in the local store
// folder. Several users may share one installation, and the player and the
// screensaver run as separate processes; the store remembers per user which
// channel the user last chose or branched to, and per channel version, user
// and build whether the channel already popped up.
//
// Sections:
// - the user's own, named by the user name ("System" when it cannot be had):
//   LastMainChannel, PredefinedChannel, PreferredPredefinedChannel ("%d") and
//   ChannelSetFromBranch (1 or 0);
// - one per channel, build and user, named by the 32 lower-case hexadecimal
//   digits of the MD5 digest of channel, build flag ("%d": 1 screensaver, 0
//   player) and user name run together: Channel, User, ScreenSaver,
//   TimeStamp (the cached channel file's last-write time as a FILETIME
//   number) and TimeStamp2 (that time as local "YYYY-MM-DD hh:mm:ss").
//
// All access goes through the ini engine (names without case, every change
// rewrites the file atomically under a lock). The location and the user name
// are fixed at the first successful use and kept for the process's life.
#pragma once

#include "Utils/PlayerEngine.h"
#include "Platform/Win/WinTypes.h"

#include <cstddef>

namespace QvUtils {

// What the store asks of the program around it: the global configuration
// installs an implementation at start-up. Without one the store is never
// located, so reads answer false and writes do nothing.
class IPopupStoreHost {
public:
    // The path of QvInfo.ini into the buffer; false when the local store
    // folder is empty (CGlobals::GetPopupStorePath).
    virtual bool GetPopupStorePath(char* buffer, std::size_t size) = 0;
    // True in the screensaver build (CGlobals' IsScreenSaver).
    virtual bool IsScreenSaver() = 0;
    // The engine of the running program, or null.
    virtual QvCommon::IPlayerEngine* GetPlayerEngine() = 0;
    // The user whose section the store keeps; GetUserNameA's contract.
    virtual BOOL QueryUserName(char* buffer, DWORD* size);
    virtual ~IPopupStoreHost() = default;
};

// Installs the host (null removes it) and forgets the location found
// through the previous one. The host must outlive its use.
void SetPopupStoreHost(IPopupStoreHost* host);

// Locates the store; runs again on each call until it succeeds.
void InitPopupStore();

bool ReadChannelSetFromBranch();
void ClearChannelSetFromBranch();
// The stored text over the buffer's current text, which stays when the key
// is absent. True when the buffer holds a non-empty text afterwards.
bool ReadLastMainChannel(char* buffer, std::size_t size);
void WriteLastMainChannel(const char* channel);
bool ReadPredefinedChannel(char* buffer, std::size_t size);
// ChannelSetFromBranch 1, then the channel.
void WritePredefinedChannelFromBranch(const char* channel);
// False, with the output untouched, when the key is absent (or -1) or there
// is no output.
bool ReadPreferredPredefinedChannel(int* number);
// ChannelSetFromBranch 1, then the number.
void WritePreferredPredefinedChannelFromBranch(int number);

// True when this version of the channel (the cached file's last-write time)
// already popped up for this user and build; otherwise records it and
// answers false. False without an engine, a channel, a located store, a
// cached file or its time.
bool TestAndSetAlreadyPoppedUp(const char* channel);

} // namespace QvUtils
