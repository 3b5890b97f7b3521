#pragma once
// What the smart-card watcher's tests share, over a fake card source or a
// real daemon: a message window that records the WM_CLOSE the watcher
// posts, and the program log in a file of the test.
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace QvLumivueTest {

class SmartCardWatcherTest : public QvTest::MessageWindowTest {
protected:
    void SetUp() override
    {
        MessageWindowTest::SetUp();
        m_log = m_dir / "QvSs.log";
        m_previousLog = std::exchange(g_pLog, QvUtils::CreateLog(m_log.c_str(), false, 0xFFFFFFFF));
        g_pLog->SetTimestamps(false);
        m_window = Window();
    }

    void TearDown() override
    {
        delete std::exchange(g_pLog, m_previousLog);
        MessageWindowTest::TearDown();
    }

    // The WM_CLOSE messages posted to the window so far.
    int Closes()
    {
        QvTest::PumpWaiting();
        for (const auto& r : QvTest::MessageRecorder::Instance().Taken())
            if (r.window == m_window && r.message == WM_CLOSE) ++m_closes;
        return m_closes;
    }

    // The log written so far; the program logs on into a fresh log.
    std::string Log()
    {
        delete std::exchange(g_pLog, QvUtils::CreateLog(nullptr, false, 0));
        return QvTest::ReadFile(m_log);
    }

    QvTest::TempDir m_dir;
    std::filesystem::path m_log;
    QvUtils::ILog* m_previousLog = nullptr;
    HWND m_window = nullptr;
    int m_closes = 0;
};

} // namespace QvLumivueTest
