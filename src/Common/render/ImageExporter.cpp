/*
 * Draws each slide marked as a lock-screen or desktop picture into a JPEG in its output's folder,
 * on a worker thread, and points the desktop and lock screen at those folders. Start copies the
 * channel and runs ExportImagesFromChannel, which sizes one reused Canvas to the largest monitor,
 * renders each marked slide through ExportSlideImage, asks the wallpaper back-end to advance, and
 * then prunes old pictures through RemoveStaleImages and a per-folder manifest. ConfigureDesktop
 * runs the back-end on its own thread, while ConfigureLockScreen writes registry values directly.
 * m_wallpaperLock keeps export and configuration calls to the back-end one at a time. Stop and the
 * destructor join both threads before the channel copy and canvas are released.
 */
#include "Common/render/ImageExporter.h"

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/MediaMetadata.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WicUtility.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Gfx/JpegWriter.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Process.h"
#include "Platform/System/Sync.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Handle.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace QvCommon {
namespace {

// The kinds of output the function processor tells conditions about.
constexpr int kDeviceLockScreen = 4;
constexpr int kDeviceDesktop = 5;

constexpr wchar_t kLockScreenKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Lock Screen";

// Sends wallpaper and lock-screen messages to the shared log under their own flag; without a log,
// nothing happens.
template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_WALLPAPER_LOCK_SCREEN, format, args...);
}

// Logs a failed step with its code under the error flag.
void LogFailure(const char* what, DWORD code)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ERROR, "%s Failed: %d", what, static_cast<int>(code));
}

// An empty path gives no native path at all; otherwise the result is whatever NativePath makes of
// it.
std::optional<std::string> Native(const std::wstring& path)
{
    if (path.empty()) return std::nullopt;
    return QvPlatform::NativePath(path);
}

// Starts the program and waits for it, at most kWallpaperProgramLimitMs (a
// program that hangs, such as gsettings on a stuck bus, is ended then and
// logged); true when it ran and exited with 0.
bool RunProgram(const std::string& program, std::vector<std::string> arguments)
{
    QvPlatform::ProcessStart start;
    start.program = program;
    start.arguments = std::move(arguments);
    // The program is started from the argument list, so blanks or quotes in the folder need no
    // escaping.
    HANDLE process = QvPlatform::StartProcess(start);
    if (!process) {
        Log("Wallpaper: cannot start %s (%u)", program.c_str(), GetLastError());
        return false;
    }
    // A timeout or failed wait both count as a hang: the process is ended, its handle closed, and
    // false returned.
    if (WaitForSingleObject(process, kWallpaperProgramLimitMs) != WAIT_OBJECT_0) {
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_ERROR, "Wallpaper: %s did not end within %u seconds and was ended",
                           program.c_str(), kWallpaperProgramLimitMs / 1000);
        TerminateProcess(process, 1);
        CloseHandle(process);
        return false;
    }
    // Starts non-zero so that only an exit code actually read as 0 counts as success.
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (code != 0) Log("Wallpaper: %s ended with %u", program.c_str(), code);
    return code == 0;
}

// Only &, < and > are escaped, enough for element text, where quotes need none: "a&b" becomes
// "a&amp;b".
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A folder without a manifest opens no stream and gives an empty set, so nothing in it is deleted.
std::set<std::wstring> ReadManifest(const std::filesystem::path& folder)
{
    std::set<std::wstring> names;
    std::ifstream in(folder / kExportManifestName);
    for (std::string line; std::getline(in, line);) {
        std::wstring name = QvPlatform::Utf8ToWide(line);
        // A hand-edited line naming anything but a picture of ours is ignored.
        if (!name.empty() && name == PictureFileName(CStringW(name.substr(0, name.size() - 4).c_str())))
            names.insert(std::move(name));
    }
    return names;
}

} // namespace

// ---- desktops and wallpapers --------------------------------------------------------

std::vector<SIZE> HeadlessDesktop::GetMonitorSizes()
{
    // No configured size means no monitor, which makes the export stop before drawing.
    if (!m_size) return {};
    return {*m_size};
}

std::wstring NullWallpaper::GetSlideshowFolder()
{
    // The most recent folder set, so a second request for the same folder is skipped by
    // ConfigureDesktop.
    std::lock_guard guard(m_lock);
    return m_folders.empty() ? std::wstring() : m_folders.back();
}

bool NullWallpaper::SetSlideshowFolder(const std::wstring& folder)
{
    std::lock_guard guard(m_lock);
    // Every call is recorded, repeats included, for FoldersSet to report in order.
    m_folders.push_back(folder);
    return true;
}

bool NullWallpaper::AdvanceSlideshow()
{
    std::lock_guard guard(m_lock);
    ++m_advances;
    return true;
}

std::vector<std::wstring> NullWallpaper::FoldersSet() const
{
    std::lock_guard guard(m_lock);
    return m_folders;
}

int NullWallpaper::AdvanceCount() const
{
    std::lock_guard guard(m_lock);
    return m_advances;
}

CommandWallpaper::CommandWallpaper(std::string program, std::vector<std::string> arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

// The folder is stored under the lock, then the lock is released before the program runs, so a
// slow program never blocks another thread setting the folder.
bool CommandWallpaper::SetSlideshowFolder(const std::wstring& folder)
{
    {
        std::lock_guard guard(m_lock);
        m_folder = folder;
    }
    return Run();
}

bool CommandWallpaper::AdvanceSlideshow() { return Run(); }

// Each run passes the last folder set; before any SetSlideshowFolder the folder is empty and Run
// fails without starting anything.
bool CommandWallpaper::Run()
{
    std::optional<std::string> folder;
    {
        std::lock_guard guard(m_lock);
        folder = Native(m_folder);
    }
    // The folder as this file system spells it, as the program must find it
    // (the settings build it the Windows way).
    if (!folder) return false;
    // The configured arguments are copied so the folder is appended per run and never accumulates
    // in m_arguments.
    std::vector<std::string> arguments = m_arguments;
    arguments.push_back(*folder);
    return RunProgram(m_program, std::move(arguments));
}

GnomeWallpaper::GnomeWallpaper(std::string xmlPath, std::string gsettings)
    : m_xmlPath(std::move(xmlPath)), m_gsettings(std::move(gsettings))
{
}

bool GnomeWallpaper::SetSlideshowFolder(const std::wstring& folder)
{
    {
        std::lock_guard guard(m_lock);
        m_folder = folder;
    }
    // The description must exist before the desktop is pointed at it.
    if (!WriteSlideshow()) return false;
    const std::string uri = "file://" + m_xmlPath;
    // The three settings are applied in order and stop at the first failing program, thanks to &&.
    return RunProgram(m_gsettings, {"set", "org.gnome.desktop.background", "picture-options", "stretched"}) &&
           RunProgram(m_gsettings, {"set", "org.gnome.desktop.background", "picture-uri", uri}) &&
           RunProgram(m_gsettings, {"set", "org.gnome.desktop.background", "picture-uri-dark", uri});
}

// The desktop reads the description again when it changes.
bool GnomeWallpaper::AdvanceSlideshow() { return WriteSlideshow(); }

bool GnomeWallpaper::WriteSlideshow()
{
    std::optional<std::string> folder;
    {
        std::lock_guard guard(m_lock);
        folder = Native(m_folder);
    }
    // Only files named exactly ".jpg" in the folder itself are listed; an unreadable folder lists
    // none and an empty slideshow is still written.
    if (!folder) return false;
    std::vector<std::string> pictures;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".jpg") pictures.push_back(entry.path());
    }
    // Sorting by full path gives a stable order by file name, so "a.jpg" shows before "b.jpg" each
    // time.
    std::sort(pictures.begin(), pictures.end());
    // A new picture every 60 seconds, no shuffle, shown stretched.
    std::ostringstream xml;
    xml << "<background>\n";
    for (const std::string& picture : pictures)
        xml << "  <static><duration>60.0</duration><file>" << XmlEscape(picture) << "</file></static>\n";
    xml << "</background>\n";
    const bool written = QvPlatform::WriteFileAtomic(m_xmlPath, xml.str());
    if (!written) Log("Wallpaper: cannot write %s", m_xmlPath.c_str());
    return written;
}

// ---- file names ----------------------------------------------------------------------

std::wstring PictureFileName(const CStringW& slideName)
{
    // Each character is checked alone, so "Sales: Q1/Q2" becomes "Sales_ Q1_Q2.jpg" and "."
    // becomes "_.jpg".
    std::wstring name(slideName.GetString());
    for (wchar_t& c : name) {
        if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F) c = L'_';
    }
    if (name.empty() || name == L"." || name == L"..") name = L"_";
    return name + L".jpg";
}

// ---- the exporter --------------------------------------------------------------------

struct ImageExporter::Canvas {
    // Kept across exports so a renderer is only rebuilt when the largest monitor's size changes.
    LONG width = 0;
    LONG height = 0;
    std::unique_ptr<Direct2DRenderer> renderer;
    QvGfx::JpegEncoder jpeg;
};

ImageExporter::ImageExporter(const QvUtils::PlayerSettingsManager* settings, IDesktop* desktop, IWallpaper* wallpaper)
    : m_settings(settings), m_desktop(desktop), m_wallpaper(wallpaper)
{
}

// Stop joins both threads, which capture this, before any member is destroyed.
ImageExporter::~ImageExporter() { Stop(); }

ImageExporter::Canvas* ImageExporter::CanvasOfSize(LONG width, LONG height)
{
    // Same size reuses the renderer and encoder; any other size drops the old canvas before
    // building a new one.
    if (m_canvas && m_canvas->width == width && m_canvas->height == height) return m_canvas.get();
    m_canvas.reset();
    auto canvas = std::make_unique<Canvas>();
    canvas->width = width;
    canvas->height = height;
    auto images = std::make_unique<D2DImageRenderer>();
    // One still frame per picture, so GIFs are drawn without animation.
    images->SetAnimatedGifsEnabled(false);
    canvas->renderer = std::make_unique<Direct2DRenderer>(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                                          96.0F, std::move(images),
                                                          std::make_unique<D2DTextRenderer>());
    // A picture renderer makes its target only once it has an imaging
    // utility; each export gives it its own.
    WicUtility wic;
    // The utility lives only in this call, so the pointer is cleared right after Initialize to
    // leave no dangling reference.
    canvas->renderer->SetWicUtility(&wic);
    const HRESULT started = canvas->renderer->Initialize();
    canvas->renderer->SetWicUtility(nullptr);
    // On failure m_canvas stays empty, so the next export tries to build it again.
    if (FAILED(started)) {
        Log("ImageExporter::ExportImagesFromChannel:the renderer cannot start, nothing exported");
        return nullptr;
    }
    m_canvas = std::move(canvas);
    return m_canvas.get();
}

bool ImageExporter::Start(const ChannelModel& channel)
{
    // After Stop no export ever starts again.
    if (m_stopped) return false;
    // A finished thread that was never joined is joined here before the next one is made; a
    // running one refuses the new start.
    if (m_thread.joinable()) {
        if (m_running) return false;
        m_thread.join();
    }
    // The copy shares no cache with the player's channel.
    m_channel = std::make_unique<ChannelModel>(channel, nullptr);
    // Set before the thread exists so a Start right after this one already sees an export running.
    m_running = true;
    m_thread = std::thread([this] {
        ExportImagesFromChannel();
        m_running = false;
    });
    return true;
}

void ImageExporter::Wait()
{
    if (m_thread.joinable()) m_thread.join();
    // Both threads are joined, the export first and then the desktop configuration.
    if (m_desktopThread.joinable()) m_desktopThread.join();
}

void ImageExporter::Stop()
{
    // Set before waiting so a ConfigureDesktop or Start arriving meanwhile does nothing new.
    m_stopped = true;
    Wait();
    // Released only after the threads ended, since the export thread uses both the copy and the
    // canvas.
    m_channel.reset();
    m_canvas.reset();
}

void ImageExporter::ExportImagesFromChannel()
{
    if (!m_settings) {
        Log("ImageExporter::ExportImagesFromChannel:m_settingsManager is NULL");
        return;
    }
    const auto& section = m_settings->GetPlayerSectionSettings();
    // One row per output; marked is a member pointer that asks a slide whether it belongs to this
    // output.
    struct Output {
        bool enabled;
        std::wstring folder;
        int deviceKind;
        std::int32_t mode;
        bool (QvLib::CSlide::*marked)() const noexcept;
        const char* what;
    };
    const Output outputs[] = {
        {section.GetEnableLockedScreenImages(), m_settings->GetLockedScreenImagesFolder(), kDeviceLockScreen,
         kPlayListLockScreenPictures, &QvLib::CSlide::IsLockedScreenImage, "Lock Screen"},
        {section.GetEnableDesktopBackgroundImages(), m_settings->GetDesktopBackgroundImagesFolder(), kDeviceDesktop,
         kPlayListDesktopPictures, &QvLib::CSlide::IsDesktopBackgroundImage, "Desktop Background"},
    };
    // Both folders are created even when their output is off.
    for (const Output& output : outputs)
        QvUtils::CreateRecursiveDirectory(output.folder);

    LONG width = 0;
    LONG height = 0;
    // Width and height are maxima taken separately: monitors of 1920x1080 and 1280x1440 give a
    // 1920x1440 picture.
    for (const SIZE& monitor : m_desktop ? m_desktop->GetMonitorSizes() : std::vector<SIZE>()) {
        width = std::max(width, monitor.cx);
        height = std::max(height, monitor.cy);
    }
    if (width <= 0 || height <= 0) {
        Log("ImageExporter::ExportImagesFromChannel:no monitor size, nothing exported");
        m_channel.reset();
        return;
    }

    // Everything below is this export's own; the player's imaging utility
    // and renderer are never touched from here.
    WicUtility wic;
    // Sizes are probed on this thread and waited for, so every picture and video has its size when
    // coordinates are computed.
    MediaMetadata sizes([&wic](const CStringW& path) { return wic.GetImageSize(path); }, MediaProbing::Wait);
    SlideWindowInfo window;
    const RECT picture{0, 0, width, height};
    // The window is fitted once without a slide so the channel and coordinates have a geometry
    // before any slide is chosen.
    window.FitSlideToRect(picture, nullptr);
    m_channel->SetObjectsRepaintTarget(&window, nullptr);
    QvLib::DynamicCoordinateManager coordinates;
    coordinates.SetContext(&window, &sizes);
    Canvas* canvas = CanvasOfSize(width, height);
    if (!canvas) {
        m_channel.reset();
        return;
    }
    Direct2DRenderer& renderer = *canvas->renderer;
    // The renderer uses this export's utility for its whole run; it is cleared at the end because
    // wic goes out of scope.
    renderer.SetWicUtility(&wic);
    renderer.SetFontFiles(*m_channel);
    QvLib::FunctionProcessor processor;
    processor.SetChannel(m_channel.get());

    for (const Output& output : outputs) {
        // The device kind is set before the playlist is rebuilt, so the conditions evaluate for
        // this output.
        processor.SetDeviceKind(output.deviceKind);
        // Rebuilt for each output even when it is off, leaving the channel in that output's state.
        m_channel->RebuildPlayList(0, output.mode, &processor);
        if (output.enabled) {
            for (const auto& slide : m_channel->GetPlayList()) {
                // Fitted for every slide in the playlist, marked or not, before the marked check.
                window.FitSlideToRect(picture, slide.get());
                if (!((*slide).*output.marked)()) continue;
                Log("ImageExporter::ExportImagesFromChannel:Creating %s image from slide %s", output.what,
                    QvPlatform::WideToUtf8(slide->GetName().GetString()).c_str());
                // The slide's variable scope is selected before its texts reload, so the texts
                // show that slide's values.
                m_channel->SelectVariableScope(slide.get());
                slide->ReloadObjectTexts();
                ExportSlideImage(output.folder, slide, processor, coordinates, *canvas, window, picture);
            }
        }
    }
    if (section.GetEnableDesktopBackgroundImages() && m_wallpaper) {
        // Serialized with the desktop thread so an advance never interleaves with setting the
        // folder.
        const std::lock_guard lock(m_wallpaperLock);
        if (!m_wallpaper->AdvanceSlideshow()) Log("ImageExporter::ExportImagesFromChannel:AdvanceSlideshow failed");
    }

    for (const Output& output : outputs) {
        // Pictures stay for the regular slides still marked for an enabled
        // output, even when drawing one failed this time.
        std::set<std::wstring> keep;
        if (output.enabled) {
            for (const auto& slide : m_channel->GetSlides()) {
                // A slide counts only when the name lookup returns that very slide; the set holds
                // file names, so slides whose names map to the same file share one entry.
                if (((*slide).*output.marked)() && m_channel->FindRegularSlideByName(slide->GetName()) == slide)
                    keep.insert(PictureFileName(slide->GetName()));
            }
        }
        // Runs for disabled outputs too: their keep set is empty, so every picture they listed is
        // deleted.
        RemoveStaleImages(output.folder, keep);
    }
    // Cached resources are dropped and the imaging utility detached before the local wic is
    // destroyed.
    renderer.ClearResourceCaches();
    renderer.SetWicUtility(nullptr);
    m_channel.reset();
}

void ImageExporter::ExportSlideImage(const std::wstring& folder, const std::shared_ptr<Slide>& slide,
                                     QvLib::IFunctionProcessor& processor,
                                     QvLib::DynamicCoordinateManager& coordinates, Canvas& canvas,
                                     QvLib::ISlideWindowInfo& window, const RECT& picture)
{
    // The name comes from the channel: it is made a plain file name, and the
    // joined path is checked to stay in the folder all the same.
    const std::wstring path = QvUtils::CombinePathInside(folder, PictureFileName(slide->GetName()));
    // An empty joined path, or one with no native form, gives no file and the slide is skipped.
    const std::optional<std::string> native = Native(path);
    if (!native) {
        Log("ImageExporter::ExportSlideImage:no path inside the folder for slide %s",
            QvPlatform::WideToUtf8(slide->GetName().GetString()).c_str());
        return;
    }
    Direct2DRenderer& renderer = *canvas.renderer;
    // A slide without a master is drawn on its own.
    Slide* master = m_channel->GetMasterSlide(*slide);
    // The slide and its master are built with the processor set for this output before objects and
    // tickers refresh.
    slide->Build(processor);
    if (master) master->Build(processor);
    slide->RefreshObjects(nullptr);
    slide->UpdateTickers(true, true, false);
    // The master's coordinates are computed before the slide's, each against this renderer.
    if (master) coordinates.CalculateSlideCoordinates(*master, &renderer);
    coordinates.CalculateSlideCoordinates(*slide, &renderer);
    // Drawn into a rectangle of the full picture size in the renderer's units, which are pixels at
    // 96 DPI.
    const auto pixels = renderer.RenderSlideToPixels(
        slide, m_channel.get(),
        {0, 0, static_cast<float>(picture.right), static_cast<float>(picture.bottom)}, &window);
    // Written beside the old picture and renamed over it: a failed write
    // keeps the previous picture whole.
    if (pixels && FAILED(canvas.jpeg.Write(*native, *pixels, 1.0F)))
        Log("ImageExporter::ExportSlideImage:cannot write %s (%u)", native->c_str(), GetLastError());
    // Caches are cleared after each slide so resources of one slide do not pile up across the
    // playlist.
    renderer.ClearResourceCaches();
}

void ImageExporter::RemoveStaleImages(const std::wstring& folder, const std::set<std::wstring>& keep)
{
    const std::optional<std::string> native = Native(folder);
    if (!native) return;
    const std::filesystem::path root(*native);
    std::string manifest;
    // Only names in the manifest are candidates, so files put there by anything else are never
    // deleted.
    for (const std::wstring& name : ReadManifest(root)) {
        if (keep.count(name)) continue;
        std::error_code error;
        // A file already gone is no error, since remove only reports a failure when deleting
        // fails.
        std::filesystem::remove(root / QvPlatform::WideToUtf8(name), error);
        if (error) Log("ImageExporter::RemoveStaleImages:cannot delete %s", QvPlatform::WideToUtf8(name).c_str());
    }
    // The new manifest lists kept names that exist now: with manifest {a.jpg, b.jpg} and keep
    // {a.jpg, c.jpg} where c.jpg failed to draw, b.jpg is deleted and the manifest becomes
    // "a.jpg\n".
    for (const std::wstring& name : keep) {
        std::error_code error;
        if (std::filesystem::is_regular_file(root / QvPlatform::WideToUtf8(name), error))
            manifest += QvPlatform::WideToUtf8(name) + "\n";
    }
    if (!QvPlatform::WriteFileAtomic((root / QvPlatform::WideToUtf8(kExportManifestName)).string(), manifest))
        Log("ImageExporter::RemoveStaleImages:cannot write the list of pictures in %s", native->c_str());
}

void ImageExporter::RemoveExportedPictures(const std::wstring& folder)
{
    const std::optional<std::string> native = Native(folder);
    std::error_code error;
    // A folder that does not exist needs no cleanup.
    if (!native || !std::filesystem::is_directory(*native, error)) return;
    // An empty keep set deletes every listed picture and writes an empty manifest, which is
    // deleted next.
    RemoveStaleImages(folder, {});
    std::filesystem::remove(std::filesystem::path(*native) / QvPlatform::WideToUtf8(kExportManifestName), error);
    std::filesystem::remove(*native, error); // only when empty
}

void ImageExporter::ConfigureDesktop()
{
    // With desktop pictures off, neither the folder nor the back-end is touched.
    if (!m_settings || !m_settings->GetPlayerSectionSettings().GetEnableDesktopBackgroundImages()) return;
    Log("ImageExporter::ConfigureDesktop");
    const std::wstring folder = m_settings->GetDesktopBackgroundImagesFolder();
    // The folder is created before the back-end is asked, even when there is no back-end.
    QvUtils::CreateRecursiveDirectory(folder);
    if (!m_wallpaper || m_stopped) return;
    // The back-end starts programs that may take their time: never on the
    // caller's thread, which is the window's.
    if (m_desktopThread.joinable()) m_desktopThread.join();
    // The folder is captured by value because the thread outlives this call.
    m_desktopThread = std::thread([this, folder] {
        const std::lock_guard lock(m_wallpaperLock);
        // Back-ends returning an empty folder are set again each time; the null one skips a folder
        // already recorded.
        if (m_wallpaper->GetSlideshowFolder() == folder) return;
        if (!m_wallpaper->SetSlideshowFolder(folder)) Log("ImageExporter::ConfigureDesktop:SetSlideshow failed");
    });
}

void ImageExporter::ConfigureLockScreen()
{
    if (!m_settings || !m_settings->GetPlayerSectionSettings().GetEnableLockedScreenImages()) return;
    Log("ImageExporter::ConfigureLockScreen");
    const std::wstring folder = m_settings->GetLockedScreenImagesFolder();
    QvUtils::CreateRecursiveDirectory(folder);
    // Folders carry no content-indexing flag here: nothing to clear.
    Log("ImageExporter::ConfigureLockScreen:the folder needs no indexing attribute");

    HKEY key = nullptr;
    // Creates the key when missing and opens it otherwise, with the access needed to read and set
    // values.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kLockScreenKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        LogFailure("Open Registry Key", GetLastError());
        return;
    }
    DWORD type = 0;
    DWORD enabled = 0;
    DWORD size = sizeof(enabled);
    LSTATUS status = RegQueryValueExW(key, L"SlideshowEnabled", nullptr, &type, reinterpret_cast<BYTE*>(&enabled), &size);
    // A value of another type counts as unreadable and is left as it is.
    if (status == ERROR_SUCCESS && type != REG_DWORD) status = ERROR_INVALID_DATA;
    if (status != ERROR_SUCCESS) {
        LogFailure("Query Registry Key SlideshowEnabled", static_cast<DWORD>(status));
    } else if (enabled != 1) {
        const DWORD one = 1;
        status = RegSetValueExW(key, L"SlideshowEnabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        if (status != ERROR_SUCCESS) LogFailure("Set Registry Value SlideshowEnabled", static_cast<DWORD>(status));
    }

    // Only a value the system made is replaced; a missing one stays missing.
    BYTE buffer[2000];
    // The first query overwrote size with 4, so the buffer size is restored before the second
    // read.
    size = sizeof(buffer);
    status = RegQueryValueExW(key, L"SlideshowDirectoryPath1", nullptr, &type, buffer, &size);
    // Only a string value with an even byte count is compared, so the bytes can be read as wide
    // characters.
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) &&
        (size == 0 || (size >= sizeof(wchar_t) && size % sizeof(wchar_t) == 0))) {
        const std::wstring wanted = QvPlatform::Utf8ToWide(EncodeSlideshowFolder(folder));
        // wcsnlen stops at the first null within the data, so a stored terminator is not part of
        // the comparison.
        const std::wstring current(reinterpret_cast<const wchar_t*>(buffer),
                                   size == 0 ? 0 : wcsnlen(reinterpret_cast<const wchar_t*>(buffer), size / sizeof(wchar_t)));
        // A matching path stored as REG_EXPAND_SZ is still rewritten, as plain REG_SZ.
        if (current != wanted || type != REG_SZ) {
            status = RegSetValueExW(key, L"SlideshowDirectoryPath1", 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(wanted.c_str()),
                                    static_cast<DWORD>((wanted.size() + 1) * sizeof(wchar_t)));
            if (status != ERROR_SUCCESS)
                LogFailure("Set Registry Value SlideshowDirectoryPath1", static_cast<DWORD>(status));
        }
    }
    status = RegCloseKey(key);
    if (status != ERROR_SUCCESS) LogFailure("Close Registry Key", static_cast<DWORD>(status));
}

// Each 3-byte group of the UTF-8 path gives four characters; a last group of n bytes gives n+1 of
// them and '=' for the rest.
std::string ImageExporter::EncodeSlideshowFolder(const std::wstring& folder)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string bytes = QvPlatform::WideToUtf8(folder);
    std::string out;
    // Example: a 5-byte path is a full group (4 characters) and a 2-byte group (3 characters and
    // one '='), 8 in all; an empty path gives an empty string.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0U);
        for (std::size_t j = 0; j < 4; ++j)
            out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
    return out;
}

} // namespace QvCommon
