// Zip archives for tests, written by Python's zipfile module (stored,
// deflate, bzip2 and LZMA), with optional damage patched into both headers
// of an entry afterwards: another name of the same length, another CRC-32,
// another declared size or compressed size, other flag bits or method.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QvTest {

struct ZipMember {
    enum class Kind { File, Directory, Link };

    std::string name{};
    std::string content{}; // a link's target for Kind::Link
    int method = 8;      // 0 stored, 8 deflate, 12 bzip2, 14 LZMA
    Kind kind = Kind::File;
    // Written over the entry after the archive was made.
    std::optional<std::string> rawName{}; // same length as name
    std::optional<std::uint32_t> crc32{};
    std::optional<std::uint32_t> declaredSize{};
    std::optional<std::uint32_t> compressedSize{};
    std::optional<std::uint16_t> flags{};
    std::optional<std::uint16_t> storedMethod{};
};

// Writes the archive; fails the current test (and returns false) when
// Python cannot.
bool MakeZip(const std::filesystem::path& archive, const std::vector<ZipMember>& members);

} // namespace QvTest
