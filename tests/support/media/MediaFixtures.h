// Media written by the tests themselves with GStreamer's test sources: no
// clip is downloaded or kept in the tree.
#pragma once

#include <filesystem>

namespace QvTest {

// An Ogg clip of Theora video (one colour, 25 frames a second) and a Vorbis
// tone, of the given size and length. False when GStreamer cannot write it.
bool WriteOggClip(const std::filesystem::path& path, double seconds, int width = 320, int height = 240,
                  const char* pattern = "red");
// A WAV file of a 440 Hz tone.
bool WriteWavTone(const std::filesystem::path& path, double seconds);

} // namespace QvTest
