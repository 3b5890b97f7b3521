#include "Platform/System/Folders.h"

#include <cerrno>
#include <cstdlib>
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
    return TempFolder() + "/quorvanta-" + std::to_string(geteuid());
}

bool EnsureFolder(const std::string& path, unsigned mode)
{
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash), mode)) return false;
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST)
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

bool EnsurePrivateFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash))) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    KeepFolderPrivate(path);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void KeepFolderPrivate(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(path.c_str(), st.st_mode & 0700);
}

} // namespace QvPlatform
