// FILETIME as one 64-bit value, and its relation to Unix time.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvPlatform {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;

constexpr ULONGLONG ToUInt64(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

constexpr FILETIME ToFileTime(ULONGLONG value)
{
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

// Seconds and nanoseconds since 1970 (as struct timespec holds them) to FILETIME ticks.
constexpr ULONGLONG FileTimeFromUnix(long long seconds, long long nanoseconds = 0)
{
    return static_cast<ULONGLONG>(static_cast<long long>(kUnixEpochAsFileTime) + seconds * 10000000LL +
                                  nanoseconds / 100);
}

} // namespace QvPlatform
