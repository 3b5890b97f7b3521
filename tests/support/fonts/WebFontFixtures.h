// Web fonts made at test time from the plain fonts of fonts-liberation2:
// WOFF with zlib as the format lays it out, WOFF2 with libwoff2's encoder,
// and the means to damage a WOFF file field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace QvTest {

// The WOFF 1.0 form of an sfnt font: its tables in tag order, each one
// compressed with zlib where that makes it smaller, on 4-byte boundaries.
std::string WoffOf(const std::string& sfnt);
// The WOFF2 form (glyph tables transformed, brotli).
std::string Woff2Of(const std::string& sfnt);

// The layout of a WOFF file, to damage one on purpose.
constexpr std::size_t kWoffHeaderSize = 44;
constexpr std::size_t kWoffEntrySize = 20;
constexpr std::size_t kWoffLength = 8;     // the file's length, in the header
constexpr std::size_t kWoffNumTables = 12; // 16 bits
constexpr std::size_t kWoffReserved = 14;  // 16 bits
// Fields of the index-th table directory entry.
enum class WoffField : std::size_t { Tag = 0, Offset = 4, CompLength = 8, OrigLength = 12, OrigChecksum = 16 };
std::size_t WoffFieldAt(std::size_t table, WoffField field);
std::uint32_t Get32(const std::string& bytes, std::size_t at);
void Set32(std::string& bytes, std::size_t at, std::uint32_t value);
void Set16(std::string& bytes, std::size_t at, std::uint16_t value);
// The index of the first table whose data is compressed, or of the table
// with the tag.
std::size_t FirstCompressedWoffTable(const std::string& woff);
std::size_t WoffTableOf(const std::string& woff, const char* tag);

// The tables of an sfnt font by tag, each with its own length (no padding).
std::map<std::string, std::string> SfntTables(const std::string& sfnt);

} // namespace QvTest
