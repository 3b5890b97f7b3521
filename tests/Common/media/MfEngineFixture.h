// What the engine tests share: clips written once per program, slide
// objects with a media part, a parent window of the recording class, and a
// pump that runs the thread's messages until what a test waits for came.
#pragma once

#include "Common/media/PlayMultiMedia.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/logic/Values.h"
#include "ObjectTestSupport.h"
#include "Platform/Media/Runtime.h"
#include "Platform/Win/Messages.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QvTest {

// The clips, written once per test program.
struct MediaClips {
    TempDir folder;
    std::wstring red2s, short05, wide43, tone, text, missing;
    bool ready = false;

    static MediaClips& Get()
    {
        static MediaClips clips;
        return clips;
    }

private:
    MediaClips()
    {
        red2s = (folder / "red.ogg").wstring();
        short05 = (folder / "short.ogg").wstring();
        wide43 = (folder / "four-three.ogg").wstring();
        tone = (folder / "tone.wav").wstring();
        text = (folder / "text.mp4").wstring();
        missing = (folder / "missing.ogg").wstring();
        std::ofstream(folder / "text.mp4") << "this is no video\n";
        ready = WriteOggClip(folder / "red.ogg", 2.0) && WriteOggClip(folder / "short.ogg", 0.5) &&
                WriteOggClip(folder / "four-three.ogg", 2.0, 320, 240, "red") && WriteWavTone(folder / "tone.wav", 1.0);
    }
};

inline std::unique_ptr<QvCommon::Object> MediaObject(const std::wstring& source, int event, RECT rect = {100, 50, 420, 290})
{
    auto content = std::make_shared<QvLib::ContentObjectMedia>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(source.c_str())));
    content->SetEventKind(event);
    auto object = std::make_unique<QvCommon::Object>();
    object->SetMediaPart(std::make_unique<MediaPart>(content));
    Place(*object, rect.left, rect.top, rect.right, rect.bottom);
    return object;
}

inline QvLib::ContentObjectMedia& ContentOf(QvCommon::Object& object) { return *object.GetMediaPart()->GetContent(); }

// Runs the thread's messages until done holds; a bound of real time keeps a
// faulty build from hanging. A thread timer wakes the wait now and then.
inline bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30))
{
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    const auto end = std::chrono::steady_clock::now() + bound;
    bool reached = done();
    MSG msg;
    while (!reached && std::chrono::steady_clock::now() < end && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
        reached = done();
    }
    KillTimer(nullptr, timer);
    return reached;
}

// The notifications a window received, in order.
class Notices {
public:
    explicit Notices(HWND window) : m_window(window) {}
    const std::vector<Received>& All()
    {
        for (const Received& r : MessageRecorder::Instance().Taken())
            if (r.window == m_window) m_seen.push_back(r);
        return m_seen;
    }
    std::size_t Count(UINT message, WPARAM wParam)
    {
        std::size_t count = 0;
        for (const Received& r : All())
            if (r.message == message && r.wParam == wParam) ++count;
        return count;
    }

private:
    HWND m_window;
    std::vector<Received> m_seen;
};

} // namespace QvTest
