// A message window of the recording class standing in for the main window
// (Process().mainWindow) for its lifetime, with the hook not suspended: the
// desktop services post to it as to the screensaver's window.
#pragma once

#include "Lumivue/StartUp.h"
#include "support/MessageWindowFixture.h"

namespace QvLumivueTest {

class StandInMainWindow {
public:
    StandInMainWindow()
    {
        QvTest::MessageRecorder::Register();
        window = QvTest::CreateMessageWindow();
        QvLumivue::Process().mainWindow = window;
        QvLumivue::Process().hookSuspended = false;
    }
    ~StandInMainWindow()
    {
        QvLumivue::Process().mainWindow = nullptr;
        QvLumivue::Process().hookSuspended = false;
        DestroyWindow(window);
        QvTest::MessageRecorder::Instance().Reset();
    }
    StandInMainWindow(const StandInMainWindow&) = delete;
    StandInMainWindow& operator=(const StandInMainWindow&) = delete;

    HWND window = nullptr;
};

} // namespace QvLumivueTest
