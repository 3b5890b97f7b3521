/*
 * Builds small zip files with QvTest::MakeZip, often with deliberately wrong header fields, and
 * reads them back through ZipArchive::Open, OpenEntry and the entry reader. ReadOnlyEntry is the
 * common read path: it opens the archive with a limit of 100 entries, reads its single entry in
 * fixed blocks until Read returns 0, and records whether the reader ended complete or with a
 * failure message. Tests cover each listed method on large and empty content, size and CRC-32
 * damage, refused entries and archives, entry kinds, a reader that outlives its archive, and an
 * LZMA header that asks for a huge dictionary.
 */
#include "Platform/Zip/ZipArchive.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

using QvPlatform::Zip::ZipArchive;
using QvPlatform::Zip::ZipEntryReader;
using QvTest::ZipMember;

// Text that compresses and noise that does not, larger than one input block.
std::string SampleContent()
{
    std::string content;
    std::mt19937 random(7);
    // 3000 rounds of a numbered text line and 40 pseudo-random bytes; the fixed seed 7 gives the
    // same content on every run. A line is 22 bytes plus the digits of i, 10,890 digits in all, so
    // the total is 3000 × 62 + 10,890 = 196,890 bytes.
    for (int i = 0; i < 3000; ++i) {
        content += "line " + std::to_string(i) + " of the template\n";
        for (int j = 0; j < 40; ++j)
            content += static_cast<char>(random());
    }
    return content;
}

std::uint32_t Crc(const std::string& bytes)
{
    // zlib's crc32 started from 0, the CRC-32 that zip headers store.
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// What ReadOnlyEntry got: the bytes, whether the reader reported completion, and its failure text,
// empty if there was none.
struct ReadResult {
    std::string bytes;
    bool complete = false;
    std::string failure;
};

// Opens the archive's only entry and reads it in blocks of blockSize.
ReadResult ReadOnlyEntry(const std::filesystem::path& path, std::size_t blockSize = 1000)
{
    std::string error;
    const auto archive = ZipArchive::Open(path.string(), 100, &error);
    EXPECT_TRUE(archive) << error;
    // On a failed open the result stays default: no bytes and not complete.
    if (!archive) return {};
    EXPECT_EQ(archive->Entries().size(), 1u);
    const auto reader = archive->OpenEntry(archive->Entries().at(0), &error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    ReadResult result;
    std::vector<std::uint8_t> block(blockSize);
    // A Read of 0 ends the loop, whether the entry ended or failed.
    while (const std::size_t n = reader->Read(block.data(), block.size()))
        result.bytes.append(reinterpret_cast<const char*>(block.data()), n);
    result.complete = reader->Complete();
    result.failure = reader->Failed().value_or("");
    // Once reading stops, exactly one of completion and failure must hold.
    EXPECT_NE(result.complete, reader->Failed().has_value());
    return result;
}

struct MethodCase {
    const char* label;
    int method;
    std::optional<std::uint16_t> flags; // LZMA without its end-marker bit: the size ends the stream
};

// Method numbers from the zip format: 0 stored, 8 deflate, 12 bzip2, 14 LZMA. A nullopt leaves the
// flags to MakeZip; the last case sets them to 0.
const MethodCase kMethods[] = {
    {"stored", 0, std::nullopt},
    {"deflate", 8, std::nullopt},
    {"bzip2", 12, std::nullopt},
    {"lzma", 14, std::nullopt},
    {"lzma sized by the directory", 14, std::uint16_t(0)},
};

TEST(ZipArchive, EveryMethodReadsBackByteIdentical)
{
    QvTest::TempDir dir;
    const std::string content = SampleContent();
    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.label);
        // Both the 196,890-byte sample and an empty body.
        for (const std::string& body : {content, std::string()}) {
            const auto path = dir / "a.zip";
            ZipMember member{.name = "a.txt", .content = body, .method = m.method};
            member.flags = m.flags;
            ASSERT_TRUE(QvTest::MakeZip(path, {member}));
            // Blocks of 1 byte, 4096 bytes and 1 MiB check that the result does not depend on how
            // the caller slices its reads.
            for (const std::size_t block : {std::size_t(1), std::size_t(4096), std::size_t(1) << 20}) {
                if (block == 1 && body.size() > 100000 && m.method != 0) continue; // slow, and stored covers it
                const ReadResult read = ReadOnlyEntry(path, block);
                EXPECT_TRUE(read.complete) << read.failure;
                EXPECT_TRUE(read.bytes == body) << "block " << block << ", " << read.bytes.size() << " bytes";
            }
        }
    }
}

TEST(ZipArchive, DamagedEntriesFailAndNeverDeliverMoreThanDeclared)
{
    QvTest::TempDir dir;
    const std::string content = SampleContent();
    // The content's true size; each damage case declares another size or a wrong CRC.
    const auto declared = static_cast<std::uint32_t>(content.size());
    struct Damage {
        const char* label;
        void (*apply)(ZipMember&, std::uint32_t declared);
        const char* failure;
    };
    const Damage damages[] = {
        {"longer than declared", [](ZipMember& m, std::uint32_t size) { m.declaredSize = size - 100; },
         "more data than its declared size"},
        {"shorter than declared", [](ZipMember& m, std::uint32_t size) { m.declaredSize = size + 100; },
         "ends before its declared size"},
        {"wrong CRC", [](ZipMember& m, std::uint32_t) { m.crc32 = 0x12345678; }, "CRC-32"},
    };
    // Every damage is tried with every method.
    for (const Damage& damage : damages) {
        for (const MethodCase& m : kMethods) {
            SCOPED_TRACE(std::string(damage.label) + ", " + m.label);
            ZipMember member{.name = "a.txt", .content = content, .method = m.method};
            member.flags = m.flags;
            // Moves the declared size 100 bytes below or above the true size, or sets a CRC that
            // does not match the content.
            damage.apply(member, declared);
            const auto path = dir / "a.zip";
            ASSERT_TRUE(QvTest::MakeZip(path, {member}));
            const ReadResult read = ReadOnlyEntry(path, 4096);
            EXPECT_FALSE(read.complete);
            // Without its end marker an LZMA stream is cut at the declared
            // size, so for it a longer entry shows as a wrong CRC-32.
            if (m.flags && std::strcmp(damage.label, "longer than declared") == 0)
                EXPECT_NE(read.failure.find("CRC-32"), std::string::npos) << read.failure;
            else
                EXPECT_NE(read.failure.find(damage.failure), std::string::npos) << read.failure;
            // Whatever fails, the delivered bytes never exceed the declared size, or the true size
            // where that was left alone.
            EXPECT_LE(read.bytes.size(), member.declaredSize.value_or(declared));
        }
    }
}

TEST(ZipArchive, TruncatedEntryDataFails)
{
    QvTest::TempDir dir;
    const std::string content = SampleContent();
    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.label);
        // A compressed size of 2000 bytes, far below what the 196,890-byte content with its
        // pseudo-random bytes needs under any method, cuts the entry's data short.
        ZipMember member{.name = "a.txt", .content = content, .method = m.method, .compressedSize = 2000};
        member.flags = m.flags;
        const auto path = dir / "a.zip";
        ASSERT_TRUE(QvTest::MakeZip(path, {member}));
        const ReadResult read = ReadOnlyEntry(path, 4096);
        EXPECT_FALSE(read.complete);
        EXPECT_FALSE(read.failure.empty());
    }
}

TEST(ZipArchive, EncryptedUnknownAndZip64EntriesAreRefusedWithAReason)
{
    QvTest::TempDir dir;
    const auto path = dir / "a.zip";
    // Flag bit 0 marks an encrypted entry, 93 is a method number the reader refuses, and a
    // compressed size of 0xFFFFFFFF is the ZIP64 marker.
    ASSERT_TRUE(QvTest::MakeZip(path, {{.name = "locked", .content = "x", .flags = 0x1},
                                       {.name = "odd", .content = "x", .storedMethod = 93},
                                       {.name = "huge", .content = "x", .compressedSize = 0xFFFFFFFF},
                                       {.name = "plain", .content = "x"}}));
    std::string error;
    const auto archive = ZipArchive::Open(path.string(), 100, &error);
    ASSERT_TRUE(archive) << error;
    const auto& entries = archive->Entries();
    ASSERT_EQ(entries.size(), 4u);
    const char* reasons[] = {"encrypted", "method 93", "ZIP64"};
    // The archive itself opens; only opening each of the first three entries fails, with the
    // matching reason in the error.
    for (int i = 0; i < 3; ++i) {
        error.clear();
        EXPECT_FALSE(archive->OpenEntry(entries[i], &error)) << entries[i].name;
        EXPECT_NE(error.find(reasons[i]), std::string::npos) << error;
    }
    EXPECT_TRUE(archive->OpenEntry(entries[3], &error));
}

TEST(ZipArchive, ArchivesThatCannotBeTrustedDoNotOpen)
{
    QvTest::TempDir dir;
    const auto good = dir / "good.zip";
    ASSERT_TRUE(QvTest::MakeZip(good, {{.name = "a", .content = "1"}, {.name = "b", .content = "2"},
                                       {.name = "c", .content = "3"}}));
    const std::string bytes = QvTest::ReadFile(good);
    // The last end-of-central-directory record, found by its signature.
    const std::size_t end = bytes.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);

    std::string zip64 = bytes;
    // Bytes 8 to 11 of that record hold the entry counts on this disk and in total; 0xFFFF in both
    // is the ZIP64 marker.
    zip64.replace(end + 8, 4, "\xFF\xFF\xFF\xFF");
    std::string cutDirectory = bytes;
    // Bytes 16 to 19 hold the central directory's offset; read little-endian, these give
    // 0x7F000000, far past the end of this small file.
    cutDirectory.replace(end + 16, 4, "\x00\x00\x00\x7F", 4);
    struct Case {
        const char* label;
        std::string bytes;
        std::uint32_t maxEntries;
        const char* reason;
    };
    // A limit of 2 is below the three entries; the same archive opens with a limit of 3 at the
    // end.
    const Case cases[] = {
        {"not a zip", std::string(5000, 'x'), 100, "no zip archive"},
        {"empty file", "", 100, "no zip archive"},
        {"truncated", bytes.substr(0, bytes.size() - 30), 100, "no zip archive"},
        {"directory beyond the file", cutDirectory, 100, "outside the file"},
        {"ZIP64 counts", zip64, 100, "ZIP64"},
        {"too many entries", bytes, 2, "limit of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = dir / "bad.zip";
        QvTest::WriteFile(path, c.bytes);
        std::string error;
        EXPECT_FALSE(ZipArchive::Open(path.string(), c.maxEntries, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    // A file that does not exist fails with some message.
    EXPECT_FALSE(ZipArchive::Open((dir / "missing.zip").string(), 100, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ZipArchive::Open(good.string(), 3, &error));
}

TEST(ZipArchive, DirectoriesAndLinksAreMarked)
{
    QvTest::TempDir dir;
    const auto path = dir / "a.zip";
    ASSERT_TRUE(QvTest::MakeZip(path, {{.name = "folder/", .kind = ZipMember::Kind::Directory},
                                       {.name = "link", .content = "/etc/passwd", .kind = ZipMember::Kind::Link},
                                       {.name = "folder/file", .content = "x"}}));
    std::string error;
    const auto archive = ZipArchive::Open(path.string(), 100, &error);
    ASSERT_TRUE(archive) << error;
    const auto& e = archive->Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(e[0].isDirectory && !e[0].isLink);
    EXPECT_TRUE(e[1].isLink && !e[1].isDirectory);
    EXPECT_TRUE(!e[2].isLink && !e[2].isDirectory);
    EXPECT_EQ(e[2].name, "folder/file");
    // The entry records the CRC-32 of its content.
    EXPECT_EQ(e[2].crc32, Crc("x"));
}

TEST(ZipArchive, AReaderKeepsItsArchiveOpen)
{
    QvTest::TempDir dir;
    const auto path = dir / "a.zip";
    ASSERT_TRUE(QvTest::MakeZip(path, {{.name = "a", .content = "kept", .method = 0}}));
    // The reader outlives the archive object, which goes out of scope before any read.
    std::unique_ptr<ZipEntryReader> reader;
    {
        std::string error;
        const auto archive = ZipArchive::Open(path.string(), 100, &error);
        ASSERT_TRUE(archive);
        reader = archive->OpenEntry(archive->Entries()[0], &error);
    }
    std::uint8_t buffer[16];
    // All four bytes come out in one read into a 16-byte buffer.
    ASSERT_EQ(reader->Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "kept");
    EXPECT_TRUE(reader->Complete());
}

// The data size of this process now, from /proc/self/status (kB).
std::uint64_t DataBytes()
{
    // VmData is given in kB, hence the factor 1024; the result is 0 if the line is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

TEST(ZipArchive, AnLzmaDictionaryIsNoLargerThanTheEntry)
{
    QvTest::TempDir dir;
    const auto path = dir / "a.zip";
    const std::string content = SampleContent();
    ASSERT_TRUE(QvTest::MakeZip(path, {{.name = "a.txt", .content = content, .method = 14}}));
    // The entry's properties ask for a 4 GB dictionary: after the local
    // header (30 bytes and the name), the version, the properties' length
    // and the byte of literal and position bits.
    std::string bytes = QvTest::ReadFile(path);
    // Offset 30 + 5 + 5 = 40 starts the four dictionary-size bytes, all set to 0xFF.
    bytes.replace(30 + 5 + 5, 4, "\xFF\xFF\xFF\xFF");
    QvTest::WriteFile(path, bytes);

    // Room for 256 MB more data than the process holds now.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &old), 0);
    struct rlimit limited = old;
    // 256u << 20 is 268,435,456 bytes; a reader that allocated the declared dictionary of about 4
    // GB would run into this limit, while one sized to the 196,890-byte entry stays well inside
    // it.
    limited.rlim_cur = DataBytes() + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limited), 0);
    const ReadResult read = ReadOnlyEntry(path, 1 << 16);
    // The old limit comes back right after the read, so the lowered limit covers only the read
    // itself.
    setrlimit(RLIMIT_DATA, &old);
    EXPECT_TRUE(read.complete) << read.failure;
    EXPECT_TRUE(read.bytes == content);
}

} // namespace
