// Which version of a file a reader saw: the file (device and inode), its
// size and its modification time to the nanosecond. A file replaced by a
// rename, rewritten or touched has another version, so a result worked out
// from a file can be reused as long as the version is the same.
#pragma once

#include <optional>
#include <string>

namespace QvPlatform {

struct FileVersion {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = -1;
    long long modifiedNs = -1;

    bool operator==(const FileVersion&) const = default;

    // The version of the file at the native path, or of the open descriptor;
    // none when it cannot be read.
    static std::optional<FileVersion> OfPath(const std::string& path);
    static std::optional<FileVersion> OfDescriptor(int fd);
};

} // namespace QvPlatform
