/*
 * Resolves the platform's folders from environment variables through a fallback chain: QV_HOME
 * first, then the XDG or HOME variable, then the password database or a fixed path. The derived
 * folders build on ConfigHomeFolder and TempFolder. EnsureFolder makes a path from the top down by
 * recursion. The private-folder functions open the last element by descriptor and check its owner
 * and mode on that descriptor.
 */
#include "Platform/System/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QvPlatform {
namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Only absolute values count: the XDG rules ignore relative ones.
std::string AbsoluteEnv(const char* name)
{
    std::string v = Env(name);
    return (!v.empty() && v[0] == '/') ? v : std::string();
}

std::string QvHome() { return AbsoluteEnv("QV_HOME"); }

std::string PasswdHome()
{
    // getpwuid_r fills a local buffer, so the lookup shares no static record; a failed lookup, a
    // missing entry or a null pw_dir falls back to "/".
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

} // namespace

std::string HomeFolder()
{
    // QV_HOME wins over HOME: with QV_HOME=/t and HOME=/home/u the answer is /t/home.
    if (auto q = QvHome(); !q.empty()) return q + "/home";
    if (auto h = AbsoluteEnv("HOME"); !h.empty()) return h;
    return PasswdHome();
}

std::string ConfigHomeFolder()
{
    if (auto q = QvHome(); !q.empty()) return q + "/config";
    if (auto x = AbsoluteEnv("XDG_CONFIG_HOME"); !x.empty()) return x;
    return HomeFolder() + "/.config";
}

std::string DataHomeFolder()
{
    if (auto q = QvHome(); !q.empty()) return q + "/data";
    if (auto x = AbsoluteEnv("XDG_DATA_HOME"); !x.empty()) return x;
    return HomeFolder() + "/.local/share";
}

std::string TempFolder()
{
    if (auto q = QvHome(); !q.empty()) return q + "/tmp";
    if (auto t = AbsoluteEnv("TMPDIR"); !t.empty()) return t;
    return "/tmp";
}

std::string WindowsFolder() { return ConfigHomeFolder() + "/quorvanta"; }

std::string RegistryFolder() { return WindowsFolder() + "/registry"; }

std::string RuntimeFolder()
{
    if (auto q = QvHome(); !q.empty()) return q + "/run";
    if (auto r = AbsoluteEnv("XDG_RUNTIME_DIR"); !r.empty()) return r + "/quorvanta";
    // Without XDG_RUNTIME_DIR, the effective uid keeps users apart in the shared temp folder: euid
    // 1000 with no TMPDIR gives /tmp/quorvanta-1000.
    return TempFolder() + "/quorvanta-" + std::to_string(geteuid());
}

bool EnsureFolder(const std::string& path, unsigned mode)
{
    if (path.empty()) return false;
    struct stat st {};
    // An existing path answers at once, true only for a directory, so a file in the way makes the
    // call fail instead of being replaced.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    // Parents are made first, by recursion on the part before the last slash; slash > 0 stops at
    // the root, so "/a/b" recurses into "/a" and no further.
    if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash), mode)) return false;
    // EEXIST covers another process making the same folder in between; the stat afterwards
    // confirms that a directory is what stands there.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST)
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

PrivateFolder OpenPrivateFolder(int parent, const std::string& name, bool create)
{
    PrivateFolder folder;
    // EEXIST is accepted so that an existing folder is opened and checked exactly like a new one.
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        folder.refusal = "it cannot be made (errno " + std::to_string(errno) + ")";
        return folder;
    }
    // All the checks below run on this descriptor, so they judge what was opened, not whatever the
    // name leads to by the time they run.
    FileDescriptor fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // ENOENT leaves refusal empty, which Missing() reports as a folder that does not exist.
        if (error == ELOOP || error == ENOTDIR)
            folder.refusal = "it is no folder (a link or a file)";
        else if (error != ENOENT)
            folder.refusal = "it cannot be opened (errno " + std::to_string(error) + ")";
        return folder;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        folder.refusal = "it cannot be read (errno " + std::to_string(errno) + ")";
        return folder;
    }
    if (st.st_uid != ::geteuid()) {
        folder.refusal = "it belongs to user " + std::to_string(st.st_uid);
        return folder;
    }
    // Only the owner bits are kept: 0755 or 0750 becomes 0700; a folder already without group and
    // other bits is not touched.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0700) != 0) {
        folder.refusal = "others may enter it and it cannot be made private";
        return folder;
    }
    folder.fd = std::move(fd);
    return folder;
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (path.empty()) return false;
    const auto slash = path.find_last_of('/');
    // Parents go through EnsureFolder with its default mode; only the last element is made 0700.
    if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash))) return false;
    return OpenPrivateFolder(AT_FDCWD, path, true).Usable();
}

bool KeepFolderPrivate(const std::string& path)
{
    // A missing folder also has an empty refusal, so a path that does not exist yet passes.
    return !path.empty() && (OpenPrivateFolder(AT_FDCWD, path, false).refusal.empty());
}

} // namespace QvPlatform
