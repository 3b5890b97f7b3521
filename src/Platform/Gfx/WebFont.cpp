/*
 * Checks web font files and rebuilds the plain sfnt bytes from them. UnpackWebFont caps the input
 * size, picks the wrapping from the first four bytes through FontWrappingOf, and hands the data to
 * UnpackWoff or UnpackWoff2. UnpackWoff validates the WOFF header and table directory, then writes
 * a fresh sfnt offset table and a directory sorted by tag, copying or inflating each table onto a
 * 4-byte boundary. UnpackWoff2 leaves decoding to the woff2 library under the same unpacked cap.
 * Every failure goes through Refuse, which fills the optional reason and yields nothing.
 */
#include "Platform/Gfx/WebFont.h"

#include <woff2/decode.h>
#include <woff2/output.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QvGfx {

namespace {

// Big-endian read with no bounds check: the caller must already know that at + 4 does not exceed
// data.size().
std::uint32_t Read32(std::string_view data, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::uint16_t Read16(std::string_view data, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]));
}

// Writes big-endian into a string already sized to hold it; 0x00010000 becomes the bytes 00 01 00
// 00.
void Put32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

void Put16(std::string& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value);
}

// Packs four characters in the same order Read32 reads them, so a tag equals the value read from
// those bytes in a file; constexpr lets it serve as a case label.
constexpr std::uint32_t Tag(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// A table tag for a reason text; bytes outside printable ASCII as '?'.
std::string TagText(std::uint32_t tag)
{
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(tag >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text + "'";
}

// reason may be null; always returns nullopt so that callers can write return Refuse(...).
std::optional<std::string> Refuse(std::string* reason, std::string text)
{
    if (reason) *reason = std::move(text);
    return std::nullopt;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0; 64 bits keep the running total in
// UnpackWoff from wrapping.
std::uint64_t Padded(std::uint64_t length) { return (length + 3) & ~std::uint64_t{3}; }

struct WoffTable {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0;
    std::uint32_t compressedLength = 0;
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;
};

constexpr std::size_t kWoffHeader = 44;
constexpr std::size_t kWoffEntry = 20;
constexpr std::size_t kSfntHeader = 12;
constexpr std::size_t kSfntEntry = 16;

// WOFF 1.0: a header, a directory of tables, and each table's data stored as
// it is or compressed with zlib. The sfnt form is an offset table, a table
// directory sorted by tag and each table's data on a 4-byte boundary.
std::optional<std::string> UnpackWoff(std::string_view data, std::string* reason)
{
    // The 44 header bytes cover every field read below, at offsets 4, 8, 12 and 14.
    if (data.size() < kWoffHeader) return Refuse(reason, "the WOFF header is cut short");
    const std::uint32_t flavor = Read32(data, 4);
    const std::uint32_t length = Read32(data, 8);
    const std::uint16_t count = Read16(data, 12);
    if (length != data.size())
        return Refuse(reason, "the WOFF header gives " + std::to_string(length) + " bytes for a file of " +
                                  std::to_string(data.size()));
    if (Read16(data, 14) != 0) return Refuse(reason, "the WOFF header's reserved field is not 0");
    if (count == 0) return Refuse(reason, "the WOFF file holds no table");
    // count is at most 65535, so this is at most 44 + 20 * 65535 and cannot overflow.
    const std::size_t directoryEnd = kWoffHeader + kWoffEntry * count;
    if (directoryEnd > data.size()) return Refuse(reason, "the WOFF table directory reaches past the end of the file");

    std::vector<WoffTable> tables(count);
    // Starts with the sfnt header and directory, e.g. 12 + 16 * 3 = 60 for three tables; the cap
    // is checked after each table so the allocation below never exceeds it.
    std::uint64_t unpacked = kSfntHeader + kSfntEntry * std::uint64_t{count};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kWoffHeader + kWoffEntry * i;
        WoffTable& table = tables[i];
        table = {Read32(data, at), Read32(data, at + 4), Read32(data, at + 8), Read32(data, at + 12), Read32(data, at + 16)};
        const std::string name = "the WOFF table " + TagText(table.tag);
        // The sum is taken in 64 bits so that a huge offset plus length cannot wrap and pass the
        // check.
        if (table.offset < directoryEnd || std::uint64_t{table.offset} + table.compressedLength > data.size())
            return Refuse(reason, name + " lies outside the file's table data");
        if (table.compressedLength > table.length) return Refuse(reason, name + " is longer compressed than unpacked");
        unpacked += Padded(table.length);
        if (unpacked > kMaxUnpackedFontBytes)
            return Refuse(reason, "the font would unpack to more than " + std::to_string(kMaxUnpackedFontBytes) + " bytes");
    }
    // The data of two tables never share bytes, and a tag names one table.
    std::sort(tables.begin(), tables.end(), [](const WoffTable& a, const WoffTable& b) { return a.offset < b.offset; });
    // Once sorted by offset, checking each neighbouring pair is enough to find any overlap.
    for (std::size_t i = 1; i < tables.size(); ++i)
        if (std::uint64_t{tables[i - 1].offset} + tables[i - 1].compressedLength > tables[i].offset)
            return Refuse(reason, "the WOFF tables " + TagText(tables[i - 1].tag) + " and " + TagText(tables[i].tag) +
                                      " overlap");
    // Tag order is the order the sfnt directory is written in, and it puts any repeated tags side
    // by side.
    std::sort(tables.begin(), tables.end(), [](const WoffTable& a, const WoffTable& b) { return a.tag < b.tag; });
    for (std::size_t i = 1; i < tables.size(); ++i)
        if (tables[i - 1].tag == tables[i].tag)
            return Refuse(reason, "the WOFF file holds the table " + TagText(tables[i].tag) + " twice");

    // Zero-filled, so the padding after each table is already 0.
    std::string sfnt(static_cast<std::size_t>(unpacked), '\0');
    // power is the largest power of two not above count, and selector is its log2; for 11 tables:
    // power 8, selector 3, search range 128, range shift (11 - 8) * 16 = 48.
    std::uint16_t power = 1;
    std::uint16_t selector = 0;
    while (power * 2 <= count) {
        power = static_cast<std::uint16_t>(power * 2);
        ++selector;
    }
    Put32(sfnt, 0, flavor);
    Put16(sfnt, 4, count);
    Put16(sfnt, 6, static_cast<std::uint16_t>(power * kSfntEntry));
    Put16(sfnt, 8, selector);
    Put16(sfnt, 10, static_cast<std::uint16_t>((count - power) * kSfntEntry));
    // Table data starts right after the directory; since 12 and 16 are multiples of 4 and each
    // step is Padded, every offset stays 4-aligned.
    std::size_t at = kSfntHeader + kSfntEntry * count;
    for (std::size_t i = 0; i < count; ++i) {
        const WoffTable& table = tables[i];
        const std::size_t record = kSfntHeader + kSfntEntry * i;
        Put32(sfnt, record, table.tag);
        Put32(sfnt, record + 4, table.checksum);
        Put32(sfnt, record + 8, static_cast<std::uint32_t>(at));
        Put32(sfnt, record + 12, table.length);
        const char* source = data.data() + table.offset;
        // Equal lengths mean the table is stored raw; the source range was checked against the
        // file, and the destination slot holds Padded(length) bytes.
        if (table.compressedLength == table.length) {
            std::memcpy(sfnt.data() + at, source, table.length);
        } else {
            // inflated starts at the slot's size, so zlib cannot write past it, and it must come
            // back equal so that a short stream is refused.
            uLongf inflated = table.length;
            const int result = uncompress(reinterpret_cast<Bytef*>(sfnt.data() + at), &inflated,
                                          reinterpret_cast<const Bytef*>(source), table.compressedLength);
            if (result != Z_OK || inflated != table.length)
                return Refuse(reason, "the WOFF table " + TagText(table.tag) + " does not inflate to its " +
                                          std::to_string(table.length) + " bytes");
        }
        at += static_cast<std::size_t>(Padded(table.length));
    }
    return sfnt;
}

std::optional<std::string> UnpackWoff2(std::string_view data, std::string* reason)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    // A result of 0 is taken as an unreadable header; any other result is the declared size,
    // checked against the cap before decoding.
    const std::size_t declared = woff2::ComputeWOFF2FinalSize(bytes, data.size());
    if (declared == 0) return Refuse(reason, "the WOFF2 header cannot be read");
    if (declared > kMaxUnpackedFontBytes)
        return Refuse(reason, "the font would unpack to more than " + std::to_string(kMaxUnpackedFontBytes) + " bytes");
    std::string sfnt;
    woff2::WOFF2StringOut sink(&sfnt);
    // The cap holds whatever the header declared.
    sink.SetMaxSize(kMaxUnpackedFontBytes);
    // The decoder writes into sfnt through the sink.
    if (!woff2::ConvertWOFF2ToTTF(bytes, data.size(), &sink)) return Refuse(reason, "the WOFF2 data cannot be decoded");
    // Keeps only as many bytes as the sink reports written.
    sfnt.resize(sink.Size());
    return sfnt;
}

} // namespace

FontWrapping FontWrappingOf(std::string_view head)
{
    // Too short to hold a signature.
    if (head.size() < 4) return FontWrapping::None;
    switch (Read32(head, 0)) {
    case Tag("wOFF"):
        return FontWrapping::Woff;
    case Tag("wOF2"):
        return FontWrapping::Woff2;
    default:
        return FontWrapping::None;
    }
}

std::optional<std::string> UnpackWebFont(std::string_view data, std::string* reason)
{
    // Checked before any parsing, so no decoder ever sees an oversized file.
    if (data.size() > kMaxWrappedFontBytes)
        return Refuse(reason, "a web font of more than " + std::to_string(kMaxWrappedFontBytes) + " bytes is not read");
    switch (FontWrappingOf(data)) {
    case FontWrapping::Woff:
        return UnpackWoff(data, reason);
    case FontWrapping::Woff2:
        return UnpackWoff2(data, reason);
    case FontWrapping::None:
        break;
    }
    // Reached only for FontWrapping::None.
    return Refuse(reason, "not a WOFF or WOFF2 file");
}

} // namespace QvGfx
