/*
 * Reads an sfnt font's table directory into tag, checksum and data, and lays those out again as a
 * WOFF 1.0 file: a 44-byte header, one 20-byte entry per table, then the table data; WOFF2 comes
 * whole from libwoff2. The other helpers read and write big-endian fields and locate WOFF
 * directory entries, so a test can overwrite one field with Set16 or Set32. All of them go through
 * string::at, which throws std::out_of_range past the end.
 */
#include "support/fonts/WebFontFixtures.h"

#include <woff2/encode.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace QvTest {

// Big-endian: bytes 00 01 00 00 read as 0x00010000.
std::uint32_t Get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

void Set32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (24 - 8 * i));
}

void Set16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<char>(value >> 8);
    bytes.at(at + 1) = static_cast<char>(value);
}

namespace {

std::uint16_t Get16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) << 8 |
                                      static_cast<unsigned char>(bytes.at(at + 1)));
}

struct SfntTable {
    std::string tag;
    std::uint32_t checksum = 0;
    std::string data;
};

std::vector<SfntTable> ReadSfnt(const std::string& sfnt)
{
    std::vector<SfntTable> tables;
    const std::uint16_t count = Get16(sfnt, 4);
    for (std::size_t i = 0; i < count; ++i) {
        // The sfnt table directory starts at 12 with 16-byte records of tag, checksum, offset and
        // length; data is cut to its stated length, without padding.
        const std::size_t at = 12 + 16 * i;
        tables.push_back({sfnt.substr(at, 4), Get32(sfnt, at + 4), sfnt.substr(Get32(sfnt, at + 8), Get32(sfnt, at + 12))});
    }
    return tables;
}

} // namespace

std::string WoffOf(const std::string& sfnt)
{
    const std::vector<SfntTable> tables = ReadSfnt(sfnt); // an sfnt directory is in tag order
    std::string header(kWoffHeaderSize + kWoffEntrySize * tables.size(), '\0');
    std::string data;
    // Starts at the sfnt header and directory size, 12 + 16 per table (172 for ten tables); each
    // table then adds its length rounded up to 4.
    std::uint32_t sfntSize = static_cast<std::uint32_t>(12 + 16 * tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const SfntTable& table = tables[i];
        uLongf packedLength = compressBound(table.data.size());
        std::string packed(packedLength, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                            reinterpret_cast<const Bytef*>(table.data.data()), table.data.size(), 9),
                  Z_OK);
        packed.resize(packedLength);
        // A table is stored as is when zlib does not shrink it, so compressed and original lengths
        // are equal exactly for uncompressed tables, which FirstCompressedWoffTable relies on.
        const std::string& stored = packed.size() < table.data.size() ? packed : table.data;
        const std::size_t entry = kWoffHeaderSize + kWoffEntrySize * i;
        header.replace(entry, 4, table.tag);
        // The header is sized for every entry before the loop, so header size plus the data so far
        // is the table's offset from the file start.
        Set32(header, entry + 4, static_cast<std::uint32_t>(header.size() + data.size()));
        Set32(header, entry + 8, static_cast<std::uint32_t>(stored.size()));
        Set32(header, entry + 12, static_cast<std::uint32_t>(table.data.size()));
        Set32(header, entry + 16, table.checksum);
        data += stored;
        // Pads to 4 bytes: 13 bytes of data get 3 zeros.
        data.append((4 - data.size() % 4) % 4, '\0');
        sfntSize += static_cast<std::uint32_t>((table.data.size() + 3) & ~std::size_t{3});
    }
    header.replace(0, 4, "wOFF");
    Set32(header, 4, Get32(sfnt, 0));
    Set32(header, kWoffLength, static_cast<std::uint32_t>(header.size() + data.size()));
    Set16(header, kWoffNumTables, static_cast<std::uint16_t>(tables.size()));
    // totalSfntSize goes at 16 and the major version at 20; the minor version and the metadata and
    // private-data fields keep their zero bytes.
    Set32(header, 16, sfntSize);
    Set16(header, 20, 1); // version 1.0 of the font
    return header + data;
}

std::string Woff2Of(const std::string& sfnt)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sfnt.data());
    std::size_t length = woff2::MaxWOFF2CompressedSize(bytes, sfnt.size());
    std::string woff2(length, '\0');
    woff2::WOFF2Params params;
    params.brotli_quality = 5; // quick, and still far smaller than the font
    EXPECT_TRUE(woff2::ConvertTTFToWOFF2(bytes, sfnt.size(), reinterpret_cast<std::uint8_t*>(woff2.data()), &length,
                                         params));
    woff2.resize(length);
    return woff2;
}

// Example: table 2's CompLength is at 44 + 40 + 8 = 92.
std::size_t WoffFieldAt(std::size_t table, WoffField field)
{
    return kWoffHeaderSize + kWoffEntrySize * table + static_cast<std::size_t>(field);
}

std::size_t FirstCompressedWoffTable(const std::string& woff)
{
    for (std::size_t i = 0; i < Get16(woff, kWoffNumTables); ++i)
        if (Get32(woff, WoffFieldAt(i, WoffField::CompLength)) < Get32(woff, WoffFieldAt(i, WoffField::OrigLength)))
            return i;
    ADD_FAILURE() << "no compressed table";
    return 0;
}

std::size_t WoffTableOf(const std::string& woff, const char* tag)
{
    // Compares four bytes with the whole tag, so only a four-character tag such as "glyf" can
    // match; a miss fails the test and gives 0.
    for (std::size_t i = 0; i < Get16(woff, kWoffNumTables); ++i)
        if (woff.compare(WoffFieldAt(i, WoffField::Tag), 4, tag) == 0) return i;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

std::map<std::string, std::string> SfntTables(const std::string& sfnt)
{
    std::map<std::string, std::string> tables;
    for (SfntTable& table : ReadSfnt(sfnt)) tables.emplace(table.tag, std::move(table.data));
    return tables;
}

} // namespace QvTest
