// A notification area of the test on the display (the system tray protocol
// and XEmbed, as a desktop panel offers them): it owns the tray selection of
// the screen, takes the first icon that asks to dock into a window of its
// own at the screen's top left corner, and clicks the icon as a user does.
#pragma once

struct _XDisplay; // Xlib's Display

namespace QvTest {

class TrayHost {
public:
    // Owns the selection and announces it; the icon docks once a program
    // shows one.
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Waits, bounded, for an icon to dock and to be shown; false when none
    // came.
    bool AwaitIcon();
    // Presses and releases the right button on the icon (XTest).
    void RightClick() const;

private:
    struct _XDisplay* m_display;
    unsigned long m_host = 0;
    unsigned long m_icon = 0;
};

} // namespace QvTest
