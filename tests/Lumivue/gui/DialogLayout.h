// How a dialog (or a property sheet's page) is laid out on the screen, as
// its controls' allocations show it: the faults a person would see, and a
// picture of it to look at.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace QvTest {

// One line per fault of the dialog's shown controls, none when the layout is
// sound: every control takes exactly the rectangle its control table gives
// it (a text that needs more room makes its control larger: a label that
// wraps onto the next row, a check box running past its frame), lies inside
// the dialog and inside the frame of the group box it starts in (below the
// frame's title), and overlaps no other control; group boxes overlap no
// other group box. Drawings laid over the page without being controls (the
// About page's logo) are not controls.
std::vector<std::string> DialogLayoutFaults(HWND dialog);

// The window that shows the dialog, drawn into a PNG file.
bool SaveDialogPicture(HWND dialog, const std::filesystem::path& file);

// The folder for pictures to look at ($QV_SCREENSHOTS), or none.
std::filesystem::path ScreenshotFolder();

// GTK lays text out at the resolution (dots per inch) while the object
// lives; the previous setting comes back after.
class ScreenResolution {
public:
    explicit ScreenResolution(int dpi);
    ~ScreenResolution();
    ScreenResolution(const ScreenResolution&) = delete;
    ScreenResolution& operator=(const ScreenResolution&) = delete;

private:
    int m_previous = -1;
};

} // namespace QvTest
