// A zip archive reader over the central directory. It reads the stored,
// deflate (8), bzip2 (12) and LZMA (14) methods and checks every entry's
// CRC-32 and declared size while it delivers the content. Archives that need
// ZIP64 and entries that are encrypted or use another method are refused with
// a reason text for the caller's log. Nothing throws: failures are results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QvPlatform::Zip {

// Caps against archives made to exhaust the disk or the memory.
struct ZipLimits {
    std::uint32_t maxEntries = 10000;
    std::uint64_t maxEntrySize = 512ull << 20;
    std::uint64_t maxTotalSize = 2048ull << 20;
};

struct ZipEntry {
    std::string name; // as stored: UTF-8 when the archive says so, else whatever bytes it holds
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    bool isDirectory = false;
    bool isLink = false;
    bool needsZip64 = false; // a size or offset only a ZIP64 record holds
};

class ZipEntryReader;

class ZipArchive : public std::enable_shared_from_this<ZipArchive> {
public:
    // Reads the central directory of the file. Null when the file cannot be
    // read, is no zip archive, needs ZIP64 or holds more entries than
    // maxEntries; *error then says why.
    static std::shared_ptr<ZipArchive> Open(const std::string& path, std::uint32_t maxEntries, std::string* error);

    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::vector<ZipEntry>& Entries() const { return m_entries; }

    // A reader of the entry's content. Null for an encrypted entry, an
    // unknown method, or a local header that does not match; *error says why.
    std::unique_ptr<ZipEntryReader> OpenEntry(const ZipEntry& entry, std::string* error) const;

private:
    ZipArchive(int fd, std::uint64_t directoryOffset);

    int m_fd;
    // Entry data never reaches into the central directory.
    std::uint64_t m_directoryOffset;
    std::vector<ZipEntry> m_entries;

    friend class ZipEntryReader;
};

// One entry's decompressed content, read in blocks. The reader never
// delivers more bytes than the entry declares; when the data runs past the
// declared size, ends before it, fails to decompress or ends with another
// CRC-32, Read returns 0 from then on and Failed() holds the reason.
class ZipEntryReader {
public:
    class Decoder;

    ZipEntryReader(std::shared_ptr<const ZipArchive> archive, const ZipEntry& entry, std::uint64_t dataOffset,
                   std::unique_ptr<Decoder> decoder);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Up to size bytes into buffer; 0 at the end or after a failure.
    std::size_t Read(std::uint8_t* buffer, std::size_t size);
    // True once the whole entry was delivered with its declared size and CRC-32.
    bool Complete() const { return m_state == State::Complete; }
    // The reason of a failure, or nothing.
    const std::optional<std::string>& Failed() const { return m_failure; }

private:
    enum class State { Reading, Complete, Failed };
    std::size_t Fail(std::string reason);
    bool Refill();

    std::shared_ptr<const ZipArchive> m_archive;
    std::string m_name;
    std::uint32_t m_expectedCrc;
    std::uint64_t m_remainingOutput;
    std::uint64_t m_inputOffset;
    std::uint64_t m_remainingInput;
    std::unique_ptr<Decoder> m_decoder;
    std::vector<std::uint8_t> m_input;
    std::size_t m_inputPos = 0;
    std::size_t m_inputEnd = 0;
    std::uint32_t m_crc = 0;
    State m_state = State::Reading;
    std::optional<std::string> m_failure;
};

} // namespace QvPlatform::Zip
