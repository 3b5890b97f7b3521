// The monitors and wallpaper back-ends that picture export runs with.
#include "Common/render/ImageExporter.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Utils/Log.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <sstream>

namespace QvCommon {

// Opens the display named by m_display, or the default display when it is empty, and returns the
// pixel size of each active CRTC. It returns an empty list when the display, the RandR extension
// or the screen resources cannot be had; the deleters release each handle on every return.
std::vector<SIZE> XRandrDesktop::GetMonitorSizes()
{
    const std::unique_ptr<Display, int (*)(Display*)> display(
        XOpenDisplay(m_display.empty() ? nullptr : m_display.c_str()), XCloseDisplay);
    if (!display) return {};
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase)) return {};
    const std::unique_ptr<XRRScreenResources, void (*)(XRRScreenResources*)> resources(
        XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get())), XRRFreeScreenResources);
    if (!resources) return {};
    std::vector<SIZE> sizes;
    for (int i = 0; i < resources->ncrtc; ++i) {
        const std::unique_ptr<XRRCrtcInfo, void (*)(XRRCrtcInfo*)> crtc(
            XRRGetCrtcInfo(display.get(), resources.get(), resources->crtcs[i]), XRRFreeCrtcInfo);
        // A CRTC without a mode or output drives no monitor.
        if (!crtc || crtc->mode == None || crtc->noutput == 0) continue;
        sizes.push_back(SIZE{static_cast<LONG>(crtc->width), static_cast<LONG>(crtc->height)});
    }
    return sizes;
}

namespace {

constexpr LPCWSTR kDesktopSection = L"Desktop";

// A key missing from the Desktop section reads as an empty string.
std::wstring ReadText(LPCWSTR key, LPCWSTR iniPath)
{
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(kDesktopSection, key, L"", buffer, static_cast<DWORD>(std::size(buffer)), iniPath);
    return buffer;
}

} // namespace

// The X screen is used only when it reports at least one monitor. Otherwise ScreenWidth and
// ScreenHeight from the ini file give a headless desktop of that size, and a desktop with no size
// when either is missing or not positive.
std::unique_ptr<IDesktop> CreateExportDesktop(LPCWSTR iniPath)
{
    auto screen = std::make_unique<XRandrDesktop>();
    if (!screen->GetMonitorSizes().empty()) return screen;
    // A missing key reads as 0, so ScreenWidth=1920 with no ScreenHeight gives the sizeless
    // desktop.
    const auto width = static_cast<LONG>(GetPrivateProfileIntW(kDesktopSection, L"ScreenWidth", 0, iniPath));
    const auto height = static_cast<LONG>(GetPrivateProfileIntW(kDesktopSection, L"ScreenHeight", 0, iniPath));
    if (width > 0 && height > 0) return std::make_unique<HeadlessDesktop>(SIZE{width, height});
    return std::make_unique<HeadlessDesktop>(std::nullopt);
}

// Any Wallpaper value other than gnome or command, including a missing one, leaves the wallpaper
// unchanged through NullWallpaper.
std::unique_ptr<IWallpaper> CreateWallpaper(LPCWSTR iniPath, const std::string& slideshowXmlPath)
{
    const std::wstring kind = ReadText(L"Wallpaper", iniPath);
    if (kind == L"gnome") return std::make_unique<GnomeWallpaper>(slideshowXmlPath);
    if (kind == L"command") {
        // The command is split on whitespace with no quoting: "feh --bg-fill" gives program feh
        // and the single argument --bg-fill, and a path containing spaces becomes several words.
        std::istringstream words(QvPlatform::WideToUtf8(ReadText(L"WallpaperCommand", iniPath)));
        std::vector<std::string> arguments;
        for (std::string word; words >> word;)
            arguments.push_back(word);
        if (!arguments.empty()) {
            std::string program = arguments.front();
            arguments.erase(arguments.begin());
            return std::make_unique<CommandWallpaper>(std::move(program), std::move(arguments));
        }
        if (g_pLog) g_pLog->Printf("[Desktop] Wallpaper is \"command\" without a WallpaperCommand: wallpaper unchanged");
    }
    return std::make_unique<NullWallpaper>();
}

} // namespace QvCommon
