/*
 * Turns each ZIP compression method into a ZipEntryReader::Decoder that the reader drives block by
 * block. MakeDecoder picks the class from the entry's method number, and each Decode call takes as
 * much input and output room as it can, reporting the bytes consumed and produced. Deflate and
 * bzip2 streams are set up in the constructor and released in the destructor. LZMA first gathers
 * its nine-byte header and then allocates its state. Every decoder keeps its stream state between
 * calls, so one object must be fed one entry's bytes in order.
 */
#include "Platform/Zip/ZipDecoders.h"

#include <LzmaDec.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace QvPlatform::Zip {
namespace {

using Status = ZipEntryReader::Decoder::Status;

// The zlib and bzip2 counters are 32-bit; blocks are far smaller, but a
// caller's output buffer need not be.
unsigned ClampToUnsigned(std::size_t size)
{
    // Clamping keeps the 32-bit avail counters from wrapping. A 5 GiB buffer is offered as
    // 4294967295 bytes; consumed and produced are measured against the clamped values, so the
    // caller just sees a partial step and calls again.
    return static_cast<unsigned>(std::min<std::size_t>(size, std::numeric_limits<unsigned>::max()));
}

// Each call copies min(inputSize, outputSize) bytes: with 10 bytes in and 4 of room it moves 4 and
// answers Ok. End comes only when lastInput is set and the whole input fitted, so the caller
// decides where a stored entry stops.
class StoredDecoder final : public ZipEntryReader::Decoder {
public:
    Status Decode(const std::uint8_t* input, std::size_t inputSize, bool lastInput, std::size_t& consumed,
                  std::uint8_t* output, std::size_t outputSize, std::size_t& produced) override
    {
        produced = consumed = std::min(inputSize, outputSize);
        if (produced) std::memcpy(output, input, produced);
        return lastInput && consumed == inputSize ? Status::End : Status::Ok;
    }
};

class DeflateDecoder final : public ZipEntryReader::Decoder {
public:
    // Negative window bits select raw deflate, the form ZIP stores, with no zlib header or
    // checksum. A failed init leaves m_ready false, so Decode answers Error and the destructor
    // skips inflateEnd.
    DeflateDecoder() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~DeflateDecoder() override
    {
        if (m_ready) inflateEnd(&m_stream);
    }

    // lastInput is ignored; only Z_STREAM_END in the data ends the stream. Z_BUF_ERROR means no
    // progress was possible this call, and it maps to Ok so the caller can supply more input or
    // room.
    Status Decode(const std::uint8_t* input, std::size_t inputSize, bool, std::size_t& consumed,
                  std::uint8_t* output, std::size_t outputSize, std::size_t& produced) override
    {
        if (!m_ready) return Status::Error;
        m_stream.next_in = const_cast<Bytef*>(input);
        m_stream.avail_in = ClampToUnsigned(inputSize);
        m_stream.next_out = output;
        m_stream.avail_out = ClampToUnsigned(outputSize);
        const unsigned inBefore = m_stream.avail_in, outBefore = m_stream.avail_out;
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        consumed = inBefore - m_stream.avail_in;
        produced = outBefore - m_stream.avail_out;
        if (result == Z_STREAM_END) return Status::End;
        return result == Z_OK || result == Z_BUF_ERROR ? Status::Ok : Status::Error;
    }

private:
    z_stream m_stream{};
    bool m_ready;
};

class Bzip2Decoder final : public ZipEntryReader::Decoder {
public:
    // Zero verbosity and the normal-memory algorithm. As with deflate, a failed init makes every
    // Decode fail.
    Bzip2Decoder() { m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
    ~Bzip2Decoder() override
    {
        if (m_ready) BZ2_bzDecompressEnd(&m_stream);
    }

    Status Decode(const std::uint8_t* input, std::size_t inputSize, bool, std::size_t& consumed,
                  std::uint8_t* output, std::size_t outputSize, std::size_t& produced) override
    {
        if (!m_ready) return Status::Error;
        m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(input));
        m_stream.avail_in = ClampToUnsigned(inputSize);
        m_stream.next_out = reinterpret_cast<char*>(output);
        m_stream.avail_out = ClampToUnsigned(outputSize);
        const unsigned inBefore = m_stream.avail_in, outBefore = m_stream.avail_out;
        const int result = BZ2_bzDecompress(&m_stream);
        consumed = inBefore - m_stream.avail_in;
        produced = outBefore - m_stream.avail_out;
        if (result == BZ_STREAM_END) return Status::End;
        return result == BZ_OK ? Status::Ok : Status::Error;
    }

private:
    bz_stream m_stream{};
    bool m_ready;
};

void* LzmaAlloc(void*, size_t size)
{
    return std::malloc(size);
}
void LzmaFree(void*, void* address)
{
    std::free(address);
}
ISzAlloc g_lzmaAlloc = {LzmaAlloc, LzmaFree};

// Method 14: a four-byte header (the encoder's version and the length of the
// properties, which is 5), the properties, then the raw stream. With general
// purpose bit 1 the stream ends with an end marker; without it, it ends
// after the declared number of bytes.
class LzmaDecoder final : public ZipEntryReader::Decoder {
public:
    // m_remaining starts at the declared uncompressed size. It both stops an entry that has no end
    // marker and bounds the dictionary in Start.
    LzmaDecoder(std::uint64_t size, bool endMarker) : m_remaining(size), m_endMarker(endMarker)
    {
        LzmaDec_Construct(&m_state);
    }
    ~LzmaDecoder() override
    {
        if (m_allocated) LzmaDec_Free(&m_state, &g_lzmaAlloc);
    }

    Status Decode(const std::uint8_t* input, std::size_t inputSize, bool, std::size_t& consumed,
                  std::uint8_t* output, std::size_t outputSize, std::size_t& produced) override
    {
        // The first calls only fill m_header. Once its nine bytes are in, Start runs and the rest
        // of the same input is decoded in this call, so consumed counts header and data together.
        consumed = produced = 0;
        if (!m_allocated) {
            const std::size_t take = std::min(inputSize, m_header.size() - m_headerSize);
            if (take) std::memcpy(m_header.data() + m_headerSize, input, take);
            m_headerSize += take;
            consumed = take;
            if (m_headerSize < m_header.size()) return Status::Ok;
            if (!Start()) return Status::Error;
            input += take;
            inputSize -= take;
        }
        if (!m_endMarker) {
            if (m_remaining == 0) return Status::End;
            // Output is capped at what is left, so decoding cannot run past the declared size:
            // with 3 bytes remaining and 4096 of room, it is offered 3.
            outputSize = static_cast<std::size_t>(std::min<std::uint64_t>(outputSize, m_remaining));
        }
        SizeT outLength = outputSize, inLength = inputSize;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes result = LzmaDec_DecodeToBuf(&m_state, output, &outLength, input, &inLength, LZMA_FINISH_ANY, &status);
        consumed += inLength;
        produced = outLength;
        m_remaining -= std::min<std::uint64_t>(m_remaining, produced);
        if (result != SZ_OK) return Status::Error;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) return Status::End;
        // With no marker expected, reaching the declared size completes the entry even though the
        // stream reported no mark.
        return !m_endMarker && m_remaining == 0 ? Status::End : Status::Ok;
    }

private:
    // Bytes 2 and 3 hold the little-endian property length, which must be exactly LZMA_PROPS_SIZE.
    // The four-byte little-endian dictionary size after the first property byte is then lowered if
    // too large. For example, an entry of 100 bytes asking for 8 MiB gets max(100, 4096) = 4096.
    bool Start()
    {
        constexpr std::size_t kPropertiesOffset = 4;
        if (m_header[2] != LZMA_PROPS_SIZE || m_header[3] != 0) return false;
        Byte* properties = m_header.data() + kPropertiesOffset;
        // The dictionary need not exceed what the entry declares; without
        // this an entry of a few bytes could ask for a 4 GB buffer. A stream
        // that reaches further back fails as a data error.
        constexpr std::uint32_t kSmallestDictionary = 1u << 12;
        std::uint32_t dictionary = 0;
        for (int i = 3; i >= 0; --i)
            dictionary = dictionary << 8 | properties[1 + i];
        const std::uint64_t needed = std::max<std::uint64_t>(m_remaining, kSmallestDictionary);
        if (dictionary > needed) {
            dictionary = static_cast<std::uint32_t>(needed);
            for (int i = 0; i < 4; ++i)
                properties[1 + i] = static_cast<Byte>(dictionary >> (8 * i));
        }
        // m_allocated turns true only on success. That also tells Decode the header phase is over
        // and tells the destructor to free.
        if (LzmaDec_Allocate(&m_state, properties, LZMA_PROPS_SIZE, &g_lzmaAlloc) != SZ_OK) return false;
        m_allocated = true;
        LzmaDec_Init(&m_state);
        return true;
    }

    CLzmaDec m_state;
    std::array<Byte, 4 + LZMA_PROPS_SIZE> m_header{};
    std::size_t m_headerSize = 0;
    bool m_allocated = false;
    std::uint64_t m_remaining;
    bool m_endMarker;
};

} // namespace

// Method numbers follow ZIP: 0 stored, 8 deflate, 12 bzip2, 14 LZMA. Flag bit 1 marks an LZMA
// stream that carries an end marker.
std::unique_ptr<ZipEntryReader::Decoder> MakeDecoder(const ZipEntry& entry, std::string* error)
{
    constexpr std::uint16_t kLzmaEndMarker = 0x2;
    switch (entry.method) {
    case 0:
        return std::make_unique<StoredDecoder>();
    case 8:
        return std::make_unique<DeflateDecoder>();
    case 12:
        return std::make_unique<Bzip2Decoder>();
    case 14:
        return std::make_unique<LzmaDecoder>(entry.uncompressedSize, (entry.flags & kLzmaEndMarker) != 0);
    default:
        if (error) *error = "compression method " + std::to_string(entry.method) + " is not supported";
        return nullptr;
    }
}

} // namespace QvPlatform::Zip
