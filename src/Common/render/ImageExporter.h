// Exported slide pictures: every slide marked as a lock-screen or desktop
// picture is drawn on a worker thread, at the size of the largest monitor,
// into a JPEG file of its output's folder; the desktop is pointed at the
// desktop folder through a wallpaper back-end and the lock screen through
// the per-user registry. The export works on its own deep copy of the
// channel and its own renderer, imaging utility, geometry and coordinates,
// so nothing it touches is shared with the player's window.
#pragma once

#include "Lib/model/ChannelModel.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvLib {
class DynamicCoordinateManager;
class IFunctionProcessor;
class ISlideWindowInfo;
} // namespace QvLib

namespace QvCommon {

class Direct2DRenderer;
class Slide;

// The monitors the pictures are made for.
class IDesktop {
public:
    // The pixel size of every monitor that could be read.
    virtual std::vector<SIZE> GetMonitorSizes() = 0;
    virtual ~IDesktop() = default;
};

// A desktop without a display to ask: one monitor of the configured size, or
// none when no size is configured.
class HeadlessDesktop final : public IDesktop {
public:
    explicit HeadlessDesktop(std::optional<SIZE> size) : m_size(size) {}
    std::vector<SIZE> GetMonitorSizes() override;

private:
    std::optional<SIZE> m_size;
};

// The monitors of an X display as its RandR extension reports them: every
// active CRTC's size. The display is opened for each query, so the export
// thread shares no connection with the window's thread. None when the
// display cannot be opened.
class XRandrDesktop final : public IDesktop {
public:
    // An empty name is the display of $DISPLAY.
    explicit XRandrDesktop(std::string display = {}) : m_display(std::move(display)) {}
    std::vector<SIZE> GetMonitorSizes() override;

private:
    std::string m_display;
};

// Shows a folder of pictures as the desktop's slideshow.
class IWallpaper {
public:
    // The folder the slideshow shows now; empty when unknown, so that it is
    // set again.
    virtual std::wstring GetSlideshowFolder() = 0;
    virtual bool SetSlideshowFolder(const std::wstring& folder) = 0;
    // Shows a current picture at once after the pictures changed.
    virtual bool AdvanceSlideshow() = 0;
    virtual ~IWallpaper() = default;
};

// The default: touches nothing, remembers what it was asked.
class NullWallpaper final : public IWallpaper {
public:
    std::wstring GetSlideshowFolder() override;
    bool SetSlideshowFolder(const std::wstring& folder) override;
    bool AdvanceSlideshow() override;

    std::vector<std::wstring> FoldersSet() const;
    int AdvanceCount() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_folders;
    int m_advances = 0;
};

// How long a program of a wallpaper back-end may run before it is ended
// (and logged): setting the desktop takes a moment.
inline constexpr DWORD kWallpaperProgramLimitMs = 15000;

// A configured program, started with its arguments and the desktop folder
// (its native path) as the last one (never through a shell) whenever the
// slideshow is set or its pictures changed.
class CommandWallpaper final : public IWallpaper {
public:
    CommandWallpaper(std::string program, std::vector<std::string> arguments);
    std::wstring GetSlideshowFolder() override { return {}; }
    bool SetSlideshowFolder(const std::wstring& folder) override;
    bool AdvanceSlideshow() override;

private:
    bool Run();

    std::string m_program;
    std::vector<std::string> m_arguments;
    std::mutex m_lock;
    std::wstring m_folder;
};

// The GNOME desktop: a slideshow description (XML) listing the folder's
// pictures, kept outside the export folders, given to the desktop through
// gsettings.
class GnomeWallpaper final : public IWallpaper {
public:
    // xmlPath: where the slideshow description is written; gsettings: the
    // program to start (a bare name is looked up in PATH).
    explicit GnomeWallpaper(std::string xmlPath, std::string gsettings = "gsettings");
    std::wstring GetSlideshowFolder() override { return {}; }
    bool SetSlideshowFolder(const std::wstring& folder) override;
    bool AdvanceSlideshow() override;

private:
    bool WriteSlideshow();

    std::string m_xmlPath;
    std::string m_gsettings;
    std::mutex m_lock;
    std::wstring m_folder;
};

// The desktop the exporter asks for monitor sizes: the X display's when one
// can be opened, else a headless one of the size in Quorvan.ini
// [Desktop] ScreenWidth and ScreenHeight (none unless both are positive).
std::unique_ptr<IDesktop> CreateExportDesktop(LPCWSTR iniPath);
// The wallpaper back-end of Quorvan.ini [Desktop] Wallpaper: "gnome" (its
// slideshow description written to slideshowXmlPath), "command" (the program
// and arguments of WallpaperCommand, split at blanks), else the null one.
std::unique_ptr<IWallpaper> CreateWallpaper(LPCWSTR iniPath, const std::string& slideshowXmlPath);

// The file name of a slide's picture: the slide name with every character a
// file name cannot hold safely ('/', '\', ':', control characters) replaced
// by '_', and "", "." and ".." made "_", followed by ".jpg". Never a path.
std::wstring PictureFileName(const CStringW& slideName);

// The name of the list of pictures the exporter wrote into a folder; only
// files listed there are ever deleted.
inline constexpr wchar_t kExportManifestName[] = L".exported-pictures";

class ImageExporter {
public:
    // Neither is owned; both must outlive the exporter. The settings are only
    // read, from the export thread too.
    ImageExporter(const QvUtils::PlayerSettingsManager* settings, IDesktop* desktop, IWallpaper* wallpaper);
    ~ImageExporter();
    ImageExporter(const ImageExporter&) = delete;
    ImageExporter& operator=(const ImageExporter&) = delete;

    // Points the desktop slideshow at the desktop folder unless it shows it
    // already; only with desktop pictures enabled. The back-end runs on a
    // thread of its own (its programs each have kWallpaperProgramLimitMs),
    // so this returns at once; Wait and Stop wait for it.
    void ConfigureDesktop();
    // Enables the lock-screen slideshow in the per-user registry and points
    // it at the lock-screen folder; only with lock-screen pictures enabled.
    void ConfigureLockScreen();

    // Starts exporting a deep copy of the channel. False, and nothing done,
    // when stopped or while an export runs: that channel is exported only at
    // a later start.
    bool Start(const ChannelModel& channel);
    // No further export starts; a running one is finished first.
    void Stop();
    // Waits for a running export and a desktop configuration to finish.
    void Wait();

    // For an output that is switched off: deletes the pictures an exporter
    // wrote into the folder and their list, then the folder when nothing
    // else is left in it. Nothing else in it is touched.
    static void RemoveExportedPictures(const std::wstring& folder);

    // The lock-screen slideshow's folder as the registry keeps it: the
    // folder's path in UTF-8, base64-encoded.
    static std::string EncodeSlideshowFolder(const std::wstring& folder);

private:
    void ExportImagesFromChannel();
    void ExportSlideImage(const std::wstring& folder, const std::shared_ptr<Slide>& slide,
                          QvLib::IFunctionProcessor& processor, QvLib::DynamicCoordinateManager& coordinates,
                          Direct2DRenderer& renderer, QvLib::ISlideWindowInfo& window, const RECT& picture);
    // Deletes the pictures this exporter wrote into the folder that are not
    // kept, then lists the kept ones that exist; no other file is touched.
    static void RemoveStaleImages(const std::wstring& folder, const std::set<std::wstring>& keep);

    const QvUtils::PlayerSettingsManager* m_settings;
    IDesktop* m_desktop;
    IWallpaper* m_wallpaper;
    std::mutex m_wallpaperLock; // one back-end call at a time
    std::thread m_desktopThread;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::unique_ptr<ChannelModel> m_channel;
    bool m_stopped = false;
};

} // namespace QvCommon
