/*
 * Turns one posted window message into the fixed 32-byte record and back. Each field is written
 * from its lowest byte up, so the layout does not depend on the host's byte order or struct
 * padding. Decoding returns nothing unless it gets exactly one record that starts with the magic.
 */
#include "Platform/Ipc/MessageRecord.h"

namespace QvPlatform::Ipc {
namespace {

constexpr std::uint32_t kMagic = 0x314D5651; // "QVM1" read as little-endian

template <class T> void Put(std::byte* out, T value)
{
    // Byte i holds bits 8i to 8i+7, so Put<std::uint32_t>(out, 0x0A0B0C0D) writes 0D 0C 0B 0A.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<std::byte>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
}

template <class T> T Get(const std::byte* in)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return static_cast<T>(value);
}

} // namespace

std::array<std::byte, kMessageRecordSize> EncodeMessageRecord(const MessageRecord& record)
{
    std::array<std::byte, kMessageRecordSize> bytes{};
    Put<std::uint32_t>(&bytes[0], kMagic);
    Put<std::uint32_t>(&bytes[4], record.message);
    Put<std::uint64_t>(&bytes[8], record.wParam);
    Put<std::uint64_t>(&bytes[16], static_cast<std::uint64_t>(record.lParam));
    Put<std::uint64_t>(&bytes[24], record.sender);
    return bytes;
}

std::optional<MessageRecord> DecodeMessageRecord(std::span<const std::byte> bytes)
{
    // A datagram of any other length, or one with another magic, gives none, so stray bytes are
    // never taken for a message.
    if (bytes.size() != kMessageRecordSize || Get<std::uint32_t>(&bytes[0]) != kMagic) return std::nullopt;
    // The lParam is read back unsigned and cast, so -1 sent as eight FF bytes decodes as -1 again.
    return MessageRecord{Get<std::uint32_t>(&bytes[4]), Get<std::uint64_t>(&bytes[8]),
                         static_cast<std::int64_t>(Get<std::uint64_t>(&bytes[16])), Get<std::uint64_t>(&bytes[24])};
}

} // namespace QvPlatform::Ipc
