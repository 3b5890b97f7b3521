// GStreamer for the whole process: one gst_init, shared by the media core and
// the metadata readers, and the probes that stand where the engines ask the
// system whether their media runtime is installed.
#pragma once

#include <chrono>

namespace QvPlatform::Media {

// Initialises GStreamer once per process (thread-safe); false when it
// cannot start, and every later call gives the same answer.
bool InitializeGStreamer();

// The media runtime is available: GStreamer starts and has a playbin.
bool IsRuntimeAvailable();

// An audio output device exists (an "Audio/Sink" device of a device
// provider that starts), asked once per process. Without one, players render audio into a clocked
// fakesink so that clips keep their length without sound.
bool HasAudioOutput();

// The end of a program's media work: waits at most the bound (on the
// current clock) for the pipelines being stopped and the files being
// described, then ends their threads. A thread still blocked in GStreamer
// after the bound is left to the process's end rather than holding the exit
// for as long as GStreamer blocks; false then.
bool FinishMediaWork(std::chrono::milliseconds bound);

// Tests replace the probes' answers; reset with ClearProbeOverrides.
void OverrideRuntimeAvailable(bool available);
void OverrideAudioOutput(bool present);
void ClearProbeOverrides();

} // namespace QvPlatform::Media
