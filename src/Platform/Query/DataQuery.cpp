/*
 * Joins the texts of selected nodes and reads whole data files under a process-wide size cap.
 * SetMaxDataFileSize and GetMaxDataFileSize share one atomic; ReadDataFile reads it once per call,
 * so a change applies to later reads only.
 */
#include "Platform/Query/DataQuery.h"
#include "Platform/Query/DataFile.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace QvPlatform {

std::wstring DataDocument::JoinedText(const std::vector<DataNode>& nodes) const
{
    std::wstring joined;
    for (const DataNode& node : nodes) {
        if (const std::optional<std::wstring> text = TextOf(node)) joined += *text;
    }
    return joined;
}

namespace {

// Relaxed order: the cap is a lone value, and no other memory is published with it.
std::atomic<std::uint64_t> g_maxDataFileSize{kDefaultMaxDataFileSize};

[[noreturn]] void RefuseTooLarge(std::wstring_view path, std::uint64_t cap)
{
    throw QueryError(QueryError::Kind::TooLarge, "The file " + WideToUtf8(path) + " is larger than " +
                                                     std::to_string(cap) + " bytes, the cap of data files");
}

} // namespace

void SetMaxDataFileSize(std::uint64_t bytes) { g_maxDataFileSize.store(bytes, std::memory_order_relaxed); }

std::uint64_t GetMaxDataFileSize() { return g_maxDataFileSize.load(std::memory_order_relaxed); }

std::string ReadDataFile(std::wstring_view path)
{
    const std::uint64_t cap = GetMaxDataFileSize();
    const std::optional<std::string> native = NativePath(path);
    std::ifstream file;
    if (native) file.open(*native, std::ios::binary | std::ios::ate);
    if (!file) {
        // A path NativePath cannot map is reported as a missing file.
        const int error = native ? errno : ENOENT;
        throw QueryError(QueryError::Kind::Parse, "Cannot read " + WideToUtf8(path) + ": " + std::strerror(error));
    }
    // One read into a string of the file's size: no growing copies. The size
    // is refused before anything is read; a file that grows meanwhile is
    // read on only up to the cap.
    const std::streamoff size = file.tellg();
    if (size < 0) throw QueryError(QueryError::Kind::Parse, "Cannot read " + WideToUtf8(path));
    if (static_cast<std::uint64_t>(size) > cap) RefuseTooLarge(path, cap);
    file.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.read(bytes.data(), size);
    // A file that shrank since its size was taken yields fewer bytes; gcount trims the string to
    // them.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad()) throw QueryError(QueryError::Kind::Parse, "Cannot read " + WideToUtf8(path));
    if (file && file.peek() != std::ifstream::traits_type::eof()) {
        char chunk[65536];
        while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
            // The cap counts every byte read, so a 10-byte file grown to 20 under a 15-byte cap is
            // refused at its first chunk.
            if (bytes.size() + static_cast<std::uint64_t>(file.gcount()) > cap) RefuseTooLarge(path, cap);
            bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
        }
        if (file.bad()) throw QueryError(QueryError::Kind::Parse, "Cannot read " + WideToUtf8(path));
    }
    return bytes;
}

} // namespace QvPlatform
