// The Screensaver page's warning that the monitor goes off before the
// screensaver starts.
#include "Lumivue/PlayerPages.h"

#include <gtest/gtest.h>

namespace {

// The format takes the screensaver's minutes first, then the monitor's.
const std::wstring kFormat = L"In order to be visible, the screensaver timeout (currently %d minutes) should be less "
                             L"than the monitor power down time (currently %d minutes)!";

TEST(MonitorTimeoutWarning, ShownOnMainsWhenTheScreensaverComesAfterTheMonitorGoesOff)
{
    using T = QvLumivue::DesktopTimeouts;
    // On mains power, with the monitor off after 600 seconds and the screensaver after 900, the
    // warning reads 15 and 10 minutes.
    EXPECT_EQ(QvLumivue::MonitorTimeoutWarning(kFormat, T{false, 600, 900}),
              L"In order to be visible, the screensaver timeout (currently 15 minutes) should be less than the "
              L"monitor power down time (currently 10 minutes)!");
    struct Case {
        const char* what;
        T timeouts;
    };
    // Each of these stays silent: batteries, a monitor that never goes off (0), a screensaver no
    // later than the monitor, or an unknown timeout.
    const Case silent[] = {
        {"on batteries", T{true, 600, 900}},
        {"monitor never off", T{false, 0, 900}},
        {"screensaver first", T{false, 900, 600}},
        {"equal", T{false, 600, 600}},
        {"monitor unknown", T{false, std::nullopt, 900}},
        {"screensaver unknown", T{false, 600, std::nullopt}},
    };
    for (const Case& c : silent) EXPECT_EQ(QvLumivue::MonitorTimeoutWarning(kFormat, c.timeouts), std::nullopt) << c.what;
}

} // namespace
