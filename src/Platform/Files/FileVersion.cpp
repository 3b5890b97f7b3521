/*
 * Reads a file's identity, size and modification time through stat on a path or fstat on a
 * descriptor and packs them into a FileVersion; a failed call yields no version.
 */
#include "Platform/Files/FileVersion.h"

#include <sys/stat.h>

namespace QvPlatform {

namespace {

FileVersion VersionOf(const struct stat& info)
{
    // The modification time becomes one nanosecond count: 2 seconds and 500 nanoseconds give
    // 2000000500.
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileVersion> FileVersion::OfPath(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so the version describes the link's target.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return VersionOf(info);
}

std::optional<FileVersion> FileVersion::OfDescriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return VersionOf(info);
}

} // namespace QvPlatform
