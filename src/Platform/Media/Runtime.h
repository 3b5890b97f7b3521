// GStreamer for the whole process: one gst_init, shared by the media core and
// the metadata readers, and the probes that stand where the engines ask the
// system whether their media runtime is installed.
#pragma once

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

// Tests replace the probes' answers; reset with ClearProbeOverrides.
void OverrideRuntimeAvailable(bool available);
void OverrideAudioOutput(bool present);
void ClearProbeOverrides();

} // namespace QvPlatform::Media
