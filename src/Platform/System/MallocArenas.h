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

} // namespace QvPlatform
