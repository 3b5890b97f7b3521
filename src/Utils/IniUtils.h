// Typed reads and writes of ini values over the private-profile functions:
// booleans and integers as the settings code stores them ("%d", 64-bit
// numbers as "%I64d").
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvUtils {

// True when the number read is not 0; a missing key gives the default.
bool GetProfileBoolA(LPCSTR section, LPCSTR key, bool defaultFlag, LPCSTR fileName);
bool GetProfileBoolW(LPCWSTR section, LPCWSTR key, bool defaultFlag, LPCWSTR fileName);

// A missing or empty value gives the default; otherwise the leading decimal
// number of the text (0 when there is none), in full 64 bits.
INT64 GetProfileInt64A(LPCSTR section, LPCSTR key, INT64 defaultValue, LPCSTR fileName);

// The flag as 0 or 1.
void WriteProfileBoolA(LPCSTR section, LPCSTR key, bool flag, LPCSTR fileName);
void WriteProfileBoolW(LPCWSTR section, LPCWSTR key, bool flag, LPCWSTR fileName);

// The number in decimal; the write's success.
bool WriteProfileIntA(LPCSTR section, LPCSTR key, int value, LPCSTR fileName);
bool WriteProfileIntW(LPCWSTR section, LPCWSTR key, int value, LPCWSTR fileName);
bool WriteProfileInt64A(LPCSTR section, LPCSTR key, INT64 value, LPCSTR fileName);

// The result of a run of writes that are all made whatever the earlier ones
// gave: the run has failed when any write failed, so a later success never
// hides an earlier failure.
class WriteResults {
public:
    // The result of one write, already made.
    void Add(bool written) { m_allWritten = m_allWritten && written; }
    bool AllWritten() const { return m_allWritten; }

private:
    bool m_allWritten = true;
};

} // namespace QvUtils
