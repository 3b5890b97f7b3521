// The thread's last error, the mapping of POSIX errors onto Win32 codes, the
// system message texts of the codes the system reports, and the exception
// that failed string and COM operations raise.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <exception>

DWORD GetLastError();
void SetLastError(DWORD code);

namespace QvPlatform {

// The Win32 code that means the same as a POSIX errno value.
DWORD Win32ErrorFromErrno(int err);

// Sets the thread's last error from errno (or the given value) and returns it.
DWORD SetLastErrorFromErrno(int err);
DWORD SetLastErrorFromErrno();

// The message text of a Win32 code, or null when the system has none for it.
// The texts are the system's own and end without a line break.
const char* GetSystemErrorMessage(DWORD code);

} // namespace QvPlatform

// FormatMessage, for the flags the system passes: the message of a system
// code (FORMAT_MESSAGE_FROM_SYSTEM; FORMAT_MESSAGE_FROM_HMODULE finds no
// message tables here and falls back to the system's when both are given).
// Inserts are never expanded. Returns the number of characters written
// (without the terminator), 0 when there is no message or it does not fit.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

DWORD FormatMessageA(DWORD flags, HMODULE source, DWORD code, DWORD languageId, char* buffer, DWORD size,
                     void* arguments);
DWORD FormatMessageW(DWORD flags, HMODULE source, DWORD code, DWORD languageId, wchar_t* buffer, DWORD size,
                     void* arguments);

// The exception of failed string and COM operations (E_FAIL, E_INVALIDARG,
// E_OUTOFMEMORY ...).
class CAtlException : public std::exception {
public:
    explicit CAtlException(HRESULT hr) noexcept : m_hr(hr) {}
    operator HRESULT() const noexcept { return m_hr; }
    HRESULT GetHResult() const noexcept { return m_hr; }
    const char* what() const noexcept override;

private:
    HRESULT m_hr;
};

[[noreturn]] void AtlThrow(HRESULT hr);
