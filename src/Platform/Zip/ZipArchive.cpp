/*
 * Reads a zip file's central directory once, when it is opened, into a list of entries, and then
 * streams one entry's content by reading its compressed bytes in blocks and passing them through
 * the decoder that MakeDecoder picks for it. The archive owns the file descriptor and closes it
 * when destroyed. Each reader holds a shared pointer to its archive, so the descriptor stays open
 * while any reader lives. Every read goes through pread at an explicit offset, so readers of one
 * archive share no file position. Because OpenEntry calls shared_from_this, an archive has to come
 * from Open.
 */
#include "Platform/Zip/ZipArchive.h"

#include "Platform/Zip/ZipDecoders.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QvPlatform::Zip {
namespace {

// The record signatures and the sizes of the fixed parts of the zip records; names, extra fields
// and comments follow those fixed parts.
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kEncryptedFlag = 0x1;
constexpr std::uint8_t kUnixHost = 3;
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;
constexpr std::size_t kInputBlockSize = 64 * 1024;

// Little-endian: the bytes 0x34, 0x12 give 0x1234, and Le32 joins two such halves with the low
// half first.
std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(Le16(p)) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t size)
{
    // pread may return fewer bytes than asked, so the loop advances and repeats; EINTR is retried,
    // and 0 (end of file) counts as a failure.
    while (size > 0) {
        const ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The error pointer is optional, so every failure path can call this without checking it.
void SetError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

} // namespace

ZipArchive::ZipArchive(int fd, std::uint64_t directoryOffset) : m_fd(fd), m_directoryOffset(directoryOffset) {}

ZipArchive::~ZipArchive()
{
    close(m_fd);
}

std::shared_ptr<ZipArchive> ZipArchive::Open(const std::string& path, std::uint32_t maxEntries, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, std::string("cannot open: ") + std::strerror(errno));
        return nullptr;
    }
    // Owns the descriptor until the archive does.
    std::shared_ptr<ZipArchive> archive(new ZipArchive(fd, 0));
    // From here on, each early return drops archive, and its destructor closes fd.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetError(error, "not a regular file");
        return nullptr;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);

    // The end record sits in the last 22 bytes plus at most a 64 KB comment.
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndOfDirectorySize + kMaxCommentSize));
    // A 100-byte file is read whole; a 1 MB file gives its last 65557 bytes (22 + 65535).
    std::vector<std::uint8_t> tail(tailSize);
    if (tailSize < kEndOfDirectorySize || !ReadAt(fd, fileSize - tailSize, tail.data(), tailSize)) {
        SetError(error, "no zip archive (too short)");
        return nullptr;
    }
    // The scan runs backward from the last place a whole record fits: with tailSize 22, end starts
    // at 1 and only index 0 is checked. On success end is the index of the record within tail.
    std::size_t end = tailSize - kEndOfDirectorySize + 1;
    const std::uint8_t* record = nullptr;
    while (end-- > 0) {
        if (Le32(&tail[end]) == kEndOfDirectorySignature) {
            record = &tail[end];
            break;
        }
    }
    if (!record) {
        SetError(error, "no zip archive (no end of central directory)");
        return nullptr;
    }
    const std::uint64_t recordOffset = fileSize - tailSize + end;
    const std::uint16_t disk = Le16(record + 4), directoryDisk = Le16(record + 6);
    const std::uint16_t diskEntries = Le16(record + 8), entryCount = Le16(record + 10);
    const std::uint32_t directorySize = Le32(record + 12), directoryOffset = Le32(record + 16);
    // All-ones counts or offsets, or a ZIP64 locator right before the end record, mean the real
    // values live in ZIP64 records.
    if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF ||
        (end >= kZip64LocatorSize && Le32(&tail[end - kZip64LocatorSize]) == kZip64LocatorSignature)) {
        SetError(error, "ZIP64 archives are not supported");
        return nullptr;
    }
    if (disk != 0 || directoryDisk != 0 || diskEntries != entryCount) {
        SetError(error, "archives split over several disks are not supported");
        return nullptr;
    }
    if (entryCount > maxEntries) {
        SetError(error, "holds " + std::to_string(entryCount) + " entries, more than the limit of " +
                            std::to_string(maxEntries));
        return nullptr;
    }
    // The sum is taken in 64 bits, so a large offset cannot wrap past the check. The directory
    // must end before the end record.
    if (std::uint64_t(directoryOffset) + directorySize > recordOffset) {
        SetError(error, "the central directory lies outside the file (truncated?)");
        return nullptr;
    }

    std::vector<std::uint8_t> directory(directorySize);
    if (!ReadAt(fd, directoryOffset, directory.data(), directory.size())) {
        SetError(error, "cannot read the central directory");
        return nullptr;
    }
    archive->m_directoryOffset = directoryOffset;
    archive->m_entries.reserve(entryCount);
    std::size_t pos = 0;
    // pos walks the records one after another; since each step checks the remaining bytes first,
    // pos never passes directory.size() and the subtraction cannot wrap.
    for (unsigned i = 0; i < entryCount; ++i) {
        const std::uint8_t* p = directory.data() + pos;
        if (directory.size() - pos < kDirectoryEntrySize || Le32(p) != kDirectoryEntrySignature) {
            SetError(error, "the central directory is damaged");
            return nullptr;
        }
        const std::size_t nameLength = Le16(p + 28), extraLength = Le16(p + 30), commentLength = Le16(p + 32);
        const std::size_t recordLength = kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (directory.size() - pos < recordLength) {
            SetError(error, "the central directory is damaged");
            return nullptr;
        }
        ZipEntry entry;
        entry.flags = Le16(p + 8);
        entry.method = Le16(p + 10);
        entry.crc32 = Le32(p + 16);
        const std::uint32_t compressed = Le32(p + 20), uncompressed = Le32(p + 24), offset = Le32(p + 42);
        entry.compressedSize = compressed;
        entry.uncompressedSize = uncompressed;
        entry.localHeaderOffset = offset;
        // Marking the entry instead of failing here lets the other entries open; OpenEntry refuses
        // this one.
        entry.needsZip64 = compressed == 0xFFFFFFFF || uncompressed == 0xFFFFFFFF || offset == 0xFFFFFFFF;
        entry.name.assign(reinterpret_cast<const char*>(p + kDirectoryEntrySize), nameLength);

        const std::uint8_t host = p[5];
        const std::uint32_t attributes = Le32(p + 38);
        // When the host is Unix, the upper 16 bits of the external attributes hold the mode; for
        // any other host the mode is 0, so S_ISLNK and S_ISDIR are false.
        const mode_t mode = host == kUnixHost ? static_cast<mode_t>(attributes >> 16) : 0;
        entry.isLink = S_ISLNK(mode);
        // Archives made on Windows may end a folder's name with a backslash.
        const bool folderName = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        // A link is never a directory, whatever its name or attributes say.
        entry.isDirectory = !entry.isLink && (S_ISDIR(mode) || (attributes & kDosDirectoryAttribute) != 0 || folderName);
        archive->m_entries.push_back(std::move(entry));
        pos += recordLength;
    }
    return archive;
}

std::unique_ptr<ZipEntryReader> ZipArchive::OpenEntry(const ZipEntry& entry, std::string* error) const
{
    if (entry.needsZip64) {
        SetError(error, "needs ZIP64, which is not supported");
        return nullptr;
    }
    if (entry.flags & kEncryptedFlag) {
        SetError(error, "is encrypted");
        return nullptr;
    }
    // The ZIP64 and encryption checks come first, so only a supported entry gets a decoder.
    auto decoder = MakeDecoder(entry, error);
    if (!decoder) return nullptr;

    std::uint8_t header[kLocalHeaderSize];
    // The local header has to fit before the central directory as well as carry its signature.
    if (entry.localHeaderOffset + kLocalHeaderSize > m_directoryOffset ||
        !ReadAt(m_fd, entry.localHeaderOffset, header, sizeof header) || Le32(header) != kLocalHeaderSignature) {
        SetError(error, "has no local header where the directory says");
        return nullptr;
    }
    // Name and extra lengths come from the local header, which may differ from the directory's;
    // offset 100 with a name of 8 and no extra gives data at 138.
    const std::uint64_t dataOffset = entry.localHeaderOffset + kLocalHeaderSize + Le16(header + 26) + Le16(header + 28);
    // Sizes and offsets are at most 32-bit values, so this 64-bit sum cannot wrap.
    if (dataOffset + entry.compressedSize > m_directoryOffset) {
        SetError(error, "has data that runs into the central directory");
        return nullptr;
    }
    return std::make_unique<ZipEntryReader>(shared_from_this(), entry, dataOffset, std::move(decoder));
}

ZipEntryReader::ZipEntryReader(std::shared_ptr<const ZipArchive> archive, const ZipEntry& entry,
                               std::uint64_t dataOffset, std::unique_ptr<Decoder> decoder)
    : m_archive(std::move(archive)),
      m_expectedCrc(entry.crc32),
      m_remainingOutput(entry.uncompressedSize),
      m_inputOffset(dataOffset),
      m_remainingInput(entry.compressedSize),
      m_decoder(std::move(decoder)),
      m_input(static_cast<std::size_t>(std::min<std::uint64_t>(kInputBlockSize, entry.compressedSize)))
{
}

ZipEntryReader::~ZipEntryReader() = default;

// Returns 0 so that Read can end with return Fail(...); the state stays Failed, so later calls
// return 0.
std::size_t ZipEntryReader::Fail(std::string reason)
{
    m_state = State::Failed;
    m_failure = std::move(reason);
    return 0;
}

bool ZipEntryReader::Refill()
{
    // The last block may be short: with 70000 bytes left and a 65536-byte buffer, the second
    // refill reads 4464.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(m_input.size(), m_remainingInput));
    if (!ReadAt(m_archive->m_fd, m_inputOffset, m_input.data(), size)) return false;
    m_inputOffset += size;
    m_remainingInput -= size;
    m_inputPos = 0;
    m_inputEnd = size;
    return true;
}

std::size_t ZipEntryReader::Read(std::uint8_t* buffer, std::size_t size)
{
    // Once Complete or Failed, every call returns 0.
    if (m_state != State::Reading || size == 0) return 0;
    // One byte more than the entry has left, so that data running past the
    // declared size shows instead of being cut off silently.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_remainingOutput + 1));
    for (;;) {
        // Input is refilled only when the current block is used up; a read error fails the reader.
        if (m_inputPos == m_inputEnd && m_remainingInput > 0 && !Refill()) return Fail("cannot read the archive");
        // Tells the decoder that no input follows what is in the buffer.
        const bool lastInput = m_remainingInput == 0;
        std::size_t consumed = 0, produced = 0;
        const Decoder::Status status = m_decoder->Decode(m_input.data() + m_inputPos, m_inputEnd - m_inputPos,
                                                         lastInput, consumed, buffer, want, produced);
        m_inputPos += consumed;
        if (produced > m_remainingOutput) return Fail("holds more data than its declared size");
        m_remainingOutput -= produced;
        // The CRC runs over every byte delivered, across calls, starting from 0, and is compared
        // only when the decoder reports the end.
        m_crc = static_cast<std::uint32_t>(crc32_z(m_crc, buffer, produced));
        if (status == Decoder::Status::Error) return Fail("holds data that does not decompress");
        if (status == Decoder::Status::End) {
            if (m_remainingOutput != 0) return Fail("ends before its declared size");
            if (m_crc != m_expectedCrc) return Fail("has a CRC-32 that does not match its content");
            m_state = State::Complete;
            // Complete needs both the exact declared size and a matching CRC.
            return produced;
        }
        // Partial output is returned before the stream ends; the next call resumes from
        // m_inputPos.
        if (produced > 0) return produced;
        // A call that consumes nothing while input is still buffered means the data does not
        // decode; if all input has been read without an end, the entry is truncated. Otherwise the
        // loop refills and tries again.
        if (consumed == 0 && (m_inputPos < m_inputEnd || lastInput))
            return Fail(lastInput ? "is truncated" : "holds data that does not decompress");
    }
}

} // namespace QvPlatform::Zip
