// The DirectShow and WMP engine tests: slide objects with a media part, the
// clips they play, and a main window whose notices the test takes off the
// queue itself: it records each QV_DIRECTSHOW_NOTIFICATION and hands it back
// to the engine's IsFinished as the main window would.
#pragma once

#include "Common/media/PlayMultiMedia.h"
#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ShapedObject.h"
#include "ObjectTestSupport.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/Runtime.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QvTest {

struct MediaFields {
    std::wstring source;
    std::int32_t event = QvCommon::kMediaPlayOnce;
    bool wmp = false;
    bool alwaysMuted = false;
    double start = 0;
    double end = 0;
};

// A laid-out object at (100, 50, 420, 290) with the media part.
inline std::unique_ptr<QvCommon::Object> MakeMediaObject(const MediaFields& fields)
{
    auto content = std::make_shared<QvLib::ContentObjectMedia>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(fields.source.c_str())));
    content->SetEventKind(fields.event);
    content->SetMediaFlag1(fields.wmp);
    content->SetMediaFlag2(fields.alwaysMuted);
    content->SetTimes(fields.start, fields.end);
    auto object = std::make_unique<QvCommon::Object>();
    object->SetMediaPart(std::make_unique<MediaPart>(content));
    Place(*object, 100, 50, 420, 290);
    return object;
}

struct Notice {
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Notice&) const = default;
};

class MediaEngineTest : public MessageWindowTest {
protected:
    static void SetUpTestSuite()
    {
        s_media = new SuiteMedia;
        s_ready = s_media->Ready() && WriteOggClip(FourThree(), 1.0, 320, 240, "smpte");
        WriteFile(Text(), "this is not a video\n");
    }
    static void TearDownTestSuite()
    {
        delete s_media;
        s_media = nullptr;
    }
    void SetUp() override
    {
        MessageWindowTest::SetUp();
        ASSERT_TRUE(s_ready) << "GStreamer could not write the test media";
        // The media windows are children of the main window; every window
        // of the test is a fake one of the main window's rectangle.
        m_window = SizedWindow(RECT{0, 0, 640, 480});
    }
    void TearDown() override
    {
        m_engine.reset();
        m_objects.clear();
        MessageWindowTest::TearDown();
    }

    static std::filesystem::path Clip() { return s_media->Clip(); }
    static std::filesystem::path ShortClip() { return s_media->ShortClip(); }
    static std::filesystem::path Tone() { return s_media->Tone(); }
    static std::filesystem::path FourThree() { return *s_media / "smpte.ogg"; }
    static std::filesystem::path Text() { return *s_media / "text.mp4"; }
    static std::filesystem::path Missing() { return *s_media / "missing.ogg"; }

    QvCommon::Object& Medium(const MediaFields& fields)
    {
        m_objects.push_back(MakeMediaObject(fields));
        return *m_objects.back();
    }
    void Play(const MediaFields& fields) { m_engine->Play(m_window, &Medium(fields)); }

    // Takes the queue's messages until done() holds after one. Each notice
    // is recorded; with handBack it goes to IsFinished, whose answer is
    // recorded too. Other messages are dispatched.
    void RunUntil(const std::function<bool()>& done, bool handBack = true)
    {
        MSG msg;
        while (!done() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != QvCommon::QV_DIRECTSHOW_NOTIFICATION) {
                DispatchMessageW(&msg);
                continue;
            }
            m_notices.push_back({msg.wParam, msg.lParam});
            if (handBack) m_answers.push_back(m_engine->IsFinished(m_window, msg.wParam, msg.lParam));
        }
    }
    // Moves the clock on by the checks of a monitor, taking what is due
    // after each; notices are recorded, not handed back.
    void Checks(int count, std::chrono::milliseconds interval = std::chrono::milliseconds(500))
    {
        for (int i = 0; i < count; ++i) {
            m_clock.Advance(interval);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == QvCommon::QV_DIRECTSHOW_NOTIFICATION)
                    m_notices.push_back({msg.wParam, msg.lParam});
                else
                    DispatchMessageW(&msg);
            }
        }
    }
    // The notices waiting now, taken off the queue without handing them on.
    std::vector<Notice> TakeWaitingNotices()
    {
        std::vector<Notice> taken;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, QvCommon::QV_DIRECTSHOW_NOTIFICATION,
                            QvCommon::QV_DIRECTSHOW_NOTIFICATION, PM_REMOVE))
            taken.push_back({msg.wParam, msg.lParam});
        return taken;
    }

    HWND m_window = nullptr;
    std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> m_engine;
    std::vector<std::unique_ptr<QvCommon::Object>> m_objects;
    std::vector<Notice> m_notices;
    std::vector<bool> m_answers;
    static inline SuiteMedia* s_media = nullptr;
    static inline bool s_ready = false;
};

} // namespace QvTest
