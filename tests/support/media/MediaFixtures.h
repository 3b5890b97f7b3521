// Media written by the tests themselves with GStreamer's test sources: no
// clip is downloaded or kept in the tree.
#pragma once

#include "support/TestEnvironment.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace QvTest {

// An Ogg clip of Theora video (one colour, 25 frames a second) and a Vorbis
// tone, of the given size and length. False when GStreamer cannot write it.
bool WriteOggClip(const std::filesystem::path& path, double seconds, int width = 320, int height = 240,
                  const char* pattern = "red");
// An H.264 clip in Matroska, one colour (videotestsrc's pattern), 25 frames
// a second, without sound: how a large picture is made quickly.
bool WriteH264Clip(const std::filesystem::path& path, double seconds, int width, int height,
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

// A medium whose reading stalls: a pipe at the path, whose writing end the
// test holds. It is given the start of a clip and then nothing, so that a
// player's source thread reads that and then waits in read() until the test
// lets go (Release) or the object goes, with the pipe.
class StalledMedium {
public:
    StalledMedium(const std::filesystem::path& path, const std::filesystem::path& clip);
    ~StalledMedium();
    StalledMedium(const StalledMedium&) = delete;
    StalledMedium& operator=(const StalledMedium&) = delete;

    bool Ready() const { return m_writer >= 0; }
    const std::filesystem::path& Path() const { return m_path; }
    // A thread of the process (0: this one) waits in read() on the pipe (its
    // system call as /proc shows it: number 0, the first argument a
    // descriptor of the pipe other than the test's).
    bool ReadBlocks(int pid = 0) const;
    // Waits (polling, at most 30 s) until ReadBlocks holds.
    bool AwaitBlockedRead() const;
    // The end of the data: a blocked read returns.
    void Release();

private:
    std::filesystem::path m_path;
    int m_writer = -1;
};

// Runs the call, which is not to wait for the media's blocked readers; a
// watchdog lets every one of them go after 20 s should it wait all the
// same, so that the test fails rather than hangs. True when the call
// returned with every reader still blocked.
bool ReturnsWhileBlocked(const std::vector<StalledMedium*>& media, const std::function<void()>& call);

// Waits in real time, at most a minute, until every pipeline handed to the
// tear-down threads is freed.
bool TearDownsEnd();

} // namespace QvTest
