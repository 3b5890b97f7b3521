// Media written by the tests themselves with GStreamer's test sources: no
// clip is downloaded or kept in the tree.
#pragma once

#include "support/TestEnvironment.h"

#include <filesystem>

namespace QvTest {

// An Ogg clip of Theora video (one colour, 25 frames a second) and a Vorbis
// tone, of the given size and length. False when GStreamer cannot write it.
bool WriteOggClip(const std::filesystem::path& path, double seconds, int width = 320, int height = 240,
                  const char* pattern = "red");
// A WAV file of a 440 Hz tone.
bool WriteWavTone(const std::filesystem::path& path, double seconds);

// The media a test suite plays, written once into a folder of their own:
// red.ogg (2 s), short.ogg (0.5 s) and tone.wav (1 s). Players render sound
// into a clocked fakesink while it lives, since no machine running the tests
// is expected to have a sound card.
class SuiteMedia {
public:
    SuiteMedia();
    ~SuiteMedia();
    SuiteMedia(const SuiteMedia&) = delete;
    SuiteMedia& operator=(const SuiteMedia&) = delete;

    // False when GStreamer could not write the media.
    bool Ready() const { return m_ready; }
    std::filesystem::path operator/(std::string_view name) const { return m_folder / name; }
    std::filesystem::path Clip() const { return m_folder / "red.ogg"; }
    std::filesystem::path ShortClip() const { return m_folder / "short.ogg"; }
    std::filesystem::path Tone() const { return m_folder / "tone.wav"; }

private:
    TempDir m_folder;
    bool m_ready = false;
};

} // namespace QvTest
