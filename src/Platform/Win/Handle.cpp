/*
 * CloseHandle drops the caller's reference to a kernel object, refusing null and
 * INVALID_HANDLE_VALUE with ERROR_INVALID_HANDLE.
 */
#include "Platform/Win/Handle.h"

#include "Platform/Win/Error.h"

BOOL CloseHandle(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    handle->Release();
    return TRUE;
}

namespace QvPlatform {
void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }
} // namespace QvPlatform
