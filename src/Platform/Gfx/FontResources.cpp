/*
 * Keeps a process-wide, mutex-guarded registry of font files added to fontconfig's application
 * font set, keyed by native path with a registration count. Adding opens the file through
 * FontFile, adds the file fontconfig reads and counts its faces. Removing decrements the count
 * and, at zero, drops the entry and re-adds every remaining file to a cleared set.
 */
#include "Platform/Gfx/FontResources.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Gfx/FontFile.h"
#include "Platform/Win/Error.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The registrations by native path, with the number of faces each file gave
// and the file fontconfig reads (a web font's unpacked form).
struct Registration {
    int count = 0;
    int faces = 0;
    std::shared_ptr<QvGfx::FontFile> file;
};

std::mutex g_lock;
std::map<std::string, Registration> g_registered;

const FcChar8* AsFcString(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

// The faces of the application font set that came from the file.
int CountApplicationFaces(const std::string& path)
{
    // A null config means fontconfig's current configuration, the same one the add and clear calls
    // below change.
    const FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    if (!set) return 0;
    int faces = 0;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        // Faces are matched by the path passed to FcConfigAppFontAddFile, which for a web font is
        // its unpacked form.
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(file), path.c_str()) == 0)
            ++faces;
    }
    return faces;
}

} // namespace

int AddFontResourceExW(LPCWSTR name, DWORD /*flags*/, PVOID /*reserved*/)
{
    const std::optional<std::string> path = name ? QvPlatform::NativePath(name) : std::nullopt;
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::lock_guard lock(g_lock);
    const auto found = g_registered.find(*path);
    if (found != g_registered.end()) {
        // A repeat registration touches neither fontconfig nor the file and answers the face count
        // from the first time.
        ++found->second.count;
        return found->second.faces;
    }
    std::shared_ptr<QvGfx::FontFile> file;
    if (const HRESULT hr = QvGfx::FontFile::Open(*path, &file); FAILED(hr)) {
        // The low 16 bits of an HRESULT_FROM_WIN32 value are the Win32 code, so 0x80070002 gives
        // back ERROR_FILE_NOT_FOUND.
        SetLastError(static_cast<DWORD>(hr) & 0xFFFF);
        return 0;
    }
    const std::string& read = file->GetPath();
    const int faces = FcConfigAppFontAddFile(nullptr, AsFcString(read)) ? CountApplicationFaces(read) : 0;
    // On failure nothing is recorded, so the FontFile goes out of scope here and an unpacked form
    // is deleted with it.
    if (faces == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    g_registered.emplace(*path, Registration{1, faces, std::move(file)});
    return faces;
}

BOOL RemoveFontResourceExW(LPCWSTR name, DWORD /*flags*/, PVOID /*reserved*/)
{
    const std::optional<std::string> path = name ? QvPlatform::NativePath(name) : std::nullopt;
    const std::lock_guard lock(g_lock);
    const auto found = path ? g_registered.find(*path) : g_registered.end();
    if (found == g_registered.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (--found->second.count > 0) return TRUE;
    // Erasing releases the registry's FontFile, so the removed font's unpacked form is deleted
    // unless another owner still holds it.
    g_registered.erase(found);
    FcConfigAppFontClear(nullptr);
    for (const auto& [kept, registration] : g_registered)
        FcConfigAppFontAddFile(nullptr, AsFcString(registration.file->GetPath()));
    return TRUE;
}
