/*
 * Pins the encoding of a message record, the 32-byte datagram that carries a posted message: a
 * four-byte magic, the 32-bit message number, then three little-endian 64-bit fields. Decoding
 * must return what encoding wrote for edge values, and must refuse input of any other length or
 * magic.
 */
#include "Platform/Ipc/MessageRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace QvPlatform::Ipc;

namespace {

// Turns a list of byte values into bytes so the expected encoding can be written out byte by byte.
std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

} // namespace

TEST(MessageRecord, IsLittleEndianWithMagicMessageAndThreeSixtyFourBitFields)
{
    // 1048 is 0x0418, so it is stored as 18 04 00 00; lParam -2 in two's complement is FE followed
    // by seven FF bytes.
    const auto bytes = EncodeMessageRecord(MessageRecord{1048, 0x0102030405060708ull, -2, 0x1122334455667788ull});
    const auto expected = Bytes({'Q',  'V',  'M',  '1',  0x18, 0x04, 0x00, 0x00, // "QVM1", 1048
                                 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // wParam
                                 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // lParam -2
                                 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    EXPECT_EQ(std::vector<std::byte>(bytes.begin(), bytes.end()), expected);
}

TEST(MessageRecord, ReadsBackWhatItWrites)
{
    // Zeros, the largest message number and wParam, the smallest lParam, and the largest lParam.
    const MessageRecord records[] = {
        {0, 0, 0, 0},
        {1056, 1, 0, 0},
        {0xFFFFFFFFu, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(), 1},
        {1048, 0x3FFFFFFFFFFull, std::numeric_limits<std::int64_t>::max(), 0x3FFFFFFFFFFull},
    };
    for (const MessageRecord& record : records) {
        const auto bytes = EncodeMessageRecord(record);
        EXPECT_EQ(DecodeMessageRecord(bytes), record) << record.message;
    }
}

TEST(MessageRecord, RefusesWhatIsNotExactlyOneRecord)
{
    const auto bytes = EncodeMessageRecord(MessageRecord{1038, 0, 0, 0});
    std::vector<std::byte> longer(bytes.begin(), bytes.end());
    longer.push_back(std::byte{0});
    std::vector<std::byte> otherMagic(bytes.begin(), bytes.end());
    // Replaces the magic's last character, so only the magic differs from a valid record.
    otherMagic[3] = std::byte{'2'};

    // One byte short, one byte long, and empty are all refused: a record must be exactly
    // kMessageRecordSize bytes.
    EXPECT_FALSE(DecodeMessageRecord(std::span(bytes).first(kMessageRecordSize - 1)));
    EXPECT_FALSE(DecodeMessageRecord(longer));
    EXPECT_FALSE(DecodeMessageRecord(otherMagic));
    EXPECT_FALSE(DecodeMessageRecord({}));
}
