// The datagram that carries one posted window message between processes: a
// fixed little-endian record, so that both sides agree whatever they were
// built with.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace QvPlatform::Ipc {

struct MessageRecord {
    UINT message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint64_t sender = 0; // the sending process's endpoint id, 0 when it has none

    bool operator==(const MessageRecord&) const = default;
};

// The magic "QVM1" and the message (32 bits each), then wParam, lParam and
// the sender (64 bits each).
constexpr std::size_t kMessageRecordSize = 32;

std::array<std::byte, kMessageRecordSize> EncodeMessageRecord(const MessageRecord& record);
// None unless the bytes are exactly one record.
std::optional<MessageRecord> DecodeMessageRecord(std::span<const std::byte> bytes);

} // namespace QvPlatform::Ipc
