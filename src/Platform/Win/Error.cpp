/*
 * Keeps a per-thread last-error code, maps errno values to Win32 codes, and supplies fixed message
 * texts that FormatMessageA and FormatMessageW copy into caller buffers. GetSystemErrorMessage
 * searches kMessages, and it reads an HRESULT of the Win32 facility through its low word.
 * SetLastErrorFromErrno joins the errno mapping to the thread's code. CAtlException turns an
 * HRESULT into a short name for what().
 */
#include "Platform/Win/Error.h"

#include "Platform/Win/Encoding.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// Each thread has its own code, so an error on one thread never overwrites another thread's.
thread_local DWORD t_lastError = 0;

struct MessageEntry {
    DWORD code;
    const char* text;
};

// Our own wording for every code the system can report.
constexpr MessageEntry kMessages[] = {
    {ERROR_SUCCESS, "The operation succeeded."},
    {ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, "The file was not found."},
    {ERROR_PATH_NOT_FOUND, "The path was not found."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {ERROR_ACCESS_DENIED, "Access was denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for this operation."},
    {ERROR_INVALID_DATA, "The data is not valid."},
    {ERROR_OUTOFMEMORY, "The system ran out of memory."},
    {ERROR_NOT_SAME_DEVICE, "The file cannot be moved to another device."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The medium is write-protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process."},
    {ERROR_LOCK_VIOLATION, "A part of the file is locked by another process."},
    {ERROR_HANDLE_EOF, "The end of the file was reached."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_BROKEN_PIPE, "The pipe was closed."},
    {ERROR_BUFFER_OVERFLOW, "The name is too long for the buffer."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not available on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {ERROR_INVALID_NAME, "The file, folder or volume name is not valid."},
    {ERROR_MOD_NOT_FOUND, "The module was not found."},
    {ERROR_PROC_NOT_FOUND, "The procedure was not found."},
    {ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {ERROR_BAD_PATHNAME, "The path is not valid."},
    {ERROR_BUSY, "The resource is busy."},
    {ERROR_ALREADY_EXISTS, "The file or folder already exists."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a program this system can run."},
    {ERROR_ENVVAR_NOT_FOUND, "The environment variable was not found."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT_ERROR, "The wait timed out."},
    {ERROR_NO_MORE_ITEMS, "There are no more items."},
    {ERROR_DIRECTORY, "The folder name is not valid."},
    {ERROR_NOT_OWNER, "The caller does not own the object."},
    {ERROR_OPERATION_ABORTED, "The operation was aborted."},
    {ERROR_IO_PENDING, "The operation is still in progress."},
    {ERROR_NOACCESS, "The memory location is not accessible."},
    {ERROR_BADKEY, "The registry key is not valid."},
    {ERROR_CANTOPEN, "The registry key could not be opened."},
    {ERROR_CANTREAD, "The registry key could not be read."},
    {ERROR_CANTWRITE, "The registry key could not be written."},
    {ERROR_KEY_DELETED, "The registry key was deleted."},
    {ERROR_NO_UNICODE_TRANSLATION, "The text has characters that cannot be translated."},
    {ERROR_NO_ASSOCIATION, "No program is associated with this kind of file."},
    {ERROR_NOT_FOUND, "The element was not found."},
    {ERROR_CONNECTION_REFUSED, "The remote computer refused the connection."},
    {ERROR_NETWORK_UNREACHABLE, "The network cannot be reached."},
    {ERROR_HOST_UNREACHABLE, "The remote computer cannot be reached."},
    {ERROR_INVALID_WINDOW_HANDLE, "The window handle is not valid."},
    {ERROR_CANNOT_FIND_WND_CLASS, "The window class is not registered."},
    {ERROR_WINDOW_OF_OTHER_THREAD, "The window belongs to another thread."},
    {ERROR_CLASS_ALREADY_EXISTS, "The window class is already registered."},
    {ERROR_CLASS_HAS_WINDOWS, "The window class still has windows."},
    {ERROR_CONTROL_ID_NOT_FOUND, "The dialog has no control with this id."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The resource was not found."},
    // COM results of their own (HRESULTs that wrap a Win32 code use its text).
    {static_cast<DWORD>(E_NOTIMPL), "The operation is not implemented."},
    {static_cast<DWORD>(E_NOINTERFACE), "The object does not offer this interface."},
    {static_cast<DWORD>(E_POINTER), "A pointer is not valid."},
    {static_cast<DWORD>(E_ABORT), "The operation was aborted."},
    {static_cast<DWORD>(E_FAIL), "The operation failed for an unspecified reason."},
    {static_cast<DWORD>(E_UNEXPECTED), "An unexpected failure occurred."},
    {ERROR_TIMEOUT, "The operation timed out."},
    {ERROR_INVALID_TIME, "The time is not valid."},
    {ERROR_NOT_CONNECTED, "The network connection does not exist."},
};

// Shared by the narrow and wide FormatMessage; size counts characters and includes the terminator.
template <class Ch>
DWORD CopyMessage(DWORD flags, DWORD code, Ch* buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The buffer is emptied first, so every later failure leaves an empty string.
    buffer[0] = 0;
    // Only FORMAT_MESSAGE_FROM_SYSTEM is honored; any other source reports ERROR_NOT_FOUND.
    const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? QvPlatform::GetSystemErrorMessage(code) : nullptr;
    if (!text) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    // Windows system messages end with CR LF; callers trim it.
    std::string message = std::string(text) + "\r\n";
    std::basic_string<Ch> out;
    // The narrow form receives the UTF-8 text directly; the wide form is converted.
    if constexpr (sizeof(Ch) == 1)
        out = message;
    else
        out = QvPlatform::Utf8ToWide(message);
    // For example, "The file exists." is 16 characters, 18 with CR LF, so it needs a size of at
    // least 19.
    if (out.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(out.begin(), out.end(), buffer);
    buffer[out.size()] = 0;
    // The count does not include the terminator.
    return static_cast<DWORD>(out.size());
}
} // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace QvPlatform {

// Unknown errno values become ERROR_INVALID_FUNCTION.
DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // A read-only file system is reported as access denied, the same as a permission error.
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_DIRECTORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    // A would-block result is reported as a sharing violation.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case EHOSTUNREACH: return ERROR_HOST_UNREACHABLE;
    case ENOTCONN: return ERROR_NOT_CONNECTED;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    default: return ERROR_INVALID_FUNCTION;
    }
}

DWORD SetLastErrorFromErrno(int err)
{
    DWORD code = Win32ErrorFromErrno(err);
    SetLastError(code);
    return code;
}

// Reads errno at the time of the call, so it must run before any other call can change errno.
DWORD SetLastErrorFromErrno() { return SetLastErrorFromErrno(errno); }

const char* GetSystemErrorMessage(DWORD code)
{
    // Linear search; the first entry with a matching code wins.
    for (const auto& entry : kMessages)
        if (entry.code == code)
            return entry.text;
    // An HRESULT of the Win32 facility carries a Win32 code in its low word.
    if ((code & 0xFFFF0000) == 0x80070000) return GetSystemErrorMessage(code & 0xFFFF);
    return nullptr;
}

} // namespace QvPlatform

// The module, language id and arguments are ignored.
DWORD FormatMessageA(DWORD flags, HMODULE, DWORD code, DWORD, char* buffer, DWORD size, void*)
{
    return CopyMessage(flags, code, buffer, size);
}

DWORD FormatMessageW(DWORD flags, HMODULE, DWORD code, DWORD, wchar_t* buffer, DWORD size, void*)
{
    return CopyMessage(flags, code, buffer, size);
}

const char* CAtlException::what() const noexcept
{
    // Only these four results have a name of their own; any other HRESULT reads as "E_FAIL".
    switch (m_hr) {
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case E_INVALIDARG: return "E_INVALIDARG";
    case E_POINTER: return "E_POINTER";
    case E_NOTIMPL: return "E_NOTIMPL";
    default: return "E_FAIL";
    }
}

// Always throws and never returns.
void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
