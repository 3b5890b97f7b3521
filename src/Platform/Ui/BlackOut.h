// Black windows over every monitor but the primary one, behind a
// screensaver that shows on the primary monitor only. They live as long as
// the object: the screensaver window keeps it and drops it when it goes.
#pragma once

#include "Platform/Ui/Monitors.h"

#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace QvPlatform {

class BlackOut {
public:
    // Covers the monitors that are not primary; without a primary one marked,
    // the first counts as primary. GTK must be initialised.
    explicit BlackOut(const std::vector<MonitorArea>& monitors);
    ~BlackOut();
    BlackOut(const BlackOut&) = delete;
    BlackOut& operator=(const BlackOut&) = delete;

    const std::vector<GtkWidget*>& Windows() const { return m_windows; }

private:
    std::vector<GtkWidget*> m_windows;
};

} // namespace QvPlatform
