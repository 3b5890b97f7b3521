// glibc gives threads that allocate at once malloc arenas of their own, up
// to eight per core, and an arena keeps what it once held. A player that
// runs for months starts and ends GStreamer's streaming threads with every
// video and web page, and its resident memory grew by the arenas' unused
// heaps. Two arenas shared by all threads hold that down (MediaBench's
// resident-memory drift over open and close cycles falls to a third or
// less, its drift over loops further), and its first-frame and CPU figures
// move within their noise.
#pragma once

namespace QvPlatform {

// The arenas a process may have, unless MALLOC_ARENA_MAX says otherwise.
inline constexpr int kMallocArenas = 2;

// Bounds the process's malloc arenas; called first thing in main, before
// any thread starts. MALLOC_ARENA_MAX, when set, keeps its own value.
void BoundMallocArenas();

// Hands the pages of freed blocks inside malloc's heaps back to the system.
// glibc gives back only what lies free at the top of a heap, so a heap whose
// top a lasting block holds keeps every page it ever used: the player's main
// heap crept up by megabytes an hour of slide changes while the blocks in use
// stayed the same. It walks the heaps under their locks, a few milliseconds:
// call it now and then, not per frame.
void ReleaseFreeMemory();

} // namespace QvPlatform
